// The input folder's tree, one entry at a time, in an order that does not depend on the file system:
// the names of each folder sorted bytewise, a folder's entries where its name falls (depth first). Only
// the names of the folders on the way down are held, never the whole tree. Nothing but folders is
// opened, and no symbolic link is followed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct TreeEntry {
    enum Kind {
        kDocument,   // a regular file
        kFolder,     // a folder whose entries come next; subfolders holds its folders' names
        kSkipped,    // anything else, or a folder that cannot be listed: reason says which
        kFolderEnd,  // every entry of the folder at path has been given (only when asked for)
    };
    Kind kind = kSkipped;
    std::string path;     // relative to the top folder
    std::string reason;
    std::vector<std::string> subfolders;
    struct stat status = {};   // the entry itself (lstat), when it could be examined
};

// How the names of a folder are ordered.
enum class WalkOrder {
    kBytewise,
    // Bytewise, except that "._name" comes right after "name" (after its entries, for a folder) and
    // "__MACOSX" after every other name: the metadata of a file comes after the file.
    kMetadataAfterFiles,
};

class TreeWalk {
public:
    // top: the folder as the user gave it. folderEnds: a kFolderEnd entry closes each folder, the top
    // folder's last.
    explicit TreeWalk(const std::string& top, WalkOrder order = WalkOrder::kBytewise, bool folderEnds = false);
    // False once every entry has been given. The top folder comes first, as a kFolder entry with the path "".
    bool Next(TreeEntry& entry);

private:
    struct Level {
        std::string path;                 // relative; empty for the top folder
        std::vector<std::string> names;   // sorted
        size_t next = 0;
    };
    // The folder's names, sorted, and those of its folders; false with errno set when it cannot be listed.
    bool list(const std::string& path, std::vector<std::string>& names, std::vector<std::string>& folders) const;
    std::string full(const std::string& path) const;

    std::string top;
    WalkOrder order;
    bool folderEnds;
    std::vector<Level> levels;
    bool started = false;
};
