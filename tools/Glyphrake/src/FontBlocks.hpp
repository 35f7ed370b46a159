// The two blocks of the font-usage report. Each appends its lines to the report, or nothing when the
// metadata holds no data for it, and returns 0; toolkit errors travel to the caller as XMP_Error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Xmp.hpp"

// The document's own xmpTPg:Fonts list (the top-level property), cut from the toolkit's serialization of
// it with its prefixes stripped.
int ExtractAdobeFontData(const SXMPMeta& meta, std::ostream& report, const std::string& indent);
std::vector<std::string> AdobeNameSpaces();
void RemoveNameSpacePrefixes(std::vector<std::string> prefixes, std::string& text);

// One Font element per item of the maker's "slug" array, nine fields each, echoed to standard output.
int ExtractTypeTraceSlugsAsXML(const SXMPMeta& meta, std::ostream& report, const std::string& indent);
// The same, also giving each record's fields as the block read them (a field it lacks is empty).
int ExtractTypeTraceSlugsAsXML(const SXMPMeta& meta, std::ostream& report, const std::string& indent,
                               std::vector<std::vector<std::string>>& records);
std::vector<std::string> TypeTraceSlugNames();
