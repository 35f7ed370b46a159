// One document read by a parsing process and sent to the writing one (ReportMessages.hpp): the outcome
// of opening it, the report's blocks as they are written, and kDone, or kToolkitError with what the
// report had so far. Glyphrake's parser sends one document; GlyphrakeTree's sends one after another.
#pragma once

#include <ostream>
#include <string>

enum class Sent {
    kAll,           // everything the document gave, up to kDone or kToolkitError, or the receiver is gone
    kOutOfMemory,   // kToolkitError after memory ran out: the process may be left in any state
};

// report: the stream whose flushes travel as kReportPiece. With inventory, the fonts list's entries and
// the records are sent as kFontEntry and kRecordEntry messages before kDone.
Sent SendDocument(const std::string& inputPath, int channel, std::ostream& report, bool inventory);
