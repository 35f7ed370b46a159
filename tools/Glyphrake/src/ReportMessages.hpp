// The messages Glyphrake's parser process sends the process that writes the report, in the order they
// may come: kNotStarted alone, or the outcome of opening the document (kOpened, kNotOpened, or
// kToolkitError), then pieces of the report's blocks and of the console's lines, in the order they were
// written, then kDone or kToolkitError. GlyphrakeTree's parsers take a kDocument before each document,
// send no console pieces, and send the inventory's entries just before kDone.
#pragma once

#include <cstdint>

enum ReportMessage : uint8_t {
    kNotStarted = 'S',    // 1 byte: the start-up step that failed, 1 to 4 (the run's status, negated)
    kOpened = 'O',        // no bytes
    kNotOpened = 'N',     // no bytes: neither way opens the document
    kReportPiece = 'R',   // bytes of the report, up to a flush
    kConsolePiece = 'C',  // bytes of standard output, up to a flush
    kDone = 'D',          // no bytes: both blocks are written
    kToolkitError = 'F',  // the toolkit's message
    kDocument = 'P',      // to the parser: the path of the next document to read
    kFontEntry = 'E',     // one item of the fonts list: its 5 fields (FontInventory.hpp)
    kRecordEntry = 'T',   // one font-identification record: its 9 fields
};
