// make_fuzz_seeds <folder> [<document>...]: writes one seed of the document fuzz target per format the
// project can build a document of: its first byte picks the extension (see DocumentExtensions.hpp), the
// rest is the document, with a packet listing a font and its record that the toolkit itself wrote where
// it can. Each document given (real files) becomes a seed too, under the extension of its name.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>

#include "DocumentExtensions.hpp"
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
    WriteFile(folder + "/" + name, ExtensionByte(extension) + bytes);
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

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::cerr << "usage: make_fuzz_seeds <folder> [<document>...]" << std::endl;
        return 2;
    }
    const std::string folder = argv[1];
    StartToolkit();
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
    for (int i = 2; i < argc; ++i)
        fromDocument(folder, argv[i], i - 1);
    return 0;
}
