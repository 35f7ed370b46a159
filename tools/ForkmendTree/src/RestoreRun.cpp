#include "RestoreRun.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "ConsoleText.hpp"
#include "HeaderRestore.hpp"
#include "Pairing.hpp"
#include "TreeCopy.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Entries that wait for an earlier one to finish before their line is written: a header that hangs
// until its time limit holds up no more than this many.
constexpr size_t kWindow = 4096;

constexpr std::string_view kMacosx = "__MACOSX";

// Whether the path lies in a __MACOSX folder, which is made only when something ends up in it.
bool inMacosx(const std::string& path)
{
    size_t start = 0;
    while (start < path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (std::string_view(path).substr(start, end - start) == kMacosx)
            return slash != std::string::npos;
        start = end + 1;
    }
    return false;
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

} // namespace

RestoreRun::RestoreRun(const std::string& inputFolder, const std::string& outputFolder, StatusTable& table,
                       Progress& progress, const volatile sig_atomic_t& interrupted)
    : inputFolder(inputFolder), restoredFolder(outputFolder + "/restored"), table(table), progress(progress),
      interrupted(interrupted), walk(inputFolder, WalkOrder::kMetadataAfterFiles, true)
{
}

std::string RestoreRun::from(const std::string& path) const
{
    return path.empty() ? inputFolder : inputFolder + "/" + path;
}

std::string RestoreRun::to(const std::string& path) const
{
    return path.empty() ? restoredFolder : restoredFolder + "/" + path;
}

bool RestoreRun::open(const std::string& folder) const
{
    return std::any_of(openFolders.begin(), openFolders.end(), [&](const OpenFolder& open) { return open.path == folder; });
}

void RestoreRun::enter(const std::string& path, double seconds)
{
    table.Add({path, "0", seconds, "", true});
    ++counts.entries;
    ++counts.done;
}

void RestoreRun::skip(const std::string& path, const std::string& reason)
{
    table.Add({path, "-", -1, reason, true});
    ++counts.entries;
    ++counts.done;
    ++counts.skipped;
}

std::string RestoreRun::makeFolders(const std::string& path, std::vector<std::string>& made)
{
    // Every other folder is made as the walk enters it.
    if (!inMacosx(path))
        return "";
    std::vector<std::string> above;
    for (std::string folder = parentOf(path); !folder.empty(); folder = parentOf(folder))
        above.push_back(folder);
    for (auto folder = above.rbegin(); folder != above.rend(); ++folder) {
        struct stat there;
        if (lstat(to(*folder).c_str(), &there) == 0)
            continue;
        const std::string problem = MakeFolder(to(*folder));
        if (!problem.empty())
            return "its folder " + problem;
        made.push_back(*folder);
    }
    return "";
}

void RestoreRun::settle(const std::string& path, const std::vector<std::string>& made)
{
    if (!openFolders.empty() && parentOf(path) == openFolders.back().path && made.empty())
        return;
    std::string folder = path;
    do {
        folder = parentOf(folder);
        if (open(folder))
            continue;
        struct stat examined;
        if (std::find(made.begin(), made.end(), folder) != made.end() && lstat(from(folder).c_str(), &examined) == 0)
            FinishFolder(from(folder), examined, to(folder));
        else
            RestoreFolderTimes(from(folder), to(folder));
    } while (!folder.empty());
}

std::string RestoreRun::copy(const std::string& path, const struct stat& examined)
{
    std::vector<std::string> made;
    std::string problem = makeFolders(path, made);
    uint64_t bytes = 0;
    if (problem.empty())
        problem = CopyFile(from(path), examined, to(path), bytes);
    settle(path, made);
    if (problem.empty()) {
        ++counts.files;
        counts.bytes += bytes;
    }
    return problem;
}

// Folders are made as the walk enters them, but a __MACOSX folder and those beneath it only when an
// entry is placed in them. The top folder is restored/ itself, made with the output folder.
void RestoreRun::folder(const TreeEntry& entry)
{
    openFolders.push_back({entry.path, entry.status});
    if (entry.path.empty())
        return;
    if (inMacosx(entry.path + "/")) {
        enter(entry.path);
        return;
    }
    const std::string problem = MakeFolder(to(entry.path));
    if (problem.empty())
        enter(entry.path);
    else
        skip(entry.path, problem);
}

// A folder is finished once the walk leaves it: every entry of it is made. A header's plan sets nothing
// on the folder it lies in, and a header kept later gives it its times back (settle).
void RestoreRun::folderEnd(const TreeEntry& entry)
{
    const struct stat examined = openFolders.back().status;
    openFolders.pop_back();
    // A folder beneath __MACOSX is there only when something was put in it.
    struct stat made;
    if (lstat(to(entry.path).c_str(), &made) != 0)
        return;
    const std::string problem = FinishFolder(from(entry.path), examined, to(entry.path));
    if (!problem.empty())
        progress.Say(ConsoleSafe(from(entry.path)) + ": " + ConsoleSafe(problem));
}

void RestoreRun::link(const TreeEntry& entry)
{
    std::vector<std::string> made;
    std::string problem = makeFolders(entry.path, made);
    if (problem.empty())
        problem = CopyLink(from(entry.path), to(entry.path));
    settle(entry.path, made);
    if (problem.empty())
        enter(entry.path);
    else
        skip(entry.path, problem);
}

