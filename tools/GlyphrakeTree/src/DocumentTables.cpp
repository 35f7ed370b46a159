#include "DocumentTables.hpp"

#include "FontBlocks.hpp"
#include "FontInventory.hpp"
#include "TableField.hpp"

namespace {

bool create(std::ofstream& table, const std::string& path, const std::vector<std::string>& names)
{
    table.open(path, std::ios::out | std::ios::noreplace);
    table << "document";
    for (const std::string& name : names)
        table << '\t' << name;
    table << '\n';
    return static_cast<bool>(table);
}

void add(std::ofstream& table, const std::string& document, const std::vector<Entry>& entries)
{
    if (entries.empty())
        return;
    const std::string field = TableField(document);
    for (const Entry& entry : entries) {
        table << field;
        for (const std::string& value : entry)
            table << '\t' << TableField(value);
        table << '\n';
    }
}

} // namespace

bool DocumentTables::Create(const std::string& folder)
{
    return create(fonts, folder + "/fonts-by-document.tsv", FontEntryNames()) &&
           create(records, folder + "/records-by-document.tsv", TypeTraceSlugNames());
}

void DocumentTables::Add(const std::string& document, const std::vector<Entry>& documentFonts,
                         const std::vector<Entry>& documentRecords)
{
    add(fonts, document, documentFonts);
    add(records, document, documentRecords);
}

bool DocumentTables::Close()
{
    fonts.close();
    records.close();
    return !fonts.fail() && !records.fail();
}
