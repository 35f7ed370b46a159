#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "PlatformFiles.hpp"

// Restores at outputPath the container read from input, as the decoding process's plan on channel says
// (DecodePlan): the data fork as the file's contents; the Finder info, the resource fork and the
// attributes of the Finder info's attribute block as its extended attributes; the file dates as its
// times. 0, -1 (the input cannot be read, nothing printed), or -6 to -13 with one message line; a plan
// that is cut short or malformed is -7, as an undecodable container is, with planBroken set (the decoding
// process misbehaved). afterCreating, when given, is called with the output's descriptor as soon as the
// output exists.
int forkmendDecode(const InputFile& input, const std::string& outputPath, int channel, bool& planBroken,
                   void (*afterCreating)(int output, int channel) = nullptr);

// The steps of the restore, for a program that takes the plan's messages in its own way: the next
// message of the plan, false when there is none (the channel closed or broke).
using PlanSource = std::function<bool(uint8_t& kind, std::string& bytes)>;

// The plan's opening, checked against this process's own measure of the container (size: a regular
// file's, checked when it is no stream): 0 with the data fork's place, or -1, -6 or -7 with message set
// to the line Forkmend prints without "ERROR: " (empty for -1; an attribute's name in it as the container
// has it, not yet made safe for a console). planBroken: the opening was malformed.
int TakeLayout(const PlanSource& plan, uint64_t size, bool stream, uint64_t& offset, uint64_t& length,
               bool& planBroken, std::string& message);

// Everything after the data fork, onto the open target: the Finder info, the resource fork, the
// attributes and the dates, then the plan's end. 0, or -7 (malformed: the decoding process misbehaved)
// or -9 to -13, with message set as for TakeLayout.
int RestoreMetadata(int target, const PlanSource& plan, std::string& message);
