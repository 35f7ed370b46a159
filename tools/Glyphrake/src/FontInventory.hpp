// The inventory GlyphrakeTree keeps of a folder: each item of a document's own fonts list by five of its
// fields, and each font-identification record by its nine. A parser sends one message per entry, its
// fields as a 4-byte big-endian length and the bytes each; a field the entry lacks is empty.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Xmp.hpp"

// The fonts list's fields the inventory counts, in the order they travel and are listed.
std::vector<std::string> FontEntryNames();

// Sends a kFontEntry per item of the top-level fonts list and a kRecordEntry per record (records: as the
// report's block read them). An entry that does not fit in one message is left out; a fonts list the
// toolkit refuses to read this way sends nothing more.
void SendInventory(const SXMPMeta& meta, const std::vector<std::vector<std::string>>& records, int channel);

// The fields of an entry message: false unless it holds exactly count of them.
bool EntryFields(std::string_view bytes, size_t count, std::vector<std::string>& fields);
// Whether it does, reading no field out.
bool EntryHolds(std::string_view bytes, size_t count);
