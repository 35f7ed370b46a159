// Which files are AppleDouble headers, and which entry of the tree each one describes. macOS writes the
// header of <d>/<n> as <d>/._<n> on a file system without extended attributes, and as
// __MACOSX/<d>/._<n> in a zip archive; an archive unzipped into a folder puts that __MACOSX there.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

// A regular file named ._<something>, large enough for the AppleDouble magic: whether it begins with it
// is the decoding process's to find, since this process reads no header. path: relative, or as it can
// be examined; status: the file as examined, when the caller has it.
bool MayBeHeader(const std::string& path, const struct stat& status);
bool MayBeHeader(const std::string& path);

// The entry a header describes, relative as the header's path is: <d>/<r>/<n> for <d>/__MACOSX/<r>/._<n>
// (the last __MACOSX of the path counts), <d>/<n> for <d>/._<n>. Empty when the name is no header's.
std::string CompanionOf(const std::string& header);

// The places a header of companion may lie, most deserving first: the deepest __MACOSX first, the one
// beside the companion last. Only places whose companion is this one.
std::vector<std::string> HeaderPlaces(const std::string& companion);
