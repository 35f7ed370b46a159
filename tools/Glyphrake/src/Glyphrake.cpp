// Glyphrake <inputDocumentPath> <outputFilePath>
// Reads a document's XMP metadata read-only through the XMP toolkit and writes the font-usage report:
// the document's paged-text fonts list and the maker's font-identification records.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "ConsoleDescriptors.hpp"
#include "Confinement.hpp"
#include "ConsoleText.hpp"
#include "Escape.hpp"
#include "MessageChannel.hpp"
#include "ParserProcess.hpp"
#include "ReadDocument.hpp"
#include "ReadScope.hpp"
#include "ReportMessages.hpp"

static void ShowUsage()
{
    std::cout << "Glyphrake: lists the fonts a document's XMP metadata names." << std::endl
              << std::endl
              << "Usage:" << std::endl
              << "Glyphrake <inputDocumentPath> <outputFilePath>" << std::endl
              << std::endl
              << "Input document will be scanned for font usage data." << std::endl
              << "Output file will be in XML format, named exactly as specified; directory part of path must pre-exist."
              << std::endl;
}

// True when anything at all is at the path (symbolic links followed).
static bool fileExists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}


// The parser process's next message; false with a line for the user when there is none to take.
static bool nextMessage(const ParserProcess& parser, MessageReceiver& messages, uint8_t& kind, std::string& bytes,
                        std::string& fault)
{
    switch (messages.Next(kind, bytes)) {
    case Received::kMessage:
        return true;
    case Received::kMalformed:
    case Received::kNotYet:   // never given while waiting
        fault = "malformed message from the parser process";
        return false;
    case Received::kEnded:
        fault = ParserEnding(parser);
        if (fault.empty())
            fault = "parser process ended before the report was done";
        return false;
    }
    return false;
}

// The end of a run whose report, if any, is closed: the console is flushed and the process ends. The
// release build skips the static destructors, which only give back memory the kernel takes back anyway
// (every page they touch costs a fault); the sanitizer build runs them, for its leak check.
static int endRun(int status)
{
    std::cout.flush();
    std::cerr.flush();
#if !defined(__SANITIZE_ADDRESS__)
    _exit(status & 0xff);
#endif
    return status;
}

// A parser process that has sent its last message, or whose work is of no use any more (the report
// cannot be made). The release build's parser, once its last message is sent, waits for this process to
// end, with nothing left that could fail, and one still reading is not needed: neither is waited for,
// and both are killed as this process ends. The sanitizer build closes the channel, so that its sends fail and it stops, and
// waits, so that its exit-time leak check is not cut short; its verdict is the ending given.
static std::string letParserEnd(ParserProcess& parser)
{
#if defined(__SANITIZE_ADDRESS__)
    close(parser.channel);
    return ParserEnding(parser);
#else
    (void)parser;
    return "";
#endif
}

static int afterParser(ParserProcess& parser, int status)
{
    letParserEnd(parser);
    return endRun(status);
}