// A ._ file that is no header, once the decoding process said so.
void RestoreRun::copyAsOrdinary(const std::string& path, const struct stat& examined, size_t line)
{
    const auto started = Clock::now();
    const std::string problem = copy(path, examined);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    finishLine(line, problem.empty() ? "0" : "-", problem.empty() ? seconds : -1, "", problem);
    if (!problem.empty())
        ++counts.skipped;
}

void RestoreRun::file(const TreeEntry& entry)
{
    const auto started = Clock::now();
    const std::string problem = copy(entry.path, entry.status);
    if (problem.empty())
        enter(entry.path, std::chrono::duration<double>(Clock::now() - started).count());
    else
        skip(entry.path, problem);
}

void RestoreRun::keep(const std::string& path, const struct stat& examined, const std::string& onto,
                      const std::string& status, const std::string& why, double seconds, size_t line)
{
    const std::string problem = copy(path, examined);
    finishLine(line, status, seconds, onto, problem.empty() ? why : why + "; the header itself " + problem);
    ++counts.kept;
}

void RestoreRun::finishLine(size_t line, const std::string& status, double seconds, const std::string& onto,
                            const std::string& message)
{
    EntryLine& entry = table.At(line);
    entry.status = status;
    entry.seconds = seconds;
    entry.onto = onto;
    entry.message = message;
    entry.done = true;
    ++counts.done;
}

// Why a header cannot be restored onto its companion, "" when it can: the companion is there, was
// copied, can take attributes, and no more deserving ._ file describes it.
std::string RestoreRun::refusal(const std::string& header, const std::string& onto) const
{
    struct stat companion;
    if (lstat(from(onto).c_str(), &companion) != 0)
        return "no companion";
    if (S_ISLNK(companion.st_mode))
        return "the companion is a symbolic link, which takes no user attributes here";
    if (!S_ISREG(companion.st_mode) && !S_ISDIR(companion.st_mode))
        return "the companion is not a file or folder";
    for (const std::string& place : HeaderPlaces(onto)) {
        if (place == header)
            break;
        if (MayBeHeader(from(place)))
            return "another header is restored onto the same companion: " + place;
    }
    struct stat copied;
    if (lstat(to(onto).c_str(), &copied) != 0)
        return "the companion was not copied";
    return "";
}

// A ._ file goes to a decoding process, which says whether it is a header and, if so, sends its plan.
void RestoreRun::header(const TreeEntry& entry, Handed& handed)
{
    const std::string onto = CompanionOf(entry.path);
    handed.entry = table.Add({entry.path, "", -1, "", false});
    ++counts.entries;
    handed.request = from(entry.path);
    auto job = std::make_unique<HeaderRestore>(static_cast<uint64_t>(entry.status.st_size), to(onto),
                                               [this, path = entry.path, onto] { return refusal(path, onto); });
    job->path = entry.path;
    job->onto = onto;
    job->examined = entry.status;
    handed.job = std::move(job);
    handed.limit = TimeLimit(static_cast<uint64_t>(entry.status.st_size));
}

// The walk's entries up to its next header that goes to a decoding process; the others are copied on
// the way. False when the walk is over, the window full or the run interrupted (a copy is not cut short).
bool RestoreRun::Next(Handed& handed)
{
    TreeEntry entry;
    while (table.Waiting() < kWindow && interrupted == 0) {
        if (!walk.Next(entry)) {
            walkOver = true;
            return false;
        }
        switch (entry.kind) {
        case TreeEntry::kFolder:
            folder(entry);
            break;
        case TreeEntry::kFolderEnd:
            folderEnd(entry);
            break;
        case TreeEntry::kSkipped:
            if (S_ISLNK(entry.status.st_mode))
                link(entry);
            else
                skip(entry.path, entry.reason);
            break;
        case TreeEntry::kDocument:
            if (MayBeHeader(entry.path, entry.status)) {
                header(entry, handed);
                return true;
            }
            file(entry);
            break;
        }
    }
    return false;
}

void RestoreRun::Done(Handed& handed, double seconds)
{
    const HeaderRestore& header = static_cast<const HeaderRestore&>(*handed.job);
    if (!header.header) {
        copyAsOrdinary(header.path, header.examined, handed.entry);
        return;
    }
    if (!header.restorable || header.status != 0) {
        keep(header.path, header.examined, header.onto, header.restorable ? std::to_string(header.status) : "-",
             header.message, seconds, handed.entry);
        return;
    }
    finishLine(handed.entry, "0", seconds, header.onto, "");
    ++counts.restored;
}

void RestoreRun::Between(bool final)
{
    table.WriteFinished(
        [&](size_t, const EntryLine& line) {
            if (line.status == "-" && line.onto.empty())
                progress.Say(ConsoleSafe(from(line.path)) + ": " + ConsoleSafe(line.message));
            else if (line.status != "0")
                progress.Say(ConsoleSafe(from(line.path)) + ": kept: " + ConsoleSafe(line.message));
        },
        final && interrupted != 0);
    const auto details = [&] {
        char text[160];
        std::snprintf(text, sizeof text, "%zu headers restored, %.1f MiB copied, %zu failed", counts.restored,
                      static_cast<double>(counts.bytes) / (1024.0 * 1024.0), counts.kept + counts.skipped);
        return std::string(text);
    };
    progress.Show(counts.done, counts.entries, walkOver, details, final);
    if (final)
        progress.Finish();
}
