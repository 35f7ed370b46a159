// The few file-system operations the command needs, in place of the platform framework it was first
// written against: whole-file input, UTF-8 path checks, exclusive output creation, extended attributes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A whole input file. Regular files are mapped rather than copied, so a large container costs no
// fresh memory; other readable files (pipes, devices) are read into a buffer.
struct InputFile {
    int descriptor = -1;
    std::string_view bytes;
    void* mapping = nullptr;
    std::string buffer;

    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
};

// False when the file cannot be read whole (missing, no permission, a directory).
bool ReadWholeFile(const std::string& path, InputFile& file);

bool isValidUtf8(std::string_view text);

// Creates a new file at path (never an existing entry, never through a symbolic link) holding exactly
// input.bytes[offset, offset + length). False when it cannot be created or fully written.
bool CreateFileWithContents(const std::string& path, const InputFile& input, uint64_t offset, uint64_t length);

// Sets a macOS-named attribute (such as com.apple.FinderInfo) on the file at path, without following a
// symbolic link. On Linux the name is stored in the user namespace: user.com.apple.FinderInfo.
bool SetExtendedAttribute(const std::string& path, const std::string& name, const void* value, size_t size);
