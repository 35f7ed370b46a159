#include "DocumentEntries.hpp"

#include "FontBlocks.hpp"
#include "FontInventory.hpp"
#include "MessageChannel.hpp"
#include "ReportMessages.hpp"

namespace {

size_t fieldCount(uint8_t kind)
{
    return kind == kFontEntry ? FontEntryNames().size() : TypeTraceSlugNames().size();
}

// Exactly count fields, each a 4-byte length and that many bytes: what EntryFields reads, unread.
bool holdsFields(std::string_view bytes, size_t count)
{
    MessageFields message(bytes);
    for (size_t field = 0; field < count; ++field) {
        uint64_t length = 0;
        std::string_view value;
        if (!message.Number(length, 4) || !message.Bytes(value, length))
            return false;
    }
    return message.Rest().empty();
}

} // namespace

bool KeepEntry(std::string& entries, uint8_t kind, std::string_view bytes)
{
    if ((kind != kFontEntry && kind != kRecordEntry) || !holdsFields(bytes, fieldCount(kind)))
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
