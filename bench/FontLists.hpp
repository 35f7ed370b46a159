// The two font lists a document's packet can carry, at any length, as packet body text.
#pragma once

#include <random>
#include <string>

// A tt:slug sequence of count font-identification records, Sample-1 onward, their checksums drawn from random.
std::string FontRecords(int count, std::mt19937_64& random);

// An xmpTPg:Fonts bag of count fonts, Sample-1 onward, of the Open Type kind.
std::string FontsList(int count);
