#include "FontInventory.hpp"

#include <cstdio>

#include "FontBlocks.hpp"
#include "MessageChannel.hpp"
#include "Namespaces.hpp"
#include "ReportMessages.hpp"

namespace {

constexpr const char* kFontType = "http://ns.adobe.com/xap/1.0/sType/Font#";

std::string itemPath(const char* array, XMP_Index item)
{
    char index[16];
    std::snprintf(index, sizeof index, "[%d]", item);
    return array + std::string(index);
}

// An entry that does not fit in one message is left out.
void sendEntry(int channel, uint8_t kind, const std::vector<std::string>& fields)
{
    std::string bytes;
    for (const std::string& field : fields) {
        if (bytes.size() + 4 + field.size() > kLargestMessage)
            return;
        AppendNumber(bytes, field.size(), 4);
        bytes += field;
    }
    SendMessage(channel, kind, bytes);
}

// Each of exactly count fields to take, in order; false unless the bytes hold exactly that many.
template <class Take>
bool readFields(std::string_view bytes, size_t count, Take take)
{
    MessageFields message(bytes);
    for (size_t field = 0; field < count; ++field) {
        uint64_t length = 0;
        std::string_view value;
        if (!message.Number(length, 4) || !message.Bytes(value, length))
            return false;
        take(value);
    }
    return message.Rest().empty();
}

// Each field's path composed as GetStructField composes it, as the records block does: it would also
// expand the item's and the field's paths once more to check them, which names of our own never need.
void sendFonts(const SXMPMeta& meta, int channel)
{
    if (!meta.DoesPropertyExist(kXMP_ADOBE_FONTDATA, "Fonts[1]"))
        return;
    const XMP_Index count = meta.CountArrayItems(kXMP_ADOBE_FONTDATA, "Fonts");
    std::string prefix;
    SXMPMeta::GetNamespacePrefix(kFontType, &prefix);
    const std::vector<std::string> names = FontEntryNames();
    for (XMP_Index item = 1; item <= count; ++item) {
        const std::string path = itemPath("Fonts", item);
        std::vector<std::string> fields(names.size());
        for (size_t field = 0; field < names.size(); ++field)
            meta.GetProperty(kXMP_ADOBE_FONTDATA, (path + "/" + prefix + names[field]).c_str(), &fields[field],
                             nullptr);
        sendEntry(channel, kFontEntry, fields);
    }
}

} // namespace

std::vector<std::string> FontEntryNames()
{
    return {"fontName", "fontFamily", "fontFace", "fontType", "versionString"};
}

void SendInventory(const SXMPMeta& meta, const std::vector<std::vector<std::string>>& records, int channel)
{
    // A list of another shape than the standard one is reported, but not counted.
    try {
        sendFonts(meta, channel);
    } catch (XMP_Error&) {
    }
    for (const std::vector<std::string>& fields : records)
        sendEntry(channel, kRecordEntry, fields);
}

bool EntryHolds(std::string_view bytes, size_t count)
{
    return readFields(bytes, count, [](std::string_view) {});
}

bool EntryFields(std::string_view bytes, size_t count, std::vector<std::string>& fields)
{
    fields.clear();
    return readFields(bytes, count, [&](std::string_view value) { fields.emplace_back(value); });
}
