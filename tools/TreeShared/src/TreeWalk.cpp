/*
 * Walks a folder tree depth first, handing out one entry per call of Next. The state between calls
 * is a stack of levels, each holding a folder's sorted names and the index of the next one.
 * Entering a folder lists it and pushes a level; a level whose names are used up is popped.
 * Entries that cannot be examined or listed are reported as skipped, and the walk goes on.
 */
#include "TreeWalk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

std::string skippedKind(mode_t mode)
{
    if (S_ISLNK(mode))
        return "symbolic link, not followed";
    if (S_ISFIFO(mode))
        return "fifo, not opened";
    if (S_ISSOCK(mode))
        return "socket, not opened";
    if (S_ISCHR(mode))
        return "character device, not opened";
    if (S_ISBLK(mode))
        return "block device, not opened";
    return "not a regular file, not opened";
}

// The metadata order: "._name" as "name" and one more byte than any, "__MACOSX" after everything.
bool metadataBefore(const std::string& a, const std::string& b)
{
    constexpr std::string_view kMacosx = "__MACOSX";
    // Two equal names must compare false both ways, as std::sort requires.
    if (a == kMacosx || b == kMacosx)
        return b == kMacosx && a != kMacosx;
    const bool aHeader = a.starts_with("._");
    const bool bHeader = b.starts_with("._");
    const std::string_view aName = std::string_view(a).substr(aHeader ? 2 : 0);
    const std::string_view bName = std::string_view(b).substr(bHeader ? 2 : 0);
    if (aName != bName)
        return aName < bName;
    // Equal names put the header second, so "a", "._a", "a.txt" is the sorted order, where a
    // bytewise sort would put "._a" first.
    return !aHeader && bHeader;
}

} // namespace

TreeWalk::TreeWalk(const std::string& top, WalkOrder order, bool folderEnds)
    : top(top), order(order), folderEnds(folderEnds)
{
}

std::string TreeWalk::full(const std::string& path) const
{
    return path.empty() ? top : top + "/" + path;
}

bool TreeWalk::list(const std::string& path, std::vector<std::string>& names, std::vector<std::string>& folders) const
{
    DIR* folder = opendir(full(path).c_str());
    if (folder == nullptr)
        return false;
    names.clear();
    folders.clear();
    // readdir returns null both at the end and on failure; errno tells them apart.
    errno = 0;
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.emplace_back(entry->d_name);
        struct stat status;
        // Some file systems leave the type unknown, and only then is the entry examined.
        if (entry->d_type == DT_DIR ||
            (entry->d_type == DT_UNKNOWN && fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISDIR(status.st_mode)))
            folders.emplace_back(entry->d_name);
    }
    // closedir may change errno, which Next turns into the reason text.
    const int error = errno;
    closedir(folder);
    errno = error;
    if (order == WalkOrder::kMetadataAfterFiles)
        std::sort(names.begin(), names.end(), metadataBefore);
    else
        std::sort(names.begin(), names.end());
    std::sort(folders.begin(), folders.end());
    return error == 0;
}

bool TreeWalk::Next(TreeEntry& entry)
{
    if (!started) {
        started = true;
        Level first;
        std::vector<std::string> folders;
        // No level is pushed on failure, so the next call finds the stack empty and returns false.
        if (!list("", first.names, folders)) {
            entry = {TreeEntry::kSkipped, ".", std::string("folder cannot be listed: ") + std::strerror(errno), {}};
            return true;
        }
        levels.push_back(std::move(first));
        entry = {TreeEntry::kFolder, "", "", std::move(folders)};
        // stat rather than lstat, so a link given as the top yields the status of the folder it
        // leads to.
        stat(top.c_str(), &entry.status);
        return true;
    }
    // With folderEnds one level is closed per call: after the last file of a/b, if a has nothing
    // more, successive calls give the ends of "a/b" and "a". Otherwise the loop pops all used-up
    // levels at once.
    while (!levels.empty() && levels.back().next == levels.back().names.size()) {
        const std::string ended = std::move(levels.back().path);
        levels.pop_back();
        if (folderEnds) {
            entry = {TreeEntry::kFolderEnd, ended, "", {}};
            return true;
        }
    }
    if (levels.empty())
        return false;

    Level& level = levels.back();
    // The index moves on before the entry is examined, so a failing entry is reported once and not
    // retried.
    const std::string& name = level.names[level.next++];
    const std::string path = level.path.empty() ? name : level.path + "/" + name;
    struct stat status;
    if (lstat(full(path).c_str(), &status) != 0) {
        entry = {TreeEntry::kSkipped, path, std::string("cannot be examined: ") + std::strerror(errno), {}};
        return true;
    }
    if (S_ISREG(status.st_mode)) {
        entry = {TreeEntry::kDocument, path, "", {}, status};
        return true;
    }
    if (!S_ISDIR(status.st_mode)) {
        entry = {TreeEntry::kSkipped, path, skippedKind(status.st_mode), {}, status};
        return true;
    }
    Level below{path, {}, 0};
    std::vector<std::string> folders;
    // A folder that cannot be listed gets no level, and hence no kFolderEnd entry.
    if (!list(path, below.names, folders)) {
        entry = {TreeEntry::kSkipped, path, std::string("folder cannot be listed: ") + std::strerror(errno), {},
                 status};
        return true;
    }
    // The push may move the levels in memory, so level and name must not be used after it; path is
    // a copy.
    levels.push_back(std::move(below));
    entry = {TreeEntry::kFolder, path, "", std::move(folders), status};
    return true;
}