int main(int argc, char* argv[])
{
    OpenClosedConsoleDescriptors();
    // Each error line reaches standard error in one write: runs side by side (xargs -P) share it, and a
    // line written a piece at a time got mixed with another run's. The error stream is line-buffered, and
    // no longer flushed after each piece.
    static char errorLine[BUFSIZ];
    setvbuf(stderr, errorLine, _IOLBF, sizeof errorLine);
    std::cerr.unsetf(std::ios::unitbuf);
    // Under a file-size limit a report write then fails with EFBIG and is reported, instead of killing the run.
    signal(SIGXFSZ, SIG_IGN);

    if (argc != 3) {
        ShowUsage();
        return 0;
    }
    const std::string inputPath = argv[1];
    const std::string outputPath = argv[2];

    if (inputPath == outputPath) {
        std::cerr << "ERROR: Won't process document. outputFile is the inputFile" << std::endl;
        return -8;
    }
    if (outputPath.size() < 5) {
        std::cerr << "ERROR: outputFile is to short: " << outputPath << std::endl;
        return -8;
    }

    // The toolkit runs in a process of its own, which parses the document and sends this one the outcome
    // of starting the toolkit and of opening the document, then the report's blocks and the console's
    // lines. Starting the toolkit there keeps this process small when it forks: every page both touch
    // after the fork is copied, which costs more than the start-up itself.
    const FileRules readable = ReadScope(inputPath);
    ParserProcess parser;
    if (!StartParser(parser, [&](int channel) { return ReadDocument(inputPath, readable, channel); })) {
        std::cerr << "ERROR: could not start the parser process: " << std::strerror(errno) << std::endl;
        return -7;
    }
    ConfineWriter(outputPath, parser.channel);

    MessageReceiver messages(parser.channel);
    uint8_t kind = 0;
    std::string bytes;
    std::string fault;
    if (!nextMessage(parser, messages, kind, bytes, fault) ||
        (kind != kNotStarted && kind != kOpened && kind != kNotOpened && kind != kToolkitError) ||
        (kind == kNotStarted && (bytes.size() != 1 || bytes[0] < 1 || bytes[0] > 4))) {
        std::cerr << "ERROR: " << (fault.empty() ? "unexpected message from the parser process" : fault) << std::endl;
        return -7;
    }
    if (kind == kNotStarted) {
        const char* const failures[] = {"Could not initialize toolkit!", "Could not initialize SXMPFiles.",
                                        "Could not Register Orvella Namespace.", "Could not Register Adobe Namespace."};
        std::cerr << "ERROR: " << failures[bytes[0] - 1] << std::endl;
        return afterParser(parser, -bytes[0]);
    }
    if (kind == kToolkitError) {
        std::cerr << "ERROR: " << ConsoleSafe(bytes) << std::endl;
        return afterParser(parser, -7);
    }
    if (kind == kNotOpened) {
        std::cerr << "ERROR: Could not open input file: " << inputPath << std::endl;
        return afterParser(parser, -6);
    }

    if (fileExists(outputPath)) {
        std::cerr << "ERROR: output file already exists." << std::endl;
        return afterParser(parser, -9);
    }
    // Exclusive creation: an entry that appeared since the check, or a dangling symbolic link, is never
    // written through.
    std::ofstream report(outputPath, std::ios::out | std::ios::noreplace);
    if (!report) {
        std::cerr << "ERROR: Could not open output file: " << outputPath << std::endl;
        return afterParser(parser, -5);
    }
    ConfineAfterCreating(parser.channel);
    report << "<document>" << std::endl;
    report << "\t<sourceDocument>" << escape(inputPath) << "</sourceDocument>" << std::endl;

    // Each report piece as the parser process flushed it, so that the report is written as its stream
    // was, a line at a time, and a full disk leaves it as far as it got. The console is buffered as any
    // standard output is (an error line flushes it first: the error stream is tied to it).
    ConsoleText console;
    while (nextMessage(parser, messages, kind, bytes, fault) && kind != kDone) {
        if (kind == kReportPiece) {
            report.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            report.flush();
        } else if (kind == kConsolePiece) {
            std::cout << console.Safe(bytes);
        } else {
            fault = kind == kToolkitError ? ConsoleSafe(bytes) : "unexpected message from the parser process";
            break;
        }
    }
    std::cout << console.Finish() << std::flush;
    if (kind == kToolkitError)
        letParserEnd(parser);
    else if (fault.empty())
        fault = letParserEnd(parser);
    if (!fault.empty()) {
        // The report is left as far as it got, as for any toolkit error.
        report.close();
        std::cerr << "ERROR: " << fault << std::endl;
        return endRun(-7);
    }

    report << "</document>" << std::endl;
    report.close();
    if (!report) {
        std::cerr << "ERROR: Could not write output file: " << outputPath << std::endl;
        return endRun(-5);
    }
    std::cout << std::endl << "XMP dumped to " << outputPath << std::endl;
    return endRun(0);
}
