// A field of the run's tables (tab-separated): one line is always one entry, and nothing in it acts on
// a terminal. Backslash, tab and newline become \\, \t and \n; other control characters and bytes that
// are not UTF-8 are shown as \ooo, as the console shows text from a document.
#pragma once

#include <string>
#include <string_view>

std::string TableField(std::string_view text);
