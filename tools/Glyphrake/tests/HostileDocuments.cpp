#include "HostileDocuments.hpp"

#include "XmpFixtures.hpp"

#include <zlib.h>

#include <algorithm>
#include <random>

namespace {

std::string bigEndian(uint32_t value, int bytes)
{
    std::string encoded;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        encoded += static_cast<char>(value >> shift & 0xFF);
    return encoded;
}

// An FLV file whose one script tag at time 0 is "onXMPData" with the value given. tagDataSize, when not 0,
// replaces the tag's data size.
std::string flvOnXmpData(const std::string& value, uint32_t tagDataSize = 0)
{
    // Tag name (a short string), then the value.
    const std::string data = "\x02" + bigEndian(9, 2) + "onXMPData" + value;
    const uint32_t size = tagDataSize != 0 ? tagDataSize : static_cast<uint32_t>(data.size());
    // Header: signature, version 1, audio and video, header length 9; the first back pointer is 0.
    // Tag: type 18 (script data), data size, time 0 and its extension, stream 0.
    return std::string("FLV\x01\x05", 5) + bigEndian(9, 4) + bigEndian(0, 4) + "\x12" + bigEndian(size, 3) +
           bigEndian(0, 4) + bigEndian(0, 3) + data + bigEndian(11 + size, 4);
}

} // namespace

std::string Flv(const std::string& packet, uint16_t declaredLength, uint32_t tagDataSize)
{
    // The ECMA array: type, count, one item, the 0x000009 terminator.
    return flvOnXmpData("\x08" + bigEndian(1, 4) + bigEndian(7, 2) + "liveXML" + "\x02" + bigEndian(declaredLength, 2) +
                            packet + bigEndian(9, 3),
                        tagDataSize);
}

std::string FlvWithNestedObjects(int levels)
{
    // An ECMA array of one item, "a": levels objects (type 3, an empty name, the value), then a Null.
    std::string value = "\x08" + bigEndian(1, 4) + bigEndian(1, 2) + "a";
    for (int level = 0; level < levels; ++level)
        value += std::string("\x03\0\0", 3);
    return flvOnXmpData(value + "\x05" + bigEndian(9, 3));
}

