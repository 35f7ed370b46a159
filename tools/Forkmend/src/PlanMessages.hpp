// The plan Forkmend's decoding process sends the process that restores the file, one message a step, in
// this order: kNotDecoded alone; or kLayout, the data fork's bytes as kData pieces (for a stream input only),
// kFinderInfo, kResourceFork, any number of kAttribute, kDates, kEnd. A step that cannot be restored
// (a state of kCannot) is the last message. Numbers are big-endian.
#pragma once

#include <cstdint>

enum PlanMessage : uint8_t {
    kNotDecoded = 'F',         // 1 byte: the status the run ends with, negated (1, 6 or 7)
    kLayout = 'L',         // the data fork's offset and length, 8 bytes each
    kData = 'D',           // a piece of the data fork
    kFinderInfo = 'I',     // state; when kPresent, the attribute's 32 bytes
    kResourceFork = 'R',   // state; when kPresent, the fork
    kAttribute = 'A',      // state, the name's length (2 bytes), the name; when kPresent, the value
    kDates = 'T',          // which are known (1: modification, 2: access), then both as signed 8-byte seconds
    kEnd = 'E',
};

enum PlanState : uint8_t {
    kAbsent = 0,
    kPresent = 1,
    kCannot = 2,   // the entry is there but cannot be restored: its step fails
};
