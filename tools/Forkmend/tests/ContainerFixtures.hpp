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
