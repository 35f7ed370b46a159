// Fuzzes the container decoder (table, attribute block, dates) with its invariants as assertions, then
// the whole decoding step into a scratch folder, once from a regular file and once from a pipe: both
// must end alike, and nothing may crash. Both of the program's processes run here, the decoding one on a
// thread, with the channel between them as in the program.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ContainerDecoder.hpp"
#include "DecodePlan.hpp"
#include "Forkmend.hpp"
#include "Utf8.hpp"

static void require(bool condition)
{
    if (!condition)
        std::abort();
}

static const std::string& scratchFolder()
{
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/fuzz-forkmend.XXXXXX";
        require(mkdtemp(pattern) != nullptr);
        folder = pattern;
    }
    return folder;
}

static bool inside(const EntryRange& range, uint64_t start, uint64_t end)
{
    return !range.present || (range.offset >= start && range.length <= end - range.offset);
}

static void checkDecoder(std::string_view bytes)
{
    ContainerLayout layout;
    if (UnpackContainer(bytes, bytes.size(), layout) != kUnpackOk)
        return;
    uint64_t tableEnd = 0;
    require(UnpackHeader(bytes, tableEnd) == kUnpackOk);
    for (const EntryRange* range : {&layout.dataFork, &layout.resourceFork, &layout.dates, &layout.finderInfo})
        require(inside(*range, tableEnd, bytes.size()));

    const EntryRange& info = layout.finderInfo;
    std::vector<PackedAttribute> attributes;
    if (info.length > kFinderInfoSize &&
        UnpackAttributes(bytes.substr(info.offset, info.length), info, attributes)) {
        for (const PackedAttribute& attribute : attributes) {
            require(!attribute.name.empty() && attribute.name.find('\0') == std::string_view::npos &&
                    isValidUtf8(attribute.name));
            require(attribute.length == 0 || inside({true, attribute.offset, attribute.length}, info.offset,
                                                    info.offset + info.length));
        }
    }
    if (layout.dates.length == kDatesSize) {
        const FileDates dates = UnpackDates(bytes.substr(layout.dates.offset, kDatesSize));
        require(!dates.modification || (*dates.modification >= 946684800 - 2147483648ll &&
                                        *dates.modification <= 946684800 + 2147483647ll));
    }
}

// Runs the decoding step on an input opened from path; gives the status and the output's bytes.
static int decode(const std::string& path, const std::string& output, std::string& written)
{
    InputFile input;
    require(OpenInput(path, input));
    int channel[2];
    require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) == 0);
    std::thread decoding([&] {
        DecodePlan(input, channel[1]);
        close(channel[1]);
    });
    bool planBroken = false;
    const int status = forkmendDecode(input, output, channel[0], planBroken);
    require(!planBroken);
    // The restoring side may stop reading early: the decoding side's sends then fail and it ends.
    shutdown(channel[0], SHUT_RDWR);
    decoding.join();
    close(channel[0]);
    require(status == 0 || status == -1 || (status <= -6 && status >= -13));
    std::ifstream in(output, std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    unlink(output.c_str());
    return status;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::ostringstream quiet;
    std::cout.rdbuf(quiet.rdbuf());
    quiet.str("");

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkDecoder(bytes);

    const std::string container = scratchFolder() + "/in.as", output = scratchFolder() + "/out";
    std::ofstream(container, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));
    std::string fromFile, fromPipe;
    const int fileStatus = decode(container, output, fromFile);

    // The same bytes through a pipe, when they fit in its buffer: read as a stream, they end alike.
    int ends[2];
    require(pipe(ends) == 0);
    if (size <= static_cast<size_t>(fcntl(ends[1], F_GETPIPE_SZ)) &&
        write(ends[1], bytes.data(), size) == static_cast<ssize_t>(size)) {
        close(ends[1]);
        const int pipeStatus = decode("/dev/fd/" + std::to_string(ends[0]), output, fromPipe);
        require(pipeStatus == fileStatus && fromPipe == fromFile);
    } else {
        close(ends[1]);
    }
    close(ends[0]);
    return 0;
}
