// make_mac_tree <folder> <files> <macosx|beside> [file bytes]: a tree shaped like a zip made on a Mac, unzipped
// on Linux (macosx), or like a folder a Mac wrote to on a foreign file system (beside), into <folder> (made
// if missing). <files> files in folders of 100, ten folders to a parent, beneath Archive/:
//   Archive/Project 02/Set 027/file-002712.pdf
// each with a header as macOS writes it, at __MACOSX/Archive/Project 02/Set 027/._file-002712.pdf (macosx)
// or at Archive/Project 02/Set 027/._file-002712.pdf (beside); every folder, Archive/ included, has one too.
// A file holds 16 to 24 KB of pseudo-random bytes (fixed seed), or exactly [file bytes] when given (0: empty).
// The headers, as macOS writes them:
//   - Finder info of the file's type and creator, then the attribute block: com.apple.quarantine,
//     com.apple.metadata:_kMDItemUserTags (a binary plist of one tag), com.apple.lastuseddate#PS;
//   - the Finder-info entry padded to 3,760 bytes, so that with the 286-byte empty resource map the file
//     is 4,096 bytes, as most are; one file in ten has a resource fork of its own instead (a custom icon:
//     1.3 to 3.3 KiB, which ext4's 4 KiB of attributes a file still holds), after the padded entry;
//   - a folder's: the folder's Finder info, quarantine and a tag, and an empty resource fork entry.
// No dates entry: macOS leaves it out of the headers it writes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ContainerFixtures.hpp"

using namespace std::string_literals;

namespace {

constexpr int kFilesPerFolder = 100;
constexpr int kFoldersPerParent = 10;
constexpr uint32_t kFinderInfoOffset = 50;   // after the 26-byte header and two descriptors
constexpr size_t kPaddedFinderInfo = 3760;   // 50 + 3,760 + 286 = 4,096

std::mt19937_64 random64(20270103);

std::string randomBytes(size_t size)
{
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random64());
    return bytes;
}

std::string bigEndian(uint64_t value, int bytes)
{
    std::string text;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        text += static_cast<char>(value >> shift & 0xFF);
    return text;
}

std::string littleEndian(uint64_t value, int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text += static_cast<char>(value >> (8 * i) & 0xFF);
    return text;
}

// The Finder's tags as it stores them: a binary plist of an array of one string "<name>\n<colour>".
std::string tagList(const std::string& name, int colour)
{
    const std::string tag = name + "\n" + std::to_string(colour);
    // Objects at 8 (the array: one reference, to object 1) and 10 (the ASCII string).
    std::string plist = "bplist00" + std::string{'\xA1', '\x01'} + static_cast<char>(0x50 | tag.size()) + tag;
    const uint64_t offsetTable = plist.size();
    plist += std::string{'\x08', '\x0A'};
    // Trailer: six unused bytes, offset and reference sizes, object count, top object, offset table's place.
    return plist + std::string(6, '\0') + '\x01' + '\x01' + bigEndian(2, 8) + bigEndian(0, 8) +
           bigEndian(offsetTable, 8);
}

std::string quarantine(uint64_t n)
{
    char value[80];
    std::snprintf(value, sizeof value, "0083;%08llx;Safari;8F1B2C3D-%04llX-4B2A-9C3D-%012llX",
                  static_cast<unsigned long long>(0x65f1a2b3 + n), static_cast<unsigned long long>(n % 0x10000),
                  static_cast<unsigned long long>(n * 2654435761u % 0x1000000000000));
    return value;
}

// The last time the file was opened: seconds and nanoseconds, little-endian, as macOS stores it.
std::string lastUsed(uint64_t n)
{
    return littleEndian(1704067200 + n * 37, 8) + littleEndian(n * 1000003 % 1000000000, 8);
}

// A resource fork holding one custom icon ('icns', ID -16455) of iconBytes bytes: the 16-byte header
// (data at 256, map after the data), 240 reserved bytes, the data (length, then bytes), then the map
// (a copy of the header, handle, file reference, attributes, type-list and name-list offsets, the type
// list of one type with one reference).
std::string iconFork(size_t iconBytes)
{
    const std::string icon = "icns" + bigEndian(iconBytes, 4) + "is32" + bigEndian(iconBytes - 8, 4) +
                             randomBytes(iconBytes - 16);
    const std::string data = bigEndian(icon.size(), 4) + icon;
    const uint32_t mapLength = 28 + 2 + 8 + 12;
    const std::string header = bigEndian(256, 4) + bigEndian(256 + data.size(), 4) + bigEndian(data.size(), 4) +
                               bigEndian(mapLength, 4);
    const std::string typeList = bigEndian(0, 2) + "icns" + bigEndian(0, 2) + bigEndian(10, 2);
    const std::string reference = bigEndian(static_cast<uint16_t>(-16455), 2) + bigEndian(0xFFFF, 2) +
                                  bigEndian(0, 4) + bigEndian(0, 4);
    std::string fork = header + std::string(240, '\0') + data;
    return fork + header + std::string(8, '\0') + bigEndian(28, 2) + bigEndian(mapLength, 2) + typeList + reference;
}

