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

std::string littleEndian(uint64_t value, int bytes)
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

namespace {

// A GUID as ASF stores it: the first three fields little-endian, the last eight bytes as written.
std::string asfGuid(uint32_t first, uint16_t second, uint16_t third, const char* last)
{
    return littleEndian(first, 4) + littleEndian(second, 2) + littleEndian(third, 2) + std::string(last, 8);
}

const std::string kAsfHeader = asfGuid(0x75B22630, 0x668E, 0x11CF, "\xA6\xD9\x00\xAA\x00\x62\xCE\x6C");
const std::string kAsfData = asfGuid(0x75B22636, 0x668E, 0x11CF, "\xA6\xD9\x00\xAA\x00\x62\xCE\x6C");
const std::string kAsfFileProperties = asfGuid(0x8CABDCA1, 0xA947, 0x11CF, "\x8E\xE4\x00\xC0\x0C\x20\x53\x65");
const std::string kAsfBranding = asfGuid(0x2211B3FA, 0xBD23, 0x11D2, "\xB4\xB7\x00\xA0\xC9\x55\xFC\x6E");
const std::string kAsfHeaderExtension = asfGuid(0x5FBF03B5, 0xA92E, 0x11CF, "\x8E\xE3\x00\xC0\x0C\x20\x53\x65");
const std::string kAsfXmp = asfGuid(0xBE7ACFCB, 0x97A9, 0x42E8, "\x9C\x71\x99\x94\x91\xE3\xAF\xAC");
const std::string kAsfUnknown(16, '\0');   // a GUID the reader does not know

// One font, Probe, without the xpacket wrapper: only the ASF handler finds it, packet scanning does not.
const std::string kAsfPacket =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:xmpTPg=\"http://ns.adobe.com/xap/1.0/t/pg/\""
    " xmlns:stFnt=\"http://ns.adobe.com/xap/1.0/sType/Font#\"><xmpTPg:Fonts><rdf:Bag>"
    "<rdf:li stFnt:fontName=\"Probe\" stFnt:fontType=\"Open Type\"/></rdf:Bag></xmpTPg:Fonts>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>";

// An object: GUID, 64-bit size (its 24 bytes of GUID and size included), content. Hostile files give
// their own size.
std::string asfObject(const std::string& guid, const std::string& content, uint64_t size)
{
    return guid + littleEndian(size, 8) + content;
}

std::string asfObject(const std::string& guid, const std::string& content)
{
    return asfObject(guid, content, 24 + content.size());
}

// The header object: the count of objects it holds, two reserved bytes (1, 2), the objects.
std::string asfHeader(uint32_t count, const std::string& objects)
{
    return asfObject(kAsfHeader, littleEndian(count, 4) + "\x01\x02" + objects);
}

// File Properties (112 bytes): file ID and size 0, a creation date in 2019 (100 ns steps since 1601).
std::string asfFileProperties()
{
    return asfObject(kAsfFileProperties, std::string(24, '\0') + littleEndian(132000000000000000, 8) +
                                             std::string(56, '\0'));
}

// A header holding File Properties and a Header Extension (reserved GUID and 16 bits, then the size of
// the objects it holds, the objects), then the XMP.
std::string asfWithExtension(const std::string& objects)
{
    const std::string extension = asfObject(kAsfHeaderExtension, std::string(16, '\0') + littleEndian(6, 2) +
                                                                      littleEndian(objects.size(), 4) + objects);
    return asfHeader(2, asfFileProperties() + extension) + asfObject(kAsfXmp, kAsfPacket);
}

} // namespace

std::string AsfWithEmptyObject()
{
    // A header object holding nothing, then a data object whose size says 0.
    return asfHeader(0, "") + asfObject(kAsfData, "", 0) + "some data after it";
}

std::string AsfWithHugeFileProperties(uint32_t size)
{
    // The file ends 8 bytes into the File Properties object.
    return asfHeader(1, asfObject(kAsfFileProperties, std::string(8, '\0'), size));
}

