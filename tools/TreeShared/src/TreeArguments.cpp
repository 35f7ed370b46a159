#include "TreeArguments.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>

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

} // namespace

bool IsFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

bool InsideInput(const std::string& input, std::string output)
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

void CatchInterrupts(volatile sig_atomic_t& interrupted)
{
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
