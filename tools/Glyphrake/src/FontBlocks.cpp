// The paged-text fonts block and the font-identification block of the font-usage report.

#include "FontBlocks.hpp"

#include <cstdio>
#include <iostream>

#include "Escape.hpp"
#include "Namespaces.hpp"
#include "ReplaceAll.hpp"

int ExtractAdobeFontData(const SXMPMeta& meta, std::ostream& report, const std::string& indent)
{
    const std::string startTag = "<xmpTPg:Fonts>";
    const std::string endTag = "</xmpTPg:Fonts>";

    // The document's own list: its top-level property, serialized alone. A list inside another property
    // (the metadata of a placed document, as in xmpMM:Pantry) is not the document's.
    if (!meta.DoesPropertyExist(kXMP_ADOBE_FONTDATA, "Fonts"))
        return 0;
    SXMPMeta fonts;
    SXMPUtils::DuplicateSubtree(meta, &fonts, kXMP_ADOBE_FONTDATA, "Fonts");
    // Without the packet wrapper and its padding, which lie outside the list.
    std::string text;
    fonts.SerializeToBuffer(&text, kXMP_OmitPacketWrapper, 0);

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

namespace {

// records: null when nobody takes them.
int slugBlock(const SXMPMeta& meta, std::ostream& report, const std::string& indent,
              std::vector<std::vector<std::string>>* records)
{
    const std::vector<std::string> fieldNames = TypeTraceSlugNames();

    // The first item's path as DoesArrayItemExist composes it; raises "Indexing applied to non-array"
    // when slug exists but is no array.
    if (!meta.DoesPropertyExist(kXMP_ORVELLA_TYPETRACE, "slug[1]"))
        return 0;
    const XMP_Index count = meta.CountArrayItems(kXMP_ORVELLA_TYPETRACE, "slug");
    // Each field's path composed here, as GetStructField composes it: it would also expand the record's
    // and the field's paths once more to check them, which names of our own never need.
    std::string prefix;
    SXMPMeta::GetNamespacePrefix(kXMP_ORVELLA_TYPETRACE, &prefix);

    report << indent << "<" << kXMP_TYPETRACE_SLUG << ">" << std::endl;
    for (XMP_Index item = 1; item <= count; ++item) {
        char index[16];
        std::snprintf(index, sizeof index, "[%d]", item);
        const std::string itemPath = std::string("slug") + index;

        report << indent << "\t<Font>" << std::endl;
        if (records != nullptr)
            records->emplace_back();
        for (const std::string& name : fieldNames) {
            const std::string fieldPath = itemPath + "/" + prefix + name;
            std::string value;
            XMP_OptionBits options = 0;
            const bool found = meta.GetProperty(kXMP_ORVELLA_TYPETRACE, fieldPath.c_str(), &value, &options);
            report << indent << "\t\t<" << name << ">";
            if (found) {
                std::cout << name << " = " << value << std::endl;
                report << escape(value);
            }
            report << "</" << name << ">" << std::endl;
            if (records != nullptr)
                records->back().push_back(found ? value : std::string());
        }
        report << indent << "\t</Font>" << std::endl;
        std::cout << std::endl;
    }
    report << indent << "</" << kXMP_TYPETRACE_SLUG << ">" << std::endl;
    return 0;
}

} // namespace

int ExtractTypeTraceSlugsAsXML(const SXMPMeta& meta, std::ostream& report, const std::string& indent)
{
    return slugBlock(meta, report, indent, nullptr);
}

int ExtractTypeTraceSlugsAsXML(const SXMPMeta& meta, std::ostream& report, const std::string& indent,
                               std::vector<std::vector<std::string>>& records)
{
    records.clear();
    return slugBlock(meta, report, indent, &records);
}

std::vector<std::string> TypeTraceSlugNames()
{
    return {"PostScriptName", "Family", "Foundry", "FontKind", "TypeTrace_1.2_Checksum",
            "Version", "OutlineFileSize", "KerningChecksum", "Checksum"};
}
