// One document's messages from a parser process, taken as Glyphrake's writing process takes them: the
// report created when the document opened, its pieces written as they come, and the outcome Glyphrake
// would end with (its status and its line), plus the document's inventory entries. The parser ends
// after it (workerEnds) when its start-up failed.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "DocumentOutcome.hpp"

class DocumentReport : public DocumentJob {
public:
    // inputPath: the document as the parser opens it; reportPath: where its report goes.
    DocumentReport(const std::string& inputPath, const std::string& reportPath);

    // Takes the next message. True once the document is finished: status and message hold the outcome.
    bool Take(uint8_t kind, const std::string& bytes) override;
    // The parser process failed the document (line: what happened to it); the report stays as it is.
    void Fail(const std::string& line) override;


private:
    enum class Stage { kOpening, kWriting, kDiscarding, kFinished };
    bool finish(int finalStatus, const std::string& line);
    bool misbehave(const std::string& line);
    bool open();

    std::string inputPath;
    std::string reportPath;
    std::ofstream report;
    Stage stage = Stage::kOpening;
};

// A document for a parser: its path in the input folder as the parser opens it, its report beneath the
// output folder's reports/, and its time limit by its size. Whichever process writes the reports.
void HandToParser(Handed& handed, const std::string& inputFolder, const std::string& outputFolder,
                  const std::string& path, uint64_t size);
