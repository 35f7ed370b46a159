// fonts-by-document.tsv and records-by-document.tsv: one line for each entry of each reported document's
// own fonts list and for each of its records, in the walk's order and then the report's, so that "which
// documents use this font" is one filter away.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "Inventory.hpp"

class DocumentTables {
public:
    // Creates both tables in folder with their header lines; false when they cannot be.
    bool Create(const std::string& folder);
    void Add(const std::string& document, const std::vector<Entry>& fonts, const std::vector<Entry>& records);
    // False when a table could not be written in full.
    bool Close();

private:
    std::ofstream fonts;
    std::ofstream records;
};
