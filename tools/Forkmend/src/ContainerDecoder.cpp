/*
 * Turns container bytes into checked positions, names and dates. UnpackHeader comes first, because
 * its tableEnd tells the caller how many bytes to fetch for FurthestEntryEnd and UnpackContainer.
 * The ranges UnpackContainer accepts then say where to find the bytes for UnpackAttributes and
 * UnpackDates. Results are gathered in locals and handed over at the end, so malformed input never
 * yields a partial layout or attribute list. Attribute names are views into the caller's bytes and
 * must not outlive them.
 */
#include "ContainerDecoder.hpp"

#include <algorithm>
#include <utility>

#include "Utf8.hpp"

namespace {

constexpr uint32_t kSingleFileMagic = 0x00051600;
constexpr uint32_t kDoubleFileHeaderMagic = 0x00051607;
constexpr uint32_t kVersion2 = 0x00020000;
constexpr uint32_t kDataForkID = 1;
constexpr uint32_t kResourceForkID = 2;
constexpr uint32_t kDatesID = 8;
constexpr uint32_t kFinderInfoID = 9;

constexpr uint32_t kAttributeMagic = 0x41545452;   // "ATTR"
constexpr size_t kAttributeHeaderOffset = 34;      // after the Finder info and two bytes of padding
// The 2-byte count sits at 68, so the first record starts right behind it at 70.
constexpr size_t kAttributeCountOffset = kAttributeHeaderOffset + 34;
constexpr size_t kFirstRecordOffset = kAttributeHeaderOffset + 36;
// A record starts with the value's offset (4 bytes) and length (4), then two bytes not read here,
// then the name's length at 10.
constexpr size_t kRecordNameOffset = 11;

constexpr int64_t kSecondsFrom1970To2000 = 946684800;
constexpr uint32_t kUnknownDate = 0x80000000;

// Big-endian reads that refuse to go past the end; bytes are widened before shifting.
bool readBigEndian(std::string_view bytes, size_t offset, size_t width, uint32_t& value)
{
    // The offset is tested first because the subtraction would wrap for an offset past the end and
    // let the read through.
    if (offset > bytes.size() || bytes.size() - offset < width)
        return false;
    value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i]));
    return true;
}

bool readUint8(std::string_view bytes, size_t offset, uint32_t& value)
{
    return readBigEndian(bytes, offset, 1, value);
}

bool readUint16(std::string_view bytes, size_t offset, uint32_t& value)
{
    return readBigEndian(bytes, offset, 2, value);
}

bool readUint32(std::string_view bytes, size_t offset, uint32_t& value)
{
    return readBigEndian(bytes, offset, 4, value);
}

// [offset, offset + length) lies within [start, start + size); the sum is never computed, so it cannot wrap.
bool within(uint64_t offset, uint64_t length, uint64_t start, uint64_t size)
{
    // length <= size must hold before size - length is computed. With start 50 and size 100,
    // offset 140 and length 20 fail, as 90 is more than 80.
    return offset >= start && length <= size && offset - start <= size - length;
}

} // namespace

UnpackResult UnpackHeader(std::string_view header, uint64_t& tableEnd)
{
    uint32_t magic = 0, version = 0, entryCount = 0;
    if (header.size() < kContainerHeaderSize || !readUint32(header, 0, magic) || !readUint32(header, 4, version) ||
        !readUint16(header, 24, entryCount))
        return kUnpackTooShort;
    if (magic != kSingleFileMagic && magic != kDoubleFileHeaderMagic)
        return kUnpackBadMagic;
    if (version != kVersion2)
        return kUnpackBadVersion;
    // At most 26 + 12 * 65535 bytes.
    tableEnd = kContainerHeaderSize + kDescriptorSize * entryCount;
    return kUnpackOk;
}

uint64_t FurthestEntryEnd(std::string_view headerAndTable)
{
    uint64_t furthest = 0;
    uint32_t offset = 0, length = 0;
    // Stops at the first descriptor that is not complete, so bytes after the table would be taken
    // for further descriptors.
    for (size_t descriptor = kContainerHeaderSize;
         readUint32(headerAndTable, descriptor + 4, offset) && readUint32(headerAndTable, descriptor + 8, length);
         descriptor += kDescriptorSize) {
        // Widened before adding: in 32 bits, offset 0xFFFFFFFF with length 2 would wrap to 1.
        if (uint64_t{offset} + length > furthest)
            furthest = uint64_t{offset} + length;
    }
    return furthest;
}

