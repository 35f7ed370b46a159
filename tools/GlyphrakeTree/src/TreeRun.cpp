#include "TreeRun.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "ConsoleText.hpp"
#include "DocumentOutcome.hpp"
#include "DocumentReport.hpp"
#include "MessageChannel.hpp"

namespace {


// Entries that wait for an earlier one to finish before their line is written: a document that hangs
// until its time limit holds up no more than this many.
constexpr size_t kWindow = 4096;


} // namespace

TreeRun::TreeRun(const std::string& inputFolder, const std::string& outputFolder, size_t heldAhead,
                 StatusTable& table, DocumentTables& documentTables, Inventory& inventory, Progress& progress,
                 const volatile sig_atomic_t& interrupted)
    : inputFolder(inputFolder), outputFolder(outputFolder), heldAhead(heldAhead), table(table),
      documentTables(documentTables), inventory(inventory), progress(progress), interrupted(interrupted),
      walk(inputFolder)
{
}

// The walk's next document; entries that are no documents are entered on the way. False when the walk
// is over or the window full.
bool TreeRun::Next(Handed& handed)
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
        handed.entry = table.Add({entry.path, "", -1, "", false});
        if (heldAhead == 0) {
            HandToParser(handed, inputFolder, outputFolder, entry.path, static_cast<uint64_t>(entry.status.st_size));
            return true;
        }
        handed.request.clear();
        AppendNumber(handed.request, handed.entry, 8);
        AppendNumber(handed.request, static_cast<uint64_t>(entry.status.st_size), 8);
        handed.request += entry.path;
        handed.job = std::make_unique<DocumentOutcome>();
        // Each document is held to its own limit in its writing process; this one is for the writing process
        // itself, whose next answer may wait for every document it holds.
        handed.limit = TimeLimit(static_cast<uint64_t>(entry.status.st_size)) * static_cast<long>(heldAhead + 1);
        return true;
    }
    return false;
}

void TreeRun::Done(Handed& handed, double seconds)
{
    DocumentJob& document = static_cast<DocumentJob&>(*handed.job);
    EntryLine& line = table.At(handed.entry);
    line.status = std::to_string(document.status);
    line.message = document.message;
    line.seconds = document.seconds >= 0 ? document.seconds : seconds;
    line.done = true;
    ++counts.done;
    if (document.reportMade)
        ++counts.reports;
    if (document.status != 0)
        ++counts.failures;
    else if (!document.fonts.empty() || !document.records.empty())
        waiting[handed.entry] = {std::move(document.fonts), std::move(document.records)};
}

void TreeRun::Between(bool final)
{
    table.WriteFinished(
        [&](size_t number, const EntryLine& line) {
            if (line.status != "0") {
                progress.Say(ConsoleSafe(inputFolder + "/" + line.path) + ": " + ConsoleSafe(line.message));
                if (problems.size() < kListedProblems)
                    problems.push_back({line.path, line.status, line.message});
                return;
            }
            const auto entries = waiting.find(number);
            if (entries == waiting.end())
                return;
            inventory.Add(line.path, entries->second.first, entries->second.second);
            documentTables.Add(line.path, entries->second.first, entries->second.second);
            waiting.erase(entries);
        },
        final && interrupted != 0);
    const auto details = [&] { return std::to_string(counts.failures) + " failed"; };
    progress.Show(counts.done, counts.documents, walkOver, details, final);
    if (final)
        progress.Finish();
}
