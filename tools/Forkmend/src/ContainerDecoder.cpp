#include "ContainerDecoder.hpp"

namespace {

constexpr uint32_t kSingleFileMagic = 0x00051600;
constexpr uint32_t kDoubleFileHeaderMagic = 0x00051607;
constexpr uint32_t kVersion2 = 0x00020000;
constexpr size_t kHeaderSize = 26;
constexpr size_t kDescriptorSize = 12;
constexpr uint32_t kDataForkID = 1;
constexpr uint32_t kResourceForkID = 2;
constexpr uint32_t kFinderInfoID = 9;

// Big-endian reads that refuse to go past the end; bytes are widened before shifting.
bool readUint16(std::string_view bytes, size_t offset, uint32_t& value)
{
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return false;
    value = static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset])) << 8 |
            static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 1]));
    return true;
}

bool readUint32(std::string_view bytes, size_t offset, uint32_t& value)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return false;
    value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i]));
    return true;
}

} // namespace

UnpackResult UnpackContainer(std::string_view packed, UnpackedContainer& container)
{
    container = UnpackedContainer();
    uint32_t magic = 0, version = 0, entryCount = 0;
    if (packed.size() < kHeaderSize || !readUint32(packed, 0, magic) || !readUint32(packed, 4, version) ||
        !readUint16(packed, 24, entryCount))
        return kUnpackTooShort;
    if (magic != kSingleFileMagic && magic != kDoubleFileHeaderMagic)
        return kUnpackBadMagic;
    if (version != kVersion2)
        return kUnpackBadVersion;

    // At most 26 + 12 * 65535 bytes: no overflow.
    const size_t tableEnd = kHeaderSize + kDescriptorSize * entryCount;
    if (tableEnd > packed.size())
        return kUnpackTruncatedTable;

    UnpackedContainer found;
    bool haveDataFork = false, haveFinderInfo = false;
    for (size_t entry = 0; entry < entryCount; ++entry) {
        const size_t descriptor = kHeaderSize + kDescriptorSize * entry;
        uint32_t id = 0, offset = 0, length = 0;
        if (!readUint32(packed, descriptor, id) || !readUint32(packed, descriptor + 4, offset) ||
            !readUint32(packed, descriptor + 8, length))
            return kUnpackTruncatedTable;
        // Subtraction form: offset + length is never computed, so it cannot wrap.
        if (offset < tableEnd || length > packed.size() || offset > packed.size() - length)
            return kUnpackBadEntryRange;

        const std::string_view data = packed.substr(offset, length);
        if (id == kDataForkID && !haveDataFork) {
            found.dataFork = data;
            found.dataForkOffset = offset;
            haveDataFork = true;
        } else if (id == kFinderInfoID && !haveFinderInfo) {
            found.finderInfo = data;
            haveFinderInfo = true;
        } else if (id == kResourceForkID && !found.hasResourceFork) {
            found.resourceFork = data;
            found.hasResourceFork = true;
        }
    }
    container = found;
    return kUnpackOk;
}
