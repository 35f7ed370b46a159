// The paged-text fonts block and the font-identification block of the font-usage report.

#include "FontBlocks.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "Escape.hpp"
#include "Namespaces.hpp"

int ExtractAdobeFontData(const SXMPMeta& meta, std::ostream& report, const std::string& indent)
{
    const std::string startTag = "<xmpTPg:Fonts>";
    const std::string endTag = "</xmpTPg:Fonts>";

    std::string text;
    meta.SerializeToBuffer(&text, 0, 0);

    const size_t start = text.find(startTag);
    if (start == std::string::npos)
        return 0;
    const size_t end = text.find(endTag, start);
    if (end == std::string::npos)
        return 0;
    text.erase(end + endTag.size());
    text.erase(0, start);

    RemoveNameSpacePrefixes(AdobeNameSpaces(), text);

    // Only the first line gets the prefix; the inner lines keep the toolkit's own indentation.
    report << indent << text << std::endl;
    return 0;
}

std::vector<std::string> AdobeNameSpaces()
{
    return {"xmpTPg", "rdf", "stFnt"};
}

void RemoveNameSpacePrefixes(std::vector<std::string> prefixes, std::string& text)
{
    for (const std::string& prefix : prefixes) {
        ReplaceAllOccurrences(text, "<" + prefix + ":", "<");
        ReplaceAllOccurrences(text, "</" + prefix + ":", "</");
        ReplaceAllOccurrences(text, " " + prefix + ":", " ");
    }
}

// Each match is replaced and the search goes on backwards from the position it began at, so a pattern
// that a replacement forms again with the bytes after it is replaced too. The text is held as an
// untouched head, text[0, cut), and a finished tail kept in reverse: a replacement then moves only the
// bytes between it and the tail, and a long text with many matches costs linear, not quadratic, time.
void ReplaceAllOccurrences(std::string& text, const std::string& pattern, const std::string& replacement)
{
    if (text.empty())
        return;

    const size_t patternLength = pattern.size();
    size_t cut = text.size();
    std::string tailReversed;
    auto byteAt = [&](size_t i) {
        return i < cut ? text[i] : tailReversed[tailReversed.size() - 1 - (i - cut)];
    };
    auto matchesAt = [&](size_t position) {
        for (size_t k = 0; k < patternLength; ++k) {
            if (byteAt(position + k) != pattern[k])
                return false;
        }
        return true;
    };

    size_t searchFrom = text.size() - 1;
    for (;;) {
        const size_t length = cut + tailReversed.size();
        if (patternLength > length)
            break;
        size_t position = std::min(searchFrom, length - patternLength);
        while (!matchesAt(position) && position > 0)
            --position;
        if (!matchesAt(position))
            break;

        const size_t matchEnd = position + patternLength;
        if (matchEnd <= cut) {
            for (size_t i = cut; i > matchEnd; --i)
                tailReversed += text[i - 1];
        } else {
            tailReversed.resize(tailReversed.size() - (matchEnd - cut));
        }
        tailReversed.append(replacement.rbegin(), replacement.rend());
        cut = position;
        searchFrom = position;
    }
    text.resize(cut);
    text.append(tailReversed.rbegin(), tailReversed.rend());
}

int ExtractTypeTraceSlugsAsXML(const SXMPMeta& meta, std::ostream& report, const std::string& indent)
{
    const std::vector<std::string> fieldNames = TypeTraceSlugNames();

    // Raises "Indexing applied to non-array" when slug exists but is no array.
    if (!meta.DoesArrayItemExist(kXMP_ORVELLA_TYPETRACE, "slug", 1))
        return 0;
    const XMP_Index count = meta.CountArrayItems(kXMP_ORVELLA_TYPETRACE, "slug");

    report << indent << "<" << kXMP_TYPETRACE_SLUG << ">" << std::endl;
    for (XMP_Index item = 1; item <= count; ++item) {
        char index[16];
        std::snprintf(index, sizeof index, "[%d]", item);
        const std::string itemPath = std::string("slug") + index;

        report << indent << "\t<Font>" << std::endl;
        for (const std::string& name : fieldNames) {
            std::string value;
            XMP_OptionBits options = 0;
            const bool found = meta.GetStructField(kXMP_ORVELLA_TYPETRACE, itemPath.c_str(), kXMP_ORVELLA_TYPETRACE,
                                                   name.c_str(), &value, &options);
            report << indent << "\t\t<" << name << ">";
            if (found) {
                std::cout << name << " = " << value << std::endl;
                report << escape(value);
            }
            report << "</" << name << ">" << std::endl;
        }
        report << indent << "\t</Font>" << std::endl;
        std::cout << std::endl;
    }
    report << indent << "</" << kXMP_TYPETRACE_SLUG << ">" << std::endl;
    return 0;
}

std::vector<std::string> TypeTraceSlugNames()
{
    return {"PostScriptName", "Family", "Foundry", "FontKind", "TypeTrace_1.2_Checksum",
            "Version", "OutlineFileSize", "KerningChecksum", "Checksum"};
}
