#include "Inventory.hpp"

#include <algorithm>
#include <fstream>
#include <set>

#include "FontBlocks.hpp"
#include "FontInventory.hpp"
#include "TableField.hpp"

namespace {

using Rows = std::vector<std::pair<const Entry*, const Use*>>;

Rows byUse(const std::map<Entry, Use>& uses)
{
    Rows rows;
    rows.reserve(uses.size());
    for (const auto& [fields, use] : uses)
        rows.emplace_back(&fields, &use);
    // The map gives the fields' order; a stable sort by count keeps it among equals.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.second->documents > b.second->documents; });
    return rows;
}

bool writeTable(const std::string& path, const std::vector<std::string>& names, const Rows& rows)
{
    std::ofstream table(path, std::ios::out | std::ios::noreplace);
    table << "documents";
    for (const std::string& name : names)
        table << '\t' << name;
    table << '\n';
    for (const auto& [fields, use] : rows) {
        table << use->documents;
        for (const std::string& field : *fields)
            table << '\t' << TableField(field);
        table << '\n';
    }
    table.close();
    return static_cast<bool>(table);
}

void add(std::map<Entry, Use>& uses, const std::string& document, const std::vector<Entry>& entries)
{
    std::set<const Entry*> counted;
    for (const Entry& entry : entries) {
        const auto place = uses.try_emplace(entry).first;
        // An entry the document lists twice counts once.
        if (!counted.insert(&place->first).second)
            continue;
        Use& use = place->second;
        ++use.documents;
        if (use.first.size() < Inventory::kFirstDocuments)
            use.first.push_back(document);
    }
}

} // namespace

void Inventory::Add(const std::string& document, const std::vector<Entry>& documentFonts,
                    const std::vector<Entry>& documentRecords)
{
    add(fonts, document, documentFonts);
    add(records, document, documentRecords);
}

std::vector<std::pair<const Entry*, const Use*>> Inventory::FontsByUse() const
{
    return byUse(fonts);
}

std::vector<std::pair<const Entry*, const Use*>> Inventory::RecordsByUse() const
{
    return byUse(records);
}

bool Inventory::Write(const std::string& folder) const
{
    const bool fontsWritten = writeTable(folder + "/fonts.tsv", FontEntryNames(), FontsByUse());
    return writeTable(folder + "/records.tsv", TypeTraceSlugNames(), RecordsByUse()) && fontsWritten;
}
