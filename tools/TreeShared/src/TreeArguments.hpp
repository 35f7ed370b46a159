// The checks both tree programs make of their two folders before anything is created, and how they
// take an interrupt.
#pragma once

#include <signal.h>

#include <string>

// The statuses both programs end with when their folders are refused, and when their output cannot be
// made or written.
enum FolderStatus {
    kNotAFolder = 2,
    kOutputExists = 3,
    kOutputInsideInput = 4,
    kOutputNotWritten = 5,
};

// In order: the input is a folder (or a link to one), nothing is at the output (a dangling link
// included), and the output would not lie in the input's tree, where the walk would meet its own
// output. 0, or the status of the first that fails, with its line on standard error.
int CheckFolders(const std::string& input, const std::string& output);

// Makes the output folder and, beneath it, the folder named inside; false with errno set.
bool MakeOutputFolder(const std::string& output, const std::string& inside);

// SIGINT and SIGTERM set interrupted to their number: the waits are interrupted rather than restarted,
// and the run ends in order.
void CatchInterrupts(volatile sig_atomic_t& interrupted);

// Seconds since started, as the summary's "elapsed" shows them.
std::string Elapsed(double seconds);

// The line of a run that a signal ended ("ERROR: interrupted by SIGINT; status.tsv lists the <what>
// done"), on standard error; the run's status, 128 and the signal's number, as a shell reports it.
int Interrupted(int signal, const std::string& what);
