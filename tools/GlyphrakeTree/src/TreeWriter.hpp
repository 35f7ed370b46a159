// GlyphrakeTree's writing processes, between the run and its parsers: each has parsers of its own, takes
// documents from the run (kDocument: the run's number for it, 8 bytes; its size, 8 bytes; its path in the
// input folder), hands them to its parsers, writes each report as Glyphrake's writing process writes it,
// and answers with each document's outcome as soon as it is done: kAnswerFor (the run's number),
// kOutcome (the status, 2 bytes; 1 when a report was made; the seconds the parser took, in microseconds,
// 8 bytes; the line), the document's kFontEntry and kRecordEntry messages, then kOutcomeEnd. Several of
// them create the reports of a large machine side by side; each has exactly the rights of the run that
// forked it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint8_t kOutcome = 'W';
constexpr uint8_t kOutcomeEnd = 'X';

// The process's exit status: 0 once the run closed the channel and every document is answered.
int WriteReports(const std::string& inputFolder, const std::string& outputFolder, size_t parsers, int channel);
