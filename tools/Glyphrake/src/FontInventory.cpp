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

void sendEntry(int channel, uint8_t kind, const std::vector<std::string>& fields)
{
    std::string bytes;
    if (EntryMessage(fields, bytes))
        SendMessage(channel, kind, bytes);
}

void sendFonts(const SXMPMeta& meta, int channel)
{
    if (!meta.DoesPropertyExist(kXMP_ADOBE_FONTDATA, "Fonts[1]"))
        return;
    const XMP_Index count = meta.CountArrayItems(kXMP_ADOBE_FONTDATA, "Fonts");
    const std::vector<std::string> names = FontEntryNames();
    for (XMP_Index item = 1; item <= count; ++item) {
        const std::string path = itemPath("Fonts", item);
        std::vector<std::string> fields(names.size());
        for (size_t field = 0; field < names.size(); ++field)
            meta.GetStructField(kXMP_ADOBE_FONTDATA, path.c_str(), kFontType, names[field].c_str(), &fields[field],
                                nullptr);
        sendEntry(channel, kFontEntry, fields);
    }
}

// The records as the report's block reads them.
void sendRecords(const SXMPMeta& meta, int channel)
{
    if (!meta.DoesPropertyExist(kXMP_ORVELLA_TYPETRACE, "slug[1]"))
        return;
    const XMP_Index count = meta.CountArrayItems(kXMP_ORVELLA_TYPETRACE, "slug");
    std::string prefix;
    SXMPMeta::GetNamespacePrefix(kXMP_ORVELLA_TYPETRACE, &prefix);
    const std::vector<std::string> names = TypeTraceSlugNames();
    for (XMP_Index item = 1; item <= count; ++item) {
        const std::string path = itemPath("slug", item);
        std::vector<std::string> fields(names.size());
        for (size_t field = 0; field < names.size(); ++field)
            meta.GetProperty(kXMP_ORVELLA_TYPETRACE, (path + "/" + prefix + names[field]).c_str(), &fields[field],
                             nullptr);
        sendEntry(channel, kRecordEntry, fields);
    }
}

} // namespace

std::vector<std::string> FontEntryNames()
{
    return {"fontName", "fontFamily", "fontFace", "fontType", "versionString"};
}

void SendInventory(const SXMPMeta& meta, int channel)
{
    // A list or a record of another shape than the standard one is reported, but not counted.
    try {
        sendFonts(meta, channel);
    } catch (XMP_Error&) {
    }
    try {
        sendRecords(meta, channel);
    } catch (XMP_Error&) {
    }
}

bool EntryMessage(const std::vector<std::string>& fields, std::string& bytes)
{
    bytes.clear();
    for (const std::string& field : fields) {
        if (bytes.size() + 4 + field.size() > kLargestMessage)
            return false;
        AppendNumber(bytes, field.size(), 4);
        bytes += field;
    }
    return true;
}

bool EntryFields(std::string_view bytes, size_t count, std::vector<std::string>& fields)
{
    MessageFields message(bytes);
    fields.clear();
    for (size_t field = 0; field < count; ++field) {
        uint64_t length = 0;
        std::string_view value;
        if (!message.Number(length, 4) || !message.Bytes(value, length))
            return false;
        fields.emplace_back(value);
    }
    return message.Rest().empty();
}
