#pragma once

#include <string>

#include "PlatformFiles.hpp"

// Restores the container held in input at outputPath: the data fork as the file's contents, the
// Finder info and the resource fork as its extended attributes. 0, or -6 to -11 with one message line.
int forkmendDecode(const InputFile& input, const std::string& outputPath);
