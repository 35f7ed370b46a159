// The run over a tree: the walk's entries handed to the parsers as they become free, each document's
// messages taken as they arrive, its outcome entered in the status table and its fonts in the inventory.
#pragma once

#include <signal.h>

#include <string>

#include "Inventory.hpp"
#include "ParserPool.hpp"
#include "Progress.hpp"
#include "StatusTable.hpp"
#include "TreeWalk.hpp"

struct RunCounts {
    size_t documents = 0;   // regular files found
    size_t done = 0;
    size_t reports = 0;
    size_t failures = 0;    // documents whose status is not 0
    size_t skipped = 0;     // entries that are no documents
};

class TreeRun {
public:
    TreeRun(const std::string& inputFolder, const std::string& outputFolder, ParserPool& pool, StatusTable& table,
            Inventory& inventory, Progress& progress);
    // Until every entry is done, or interrupted holds a signal's number.
    void Go(const volatile sig_atomic_t& interrupted);
    const RunCounts& Counts() const { return counts; }

private:
    bool handOut(Parser* parser);
    void startClock(Parser& parser);
    std::string restart(Parser& parser, bool kill);
    void take(Parser& parser);
    void parserEnded(Parser& parser, const std::string& fault, bool kill);
    void finish(Parser& parser);
    void record(const Handed& handed, std::chrono::steady_clock::time_point started);
    void noParserLeft();
    void writeFinished(bool all = false);

    std::string inputFolder;
    std::string outputFolder;
    ParserPool& pool;
    StatusTable& table;
    Inventory& inventory;
    Progress& progress;
    TreeWalk walk;
    bool walkOver = false;
    RunCounts counts;
};
