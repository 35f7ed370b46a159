// What each of Glyphrake's two processes may do once the document is about to be parsed, so that a fault
// left in the toolkit's parsers can do no more. The parser process reads the document and the files its
// format keeps beside it, and sends messages; it creates and writes nothing. The writing process never
// parses: it reads no file, creates the report in its folder, and once the report exists creates nothing
// more. Neither runs a program, reaches a network, or signals or traces another process. Each step is
// taken as far as the kernel allows (Landlock, seccomp); on a kernel without them the run goes on as before.
#pragma once

#include <string>

#include "FileRules.hpp"

// Address space above which an allocation in the parser process fails: the run then ends as any toolkit
// failure does. The largest run measured, a document of the real-document corpus or a hostile fixture,
// peaked far below.
constexpr unsigned long long kMemoryCeiling = 1ULL << 30;

// The parser process, before it opens the document. readable: what the toolkit may read for it (ReadScope).
void ConfineParser(const FileRules& readable, int channel);

// The writing process, as soon as the parser process runs.
void ConfineWriter(const std::string& reportPath, int channel);

// The writing process, once the report exists.
void ConfineAfterCreating(int channel);
