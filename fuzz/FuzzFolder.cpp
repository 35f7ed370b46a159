// Fuzzes Glyphrake's read path through the toolkit's folder-based handlers: the first byte picks a folder
// layout (see FolderLayouts.hpp), the rest fills its clip, side and sidecar files, and the layout's
// document is read as the program reads documents (ReadLikeGlyphrake.hpp).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "FolderLayouts.hpp"
#include "ReadLikeGlyphrake.hpp"

// The layout's folders and files under root, each file holding its part of the input.
static void placeLayout(const FolderLayout& layout, const std::string& root, const std::string& parts)
{
    for (const std::string& folder : layout.folders)
        std::filesystem::create_directories(root + "/" + folder);
    size_t from = 0;
    for (const std::string& file : layout.files) {
        const std::string path = root + "/" + file;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::string part;
        if (from <= parts.size()) {
            const size_t end = parts.find(kPartSeparator, from);
            part = parts.substr(from, end == std::string::npos ? std::string::npos : end - from);
            from = end == std::string::npos ? parts.size() + 1 : end + kPartSeparator.size();
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(part.data(), static_cast<std::streamsize>(part.size()));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = StartToolkitLikeGlyphrake();
    if (!started || size == 0)
        return 0;
    static const std::vector<FolderLayout> layouts = FolderLayouts();
    const FolderLayout& layout = layouts[data[0] % layouts.size()];
    const std::string root = ScratchFolder("fuzz-folder") + "/root";
    std::filesystem::remove_all(root);
    placeLayout(layout, root, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    ReadLikeGlyphrake(root + "/" + layout.document);
    return 0;
}
