// The checks both tree programs make of their two folders before anything is created, and how they
// take an interrupt.
#pragma once

#include <signal.h>

#include <string>

// The path names a folder, or a link to one.
bool IsFolder(const std::string& path);
// Anything is there, a dangling link included.
bool Exists(const std::string& path);
// Whether the output folder, which does not exist yet, would lie in the input folder's tree: the walk
// would then meet its own output.
bool InsideInput(const std::string& input, std::string output);

// SIGINT and SIGTERM set interrupted to their number: the waits are interrupted rather than restarted,
// and the run ends in order.
void CatchInterrupts(volatile sig_atomic_t& interrupted);

// Seconds since started, as the summary's "elapsed" shows them.
std::string Elapsed(double seconds);
