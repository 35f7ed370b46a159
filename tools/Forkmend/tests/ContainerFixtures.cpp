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
    uint32_t offset = static_cast<uint32_t>(26 + 12 * entries.size());
    for (const auto& [id, bytes] : entries) {
        table += Descriptor(id, offset + static_cast<uint32_t>(data.size()), static_cast<uint32_t>(bytes.size()));
        data += bytes;
    }
    return ContainerHeader(magic, kVersion2, static_cast<uint16_t>(entries.size())) + table + data;
}
