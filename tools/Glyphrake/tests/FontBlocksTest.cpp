// The report blocks and their text helpers, on metadata built through the toolkit's own API. This
// reaches what no document can deliver through the toolkit's reading (it drops empty values).

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "Escape.hpp"
#include "FontBlocks.hpp"
#include "ReplaceAll.hpp"
#include "Namespaces.hpp"
#include "XmpFixtures.hpp"

namespace {

TEST(Escape, ReplacesTheFiveMarkupCharactersOnly)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"\"&'<>", "&quot;&amp;&apos;&lt;&gt;"},
        {"&amp;", "&amp;amp;"},
        {"Caf\xC3\xA9 \x80\xFF", "Caf\xC3\xA9 \x80\xFF"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
        {"line\nfeed\ttab", "line\nfeed\ttab"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(escape(input), expected) << input;
}

// The plain form of the backward replacement: each match replaced in place, the search going on from
// the position where it began.
void referenceReplace(std::string& text, const std::string& pattern, const std::string& replacement)
{
    if (text.empty())
        return;
    size_t position = text.size() - 1;
    while ((position = text.rfind(pattern, position)) != std::string::npos)
        text.replace(position, pattern.size(), replacement);
}

TEST(ReplaceAllOccurrences, ReplacesBackwardsIncludingMatchesItForms)
{
    struct Row {
        std::string text, pattern, replacement, expected;
    };
    const Row rows[] = {
        {"", "<a:", "<", ""},
        {"<a:x></a:x>", "<a:", "<", "<x></a:x>"},
        {"<a:x></a:x>", "</a:", "</", "<a:x></x>"},
        {"<xmpTPg:xmpTPg:Fonts>", "<xmpTPg:", "<", "<Fonts>"},
        {"<<a:a:a:", "<a:", "<", "<<"},
        {"x a:a:y", " a:", " ", "x y"},
        {"<a:", "<a:", "<", "<"},
        {"<a", "<a:", "<", "<a"},
        {"aaaa", "aa", "a", "a"},
        {"no match here", "<a:", "<", "no match here"},
    };
    for (const Row& row : rows) {
        std::string text = row.text;
        ReplaceAllOccurrences(text, row.pattern, row.replacement);
        EXPECT_EQ(text, row.expected) << row.text << " / " << row.pattern;
    }
}

TEST(ReplaceAllOccurrences, AgreesWithThePlainFormOnRandomText)
{
    std::mt19937 random(1740);
    const std::pair<std::string, std::string> pairs[] = {
        {"<a:", "<"}, {"</a:", "</"}, {" a:", " "}, {"aa", "a"}, {"a:a", "a"}, {"ab", ""}, {"a", ""}};
    for (int round = 0; round < 5000; ++round) {
        std::string text(random() % 40, ' ');
        for (char& c : text)
            c = "<>/ a:b"[random() % 7];
        const auto& [pattern, replacement] = pairs[random() % std::size(pairs)];
        std::string expected = text;
        referenceReplace(expected, pattern, replacement);
        std::string actual = text;
        ReplaceAllOccurrences(actual, pattern, replacement);
        ASSERT_EQ(actual, expected) << '"' << text << "\" " << pattern;
    }
}

TEST(RemoveNameSpacePrefixes, StripsTheThreePrefixesOnly)
{
    std::string text = "<xmpTPg:Fonts><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><stFnt:fontName xml:lang=\"en\">"
                       "a stFnt:b</stFnt:fontName><other:x/></rdf:li></rdf:Bag></xmpTPg:Fonts>";
    RemoveNameSpacePrefixes(AdobeNameSpaces(), text);
    EXPECT_EQ(text, "<Fonts><Bag><li parseType=\"Resource\"><fontName xml:lang=\"en\">a b</fontName><other:x/></li>"
                    "</Bag></Fonts>");
}

TEST(ReplaceAllOccurrences, StaysLinearOnALongTextFullOfMatches)
{
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "<rdf:li>";
    ReplaceAllOccurrences(text, "<rdf:", "<");
    EXPECT_EQ(text.size(), 200000u * 4);
    EXPECT_EQ(text.substr(0, 8), "<li><li>");
}

class Blocks : public ::testing::Test {
protected:
    void SetUp() override { StartToolkit(); }

    // Runs a block, returning what it wrote to the report and to standard output.
    std::pair<std::string, std::string> run(int (*block)(const SXMPMeta&, std::ostream&, const std::string&))
    {
        std::ostringstream report;
        std::ostringstream console;
        std::streambuf* saved = std::cout.rdbuf(console.rdbuf());
        const int status = block(meta, report, "\t");
        std::cout.rdbuf(saved);
        EXPECT_EQ(status, 0);
        return {report.str(), console.str()};
    }

    SXMPMeta meta;
};

TEST_F(Blocks, EmptyFontsArrayIsOneEmptyElement)
{
    meta.SetProperty(kXMP_ADOBE_FONTDATA, "Fonts", nullptr, kXMP_PropValueIsArray);
    EXPECT_EQ(run(ExtractAdobeFontData).first, "\t<Fonts>\n            <Bag/>\n         </Fonts>\n");
}

TEST_F(Blocks, NoFontsNoSlugsWriteNothing)
{
    meta.SetProperty(kXMP_NS_DC, "title", "unrelated");
    EXPECT_EQ(run(ExtractAdobeFontData), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(run(ExtractTypeTraceSlugsAsXML), std::make_pair(std::string(), std::string()));
}

TEST_F(Blocks, EmptySlugArrayWritesNothing)
{
    meta.SetProperty(kXMP_ORVELLA_TYPETRACE, "slug", nullptr, kXMP_PropValueIsArray);
    EXPECT_EQ(run(ExtractTypeTraceSlugsAsXML), std::make_pair(std::string(), std::string()));
}

TEST_F(Blocks, EmptyStructAndEmptyValueGiveEmptyElements)
{
    meta.AppendArrayItem(kXMP_ORVELLA_TYPETRACE, "slug", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
    meta.AppendArrayItem(kXMP_ORVELLA_TYPETRACE, "slug", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(kXMP_ORVELLA_TYPETRACE, "slug[2]", kXMP_ORVELLA_TYPETRACE, "Version", "");

    std::string emptyRecord = "\t\t<Font>\n";
    for (const std::string& name : TypeTraceSlugNames())
        emptyRecord += "\t\t\t<" + name + "></" + name + ">\n";
    emptyRecord += "\t\t</Font>\n";

    const auto [report, console] = run(ExtractTypeTraceSlugsAsXML);
    EXPECT_EQ(report, "\t<OrvellaTypeTrace>\n" + emptyRecord + emptyRecord + "\t</OrvellaTypeTrace>\n");
    EXPECT_EQ(console, "\nVersion = \n\n");
}

} // namespace
