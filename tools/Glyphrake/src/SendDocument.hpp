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

struct SendRules {
    // The fonts list's entries and the records as kFontEntry and kRecordEntry messages before kDone.
    bool inventory = false;
    // Where messages are gathered (GatherMessages), the opening's goes out at once: the writing process
    // acts on it (it creates the report, or stops the run) while the document is read.
    bool openingAtOnce = false;
};

// report: the stream whose flushes travel as kReportPiece.
Sent SendDocument(const std::string& inputPath, int channel, std::ostream& report, const SendRules& rules);
