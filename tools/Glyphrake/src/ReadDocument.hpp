// The parser process of Glyphrake: the toolkit and everything that touches the document. It starts the
// toolkit, confines itself to reading what the toolkit may read for the document (readable), opens the
// document, reads its metadata and writes both report blocks, sending each step to the writing process
// over channel (ReportMessages.hpp).
#pragma once

#include <string>

#include "FileRules.hpp"

// The process's exit status: 0 once everything is sent, whatever the document held.
int ReadDocument(const std::string& inputPath, const FileRules& readable, int channel);
