// The folder layouts the folder fuzz target places its inputs in: for each of the toolkit's handlers that
// choose a file by the folders around it (and read side files there), the files it looks for and the
// file Glyphrake is given. An input's first byte picks a layout (its value modulo the count); the rest
// is cut at each kPartSeparator into the contents of the layout's files, in order; a file without a part
// stays empty, as the handlers need most of them only to exist.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct FolderLayout {
    std::string name;
    std::vector<std::string> folders;   // made empty, besides those the files need
    std::vector<std::string> files;     // relative paths, filled from the input's parts in order
    std::string document;               // the path given to Glyphrake, relative to the layout's root
};

inline const std::string kPartSeparator = "\n<<next file>>\n";

inline std::vector<FolderLayout> FolderLayouts()
{
    return {
        {"p2", {"CONTENTS/VIDEO", "CONTENTS/AUDIO"},
         {"CONTENTS/CLIP/0001AB.XML", "CONTENTS/CLIP/0001AB.XMP", "CONTENTS/VIDEO/0001AB.MXF"},
         "CONTENTS/CLIP/0001AB.XML"},
        {"xdcam-fam", {},
         {"Clip/C0001M01.XML", "Clip/C0001M01.XMP", "MEDIAPRO.XML", "INDEX.XML", "DISCMETA.XML", "Clip/C0001.MXF"},
         "Clip/C0001.MXF"},
        {"xdcam-sam", {},
         {"PROAV/CLPR/C0001/C0001M01.XML", "PROAV/CLPR/C0001/C0001M01.XMP", "PROAV/INDEX.XML", "PROAV/DISCMETA.XML",
          "PROAV/DISCINFO.XML"},
         "PROAV/CLPR/C0001/C0001M01.XML"},
        {"xdcam-ex", {"BPAV/TAKR"},
         {"BPAV/CLPR/C0001/C0001M01.XML", "BPAV/CLPR/C0001/C0001M01.XMP", "BPAV/MEDIAPRO.XML",
          "BPAV/TAKR/T0001/T0001M01.XML", "BPAV/CLPR/C0001/C0001.SMI", "BPAV/CLPR/C0001/C0001.MP4"},
         "BPAV/CLPR/C0001/C0001.MP4"},
        {"sony-hdv", {},
         {"VIDEO/HVR/00_0001_2007-08-06_165555.XMP", "VIDEO/HVR/00_0001_2007-08-06_165555.IDX",
          "VIDEO/HVR/00_0001_2007-08-06_165555.M2T"},
         "VIDEO/HVR/00_0001_2007-08-06_165555.M2T"},
        // Not folder-based, but read beside the file given: the sidecar of an MPEG-2 file.
        {"mpeg2-sidecar", {}, {"clip.xmp", "clip.mpg"}, "clip.mpg"},
    };
}

// The input's first byte that picks the named layout.
inline std::string LayoutByte(const std::string& name)
{
    const std::vector<FolderLayout> layouts = FolderLayouts();
    for (size_t i = 0; i < layouts.size(); ++i)
        if (layouts[i].name == name)
            return std::string(1, static_cast<char>(i));
    return "";
}

// Makes the layout's folders and files under root, each file holding its part of parts (the input
// after its first byte).
inline void PlaceLayout(const FolderLayout& layout, const std::string& root, const std::string& parts)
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
