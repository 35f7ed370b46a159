// Forkmend <inputDocumentPath> <outputFilePath>
// Turns a single-file container (RFC 1740) into a plain file holding its data fork, with the Finder
// info and the resource fork as extended attributes. Everything it says goes to standard output.

#include <sys/stat.h>

#include <iostream>
#include <string>

#include "Forkmend.hpp"
#include "PlatformFiles.hpp"

static void ShowUsage()
{
    std::cout << "Forkmend: restores a file and its forks from a single-file container." << std::endl
              << std::endl
              << "Usage:" << std::endl
              << "Forkmend <inputDocumentPath> <outputFilePath>" << std::endl
              << std::endl
              << "Take an Forkmend encoded document and place a decoded version at the output." << std::endl;
}

static bool fileExists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

int main(int argc, char* argv[])
{
    if (argc != 3) {
        ShowUsage();
        return -1;
    }
    const std::string inputPath = argv[1];
    const std::string outputPath = argv[2];

    if (!fileExists(inputPath)) {
        std::cout << "ERROR: Input file doesn't exist: " << inputPath << std::endl;
        return -2;
    }
    if (fileExists(outputPath)) {
        std::cout << "ERROR: Output file already exists: " << outputPath << std::endl;
        return -3;
    }

    // Paths are taken as UTF-8 text; an unreadable input or a path that is not UTF-8 ends silently.
    InputFile input;
    if (!isValidUtf8(inputPath) || !isValidUtf8(outputPath) || !ReadWholeFile(inputPath, input))
        return -1;

    return forkmendDecode(input, outputPath);
}
