#include "PlatformFiles.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <new>

#ifdef __linux__
#include <linux/limits.h>
const uint64_t kLargestAttributeValue = XATTR_SIZE_MAX;
#else
const uint64_t kLargestAttributeValue = UINT64_MAX;
#endif

namespace {

constexpr size_t kChunk = 1 << 20;   // measured against 128 and 256 KiB: the fewest calls, memory still flat

#ifdef MAP_POPULATE
constexpr int kPresent = MAP_POPULATE;
#else
constexpr int kPresent = 0;
#endif

// The block a copy goes through. Its pages are made present by the kernel in one call, not one fault
// each as the first pread writes them: a 1 MiB block cost 256 faults, more than the rest of the run.
class CopyBlock {
public:
    CopyBlock() : bytes(mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | kPresent, -1, 0))
    {
        if (bytes == MAP_FAILED)
            throw std::bad_alloc();
    }
    ~CopyBlock() { munmap(bytes, kChunk); }
    CopyBlock(const CopyBlock&) = delete;
    CopyBlock& operator=(const CopyBlock&) = delete;
    char* Data() const { return static_cast<char*>(bytes); }

private:
    void* bytes;
};

// pread until length bytes arrived or the file ends; the count read, or -1.
ssize_t preadFully(int descriptor, char* into, size_t length, uint64_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(descriptor, into + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool writeFully(int output, const char* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(output, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

InputFile::~InputFile()
{
    if (descriptor >= 0)
        close(descriptor);
}

bool OpenInput(const std::string& path, InputFile& input)
{
    input.descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (input.descriptor < 0)
        return false;
    struct stat status;
    if (fstat(input.descriptor, &status) != 0 || S_ISDIR(status.st_mode))
        return false;
    input.stream = !S_ISREG(status.st_mode) || status.st_size == 0;
    input.size = input.stream ? 0 : static_cast<uint64_t>(status.st_size);
    return true;
}

bool ReadUpTo(InputFile& input, uint64_t end)
{
    if (!input.stream)
        return true;
    char chunk[65536];
    while (input.buffer.size() < end) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(end - input.buffer.size(), sizeof chunk));
        const ssize_t got = read(input.descriptor, chunk, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        input.buffer.append(chunk, static_cast<size_t>(got));
    }
    input.size = input.buffer.size();
    return true;
}

bool ReadRange(const InputFile& input, uint64_t offset, uint64_t length, std::string& bytes)
{
    bytes.clear();
    if (offset > input.size || length > input.size - offset)
        return false;
    if (input.stream) {
        bytes = input.buffer.substr(offset, length);
        return true;
    }
    bytes.resize(length);
    return preadFully(input.descriptor, bytes.data(), length, offset) == static_cast<ssize_t>(length);
}

int CreateOutputFile(const std::string& path)
{
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// Lets the kernel move the bytes file to file when the data fork starts on a page boundary, where it can
// share blocks or move whole pages (the output starts at 0: source and destination then lie alike within
// their pages); pread and write carry on from wherever that stops (other file systems, kernels without
// it). From any other offset the kernel's copy (copy_file_range or sendfile, one path in the kernel) is
// slower than reads and writes of a block, so those do it all. A stream's bytes are already in memory.
bool CopyRange(const InputFile& input, uint64_t offset, uint64_t length, int output)
{
    if (offset > input.size || length > input.size - offset)
        return false;
    if (input.stream)
        return writeFully(output, input.buffer.data() + offset, length);

    uint64_t done = 0;
#ifdef __linux__
    const long pageSize = sysconf(_SC_PAGESIZE);
    while (pageSize > 0 && offset % static_cast<uint64_t>(pageSize) == 0 && done < length) {
        loff_t from = static_cast<loff_t>(offset + done);
        const ssize_t moved = copy_file_range(input.descriptor, &from, output, nullptr, length - done, 0);
        if (moved <= 0)
            break;
        done += static_cast<uint64_t>(moved);
    }
#endif
    if (done == length)
        return true;
    const CopyBlock block;
    while (done < length) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(length - done, kChunk));
        // Short: the container shrank since it was opened.
        if (preadFully(input.descriptor, block.Data(), size, offset + done) != static_cast<ssize_t>(size) ||
            !writeFully(output, block.Data(), size))
            return false;
        done += size;
    }
    return true;
}

bool WriteAll(int output, std::string_view bytes)
{
    return writeFully(output, bytes.data(), bytes.size());
}

bool SetExtendedAttribute(int output, std::string_view name, std::string_view value)
{
#ifdef __APPLE__
    return fsetxattr(output, std::string(name).c_str(), value.data(), value.size(), 0, 0) == 0;
#else
    return fsetxattr(output, ("user." + std::string(name)).c_str(), value.data(), value.size(), 0) == 0;
#endif
}

bool SetFileTimes(int output, std::optional<int64_t> modification, std::optional<int64_t> access)
{
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (access)
        times[0] = {static_cast<time_t>(*access), 0};
    if (modification)
        times[1] = {static_cast<time_t>(*modification), 0};
    return futimens(output, times) == 0;
}

bool CloseOutputFile(int output)
{
    return close(output) == 0;
}
