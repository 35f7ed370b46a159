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
            // A folder that cannot be made leaves its documents' reports uncreatable, which they then say.
            mkdir((outputFolder + "/reports/" + entry.path).c_str(), 0777);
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
        parser->entry = table.Add({entry.path, "", -1, "", false});
        parser->document = std::make_unique<DocumentReport>(inputFolder + "/" + entry.path,
                                                            outputFolder + "/reports/" + entry.path + ".xml");
        parser->secondTry = false;
        parser->limit = timeLimit(entry.size);
        send(*parser);
        return true;
    }
    return false;
}

void TreeRun::send(Parser& parser)
{
    parser.answered = false;
    parser.started = Clock::now();
    parser.deadline = parser.started + parser.limit;
    const std::string path = inputFolder + "/" + table.At(parser.entry).path;
    if (!SendMessage(parser.process.channel, kDocument, path))
        parserEnded(parser, "", false);
}

// The parser's channel closed, broke, or the parser must go: the document it held fails with what ended
// it (fault, or the parser's ending), unless the parser ended before it answered at all, when the
// document goes once more to a fresh parser. The parser is replaced either way.
void TreeRun::parserEnded(Parser& parser, const std::string& fault, bool kill)
{
    const std::string ending = pool.Replace(parser, kill);
    if (!parser.document)
        return;
    if (fault.empty() && !parser.answered && !parser.secondTry && parser.alive) {
        parser.secondTry = true;
        send(parser);
        return;
    }
    parser.document->Fail(!fault.empty() ? fault
                          : !ending.empty() ? ending
                                            : "parser process ended before the report was done");
    finish(parser);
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
        if (!parser.document) {
            parserEnded(parser, "", true);
            return;
        }
        parser.answered = true;
        if (!parser.document->Take(kind, bytes))
            continue;
        const bool misbehaved = parser.document->misbehaved;
        const bool ends = parser.document->parserEnds;
        finish(parser);
        if (misbehaved || ends)
            pool.Replace(parser, true);
        return;
    }
}

void TreeRun::finish(Parser& parser)
{
    DocumentReport& document = *parser.document;
    EntryLine& line = table.At(parser.entry);
    line.status = std::to_string(document.status);
    line.message = document.message;
    line.seconds = std::chrono::duration<double>(Clock::now() - parser.started).count();
    line.done = true;
    ++counts.done;
    if (document.reportMade)
        ++counts.reports;
    if (document.status != 0)
        ++counts.failures;
    else
        inventory.Add(document.fonts, document.records);
    parser.document.reset();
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
            if (parser.alive && !parser.document && !walkOver)
                handOut(&parser);
        }
        writeFinished();
        const bool busy = std::any_of(parsers.begin(), parsers.end(), [](const Parser& p) { return !!p.document; });
        if (walkOver && !busy)
            break;
        progress.Show(counts.done, counts.documents, counts.failures + counts.skipped, walkOver);

        waits.clear();
        waited.clear();
        auto wait = Clock::duration(std::chrono::milliseconds(kLongestWaitMs));
        const auto now = Clock::now();
        for (Parser& parser : parsers) {
            if (!parser.alive)
                continue;
            waits.push_back({parser.process.channel, POLLIN, 0});
            waited.push_back(&parser);
            if (parser.document)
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
            if (parser.alive && parser.document && later >= parser.deadline) {
                const double limit = std::chrono::duration<double>(parser.limit).count();
                char line[128];
                std::snprintf(line, sizeof line, "parser process stopped after %.0f s, the time limit for the document",
                              limit);
                parserEnded(parser, line, true);
            }
        }
    }
    writeFinished(interrupted != 0);
    progress.Show(counts.done, counts.documents, counts.failures + counts.skipped, walkOver, true);
    progress.Finish();
}
