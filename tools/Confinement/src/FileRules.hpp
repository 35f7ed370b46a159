// The files a run may still open, create or change, by their place in the file system, set through
// Landlock: reading only what is listed, creating regular files only in one folder, and nothing else
// (no removing, renaming, linking, truncating or making folders). Where the kernel has them, TCP and
// signals to processes outside the run are refused too.
#pragma once

#include <string>
#include <vector>

struct FileRules {
    std::vector<std::string> readableFiles = {};     // each file itself
    std::vector<std::string> readableFolders = {};   // everything beneath each folder
    std::string createsIn = {};                      // the folder new files may be made in; empty: none
    bool foldersToo = false;                         // folders may be made beneath createsIn too
    bool linksToo = false;                           // and symbolic links
    bool readsBack = false;                          // what is made beneath createsIn may be read again
    bool forksAfter = false;                         // the process forks children that inherit the layer
};

// Adds a layer to what the process has: each one can only narrow what the earlier ones allow. A path
// that cannot be opened gets no rule. False when the kernel has no Landlock: the run goes on as it was.
bool RestrictFiles(const FileRules& rules);

// The folder a new file at path is made in.
std::string FolderOf(const std::string& path);
