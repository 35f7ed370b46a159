#include "Inventory.hpp"

#include <algorithm>
#include <fstream>

#include "FontBlocks.hpp"
#include "FontInventory.hpp"
#include "TableField.hpp"

namespace {

bool writeTable(const std::string& path, const std::vector<std::string>& names,
                const std::map<std::vector<std::string>, size_t>& counts)
{
    std::vector<std::pair<size_t, const std::vector<std::string>*>> rows;
    rows.reserve(counts.size());
    for (const auto& [fields, documents] : counts)
        rows.emplace_back(documents, &fields);
    // The map gives the fields' order; a stable sort by count keeps it among equals.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    std::ofstream table(path, std::ios::out | std::ios::noreplace);
    table << "documents";
    for (const std::string& name : names)
        table << '\t' << name;
    table << '\n';
    for (const auto& [documents, fields] : rows) {
        table << documents;
        for (const std::string& field : *fields)
            table << '\t' << TableField(field);
        table << '\n';
    }
    table.close();
    return static_cast<bool>(table);
}

} // namespace

void Inventory::Add(const Entries& documentFonts, const Entries& documentRecords)
{
    for (const std::vector<std::string>& entry : documentFonts)
        ++fonts[entry];
    for (const std::vector<std::string>& entry : documentRecords)
        ++records[entry];
}

bool Inventory::Write(const std::string& folder) const
{
    const bool fontsWritten = writeTable(folder + "/fonts.tsv", FontEntryNames(), fonts);
    return writeTable(folder + "/records.tsv", TypeTraceSlugNames(), records) && fontsWritten;
}
