// What the rows of GlyphrakeTree's audit files share: documents whose packet lists fonts and records, a
// report's fonts list and records read back with an XML parser, and the tables' lines split into fields.
#pragma once

#include <string>
#include <vector>

using Fields = std::vector<std::string>;

// A document's fonts list (fontName, fontFamily, fontFace, fontType, versionString each) and its records
// (the nine fields of records.tsv each), in the order it lists them. An empty field is left out of the packet.
struct Listing {
    std::vector<Fields> fonts;
    std::vector<Fields> records;
};

Fields Font(const std::string& name, const std::string& family = "", const std::string& face = "",
            const std::string& type = "", const std::string& version = "");
Fields Record(const std::string& postScriptName, const std::string& family = "", const std::string& version = "");

// A text document that packet scanning reads: junk, the packet, junk.
std::string ListingDocument(const Listing& listing);
// The fonts list, then records that are a plain value: the report has the fonts list, then the document
// fails (249).
std::string BrokenRecordsDocument(const std::vector<Fields>& fonts);

// The fonts list and the records of a report as an XML parser reads them (a report cut short: what comes
// before the cut).
Listing ReportListing(const std::string& reportPath);

// A table's lines (the header first), each split at its tabs; the fields as written, escaped.
std::vector<Fields> TableRows(const std::string& path);

// Documents of status.tsv whose status is 0, as it writes them (escaped), in its order.
std::vector<std::string> ReportedDocuments(const std::string& statusPath);
