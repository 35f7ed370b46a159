#include "HostileDocuments.hpp"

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

std::string SvgOfManyDescriptions(int count)
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    svg.reserve(svg.size() + 7 * static_cast<size_t>(count) + 6);
    for (int i = 0; i < count; ++i)
        svg += "<desc/>";
    return svg + "</svg>";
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
                              bool tableAtAnOddOffset)
{
    // Header; the first IFD (two entries) at 8, the Exif IFD (one entry) at 38, then the packet and the table.
    const uint32_t packetAt = 56;
    const std::string padding((packet.size() + (tableAtAnOddOffset ? 1 : 0)) % 2, '\0');
    const uint32_t tableAt = packetAt + static_cast<uint32_t>(packet.size() + padding.size());
    return std::string("II*\0", 4) + littleEndian(8, 4) + littleEndian(2, 2) +
           tiffEntry(700, 1, static_cast<uint32_t>(packet.size()), packetAt) + tiffEntry(0x8769, 4, 1, 38) +
           littleEndian(0, 4) + littleEndian(1, 2) + tiffEntry(tag, 7, static_cast<uint32_t>(table.size()), tableAt) +
           littleEndian(0, 4) + packet + padding + table;
}

std::string TiffWithGpsTimeStamp(const std::string& packet, const std::string& dateStamp)
{
    // Header; the first IFD (XMP, GPS IFD pointer) at 8, the GPS IFD (time stamp, date stamp) at 38, then
    // the time (12:30:15 as three rationals), the date stamp and the packet.
    const uint32_t timeAt = 68;
    const uint32_t dateAt = timeAt + 24;
    const uint32_t packetAt = dateAt + static_cast<uint32_t>(dateStamp.size() + dateStamp.size() % 2);
    std::string time;
    for (uint32_t value : {12u, 30u, 15u})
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
