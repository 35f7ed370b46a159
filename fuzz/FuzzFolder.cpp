// Fuzzes Glyphrake's read path through the toolkit's folder-based handlers: the first byte picks a folder
// layout (see FolderLayouts.hpp), the rest fills its clip, side and sidecar files, and the layout's
// document is read as the program reads documents (ReadLikeGlyphrake.hpp).

#include <cstdint>
#include <filesystem>
#include <string>

#include "FolderLayouts.hpp"
#include "ReadLikeGlyphrake.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = StartToolkitLikeGlyphrake();
    if (!started || size == 0)
        return 0;
    static const std::vector<FolderLayout> layouts = FolderLayouts();
    const FolderLayout& layout = layouts[data[0] % layouts.size()];
    const std::string root = ScratchFolder("fuzz-folder") + "/root";
    std::filesystem::remove_all(root);
    PlaceLayout(layout, root, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    ReadLikeGlyphrake(root + "/" + layout.document);
    return 0;
}
