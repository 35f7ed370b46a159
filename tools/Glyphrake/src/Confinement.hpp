// What a run may do once the document is about to be parsed, so that a fault left in the toolkit's
// parsers can do no more: read the document and the files its format keeps beside it, create the report
// in its folder, and write through descriptors already open. Nothing that runs a program, reaches a
// network, signals or traces another process, or changes another file. Each step is taken as far as the
// kernel allows (Landlock, seccomp); on a kernel without them the run goes on as before.
#pragma once

#include <string>

#include "FileRules.hpp"

// Address space above which an allocation fails: the run then ends as any toolkit failure does. The
// largest run measured, a document of the real-document corpus or a hostile fixture, peaked far below.
constexpr unsigned long long kMemoryCeiling = 1ULL << 30;

// readable: what the toolkit may read for the document (ReadScope), taken once for both steps.
void ConfineBeforeReading(const FileRules& readable, const std::string& reportPath);

// Once the report exists: no file is created or opened for writing any more.
void ConfineAfterCreating(const FileRules& readable);
