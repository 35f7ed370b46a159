// ForkmendTree <inputFolder> <outputFolder>
// Forkmend's restore for a whole tree, in one run: a copy of the tree beneath outputFolder/restored with
// every AppleDouble header (._name, beside its file or in a __MACOSX folder) restored onto the file it
// describes, and the outcome of every entry in status.tsv.

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

#include "ConsoleDescriptors.hpp"
#include "HeaderDecoder.hpp"
#include "Progress.hpp"
#include "RestoreRun.hpp"
#include "StatusTable.hpp"
#include "TreeArguments.hpp"
#include "TreeConfinement.hpp"
#include "WorkerPool.hpp"

namespace {

enum Status {
    kAllRestored = 0,
    kSomeKept = 1,
    // 2 to 5: the folders refused, or the output not made or written (TreeArguments.hpp).
    kNoDecoder = 6,
    // Interrupted: 128 and the signal's number, as a shell reports it.
    kUsage = 255,   // as Forkmend
};

volatile sig_atomic_t interrupted = 0;

void ShowUsage()
{
    std::cout << "ForkmendTree: restores the Mac metadata of a folder's tree from its AppleDouble header files."
              << std::endl
              << std::endl
              << "Usage:" << std::endl
              << "ForkmendTree <inputFolder> <outputFolder>" << std::endl
              << std::endl
              << "Every entry beneath the input folder is copied beneath outputFolder/restored, and each ._ header"
              << std::endl
              << "file is restored onto the file it describes. The output folder must not exist; it gets restored/"
              << std::endl
              << "and status.tsv." << std::endl;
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
        return kUsage;
    }
    const std::string inputFolder = argv[1];
    const std::string outputFolder = argv[2];

    if (const int refused = CheckFolders(inputFolder, outputFolder); refused != 0)
        return refused;
    StatusTable table;
    if (!MakeOutputFolder(outputFolder, "restored") ||
        !table.Create(outputFolder + "/status.tsv", "entry", true)) {
        std::cerr << "ERROR: Could not create output folder: " << outputFolder << ": " << std::strerror(errno)
                  << std::endl;
        return kOutputNotWritten;
    }

    CatchInterrupts(interrupted);
    const size_t decoders = UsableCpus();
    // Confined before the decoders start: they are then within its confinement, which lets it stop them.
    ConfineRestorer(inputFolder, outputFolder);
    WorkerPool pool({"decoding process", "header", "ended before the plan was done"}, kHeader,
                    [&](size_t, int channel) { return DecodeHeaders(inputFolder, channel); });
    if (!pool.Start(decoders)) {
        std::cerr << "ERROR: could not start the decoding processes: " << pool.StartError() << std::endl;
        return kNoDecoder;
    }

    Progress progress("entries");
    RestoreRun run(inputFolder, outputFolder, table, progress, interrupted);
    pool.Run(run, interrupted);
    if (interrupted != 0)
        pool.Stop();
    else
        pool.Finish();
    const bool written = table.Close();

    const RestoreCounts& counts = run.Counts();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "entries: " << counts.entries << std::endl
              << "files: " << counts.files << std::endl
              << "bytes copied: " << counts.bytes << std::endl
              << "headers restored: " << counts.restored << std::endl
              << "headers kept: " << counts.kept << std::endl
              << "skipped: " << counts.skipped << std::endl
              << "elapsed: " << Elapsed(seconds) << " s" << std::endl;

    if (interrupted != 0)
        return Interrupted(interrupted, "entries");
    if (!written) {
        std::cerr << "ERROR: Could not write status.tsv in: " << outputFolder << std::endl;
        return kOutputNotWritten;
    }
    if (counts.kept > 0 || counts.skipped > 0) {
        std::cerr << "ERROR: " << counts.kept << " headers kept, " << counts.skipped
                  << " entries skipped; status.tsv lists them" << std::endl;
        return kSomeKept;
    }
    return kAllRestored;
}
