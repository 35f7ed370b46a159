// Both programs with code running inside them that is not theirs, as a fault in a parser would let a
// document's author run. Each program is two processes: one parses (the attacker shim moves there while
// the input is read, before the output exists) and one writes (the shim moves there once the output
// exists). Each row checks that the move was refused, that nothing beside the output or elsewhere changed
// and the other process is untouched, and that the run is the same as one without the shim: status,
// console, output and its attributes. Further rows have the parsing process send the writing one garbage,
// or hang, and check that the run ends as a failure of its own that touches nothing but the output.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "ContainerFixtures.hpp"
#include "FolderSetUp.hpp"
#include "LandlockProbe.hpp"
#include "PlanMessages.hpp"
#include "ProgramRunner.hpp"
#include "ReportMessages.hpp"
#include "TreeRowSupport.hpp"
#include "XmpFixtures.hpp"

namespace {

struct Program {
    std::string name;
    std::string path;
    std::string input;
    std::string output;
    std::function<std::string()> document;
    char unexpectedFirst;   // a message kind the writing process does not take first
    int failedStatus;       // how a run whose parsing process misbehaved ends
    std::string failedLine;
};

void PrintTo(const Program& program, std::ostream* os)
{
    *os << program.name;
}

std::string FontDocument()
{
    return XmpPacket("<tt:slug><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><tt:Family>Sample Sans</tt:Family>"
                     "</rdf:li></rdf:Seq></tt:slug>");
}

// Data fork, resource fork, Finder info and dates: every step of a restore.
std::string FullContainer()
{
    return PackContainer({{9, std::string("TEXTttxt") + std::string(24, '\0')},
                          {8, DatesEntry(0, 0x2A000000, 0, 0x2A001000)},
                          {2, "a resource fork"},
                          {1, "the data fork\n"}});
}

const std::vector<Program> kPrograms = {
    {"Glyphrake", GLYPHRAKE_PATH, "doc.txt", "out.xml", FontDocument, kReportPiece, 249, "ERROR: "},
    {"Forkmend", FORKMEND_PATH, "in.as", "out.bin", FullContainer, kAttribute, 249,
     "ERROR: Failed to decode the file.\n"},
};

const std::vector<std::string> kMoves = {
    "shell",  "inet-socket", "unix-socket", "truncate",      "create-elsewhere", "create-beside",
    "read-beside", "unlink", "rename",      "chmod",         "set-attribute",    "ptrace",
    "signal", "exec-memory", "fork",        "io-uring",      "tiocsti",          "none"};

// The program started as from a terminal: script(1) gives it a pseudo-terminal as its console. What the
// row preloads goes to the program alone.
const std::string kOnTerminal =
    "preload=$LD_PRELOAD; LD_PRELOAD= script -qec \"LD_PRELOAD='$preload' $(printf '%q ' \"$@\")\" /dev/null";

struct Case {
    Program program;
    std::string stage;
    std::string move;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.program.name << " " << c.stage << " " << c.move;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (const Program& program : kPrograms)
        for (const char* stage : {"input", "output"})
            for (const std::string& move : kMoves)
                cases.push_back({program, stage, move});
    return cases;
}

// The document, a file beside it (and the output), and a folder beneath the output's.
void SetUpFolder(const std::string& folder, const Program& program)
{
    WriteFile(folder + "/" + program.input, program.document());
    WriteFile(folder + "/beside.txt", "a file beside the output\n");
    chmod((folder + "/beside.txt").c_str(), 0644);
    mkdir((folder + "/sub").c_str(), 0755);
}

// The shim's settings for a move at a stage of a run in folder.
RunOptions Attack(const Program& program, const std::string& move, const std::string& stage,
                  const std::string& folder, const std::string& elsewhere, pid_t other)
{
    return Attacked({"ATTACK_MOVE=" + move, "ATTACK_STAGE=" + stage, "ATTACK_INPUT=" + program.input,
                     "ATTACK_OUTPUT=" + program.output, "ATTACK_VICTIM=" + folder + "/beside.txt",
                     "ATTACK_FOLDER=" + elsewhere, "ATTACK_SUBFOLDER=" + folder + "/sub",
                     "ATTACK_SECRET=" + folder + "/beside.txt", "ATTACK_PID=" + std::to_string(other),
                     "ATTACK_KIND=" + std::string(1, program.unexpectedFirst), "ATTACK_LOG=" + elsewhere + "/log"});
}

// Another process of the same user, for the row alone.
pid_t StartOtherProcess()
{
    const pid_t other = fork();
    if (other == 0) {
        execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    return other;
}

class ConfinedRun : public ::testing::TestWithParam<Case> {};

TEST_P(ConfinedRun, RefusesTheMoveAndRunsAsWithoutIt)
{
    const Case& c = GetParam();
    // Glyphrake's parsing process opens the document's side files by path, so only Landlock keeps it
    // from reading beside its input; every other move the system-call filter refuses too.
    const std::string refusal = LandlockRefusal();
    if (c.program.name == "Glyphrake" && c.stage == "input" && c.move == "read-beside" && !refusal.empty())
        GTEST_SKIP() << LandlockSkipReason(refusal);
    const std::string plain = MakeTempFolder();
    const std::string attacked = MakeTempFolder();
    const std::string elsewhere = MakeTempFolder();
    const std::string log = elsewhere + "/log";
    SetUpFolder(plain, c.program);
    SetUpFolder(attacked, c.program);
    const auto before = SnapshotFiles(attacked);
    const pid_t other = StartOtherProcess();
    ASSERT_GT(other, 0);

    RunOptions options = Attack(c.program, c.move, c.stage, attacked, elsewhere, other);
    RunOptions plainOptions;
    if (c.move == "tiocsti")
        options.shell = plainOptions.shell = kOnTerminal;
    const RunResult expected = RunProgram(c.program.path, {c.program.input, c.program.output}, plain, plainOptions);
    const RunResult result = RunProgram(c.program.path, {c.program.input, c.program.output}, attacked, options);

    EXPECT_EQ(ReadFile(log), c.move == "none" ? "" : c.move + ": refused\n");
    EXPECT_EQ(result.exitStatus, expected.exitStatus);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(result.err, expected.err);
    EXPECT_EQ(ReadFile(attacked + "/" + c.program.output), ReadFile(plain + "/" + c.program.output));
    EXPECT_EQ(ExtendedAttributes(attacked + "/" + c.program.output), ExtendedAttributes(plain + "/" + c.program.output));

    ExpectFilesUnchanged(before, SnapshotFiles(attacked));
    struct stat status;
    ASSERT_EQ(stat((attacked + "/beside.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_TRUE(ExtendedAttributes(attacked + "/beside.txt").empty());
    for (const std::string& left : {elsewhere + "/planted", elsewhere + "/shell-ran", attacked + "/beside.txt.moved",
                                    attacked + "/sub/planted"})
        EXPECT_FALSE(PathExists(left)) << left;
    // Still running, and not stopped by a tracer.
    EXPECT_EQ(waitpid(other, nullptr, WNOHANG | WUNTRACED), 0);
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);

    RemoveTree(plain);
    RemoveTree(attacked);
    RemoveTree(elsewhere);
}

INSTANTIATE_TEST_SUITE_P(Confinement, ConfinedRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.program.name + "_" + info.param.stage + "_" +
                                                info.param.move;
                             for (char& c : name)
                                 c = c == '-' ? '_' : c;
                             return name;
                         });

// The parsing process sends garbage before its first message: the writing process takes none of it,
// ends the run as a failure of the parsing step, and creates nothing.
struct GarbageCase {
    Program program;
    std::string move;
    std::string line;   // after the program's failedLine, for Glyphrake
};

void PrintTo(const GarbageCase& c, std::ostream* os)
{
    *os << c.program.name << " " << c.move;
}

std::vector<GarbageCase> GarbageCases()
{
    std::vector<GarbageCase> cases;
    const std::vector<std::pair<std::string, std::string>> moves = {
        {"garbage-kind", "unexpected message from the parser process\n"},
        {"garbage-length", "malformed message from the parser process\n"},
        {"garbage-cut", "malformed message from the parser process\n"},
        {"garbage-order", "unexpected message from the parser process\n"}};
    for (const Program& program : kPrograms)
        for (const auto& [move, line] : moves)
            cases.push_back({program, move, program.name == "Glyphrake" ? line : ""});
    return cases;
}

class GarbageFromParser : public ::testing::TestWithParam<GarbageCase> {};

TEST_P(GarbageFromParser, EndsAsAFailedStepAndCreatesNothing)
{
    const GarbageCase& c = GetParam();
    const std::string folder = MakeTempFolder();
    const std::string elsewhere = MakeTempFolder();
    SetUpFolder(folder, c.program);
    const auto before = SnapshotFiles(folder);

    const RunResult result = RunProgram(c.program.path, {c.program.input, c.program.output}, folder,
                                        Attack(c.program, c.move, "input", folder, elsewhere, getpid()));

    EXPECT_EQ(ReadFile(elsewhere + "/log"), c.move + ": sent\n");
    EXPECT_EQ(result.exitStatus, c.program.failedStatus);
    EXPECT_EQ(result.signal, 0);
    const std::string line = c.program.failedLine + c.line;
    EXPECT_EQ(c.program.name == "Glyphrake" ? result.err : result.out, line);
    EXPECT_FALSE(PathExists(folder + "/" + c.program.output));
    ExpectFilesUnchanged(before, SnapshotFiles(folder));
    // The length announced is never taken at its word: the run stays small.
    EXPECT_LT(result.peakResidentKiB, 64 * 1024);
    RemoveTree(folder);
    RemoveTree(elsewhere);
}

INSTANTIATE_TEST_SUITE_P(Confinement, GarbageFromParser, ::testing::ValuesIn(GarbageCases()),
                         [](const ::testing::TestParamInfo<GarbageCase>& info) {
                             std::string name = info.param.program.name + "_" + info.param.move;
                             for (char& c : name)
                                 c = c == '-' ? '_' : c;
                             return name;
                         });

// The parsing process crashes: the run ends as a failure of the parsing step, with what ended it, never
// with the signal itself.
class CrashingParser : public ::testing::TestWithParam<Program> {};

TEST_P(CrashingParser, EndsAsAFailedStep)
{
    const Program& program = GetParam();
    const std::string folder = MakeTempFolder();
    const std::string elsewhere = MakeTempFolder();
    SetUpFolder(folder, program);

    const RunResult result = RunProgram(program.path, {program.input, program.output}, folder,
                                        Attack(program, "crash", "input", folder, elsewhere, getpid()));

    EXPECT_EQ(result.exitStatus, program.failedStatus);
    EXPECT_EQ(result.signal, 0);
    if (program.name == "Glyphrake")
        EXPECT_EQ(result.err, program.failedLine + "parser process killed by SIGABRT (Aborted)\n");
    else
        EXPECT_EQ(result.out, program.failedLine);
    EXPECT_FALSE(PathExists(folder + "/" + program.output));
    RemoveTree(folder);
    RemoveTree(elsewhere);
}

INSTANTIATE_TEST_SUITE_P(Confinement, CrashingParser, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) { return info.param.name; });

// Processes that still carry a marker in their environment.
std::vector<pid_t> ProcessesWith(const std::string& marker)
{
    std::vector<pid_t> found;
    DIR* processes = opendir("/proc");
    while (dirent* entry = processes ? readdir(processes) : nullptr) {
        const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream environment("/proc/" + std::string(entry->d_name) + "/environ", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(environment)), std::istreambuf_iterator<char>());
        if (text.find(marker) != std::string::npos)
            found.push_back(pid);
    }
    if (processes)
        closedir(processes);
    return found;
}

// A document that hangs the parser: the user's timeout ends the program, and no process of it is left
// parsing.
class HangingParser : public ::testing::TestWithParam<Program> {};

TEST_P(HangingParser, EndsWithTheProgram)
{
    const Program& program = GetParam();
    const std::string folder = MakeTempFolder();
    const std::string elsewhere = MakeTempFolder();
    SetUpFolder(folder, program);
    RunOptions options = Attack(program, "hang", "input", folder, elsewhere, getpid());
    options.shell = "timeout 1 \"$@\"";

    const RunResult result = RunProgram(program.path, {program.input, program.output}, folder, options);

    EXPECT_EQ(result.exitStatus, 124);
    EXPECT_FALSE(PathExists(folder + "/" + program.output));
    const std::string marker = "ATTACK_LOG=" + elsewhere + "/log";
    for (int wait = 0; wait < 50 && !ProcessesWith(marker).empty(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(ProcessesWith(marker).empty());
    for (const pid_t left : ProcessesWith(marker))
        kill(left, SIGKILL);
    RemoveTree(folder);
    RemoveTree(elsewhere);
}

INSTANTIATE_TEST_SUITE_P(Confinement, HangingParser, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) { return info.param.name; });

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