// A header as macOS writes it: the Finder-info entry (with its attribute block) padded to 3,760 bytes,
// its block's total size set to the entry's end, then the resource fork.
std::string macHeader(const std::string& info32, const std::vector<Xattr>& attributes, const std::string& fork)
{
    std::string info = FinderInfoWithAttributes(info32, attributes, kFinderInfoOffset);
    if (info.size() < kPaddedFinderInfo)
        info.resize(kPaddedFinderInfo, '\0');
    const uint32_t forkOffset = kFinderInfoOffset + static_cast<uint32_t>(info.size());
    info.replace(34 + 8, 4, BigEndian32(forkOffset));
    return ContainerHeader(kDoubleFileHeader, kVersion2, 2).replace(8, 16, "Mac OS X        ") +
           Descriptor(9, kFinderInfoOffset, static_cast<uint32_t>(info.size())) +
           Descriptor(2, forkOffset, static_cast<uint32_t>(fork.size())) + info + fork;
}

struct Kind {
    const char* extension;
    const char* typeAndCreator;
};
constexpr Kind kKinds[] = {{"pdf", "PDF prvw"}, {"jpg", "JPEGprvw"}, {"txt", "TEXTttxt"}, {"mov", "MooVTVOD"}};
struct Tag {
    const char* name;
    int colour;
};
constexpr Tag kTags[] = {{"Red", 6}, {"Blue", 4}, {"Green", 2}, {"Important", 0}};

std::string fileHeader(uint64_t n, const Kind& kind, const std::string& emptyMap)
{
    // Finder flags: a colour label in one file of four.
    const std::string flags = n % 4 == 0 ? "\x00\x0C"s : "\0\0"s;
    const std::string info32 = kind.typeAndCreator + flags + std::string(22, '\0');
    const Tag& tag = kTags[n % 4];
    const std::vector<Xattr> attributes = {{"com.apple.quarantine", quarantine(n)},
                                           {"com.apple.metadata:_kMDItemUserTags", tagList(tag.name, tag.colour)},
                                           {"com.apple.lastuseddate#PS", lastUsed(n)}};
    return macHeader(info32, attributes, n % 10 == 7 ? iconFork(1024 + n % 2048) : emptyMap);
}

std::string folderHeader(uint64_t n)
{
    // A folder's Finder info: no type or creator; the flag "has been inited" (0x0100) and a location.
    const std::string info32 = std::string(8, '\0') + "\x01\x00"s + bigEndian(40 + n % 200, 2) +
                               bigEndian(60 + n % 300, 2) + std::string(18, '\0');
    const std::vector<Xattr> attributes = {{"com.apple.quarantine", quarantine(n)},
                                           {"com.apple.metadata:_kMDItemUserTags", tagList("Blue", 4)}};
    return macHeader(info32, attributes, "");
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || close(fd) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
}

class TreeWriter {
public:
    TreeWriter(std::filesystem::path top, bool macosx) : top_(std::move(top)), macosx_(macosx) {}

    // The header of <relative> (a path beneath the top), where the form puts it; its folder made first.
    void writeHeader(const std::filesystem::path& relative, const std::string& header) const
    {
        const std::filesystem::path folder = macosx_ ? top_ / "__MACOSX" / relative.parent_path()
                                                     : top_ / relative.parent_path();
        std::filesystem::create_directories(folder);
        writeFile(folder / ("._" + relative.filename().string()), header);
    }

    void makeFolder(const std::filesystem::path& relative, uint64_t n) const
    {
        std::filesystem::create_directories(top_ / relative);
        writeHeader(relative, folderHeader(n));
    }

    const std::filesystem::path& top() const { return top_; }

private:
    std::filesystem::path top_;
    bool macosx_;
};

std::string folderName(const char* word, int number, int width)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s %0*d", word, width, number);
    return name;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4 || argc > 5 || (argv[3] != "macosx"s && argv[3] != "beside"s)) {
        std::cerr << "usage: make_mac_tree <folder> <files> <macosx|beside> [file bytes]" << std::endl;
        return 2;
    }
    const long files = std::stol(argv[2]);
    // Below 0: sizes of 16 to 24 KB.
    const long fileBytes = argc == 5 ? std::stol(argv[4]) : -1;
    if (fileBytes > 65536) {
        std::cerr << "make_mac_tree: files of at most 65,536 bytes" << std::endl;
        return 2;
    }
    const TreeWriter tree(argv[1], argv[3] == "macosx"s);
    const std::string emptyMap = EmptyResourceMap();
    // Files are slices of one block: their bytes matter to no one, only their sizes.
    const std::string block = randomBytes(64 * 1024);

    const std::filesystem::path archive = "Archive";
    tree.makeFolder(archive, 0);
    uint64_t folders = 1;
    std::filesystem::path set;
    for (long i = 0; i < files; ++i) {
        const long folder = i / kFilesPerFolder;
        if (i % kFilesPerFolder == 0) {
            const std::filesystem::path project = archive / folderName("Project", folder / kFoldersPerParent, 2);
            if (folder % kFoldersPerParent == 0)
                tree.makeFolder(project, folders++);
            set = project / folderName("Set", folder, 3);
            tree.makeFolder(set, folders++);
        }
        const Kind& kind = kKinds[i % 4];
        char name[32];
        std::snprintf(name, sizeof name, "file-%06ld.%s", i, kind.extension);
        const size_t size = fileBytes >= 0 ? static_cast<size_t>(fileBytes) : 16000 + random64() % 8001;
        writeFile(tree.top() / set / name, block.substr(i * 7919 % (block.size() - size + 1), size));
        tree.writeHeader(set / name, fileHeader(i, kind, emptyMap));
    }
    std::cout << files << " files, " << folders << " folders, " << files + folders << " headers" << std::endl;
    return 0;
}
