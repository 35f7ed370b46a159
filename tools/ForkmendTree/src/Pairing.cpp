/*
 * Matches ._ headers with the entries they describe by path text alone; only MayBeHeader looks at
 * a file's status. CompanionOf maps a header to its entry, and HeaderPlaces goes the other way,
 * building candidate paths and testing them with CompanionOf. RestoreRun relies on their order to
 * decide which header wins.
 */
#include "Pairing.hpp"

#include <string_view>

namespace {

constexpr std::string_view kMacosx = "__MACOSX";
constexpr std::string_view kHeaderPrefix = "._";

// The path's components.
std::vector<std::string> split(const std::string& path)
{
    // An empty path still gives one empty component, so callers may use back().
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

bool MayBeHeader(const std::string& path, const struct stat& status)
{
    const size_t slash = path.rfind('/');
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    return name.starts_with(kHeaderPrefix) && name.size() > kHeaderPrefix.size() && S_ISREG(status.st_mode) &&
           status.st_size >= 4;
}

bool MayBeHeader(const std::string& path)
{
    struct stat status;
    // lstat keeps a symbolic link from passing as the regular file it points to.
    return lstat(path.c_str(), &status) == 0 && MayBeHeader(path, status);
}

std::string CompanionOf(const std::string& header)
{
    std::vector<std::string> parts = split(header);
    std::string& name = parts.back();
    if (!name.starts_with(kHeaderPrefix) || name.size() == kHeaderPrefix.size())
        return "";
    name.erase(0, kHeaderPrefix.size());
    // Starts above the name and drops only the nearest match: a/__MACOSX/b/._c gives a/b/c.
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
    // For a/b this tries a/__MACOSX/._b, then __MACOSX/a/._b.
    for (size_t at = parts.size(); at-- > 0;) {
        std::vector<std::string> place = parts;
        place.insert(place.begin() + static_cast<long>(at), std::string(kMacosx));
        const std::string path = join(place);
        // For a/__MACOSX/b, the candidate __MACOSX/a/__MACOSX/._b is dropped, since it describes
        // __MACOSX/a/b.
        if (CompanionOf(path) == companion)
            places.push_back(path);
    }
    places.push_back(join(parts));
    return places;
}
