// The file-name extensions the document fuzz target gives its inputs: every entry of the toolkit's own
// extension table, so that no format family is left out, then one it does not know (read by packet
// scanning). A seed's first byte picks one: its value modulo the count.
#pragma once

#include <string>
#include <vector>

#include "Xmp.hpp"

// The toolkit's table of extensions and formats, as its file-handling layer declares it; it ends with
// an entry whose format is 0.
struct FileExtMapping {
    XMP_StringPtr ext;
    XMP_FileFormat format;
};
extern const FileExtMapping kFileExtMap[];

inline std::vector<std::string> DocumentExtensions()
{
    std::vector<std::string> extensions;
    for (int i = 0; kFileExtMap[i].format != 0; ++i)
        extensions.push_back(std::string(".") + kFileExtMap[i].ext);
    extensions.push_back(".dat");
    return extensions;
}

// The first byte that gives a seed this extension ("" when the table has none).
inline std::string ExtensionByte(const std::string& extension)
{
    const std::vector<std::string> extensions = DocumentExtensions();
    for (size_t i = 0; i < extensions.size() && i < 256; ++i)
        if (extensions[i] == extension)
            return std::string(1, static_cast<char>(i));
    return "";
}
