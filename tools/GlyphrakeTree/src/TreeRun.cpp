#include "TreeRun.hpp"

#include <sys/stat.h>

#include <string_view>

#include "ConsoleText.hpp"
#include "DocumentEntries.hpp"
#include "DocumentOutcome.hpp"
#include "DocumentReport.hpp"
#include "MessageChannel.hpp"

namespace {

// Entries that wait for an earlier one to finish before their line is written: a document that hangs
// until its time limit holds up no more than this many.
constexpr size_t kWindow = 4096;
// The folders whose documents are handed out at once, each worker taking from one of them. Creating a
// file takes its folder's lock, so that reports created in one folder are created one at a time, however
// many processes create them: in several folders at once they are created side by side. Over folders of
// a thousand documents, more than two gave no more.
constexpr size_t kFolders = 2;

} // namespace

TreeRun::TreeRun(const std::string& inputFolder, const std::string& outputFolder, size_t heldAhead,
                 StatusTable& table, DocumentTables& documentTables, Inventory& inventory, Progress& progress,
                 const volatile sig_atomic_t& interrupted)
    : inputFolder(inputFolder), outputFolder(outputFolder), heldAhead(heldAhead), table(table),
      documentTables(documentTables), inventory(inventory), progress(progress), interrupted(interrupted),
      walk(inputFolder)
{
}

// Entries that are no documents are entered on the way.
void TreeRun::walkAhead()
{
    TreeEntry entry;
    while (!walkOver && table.Waiting() < kWindow && folders.size() < kFolders) {
        if (!walk.Next(entry)) {
            walkOver = true;
            return;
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
        const size_t slash = entry.path.rfind('/');
        const std::string_view folder(entry.path.data(), slash == std::string::npos ? 0 : slash);
        if (folders.empty() || folders.back().folder != folder)
            folders.push_back({std::string(folder), {}});
        const size_t number = table.Add({entry.path, "", -1, "", false});
        folders.back().documents.push_back({number, std::move(entry.path), static_cast<uint64_t>(entry.status.st_size)});
    }
}

// The next document, from one of the first folders by the worker it goes to. False when none is walked
// and the walk is over or the window full.
bool TreeRun::Next(Handed& handed)
{
    walkAhead();
    if (folders.empty())
        return false;
    // A worker takes from the same folder while it can: the processes creating reports in one folder
    // are then as few as they can be.
    const size_t at = handed.worker % folders.size();
    FolderRun& run = folders[at];
    hand(handed, run.documents.front());
    run.documents.pop_front();
    if (run.documents.empty())
        folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

void TreeRun::hand(Handed& handed, const Walked& document)
{
    handed.entry = document.entry;
    if (heldAhead == 0) {
        HandToParser(handed, inputFolder, outputFolder, document.path, document.size);
        return;
    }
    handed.request.clear();
    AppendNumber(handed.request, handed.entry, 8);
    AppendNumber(handed.request, document.size, 8);
    handed.request += document.path;
    handed.job = std::make_unique<DocumentOutcome>();
    // Each document is held to its own limit in its writing process; this one is for the writing process
    // itself, whose next answer may wait for every document it holds.
    handed.limit = TimeLimit(document.size) * static_cast<long>(heldAhead + 1);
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
    else if (!document.entries.empty())
        waiting[handed.entry] = std::move(document.entries);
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
            std::vector<Entry> fonts, records;
            ReadEntries(entries->second, fonts, records);
            waiting.erase(entries);
            inventory.Add(line.path, fonts, records);
            documentTables.Add(line.path, fonts, records);
        },
        final && interrupted != 0);
    const auto details = [&] { return std::to_string(counts.failures) + " failed"; };
    progress.Show(counts.done, counts.documents, walkOver, details, final);
    if (final)
        progress.Finish();
}
