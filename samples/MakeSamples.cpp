// make_samples <folder>: writes the demo inputs into an existing folder:
//   fonts.jpg     a JPEG whose XMP (written by the toolkit) lists three fonts and their three records
//   fonts.pdf     the same packet in a PDF-like text file, found by packet scanning
//   fonts.xmp     the packet alone
//   letter.as     an AppleSingle container: a text data fork, 32 bytes of Finder info, a small resource fork
//   ._report.txt  an AppleDouble header file as macOS writes it beside report.txt: Finder info, extended
//                 attributes (quarantine, a Finder tag, a Finder comment) and an empty resource map

#include <iostream>
#include <string>

#include "ContainerFixtures.hpp"
#include "Escape.hpp"
#include "ProgramRunner.hpp"
#include "Xmp.hpp"
#include "XmpFixtures.hpp"

static std::string FontsAndRecords()
{
    const std::string fonts[3][4] = {{"SampleSans-Regular", "Sample Sans", "Regular", "SampleSans-Regular.otf"},
                                     {"SampleSans-Bold", "Sample Sans", "Bold", "SampleSans-Bold.otf"},
                                     {"Quill&Co-Italic", "Quill & Co", "Italic", "QuillCo-Italic.ttf"}};
    std::string list = "<xmpTPg:Fonts><rdf:Bag>";
    std::string records = "<tt:slug><rdf:Seq>";
    int size = 41000;
    for (const auto& font : fonts) {
        size += 1234;
        const std::string name = escape(font[0]), family = escape(font[1]);
        list += "<rdf:li rdf:parseType=\"Resource\"><stFnt:fontName>" + name + "</stFnt:fontName><stFnt:fontFamily>" +
                family + "</stFnt:fontFamily><stFnt:fontFace>" + font[2] +
                "</stFnt:fontFace><stFnt:fontType>Open Type</stFnt:fontType><stFnt:fontFileName>" + font[3] +
                "</stFnt:fontFileName></rdf:li>";
        records += "<rdf:li rdf:parseType=\"Resource\"><tt:PostScriptName>" + name + "</tt:PostScriptName><tt:Family>" +
                   family + "</tt:Family><tt:Foundry>Orvella Type</tt:Foundry><tt:FontKind>OpenType CFF</tt:FontKind>"
                   "<tt:Version>1.002</tt:Version><tt:OutlineFileSize>" + std::to_string(size) +
                   "</tt:OutlineFileSize><tt:Checksum>" + std::to_string(size * 7919 % 100000) +
                   "</tt:Checksum></rdf:li>";
    }
    return list + "</rdf:Bag></xmpTPg:Fonts>\n" + records + "</rdf:Seq></tt:slug>";
}

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: make_samples <folder>" << std::endl;
        return 2;
    }
    const std::string folder = argv[1];
    try {
        StartToolkit();
        const std::string packet = XmpPacket(FontsAndRecords());
        WriteFile(folder + "/fonts.jpg", MinimalJpeg());
        EmbedXmp(folder + "/fonts.jpg", packet);
        WriteFile(folder + "/fonts.xmp", packet);
        WriteFile(folder + "/fonts.pdf", "%PDF-1.4\n% a page description would stand here\n" + packet + "\n%%EOF\n");

        const std::string finderInfo = std::string("TEXTttxt", 8) + std::string(24, '\0');
        WriteFile(folder + "/letter.as",
                  PackContainer({{3, "letter.txt"},
                                 {9, finderInfo},
                                 {2, std::string("\0\0\1\0\0\0\1\0 a tiny resource fork", 29)},
                                 {1, "Dear reader,\nthis text was the data fork of a Macintosh file.\n"}}));
        const std::string tag = std::string("bplist00\xA1\x01UGreen\n2\x08\x0A") + std::string(14, '\0');
        const std::string comment = std::string("bplist00_\x10\x0E" "draft, see Ann\x08") + std::string(14, '\0');
        WriteFile(folder + "/._report.txt",
                  MacOsHeaderFile(finderInfo,
                                  {{"com.apple.quarantine", "0083;6579c0de;Mail;"},
                                   {"com.apple.metadata:_kMDItemUserTags", tag},
                                   {"com.apple.metadata:kMDItemFinderComment", comment}},
                                  EmptyResourceMap()));
    } catch (XMP_Error& error) {
        std::cerr << "make_samples: " << error.GetErrMsg() << std::endl;
        return 1;
    } catch (std::exception& error) {
        std::cerr << "make_samples: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
