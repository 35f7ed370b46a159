// Fuzzes escape and the backward replacement against plain reference forms written here.
// Input: one byte for the pattern's length (1-6), the pattern, one byte for the replacement's length
// (shorter than the pattern), the replacement, then the text.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Escape.hpp"
#include "FontBlocks.hpp"
#include "ReplaceAll.hpp"

static std::string referenceEscape(std::string text)
{
    const std::pair<std::string, std::string> entities[] = {
        {"&", "&amp;"}, {"\"", "&quot;"}, {"'", "&apos;"}, {"<", "&lt;"}, {">", "&gt;"}};
    for (const auto& [character, entity] : entities) {
        for (size_t at = text.find(character); at != std::string::npos; at = text.find(character, at + entity.size()))
            text.replace(at, 1, entity);
    }
    return text;
}

static void referenceReplace(std::string& text, const std::string& pattern, const std::string& replacement)
{
    if (text.empty())
        return;
    size_t position = text.size() - 1;
    while ((position = text.rfind(pattern, position)) != std::string::npos)
        text.replace(position, pattern.size(), replacement);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    if (escape(input) != referenceEscape(input))
        std::abort();

    if (input.size() < 2)
        return 0;
    const size_t patternLength = 1 + static_cast<unsigned char>(input[0]) % 6;
    if (input.size() < 2 + patternLength)
        return 0;
    const std::string pattern = input.substr(1, patternLength);
    const size_t replacementLength = static_cast<unsigned char>(input[1 + patternLength]) % patternLength;
    const size_t textStart = 2 + patternLength + replacementLength;
    if (input.size() < textStart)
        return 0;
    const std::string replacement = input.substr(2 + patternLength, replacementLength);
    std::string text = input.substr(textStart);
    std::string expected = text;
    referenceReplace(expected, pattern, replacement);
    ReplaceAllOccurrences(text, pattern, replacement);
    if (text != expected)
        std::abort();
    return 0;
}
