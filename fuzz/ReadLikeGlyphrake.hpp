// What both document fuzz targets do with a document: start the toolkit as Glyphrake does, open the
// document as it does, read it with GetXMP and hand the metadata to both report blocks. Toolkit errors
// are expected outcomes; crashes, hangs, leaks and unbounded allocations are findings.
#pragma once

#include <stdlib.h>

#include <iostream>
#include <sstream>
#include <string>

#include "FontBlocks.hpp"
#include "Namespaces.hpp"
#include "OpenDocument.hpp"

inline bool StartToolkitLikeGlyphrake()
{
    std::string prefix;
    return SXMPMeta::Initialize() && SXMPFiles::Initialize(kXMPFiles_IgnoreLocalText) &&
           SXMPMeta::RegisterNamespace(kXMP_ORVELLA_TYPETRACE, kXMP_TYPETRACE_SLUG, &prefix) &&
           SXMPMeta::RegisterNamespace(kXMP_ADOBE_FONTDATA, "xmpTPg", &prefix);
}

// A folder of the process's own under /tmp, made on first use: "/tmp/<name>.XXXXXX".
inline const std::string& ScratchFolder(const std::string& name)
{
    static std::string folder;
    if (folder.empty()) {
        std::string pattern = "/tmp/" + name + ".XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
    }
    return folder;
}

inline void ReadLikeGlyphrake(const std::string& path)
{
    // The records block echoes to standard output; the fuzzer's output stays readable without it.
    static std::ostringstream quiet;
    std::cout.rdbuf(quiet.rdbuf());
    quiet.str("");
    try {
        SXMPFiles document;
        if (OpenDocument(document, path)) {
            SXMPMeta meta;
            document.GetXMP(&meta);
            std::ostringstream report;
            ExtractAdobeFontData(meta, report, "\t");
            ExtractTypeTraceSlugsAsXML(meta, report, "\t");
            document.CloseFile();
        }
    } catch (XMP_Error&) {
    }
}
