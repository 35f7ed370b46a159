// GlyphrakeTree <inputFolder> <outputFolder>
// Glyphrake's report for every regular file of a folder's tree, in one run: a report each beneath
// outputFolder/reports, the outcome of every entry in status.tsv, and the fonts the documents name in
// fonts.tsv and records.tsv.

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "ConsoleDescriptors.hpp"
#include "Inventory.hpp"
#include "ParserPool.hpp"
#include "Progress.hpp"
#include "StatusTable.hpp"
#include "TreeConfinement.hpp"
#include "TreeRun.hpp"

namespace {

enum Status {
    kAllReported = 0,
    kSomeFailed = 1,
    kNotAFolder = 2,
    kOutputExists = 3,
    kOutputInsideInput = 4,
    kOutputNotWritten = 5,
    kNoParser = 6,
    // Interrupted: 128 and the signal's number, as a shell reports it.
};

volatile sig_atomic_t interrupted = 0;

void ShowUsage()
{
    std::cout << "GlyphrakeTree: lists the fonts the XMP metadata of every document of a folder names." << std::endl
              << std::endl
              << "Usage:" << std::endl
              << "GlyphrakeTree <inputFolder> <outputFolder>" << std::endl
              << std::endl
              << "Every regular file beneath the input folder is read as Glyphrake reads a document." << std::endl
              << "The output folder must not exist; it gets reports/, status.tsv, fonts.tsv and records.tsv."
              << std::endl;
}


bool isFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

std::string canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// Whether the output folder, which does not exist yet, would lie in the input folder's tree: the walk
// would then meet its own reports.
bool insideInput(const std::string& input, std::string output)
{
    while (output.size() > 1 && output.back() == '/')
        output.pop_back();
    const size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    const std::string top = canonical(input);
    std::string place = canonical(folder);
    if (top.empty() || place.empty())
        return false;
    place = (place == "/" ? "" : place) + "/" + name;
    return top == "/" || place == top || place.starts_with(top + "/");
}

void noteSignal(int signal)
{
    interrupted = signal;
}

// SIGINT and SIGTERM end the run in order: the waits are interrupted rather than restarted.
void catchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    OpenClosedConsoleDescriptors();
    // Under a file-size limit a write past it fails and is reported, instead of killing the run.
    signal(SIGXFSZ, SIG_IGN);
    const auto started = std::chrono::steady_clock::now();

    if (argc != 3) {
        ShowUsage();
        return kAllReported;
    }
    const std::string inputFolder = argv[1];
    const std::string outputFolder = argv[2];

    if (!isFolder(inputFolder)) {
        std::cerr << "ERROR: input is not a folder: " << inputFolder << std::endl;
        return kNotAFolder;
    }
    if (exists(outputFolder)) {
        std::cerr << "ERROR: output folder already exists: " << outputFolder << std::endl;
        return kOutputExists;
    }
    if (insideInput(inputFolder, outputFolder)) {
        std::cerr << "ERROR: output folder is inside the input folder: " << outputFolder << std::endl;
        return kOutputInsideInput;
    }
    StatusTable table;
    if (mkdir(outputFolder.c_str(), 0777) != 0 || mkdir((outputFolder + "/reports").c_str(), 0777) != 0 ||
        !table.Create(outputFolder + "/status.tsv")) {
        std::cerr << "ERROR: Could not create output folder: " << outputFolder << ": " << std::strerror(errno)
                  << std::endl;
        return kOutputNotWritten;
    }

    catchInterrupts();
    const size_t parsers = UsableCpus();
    // Confined before the parsers start: they are then within its confinement, which lets it stop them
    // (a process confined later could not signal those started before).
    ConfineTreeWriter(inputFolder, outputFolder);
    ParserPool pool(inputFolder);
    if (!pool.Start(parsers)) {
        std::cerr << "ERROR: could not start the parser processes: " << pool.StartError() << std::endl;
        return kNoParser;
    }

    Inventory inventory;
    Progress progress;
    TreeRun run(inputFolder, outputFolder, pool, table, inventory, progress);
    run.Go(interrupted);
    if (interrupted != 0)
        pool.Stop();
    else
        pool.Finish();
    const bool tableWritten = table.Close();
    const bool written = inventory.Write(outputFolder) && tableWritten;

    const RunCounts& counts = run.Counts();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.3f", seconds);
    std::cout << "documents: " << counts.documents << std::endl
              << "reports: " << counts.reports << std::endl
              << "failures: " << counts.failures << std::endl
              << "skipped: " << counts.skipped << std::endl
              << "fonts: " << inventory.Fonts() << std::endl
              << "records: " << inventory.Records() << std::endl
              << "elapsed: " << elapsed << " s" << std::endl;

    if (interrupted != 0) {
        std::cerr << "ERROR: interrupted by SIG" << sigabbrev_np(interrupted) << "; status.tsv lists the documents done"
                  << std::endl;
        return 128 + interrupted;
    }
    if (!written) {
        std::cerr << "ERROR: Could not write the tables in: " << outputFolder << std::endl;
        return kOutputNotWritten;
    }
    if (counts.failures > 0 || counts.skipped > 0) {
        std::cerr << "ERROR: " << counts.failures << " documents failed, " << counts.skipped
                  << " entries skipped; status.tsv lists them" << std::endl;
        return kSomeFailed;
    }
    return kAllReported;
}
