// Decoder of the AppleSingle and AppleDouble containers of RFC 1740 (magic 0x00051600, and 0x00051607
// for the AppleDouble header file, the `._name` files macOS writes), with the two layouts found inside
// their entries: the attribute block ("ATTR") that follows the Finder info, and the file dates.
// It works on byte views and positions only: reading the container is the caller's job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

constexpr size_t kContainerHeaderSize = 26;
constexpr size_t kDescriptorSize = 12;
constexpr size_t kFinderInfoSize = 32;
constexpr size_t kDatesSize = 16;

// Where an entry's data lies in the container.
struct EntryRange {
    bool present = false;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// The first entry of each ID the command restores.
struct ContainerLayout {
    EntryRange dataFork;       // ID 1
    EntryRange resourceFork;   // ID 2; present even when empty
    EntryRange dates;          // ID 8
    EntryRange finderInfo;     // ID 9
};

enum UnpackResult {
    kUnpackOk = 0,
    kUnpackTooShort,         // fewer bytes than the 26-byte header
    kUnpackBadMagic,
    kUnpackBadVersion,
    kUnpackTruncatedTable,   // the descriptor table runs past the end
    kUnpackBadEntryRange,    // an entry starts inside the header or table, or ends past the end
};

// Checks the 26-byte header (header may be shorter when the container is) and gives the number of
// bytes of header and descriptor table together.
UnpackResult UnpackHeader(std::string_view header, uint64_t& tableEnd);

// The end of the furthest entry the descriptors name: how much of a stream the container needs.
// headerAndTable holds the header and the whole table.
uint64_t FurthestEntryEnd(std::string_view headerAndTable);

// Validates every descriptor, whatever its ID, against a container of containerSize bytes before
// taking anything. headerAndTable holds at least the header and the whole table, or the whole
// container when it is shorter than that.
UnpackResult UnpackContainer(std::string_view headerAndTable, uint64_t containerSize, ContainerLayout& layout);

// One record of the attribute block. The value is [offset, offset + length) of the container.
struct PackedAttribute {
    std::string_view name;   // without its terminating NUL; valid UTF-8
    uint64_t offset = 0;
    uint64_t length = 0;
};

// How many bytes of a Finder-info entry hold the attribute block's header and records at most:
// reading that much (or the whole entry, when it is shorter) is all UnpackAttributes needs.
constexpr size_t kAttributeRecordsLimit = 70 + 65535 * 268;

// The attribute block of a Finder-info entry longer than 32 bytes. entryHead holds the entry's first
// min(entry.length, kAttributeRecordsLimit) bytes. False when the block is not there or not
// well-formed (see the .cpp); then nothing is taken from it.
bool UnpackAttributes(std::string_view entryHead, const EntryRange& entry, std::vector<PackedAttribute>& attributes);

// The dates entry: creation, modification, backup and access times, each in seconds since
// 2000-01-01 00:00:00 UTC or unknown.
struct FileDates {
    std::optional<int64_t> modification;   // seconds since 1970-01-01 00:00:00 UTC; empty when unknown
    std::optional<int64_t> access;
};

// dates is the 16-byte entry.
FileDates UnpackDates(std::string_view dates);
