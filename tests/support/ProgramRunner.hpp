// Runs a built program as a separate process in a folder of its own and captures what it leaves:
// exit status, standard output and standard error, byte for byte.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

struct RunOptions {
    bool asNobody = false;          // drop root privileges before the program starts
    unsigned nobodyId = 65534;      // the user and group it runs as then: nobody, or one no process has yet
    long long fileSizeLimit = -1;   // RLIMIT_FSIZE in bytes when >= 0; SIGXFSZ keeps its default action
    long long processLimit = -1;    // RLIMIT_NPROC when >= 0, as a shell's ulimit -u sets it
    // When set, bash runs this command line with the program and its arguments as "$@", so a row can
    // start the program as a user's shell would: "\"$@\" >&-", "cat in | \"$@\"", "ulimit -f 1; \"$@\"".
    std::string shell;
    // "NAME=value" entries added to the program's environment, replacing any of the same name (with a
    // shell, every command of its line gets them).
    std::vector<std::string> environment;
};

struct RunResult {
    int exitStatus = -1;   // 0-255, or -1 when the program did not exit normally
    int signal = 0;        // the signal that ended it, if one did
    std::string out;
    std::string err;
    // What the run cost, the shell of RunOptions::shell and what it ran included (wait4's rusage): user and
    // system CPU time, and the largest resident size of any one of its processes.
    double cpuSeconds = 0;
    long peakResidentKiB = 0;
};

// Records a run's cost as properties of the running test (cpu_ms, peak_rss_kib), so that a test
// binary's --gtest_output report gives each row's cost (scripts/row-costs.sh).
void RecordCost(const RunResult& result);

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder, const RunOptions& options = RunOptions());

// A fresh folder under the system's temporary folder, removed with everything in it by RemoveTree.
std::string MakeTempFolder();
void RemoveTree(const std::string& path);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);   // lstat: a dangling link exists too

// Every regular file directly in a folder, with its bytes and modification time.
struct FileState {
    std::string bytes;
    struct timespec modified;
};
std::map<std::string, FileState> SnapshotFiles(const std::string& folder);
// A test failure for each file of before that is gone or changed in after.
void ExpectFilesUnchanged(const std::map<std::string, FileState>& before,
                          const std::map<std::string, FileState>& after);
