#include "DocumentEntries.hpp"

#include "FontBlocks.hpp"
#include "FontInventory.hpp"
#include "MessageChannel.hpp"
#include "ReportMessages.hpp"

namespace {

// Counted once: each entry of each document is checked against them.
size_t fieldCount(uint8_t kind)
{
    static const size_t fontFields = FontEntryNames().size();
    static const size_t recordFields = TypeTraceSlugNames().size();
    return kind == kFontEntry ? fontFields : recordFields;
}

} // namespace

bool KeepEntry(std::string& entries, uint8_t kind, std::string_view bytes)
{
    if ((kind != kFontEntry && kind != kRecordEntry) || !EntryHolds(bytes, fieldCount(kind)))
        return false;
    entries += static_cast<char>(kind);
    AppendNumber(entries, bytes.size(), 4);
    entries += bytes;
    return true;
}

void ForEachEntry(std::string_view entries, const std::function<void(uint8_t kind, std::string_view bytes)>& take)
{
    MessageFields kept(entries);
    uint64_t kind = 0, length = 0;
    std::string_view bytes;
    while (kept.Number(kind, 1) && kept.Number(length, 4) && kept.Bytes(bytes, length))
        take(static_cast<uint8_t>(kind), bytes);
}

void ReadEntries(std::string_view entries, std::vector<Entry>& fonts, std::vector<Entry>& records)
{
    ForEachEntry(entries, [&](uint8_t kind, std::string_view bytes) {
        Entry fields;
        if (EntryFields(bytes, fieldCount(kind), fields))
            (kind == kFontEntry ? fonts : records).push_back(std::move(fields));
    });
}
