// A test-only encoder of single-file containers, and the raw pieces for building broken ones.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t kSingleFile = 0x00051600;
constexpr uint32_t kDoubleFileHeader = 0x00051607;
constexpr uint32_t kVersion2 = 0x00020000;

std::string BigEndian32(uint32_t value);

// The 26-byte header: magic, version, 16 bytes of filler, entry count.
std::string ContainerHeader(uint32_t magic, uint32_t version, uint16_t entryCount);
std::string Descriptor(uint32_t id, uint32_t offset, uint32_t length);

// A well-formed container: the entries' data follow the descriptor table in the order given.
std::string PackContainer(const std::vector<std::pair<uint32_t, std::string>>& entries,
                          uint32_t magic = kSingleFile);

// The attribute block that follows the Finder info in an entry with ID 9, as macOS writes it.
struct Xattr {
    std::string name;    // without the terminating NUL
    std::string value;
};

// The 36-byte header of the block: "ATTR", debug tag, total size, data start, data length, three
// reserved words, flags, count.
std::string AttributeHeader(uint16_t count, uint32_t totalSize = 0, uint32_t dataStart = 0, uint32_t dataLength = 0);

// One record: value offset (from the start of the container), value length, flags, name length, then
// the name bytes as given (normally ending in NUL), padded to a multiple of 4.
std::string AttributeRecord(uint32_t offset, uint32_t length, const std::string& nameBytes);

// A whole Finder-info entry: 32 bytes of Finder info, 2 of padding, the header, the records, then the
// values, for an entry that starts at entryOffset in the container.
std::string FinderInfoWithAttributes(const std::string& info32, const std::vector<Xattr>& attributes,
                                     uint32_t entryOffset);

// An AppleDouble header file laid out as macOS writes the `._name` files: the filler "Mac OS X", the
// Finder-info entry with its attribute block at offset 50, then the resource fork.
std::string MacOsHeaderFile(const std::string& info32, const std::vector<Xattr>& attributes,
                            const std::string& resourceFork);

// The 286-byte resource fork macOS writes for a file without one: an empty resource map.
std::string EmptyResourceMap();

// The 16-byte dates entry, each time in seconds since 2000-01-01 00:00:00 UTC.
std::string DatesEntry(uint32_t created, uint32_t modified, uint32_t backedUp, uint32_t accessed);