UnpackResult UnpackContainer(std::string_view headerAndTable, uint64_t containerSize, ContainerLayout& layout)
{
    layout = ContainerLayout();
    if (headerAndTable.size() > containerSize)
        headerAndTable = headerAndTable.substr(0, containerSize);
    uint64_t tableEnd = 0;
    const UnpackResult header = UnpackHeader(headerAndTable, tableEnd);
    if (header != kUnpackOk)
        return header;
    // Also keeps containerSize - tableEnd below from wrapping.
    if (tableEnd > containerSize)
        return kUnpackTruncatedTable;

    ContainerLayout found;
    for (uint64_t descriptor = kContainerHeaderSize; descriptor < tableEnd; descriptor += kDescriptorSize) {
        uint32_t id = 0, offset = 0, length = 0;
        if (!readUint32(headerAndTable, descriptor, id) || !readUint32(headerAndTable, descriptor + 4, offset) ||
            !readUint32(headerAndTable, descriptor + 8, length))
            return kUnpackTruncatedTable;
        // With two descriptors the table ends at 50. In a container of 100 bytes, offset 50 with
        // length 50 passes and offset 51 with length 50 fails. An empty entry may start right at
        // the end.
        if (!within(offset, length, tableEnd, containerSize - tableEnd))
            return kUnpackBadEntryRange;

        EntryRange* range = id == kDataForkID       ? &found.dataFork
                            : id == kResourceForkID ? &found.resourceFork
                            : id == kDatesID        ? &found.dates
                            : id == kFinderInfoID   ? &found.finderInfo
                                                    : nullptr;
        // A later descriptor with the same ID is still range-checked above, but does not replace
        // the first.
        if (range != nullptr && !range->present)
            *range = {true, offset, length};
    }
    layout = found;
    return kUnpackOk;
}

// The block is taken only when the magic matches, every record lies in the entry, every name is
// 1 to 254 bytes of UTF-8 ended by its only NUL, and every non-empty value lies in the entry. The
// header's sizes, debug tag and flags are not checked: writers disagree on them.
bool UnpackAttributes(std::string_view entryHead, const EntryRange& entry, std::vector<PackedAttribute>& attributes)
{
    attributes.clear();
    // Records past kAttributeRecordsLimit cannot exist, so the head stands for the whole entry.
    const std::string_view head = entryHead.substr(0, std::min<uint64_t>(entry.length, entryHead.size()));
    uint32_t magic = 0, count = 0;
    if (!readUint32(head, kAttributeHeaderOffset, magic) || magic != kAttributeMagic ||
        !readUint16(head, kAttributeCountOffset, count))
        return false;

    std::vector<PackedAttribute> found;
    found.reserve(count);
    size_t record = kFirstRecordOffset;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0, length = 0, nameLength = 0;
        // nameLength includes the NUL, so 2 is the shortest name allowed. The last subtraction
        // cannot wrap: reading the byte at record + 10 proved that head reaches at least record +
        // 11.
        if (!readUint32(head, record, offset) || !readUint32(head, record + 4, length) ||
            !readUint8(head, record + 10, nameLength) || nameLength < 2 ||
            head.size() - record - kRecordNameOffset < nameLength)
            return false;
        const std::string_view name = head.substr(record + kRecordNameOffset, nameLength - 1);
        if (head[record + kRecordNameOffset + nameLength - 1] != '\0' || name.find('\0') != std::string_view::npos ||
            !isValidUtf8(name))
            return false;
        // An empty value's offset is not checked, so it is stored as 0 below and never used as a
        // position.
        if (length > 0 && !within(offset, length, entry.offset, entry.length))
            return false;
        found.push_back({name, length > 0 ? offset : 0, length});
        // The record's size, not its position, is rounded up to a multiple of 4: a nameLength of 4
        // gives 15, rounded to 16, so a record at 70 is followed by one at 86.
        record += (kRecordNameOffset + nameLength + 3) & ~size_t{3};
    }
    attributes = std::move(found);
    return true;
}

FileDates UnpackDates(std::string_view dates)
{
    FileDates found;
    uint32_t modification = 0, access = 0;
    // A view too short for a field leaves that date empty, just as the unknown mark does.
    if (readUint32(dates, 4, modification) && modification != kUnknownDate) {
        // The stored number is signed, so dates before 2000 work: 0xFFFFFFFF is -1 and gives
        // 946684799.
        found.modification = kSecondsFrom1970To2000 + static_cast<int32_t>(modification);
    }
    if (readUint32(dates, 12, access) && access != kUnknownDate) {
        found.access = kSecondsFrom1970To2000 + static_cast<int32_t>(access);
    }
    return found;
}
