// What each of Forkmend's two processes may do once the container is about to be decoded, so that a
// fault left in the decoding can do no more. The decoding process holds the open container and sends
// messages: it opens, creates and writes nothing. The restoring process never decodes: it creates the
// output in its folder, and once the output exists opens nothing at all and sets attributes and times
// only on it. Neither runs a program, reaches a network, or signals or traces another process. Each step
// is taken as far as the kernel allows (Landlock, seccomp); on a kernel without them the run goes on as
// before.
#pragma once

#include <string>

// The decoding process; the input is already open.
void ConfineDecoder(int channel);

// The restoring process, as soon as the decoding process runs.
void ConfineBeforeCreating(const std::string& outputPath, int channel);

void ConfineAfterCreating(int output, int channel);
