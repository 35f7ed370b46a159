#include "ReadScope.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

std::string upperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

bool isFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The path's names, with the place it starts from ("/" or "") kept apart.
struct SplitPath {
    std::string start;
    std::vector<std::string> names;
};

SplitPath split(const std::string& path)
{
    SplitPath parts{path.starts_with("/") ? "/" : "", {}};
    size_t at = 0;
    while (at < path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            parts.names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// The folder levels up from the path's last name; "." when that leaves nothing of a relative path.
std::string up(const SplitPath& parts, size_t levels)
{
    std::string folder = parts.start;
    for (size_t i = 0; i + levels < parts.names.size(); ++i)
        folder += (folder.empty() || folder == "/" ? "" : "/") + parts.names[i];
    return folder.empty() ? "." : folder;
}

// The name levels up from the last one, in upper case; empty past the start.
std::string nameAbove(const SplitPath& parts, size_t levels)
{
    return levels < parts.names.size() ? upperCase(parts.names[parts.names.size() - 1 - levels]) : "";
}

// The folder of the layout a file in it belongs to, or empty.
std::string layoutOfFile(const SplitPath& parts)
{
    const std::string parent = nameAbove(parts, 1);
    const std::string grandparent = nameAbove(parts, 2);
    const std::string greatGrandparent = nameAbove(parts, 3);
    static const char* const kCardFolders[] = {"CLIP", "VIDEO", "AUDIO", "ICON", "VOICE", "PROXY"};
    if (grandparent == "CONTENTS" &&
        std::any_of(std::begin(kCardFolders), std::end(kCardFolders), [&](const char* name) { return parent == name; }))
        return up(parts, 3);
    if ((grandparent == "CLPR" && greatGrandparent == "BPAV") ||
        ((grandparent == "CLPR" || grandparent == "EDTR") && greatGrandparent == "PROAV"))
        return up(parts, 4);
    if (parent == "CLIP" || parent == "EDIT" || parent == "SUB")
        return up(parts, 2);
    if (grandparent == "VIDEO" && parent == "HVR")
        return up(parts, 3);
    return "";
}

// A path naming no file can still name a clip of a layout in its folder.
std::string layoutOfClipName(const SplitPath& parts)
{
    const std::string folder = up(parts, 1);
    for (const char* top : {"CONTENTS/CLIP", "PROAV/CLPR", "BPAV/CLPR", "VIDEO/HVR"}) {
        if (isFolder(folder + "/" + top))
            return folder;
    }
    return isFolder(folder + "/Clip") && isFile(folder + "/MEDIAPRO.XML") ? folder : "";
}

} // namespace

FileRules ReadScope(const std::string& documentPath)
{
    FileRules rules;
    const SplitPath parts = split(documentPath);
    struct stat status;
    const bool exists = stat(documentPath.c_str(), &status) == 0;
    if (exists)
        rules.readableFiles.push_back(documentPath);

    const size_t lastName = documentPath.rfind('/');
    const size_t dot = documentPath.rfind('.');
    const std::string stem =
        dot == std::string::npos || dot == 0 || (lastName != std::string::npos && dot < lastName) ? documentPath
                                                                                     : documentPath.substr(0, dot);
    if (isFile(stem + ".xmp"))
        rules.readableFiles.push_back(stem + ".xmp");

    const std::string layout = exists ? layoutOfFile(parts) : layoutOfClipName(parts);
    if (!layout.empty())
        rules.readableFolders.push_back(layout);
    return rules;
}
