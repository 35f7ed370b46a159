// The fonts a folder's documents name: each distinct entry of their fonts lists and each distinct
// font-identification record, with the number of documents that hold it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class Inventory {
public:
    using Entries = std::set<std::vector<std::string>>;
    // One document's entries, each counted once.
    void Add(const Entries& documentFonts, const Entries& documentRecords);
    size_t Fonts() const { return fonts.size(); }
    size_t Records() const { return records.size(); }
    // fonts.tsv and records.tsv in folder: a header, then most used first, then by the fields. False
    // when a table cannot be created or written.
    bool Write(const std::string& folder) const;

private:
    std::map<std::vector<std::string>, size_t> fonts;
    std::map<std::vector<std::string>, size_t> records;
};
