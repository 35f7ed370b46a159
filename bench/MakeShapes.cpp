// make_shapes <folder> <scale>: writes into an existing folder one file per shape, each shape's repeated
// structure made scale times its base count. The cost sweep (bench/sweep.sh) runs them at 1, 2, 4 and
// 8 to see how each cost grows. The shapes are the structures that repeat in the hostile rows and in the
// inputs the sweep found costliest per KiB; base counts keep the largest scale under a second of CPU.

#include <cstdint>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "FontLists.hpp"
#include "HostileDocuments.hpp"
#include "ProgramRunner.hpp"
#include "XmpFixtures.hpp"

namespace {

struct Shape {
    std::string fileName;
    int baseCount;
    std::function<std::string(int count)> make;
};

std::string repeat(const std::string& text, int count)
{
    std::string repeated;
    repeated.reserve(text.size() * count);
    for (int i = 0; i < count; ++i)
        repeated += text;
    return repeated;
}

std::string bigEndian32(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string littleEndian(uint32_t value, int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text += static_cast<char>(value >> (8 * i));
    return text;
}

// A little-endian TIFF whose first IFD holds the packet (tag 700), then count SHORT entries of tags no
// reader knows (1000 onward).
std::string tiffOfEntries(const std::string& packet, int count)
{
    const uint32_t packetAt = 8 + 2 + 12 * (count + 1) + 4;
    std::string tiff = std::string("II*\0", 4) + littleEndian(8, 4) + littleEndian(count + 1, 2) + littleEndian(700, 2) +
                       littleEndian(1, 2) + littleEndian(static_cast<uint32_t>(packet.size()), 4) + littleEndian(packetAt, 4);
    for (int i = 0; i < count; ++i)
        tiff += littleEndian(1000 + i, 2) + littleEndian(3, 2) + littleEndian(1, 4) + littleEndian(0, 4);
    return tiff + littleEndian(0, 4) + packet;
}

const std::string kOneFont = "<xmpTPg:Fonts><rdf:Bag><rdf:li stFnt:fontName=\"Probe\" stFnt:fontType=\"Open Type\"/>"
                             "</rdf:Bag></xmpTPg:Fonts>";

// The one-font packet with count attributes on its rdf:Description.
std::string packetOfAttributes(int count)
{
    std::string packet = XmpPacket(kOneFont);
    const std::string about = "rdf:about=\"\"";
    return packet.insert(packet.find(about) + about.size(), ManyAttributes(count));
}

std::string subjects(const std::string& item, int count)
{
    return "<dc:subject xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><rdf:Bag>" + repeat(item, count) +
           "</rdf:Bag></dc:subject>";
}

std::string emptyPackets(int count)
{
    return repeat("<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><?xpacket end=\"w\"?>\n", count);
}

std::vector<Shape> shapes()
{
    static std::mt19937_64 random(20261218);
    return {
        // Packets, read whole by the sidecar handler.
        {"namespaces.xmp", 2500, [](int n) { return PacketOfNamespaces(n); }},
        {"list-items.xmp", 10000, [](int n) { return XmpPacket(kOneFont + subjects("<rdf:li>a</rdf:li>", n)); }},
        {"empty-list-items.xmp", 25000, [](int n) { return XmpPacket(kOneFont + subjects("<rdf:li/>", n)); }},
        {"attributes.xmp", 5000, [](int n) { return packetOfAttributes(n); }},
        // The densest elements there are, each in a namespace of a long name: every element of XML the toolkit
        // parses whole (packets, and the folder formats' side files) is a node holding its namespace's name.
        {"elements-in-a-namespace.xmp", 25000,
         [](int n) {
             std::string packet = XmpPacket(kOneFont + repeat("<a/>", n));
             const std::string about = "rdf:about=\"\"";
             return packet.insert(packet.find(about) + about.size(),
                                  " xmlns=\"http://ns.example.com/a-namespace-of-a-long-name-as-vendors-give/1.0/\"");
         }},
        {"nested-structs.xmp", 50, [](int n) { return XmpPacket(kOneFont + NestedStructs(n)); }},
        // Nested as deep as the parser takes (its cap is 512 elements), side by side.
        {"deep-structs.xmp", 20, [](int n) { return XmpPacket(kOneFont + repeat(NestedStructs(500), n)); }},
        // Attributes whose values hold a control character, which the parser's UTF-8 cleanup replaces.
        {"attributes-with-controls.xmp", 1000, [](int n) { return PacketOfAttributesWithControls(n); }},
        {"nested-arrays.xmp", 50,
         [](int n) {
             return XmpPacket("<xmpTPg:Fonts>" + repeat("<rdf:Bag><rdf:li>", n) + "x" + repeat("</rdf:li></rdf:Bag>", n) +
                              "</xmpTPg:Fonts>");
         }},
        {"fonts.xmp", 2500, [](int n) { return XmpPacket(FontsList(n)); }},
        {"font-records.xmp", 500, [](int n) { return XmpPacket(FontRecords(n, random)); }},
        // Packets found by scanning.
        {"namespace-declarations.bin", 2500, [](int n) { return PacketWithNamespaceDeclarations(n); }},
        {"attributes.dat", 25000, [](int n) { return "junk\n" + packetOfAttributes(n); }},
        {"comment.dat", 1 << 18,
         [](int n) {
             std::string packet = XmpPacket(kOneFont);
             packet.insert(packet.find("<rdf:RDF"), "<!--" + std::string(n, 'c') + "-->");
             return "junk\n" + packet;
         }},
        {"empty-packets.dat", 5000, [](int n) { return emptyPackets(n); }},
        {"packet-after-junk.dat", 1 << 20,
         [](int n) { return std::string(n, 'j') + XmpPacket(kOneFont); }},
        {"packets-in-postscript.ps", 1, [](int n) { return PostScriptOfPackets(n); }},
        {"docinfo-repeated.ps", 32, [](int n) { return PostScriptWithRepeatedDocInfo(n); }},
        {"docinfo-after-lines.ps", 256, [](int n) { return PostScriptWithDocInfoAfter(n); }},
        // Format handlers.
        {"namespace-declarations.svg", 2500, [](int n) { return SvgWithNamespaceDeclarations(n); }},
        {"attributes.svg", 25000,
         [](int n) {
             // On an element after the root, which the handler's format check reads whole.
             std::string svg = SvgOfManyDescriptions(1);
             svg.insert(svg.find("<desc/>"), "<g xmlns:tt=\"http://ns.orvella.com/meta/TypeTrace/\"" + ManyAttributes(n) + "/>");
             return svg;
         }},
        {"descriptions.svg", 10000, [](int n) { return SvgOfManyDescriptions(n); }},
        {"descriptions.svgz", 10000, [](int n) { return SvgzOfManyDescriptions(n); }},
        {"keywords.psd", 2500, [](int n) { return PsdWithKeywords(XmpPacket(kOneFont), n); }},
        {"stale-digest.psd", 4000,
         [](int n) { return PsdWithStaleIptcDigest(XmpPacket(kOneFont + subjects("<rdf:li>a</rdf:li>", n))); }},
        {"ixml-tracks.wav", 6250, [](int n) { return WavWithManyIxmlTracks(n); }},
        {"short-extensions.wmv", 2000, [](int n) { return AsfExtensionsShorterThanTheirHeader(n); }},
        {"header-objects.wmv", 125000, [](int n) { return AsfWithManyHeaderObjects(n); }},
        {"nested-objects.flv", 10000, [](int n) { return FlvWithNestedObjects(n); }},
        {"chained-arrays.flv", 5, [](int n) { return FlvWithChainedArrays(n); }},
        {"nested-user-data.mov", 1000, [](int n) { return MovieWithNestedUserData(XmpPacket(kOneFont), n); }},
        {"extended-xmp-claims.jpg", 500, [](int n) { return JpegWithExtendedXmpClaims(1000000, n); }},
        {"ifd-entries.tif", 2000, [](int n) { return tiffOfEntries(XmpPacket(kOneFont), n); }},
        {"oecf-table.tif", 4000,
         [](int n) {
             std::string namesAndValues;
             for (int i = 0; i < n; ++i)
                 namesAndValues += std::string("a\0", 2);
             return TiffWithExifTable(0x8828, XmpPacket(kOneFont),
                                      ExifTable(n, 1, namesAndValues + std::string(8 * n, '\0')));
         }},
        {"cfa-pattern.tif", 4000,
         [](int n) { return TiffWithExifTable(0xA302, XmpPacket(kOneFont), ExifTable(n, 1, std::string(n, '\0'))); }},
        {"device-settings.tif", 4000,
         [](int n) { return TiffWithExifTable(0xA40B, XmpPacket(kOneFont), ExifTable(1, 1, std::string(2 * n, '\0'))); }},
        {"subject-area.tif", 4000,
         [](int n) { return TiffWithExifTable(0x9214, XmpPacket(kOneFont), std::string(2 * n, '\1'), false, true); }},
        {"fill-bytes.jpg", 30000,
         [](int n) {
             const std::string jpeg = JpegWithRawPacket(XmpPacket(kOneFont));
             return jpeg.substr(0, 2) + std::string(n, '\xFF') + jpeg.substr(2);
         }},
        {"comment-segments.jpg", 5000,
         [](int n) {
             // After the start-of-image marker.
             const std::string jpeg = JpegWithRawPacket(XmpPacket(kOneFont));
             return jpeg.substr(0, 2) + repeat(std::string("\xFF\xFE\x00\x04hi", 6), n) + jpeg.substr(2);
         }},
        {"text-chunks.png", 5000,
         [](int n) {
             // After the signature and the header chunk.
             const std::string png = MinimalPng();
             return png.substr(0, 33) + repeat(PngChunk("tEXt", std::string("k\0v", 3)), n) + png.substr(33);
         }},
        {"free-boxes.mov", 5000,
         [](int n) {
             // After the 20-byte file type box.
             const std::string movie = MovieWithNestedUserData(XmpPacket(kOneFont), 0);
             return movie.substr(0, 20) + repeat(bigEndian32(8) + "free", n) + movie.substr(20);
         }},
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_shapes <folder> <scale>\n";
        return 2;
    }
    const std::string folder = argv[1];
    const int scale = std::stoi(argv[2]);
    for (const Shape& shape : shapes())
        WriteFile(folder + "/" + shape.fileName, shape.make(shape.baseCount * scale));
    return 0;
}
