// The run over a tree: the walk's documents handed to the parser processes as they become free, each
// document's outcome entered in the status table and its fonts in the inventory.
#pragma once

#include <signal.h>

#include <string>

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
    TreeRun(const std::string& inputFolder, const std::string& outputFolder, StatusTable& table,
            Inventory& inventory, Progress& progress, const volatile sig_atomic_t& interrupted);
    bool Next(Handed& handed) override;
    bool Over() const override { return walkOver; }
    void Done(Handed& handed, double seconds) override;
    void Between(bool final) override;
    const RunCounts& Counts() const { return counts; }

private:
    std::string inputFolder;
    std::string outputFolder;
    StatusTable& table;
    Inventory& inventory;
    Progress& progress;
    const volatile sig_atomic_t& interrupted;
    TreeWalk walk;
    bool walkOver = false;
    RunCounts counts;
};
