// make_fuzz_seeds <folder> [<document>...]: writes one seed of the document fuzz target per format the
// project can build a document of: its first byte picks the extension (see DocumentExtensions.hpp), the
// rest is the document, with a packet listing a font and its record that the toolkit itself wrote where
// it can. Each document given (real files) becomes a seed too, under the extension of its name.
// make_fuzz_seeds --folders <folder>: one seed of the folder fuzz target per layout (FolderLayouts.hpp),
// its files holding what the handler reads: clip and side files, and the sidecar with the packet.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>

#include "DocumentExtensions.hpp"
#include "FolderLayouts.hpp"
#include "HostileDocuments.hpp"
#include "ProgramRunner.hpp"
#include "Xmp.hpp"
#include "XmpFixtures.hpp"

namespace {

const std::string kBody = "<xmpTPg:Fonts><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
                          "<stFnt:fontName>SampleSans-Bold</stFnt:fontName></rdf:li></rdf:Bag></xmpTPg:Fonts>"
                          "<tt:slug><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><tt:PostScriptName>SampleSans-Bold"
                          "</tt:PostScriptName><tt:Family>Sample Sans</tt:Family></rdf:li></rdf:Seq></tt:slug>";

void seed(const std::string& folder, const std::string& name, const std::string& extension, const std::string& bytes)
{
    const std::string byte = ExtensionByte(extension);
    if (byte.empty())
        std::cerr << "make_fuzz_seeds: no " << name << " seed: the toolkit knows no " << extension << std::endl;
    else
        WriteFile(folder + "/" + name, byte + bytes);
}

// A real document as a seed, when the toolkit's table knows its extension (in any case).
void fromDocument(const std::string& folder, const std::string& path, int number)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return;
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!ExtensionByte(extension).empty())
        seed(folder, "real-" + std::to_string(number) + extension, extension, ReadFile(path));
}

// An image the toolkit writes the packet into through its own handler; nothing when it cannot.
void embedded(const std::string& folder, const std::string& name, const std::string& extension,
              const std::string& image)
{
    const std::string scratch = folder + "/scratch-" + name;
    WriteFile(scratch, image);
    try {
        EmbedXmp(scratch, XmpPacket(kBody));
        seed(folder, name, extension, ReadFile(scratch));
    } catch (XMP_Error& error) {
        std::cerr << "make_fuzz_seeds: no " << name << " seed: " << error.GetErrMsg() << std::endl;
    }
    unlink(scratch.c_str());
}

std::string littleEndian32(uint32_t value)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>(value >> shift & 0xFF);
    return bytes;
}

// A seed of the folder target: the layout's byte, then the contents of its files in order.
void folderSeed(const std::string& folder, const std::string& layout, const std::vector<std::string>& contents)
{
    std::string bytes = LayoutByte(layout);
    for (size_t i = 0; i < contents.size(); ++i)
        bytes += (i == 0 ? "" : kPartSeparator) + contents[i];
    WriteFile(folder + "/folder-" + layout, bytes);
}