std::string AsfExtensionObjectOfSizeZero()
{
    return asfWithExtension(asfObject(kAsfUnknown, "", 0));
}

std::string AsfExtensionObjectsWrappingBack()
{
    // 24 bytes, then 2^64 - 24: the walk's position and its count of bytes read come back to the first.
    return asfWithExtension(asfObject(kAsfUnknown, "") + asfObject(kAsfUnknown, "", uint64_t{0} - 24));
}

std::string AsfExtensionsShorterThanTheirHeader(int count)
{
    // 70 bytes a unit: a Header Extension of size 22 cut after its 22nd byte (the size's last two bytes
    // are 0, as the next GUID's first two); at 22, an object taking the header's walk to the next unit; at
    // 46, where the extension's walk starts, one of 24 bytes taking that walk there too.
    const std::string unit = asfObject(kAsfHeaderExtension, "", 22).substr(0, 22) + asfObject(kAsfUnknown, "", 48) +
                             asfObject(kAsfUnknown, "");
    std::string units;
    for (int i = 0; i < count; ++i)
        units += unit;
    return asfHeader(1 + 2 * count, asfFileProperties() + units) + asfObject(kAsfXmp, kAsfPacket);
}

std::string AsfBrandingLengthAtItsEnd()
{
    // Banner type 0, banner data of 67 bytes: the next 4-byte length is at byte 99 of the 100. First in
    // the header, so the reader's copy of it is exactly its size.
    const std::string branding =
        asfObject(kAsfBranding, littleEndian(0, 4) + littleEndian(67, 4) + std::string(68, '\0'));
    return asfHeader(2, branding + asfFileProperties()) + asfObject(kAsfXmp, kAsfPacket);
}

std::string AsfHeaderHoldingNothing()
{
    return asfHeader(0, "");
}

std::string AsfWithManyHeaderObjects(size_t length)
{
    // Banner type 0, no banner data, no banner URL, a copyright URL of half the length; then empty
    // header objects of 30 bytes up to the length.
    const std::string url(length / 2, 'u');
    const std::string branding = asfObject(kAsfBranding, littleEndian(0, 4) + littleEndian(0, 4) + littleEndian(0, 4) +
                                                             littleEndian(url.size(), 4) + url);
    std::string file = asfHeader(2, asfFileProperties() + branding);
    const std::string empty = asfHeader(0, "");
    for (size_t count = (length - file.size()) / empty.size(); count > 0; --count)
        file += empty;
    return file;
}

std::string AsfObjectWrappingBack()
{
    // 2^64 - 30 after the 30-byte header object: the next position is 0 again.
    return asfHeader(0, "") + asfObject(kAsfUnknown, "", uint64_t{0} - 30);
}

std::string AsfXmpLargerThanTheFile(uint64_t claimed)
{
    return asfHeader(1, asfFileProperties()) + asfObject(kAsfXmp, kAsfPacket.substr(0, 16), 24 + claimed);
}

namespace {

std::string isoBox(const std::string& type, const std::string& content)
{
    return bigEndian(static_cast<uint32_t>(8 + content.size()), 4) + type + content;
}

} // namespace

std::string MovieWithNestedUserData(const std::string& packet, int levels)
{
    std::string nested;
    for (int level = 0; level < levels; ++level)
        nested += bigEndian(static_cast<uint32_t>(8 * (levels - level)), 4) + "udta";
    return isoBox("ftyp", "qt  " + bigEndian(0, 4) + "qt  ") + isoBox("moov", isoBox("udta", isoBox("XMP_", packet)) + nested);
}

