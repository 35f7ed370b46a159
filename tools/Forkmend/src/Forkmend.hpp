#pragma once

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
