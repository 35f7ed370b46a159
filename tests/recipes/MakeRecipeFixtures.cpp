// make_recipe_fixtures: the documents and header files the recipe tests put into their trees.
//   jpeg <path> [font...]        a JPEG whose XMP (written by the toolkit) lists the fonts, each with its record
//   packet <path> [font...]      the same packet as text in a PDF-like file, found by packet scanning
//   slug-not-array <path> [font...]
//                                a PDF-like file listing the fonts whose records are a plain value: the
//                                program stops half-way through its report (249)
//   double <path> [--info HEX] [--attr NAME HEX]... [--fork HEX] [--dates MTIME ATIME]
//                                an AppleDouble header file laid out as macOS writes `._name` files (filler
//                                "Mac OS X", the Finder info with its attribute block, the resource fork
//                                last); --dates adds a dates entry (times in seconds since 1970, UTC)
//   empty-fork                   prints the hex of the empty resource map macOS writes for a file without one
// Values are given in hex so that a test states the exact bytes it then expects back.

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "ContainerFixtures.hpp"
#include "Escape.hpp"
#include "ProgramRunner.hpp"
#include "Xmp.hpp"
#include "XmpFixtures.hpp"

static std::string FromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw std::runtime_error("odd number of hex digits: " + hex);
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

static std::string ToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes)
        hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

static std::string FontsBody(const std::vector<std::string>& fonts, bool recordsAsArray)
{
    std::string list = "<xmpTPg:Fonts><rdf:Bag>";
    std::string records = "<tt:slug><rdf:Seq>";
    for (const std::string& font : fonts) {
        const std::string name = escape(font);
        const std::string family = escape(font.substr(0, font.find('-')));
        list += "<rdf:li rdf:parseType=\"Resource\"><stFnt:fontName>" + name + "</stFnt:fontName><stFnt:fontFamily>" +
                family + "</stFnt:fontFamily><stFnt:fontType>Open Type</stFnt:fontType></rdf:li>";
        records += "<rdf:li rdf:parseType=\"Resource\"><tt:PostScriptName>" + name +
                   "</tt:PostScriptName><tt:Family>" + family + "</tt:Family><tt:Version>1.0</tt:Version></rdf:li>";
    }
    list += "</rdf:Bag></xmpTPg:Fonts>\n";
    if (!recordsAsArray)
        return list + "<tt:slug>not a list</tt:slug>";
    return fonts.empty() ? list : list + records + "</rdf:Seq></tt:slug>";
}

static std::string PdfLike(const std::string& packet)
{
    return "%PDF-1.4\n% a page description would stand here\n" + packet + "\n%%EOF\n";
}

// Entries 9 (Finder info and attribute block), 8 (dates) if given, then 2 (resource fork), as macOS orders
// them: the fork last, so that it can grow.
static std::string HeaderFile(const std::string& info, const std::vector<Xattr>& attributes,
                              const std::string* fork, const std::string* dates)
{
    const uint16_t count = static_cast<uint16_t>(1 + (fork != nullptr) + (dates != nullptr));
    const uint32_t infoOffset = 26 + 12 * count;
    const std::string infoEntry = attributes.empty() ? info : FinderInfoWithAttributes(info, attributes, infoOffset);
    std::string table = Descriptor(9, infoOffset, static_cast<uint32_t>(infoEntry.size()));
    std::string data = infoEntry;
    if (dates != nullptr) {
        table += Descriptor(8, infoOffset + static_cast<uint32_t>(data.size()), 16);
        data += *dates;
    }
    if (fork != nullptr) {
        table += Descriptor(2, infoOffset + static_cast<uint32_t>(data.size()), static_cast<uint32_t>(fork->size()));
        data += *fork;
    }
    std::string header = ContainerHeader(kDoubleFileHeader, kVersion2, count);
    header.replace(8, 16, "Mac OS X        ");
    return header + table + data;
}

static int Double(const std::string& path, const std::vector<std::string>& arguments)
{
    std::string info(32, '\0');
    std::vector<Xattr> attributes;
    std::string fork, dates;
    bool hasFork = false, hasDates = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const size_t left = arguments.size() - i - 1;
        if (option == "--info" && left >= 1) {
            info = FromHex(arguments[++i]);
        } else if (option == "--attr" && left >= 2) {
            attributes.push_back({arguments[i + 1], FromHex(arguments[i + 2])});
            i += 2;
        } else if (option == "--fork" && left >= 1) {
            fork = FromHex(arguments[++i]);
            hasFork = true;
        } else if (option == "--dates" && left >= 2) {
            // The entry counts from 2000-01-01 00:00:00 UTC.
            const auto since2000 = [](const std::string& unix) { return static_cast<uint32_t>(std::stoll(unix) - 946684800); };
            const uint32_t modified = since2000(arguments[i + 1]), accessed = since2000(arguments[i + 2]);
            dates = DatesEntry(modified, modified, 0x80000000u, accessed);
            hasDates = true;
            i += 2;
        } else {
            std::cerr << "make_recipe_fixtures: unexpected argument " << option << std::endl;
            return 2;
        }
    }
    WriteFile(path, HeaderFile(info, attributes, hasFork ? &fork : nullptr, hasDates ? &dates : nullptr));
    return 0;
}

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == "empty-fork") {
        std::cout << ToHex(EmptyResourceMap()) << std::endl;
        return 0;
    }
    if (arguments.size() < 2) {
        std::cerr << "usage: make_recipe_fixtures jpeg|packet|slug-not-array|double <path> ... | empty-fork" << std::endl;
        return 2;
    }
    const std::string& kind = arguments[0];
    const std::string& path = arguments[1];
    const std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
    try {
        if (kind == "double")
            return Double(path, rest);
        if (kind == "packet") {
            WriteFile(path, PdfLike(XmpPacket(FontsBody(rest, true))));
        } else if (kind == "slug-not-array") {
            WriteFile(path, PdfLike(XmpPacket(FontsBody(rest, false))));
        } else if (kind == "jpeg") {
            StartToolkit();
            WriteFile(path, MinimalJpeg());
            EmbedXmp(path, XmpPacket(FontsBody(rest, true)));
        } else {
            std::cerr << "make_recipe_fixtures: unknown kind " << kind << std::endl;
            return 2;
        }
    } catch (XMP_Error& error) {
        std::cerr << "make_recipe_fixtures: " << error.GetErrMsg() << std::endl;
        return 1;
    } catch (std::exception& error) {
        std::cerr << "make_recipe_fixtures: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