std::string JpegWithExifAndPacket(const std::string& packet)
{
    // "II*", the IFD at 8; its entries start at offset 10, so they are never 4-byte aligned.
    const std::string tiff = "II*" + std::string("\0", 1) + littleEndian(8, 4) + littleEndian(1, 2) +
                             littleEndian(0x010E, 2) + littleEndian(2, 2) + littleEndian(4, 4) +
                             std::string("abc\0", 4) + littleEndian(0, 4);
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    const std::string xmpJpeg = JpegWithRawPacket(packet);
    return xmpJpeg.substr(0, 2) + "\xFF\xE1" + bigEndian(static_cast<uint32_t>(exif.size() + 2), 2) + exif +
           xmpJpeg.substr(2);
}

namespace {

// The magic ("RF64" for a WAV past 4 GiB), the size of what follows, the form, the chunks.
std::string riff(const std::string& form, const std::string& chunks, const std::string& magic = "RIFF")
{
    return magic + littleEndian(static_cast<uint32_t>(4 + chunks.size()), 4) + form + chunks;
}

// A chunk: tag, 32-bit size, data. Hostile files give their own size, and no pad byte.
std::string riffChunk(const std::string& tag, const std::string& data, uint32_t size)
{
    return tag + littleEndian(size, 4) + data;
}

// A chunk of an odd size is followed by a pad byte.
std::string riffChunk(const std::string& tag, const std::string& data)
{
    return riffChunk(tag, data, static_cast<uint32_t>(data.size())) + std::string(data.size() % 2, '\0');
}

// PCM, mono, 8 kHz, 8 bits.
std::string pcmFormat()
{
    return riffChunk("fmt ", littleEndian(1, 2) + littleEndian(1, 2) + littleEndian(8000, 4) + littleEndian(8000, 4) +
                                 littleEndian(1, 2) + littleEndian(8, 2));
}

// The ds64 chunk's content: RIFF size, data size and sample count (64 bits each), table length 0.
std::string ds64Sizes(uint64_t dataSize)
{
    return littleEndian(0, 8) + littleEndian(dataSize, 8) + littleEndian(0, 8) + littleEndian(0, 4);
}

} // namespace

std::string AviWithInfoList()
{
    return riff("AVI ", riffChunk("LIST", "INFO" + riffChunk("INAM", std::string("Title\0", 6))));
}

std::string WavWithEmptyCartChunk()
{
    // The empty cart chunk, then two samples.
    return riff("WAVE", pcmFormat() + riffChunk("cart", "") + riffChunk("data", "\x80\x80"));
}

std::string WebpWithChunkPastTheEnd()
{
    // Extended-format header (no flags) and bitstream, their contents irrelevant; EXIF claims 1000 bytes, 4 are there.
    return riff("WEBP", riffChunk("VP8X", std::string(10, '\0')) + riffChunk("VP8 ", std::string(10, '\0')) +
                            riffChunk("EXIF", "Exif", 1000));
}

std::string WebpWithShortVp8x()
{
    // One byte instead of the ten of flags and canvas size; no XMP chunk after the bitstream.
    return riff("WEBP", riffChunk("VP8X", std::string(1, '\0')) + riffChunk("VP8 ", std::string(10, '\0')));
}

std::string Rf64WithDataSizeWrapping()
{
    // The data chunk's size field 0xFFFFFFFF says its size is the one in ds64.
    return riff("WAVE", riffChunk("ds64", ds64Sizes(uint64_t{0} - 8)) + pcmFormat() +
                            riffChunk("data", std::string(8, '\0'), 0xFFFFFFFF), "RF64");
}

std::string Rf64WithDs64PastTheEnd()
{
    return riff("WAVE", riffChunk("ds64", ds64Sizes(0), 0xFFFFFFF0), "RF64");
}

std::string WavWithManyIxmlTracks()
{
    std::string tracks;
    for (int i = 0; i < 50000; ++i)
        tracks += "<TRACK/>";
    return riff("WAVE", pcmFormat() + riffChunk("iXML", "<BWFXML><TRACK_LIST>" + tracks + "</TRACK_LIST></BWFXML>"));
}

