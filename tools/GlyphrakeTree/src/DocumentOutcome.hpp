// What the run takes from a document, whichever process wrote its report, and the outcome a writing
// process answers (TreeWriter.hpp).
#pragma once

#include <cstdint>
#include <string>

#include "WorkerPool.hpp"

class DocumentJob : public Job {
public:
    int status = 0;                  // as Glyphrake's exit status: 0, 247-255
    std::string message;             // Glyphrake's line without "ERROR: "; empty on success
    bool reportMade = false;         // a report file was created
    double seconds = -1;             // what its parser took, when a writing process measured it
    // The entries of the document's own fonts list and its records, in the report's order, as they came
    // (DocumentEntries.hpp).
    std::string entries;
};

// One document's outcome as a writing process answers it: its status and line, whether a report was
// made, what its parser took, and its inventory entries.
class DocumentOutcome : public DocumentJob {
public:
    bool Take(uint8_t kind, const std::string& bytes) override;
    void Fail(const std::string& line) override;

private:
    bool misbehave();
    bool taken = false;              // the kOutcome message has come
};
