// make_corpus <folder>: the benchmark corpus, from a fixed seed, into an existing folder.
//   small.jpg            about 20 KB, XMP with 3 fonts and 3 font-identification records
//   jpegs/0000..0999.jpg 1,000 copies of it
//   tail-100M.bin        100 MiB of pseudo-random bytes with an XMP packet at the very end
//   tail-1G.bin          the same at 1 GiB
//   slugs-1000.xmp       a packet with 1,000 font-identification records
//   slugs-10000.xmp      the same with 10,000
//   nested-10000.xmp     a hostile packet: a fonts list of arrays nested 10,000 deep
//   packets-16M.dat      16 MiB of empty packets back to back, found by packet scanning
//   fork-100M.as         container: 32-byte Finder info, 2 KiB resource fork, then a 100 MiB data fork
//   fork-1G.as           the same with a 1 GiB data fork

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "ContainerFixtures.hpp"
#include "FontLists.hpp"
#include "HostileDocuments.hpp"
#include "ProgramRunner.hpp"
#include "Xmp.hpp"
#include "XmpFixtures.hpp"

static std::mt19937_64 random64(20261216);

static std::string RandomBytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t value = random64();
        for (int k = 0; k < 8; ++k)
            bytes[i + k] = static_cast<char>(value >> (8 * k));
    }
    return bytes;
}

// Writes head, then size bytes of a repeated pseudo-random block, then tail, without holding it all.
static void WriteLarge(const std::string& path, const std::string& head, uint64_t size, const std::string& tail)
{
    const std::string block = RandomBytes(1 << 20);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << head;
    for (uint64_t done = 0; done < size; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min<uint64_t>(block.size(), size - done)));
    out << tail;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

static void LargeContainer(const std::string& path, uint64_t dataForkSize)
{
    const std::string finderInfo = "TEXTttxt" + std::string(24, '\0');
    const std::string resourceFork = RandomBytes(2048);
    const uint32_t tableEnd = 26 + 3 * 12;
    const std::string head = ContainerHeader(kSingleFile, kVersion2, 3) + Descriptor(9, tableEnd, 32) +
                             Descriptor(2, tableEnd + 32, 2048) +
                             Descriptor(1, tableEnd + 32 + 2048, static_cast<uint32_t>(dataForkSize)) + finderInfo +
                             resourceFork;
    WriteLarge(path, head, dataForkSize, "");
}

// A container whose one entry (of the given ID) is 4 GiB - 1 bytes of hole.
static void SparseContainer(const std::string& path, uint32_t id)
{
    WriteFile(path, ContainerHeader(kSingleFile, kVersion2, 1) + Descriptor(id, 38, 0xFFFFFFFF));
    std::filesystem::resize_file(path, 38 + 0xFFFFFFFFull);
}

static std::string XmpWithAttributes(int count)
{
    std::string packet = XmpPacket(FontRecords(3, random64));
    packet.insert(packet.find(">", packet.find("<rdf:Description")), ManyAttributes(count));
    return packet;
}

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: make_corpus <folder>" << std::endl;
        return 2;
    }
    const std::string folder = argv[1];
    try {
        StartToolkit();
        // A comment segment brings the image to about 20 KB.
        const std::string comment = RandomBytes(16000);
        std::string jpeg = MinimalJpeg();
        jpeg.insert(2, std::string("\xFF\xFE", 2) + static_cast<char>((comment.size() + 2) >> 8) +
                           static_cast<char>((comment.size() + 2) & 0xFF) + comment);
        WriteFile(folder + "/small.jpg", jpeg);
        EmbedXmp(folder + "/small.jpg", XmpPacket(FontsList(3) + FontRecords(3, random64)));
        const std::string small = ReadFile(folder + "/small.jpg");
        mkdir((folder + "/jpegs").c_str(), 0755);
        for (int i = 0; i < 1000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/jpegs/%04d.jpg", i);
            WriteFile(folder + name, small);
        }

        const std::string tailPacket = "\n" + XmpPacket(FontsList(3) + FontRecords(3, random64)) + "\n";
        WriteLarge(folder + "/tail-100M.bin", "", 100ull << 20, tailPacket);
        WriteLarge(folder + "/tail-1G.bin", "", 1ull << 30, tailPacket);

        std::string packets;
        const std::string empty = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><?xpacket end=\"w\"?>\n";
        while (packets.size() + empty.size() <= (16u << 20))
            packets += empty;
        WriteFile(folder + "/packets-16M.dat", packets);
        WriteFile(folder + "/slugs-1000.xmp", XmpPacket(FontRecords(1000, random64)));
        WriteFile(folder + "/slugs-10000.xmp", XmpPacket(FontRecords(10000, random64)));

        std::string nested;
        for (int i = 0; i < 10000; ++i)
            nested += "<rdf:Bag><rdf:li>";
        nested += "x";
        for (int i = 0; i < 10000; ++i)
            nested += "</rdf:li></rdf:Bag>";
        WriteFile(folder + "/nested-10000.xmp", XmpPacket("<xmpTPg:Fonts>" + nested + "</xmpTPg:Fonts>"));

        LargeContainer(folder + "/fork-100M.as", 100ull << 20);
        LargeContainer(folder + "/fork-1G.as", 1ull << 30);
        // Entries of 4 GiB - 1 that are holes: a container that declares more than memory should hold.
        SparseContainer(folder + "/resource-4G.as", 2);
        SparseContainer(folder + "/finderinfo-4G.as", 9);

        // Hostile documents for the toolkit: siblings by the hundred thousand, a decompression bomb.
        WriteFile(folder + "/attributes-50000.xmp", XmpWithAttributes(50000));
        WriteFile(folder + "/attributes-200000.xmp", XmpWithAttributes(200000));
        WriteFile(folder + "/bomb-1G.swf", CompressedSwf("", (1u << 30) - 64, 0xFFFFFFFFu));
    } catch (XMP_Error& error) {
        std::cerr << "make_corpus: " << error.GetErrMsg() << std::endl;
        return 1;
    } catch (std::exception& error) {
        std::cerr << "make_corpus: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
