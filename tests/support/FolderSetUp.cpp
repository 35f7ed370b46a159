/*
 * Builds closures that prepare a test folder, and option values for the program then run in it.
 * Building a step touches no files; work starts when the closure is called with the folder's path,
 * which each step puts before its own relative name. Both chains two steps into one, so a later
 * step can rely on what an earlier one made.
 */
#include "FolderSetUp.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

SetUp Nothing()
{
    return [](const std::string&) {};
}

SetUp Both(SetUp first, SetUp second)
{
    // Captured by value: the step outlives this call. A failed ASSERT inside first returns only
    // from first, so second still runs.
    return [=](const std::string& folder) {
        first(folder);
        second(folder);
    };
}

SetUp Write(const std::string& name, const std::string& bytes)
{
    return [=](const std::string& folder) { WriteFile(folder + "/" + name, bytes); };
}

SetUp WriteMade(const std::string& name, std::function<std::string()> make)
{
    return [=](const std::string& folder) { WriteFile(folder + "/" + name, make()); };
}

SetUp Folder(const std::string& name, mode_t mode)
{
    return [=](const std::string& folder) {
        const std::string path = folder + "/" + name;
        ASSERT_EQ(mkdir(path.c_str(), mode), 0);
        // Under umask 022, mkdir with 0777 leaves 0755; this sets the full 0777.
        chmod(path.c_str(), mode);   // past the umask
    };
}

SetUp Files(const std::vector<std::pair<std::string, std::string>>& pathsAndBytes)
{
    return [=](const std::string& folder) {
        for (const auto& [path, bytes] : pathsAndBytes) {
            // For "a/b/c.txt" this makes a, then a/b. The result is not checked, since files
            // sharing a folder find it already there.
            for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
                mkdir((folder + "/" + path.substr(0, slash)).c_str(), 0755);
            WriteFile(folder + "/" + path, bytes);
        }
    };
}

SetUp Fifo(const std::string& name)
{
    return [=](const std::string& folder) { ASSERT_EQ(mkfifo((folder + "/" + name).c_str(), 0644), 0); };
}

SetUp Mode(const std::string& name, mode_t mode)
{
    // The name must already exist, so this goes second in Both.
    return [=](const std::string& folder) { ASSERT_EQ(chmod((folder + "/" + name).c_str(), mode), 0); };
}

SetUp Link(const std::string& target, const std::string& name)
{
    // The target is stored as given: a relative one resolves from the link's own folder, and it
    // need not exist.
    return [=](const std::string& folder) { ASSERT_EQ(symlink(target.c_str(), (folder + "/" + name).c_str()), 0); };
}

RunOptions AsNobody()
{
    RunOptions options;
    options.asNobody = true;
    return options;
}

RunOptions FileSizeLimit(long long bytes)
{
    RunOptions options;
    // Zero is a real limit; only a negative value means none.
    options.fileSizeLimit = bytes;
    return options;
}

RunOptions Shell(const std::string& commandLine)
{
    RunOptions options;
    options.shell = commandLine;
    return options;
}

RunOptions FailingCall(const std::string& calls, int nth, const std::string& errorName)
{
    RunOptions options;
    // RunProgram puts these in place of inherited entries of the same name, so an LD_PRELOAD of
    // the test's own is dropped.
    options.environment = {std::string("LD_PRELOAD=") + FAULT_PRELOAD, "FAULT_CALL=" + calls,
                           "FAULT_NTH=" + std::to_string(nth), "FAULT_ERRNO=" + errorName};
    return options;
}

RunOptions Attacked(const std::vector<std::string>& settings)
{
    RunOptions options;
    options.environment = settings;
    options.environment.push_back(std::string("LD_PRELOAD=") + ATTACKER_PRELOAD);
    return options;
}