namespace {

std::string gzipped(const std::string& bytes)
{
    z_stream zip = {};
    deflateInit2(&zip, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string compressed(deflateBound(&zip, static_cast<uLong>(bytes.size())), '\0');
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zip.avail_in = static_cast<uInt>(bytes.size());
    zip.next_out = reinterpret_cast<Bytef*>(compressed.data());
    zip.avail_out = static_cast<uInt>(compressed.size());
    deflate(&zip, Z_FINISH);
    compressed.resize(zip.total_out);
    deflateEnd(&zip);
    return compressed;
}

// A QuickTime file type box (brand "qt  "), then a movie box whose user data holds the packet, then more.
std::string quickTime(const std::string& packet, const std::string& userDataAfter, const std::string& movieAfter)
{
    return isoBox("ftyp", "qt  " + bigEndian(0, 4) + "qt  ") +
           isoBox("moov", isoBox("udta", isoBox("XMP_", packet) + userDataAfter) + movieAfter);
}

// A TIFF IFD entry in little-endian order: tag, type, count, value or offset.
std::string tiffEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    return littleEndian(tag, 2) + littleEndian(type, 2) + littleEndian(count, 4) + littleEndian(value, 4);
}

} // namespace

std::string SvgzOfTwoMembers(const std::string& packet)
{
    const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                            "<metadata>" + packet + "</metadata></svg>\n";
    return gzipped(svg) + gzipped("<!-- second member -->\n");
}

std::string QuickTimeWithUnterminatedCopyright(const std::string& packet)
{
    // Version and flags 0, the packed language code of "eng", the text.
    return quickTime(packet, isoBox("cprt", bigEndian(0, 4) + bigEndian(0x15C7, 2) + "Orvella Type"), "");
}

std::string QuickTimeWithOverlongTimecodeEntry(const std::string& packet)
{
    // Handler: version and flags, pre-defined, type "tmcd", three reserved words.
    const std::string handler = isoBox("hdlr", bigEndian(0, 4) + bigEndian(0, 4) + "tmcd" + std::string(12, '\0'));
    // Entry: size 65535, format "tmcd", reserved, data reference 1, reserved, flags, time scale 25, frame
    // duration 1, 25 frames, reserved; then 5 bytes of a trailing box's header, the rest of it missing.
    const std::string entry = bigEndian(0xFFFF, 4) + "tmcd" + std::string(6, '\0') + bigEndian(1, 2) +
                              bigEndian(0, 4) + bigEndian(0, 4) + bigEndian(25, 4) + bigEndian(1, 4) +
                              std::string("\x19\0", 2) + bigEndian(16, 4) + "n";
    const std::string sampleDescription = isoBox("stsd", bigEndian(0, 4) + bigEndian(1, 4) + entry);
    return quickTime(packet, "",
                     isoBox("trak", isoBox("mdia", handler + isoBox("minf", isoBox("stbl", sampleDescription)))));
}

std::string TiffWithOecfTable(const std::string& packet, const std::string& table)
{
    // Header; the first IFD (two entries) at 8, the Exif IFD (one entry) at 38, then the packet and the table.
    const uint32_t packetAt = 56;
    const uint32_t tableAt = packetAt + static_cast<uint32_t>(packet.size() + packet.size() % 2);
    return std::string("II*\0", 4) + littleEndian(8, 4) + littleEndian(2, 2) +
           tiffEntry(700, 1, static_cast<uint32_t>(packet.size()), packetAt) + tiffEntry(0x8769, 4, 1, 38) +
           littleEndian(0, 4) + littleEndian(1, 2) + tiffEntry(0x8828, 7, static_cast<uint32_t>(table.size()), tableAt) +
           littleEndian(0, 4) + packet + std::string(packet.size() % 2, '\0') + table;
}

std::string OecfTable(uint16_t columns, uint16_t rows, const std::string& namesAndValues)
{
    return littleEndian(columns, 2) + littleEndian(rows, 2) + namesAndValues;
}