std::string FlvWithChainedArrays(int blocks)
{
    // A block: an ECMA array (count 0) of 681 items "empty name, Null", then an empty name whose value is
    // the next block. Its first two bytes, read as a name length, skip exactly the 2048 bytes to the next
    // block, which each array measured again: the time doubled with each block.
    std::string block = "\x08" + bigEndian(0, 4);
    for (int item = 0; item < 681; ++item)
        block += std::string("\0\0\x05", 3);
    block += std::string("\0\0", 2);
    // The value: an ECMA array of one item, an empty name, whose value is the first block. One stray byte
    // after the last block: its items run off the end, its length is unknown.
    std::string value = "\x08" + bigEndian(1, 4) + bigEndian(0, 2);
    for (int i = 0; i < blocks; ++i)
        value += block;
    return flvOnXmpData(value + std::string("\0", 1));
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

// What a SWF's tags follow: an empty frame RECT (0 bits per field), frame rate 24.0, one frame.
const std::string kSwfFrame = std::string("\x00", 1) + littleEndian(24 << 8, 2) + littleEndian(1, 2);

// Deflates at level 9 what it is fed, a piece at a time, so that a bomb costs the test no memory.
// windowBits as zlib takes them: 15 for a zlib stream, 16 + 15 for gzip, -15 for raw deflate (zip).
class Deflater {
public:
    explicit Deflater(int windowBits) { deflateInit2(&zip_, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY); }
    ~Deflater() { deflateEnd(&zip_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void Feed(const std::string& bytes) { deflateSome(bytes, bytes.size(), Z_NO_FLUSH); }

    void FeedRepeated(char byte, uint64_t count)
    {
        const std::string piece(1 << 20, byte);
        for (uint64_t left = count; left > 0; left -= std::min<uint64_t>(left, piece.size()))
            deflateSome(piece, std::min<uint64_t>(left, piece.size()), Z_NO_FLUSH);
    }

    // Everything compressed, last included.
    std::string Finish(const std::string& last = "")
    {
        deflateSome(last, last.size(), Z_FINISH);
        return compressed_;
    }

private:
    void deflateSome(const std::string& bytes, size_t length, int flush)
    {
        zip_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        zip_.avail_in = static_cast<uInt>(length);
        do {
            char out[65536];
            zip_.next_out = reinterpret_cast<Bytef*>(out);
            zip_.avail_out = sizeof out;
            deflate(&zip_, flush);
            compressed_.append(out, sizeof out - zip_.avail_out);
        } while (zip_.avail_out == 0);
    }

    z_stream zip_ = {};
    std::string compressed_;
};

// Bytes deflate cannot shrink, the same on every run.
std::string pseudoRandomBytes(size_t count)
{
    std::mt19937 generator;
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(generator() >> 24);
    return bytes;
}

} // namespace

std::string CompressedSwf(const std::string& packet, uint32_t fillerBytes, uint32_t declaredLength)
{
    // FileAttributes after the frame, then the filler, the Metadata tag and End.
    const std::string head = kSwfFrame + swfTag(69, littleEndian(0x10, 4));
    const std::string fillerHead = littleEndian(1000 << 6 | 0x3F, 2) + littleEndian(fillerBytes, 4);
    const std::string tail = (packet.empty() ? "" : swfTag(77, packet)) + littleEndian(0, 2);

    Deflater zip(MAX_WBITS);
    zip.Feed(head);
    uint64_t expanded = head.size() + tail.size();
    if (fillerBytes != 0) {
        zip.Feed(fillerHead);
        zip.FeedRepeated('\0', fillerBytes);
        expanded += fillerHead.size() + fillerBytes;
    }
    const std::string compressed = zip.Finish(tail);
    const uint32_t length = declaredLength != 0 ? declaredLength : static_cast<uint32_t>(8 + expanded);
    return std::string("CWS\x0A", 4) + littleEndian(length, 4) + compressed;
}

std::string CompressedSwfWithCorruptStream()
{
    // A tag (code 2) of 4000 pseudo-random bytes makes the stream about 4 KB long; then End.
    const std::string body = kSwfFrame + swfTag(2, pseudoRandomBytes(4000)) + littleEndian(0, 2);
    std::string stream = Deflater(MAX_WBITS).Finish(body);
    for (size_t i = 300; i < stream.size() - 8; ++i)
        stream[i] = static_cast<char>(stream[i] ^ 0xA5);
    return std::string("CWS\x0A", 4) + littleEndian(static_cast<uint32_t>(8 + body.size()), 4) + stream;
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

std::string MovieWithNestedUserData(const std::string& packet, int levels)
{
    std::string nested;
    for (int level = 0; level < levels; ++level)
        nested += bigEndian(static_cast<uint32_t>(8 * (levels - level)), 4) + "udta";
    return quickTime(packet, "", nested);
}

std::string JpegWithExifAndPacket(const std::string& packet)
{
    // "II*", the IFD at 8; its entries start at offset 10, so they are never 4-byte aligned. The one entry
    // is ImageDescription, "abc" held in the entry itself.
    const std::string tiff = std::string("II*\0", 4) + littleEndian(8, 4) + littleEndian(1, 2) +
                             tiffEntry(0x010E, 2, 4, 0x00636261) + littleEndian(0, 4);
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

std::string WavWithManyIxmlTracks(int count)
{
    std::string tracks;
    for (int i = 0; i < count; ++i)
        tracks += "<TRACK/>";
    return riff("WAVE", pcmFormat() + riffChunk("iXML", "<BWFXML><TRACK_LIST>" + tracks + "</TRACK_LIST></BWFXML>"));
}

namespace {

std::string gzipped(const std::string& bytes)
{
    return Deflater(16 + MAX_WBITS).Finish(bytes);
}

} // namespace

std::string SvgzOfTwoMembers(const std::string& packet)
{
    const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                            "<metadata>" + packet + "</metadata></svg>\n";
    return gzipped(svg) + gzipped("<!-- second member -->\n");
}

namespace {

const std::string kSvgStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\">";

// The packet in a metadata element; nothing for no packet.
std::string svgMetadata(const std::string& packet)
{
    return packet.empty() ? "" : "<metadata>" + packet + "</metadata>";
}

} // namespace

std::string SvgzOfSpaces(const std::string& packet, int megabytes)
{
    // The spaces are inside the root element, so the document stays well formed.
    Deflater zip(16 + MAX_WBITS);
    zip.Feed(kSvgStart + "\n<title>bomb</title>\n" + svgMetadata(packet));
    zip.FeedRepeated(' ', uint64_t{1} * megabytes << 20);
    return zip.Finish("\n</svg>\n");
}

std::string SvgzClaimingFourGiB(const std::string& packet)
{
    // The gzip member is whole; zlib never reads the 4 bytes after it, the handler took them for its size.
    return gzipped(kSvgStart + "<title>t</title>" + svgMetadata(packet) + "</svg>\n") + "\xFF\xFF\xFF\xFF";
}

namespace {

// A packet naming one font, without the xpacket wrapper: packet scanning cannot find it, so the font shows in
// the report only when the format's handler read the packet.
std::string oneFontPacket(const std::string& fontName)
{
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:xmpTPg=\"http://ns.adobe.com/xap/1.0/t/pg/\""
           " xmlns:stFnt=\"http://ns.adobe.com/xap/1.0/sType/Font#\">"
           "<xmpTPg:Fonts><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
           "<stFnt:fontName>" + fontName + "</stFnt:fontName></rdf:li></rdf:Bag></xmpTPg:Fonts>"
           "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

} // namespace

std::string SvgOfManyDescriptions(int count)
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    svg.reserve(svg.size() + 7 * static_cast<size_t>(count) + 6);
    for (int i = 0; i < count; ++i)
        svg += "<desc/>";
    return svg + "<metadata>" + oneFontPacket("AfterTheDescriptions") + "</metadata></svg>";
}

std::string SvgzOfManyDescriptions(int count)
{
    return gzipped(SvgOfManyDescriptions(count));
}

namespace {

// count declarations of the prefix p, each for its own namespace: u0, u1, ...
std::string namespaceDeclarations(const std::string& element, int count)
{
    std::string declarations;
    for (int i = 0; i < count; ++i)
        declarations += "<" + element + " xmlns:p=\"u" + std::to_string(i) + "\"/>";
    return declarations;
}

} // namespace

std::string SvgWithNamespaceDeclarations(int count)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + namespaceDeclarations("g", count) + "</svg>";
}

std::string PacketWithNamespaceDeclarations(int count)
{
    return std::string(16, '\0') +
           "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\">"
           "</rdf:Description>" + namespaceDeclarations("p:a", count) + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

std::string PacketOfNamespaces(int count)
{
    std::string properties;
    for (int i = 0; i < count; ++i) {
        const std::string prefix = "n" + std::to_string(i);
        properties += "<" + prefix + ":p xmlns:" + prefix + "=\"http://example.com/" + prefix + "/\">v</" + prefix + ":p>";
    }
    return XmpPacket("<xmpTPg:Fonts><rdf:Bag><rdf:li stFnt:fontName=\"Probe\" stFnt:fontType=\"Open Type\"/></rdf:Bag>"
                     "</xmpTPg:Fonts>" + properties);
}

std::string PacketOfAttributesWithControls(int count)
{
    std::string attributes;
    for (int i = 0; i < count; ++i)
        attributes += " tt:a" + std::to_string(i) + "=\"\x01\"";
    std::string packet = XmpPacket("<xmpTPg:Fonts><rdf:Bag><rdf:li stFnt:fontName=\"Probe\" stFnt:fontType=\"Open Type\"/>"
                                   "</rdf:Bag></xmpTPg:Fonts>");
    const std::string about = "rdf:about=\"\"";
    return packet.insert(packet.find(about) + about.size(), attributes);
}

namespace {

// The hex digits of count pseudo-random bytes: text that deflate shrinks about 2 to 1.
std::string hexDigits(size_t count)
{
    std::string hex;
    for (const char byte : pseudoRandomBytes(count)) {
        hex += "0123456789abcdef"[byte >> 4 & 0xF];
        hex += "0123456789abcdef"[byte & 0xF];
    }
    return hex;
}

} // namespace

std::string SvgzWithRootPastTheFirstKiB()
{
    return gzipped("<?xml version=\"1.0\"?><!-- " + hexDigits(3000) + " --><svg xmlns=\"http://www.w3.org/2000/svg\"/>");
}

std::string SvgzCorruptAfterTheRoot()
{
    std::string svgz = gzipped("<svg xmlns=\"http://www.w3.org/2000/svg\">" + hexDigits(4000) + "</svg>");
    for (size_t i = 1500; i < 1600; ++i)
        svgz[i] = static_cast<char>(svgz[i] ^ 0x55);
    return svgz;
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

std::string TiffWithExifTable(uint16_t tag, const std::string& packet, const std::string& table,
                              bool tableAtAnOddOffset, bool ofShorts)
{
    // Header; the first IFD (two entries) at 8, the Exif IFD (one entry) at 38, then the packet and the table.
    const uint32_t packetAt = 56;
    const std::string padding((packet.size() + (tableAtAnOddOffset ? 1 : 0)) % 2, '\0');
    const uint32_t tableAt = packetAt + static_cast<uint32_t>(packet.size() + padding.size());
    return std::string("II*\0", 4) + littleEndian(8, 4) + littleEndian(2, 2) +
           tiffEntry(700, 1, static_cast<uint32_t>(packet.size()), packetAt) + tiffEntry(0x8769, 4, 1, 38) +
           littleEndian(0, 4) + littleEndian(1, 2) +
           tiffEntry(tag, ofShorts ? 3 : 7, static_cast<uint32_t>(ofShorts ? table.size() / 2 : table.size()), tableAt) +
           littleEndian(0, 4) + packet + padding + table;
}

std::string TiffWithGpsTimeStamp(const std::string& packet, const std::string& dateStamp, uint32_t hours,
                                 uint32_t hoursDenominator)
{
    // Header; the first IFD (XMP, GPS IFD pointer) at 8, the GPS IFD (time stamp, date stamp) at 38, then
    // the time (hours:30:15 as three rationals), the date stamp and the packet.
    const uint32_t timeAt = 68;
    const uint32_t dateAt = timeAt + 24;
    const uint32_t packetAt = dateAt + static_cast<uint32_t>(dateStamp.size() + dateStamp.size() % 2);
    std::string time = littleEndian(hours, 4) + littleEndian(hoursDenominator, 4);
    for (uint32_t value : {30u, 15u})
        time += littleEndian(value, 4) + littleEndian(1, 4);
    return std::string("II*\0", 4) + littleEndian(8, 4) + littleEndian(2, 2) +
           tiffEntry(700, 1, static_cast<uint32_t>(packet.size()), packetAt) + tiffEntry(0x8825, 4, 1, 38) +
           littleEndian(0, 4) + littleEndian(2, 2) + tiffEntry(0x0007, 5, 3, timeAt) +
           tiffEntry(0x001D, 2, static_cast<uint32_t>(dateStamp.size()), dateAt) + littleEndian(0, 4) + time +
           dateStamp + std::string(dateStamp.size() % 2, '\0') + packet;
}

std::string ExifTable(uint16_t columns, uint16_t rows, const std::string& namesAndValues)
{
    return littleEndian(columns, 2) + littleEndian(rows, 2) + namesAndValues;
}

namespace {

// The mimetype the UCF fixtures give, one the UCF handler accepts.
const std::string kUcfMimetype = "application/vnd.adobe.indesign-idml-package";

// A packet naming no fonts; deflated, only the UCF handler can read it.
const std::string kUcfPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:format>application/x-indesign</dc:format>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// What a UCF fixture bends; a field left empty or 0 takes the value of a well-formed package.
struct UcfShape {
    std::string packet = kUcfPacket;
    std::string data;                    // META-INF/metadata.xml as stored: the packet deflated
    uint32_t compressedSize = 0;         // the data's size
    uint32_t uncompressedSize = 0;       // the packet's size
    uint32_t mimetypeLength = 0;         // both sizes in the mimetype's local header: its length
    uint32_t mimetypeCentralSizes = 0;   // both sizes in its central header: the same
    std::string mimetypeExtra;           // the extra field of its central header: none
    uint32_t mimetypeOffset = 0;         // its local header's offset, as its central header gives it
};

uint32_t crc(const std::string& bytes)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The fields a local and a central header share: version 2.0 needed, no flags, the method (0 stored,
// 8 deflated), time 0 and date 1980-01-01, CRC-32, compressed and uncompressed size, the lengths of the
// name and of the extra field.
std::string zipEntryFields(uint16_t method, uint32_t checksum, uint32_t compressedSize, uint32_t size,
                           const std::string& name, const std::string& extra)
{
    return littleEndian(20, 2) + littleEndian(0, 2) + littleEndian(method, 2) + littleEndian(0, 2) +
           littleEndian(0x21, 2) + littleEndian(checksum, 4) + littleEndian(compressedSize, 4) + littleEndian(size, 4) +
           littleEndian(name.size(), 2) + littleEndian(extra.size(), 2);
}

// A central directory header: made by version 2.0, the shared fields, no comment, disk 0, no attributes,
// the local header's offset, the name and the extra field.
std::string zipCentralHeader(const std::string& fields, uint32_t offset, const std::string& name,
                             const std::string& extra)
{
    return littleEndian(0x02014B50, 4) + littleEndian(20, 2) + fields + littleEndian(0, 2) + littleEndian(0, 2) +
           littleEndian(0, 2) + littleEndian(0, 4) + littleEndian(offset, 4) + name + extra;
}

// The stored mimetype first, then META-INF/metadata.xml; their central directory; its end record.
std::string ucfPackage(const UcfShape& shape)
{
    const std::string mimetypeName = "mimetype";
    const std::string xmpName = "META-INF/metadata.xml";
    const std::string data = shape.data.empty() ? Deflater(-MAX_WBITS).Finish(shape.packet) : shape.data;
    const uint32_t mimetypeLength = shape.mimetypeLength != 0 ? shape.mimetypeLength
                                                              : static_cast<uint32_t>(kUcfMimetype.size());
    const uint32_t mimetypeCentralSizes = shape.mimetypeCentralSizes != 0 ? shape.mimetypeCentralSizes : mimetypeLength;
    const uint32_t compressedSize = shape.compressedSize != 0 ? shape.compressedSize : static_cast<uint32_t>(data.size());
    const uint32_t size = shape.uncompressedSize != 0 ? shape.uncompressedSize
                                                      : static_cast<uint32_t>(shape.packet.size());

    std::string file = littleEndian(0x04034B50, 4) +
                       zipEntryFields(0, crc(kUcfMimetype), mimetypeLength, mimetypeLength, mimetypeName, "") +
                       mimetypeName + kUcfMimetype;
    const uint32_t xmpOffset = static_cast<uint32_t>(file.size());
    const std::string xmpFields = zipEntryFields(8, crc(shape.packet), compressedSize, size, xmpName, "");
    file += littleEndian(0x04034B50, 4) + xmpFields + xmpName + data;

    const std::string directory =
        zipCentralHeader(zipEntryFields(0, crc(kUcfMimetype), mimetypeCentralSizes, mimetypeCentralSizes, mimetypeName,
                                        shape.mimetypeExtra),
                         shape.mimetypeOffset, mimetypeName, shape.mimetypeExtra) +
        zipCentralHeader(xmpFields, xmpOffset, xmpName, "");
    // End record: disk 0, directory on disk 0, two entries on this disk and in all, its size and offset, no comment.
    return file + directory + littleEndian(0x06054B50, 4) + littleEndian(0, 2) + littleEndian(0, 2) +
           littleEndian(2, 2) + littleEndian(2, 2) + littleEndian(directory.size(), 4) + littleEndian(file.size(), 4) +
           littleEndian(0, 2);
}

} // namespace

std::string UcfPackage(const std::string& packet)
{
    UcfShape shape;
    shape.packet = packet;
    return ucfPackage(shape);
}

std::string UcfWithTwoExtraFields(const std::string& packet)
{
    UcfShape shape;
    shape.packet = packet;
    // Extended timestamp (0x5455): flags, modification time. Unix owner (0x7875): version 1, a 4-byte UID
    // and a 4-byte GID, 1000 each.
    shape.mimetypeExtra = littleEndian(0x5455, 2) + littleEndian(5, 2) + "\x03" + littleEndian(0, 4) +
                          littleEndian(0x7875, 2) + littleEndian(11, 2) + "\x01\x04" + littleEndian(1000, 4) + "\x04" +
                          littleEndian(1000, 4);
    return ucfPackage(shape);
}

std::string UcfWithShortZip64Field()
{
    // Zip64 (ID 1) with 1 data byte, where the sizes and offset 0xFFFFFFFF send the reader for three 64-bit values.
    UcfShape shape;
    shape.mimetypeExtra = littleEndian(1, 2) + littleEndian(1, 2) + std::string(1, '\0');
    shape.mimetypeCentralSizes = 0xFFFFFFFF;
    shape.mimetypeOffset = 0xFFFFFFFF;
    return ucfPackage(shape);
}

std::string UcfDeclaringPacketSizes(uint32_t compressedSize, uint32_t size)
{
    UcfShape shape;
    shape.compressedSize = compressedSize;
    shape.uncompressedSize = size;
    return ucfPackage(shape);
}

std::string UcfOfSpaces(const std::string& packet, int megabytes)
{
    const uint64_t spaces = uint64_t{1} * megabytes << 20;
    Deflater zip(-MAX_WBITS);
    zip.Feed(packet);
    zip.FeedRepeated(' ', spaces);
    UcfShape shape;
    shape.packet = packet;
    shape.data = zip.Finish();
    shape.uncompressedSize = static_cast<uint32_t>(packet.size() + spaces);   // the true size
    return ucfPackage(shape);
}

std::string UcfMimetypePastTheEnd(uint32_t length)
{
    UcfShape shape;
    shape.mimetypeLength = length;
    return ucfPackage(shape);
}

std::string Mp3WithUtf16Title(const std::string& title)
{
    // ID3 v2.3 without flags; one TIT2 frame: encoding 1 (UTF-16 with a byte-order mark), the
    // little-endian mark, the title; then one MPEG audio frame header and its silence.
    std::string text = "\x01\xFF\xFE";
    for (char c : title)
        text += std::string(1, c) + '\0';
    const std::string frame = "TIT2" + bigEndian(static_cast<uint32_t>(text.size()), 4) + std::string(2, '\0') + text;
    const uint32_t size = static_cast<uint32_t>(frame.size());
    const std::string syncsafeSize = {static_cast<char>(size >> 21 & 0x7F), static_cast<char>(size >> 14 & 0x7F),
                                      static_cast<char>(size >> 7 & 0x7F), static_cast<char>(size & 0x7F)};
    return "ID3" + std::string("\x03\x00\x00", 3) + syncsafeSize + frame + "\xFF\xFB\x90\x00" +
           std::string(413, '\0');
}

namespace {

// An image resource: signature, ID, name (a Pascal string padded to even length), data padded to even length.
std::string psdResource(uint16_t id, const std::string& data, const std::string& name = "")
{
    std::string pascalName = static_cast<char>(name.size()) + name;
    pascalName += std::string(pascalName.size() % 2, '\0');
    return "8BIM" + bigEndian(id, 2) + pascalName + bigEndian(static_cast<uint32_t>(data.size()), 4) + data +
           std::string(data.size() % 2, '\0');
}

// Header (version 1, 3 channels, 1x1, 8 bits, RGB), no colour-mode data, the resources, no layers.
std::string psd(const std::string& resources)
{
    return "8BPS" + bigEndian(1, 2) + std::string(6, '\0') + bigEndian(3, 2) + bigEndian(1, 4) + bigEndian(1, 4) +
           bigEndian(8, 2) + bigEndian(3, 2) + bigEndian(0, 4) + bigEndian(static_cast<uint32_t>(resources.size()), 4) +
           resources + bigEndian(0, 4);
}

// An IPTC DataSet of a short length.
std::string iptcDataSet(int record, int number, const std::string& data)
{
    return "\x1C" + std::string(1, static_cast<char>(record)) + static_cast<char>(number) +
           bigEndian(static_cast<uint32_t>(data.size()), 2) + data;
}

} // namespace

std::string PsdWithResourceTwice(const std::string& packet)
{
    return psd(psdResource(1060, packet) + psdResource(1034, "", "first") + psdResource(1034, "\x01"));
}

std::string PsdWithKeywords(const std::string& packet, int count)
{
    std::string iptc = iptcDataSet(2, 25, "k");
    for (int i = 0; i < count; ++i)
        iptc += iptcDataSet(2, 25, "");
    return psd(psdResource(1060, packet) + psdResource(1028, iptc));
}

std::string PsdWithStaleIptcDigest(const std::string& packet)
{
    return psd(psdResource(1060, packet) + psdResource(1028, iptcDataSet(2, 25, "k")) +
               psdResource(1061, std::string(16, '\0')));
}

namespace {

// The PostScript reader's buffer, and its header line.
const size_t kPostScriptBuffer = 128 * 1024;
const std::string kPostScriptHead = "%!PS-Adobe-3.0\n";

// After the header comments, more file, so that the first buffer is full.
const std::string kPostScriptAfterHeader = "%%EndComments\n" + std::string(100, '%') + "\n";

// A title and the end of the header comments, where the pdfmark fixtures start their body.
const std::string kPostScriptTitledHead = kPostScriptHead + "%%Title: t\n%%EndComments\n";

} // namespace

std::string PostScriptWithCrEndingTheBuffer()
{
    // One comment line of 'a's whose CR is the buffer's last byte.
    return kPostScriptHead + "%" + std::string(kPostScriptBuffer - kPostScriptHead.size() - 2, 'a') + "\r" +
           kPostScriptAfterHeader;
}

std::string PostScriptWithTitleAcrossTheBuffer()
{
    // The value starts well inside the buffer and runs 10 bytes past its end.
    return kPostScriptHead + "%%Title: " + std::string(kPostScriptBuffer - kPostScriptHead.size() + 1, 'T') + "\n" +
           kPostScriptAfterHeader;
}

std::string PostScriptWithDocInfoAfter(size_t kibibytes)
{
    // Lines of 64 bytes, then one dictionary with no '[' anywhere before it.
    std::string file = kPostScriptTitledHead;
    for (size_t line = 0; line < kibibytes * 1024 / 64; ++line)
        file += std::string(63, 'x') + "\n";
    return file + "/Title (Probe) /DOCINFO pdfmark\n";
}

std::string PostScriptWithDocInfoAndNoBracket()
{
    return kPostScriptHead + "%%EndComments\n/DOCINFO pdfmark\n";
}

std::string PostScriptWithRepeatedDocInfo(size_t kibibytes)
{
    const std::string line = "/DOCINFO pdfmark\n";
    std::string file = kPostScriptTitledHead + "[\n";
    for (size_t count = kibibytes * 1024 / line.size(); count > 0; --count)
        file += line;
    return file;
}

std::string PostScriptOfPackets(size_t mebibytes)
{
    const std::string packet = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><?xpacket end=\"w\"?>\n";
    std::string file = kPostScriptHead + "%%EndComments\n";
    const size_t count = (mebibytes << 20) / packet.size();
    file.reserve(file.size() + count * packet.size());
    for (size_t i = 0; i < count; ++i)
        file += packet;
    return file;
}

namespace {

// A master page: its GUID, little-endian object streams, the sequence number and the file's page count.
std::string inDesignMasterPage(uint64_t sequence, uint32_t filePages)
{
    const std::string guid = "\x06\x06\xED\xF5\xD8\x1D\x46\xE5\xBD\x31\xEF\xE7\xFE\x74\xB7\x1D";
    std::string page = guid + std::string(8, '\0') + "\x01";
    page += std::string(264 - page.size(), '\0') + littleEndian(sequence, 8);
    page += std::string(280 - page.size(), '\0') + littleEndian(filePages, 4);
    return page + std::string(4096 - page.size(), '\0');
}

// A contiguous object's header or trailer: its GUID, object UID 7, class ID 8, the stream length, checksum 0.
std::string inDesignObjectMark(const std::string& guid, uint32_t streamLength)
{
    return guid + littleEndian(7, 4) + littleEndian(8, 4) + littleEndian(streamLength, 4) + littleEndian(0, 4);
}

} // namespace

std::string InDesignWithXmpStreamLength(uint32_t streamLength)
{
    const std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" + kAsfPacket + "<?xpacket end=\"w\"?>";
    const uint32_t trueLength = static_cast<uint32_t>(4 + packet.size());
    const uint32_t claimed = streamLength != 0 ? streamLength : trueLength;
    // The newer master page (sequence 1) comes first. The stream is the packet's 32-bit length, then the
    // packet; both lengths before it follow the claim, the trailer gives the true one.
    return inDesignMasterPage(1, 2) + inDesignMasterPage(0, 2) +
           inDesignObjectMark("\xDE\x39\x39\x79\x51\x88\x4B\x6C\x8E\x63\xEE\xF8\xAE\xE0\xDD\x38", claimed) +
           littleEndian(claimed - 4, 4) + packet +
           inDesignObjectMark("\xFD\xCE\xDB\x70\xF7\x86\x4B\x4F\xA4\xD3\xC7\x28\xB3\x41\x71\x06", trueLength);
}

namespace {


const std::string kJpegXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
const std::string kJpegExtendedXmpSignature("http://ns.adobe.com/xmp/extension/\0", 35);
const std::string kExtendedXmpGuid = "0123456789ABCDEF0123456789ABCDEF";

// A marker segment: marker, a length that counts itself, content.
std::string jpegSegment(uint16_t marker, const std::string& content)
{
    return bigEndian(marker, 2) + bigEndian(static_cast<uint32_t>(content.size() + 2), 2) + content;
}

// An APP1 portion of an extended XMP: signature, GUID, the full length, the portion's offset in it, its bytes.
std::string extendedXmpPortion(const std::string& guid, uint32_t fullLength, uint32_t offset, const std::string& bytes)
{
    return jpegSegment(0xFFE1, kJpegExtendedXmpSignature + guid + bigEndian(fullLength, 4) + bigEndian(offset, 4) +
                                   bytes);
}

// The main packet names no font: it points by its GUID to the extended XMP, which names ExtendedOnly-Regular.
std::string mainXmpPointingToExtended()
{
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\""
           " xmpNote:HasExtendedXMP=\"" + kExtendedXmpGuid + "\"/></rdf:RDF></x:xmpmeta>";
}

// The extended XMP, whole in one portion.
std::string wholeExtendedXmp()
{
    const std::string packet = oneFontPacket("ExtendedOnly-Regular");
    return extendedXmpPortion(kExtendedXmpGuid, static_cast<uint32_t>(packet.size()), 0, packet);
}

} // namespace

std::string JpegWithExtendedXmpClaims(uint32_t fullLength, int count)
{
    // The portions come before the real extended XMP, so the reader meets them first; their GUIDs are
    // F0000000, F0000001, ... in 32 hex digits. Nothing follows the segments but EOI.
    std::string jpeg = "\xFF\xD8" + jpegSegment(0xFFE1, kJpegXmpSignature + mainXmpPointingToExtended());
    for (int i = 0; i < count; ++i) {
        std::string guid(24, '0');
        for (int shift = 28; shift >= 0; shift -= 4)
            guid += "0123456789ABCDEF"[(0xF0000000u + static_cast<uint32_t>(i)) >> shift & 0xF];
        jpeg += extendedXmpPortion(guid, fullLength, 0, "<");
    }
    return jpeg + wholeExtendedXmp() + "\xFF\xD9";
}

std::string JpegWithShortXmpLookalike()
{
    // The short segment's content is the signature less its NUL; the stray segment's first byte supplies it.
    // The main packet is wrapped, so packet scanning finds it too; only the extended XMP names the font.
    return "\xFF\xD8" + jpegSegment(0xFFE1, kJpegXmpSignature.substr(0, 28)) + std::string("\x00\xFE\x00\x02", 4) +
           jpegSegment(0xFFE1, kJpegXmpSignature + "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" +
                                   mainXmpPointingToExtended() + "<?xpacket end=\"r\"?>") +
           wholeExtendedXmp() + "\xFF\xD9";
}

std::string PngBeforeChunkData(uint32_t chunkLength)
{
    // One grey pixel of 8 bits, then the header of a private chunk whose data never comes in this string.
    return "\x89PNG\r\n\x1A\n" +
           PngChunk("IHDR", bigEndian(1, 4) + bigEndian(1, 4) + std::string("\x08\x00\x00\x00\x00", 5)) +
           bigEndian(chunkLength, 4) + "prVt";
}

std::string PngAfterChunkData()
{
    // iTXt: the XMP keyword and its NUL, no compression, empty language tag and translated keyword.
    const std::string xmp = std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + oneFontPacket("AfterTheBigChunk-Regular");
    return PngChunk("iTXt", xmp) + PngChunk("IEND", "");
}

std::string GifWithLoopingAfterXmp()
{
    // The XMP extension ends in the 258-byte trailer that takes any walk of its sub-blocks to its last byte, 0:
    // 1, then FF down to 00, then 00. The looping extension: one sub-block (loop forever), terminator.
    std::string trailer = "\x01";
    for (int byte = 0xFF; byte >= 0; --byte)
        trailer += static_cast<char>(byte);
    trailer += '\0';
    const std::string xmp = "\x21\xFF\x0BXMP DataXMP" + oneFontPacket("GifFont-Regular") + trailer;
    const std::string looping = "\x21\xFF\x0BNETSCAPE2.0" + std::string("\x03\x01\x00\x00\x00", 5);
    // Header and a 1x1 screen without a colour table; then an image of one pixel (LZW code size 2, one
    // sub-block of 2 bytes) and the trailer.
    return "GIF89a" + littleEndian(1, 2) + littleEndian(1, 2) + std::string(3, '\0') + xmp + looping + "\x2C" +
           littleEndian(0, 2) + littleEndian(0, 2) + littleEndian(1, 2) + littleEndian(1, 2) +
           std::string("\x00\x02\x02\x44\x01\x00\x3B", 7);
}

namespace {

// 28 bits in four bytes of 7 bits each, as ID3 writes its tag size (and v2.4 its frame sizes).
std::string syncsafe(uint32_t value)
{
    return {static_cast<char>(value >> 21 & 0x7F), static_cast<char>(value >> 14 & 0x7F),
            static_cast<char>(value >> 7 & 0x7F), static_cast<char>(value & 0x7F)};
}

// A v2.3 or v2.4 frame without flags: ID, size (plain in v2.3), the flags' two bytes, content.
std::string id3Frame(int majorVersion, const std::string& id, const std::string& content)
{
    const uint32_t size = static_cast<uint32_t>(content.size());
    return id + (majorVersion == 4 ? syncsafe(size) : bigEndian(size, 4)) + std::string(2, '\0') + content;
}

} // namespace

std::string Mp3WithExtendedHeader(int majorVersion)
{
    // v2.4: the size (syncsafe, the whole header), one byte of flags, no flag set. v2.3: the size of what
    // follows the size, no flags, then the padding's size.
    const std::string extendedHeader = majorVersion == 4 ? syncsafe(6) + std::string("\x01\x00", 2)
                                                         : bigEndian(6, 4) + std::string(2, '\0') + bigEndian(16, 4);
    const std::string body = extendedHeader +
                             id3Frame(majorVersion, "PRIV", std::string("XMP\0", 4) + oneFontPacket("ProbeFont")) +
                             id3Frame(majorVersion, "TIT2", std::string("\0Title", 6)) + std::string(16, '\0');
    // Flag 0x40: an extended header follows the tag header. After the tag, one MPEG audio frame header and
    // its silence.
    return "ID3" + std::string(1, static_cast<char>(majorVersion)) + std::string("\x00\x40", 2) +
           syncsafe(static_cast<uint32_t>(body.size())) + body + std::string("\xFF\xFB\x90\x00", 4) +
           std::string(60, '\0');
}

// Side files of the folder-based video formats. The handlers read them beside the clip the caller names:
// clip metadata in XML, a disc's list of materials, a camcorder's index of recordings.

std::string P2ClipMetadata(const std::string& essenceList, const std::string& clipMetadata)
{
    return "<?xml version=\"1.0\"?>\n<P2Main xmlns=\"urn:schemas-Professional-Plug-in:P2:ClipMetadata:v3.1\">"
           "<ClipContent><ClipName>T</ClipName><GlobalClipID>ID1</GlobalClipID><EssenceList>" +
           essenceList + "</EssenceList><ClipMetadata>" + clipMetadata + "</ClipMetadata></ClipContent></P2Main>\n";
}

namespace {

const std::string kNonRealTimeMetaNamespace = "urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.00";
const std::string kMediaProfileStart = "<?xml version=\"1.0\"?>\n<MediaProfile "
                                       "xmlns=\"http://xmlns.sony.net/pro/metadata/mediaprofile\"><Contents>";
const std::string kMediaProfileEnd = "</Contents></MediaProfile>\n";

} // namespace

std::string NonRealTimeMetaOfClip()
{
    return "<?xml version=\"1.0\"?>\n<NonRealTimeMeta xmlns=\"" + kNonRealTimeMetaNamespace +
           "\"><TargetMaterial umidRef=\"urn:clip\"/></NonRealTimeMeta>\n";
}

std::string NonRealTimeMetaHoldingNothing()
{
    return "<NonRealTimeMeta xmlns=\"" + kNonRealTimeMetaNamespace + "\"/>";
}

std::string MediaProfileOfMaterials(int count)
{
    std::string materials;
    for (int i = 0; i < count; ++i)
        materials += "<Material/>";
    return kMediaProfileStart + materials + kMediaProfileEnd;
}

std::string MediaProfileOfTake(const std::string& uri)
{
    return kMediaProfileStart + "<Material umid=\"urn:take\" uri=\"" + uri +
           "\"><Component umid=\"urn:clip\"/></Material>" + kMediaProfileEnd;
}

std::string HdvIndexOfOneClip(int year, int month, int day, int hour, int minute, int second)
{
    // Header: signature and 4 free bytes, valid, reserved, progressive at rate 4, an HD signal, the count in
    // ASCII digits. The file block: its tag, the recording's time in binary (years from 2000), then a zero
    // timecode and frame count.
    return std::string("SHDV\0\0\0\0\x01\0\x84\x20", 12) + "0001" + "DT" +
           std::string({static_cast<char>(year - 2000), static_cast<char>(month), static_cast<char>(day),
                        static_cast<char>(hour), static_cast<char>(minute), static_cast<char>(second)}) +
           std::string(8, '\0');
}
