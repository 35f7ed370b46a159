// Forkmend <inputDocumentPath> <outputFilePath>
// Turns an AppleSingle container, or an AppleDouble header file (RFC 1740), into a plain file holding
// its data fork, with the Finder info, the resource fork and the file's other extended attributes
// restored and its dates set. Everything it says goes to standard output.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <new>
#include <string>

#include "ConsoleDescriptors.hpp"
#include "Confinement.hpp"
#include "DecodePlan.hpp"
#include "Forkmend.hpp"
#include "ParserProcess.hpp"
#include "PlatformFiles.hpp"
#include "Utf8.hpp"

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
    OpenClosedConsoleDescriptors();
    // Under a file-size limit a write then fails with EFBIG and is reported, instead of killing the run.
    signal(SIGXFSZ, SIG_IGN);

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

    // Paths are taken as UTF-8 text; an unreadable input or a path that is not UTF-8 ends silently,
    // and so does running out of memory while a stream is read.
    InputFile input;
    if (!isValidUtf8(inputPath) || !isValidUtf8(outputPath) || !OpenInput(inputPath, input))
        return -1;
    // The container is untrusted from here on: it is decoded in a process of its own, which sends this
    // one the plan of the restore.
    ParserProcess decoder;
    if (!StartParser(decoder, [&](int channel) {
            ConfineDecoder(channel);
            return DecodePlan(input, channel);
        })) {
        std::cout << "ERROR: Failed to decode the file." << std::endl;
        return -7;
    }
    ConfineBeforeCreating(outputPath, decoder.channel);
    int status;
    bool planBroken = false;
    try {
        status = forkmendDecode(input, outputPath, decoder.channel, planBroken, ConfineAfterCreating);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // A decoding process that misbehaved is not waited for: it is killed as this one ends.
    if (planBroken)
        return status;
    // Otherwise it ends once its sends fail, and the run ends after it, rather than cutting short what it
    // does as it exits. One that failed as it ended (a check of the sanitizer build) fails the run.
    close(decoder.channel);
    if (!ParserEnding(decoder).empty() && status == 0) {
        std::cout << "ERROR: Failed to decode the file." << std::endl;
        return -7;
    }
    return status;
}
