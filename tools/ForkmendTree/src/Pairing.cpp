#include "Pairing.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view kMacosx = "__MACOSX";
constexpr std::string_view kHeaderPrefix = "._";
constexpr unsigned char kDoubleMagic[4] = {0x00, 0x05, 0x16, 0x07};

// The path's components.
std::vector<std::string> split(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string join(const std::vector<std::string>& parts)
{
    std::string path;
    for (const std::string& part : parts)
        path += (path.empty() ? "" : "/") + part;
    return path;
}

} // namespace

bool IsHeader(const std::string& path, const std::string& name)
{
    if (!name.starts_with(kHeaderPrefix))
        return false;
    // Not a fifo's open that would wait, nor a link followed: the walk found a regular file here.
    const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return false;
    unsigned char magic[4];
    const bool header = pread(file, magic, sizeof magic, 0) == sizeof magic &&
                        std::equal(magic, magic + 4, kDoubleMagic);
    close(file);
    return header;
}

std::string CompanionOf(const std::string& header)
{
    std::vector<std::string> parts = split(header);
    std::string& name = parts.back();
    if (!name.starts_with(kHeaderPrefix) || name.size() == kHeaderPrefix.size())
        return "";
    name.erase(0, kHeaderPrefix.size());
    for (size_t i = parts.size() - 1; i-- > 0;) {
        if (parts[i] == kMacosx) {
            parts.erase(parts.begin() + static_cast<long>(i));
            break;
        }
    }
    return join(parts);
}

std::vector<std::string> HeaderPlaces(const std::string& companion)
{
    std::vector<std::string> parts = split(companion);
    parts.back() = std::string(kHeaderPrefix) + parts.back();
    std::vector<std::string> places;
    for (size_t at = parts.size(); at-- > 0;) {
        std::vector<std::string> place = parts;
        place.insert(place.begin() + static_cast<long>(at), std::string(kMacosx));
        const std::string path = join(place);
        if (CompanionOf(path) == companion)
            places.push_back(path);
    }
    places.push_back(join(parts));
    return places;
}
