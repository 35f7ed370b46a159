// The XMP toolkit's C++ API over std::string, with file access. The static toolkit library already
// carries the std::string instantiations, so its client glue is not compiled here.
#pragma once

#include <string>

#define XMP_INCLUDE_XMPFILES 1
#define TXMP_STRING_TYPE std::string
#include <XMP.hpp>
