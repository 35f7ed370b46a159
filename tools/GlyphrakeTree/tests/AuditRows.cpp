/*
 * Builds the test documents and reads back what a run wrote about them. On the way in, lists of
 * fonts and records become an XMP packet with junk text on both sides; on the way out, an XML
 * report or a tab-separated table becomes lists of the same shape. Both directions share the two
 * name arrays below, so a field is known by its position alone. The report is read through Expat
 * callbacks that pass one Reading between them.
 */
#include "AuditRows.hpp"

#include <expat.h>

#include <sstream>

#include "Escape.hpp"
#include "ProgramRunner.hpp"
#include "XmpFixtures.hpp"

namespace {

// The order is a contract: Font() fills its values by these positions, and the report reader
// stores text at the same index.
const Fields kFontFields = {"fontName", "fontFamily", "fontFace", "fontType", "versionString"};
const Fields kRecordFields = {"PostScriptName", "Family",  "Foundry",         "FontKind", "TypeTrace_1.2_Checksum",
                              "Version",        "OutlineFileSize", "KerningChecksum", "Checksum"};

// Text for an element's content: the markup characters, and the whitespace an XML parser would fold, as
// references.
std::string xmlText(const std::string& text)
{
    // Escaping comes first; done afterwards, it would also escape the '&' of the whitespace
    // references added here.
    std::string out;
    for (const char c : escape(text))
        out += c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : c == '\r' ? "&#13;" : std::string(1, c);
    return out;
}

std::string fields(const std::string& prefix, const Fields& names, const Fields& values)
{
    std::string out;
    for (size_t at = 0; at < names.size() && at < values.size(); ++at) {
        // An empty value writes no element at all. The report reader starts each entry with empty
        // strings, so a field missing there compares equal to one given as empty.
        if (!values[at].empty())
            out += "<" + prefix + names[at] + ">" + xmlText(values[at]) + "</" + prefix + names[at] + ">";
    }
    return out;
}

std::string fontsList(const std::vector<Fields>& fonts)
{
    std::string list = "<xmpTPg:Fonts><rdf:Bag>";
    for (const Fields& font : fonts)
        list += "<rdf:li rdf:parseType=\"Resource\">" + fields("stFnt:", kFontFields, font) + "</rdf:li>";
    return list + "</rdf:Bag></xmpTPg:Fonts>\n";
}

// The report's elements: document/Fonts/<array>/li/<field> and document/OrvellaTypeTrace/Font/<field>.
struct Reading {
    Listing listing;
    std::vector<std::string> path;
    // Points into the last element of one of the listing's vectors, and is null outside an entry.
    // Adding an entry may move the others, so it is set again right after each addition.
    Fields* entry = nullptr;
    const Fields* names = nullptr;
    int field = -1;
};

void start(void* data, const char* name, const char**)
{
    Reading& reading = *static_cast<Reading*>(data);
    // The path already includes the element being opened, so a font's li is seen at depth 4 and
    // its fields at depth 5; a record's Font is at 3 and its fields at 4.
    reading.path.push_back(name);
    const std::vector<std::string>& path = reading.path;
    if (path.size() == 4 && path[0] == "document" && path[1] == "Fonts" && path[3] == "li") {
        reading.listing.fonts.emplace_back(kFontFields.size());
        reading.entry = &reading.listing.fonts.back();
        reading.names = &kFontFields;
    } else if (path.size() == 3 && path[0] == "document" && path[1] == "OrvellaTypeTrace" && path[2] == "Font") {
        reading.listing.records.emplace_back(kRecordFields.size());
        reading.entry = &reading.listing.records.back();
        reading.names = &kRecordFields;
    } else if (reading.entry != nullptr && path.size() == (reading.names == &kFontFields ? 5u : 4u)) {
        for (size_t at = 0; at < reading.names->size(); ++at) {
            if ((*reading.names)[at] == name)
                reading.field = static_cast<int>(at);
        }
    }
}

void end(void* data, const char*)
{
    Reading& reading = *static_cast<Reading*>(data);
    const size_t depth = reading.path.size();
    reading.path.pop_back();
    // The depth was taken before the pop, so it is that of the closing element: only the entry's
    // own end tag clears the pointer, not a field's.
    if (reading.entry != nullptr && depth == (reading.names == &kFontFields ? 4u : 3u))
        reading.entry = nullptr;
    reading.field = -1;
}

void characters(void* data, const char* text, int length)
{
    Reading& reading = *static_cast<Reading*>(data);
    // Expat may hand over one run of text in several calls, so the pieces are appended. Whitespace
    // between fields is dropped because no field is selected there.
    if (reading.entry != nullptr && reading.field >= 0)
        (*reading.entry)[static_cast<size_t>(reading.field)].append(text, static_cast<size_t>(length));
}

} // namespace

Fields Font(const std::string& name, const std::string& family, const std::string& face, const std::string& type,
            const std::string& version)
{
    return {name, family, face, type, version};
}

Fields Record(const std::string& postScriptName, const std::string& family, const std::string& version)
{
    // Nine values in the order of kRecordFields, with version at index 5; the empty ones are left
    // out of the document.
    return {postScriptName, family, "", "", "", version, "", "", ""};
}

std::string ListingDocument(const Listing& listing)
{
    std::string records = "<tt:slug><rdf:Seq>";
    for (const Fields& record : listing.records)
        records += "<rdf:li rdf:parseType=\"Resource\">" + fields("tt:", kRecordFields, record) + "</rdf:li>";
    records += "</rdf:Seq></tt:slug>";
    // Without records the whole tt:slug element is left out, while an empty font list still writes
    // an empty Bag.
    return "junk\n" + XmpPacket(fontsList(listing.fonts) + (listing.records.empty() ? "" : records)) + "\njunk\n";
}

std::string BrokenRecordsDocument(const std::vector<Fields>& fonts)
{
    // The fonts are well formed, but plain text stands where the records' list belongs.
    return "junk\n" + XmpPacket(fontsList(fonts) + "<tt:slug>not a list</tt:slug>") + "\njunk\n";
}

Listing ReportListing(const std::string& reportPath)
{
    Reading reading;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &reading);
    XML_SetElementHandler(parser, start, end);
    XML_SetCharacterDataHandler(parser, characters);
    const std::string report = ReadFile(reportPath);
    // A report cut short ends in a parse error: what came before it is kept.
    XML_Parse(parser, report.data(), static_cast<int>(report.size()), 1);
    XML_ParserFree(parser);
    return reading.listing;
}

std::vector<Fields> TableRows(const std::string& path)
{
    std::vector<Fields> rows;
    std::istringstream table(ReadFile(path));
    std::string line;
    while (std::getline(table, line)) {
        // A row starts with one empty field and each tab opens another, so "a\t\tb" gives three
        // fields and an empty line gives one.
        Fields row(1);
        for (const char c : line) {
            if (c == '\t')
                row.emplace_back();
            else
                row.back() += c;
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> ReportedDocuments(const std::string& statusPath)
{
    std::vector<std::string> documents;
    const std::vector<Fields> rows = TableRows(statusPath);
    // Row 0 is skipped as the heading. The name is the third column, taken only where the first is
    // exactly "0", in the table's order.
    for (size_t at = 1; at < rows.size(); ++at) {
        if (rows[at].size() >= 3 && rows[at][0] == "0")
            documents.push_back(rows[at][2]);
    }
    return documents;
}
