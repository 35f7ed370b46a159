// The decoding process of Forkmend: it holds the open container and nothing else. It reads the header,
// the table, the small entries and the attribute block, checks them, and sends the writing process the
// plan of the restore (PlanMessages.hpp). A stream's data fork travels with the plan; a regular file's
// stays where it is, for the writing process to copy.
#pragma once

#include "PlatformFiles.hpp"

// The process's exit status: 0 once the plan is sent, whatever the container held.
int DecodePlan(InputFile& input, int channel);
