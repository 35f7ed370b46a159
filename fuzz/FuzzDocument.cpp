// Fuzzes Glyphrake's whole read path, the toolkit's file handlers included: the first byte picks a
// file-name extension (see DocumentExtensions.hpp), the rest becomes a file of that name, which is
// opened as the program opens documents, read with GetXMP, and handed to both report blocks. Toolkit errors are expected outcomes; crashes, hangs, leaks and
// unbounded allocations are findings.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "DocumentExtensions.hpp"
#include "FontBlocks.hpp"
#include "Namespaces.hpp"
#include "OpenDocument.hpp"

static bool start()
{
    std::string prefix;
    return SXMPMeta::Initialize() && SXMPFiles::Initialize(kXMPFiles_IgnoreLocalText) &&
           SXMPMeta::RegisterNamespace(kXMP_ORVELLA_TYPETRACE, kXMP_TYPETRACE_SLUG, &prefix) &&
           SXMPMeta::RegisterNamespace(kXMP_ADOBE_FONTDATA, "xmpTPg", &prefix);
}

static const std::string& scratchFolder()
{
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/fuzz-document.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        folder = pattern;
    }
    return folder;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = start();
    if (!started || size == 0)
        return 0;
    static std::ostringstream quiet;
    std::cout.rdbuf(quiet.rdbuf());
    quiet.str("");

    static const std::vector<std::string> extensions = DocumentExtensions();
    const std::string path = scratchFolder() + "/document" + extensions[data[0] % extensions.size()];
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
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
    unlink(path.c_str());
    return 0;
}