void folderSeeds(const std::string& folder)
{
    const std::string sidecar = XmpPacket(kBody);
    const std::string p2Clip =
        "<?xml version=\"1.0\"?>\n<P2Main xmlns=\"urn:schemas-Professional-Plug-in:P2:ClipMetadata:v3.1\">"
        "<ClipContent><ClipName>T</ClipName><GlobalClipID>ID1</GlobalClipID><Duration>100</Duration>"
        "<EditUnit>1001/30000</EditUnit><EssenceList><Video><FrameRate>29.97i</FrameRate>"
        "<StartTimecode>01:00:00:00</StartTimecode></Video></EssenceList><ClipMetadata><UserClipName>T</UserClipName>"
        "<Access><Creator>C</Creator><CreationDate>2024-05-06T12:30:15+00:00</CreationDate></Access>"
        "<Shoot><Location><Altitude>10</Altitude><Latitude>1.5</Latitude><Longitude>2.5</Longitude></Location>"
        "</Shoot></ClipMetadata></ClipContent></P2Main>\n";
    const std::string nrt =
        "<?xml version=\"1.0\"?>\n<NonRealTimeMeta xmlns=\"urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.00\">"
        "<TargetMaterial umidRef=\"urn:clip\"/><Duration value=\"100\"/><CreationDate value=\"2024-05-06T12:30:15Z\"/>"
        "<LtcChangeTable tcFps=\"30\"><LtcChange frameCount=\"0\" value=\"00000001\" status=\"increment\"/>"
        "</LtcChangeTable><Device manufacturer=\"M\" modelName=\"N\"/><Title usAscii=\"T\"/></NonRealTimeMeta>\n";
    const std::string mediaPro =
        "<?xml version=\"1.0\"?>\n<MediaProfile xmlns=\"http://xmlns.sony.net/pro/metadata/mediaprofile\"><Contents>"
        "<Material uri=\"./TAKR/T0001/T0001.SMI\" umid=\"urn:clip\" title=\"T\"><Component uri=\"./CLPR/C0001/C0001.MP4\"/>"
        "</Material><Material uri=\"./Clip/C0001.MXF\" umid=\"urn:clip\" title=\"T\"/></Contents></MediaProfile>\n";
    // The index: its header (valid, 29.97 frames, a count of one block), then a block for the clip's date.
    const std::string index = std::string("SHDV\0\0\0\0\x01\0\x84\x20", 12) + "0001" +
                              std::string("DT\x07\x08\x06\x10\x37\x37\0\0\0\x10\0\0\x05\xDC", 16);
    folderSeed(folder, "p2", {p2Clip, sidecar, ""});
    folderSeed(folder, "xdcam-fam", {nrt, sidecar, mediaPro, "", "", ""});
    folderSeed(folder, "xdcam-sam", {nrt, sidecar, "", "", ""});
    folderSeed(folder, "xdcam-ex", {nrt, sidecar, mediaPro, nrt, "", ""});
    folderSeed(folder, "sony-hdv", {sidecar, index, ""});
    folderSeed(folder, "mpeg2-sidecar", {sidecar, ""});
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || (std::string(argv[1]) == "--folders" && argc != 3)) {
        std::cerr << "usage: make_fuzz_seeds <folder> [<document>...] | make_fuzz_seeds --folders <folder>"
                  << std::endl;
        return 2;
    }
    StartToolkit();
    if (std::string(argv[1]) == "--folders") {
        folderSeeds(argv[2]);
        return 0;
    }
    const std::string folder = argv[1];
    const std::string packet = XmpPacket(kBody);
    embedded(folder, "jpeg", ".jpg", MinimalJpeg());
    embedded(folder, "png", ".png", MinimalPng());
    embedded(folder, "tiff", ".tif", MinimalTiff());
    // GIF89a, 1x1, a two-colour table, one image with one pixel, trailer.
    embedded(folder, "gif", ".gif",
             std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF"
                         "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 35));
    // RIFF WAVE: PCM, mono, 8 kHz, 8 bits, two samples.
    const std::string fmt = std::string("fmt ") + littleEndian32(16) +
                            std::string("\x01\x00\x01\x00", 4) + littleEndian32(8000) + littleEndian32(8000) +
                            std::string("\x01\x00\x08\x00", 4);
    const std::string samples = std::string("data") + littleEndian32(2) + std::string("\x80\x80", 2);
    embedded(folder, "wav", ".wav", "RIFF" + littleEndian32(static_cast<uint32_t>(4 + fmt.size() + samples.size())) +
                                      "WAVE" + fmt + samples);
    seed(folder, "svg", ".svg",
         "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\">\n<metadata>" +
             packet + "</metadata>\n</svg>\n");
    seed(folder, "ps", ".ps", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1 1\n%%EndComments\n" + packet + "\n%%EOF\n");
    seed(folder, "pdf", ".pdf", "%PDF-1.4\n" + packet + "\n%%EOF\n");
    seed(folder, "xmp", ".xml", packet);
    seed(folder, "dat", ".dat", "junk " + packet + " junk");
    // Formats the real documents do not bring, from the builders of the hostile-document rows (their sound forms).
    seed(folder, "idml", ".idml", UcfPackage(packet));
    seed(folder, "swf", ".swf", CompressedSwf(packet));
    seed(folder, "flv", ".flv", Flv(packet, static_cast<uint16_t>(packet.size())));
    seed(folder, "indd", ".indd", InDesignWithXmpStreamLength());
    seed(folder, "mov", ".mov", MovieWithNestedUserData(packet, 2));
    seed(folder, "svgz", ".svg", SvgzOfTwoMembers(packet));
    seed(folder, "avi", ".avi", AviWithInfoList());
    seed(folder, "psd", ".psd", PsdWithKeywords(packet, 3));
    seed(folder, "mp3", ".mp3", Mp3WithExtendedHeader(4));
    seed(folder, "tif-gps", ".tif", TiffWithGpsTimeStamp(packet, std::string("2024:05:06\0", 11)));
    for (int i = 2; i < argc; ++i)
        fromDocument(folder, argv[i], i - 1);
    return 0;
}
