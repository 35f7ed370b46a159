// The run over a tree: the walk's documents handed to the parsers, or to the writing processes that have
// parsers of their own, as they can take them, from two folders at once; each document's outcome entered
// in the status table and its fonts in the inventory, in the walk's order.
#pragma once

#include <signal.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "AuditPage.hpp"
#include "DocumentTables.hpp"
#include "Inventory.hpp"
#include "Progress.hpp"
#include "StatusTable.hpp"
#include "TreeWalk.hpp"
#include "WorkerPool.hpp"

struct RunCounts {
    size_t documents = 0;   // regular files found
    size_t done = 0;
    size_t reports = 0;
    size_t failures = 0;    // documents whose status is not 0
    size_t skipped = 0;     // entries that are no documents
};

class TreeRun : public JobSource {
public:
    // heldAhead: the documents a writing process holds besides the one it answers next; 0: there are none,
    // the parsers are this process's own and it writes the reports.
    TreeRun(const std::string& inputFolder, const std::string& outputFolder, size_t heldAhead, StatusTable& table,
            DocumentTables& documentTables, Inventory& inventory, Progress& progress,
            const volatile sig_atomic_t& interrupted);
    bool Next(Handed& handed) override;
    bool Over() const override { return walkOver && folders.empty(); }
    void Done(Handed& handed, double seconds) override;
    void Between(bool final) override;
    const RunCounts& Counts() const { return counts; }
    // The first failed and skipped entries, in the walk's order.
    const std::vector<PageProblem>& Problems() const { return problems; }

private:
    // A document walked and entered in the status table, not yet handed out.
    struct Walked {
        size_t entry;
        std::string path;
        uint64_t size;
    };
    // A run of walked documents of one folder, in the walk's order.
    struct FolderRun {
        std::string folder;
        std::deque<Walked> documents;
    };
    // Walks on while the window has room and fewer than kFolders runs are waiting.
    void walkAhead();
    void hand(Handed& handed, const Walked& document);

    std::string inputFolder;
    std::string outputFolder;
    size_t heldAhead;
    StatusTable& table;
    DocumentTables& documentTables;
    Inventory& inventory;
    Progress& progress;
    const volatile sig_atomic_t& interrupted;
    TreeWalk walk;
    bool walkOver = false;
    std::deque<FolderRun> folders;
    RunCounts counts;
    // The entries of documents reported but not yet written out, by their number in the status table:
    // the inventory and the per-document tables take them in the walk's order. As they came
    // (DocumentEntries.hpp): with documents sent far ahead, thousands may be done before an earlier one.
    std::map<size_t, std::string> waiting;
    std::vector<PageProblem> problems;
};
