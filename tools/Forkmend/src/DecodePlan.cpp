#include "DecodePlan.hpp"

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ContainerDecoder.hpp"
#include "MessageChannel.hpp"
#include "PlanMessages.hpp"

namespace {

// The parts of the container that are read before the plan is sent.
struct SmallEntries {
    std::string finderInfo;       // the whole entry when 16 or 32 bytes; else its head (see UnpackAttributes)
    std::string resourceFork;     // when it fits in an attribute
    std::string dates;            // when the entry is 16 bytes
};

bool sendFailure(int channel, int status)
{
    const char code = static_cast<char>(-status);
    return SendMessage(channel, kNotDecoded, std::string_view(&code, 1));
}

// Names the container's own entries carry; a record of the same name in the attribute block is skipped.
bool ownedByAnEntry(std::string_view name)
{
    return name == "com.apple.FinderInfo" || name == "com.apple.ResourceFork";
}

// Reads the header, then the descriptor table, then (for a stream) up to the end of the furthest entry,
// never further. 0, -1 (unreadable), -6 (empty) or -7 (malformed, or shorter than it says).
int readLayout(InputFile& input, ContainerLayout& layout)
{
    std::string head;
    uint64_t tableEnd = 0;
    if (!ReadUpTo(input, kContainerHeaderSize))
        return -1;
    if (input.size == 0)
        return -6;
    const bool headerRead = ReadRange(input, 0, std::min<uint64_t>(input.size, kContainerHeaderSize), head) &&
                            UnpackHeader(head, tableEnd) == kUnpackOk;
    if (headerRead && !ReadUpTo(input, tableEnd))
        return -1;
    const bool tableRead = headerRead && ReadRange(input, 0, std::min(input.size, tableEnd), head);
    if (tableRead && !ReadUpTo(input, FurthestEntryEnd(head)))
        return -1;
    if (!tableRead || UnpackContainer(head, input.size, layout) != kUnpackOk)
        return -7;
    return 0;
}

bool readSmallEntries(const InputFile& input, const ContainerLayout& layout, SmallEntries& entries)
{
    const EntryRange& info = layout.finderInfo;
    const uint64_t infoBytes = info.length <= kFinderInfoSize ? info.length
                                                              : std::min<uint64_t>(info.length, kAttributeRecordsLimit);
    return ReadRange(input, info.offset, infoBytes, entries.finderInfo) &&
           (layout.resourceFork.length > kLargestAttributeValue ||
            ReadRange(input, layout.resourceFork.offset, layout.resourceFork.length, entries.resourceFork)) &&
           (layout.dates.length != kDatesSize ||
            ReadRange(input, layout.dates.offset, layout.dates.length, entries.dates));
}

bool sendState(int channel, PlanMessage kind, PlanState state, std::string_view bytes = {})
{
    std::string message(1, static_cast<char>(state));
    message += bytes;
    return SendMessage(channel, kind, message);
}

// A stream's data fork, in pieces; a regular file's is copied by the writing process.
bool sendDataFork(const InputFile& input, const EntryRange& dataFork, int channel)
{
    std::string layout;
    AppendNumber(layout, dataFork.offset, 8);
    AppendNumber(layout, dataFork.length, 8);
    if (!SendMessage(channel, kLayout, layout))
        return false;
    if (!input.stream)
        return true;
    const std::string_view data = std::string_view(input.buffer).substr(dataFork.offset, dataFork.length);
    for (size_t at = 0; at < data.size(); at += kLargestMessage) {
        if (!SendMessage(channel, kData, data.substr(at, kLargestMessage)))
            return false;
    }
    return true;
}

// Every attribute of the block, in record order; the first record of a name counts. False once one
// cannot be restored (its message is then the last) or the writing process is gone.
bool sendAttributes(const InputFile& input, const std::vector<PackedAttribute>& attributes, int channel)
{
    std::set<std::string_view> done;
    std::string value;
    for (const PackedAttribute& attribute : attributes) {
        if (ownedByAnEntry(attribute.name) || !done.insert(attribute.name).second)
            continue;
        const bool readable = attribute.length <= kLargestAttributeValue &&
                              ReadRange(input, attribute.offset, attribute.length, value);
        std::string message(1, static_cast<char>(readable ? kPresent : kCannot));
        AppendNumber(message, attribute.name.size(), 2);
        message += attribute.name;
        if (readable)
            message += value;
        if (!SendMessage(channel, kAttribute, message) || !readable)
            return false;
    }
    return true;
}

bool sendDates(const ContainerLayout& layout, const SmallEntries& entries, int channel)
{
    FileDates dates;
    if (layout.dates.length == kDatesSize)
        dates = UnpackDates(entries.dates);
    std::string message(1, static_cast<char>((dates.modification ? 1 : 0) | (dates.access ? 2 : 0)));
    AppendNumber(message, static_cast<uint64_t>(dates.modification.value_or(0)), 8);
    AppendNumber(message, static_cast<uint64_t>(dates.access.value_or(0)), 8);
    return SendMessage(channel, kDates, message);
}

// Everything after the layout, in the order the writing process restores it.
void sendPlan(const InputFile& input, const ContainerLayout& layout, const SmallEntries& entries, int channel)
{
    if (!sendDataFork(input, layout.dataFork, channel))
        return;

    // The attribute is always 32 bytes: a 16-byte entry (the Finder info without its extended part) is
    // padded with zeros; a longer one carries the file's attribute block after its first 32 bytes.
    std::vector<PackedAttribute> attributes;
    if (entries.finderInfo.empty()) {
        if (!sendState(channel, kFinderInfo, kAbsent))
            return;
    } else {
        const size_t size = entries.finderInfo.size();
        if (size != 16 && size != kFinderInfoSize &&
            (size < kFinderInfoSize || !UnpackAttributes(entries.finderInfo, layout.finderInfo, attributes))) {
            sendState(channel, kFinderInfo, kCannot);
            return;
        }
        std::string finderInfo = entries.finderInfo.substr(0, kFinderInfoSize);
        finderInfo.resize(kFinderInfoSize, '\0');
        if (!sendState(channel, kFinderInfo, kPresent, finderInfo))
            return;
    }

    const EntryRange& fork = layout.resourceFork;
    const PlanState forkState = !fork.present ? kAbsent : fork.length > kLargestAttributeValue ? kCannot : kPresent;
    if (!sendState(channel, kResourceFork, forkState, forkState == kPresent ? entries.resourceFork : "") ||
        forkState == kCannot)
        return;

    if (!sendAttributes(input, attributes, channel) || !sendDates(layout, entries, channel))
        return;
    SendMessage(channel, kEnd, {});
}

} // namespace

int DecodePlan(InputFile& input, int channel)
{
    try {
        ContainerLayout layout;
        const int status = readLayout(input, layout);
        if (status != 0) {
            sendFailure(channel, status);
            return 0;
        }
        SmallEntries entries;
        if (!readSmallEntries(input, layout, entries)) {
            // The container shrank since it was measured.
            sendFailure(channel, -7);
            return 0;
        }
        sendPlan(input, layout, entries, channel);
    } catch (const std::bad_alloc&) {
        // Out of memory while a stream was read: the run ends as for an unreadable input.
        sendFailure(channel, -1);
    }
    return 0;
}
