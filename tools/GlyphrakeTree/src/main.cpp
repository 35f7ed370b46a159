// GlyphrakeTree <inputFolder> <outputFolder>
// Glyphrake's report for every regular file of a folder's tree, in one run: a report each beneath
// outputFolder/reports, the outcome of every entry in status.tsv, the fonts the documents name in
// fonts.tsv and records.tsv, each document's in fonts-by-document.tsv and records-by-document.tsv, and
// all of it as a page to read, index.html.

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

#include "AuditPage.hpp"
#include "ConsoleDescriptors.hpp"
#include "DocumentTables.hpp"
#include "Inventory.hpp"
#include "Progress.hpp"
#include "ReportMessages.hpp"
#include "StatusTable.hpp"
#include "TreeArguments.hpp"
#include "TreeConfinement.hpp"
#include "TreeParser.hpp"
#include "TreeWriter.hpp"
#include "TreeRun.hpp"
#include "WorkerPool.hpp"

namespace {

enum Status {
    kAllReported = 0,
    kSomeFailed = 1,
    // 2 to 5: the folders refused, or the output not made or written (TreeArguments.hpp).
    kNoParser = 6,
    // Interrupted: 128 and the signal's number, as a shell reports it.
};

volatile sig_atomic_t interrupted = 0;

// The parsers one writing process serves: on a large machine the reports are created by several side by
// side, where one alone would be what every parser waits for.
constexpr size_t kParsersPerWriter = 2;

void ShowUsage()
{
    std::cout << "GlyphrakeTree: lists the fonts the XMP metadata of every document of a folder names." << std::endl
              << std::endl
              << "Usage:" << std::endl
              << "GlyphrakeTree <inputFolder> <outputFolder>" << std::endl
              << std::endl
              << "Every regular file beneath the input folder is read as Glyphrake reads a document." << std::endl
              << "The output folder must not exist; it gets reports/, status.tsv, fonts.tsv, records.tsv," << std::endl
              << "fonts-by-document.tsv, records-by-document.tsv and index.html, a page of it all." << std::endl;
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

    if (const int refused = CheckFolders(inputFolder, outputFolder); refused != 0)
        return refused;
    StatusTable table;
    DocumentTables documentTables;
    if (!MakeOutputFolder(outputFolder, "reports") || !table.Create(outputFolder + "/status.tsv", "document") ||
        !documentTables.Create(outputFolder)) {
        std::cerr << "ERROR: Could not create output folder: " << outputFolder << ": " << std::strerror(errno)
                  << std::endl;
        return kOutputNotWritten;
    }

    CatchInterrupts(interrupted);
    // A batch run: a process woken by a message waits for the running one's turn to end instead of taking
    // its CPU at once, so that a parser reads on through the documents it holds. Without it, the run is
    // only slower.
    const sched_param batch = {};
    sched_setscheduler(0, SCHED_BATCH, &batch);
    // A parser per CPU. On a machine of a few, this process writes their reports; on a larger one, writing
    // processes do, each for a few of them, side by side.
    const size_t parsers = UsableCpus();
    const size_t writers = parsers <= kParsersPerWriter ? 0 : (parsers + kParsersPerWriter - 1) / kParsersPerWriter;
    // As many documents as each of a writer's parsers holds, and two more to keep them busy while it answers.
    const size_t heldAhead = writers == 0 ? 0 : kDocumentsAhead * ((parsers + writers - 1) / writers) + 2;
    // Confined before any process starts: they are then within its confinement, which lets it stop them (a
    // process confined later could not signal those started before).
    ConfineTreeWriter(inputFolder, outputFolder);
    WorkerPool pool = writers == 0
                          ? WorkerPool({"parser process", "document", "ended before the report was done"}, kDocument,
                                       [&](size_t, int channel) { return ReadDocuments(inputFolder, channel); },
                                       kDocumentsAhead)
                          : WorkerPool({"writing process", "document", "ended before the report was done"}, kDocument,
                                       [&](size_t index, int channel) {
                                           const size_t own = parsers / writers + (index < parsers % writers ? 1 : 0);
                                           return WriteReports(inputFolder, outputFolder, own, channel);
                                       },
                                       heldAhead, true);
    if (!pool.Start(writers == 0 ? parsers : writers)) {
        std::cerr << "ERROR: could not start the parser processes: " << pool.StartError() << std::endl;
        return kNoParser;
    }

    Inventory inventory;
    Progress progress("documents");
    TreeRun run(inputFolder, outputFolder, heldAhead, table, documentTables, inventory, progress, interrupted);
    pool.Run(run, interrupted);
    if (interrupted != 0)
        pool.Stop();
    else
        pool.Finish();
    const bool tablesWritten = table.Close() && documentTables.Close();
    const RunCounts& counts = run.Counts();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const bool inventoryWritten = inventory.Write(outputFolder);
    const bool pageWritten =
        WriteAuditPage(outputFolder + "/index.html",
                       {inputFolder, counts.documents, counts.reports, counts.failures, counts.skipped, Elapsed(seconds)},
                       inventory, run.Problems());
    const bool written = tablesWritten && inventoryWritten && pageWritten;
    std::cout << "documents: " << counts.documents << std::endl
              << "reports: " << counts.reports << std::endl
              << "failures: " << counts.failures << std::endl
              << "skipped: " << counts.skipped << std::endl
              << "fonts: " << inventory.Fonts() << std::endl
              << "records: " << inventory.Records() << std::endl
              << "elapsed: " << Elapsed(seconds) << " s" << std::endl;

    if (interrupted != 0)
        return Interrupted(interrupted, "documents");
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
