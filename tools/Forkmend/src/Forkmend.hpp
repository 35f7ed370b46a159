#pragma once

#include <string>

#include "PlatformFiles.hpp"

// Restores the container read from input at outputPath: the data fork as the file's contents; the
// Finder info, the resource fork and the attributes of the Finder info's attribute block as its
// extended attributes; the file dates as its times. 0, -1 (the input cannot be read, nothing
// printed), or -6 to -13 with one message line. afterCreating, when given, is called with the output's
// descriptor as soon as the output exists.
int forkmendDecode(InputFile& input, const std::string& outputPath, void (*afterCreating)(int output) = nullptr);
