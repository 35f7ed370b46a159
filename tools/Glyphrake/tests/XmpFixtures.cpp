#include "XmpFixtures.hpp"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

#include "Namespaces.hpp"
#include "Xmp.hpp"

const char* const kDocumentNamespaces =
    " xmlns:xmpTPg=\"http://ns.adobe.com/xap/1.0/t/pg/\""
    " xmlns:stFnt=\"http://ns.adobe.com/xap/1.0/sType/Font#\""
    " xmlns:tt=\"http://ns.orvella.com/meta/TypeTrace/\""
    " xmlns:other=\"http://example.com/other/\"";

std::string XmpPacket(const std::string& body)
{
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\"" +
           std::string(kDocumentNamespaces) + ">\n" + body +
           "\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

std::string MinimalJpeg()
{
    // SOI; APP0 JFIF 1.1, no thumbnail; SOS for one component; one byte of scan data; EOI.
    return std::string("\xFF\xD8"
                       "\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                       "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00"
                       "\x00"
                       "\xFF\xD9",
                       2 + 18 + 10 + 1 + 2);
}

std::string PngChunk(const std::string& type, const std::string& data)
{
    std::string chunk;
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>(length >> shift & 0xFF);
    const std::string typed = type + data;
    chunk += typed;
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>(crc >> shift & 0xFF);
    return chunk;
}

std::string MinimalPng()
{
    // 1x1 grey, 8 bits; one row: filter byte 0 and one sample, deflated.
    const std::string header("\x00\x00\x00\x01\x00\x00\x00\x01\x08\x00\x00\x00\x00", 13);
    const unsigned char row[2] = {0, 0};
    unsigned char deflated[64];
    uLongf deflatedSize = sizeof deflated;
    compress(deflated, &deflatedSize, row, sizeof row);
    return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) +
           PngChunk("IDAT", std::string(reinterpret_cast<char*>(deflated), deflatedSize)) + PngChunk("IEND", "");
}

std::string MinimalTiff()
{
    // Little-endian; one IFD at offset 8 with width, length, bits per sample, compression, photometric,
    // strip offset, rows per strip and strip byte count of a 1x1 grey image; its one pixel at offset 110.
    std::string tiff("II*\x00\x08\x00\x00\x00", 8);
    auto put16 = [&](uint16_t v) { tiff += static_cast<char>(v & 0xFF), tiff += static_cast<char>(v >> 8); };
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            tiff += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    const uint16_t tags[8][2] = {{256, 1}, {257, 1}, {258, 8}, {259, 1}, {262, 1}, {273, 110}, {278, 1}, {279, 1}};
    put16(8);
    for (const auto& tag : tags) {
        put16(tag[0]);
        put16(3);   // SHORT
        put32(1);
        put16(tag[1]);
        put16(0);
    }
    put32(0);
    tiff += '\x80';
    return tiff;
}

void EmbedXmp(const std::string& path, const std::string& packet)
{
    SXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    SXMPFiles file;
    if (!file.OpenFile(path, kXMP_UnknownFile, kXMPFiles_OpenForUpdate | kXMPFiles_OpenUseSmartHandler))
        throw std::runtime_error("no format-aware handler took " + path);
    if (!file.CanPutXMP(meta))
        throw std::runtime_error("the handler cannot write XMP into " + path);
    file.PutXMP(meta);
    file.CloseFile();
}

void StartToolkit()
{
    static bool started = false;
    if (started)
        return;
    if (!SXMPMeta::Initialize() || !SXMPFiles::Initialize(kXMPFiles_IgnoreLocalText))
        throw std::runtime_error("the XMP toolkit did not start");
    std::string prefix;
    SXMPMeta::RegisterNamespace(kXMP_ORVELLA_TYPETRACE, kXMP_TYPETRACE_SLUG, &prefix);
    SXMPMeta::RegisterNamespace(kXMP_ADOBE_FONTDATA, "xmpTPg", &prefix);
    started = true;
}
