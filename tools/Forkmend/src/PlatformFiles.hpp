// The few file-system operations the command needs, in place of the platform framework it was first
// written against: reading the input at given positions, exclusive output creation, extended
// attributes and file times set on the open output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The input container. A regular file is read where the decoder asks, with pread, so whatever another
// process does to it can only make a read come back short. Anything else (a pipe, a device, a socket,
// or a file whose size reads 0, as in /proc) is a stream: read in order, only as far as asked, and
// held in memory.
struct InputFile {
    int descriptor = -1;
    bool stream = false;
    uint64_t size = 0;     // a regular file's size when opened; the bytes a stream has given so far
    std::string buffer;    // a stream's bytes

    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
};

// False when the input cannot be opened for reading or is a directory.
bool OpenInput(const std::string& path, InputFile& input);

// A stream is read on until it holds end bytes or ends; a regular file is left as it is. False on a
// read error.
bool ReadUpTo(InputFile& input, uint64_t end);

// Exactly the bytes [offset, offset + length) of the input; false when it does not (or no longer) hold them.
bool ReadRange(const InputFile& input, uint64_t offset, uint64_t length, std::string& bytes);

// Creates a new file at path (never an existing entry, never through a symbolic link), mode 0666
// less the umask. The open descriptor, or -1.
int CreateOutputFile(const std::string& path);

// Writes the input's bytes [offset, offset + length) to output. False when they could not all be
// written, or the input no longer holds them.
bool CopyRange(const InputFile& input, uint64_t offset, uint64_t length, int output);

// Writes all of bytes to output; false when they could not all be written.
bool WriteAll(int output, std::string_view bytes);

// The largest value one extended attribute can hold here.
extern const uint64_t kLargestAttributeValue;

// Sets a macOS-named attribute (such as com.apple.FinderInfo) on the open output. On Linux the name is
// stored in the user namespace: user.com.apple.FinderInfo.
bool SetExtendedAttribute(int output, std::string_view name, std::string_view value);

// Sets the output's modification and access times (seconds since 1970); an absent one stays as it is.
bool SetFileTimes(int output, std::optional<int64_t> modification, std::optional<int64_t> access);

bool CloseOutputFile(int output);
