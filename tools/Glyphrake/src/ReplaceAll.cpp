// Replacement of every occurrence of a pattern, backwards and in linear time.

#include "ReplaceAll.hpp"

#include <algorithm>
#include <cstring>

// Last position at or before from where pattern (non-empty) begins, or npos. Scans for the pattern's
// last byte, which for the prefix patterns is the colon: rarer than the spaces of the indentation.
static size_t lastMatchInHead(const char* head, size_t from, const std::string& pattern)
{
    const size_t lastOffset = pattern.size() - 1;
    size_t end = from + pattern.size();   // where the last byte of a match may stand: [lastOffset, end)
    while (end > lastOffset) {
#ifdef __GLIBC__
        const void* hit = memrchr(head + lastOffset, pattern.back(), end - lastOffset);
        if (hit == nullptr)
            return std::string::npos;
        const size_t position = static_cast<size_t>(static_cast<const char*>(hit) - head) - lastOffset;
#else
        size_t position = end - 1 - lastOffset;
        while (head[position + lastOffset] != pattern.back() && position > 0)
            --position;
        if (head[position + lastOffset] != pattern.back())
            return std::string::npos;
#endif
        if (std::memcmp(head + position, pattern.data(), lastOffset) == 0)
            return position;
        end = position + lastOffset;
    }
    return std::string::npos;
}

// Each match is replaced and the search goes on backwards from the position where it began, so a
// pattern that a replacement forms again with the bytes after it is replaced too. Done in place and in
// linear time: the text is kept as an unsearched head, text[0, cut), and a finished tail gathered at the
// end of the buffer, text[tailStart, size); as the replacement is never longer than the pattern, the
// tail never grows into the head. Each byte moves into the tail once, not once per match after it.
void ReplaceAllOccurrences(std::string& text, const std::string& pattern, const std::string& replacement)
{
    if (text.empty())
        return;

    const size_t patternLength = pattern.size();
    size_t cut = text.size();
    size_t tailStart = text.size();
    auto matchesAt = [&](size_t position) {
        for (size_t k = 0; k < patternLength; ++k) {
            const size_t i = position + k;
            if ((i < cut ? text[i] : text[tailStart + (i - cut)]) != pattern[k])
                return false;
        }
        return true;
    };

    size_t searchFrom = text.size() - 1;
    for (;;) {
        const size_t length = cut + (text.size() - tailStart);
        if (patternLength > length)
            break;
        const size_t last = std::min(searchFrom, length - patternLength);

        // Matches that reach into the finished tail (a replacement forming the pattern again) lie above
        // those wholly in the head; there are at most as many candidates as the pattern is long.
        size_t found = std::string::npos;
        for (size_t position = last; position + patternLength > cut; --position) {
            if (matchesAt(position)) {
                found = position;
                break;
            }
            if (position == 0)
                break;
        }
        if (found == std::string::npos && cut >= patternLength)
            found = lastMatchInHead(text.data(), std::min(last, cut - patternLength), pattern);
        if (found == std::string::npos)
            break;

        const size_t matchEnd = found + patternLength;
        if (matchEnd <= cut) {
            const size_t kept = cut - matchEnd;
            tailStart -= kept;
            std::memmove(&text[tailStart], &text[matchEnd], kept);
        } else {
            tailStart += matchEnd - cut;
        }
        tailStart -= replacement.size();
        std::memcpy(&text[tailStart], replacement.data(), replacement.size());
        cut = found;
        searchFrom = found;
    }
    text.erase(cut, tailStart - cut);
}
