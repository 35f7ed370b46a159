// The console's safe form of text from a document: what passes, what is shown escaped, and characters cut
// between the pieces a text arrives in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleText.hpp"

namespace {

struct Case {
    std::string text;
    std::string shown;
};

TEST(ConsoleText, EscapesControlsAndBytesThatAreNotUtf8)
{
    const std::vector<Case> cases = {
        {"Sample Sans\tBold\n", "Sample Sans\tBold\n"},
        {"Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\xA4 \xC2\xA0 \\x", "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\xA4 \xC2\xA0 \\x"},
        {"\x1B[2J\x1B]0;title\x07", "\\033[2J\\033]0;title\\007"},
        {"a\rb\x7F\x01", "a\\015b\\177\\001"},
        {"\xC2\x9B" "2J\xC2\x9D" "0;t\xC2\x9C \xC2\x80", "\\302\\2332J\\302\\2350;t\\302\\234 \\302\\200"},
        // Not UTF-8: a lone 8-bit CSI, an overlong form, a surrogate, past U+10FFFF, a cut sequence.
        {"\x9B" "2J", "\\2332J"},
        {"\xC0\xAF", "\\300\\257"},
        {"\xED\xA0\x80", "\\355\\240\\200"},
        {"\xF4\x90\x80\x80", "\\364\\220\\200\\200"},
        {"ab\xE2\x80", "ab\\342\\200"},
        {std::string("a\0b", 3), "a\\000b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConsoleSafe(c.text), c.shown) << c.text;
}

TEST(ConsoleText, JoinsCharactersCutBetweenPieces)
{
    const std::string text = "\xF0\x9F\x94\xA4\xC2\x9B\xE2\x80\x94";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        ConsoleText console;
        std::string shown = console.Safe(text.substr(0, cut));
        shown += console.Safe(text.substr(cut));
        shown += console.Finish();
        EXPECT_EQ(shown, "\xF0\x9F\x94\xA4\\302\\233\xE2\x80\x94") << cut;
    }
}

} // namespace
