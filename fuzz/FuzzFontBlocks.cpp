// Fuzzes both report blocks over arbitrary XMP: the bytes are parsed by the toolkit (any XMP_Error is
// an expected outcome), the namespaces registered as the program does, and each block's text checked:
// the fonts block is one element whose tags keep none of the three stripped prefixes, and the records
// block carries no markup character that escaping should have replaced.

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "FontBlocks.hpp"
#include "Namespaces.hpp"

static void require(bool condition)
{
    if (!condition)
        std::abort();
}

static void checkFontsBlock(const std::string& text)
{
    if (text.empty())
        return;
    require(text.compare(0, 7, "\t<Fonts") == 0);
    require(text.size() >= 9 && text.compare(text.size() - 9, 9, "</Fonts>\n") == 0);
    // Element and attribute names only: values may hold anything the document put there.
    for (size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
        const size_t close = text.find('>', open);
        require(close != std::string::npos);
        const std::string tag = text.substr(open, close - open);
        for (const std::string& prefix : AdobeNameSpaces()) {
            require(tag.compare(0, prefix.size() + 2, "<" + prefix + ":") != 0);
            require(tag.compare(0, prefix.size() + 3, "</" + prefix + ":") != 0);
            const size_t quote = tag.find('"');
            require(tag.substr(0, quote).find(" " + prefix + ":") == std::string::npos);
        }
    }
}

static void checkRecordsBlock(const std::string& text)
{
    std::vector<std::string> tags = {"OrvellaTypeTrace>", "/OrvellaTypeTrace>", "Font>", "/Font>"};
    for (const std::string& name : TypeTraceSlugNames()) {
        tags.push_back(name + ">");
        tags.push_back("/" + name + ">");
    }
    size_t opens = 0, closes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        require(text[i] != '"' && text[i] != '\'');
        if (text[i] == '>')
            ++closes;
        if (text[i] == '&') {
            bool entity = false;
            for (const char* known : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
                entity = entity || text.compare(i, std::char_traits<char>::length(known), known) == 0;
            require(entity);
        }
        if (text[i] == '<') {
            ++opens;
            bool known = false;
            for (const std::string& tag : tags)
                known = known || text.compare(i + 1, tag.size(), tag) == 0;
            require(known);
        }
    }
    require(opens == closes);
}

static bool start()
{
    std::string prefix;
    return SXMPMeta::Initialize() && SXMPMeta::RegisterNamespace(kXMP_ORVELLA_TYPETRACE, kXMP_TYPETRACE_SLUG, &prefix) &&
           SXMPMeta::RegisterNamespace(kXMP_ADOBE_FONTDATA, "xmpTPg", &prefix);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = start();
    require(started);
    static std::ostringstream quiet;
    std::cout.rdbuf(quiet.rdbuf());
    quiet.str("");

    SXMPMeta meta;
    try {
        meta.ParseFromBuffer(reinterpret_cast<const char*>(data), static_cast<XMP_StringLen>(size));
    } catch (XMP_Error&) {
        return 0;
    }
    std::ostringstream fonts, records;
    try {
        ExtractAdobeFontData(meta, fonts, "\t");
    } catch (XMP_Error&) {
    }
    try {
        ExtractTypeTraceSlugsAsXML(meta, records, "\t");
    } catch (XMP_Error&) {
    }
    checkFontsBlock(fonts.str());
    checkRecordsBlock(records.str());
    return 0;
}
