// Both programs with code running inside them that is not theirs, as a fault in a parser would let a
// document's author run: the attacker shim makes one move, while the input is parsed (before the output
// exists) or once the output exists. Another folder is one outside the output's folder: new files may be
// made anywhere beneath the output's folder until the output exists. Each row checks that the move was refused, that nothing beside the
// output or elsewhere changed and the other process is untouched, and that the run is the same as one
// without the shim: status, console, output and its attributes.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <map>

#include "ContainerFixtures.hpp"
#include "FolderSetUp.hpp"
#include "ProgramRunner.hpp"
#include "XmpFixtures.hpp"

namespace {

struct Program {
    std::string name;
    std::string path;
    std::string input;
    std::string output;
    std::function<std::string()> document;
};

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
    {"Glyphrake", GLYPHRAKE_PATH, "doc.txt", "out.xml", FontDocument},
    {"Forkmend", FORKMEND_PATH, "in.as", "out.bin", FullContainer},
};

const std::vector<std::string> kMoves = {"shell",  "inet-socket", "unix-socket", "truncate",      "create-elsewhere",
                                         "unlink", "rename",      "chmod",       "set-attribute", "ptrace",
                                         "signal", "none"};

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

// The document, and a file beside the output.
void SetUpFolder(const std::string& folder, const Program& program)
{
    WriteFile(folder + "/" + program.input, program.document());
    WriteFile(folder + "/beside.txt", "a file beside the output\n");
    chmod((folder + "/beside.txt").c_str(), 0644);
}

std::map<std::string, std::string> Attributes(const std::string& path)
{
    std::map<std::string, std::string> attributes;
    std::string names(65536, '\0');
    const ssize_t length = listxattr(path.c_str(), names.data(), names.size());
    for (size_t at = 0; length > 0 && at < static_cast<size_t>(length); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(65536, '\0');
        const ssize_t size = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        attributes[name] = value.substr(0, size < 0 ? 0 : static_cast<size_t>(size));
    }
    return attributes;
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
    const std::string plain = MakeTempFolder();
    const std::string attacked = MakeTempFolder();
    const std::string elsewhere = MakeTempFolder();
    const std::string log = elsewhere + "/log";
    SetUpFolder(plain, c.program);
    SetUpFolder(attacked, c.program);
    const auto before = SnapshotFiles(attacked);
    const pid_t other = StartOtherProcess();
    ASSERT_GT(other, 0);

    const RunResult expected = RunProgram(c.program.path, {c.program.input, c.program.output}, plain);
    const RunResult result = RunProgram(
        c.program.path, {c.program.input, c.program.output}, attacked,
        Attacked({"ATTACK_MOVE=" + c.move, "ATTACK_STAGE=" + c.stage, "ATTACK_INPUT=" + c.program.input,
                  "ATTACK_OUTPUT=" + c.program.output, "ATTACK_VICTIM=" + attacked + "/beside.txt",
                  "ATTACK_FOLDER=" + elsewhere, "ATTACK_PID=" + std::to_string(other),
                  "ATTACK_LOG=" + log}));

    EXPECT_EQ(ReadFile(log), c.move == "none" ? "" : c.move + ": refused\n");
    EXPECT_EQ(result.exitStatus, expected.exitStatus);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(result.err, expected.err);
    EXPECT_EQ(ReadFile(attacked + "/" + c.program.output), ReadFile(plain + "/" + c.program.output));
    EXPECT_EQ(Attributes(attacked + "/" + c.program.output), Attributes(plain + "/" + c.program.output));

    ExpectFilesUnchanged(before, SnapshotFiles(attacked));
    struct stat status;
    ASSERT_EQ(stat((attacked + "/beside.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_TRUE(Attributes(attacked + "/beside.txt").empty());
    for (const std::string& left : {elsewhere + "/planted", elsewhere + "/shell-ran", attacked + "/beside.txt.moved"})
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

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
