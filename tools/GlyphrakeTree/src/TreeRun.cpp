#include "TreeRun.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "ConsoleText.hpp"
#include "ReportMessages.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Entries that wait for an earlier one to finish before their line is written: a document that hangs
// until its time limit holds up no more than this many.
constexpr size_t kWindow = 4096;
// Messages taken from one parser before the others get their turn.
constexpr int kMessagesPerTurn = 256;
// How long the run sleeps at most: a signal between two waits is seen this late.
constexpr int kLongestWaitMs = 100;
// Documents sent to a parser ahead: the next one waits in its channel, so it never waits for this process.
constexpr size_t kDepth = 2;

// 30 times what the capacity rule allows a document of its size (1 s per MiB), and never below 10 s.
Clock::duration timeLimit(off_t size)
{
    const double seconds = std::max(10.0, 30.0 * static_cast<double>(size) / (1024.0 * 1024.0));
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

TreeRun::TreeRun(const std::string& inputFolder, const std::string& outputFolder, ParserPool& pool,
                 StatusTable& table, Inventory& inventory, Progress& progress)
    : inputFolder(inputFolder), outputFolder(outputFolder), pool(pool), table(table), inventory(inventory),
      progress(progress), walk(inputFolder)
{
}

// The walk's next document to the parser; entries that are no documents are entered on the way. False
// when the walk is over or the window full. Without a parser, the document fails as Glyphrake's run does
// when its parser process cannot be started.
bool TreeRun::handOut(Parser* parser)
{
    TreeEntry entry;
    while (table.Waiting() < kWindow) {
        if (!walk.Next(entry)) {
            walkOver = true;
            return false;
        }
        if (entry.kind == TreeEntry::kFolder) {
            // The mirrors of a folder's folders are made as soon as it is listed, before any of its documents
            // is read: where a report's name is also a folder's ("x" and "x.xml"), the outcome does not
            // depend on which came first. A folder that cannot be made leaves its documents' reports
            // uncreatable, which they then say.
            const std::string mirror = outputFolder + "/reports" + (entry.path.empty() ? "" : "/" + entry.path);
            for (const std::string& folder : entry.subfolders)
                mkdir((mirror + "/" + folder).c_str(), 0777);
            continue;
        }
        if (entry.kind == TreeEntry::kSkipped) {
            table.Add({entry.path, "-", -1, entry.reason, true});
            ++counts.skipped;
            continue;
        }
        ++counts.documents;
        if (parser == nullptr) {
            table.Add({entry.path, "249", -1, "could not start the parser process: " + pool.StartError(), true});
            ++counts.done;
            ++counts.failures;
            return true;
        }
        const size_t number = table.Add({entry.path, "", -1, "", false});
        parser->documents.push_back({number,
                                     std::make_unique<DocumentReport>(inputFolder + "/" + entry.path,
                                                                      outputFolder + "/reports/" + entry.path + ".xml"),
                                     timeLimit(entry.size), false});
        if (parser->documents.size() == 1)
            startClock(*parser);
        if (!SendMessage(parser->process.channel, kDocument, inputFolder + "/" + entry.path))
            parserEnded(*parser, "", false);
        return true;
    }
    return false;
}

// The first document's time starts when the one before it is done: the parser moves on to it then.
void TreeRun::startClock(Parser& parser)
{
    parser.answered = false;
    parser.started = Clock::now();
    parser.deadline = parser.started + parser.documents.front().limit;
}

// A fresh parser in place of this one, sent the documents the old one had not finished. False when
// none could be started: those documents then fail as Glyphrake's run does without a parser process.
std::string TreeRun::restart(Parser& parser, bool kill)
{
    const std::string ending = pool.Replace(parser, kill);
    for (const Handed& handed : parser.documents) {
        if (!parser.alive || !SendMessage(parser.process.channel, kDocument, inputFolder + "/" + table.At(handed.entry).path))
            break;
    }
    if (!parser.documents.empty())
        startClock(parser);
    if (!parser.alive) {
        while (!parser.documents.empty()) {
            parser.documents.front().document->Fail("could not start the parser process: " + pool.StartError());
            finish(parser);
        }
    }
    return ending;
}

// The parser's channel closed, broke, or the parser must go: the document it was reading fails with
// what ended it (fault, or the parser's ending), unless the parser ended before it answered at all,
// when the document goes once more to a fresh parser. The parser is replaced either way.
void TreeRun::parserEnded(Parser& parser, const std::string& fault, bool kill)
{
    if (parser.documents.empty() || (fault.empty() && !parser.answered && !parser.documents.front().secondTry)) {
        if (!parser.documents.empty())
            parser.documents.front().secondTry = true;
        restart(parser, kill);
        return;
    }
    // Its ending is known once it has been waited for: the document is failed after the replacement.
    Handed failed = std::move(parser.documents.front());
    parser.documents.pop_front();
    const std::chrono::steady_clock::time_point started = parser.started;
    const std::string ending = restart(parser, kill);
    failed.document->Fail(!fault.empty() ? fault
                          : !ending.empty() ? ending
                                            : "parser process ended before the report was done");
    record(failed, started);
}

void TreeRun::take(Parser& parser)
{
    uint8_t kind = 0;
    std::string bytes;
    for (int turn = 0; turn < kMessagesPerTurn && parser.alive; ++turn) {
        switch (parser.messages->Next(kind, bytes, false)) {
        case Received::kNotYet:
            return;
        case Received::kEnded:
            parserEnded(parser, "", false);
            return;
        case Received::kMalformed:
            parserEnded(parser, "malformed message from the parser process", true);
            return;
        case Received::kMessage:
            break;
        }
        if (parser.documents.empty()) {
            restart(parser, true);
            return;
        }
        parser.answered = true;
        DocumentReport& document = *parser.documents.front().document;
        if (!document.Take(kind, bytes))
            continue;
        const bool replace = document.misbehaved || document.parserEnds;
        finish(parser);
        if (replace) {
            restart(parser, true);
            return;
        }
    }
}

// The first document is done: its line is finished, and the parser's clock moves to the next.
void TreeRun::finish(Parser& parser)
{
    Handed done = std::move(parser.documents.front());
    parser.documents.pop_front();
    const Clock::time_point started = parser.started;
    if (!parser.documents.empty())
        startClock(parser);
    record(done, started);
}

void TreeRun::record(const Handed& handed, Clock::time_point started)
{
    const DocumentReport& document = *handed.document;
    EntryLine& line = table.At(handed.entry);
    line.status = std::to_string(document.status);
    line.message = document.message;
    line.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    line.done = true;
    ++counts.done;
    if (document.reportMade)
        ++counts.reports;
    if (document.status != 0)
        ++counts.failures;
    else
        inventory.Add(document.fonts, document.records);
}

// No parser could be started again: every document left ends as Glyphrake's run would.
void TreeRun::noParserLeft()
{
    while (handOut(nullptr)) {
        writeFinished();
    }
}

void TreeRun::writeFinished(bool all)
{
    table.WriteFinished(
        [&](const EntryLine& line) {
            if (line.status != "0")
                progress.Say(ConsoleSafe(inputFolder + "/" + line.path) + ": " + ConsoleSafe(line.message));
        },
        all);
}

void TreeRun::Go(const volatile sig_atomic_t& interrupted)
{
    std::vector<Parser>& parsers = pool.Parsers();
    std::vector<pollfd> waits;
    std::vector<Parser*> waited;
    while (interrupted == 0) {
        for (Parser& parser : parsers) {
            while (parser.alive && parser.documents.size() < kDepth && !walkOver && handOut(&parser)) {
            }
        }
        writeFinished();
        const bool busy = std::any_of(parsers.begin(), parsers.end(), [](const Parser& p) { return !p.documents.empty(); });
        if (walkOver && !busy)
            break;
        progress.Show(counts.done, counts.documents, counts.failures, walkOver);

        waits.clear();
        waited.clear();
        auto wait = Clock::duration(std::chrono::milliseconds(kLongestWaitMs));
        const auto now = Clock::now();
        for (Parser& parser : parsers) {
            if (!parser.alive)
                continue;
            waits.push_back({parser.process.channel, POLLIN, 0});
            waited.push_back(&parser);
            if (!parser.documents.empty())
                wait = std::min(wait, std::max(Clock::duration::zero(), parser.deadline - now));
        }
        if (waits.empty()) {
            noParserLeft();
            continue;
        }
        const int waitMs = static_cast<int>(std::ceil(std::chrono::duration<double, std::milli>(wait).count()));
        if (poll(waits.data(), waits.size(), waitMs) < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < waits.size(); ++i) {
            if (waits[i].revents != 0)
                take(*waited[i]);
        }
        const auto later = Clock::now();
        for (Parser& parser : parsers) {
            if (parser.alive && !parser.documents.empty() && later >= parser.deadline) {
                const double limit = std::chrono::duration<double>(parser.documents.front().limit).count();
                char line[128];
                std::snprintf(line, sizeof line, "parser process stopped after %.0f s, the time limit for the document",
                              limit);
                parserEnded(parser, line, true);
            }
        }
    }
    writeFinished(interrupted != 0);
    progress.Show(counts.done, counts.documents, counts.failures, walkOver, true);
    progress.Finish();
}
