#include "HostileDocuments.hpp"

#include <zlib.h>

#include <algorithm>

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

namespace {

std::string littleEndian(uint32_t value, int bytes)
{
    std::string encoded;
    for (int shift = 0; shift < 8 * bytes; shift += 8)
        encoded += static_cast<char>(value >> shift & 0xFF);
    return encoded;
}

// A tag in its long form: code and the length marker 0x3F, then the length.
std::string swfTag(uint16_t code, const std::string& content)
{
    return littleEndian(static_cast<uint32_t>(code << 6 | 0x3F), 2) +
           littleEndian(static_cast<uint32_t>(content.size()), 4) + content;
}

} // namespace

std::string CompressedSwf(const std::string& packet, uint32_t fillerBytes, uint32_t declaredLength)
{
    // An empty frame RECT (0 bits per field), frame rate 24.0, one frame; FileAttributes.
    const std::string head = std::string("\x00", 1) + littleEndian(24 << 8, 2) + littleEndian(1, 2) +
                             swfTag(69, littleEndian(0x10, 4));
    const std::string fillerHead = littleEndian(1000 << 6 | 0x3F, 2) + littleEndian(fillerBytes, 4);
    const std::string tail = (packet.empty() ? "" : swfTag(77, packet)) + littleEndian(0, 2);

    // The filler is deflated a chunk at a time, so a bomb costs the test no memory.
    z_stream zip = {};
    deflateInit(&zip, 9);
    std::string compressed;
    const std::string zeros(1 << 20, '\0');
    auto feed = [&](const std::string& bytes, size_t length, int flush) {
        zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        zip.avail_in = static_cast<uInt>(length);
        do {
            char out[65536];
            zip.next_out = reinterpret_cast<Bytef*>(out);
            zip.avail_out = sizeof out;
            deflate(&zip, flush);
            compressed.append(out, sizeof out - zip.avail_out);
        } while (zip.avail_out == 0);
    };
    feed(head, head.size(), Z_NO_FLUSH);
    uint64_t expanded = head.size() + tail.size();
    if (fillerBytes != 0) {
        feed(fillerHead, fillerHead.size(), Z_NO_FLUSH);
        for (uint64_t left = fillerBytes; left > 0; left -= std::min<uint64_t>(left, zeros.size()))
            feed(zeros, std::min<uint64_t>(left, zeros.size()), Z_NO_FLUSH);
        expanded += fillerHead.size() + fillerBytes;
    }
    feed(tail, tail.size(), Z_FINISH);
    deflateEnd(&zip);
    const uint32_t length = declaredLength != 0 ? declaredLength : static_cast<uint32_t>(8 + expanded);
    return std::string("CWS\x0A", 4) + littleEndian(length, 4) + compressed;
}

std::string JpegWithRawPacket(const std::string& packet)
{
    const std::string content = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + packet;
    // SOI, the APP1 segment (its length counts itself), then an APP0 JFIF segment, SOS, data, EOI.
    return std::string("\xFF\xD8\xFF\xE1", 4) + bigEndian(static_cast<uint32_t>(content.size() + 2), 2) + content +
           std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                       "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x00\xFF\xD9",
                       32);
}

std::string NestedStructs(int levels)
{
    std::string nested = "<tt:n>v</tt:n>";
    for (int level = 1; level < levels; ++level)
        nested = "<tt:n rdf:parseType=\"Resource\">" + nested + "</tt:n>";
    return nested;
}

std::string ManyAttributes(int count)
{
    std::string attributes;
    for (int i = 0; i < count; ++i)
        attributes += " tt:a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return attributes;
}

std::string AsfWithEmptyObject()
{
    // GUIDs as stored: the header object, and the data object.
    const std::string headerGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    const std::string dataGuid("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    // Header object: GUID, size 30, no contained objects, the two reserved bytes.
    return headerGuid + littleEndian(30, 4) + littleEndian(0, 4) + littleEndian(0, 4) + std::string("\x01\x02", 2) +
           dataGuid + littleEndian(0, 4) + littleEndian(0, 4) + "some data after it";
}

std::string AsfWithHugeFileProperties()
{
    const std::string headerGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    const std::string filePropertiesGuid("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
    // Header object: GUID, size, one contained object, the reserved bytes; then that object's GUID and size.
    return headerGuid + littleEndian(30 + 24 + 8, 4) + littleEndian(0, 4) + littleEndian(1, 4) +
           std::string("\x01\x02", 2) + filePropertiesGuid + littleEndian(0x7FFFFFF0, 4) + littleEndian(0, 4) +
           std::string(8, '\0');
}

std::string WavWithEmptyCartChunk()
{
    // PCM, mono, 8 kHz, 8 bits; then the empty cart chunk; then two samples.
    const std::string chunks = "fmt " + littleEndian(16, 4) + littleEndian(1, 2) + littleEndian(1, 2) +
                               littleEndian(8000, 4) + littleEndian(8000, 4) + littleEndian(1, 2) + littleEndian(8, 2) +
                               "cart" + littleEndian(0, 4) + "data" + littleEndian(2, 4) + "\x80\x80";
    return "RIFF" + littleEndian(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}
