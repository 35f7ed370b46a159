// Fuzzes Glyphrake's whole read path, the toolkit's file handlers included: the first byte picks a
// file-name extension (see DocumentExtensions.hpp), the rest becomes a file of that name, which is
// read as the program reads documents (ReadLikeGlyphrake.hpp).

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "DocumentExtensions.hpp"
#include "ReadLikeGlyphrake.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = StartToolkitLikeGlyphrake();
    if (!started || size == 0)
        return 0;
    static const std::vector<std::string> extensions = DocumentExtensions();
    const std::string path = ScratchFolder("fuzz-document") + "/document" + extensions[data[0] % extensions.size()];
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    ReadLikeGlyphrake(path);
    unlink(path.c_str());
    return 0;
}
