/*
 * Builds test containers in memory as byte strings, with each multi-byte number stored high byte
 * first. Small encoders for integers, headers, descriptors and attribute records are joined into
 * whole files by PackContainer and MacOsHeaderFile. Offsets are worked out from fixed part sizes
 * before the parts are joined, so a change to an encoder's length must be matched in the constants
 * 26, 12 and 70.
 */
#include "ContainerFixtures.hpp"

std::string BigEndian32(uint32_t value)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>(value >> shift & 0xFF);
    return bytes;
}

std::string ContainerHeader(uint32_t magic, uint32_t version, uint16_t entryCount)
{
    return BigEndian32(magic) + BigEndian32(version) + std::string(16, '\0') +
           static_cast<char>(entryCount >> 8) + static_cast<char>(entryCount & 0xFF);
}

std::string Descriptor(uint32_t id, uint32_t offset, uint32_t length)
{
    return BigEndian32(id) + BigEndian32(offset) + BigEndian32(length);
}

std::string PackContainer(const std::vector<std::pair<uint32_t, std::string>>& entries, uint32_t magic)
{
    std::string table;
    std::string data;
    // Data starts after the header and 12 bytes per descriptor: two entries put it at 50.
    uint32_t offset = static_cast<uint32_t>(26 + 12 * entries.size());
    for (const auto& [id, bytes] : entries) {
        // The offset uses the size of data before this entry is appended, so this line must
        // precede the append.
        table += Descriptor(id, offset + static_cast<uint32_t>(data.size()), static_cast<uint32_t>(bytes.size()));
        data += bytes;
    }
    return ContainerHeader(magic, kVersion2, static_cast<uint16_t>(entries.size())) + table + data;
}

namespace {

std::string bigEndian16(uint16_t value)
{
    // Braces make a string of exactly these two bytes, zeros included; parentheses would select
    // the count-and-fill constructor.
    return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

} // namespace

std::string AttributeHeader(uint16_t count, uint32_t totalSize, uint32_t dataStart, uint32_t dataLength)
{
    return "ATTR" + BigEndian32(0x0B7B2B28) + BigEndian32(totalSize) + BigEndian32(dataStart) +
           BigEndian32(dataLength) + std::string(12, '\0') + bigEndian16(0) + bigEndian16(count);
}

std::string AttributeRecord(uint32_t offset, uint32_t length, const std::string& nameBytes)
{
    // The length byte counts the name as given, with its NUL but without the padding, so it holds
    // at most 255.
    std::string record = BigEndian32(offset) + BigEndian32(length) + bigEndian16(0) +
                         static_cast<char>(nameBytes.size()) + nameBytes;
    // Rounds up to a multiple of 4: the 11 fixed bytes and a 4-byte name make 15, padded to 16.
    record.resize((record.size() + 3) & ~size_t{3}, '\0');
    return record;
}

std::string FinderInfoWithAttributes(const std::string& info32, const std::vector<Xattr>& attributes,
                                     uint32_t entryOffset)
{
    // A record's size depends on its name alone, so zeros can stand in for the offset and length
    // until dataStart is known.
    size_t recordsSize = 0;
    for (const Xattr& attribute : attributes)
        recordsSize += AttributeRecord(0, 0, attribute.name + '\0').size();
    // 70 is 32 bytes of info, 2 of padding and the 36-byte header. With entryOffset 50 and one
    // 32-byte record, values start at 152.
    const uint32_t dataStart = static_cast<uint32_t>(entryOffset + 70 + recordsSize);
    std::string records;
    std::string values;
    for (const Xattr& attribute : attributes) {
        records += AttributeRecord(dataStart + static_cast<uint32_t>(values.size()),
                                   static_cast<uint32_t>(attribute.value.size()), attribute.name + '\0');
        values += attribute.value;
    }
    const uint32_t total = static_cast<uint32_t>(entryOffset + 70 + records.size() + values.size());
    return info32 + std::string(2, '\0') +
           AttributeHeader(static_cast<uint16_t>(attributes.size()), total, dataStart,
                           static_cast<uint32_t>(values.size())) +
           records + values;
}

std::string MacOsHeaderFile(const std::string& info32, const std::vector<Xattr>& attributes,
                            const std::string& resourceFork)
{
    const uint32_t infoOffset = 26 + 2 * 12;
    const std::string info = FinderInfoWithAttributes(info32, attributes, infoOffset);
    // Written out by hand because ContainerHeader fills these 16 bytes with NULs.
    std::string file = BigEndian32(kDoubleFileHeader) + BigEndian32(kVersion2) + "Mac OS X        " +
                       bigEndian16(2) + Descriptor(9, infoOffset, static_cast<uint32_t>(info.size())) +
                       Descriptor(2, infoOffset + static_cast<uint32_t>(info.size()),
                                  static_cast<uint32_t>(resourceFork.size()));
    return file + info + resourceFork;
}

std::string EmptyResourceMap()
{
    // Header: data at 256, map at 256, no data, a 30-byte map; the map repeats the header, then the
    // attributes, type-list offset 28, name-list offset 30 and an empty type list.
    std::string header = BigEndian32(256) + BigEndian32(256) + BigEndian32(0) + BigEndian32(30);
    std::string fork = header;
    fork.resize(256, '\0');
    const std::string note = "This resource fork intentionally left blank   ";
    // Replaces as many bytes as it inserts, so the fork stays 256 long and the map lands at its
    // stated offset.
    fork.replace(16, note.size(), note);
    // The type count is stored less one, so 0xFFFF means none.
    fork += header + std::string(8, '\0') + bigEndian16(28) + bigEndian16(30) + bigEndian16(0xFFFF);
    return fork;
}

// Times before 2000 are passed as two's complement: 0xFFFFFF9C is 100 seconds earlier.
std::string DatesEntry(uint32_t created, uint32_t modified, uint32_t backedUp, uint32_t accessed)
{
    return BigEndian32(created) + BigEndian32(modified) + BigEndian32(backedUp) + BigEndian32(accessed);
}
