#include "HostileDocuments.hpp"

namespace {

std::string bigEndian(uint32_t value, int bytes)
{
    std::string encoded;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        encoded += static_cast<char>(value >> shift & 0xFF);
    return encoded;
}

} // namespace

std::string Flv(const std::string& packet, uint16_t declaredLength, uint32_t tagDataSize)
{
    // Tag name (a short string), then the ECMA array: type, count, one item, the 0x000009 terminator.
    const std::string data = "\x02" + bigEndian(9, 2) + "onXMPData" + "\x08" + bigEndian(1, 4) + bigEndian(7, 2) +
                             "liveXML" + "\x02" + bigEndian(declaredLength, 2) + packet + bigEndian(9, 3);
    const uint32_t size = tagDataSize != 0 ? tagDataSize : static_cast<uint32_t>(data.size());
    // Header: signature, version 1, audio and video, header length 9; the first back pointer is 0.
    // Tag: type 18 (script data), data size, time 0 and its extension, stream 0.
    return std::string("FLV\x01\x05", 5) + bigEndian(9, 4) + bigEndian(0, 4) + "\x12" + bigEndian(size, 3) +
           bigEndian(0, 4) + bigEndian(0, 3) + data + bigEndian(11 + size, 4);
}
