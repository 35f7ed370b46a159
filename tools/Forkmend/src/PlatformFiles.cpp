#include "PlatformFiles.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

InputFile::~InputFile()
{
    if (mapping != nullptr)
        munmap(mapping, bytes.size());
    if (descriptor >= 0)
        close(descriptor);
}

bool ReadWholeFile(const std::string& path, InputFile& file)
{
    file.descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.descriptor < 0)
        return false;
    struct stat status;
    if (fstat(file.descriptor, &status) != 0 || S_ISDIR(status.st_mode))
        return false;

    if (S_ISREG(status.st_mode)) {
        if (status.st_size == 0)
            return true;
        const size_t size = static_cast<size_t>(status.st_size);
        void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.descriptor, 0);
        if (mapping == MAP_FAILED)
            return false;
        file.mapping = mapping;
        file.bytes = std::string_view(static_cast<const char*>(mapping), size);
        return true;
    }

    char chunk[65536];
    for (;;) {
        const ssize_t got = read(file.descriptor, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        file.buffer.append(chunk, static_cast<size_t>(got));
    }
    file.bytes = file.buffer;
    return true;
}

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t code = 0, minimum = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i - 1 < extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
        if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

// Lets the kernel move the bytes file to file where it can; a plain write carries on from wherever
// that stops (other file systems, descriptors that are not files, input held in memory).
static bool copyRange(int output, const InputFile& input, uint64_t offset, uint64_t length)
{
    uint64_t done = 0;
#ifdef __linux__
    if (input.mapping != nullptr) {
        while (done < length) {
            loff_t from = static_cast<loff_t>(offset + done);
            const ssize_t moved = copy_file_range(input.descriptor, &from, output, nullptr, length - done, 0);
            if (moved <= 0)
                break;
            done += static_cast<uint64_t>(moved);
        }
    }
#endif
    while (done < length) {
        const ssize_t written = write(output, input.bytes.data() + offset + done, length - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<uint64_t>(written);
    }
    return true;
}

bool CreateFileWithContents(const std::string& path, const InputFile& input, uint64_t offset, uint64_t length)
{
    if (offset > input.bytes.size() || length > input.bytes.size() - offset)
        return false;
    const int output = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (output < 0)
        return false;
    const bool written = copyRange(output, input, offset, length);
    const bool closed = close(output) == 0;
    return written && closed;
}

bool SetExtendedAttribute(const std::string& path, const std::string& name, const void* value, size_t size)
{
#ifdef __APPLE__
    return setxattr(path.c_str(), name.c_str(), value, size, 0, XATTR_NOFOLLOW) == 0;
#else
    return lsetxattr(path.c_str(), ("user." + name).c_str(), value, size, 0) == 0;
#endif
}
