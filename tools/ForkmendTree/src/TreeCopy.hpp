// The copy of one entry of the tree, as `cp -a --reflink=auto` makes it: a file's contents (its extents
// shared where the file system can, else copied by the kernel), its own extended attributes, its owner
// when run as root, its mode and its times; a folder's attributes, owner, mode and times once everything
// inside it is made; a symbolic link with the same target text, never followed. Each returns "" when
// done, else what failed, as a line for the user.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

// Whether the run is root's, which keeps owners and may set attributes on what no one may write: asked
// of the kernel once.
bool RunsAsRoot();

// A regular file: from (as the walk examined it: status, its size included) to the new file to. bytes:
// what was copied.
std::string CopyFile(const std::string& from, const struct stat& status, const std::string& to, uint64_t& bytes);

std::string CopyLink(const std::string& from, const std::string& to);

// A folder made for the copy, only the owner able to use it until FinishFolder.
std::string MakeFolder(const std::string& to);
// The folder's own attributes, owner, mode and times, from the input folder (status: as examined).
std::string FinishFolder(const std::string& from, const struct stat& status, const std::string& to);
// Its times alone again, after something was made in it once it was finished.
void RestoreFolderTimes(const std::string& from, const std::string& to);
