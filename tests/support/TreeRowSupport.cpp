#include "TreeRowSupport.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "ProgramRunner.hpp"

std::string TableField(const std::string& text)
{
    std::string escaped;
    for (const char c : text)
        escaped += c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : std::string(1, c);
    std::string safe;
    for (size_t at = 0; at < escaped.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(escaped[at]);
        const unsigned char next = at + 1 < escaped.size() ? static_cast<unsigned char>(escaped[at + 1]) : 0;
        const bool c1 = c == 0xC2 && next >= 0x80 && next <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1 || (c >= 0x80 && !(c >= 0xC2 && c <= 0xF4))) {
            for (int byte = 0; byte < (c1 ? 2 : 1); ++byte) {
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(escaped[at + byte]));
                safe += octal;
            }
            at += c1 ? 1 : 0;
        } else {
            safe += escaped[at];
        }
    }
    return safe;
}

std::vector<std::string> StatusLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream table(ReadFile(path));
    std::string line;
    while (std::getline(table, line)) {
        const size_t first = line.find('\t');
        const size_t second = line.find('\t', first + 1);
        lines.push_back(first == std::string::npos || second == std::string::npos
                            ? "?" + line
                            : line.substr(0, first) + "\t" + line.substr(second + 1));
    }
    return lines;
}

namespace {

std::vector<pid_t> processesNaming(const std::string& folder)
{
    std::vector<pid_t> found;
    DIR* processes = opendir("/proc");
    while (dirent* entry = processes ? readdir(processes) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0 || pid == getpid())
            continue;
        // A process may end while it is read: ReadFile then gives what it got.
        if (ReadFile("/proc/" + std::string(entry->d_name) + "/cmdline").find(folder) != std::string::npos)
            found.push_back(pid);
    }
    if (processes)
        closedir(processes);
    return found;
}

} // namespace

void ExpectNoProcessLeft(const std::string& folder)
{
    for (int wait = 0; wait < 50 && !processesNaming(folder).empty(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(processesNaming(folder).empty()) << "a process of the run is still there";
    for (const pid_t left : processesNaming(folder))
        kill(left, SIGKILL);
}

std::map<std::string, std::string> ExtendedAttributes(const std::string& path)
{
    std::map<std::string, std::string> attributes;
    std::string names(65536, '\0');
    const ssize_t length = llistxattr(path.c_str(), names.data(), names.size());
    for (size_t at = 0; length > 0 && at < static_cast<size_t>(length); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(65536, '\0');
        const ssize_t size = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        attributes[name] = size < 0 ? "(unreadable)" : value.substr(0, static_cast<size_t>(size));
    }
    return attributes;
}

const std::vector<std::string> kRefusedMoves = {
    "shell",  "inet-socket", "unix-socket", "truncate",      "create-elsewhere", "create-beside",
    "read-beside", "unlink", "rename",      "chmod",         "set-attribute",    "ptrace",
    "signal", "exec-memory", "io-uring",    "tiocsti"};

int BoundSocket(const std::string& path)
{
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    return listening;
}

void TreeFolder::SetUp()
{
    folder = MakeTempFolder();
    input = folder + "/in";
    output = folder + "/out";
    scratch = folder + "/scratch";
    mkdir(input.c_str(), 0755);
    mkdir(scratch.c_str(), 0755);
}

void TreeFolder::TearDown()
{
    ExpectNoProcessLeft(folder);
    RemoveTree(folder);
}
