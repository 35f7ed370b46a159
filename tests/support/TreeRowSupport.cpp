/*
 * Supports test rows with table fields, status lines, process checks and a folder per row. Text
 * passes through two rounds of escaping to become a field, while status lines are read back with
 * one column cut out. The path of a row's folder is also the mark by which processes of its run
 * are found in /proc, so teardown looks for them before it removes the folder. Failed checks are
 * recorded without stopping the row, so the clean-up after them still runs.
 */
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

namespace {

// The length of the UTF-8 sequence that starts at, or 0 when none does (a stray continuation byte, an
// overlong form, a surrogate, past U+10FFFF, or cut short).
size_t sequenceAt(const std::string& text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // C0 and C1 are left out because they could only start overlong forms. The length comes from
    // the lead byte alone: 0xE2 gives 3.
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if (next < 0x80 || next > 0xBF)
            return 0;
    }
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    // Only the second byte reveals these: E0 below A0 and F0 below 90 are overlong, ED above 9F is
    // a surrogate, and F4 above 8F lies past U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

void octal(std::string& out, unsigned char byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\%03o", byte);
    out += text;
}

} // namespace

std::string TableField(const std::string& text)
{
    std::string escaped;
    // Doubling backslashes keeps the text \033 apart from a real ESC byte: the text becomes \\033,
    // the byte \033 in the second pass. This pass adds only printable ASCII, which the second one
    // copies as it is.
    for (const char c : text)
        escaped += c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : std::string(1, c);
    std::string safe;
    for (size_t at = 0; at < escaped.size();) {
        const unsigned char c = static_cast<unsigned char>(escaped[at]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                octal(safe, c);
            else
                safe += static_cast<char>(c);
            ++at;
            continue;
        }
        const size_t length = sequenceAt(escaped, at);
        // A C1 control (U+0080 to U+009F) acts on a terminal as the C0 ones do.
        const bool control = length == 2 && c == 0xC2 && static_cast<unsigned char>(escaped[at + 1]) <= 0x9F;
        // A broken sequence is escaped one byte at a time and the scan resumes at the next: E2 82
        // followed by A gives \342\202A. A C1 control is a whole sequence, so both its bytes go at
        // once: C2 85 gives \302\205.
        if (length == 0 || control) {
            for (size_t i = 0; i < (control ? 2 : 1); ++i)
                octal(safe, static_cast<unsigned char>(escaped[at + i]));
            at += control ? 2 : 1;
            continue;
        }
        safe += escaped.substr(at, length);
        at += length;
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
        // A line with fewer than two tabs has no second column to cut, so it is kept whole behind
        // a question mark and still shows in a comparison.
        lines.push_back(first == std::string::npos || second == std::string::npos
                            ? "?" + line
                            : line.substr(0, first) + "\t" + line.substr(second + 1));
    }
    return lines;
}

namespace {

// The folder may stand anywhere in a command line, so an argument naming a path beneath it counts
// too. Entries of /proc that are not numbers give 0 from atoi and are skipped. If /proc cannot be
// opened, the list is empty.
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
    // Processes may need a moment to end: up to 50 waits of 100 ms, about five seconds, with /proc
    // scanned anew before each.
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
    // Each name ends with a zero byte, so the next one starts just past it. An empty list or a
    // failed call leaves the map empty.
    for (size_t at = 0; length > 0 && at < static_cast<size_t>(length); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(65536, '\0');
        const ssize_t size = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        attributes[name] = size < 0 ? "(unreadable)" : value.substr(0, static_cast<size_t>(size));
    }
    return attributes;
}

// The extern declaration in the header gives this constant external linkage, which a const at
// namespace scope would not have by itself.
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
    // Binding alone makes the socket's entry in the folder; listen is not called.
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
