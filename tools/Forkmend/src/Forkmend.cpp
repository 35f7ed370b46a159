// The decoding step of Forkmend. Everything taken from the container's header, table and small entries
// is read into memory and checked before the output is created; the data fork is then copied, and the
// attributes and times are set on the still-open output. A failure after the output was created
// leaves it in place.

#include "Forkmend.hpp"

#include <algorithm>
#include <iostream>
#include <optional>
#include <set>
#include <vector>

#include "ContainerDecoder.hpp"

namespace {

// Stands for a failed read of the input: ends the run with -1 and nothing printed.
constexpr int kUnreadable = -1;

// The parts of the container that are read before anything is written.
struct SmallEntries {
    std::string finderInfo;       // the whole entry when 16 or 32 bytes; else its head (see UnpackAttributes)
    std::string resourceFork;     // when it fits in an attribute
    std::string dates;            // when the entry is 16 bytes
};

// Names the container's own entries carry; a record of the same name in the attribute block is skipped.
bool ownedByAnEntry(std::string_view name)
{
    return name == "com.apple.FinderInfo" || name == "com.apple.ResourceFork";
}

// Reads the header, then the descriptor table, then (for a stream) up to the end of the furthest entry,
// never further; -7 when the container is malformed or shorter than it says.
int readLayout(InputFile& input, ContainerLayout& layout)
{
    std::string head;
    uint64_t tableEnd = 0;
    if (!ReadUpTo(input, kContainerHeaderSize))
        return kUnreadable;
    if (input.size == 0) {
        std::cout << "ERROR: Input file is empty." << std::endl;
        return -6;
    }
    const bool headerRead = ReadRange(input, 0, std::min<uint64_t>(input.size, kContainerHeaderSize), head) &&
                            UnpackHeader(head, tableEnd) == kUnpackOk;
    if (headerRead && !ReadUpTo(input, tableEnd))
        return kUnreadable;
    const bool tableRead = headerRead && ReadRange(input, 0, std::min(input.size, tableEnd), head);
    if (tableRead && !ReadUpTo(input, FurthestEntryEnd(head)))
        return kUnreadable;
    if (!tableRead || UnpackContainer(head, input.size, layout) != kUnpackOk) {
        std::cout << "ERROR: Failed to decode the file." << std::endl;
        return -7;
    }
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

// Every attribute of the block, in record order; the first record of a name counts.
int restoreAttributes(const InputFile& input, int output, const std::vector<PackedAttribute>& attributes)
{
    std::set<std::string_view> done;
    std::string value;
    for (const PackedAttribute& attribute : attributes) {
        if (ownedByAnEntry(attribute.name) || !done.insert(attribute.name).second)
            continue;
        if (attribute.length > kLargestAttributeValue ||
            !ReadRange(input, attribute.offset, attribute.length, value) ||
            !SetExtendedAttribute(output, attribute.name, value)) {
            std::cout << "ERROR: Failed to write the extended attribute: " << attribute.name << std::endl;
            return -12;
        }
    }
    return 0;
}

// Everything after the creation of the output, in order.
int restoreInto(int output, const InputFile& input, const ContainerLayout& layout, const SmallEntries& entries)
{
    if (!CopyRange(input, layout.dataFork.offset, layout.dataFork.length, output)) {
        std::cout << "ERROR: failed to create output file." << std::endl;
        return -8;
    }

    // The attribute is always 32 bytes: a 16-byte entry (the Finder info without its extended part) is
    // padded with zeros; a longer one carries the file's attribute block after its first 32 bytes.
    std::vector<PackedAttribute> attributes;
    if (!entries.finderInfo.empty()) {
        const size_t size = entries.finderInfo.size();
        if (size != 16 && size != kFinderInfoSize &&
            (size < kFinderInfoSize || !UnpackAttributes(entries.finderInfo, layout.finderInfo, attributes))) {
            std::cout << "ERROR: Unexpected FinderInfo size." << std::endl;
            return -9;
        }
        std::string finderInfo = entries.finderInfo.substr(0, kFinderInfoSize);
        finderInfo.resize(kFinderInfoSize, '\0');
        if (!SetExtendedAttribute(output, "com.apple.FinderInfo", finderInfo)) {
            std::cout << "ERROR: Failed to save the FinderInfo." << std::endl;
            return -10;
        }
    }

    if (layout.resourceFork.present &&
        (layout.resourceFork.length > kLargestAttributeValue ||
         !SetExtendedAttribute(output, "com.apple.ResourceFork", entries.resourceFork))) {
        std::cout << "ERROR: Failed to write the Resource Fork." << std::endl;
        return -11;
    }

    const int status = restoreAttributes(input, output, attributes);
    if (status != 0)
        return status;

    if (layout.dates.length == kDatesSize) {
        const FileDates dates = UnpackDates(entries.dates);
        if ((dates.modification || dates.access) && !SetFileTimes(output, dates.modification, dates.access)) {
            std::cout << "ERROR: Failed to set the file dates." << std::endl;
            return -13;
        }
    }
    return 0;
}

} // namespace

int forkmendDecode(InputFile& input, const std::string& outputPath, void (*afterCreating)(int output))
{
    ContainerLayout layout;
    const int status = readLayout(input, layout);
    if (status != 0)
        return status;
    SmallEntries entries;
    if (!readSmallEntries(input, layout, entries)) {
        // The container shrank since it was measured.
        std::cout << "ERROR: Failed to decode the file." << std::endl;
        return -7;
    }

    const int output = CreateOutputFile(outputPath);
    if (output < 0) {
        std::cout << "ERROR: failed to create output file." << std::endl;
        return -8;
    }
    if (afterCreating != nullptr)
        afterCreating(output);
    const int restored = restoreInto(output, input, layout, entries);
    if (!CloseOutputFile(output) && restored == 0) {
        std::cout << "ERROR: failed to create output file." << std::endl;
        return -8;
    }
    return restored;
}
