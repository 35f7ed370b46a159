// What a run may do once the container is about to be read, so that a fault left in the decoding can do
// no more: create the output in its folder and write through descriptors already open; once the output
// exists, open nothing at all and set attributes and times only on it. Nothing that runs a program,
// reaches a network, signals or traces another process, or changes another file. Each step is taken as
// far as the kernel allows (Landlock, seccomp); on a kernel without them the run goes on as before.
#pragma once

#include <string>

// The input is already open: no file is read by its path any more.
void ConfineBeforeDecoding(const std::string& outputPath);

void ConfineAfterCreating(int output);
