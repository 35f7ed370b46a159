// Replacement of every occurrence of a pattern in a text, as the fonts block strips prefixes.
#pragma once

#include <string>

// Replaces from the end towards the start; the caller keeps pattern non-empty and replacement shorter.
void ReplaceAllOccurrences(std::string& text, const std::string& pattern, const std::string& replacement);
