/*
 * Checks the input and output folders, creates the output, and turns signals into a flag and an
 * exit status. CheckFolders only looks and creates nothing, so it belongs before MakeOutputFolder.
 * CatchInterrupts hands the caller's variable to the handler, which stores the signal's number
 * there; that number is what Interrupted takes.
 */
#include "TreeArguments.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

volatile sig_atomic_t* noted = nullptr;

void noteSignal(int signal)
{
    *noted = signal;
}

std::string canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

bool isFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool exists(const std::string& path)
{
    // lstat looks at a link itself, so a dangling one still counts as existing.
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// The output does not exist yet, so its parent is resolved and the name put back. For input
// /data/in, output /data/in/out/ loses its slash and becomes /data/in/out, which is inside; the
// slash added to top keeps /data/in2 outside.
bool insideInput(const std::string& input, std::string output)
{
    while (output.size() > 1 && output.back() == '/')
        output.pop_back();
    const size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    const std::string top = canonical(input);
    std::string place = canonical(folder);
    if (top.empty() || place.empty())
        return false;
    place = (place == "/" ? "" : place) + "/" + name;
    return top == "/" || place == top || place.starts_with(top + "/");
}

} // namespace

int CheckFolders(const std::string& input, const std::string& output)
{
    if (!isFolder(input)) {
        std::cerr << "ERROR: input is not a folder: " << input << std::endl;
        return kNotAFolder;
    }
    if (exists(output)) {
        std::cerr << "ERROR: output folder already exists: " << output << std::endl;
        return kOutputExists;
    }
    if (insideInput(input, output)) {
        std::cerr << "ERROR: output folder is inside the input folder: " << output << std::endl;
        return kOutputInsideInput;
    }
    return 0;
}

bool MakeOutputFolder(const std::string& output, const std::string& inside)
{
    return mkdir(output.c_str(), 0777) == 0 && mkdir((output + "/" + inside).c_str(), 0777) == 0;
}

int Interrupted(int signal, const std::string& what)
{
    std::cerr << "ERROR: interrupted by SIG" << sigabbrev_np(signal) << "; status.tsv lists the " << what << " done"
              << std::endl;
    // SIGINT is 2, which gives 130.
    return 128 + signal;
}

void CatchInterrupts(volatile sig_atomic_t& interrupted)
{
    // Set before the handlers are installed, because noteSignal writes through this pointer.
    noted = &interrupted;
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::string Elapsed(double seconds)
{
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.3f", seconds);
    return elapsed;
}
