/*
 * Runs a program in a child process and gathers its exit status, signal, output and resource use,
 * with helpers that prepare, read and compare the files around such a run. RunProgram builds the
 * argument and environment arrays before the fork; the child then redirects, applies limits, drops
 * privileges and executes, while the parent waits on a pipe. That pipe stays empty when the
 * program starts and carries a message when a step fails. SnapshotFiles, called before and after a
 * run, gives ExpectFilesUnchanged its two sides.
 */
#include "ProgramRunner.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Tells the parent which step of the child's start failed and why, then ends the child.
[[noreturn]] void failChild(int report, const std::string& step)
{
    const std::string message = step + ": " + std::strerror(errno);
    [[maybe_unused]] const ssize_t written = write(report, message.data(), message.size());
    // _exit skips the exit handlers and stdio buffers that fork copied from the test. The parent
    // goes by the message, not by 127, which a program may return itself.
    _exit(127);
}

// The test's own environment with the given "NAME=value" entries in place of any of the same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& added)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        // The '=' is kept so that only whole names match: an inherited PATH=/bin gives "PATH=",
        // which an added PATHS=x does not replace.
        const std::string name = variable.substr(0, variable.find('=')) + "=";
        bool replaced = false;
        for (const std::string& other : added)
            replaced = replaced || other.compare(0, name.size(), name) == 0;
        if (!replaced)
            variables.push_back(variable);
    }
    variables.insert(variables.end(), added.begin(), added.end());
    return variables;
}

} // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder, const RunOptions& options)
{
    // Output goes to files beside the folder, not inside it, so the program's own files stay alone there.
    const std::string captureFolder = MakeTempFolder();
    const std::string outPath = captureFolder + "/stdout";
    const std::string errPath = captureFolder + "/stderr";

    std::vector<std::string> words;
    // bash takes the word after the script as $0 and the rest as "$@", so the script reaches the
    // program and its arguments through "$@".
    if (!options.shell.empty())
        words = {"bash", "-c", options.shell, "bash"};
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers refer into words, which must therefore stay unchanged until the exec.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environmentWith(options.environment);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // Opened while still privileged and run through the descriptor, so a program run as nobody starts
    // even when its build folder lies under a home folder that nobody cannot enter.
    const std::string executable = options.shell.empty() ? program : "/bin/bash";
    const int image = open(executable.c_str(), O_RDONLY | O_CLOEXEC);
    if (image < 0)
        throw std::runtime_error("cannot open " + executable + ": " + std::strerror(errno));
    int report[2];
    // Close-on-exec is what reports success: a working exec closes the child's write end, and the
    // parent reads end of file without a message.
    if (pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        close(report[0]);
        // Opened before privileges are dropped, so nobody can still write through the descriptors
        // to files of mode 0600.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            failChild(report[1], "redirecting the console");
        if (chdir(workingFolder.c_str()) != 0)
            failChild(report[1], "chdir " + workingFolder);
        // What a user's shell gives: every signal at its default action, whatever the test runner set.
        signal(SIGXFSZ, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        // A negative limit leaves the inherited one in place, while 0 is a real limit. Soft and
        // hard are set alike, so an unprivileged program cannot raise it again.
        if (options.fileSizeLimit >= 0) {
            const struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                                         static_cast<rlim_t>(options.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                failChild(report[1], "setrlimit");
        }
        if (options.processLimit >= 0) {
            const struct rlimit limit = {static_cast<rlim_t>(options.processLimit),
                                         static_cast<rlim_t>(options.processLimit)};
            if (setrlimit(RLIMIT_NPROC, &limit) != 0)
                failChild(report[1], "setrlimit");
        }
        // The user id goes last: once root is given up, the process may no longer clear its groups
        // or change its group id.
        if (options.asNobody &&
            (setgroups(0, nullptr) != 0 || setgid(options.nobodyId) != 0 || setuid(options.nobodyId) != 0))
            failChild(report[1], "dropping privileges");
        fexecve(image, argv.data(), envp.data());
        failChild(report[1], "exec " + executable);
    }
    close(image);
    // The parent's own copy of the write end has to go first, or the loop below would never see
    // end of file.
    close(report[1]);
    std::string failure;
    char chunk[512];
    ssize_t got;
    while ((got = read(report[0], chunk, sizeof chunk)) != 0) {
        if (got > 0)
            failure.append(chunk, static_cast<size_t>(got));
        else if (errno != EINTR)
            break;
    }
    close(report[0]);

    int status = 0;
    struct rusage usage = {};
    // Tried again when a signal interrupts the wait; wait4 also fills in the usage of this child.
    while (wait4(child, &status, 0, &usage) < 0) {
    }
    if (!failure.empty()) {
        RemoveTree(captureFolder);
        throw std::runtime_error("the program did not start: " + failure);
    }
    RunResult result;
    // A program that returns 3 gives exitStatus 3 and signal 0; one killed by signal 9 gives -1
    // and 9.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    // User and system time together: 1.25 s and 0.5 s add up to 1 s and 750000 µs, so 1.75.
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peakResidentKiB = usage.ru_maxrss;
    RemoveTree(captureFolder);
    return result;
}

void RecordCost(const RunResult& result)
{
    ::testing::Test::RecordProperty("cpu_ms", static_cast<int>(result.cpuSeconds * 1000 + 0.5));
    ::testing::Test::RecordProperty("peak_rss_kib", static_cast<int>(result.peakResidentKiB));
}

std::string MakeTempFolder()
{
    // mkdtemp replaces the X's in place, so pattern then holds the real name. The caller removes
    // the folder with RemoveTree.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/forktests.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    // Readable and searchable by everyone, so a program run without privileges can reach its inputs.
    chmod(pattern.c_str(), 0755);
    return pattern;
}

void RemoveTree(const std::string& path)
{
    std::error_code ignored;
    // Restore write and search rights that a test took away, then remove.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Runs before the iterator steps into the folder, so its contents can then be reached.
        // Links are left out because chmod would follow them and change a folder elsewhere.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(path, ignored);
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened gives "", just as an empty one does.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this one check covers it too.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool PathExists(const std::string& path)
{
    struct stat status;
    // lstat does not follow links, so a link whose target is missing still exists here.
    return lstat(path.c_str(), &status) == 0;
}

std::map<std::string, FileState> SnapshotFiles(const std::string& folder)
{
    std::map<std::string, FileState> files;
    // Folder layouts too: the files in subfolders, by their path relative to the folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat status;
        // Only regular files are kept; opening a fifo to read it, for one, would block until a
        // writer came.
        if (lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        // Files a test made unreadable are read by the test's own (root) rights.
        files[std::filesystem::relative(entry.path(), folder)] = {ReadFile(entry.path()), status.st_mtim};
    }
    return files;
}

// Goes by the names in before, so files found only in after are not compared.
void ExpectFilesUnchanged(const std::map<std::string, FileState>& before,
                          const std::map<std::string, FileState>& after)
{
    for (const auto& [name, state] : before) {
        const auto found = after.find(name);
        // A missing file ends the comparison here, since found could not be dereferenced; the
        // other mismatches are reported and the loop goes on.
        ASSERT_NE(found, after.end()) << name << " is gone";
        EXPECT_EQ(found->second.bytes, state.bytes) << name << " changed";
        // The times catch a file rewritten with the same bytes.
        EXPECT_EQ(found->second.modified.tv_sec, state.modified.tv_sec) << name << " was written";
        EXPECT_EQ(found->second.modified.tv_nsec, state.modified.tv_nsec) << name << " was written";
    }
}
