// index.html: the run's results as a page a person reads, offline, in any browser: the summary, the
// fonts and the records most used first, each with the first documents that use it linked to their
// reports, and the entries that failed or were skipped. It works without JavaScript (tables and
// <details>); its inline script only filters the tables (also from the address, #filter=text) and sorts
// a column. It loads nothing, and its Content-Security-Policy allows only its own script and style, by
// hash. Every text from a document is escaped where it is written.
#pragma once

#include <string>
#include <vector>

#include "Inventory.hpp"

struct PageSummary {
    std::string inputFolder;
    size_t documents = 0;
    size_t reports = 0;
    size_t failures = 0;
    size_t skipped = 0;
    std::string elapsed;
};

// An entry that failed or was skipped, as status.tsv has it.
struct PageProblem {
    std::string path;
    std::string status;
    std::string message;
};

// How many failed or skipped entries the page lists; status.tsv has them all.
constexpr size_t kListedProblems = 1000;

// False when the page cannot be created or written.
bool WriteAuditPage(const std::string& path, const PageSummary& summary, const Inventory& inventory,
                    const std::vector<PageProblem>& problems);
