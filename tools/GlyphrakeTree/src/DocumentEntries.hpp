// A document's inventory entries as they travel: each kFontEntry and kRecordEntry message kept as it came,
// one after another in one string (its kind, 1 byte; its length, 4 bytes; its bytes), and read into fields
// only where they are counted. Thousands of documents may wait with theirs for an earlier one to finish.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Inventory.hpp"

// Keeps a kFontEntry or kRecordEntry message; false, keeping nothing, when it is no entry of its kind.
bool KeepEntry(std::string& entries, uint8_t kind, std::string_view bytes);

// Each kept message in turn, as it came.
void ForEachEntry(std::string_view entries, const std::function<void(uint8_t kind, std::string_view bytes)>& take);

// The kept fonts and records, each in the order they came.
void ReadEntries(std::string_view entries, std::vector<Entry>& fonts, std::vector<Entry>& records);
