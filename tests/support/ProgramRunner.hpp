// Runs a built program as a separate process in a folder of its own and captures what it leaves:
// exit status, standard output and standard error, byte for byte.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct RunOptions {
    bool asNobody = false;          // drop root privileges before the program starts
    long long fileSizeLimit = -1;   // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored, when >= 0
};

struct RunResult {
    int exitStatus = -1;   // 0-255, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder, const RunOptions& options = RunOptions());

// A fresh folder under the system's temporary folder, removed with everything in it by RemoveTree.
std::string MakeTempFolder();
void RemoveTree(const std::string& path);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);   // lstat: a dangling link exists too
