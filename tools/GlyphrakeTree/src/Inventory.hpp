// The fonts a folder's documents name: each distinct entry of their fonts lists and each distinct
// font-identification record, with the number of documents that hold it and the first of them.
#pragma once

#include <map>
#include <string>
#include <vector>

using Entry = std::vector<std::string>;

struct Use {
    size_t documents = 0;
    std::vector<std::string> first;   // the first documents that hold it, in the walk's order
};

class Inventory {
public:
    // How many of the documents that hold an entry are kept with it.
    static constexpr size_t kFirstDocuments = 100;

    // One document's entries (in its report's order), each counted once. Documents must come in the walk's
    // order for first to be the walk's first.
    void Add(const std::string& document, const std::vector<Entry>& documentFonts,
             const std::vector<Entry>& documentRecords);
    size_t Fonts() const { return fonts.size(); }
    size_t Records() const { return records.size(); }
    // fonts.tsv and records.tsv in folder: a header, then most used first, then by the fields. False
    // when a table cannot be created or written.
    bool Write(const std::string& folder) const;
    // Most used first, then by the fields.
    std::vector<std::pair<const Entry*, const Use*>> FontsByUse() const;
    std::vector<std::pair<const Entry*, const Use*>> RecordsByUse() const;

private:
    std::map<Entry, Use> fonts;
    std::map<Entry, Use> records;
};
