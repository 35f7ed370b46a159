// The decoding step of Forkmend: unpack the container, create the output, attach the two attributes.
// A failure after the output was created leaves it in place.

#include "Forkmend.hpp"

#include <cstring>
#include <iostream>

#include "ContainerDecoder.hpp"

int forkmendDecode(const InputFile& input, const std::string& outputPath)
{
    if (input.bytes.empty()) {
        std::cout << "ERROR: Input file is empty." << std::endl;
        return -6;
    }

    UnpackedContainer container;
    if (UnpackContainer(input.bytes, container) != kUnpackOk) {
        std::cout << "ERROR: Failed to decode the file." << std::endl;
        return -7;
    }

    if (!CreateFileWithContents(outputPath, input, container.dataForkOffset, container.dataFork.size())) {
        std::cout << "ERROR: failed to create output file." << std::endl;
        return -8;
    }

    // The attribute is always 32 bytes; a 16-byte entry (the Finder info without its extended part)
    // is padded with zeros.
    if (!container.finderInfo.empty()) {
        unsigned char finderInfo[32] = {};
        if (container.finderInfo.size() != 16 && container.finderInfo.size() != 32) {
            std::cout << "ERROR: Unexpected FinderInfo size." << std::endl;
            return -9;
        }
        std::memcpy(finderInfo, container.finderInfo.data(), container.finderInfo.size());
        if (!SetExtendedAttribute(outputPath, "com.apple.FinderInfo", finderInfo, sizeof finderInfo)) {
            std::cout << "ERROR: Failed to save the FinderInfo." << std::endl;
            return -10;
        }
    }

    if (container.hasResourceFork &&
        !SetExtendedAttribute(outputPath, "com.apple.ResourceFork", container.resourceFork.data(),
                              container.resourceFork.size())) {
        std::cout << "ERROR: Failed to write the Resource Fork." << std::endl;
        return -11;
    }
    return 0;
}
