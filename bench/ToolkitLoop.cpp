// The floor for GlyphrakeTree's throughput: one process that starts the toolkit once, then opens, reads
// and writes both report blocks (into memory) for every file named on standard input, one per line, with
// nothing else around it: no second process, no channel, no report file. Prints files per second.
//   find folder -type f | toolkit_loop

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

#include "FontBlocks.hpp"
#include "OpenDocument.hpp"
#include "StartToolkit.hpp"
#include "Xmp.hpp"

int main()
{
    if (StartToolkit() != 0)
        return 1;
    std::ostringstream report;
    std::ostringstream console;
    std::streambuf* const standardOutput = std::cout.rdbuf(console.rdbuf());
    const auto started = std::chrono::steady_clock::now();
    size_t files = 0;
    std::string path;
    while (std::getline(std::cin, path)) {
        try {
            SXMPFiles document;
            if (OpenDocument(document, path)) {
                SXMPMeta meta;
                document.GetXMP(&meta);
                ExtractAdobeFontData(meta, report, "\t");
                ExtractTypeTraceSlugsAsXML(meta, report, "\t");
                document.CloseFile();
            }
        } catch (XMP_Error&) {
        }
        report.str("");
        console.str("");
        ++files;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout.rdbuf(standardOutput);
    std::cout << files << " files in " << seconds << " s: " << static_cast<long>(files / seconds)
              << " files per second" << std::endl;
    StopToolkit();
    return 0;
}
