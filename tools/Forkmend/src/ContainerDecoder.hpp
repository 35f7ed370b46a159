// Decoder of the single-file container of RFC 1740 (also the header file of its double-file variant).
#pragma once

#include <cstdint>
#include <string_view>

// What a decoded container gives; the views point into the packed bytes handed to UnpackContainer.
struct UnpackedContainer {
    std::string_view dataFork;       // first entry with ID 1; empty when there is none
    uint64_t dataForkOffset = 0;     // where dataFork starts in the packed bytes
    std::string_view finderInfo;     // first entry with ID 9; empty when there is none
    bool hasResourceFork = false;    // an entry with ID 2 is present, even an empty one
    std::string_view resourceFork;   // first entry with ID 2
};

enum UnpackResult {
    kUnpackOk = 0,
    kUnpackTooShort,         // fewer bytes than the 26-byte header
    kUnpackBadMagic,
    kUnpackBadVersion,
    kUnpackTruncatedTable,   // the descriptor table runs past the end
    kUnpackBadEntryRange,    // an entry starts inside the header or table, or ends past the end
};

// Validates every descriptor, whatever its ID, before taking anything from the container.
UnpackResult UnpackContainer(std::string_view packed, UnpackedContainer& container);
