// Forkmend as callers see it: each row runs the real binary in a fresh folder and checks exit status,
// standard output (standard error stays empty), the output's bytes and both extended attributes read
// back from the file system. Files present before the run must be unchanged afterwards.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <optional>

#include "ContainerFixtures.hpp"
#include "FolderSetUp.hpp"
#include "ProgramRunner.hpp"

namespace {

struct Case {
    std::string name;
    SetUp setUp;
    std::vector<std::string> arguments;
    int exitStatus;
    std::string out;
    std::optional<std::string> file;           // bytes at outputPath; nullopt: nothing there
    std::optional<std::string> finderInfo;     // the attribute's value; nullopt: no such attribute
    std::optional<std::string> resourceFork;
    std::string outputPath = "out.bin";
    RunOptions options = RunOptions();
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const std::string kUsage = "Forkmend: restores a file and its forks from a single-file container.\n"
                           "\n"
                           "Usage:\n"
                           "Forkmend <inputDocumentPath> <outputFilePath>\n"
                           "\n"
                           "Take an Forkmend encoded document and place a decoded version at the output.\n";
const std::string kDecodeFailed = "ERROR: Failed to decode the file.\n";
const std::string kCreateFailed = "ERROR: failed to create output file.\n";

const std::string kData = "The data fork.\n";
const std::string kInfo16("TEXTttxt\x01\x00\x00\x10\x00\x20\x00\x00", 16);   // type, creator, flags, location
const std::string kInfo32 = kInfo16 + "extended info 16";
const std::string kResource = std::string("\x00\x00\x01\x00resource fork bytes", 23);

std::optional<std::string> Attribute(const std::string& path, const std::string& name)
{
    const std::string stored = "user." + name;
    const ssize_t size = lgetxattr(path.c_str(), stored.c_str(), nullptr, 0);
    if (size < 0)
        return std::nullopt;
    std::string value(static_cast<size_t>(size), '\0');
    const ssize_t got = lgetxattr(path.c_str(), stored.c_str(), value.data(), value.size());
    value.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return value;
}

SetUp Container(const std::vector<std::pair<uint32_t, std::string>>& entries, uint32_t magic = kSingleFile)
{
    return Write("in.as", PackContainer(entries, magic));
}

const std::vector<std::string> kInOut = {"in.as", "out.bin"};
const std::string kHeaderOneEntry = ContainerHeader(kSingleFile, kVersion2, 1);   // its entry's data starts at 38

std::vector<Case> Cases()
{
    const auto none = std::nullopt;
    return {
        // Command line and paths.
        {"NoArguments", Nothing(), {}, 255, kUsage, none, none, none},
        {"OneArgument", Container({{1, kData}}), {"in.as"}, 255, kUsage, none, none, none},
        {"ThreeArguments", Container({{1, kData}}), {"in.as", "out.bin", "x"}, 255, kUsage, none, none, none},
        {"MissingInputWithExistingOutput", Write("out.bin", "keep"), {"missing.as", "out.bin"}, 254,
         "ERROR: Input file doesn't exist: missing.as\n", "keep", none, none},
        {"OutputIsFolder", Both(Container({{1, kData}}), Folder("outdir")), {"in.as", "outdir"}, 253,
         "ERROR: Output file already exists: outdir\n", none, none, none, "outdir/out.bin"},
        {"OutputIsLinkToFile", Both(Container({{1, kData}}), Both(Write("t.bin", "keep"), Link("t.bin", "out.bin"))),
         kInOut, 253, "ERROR: Output file already exists: out.bin\n", "keep", none, none},
        {"OutputNamesInputBySecondSpelling", Container({{1, kData}}), {"in.as", "./in.as"}, 253,
         "ERROR: Output file already exists: ./in.as\n", none, none, none, "in.as.out"},
        {"DanglingLinkAtOutput", Both(Container({{1, kData}}), Link("target.bin", "out.bin")), kInOut, 248,
         kCreateFailed, none, none, none, "target.bin"},
        {"UnreadableInput", Both(Container({{1, kData}}), Mode("in.as", 0)), kInOut, 255, "", none, none, none,
         "out.bin", AsNobody()},
        {"InputIsFolder", Folder("in.as"), kInOut, 255, "", none, none, none},
        {"InputPathNotUtf8", Write("in\xFF.as", PackContainer({{1, kData}})), {"in\xFF.as", "out.bin"}, 255, "",
         none, none, none},
        {"OutputPathNotUtf8", Container({{1, kData}}), {"in.as", "out\xC0\xAF.bin"}, 255, "", none, none, none,
         "out\xC0\xAF.bin"},
        {"OutputFolderReadOnly", Both(Container({{1, kData}}), Folder("ro", 0555)), {"in.as", "ro/out.bin"}, 248,
         kCreateFailed, none, none, none, "ro/out.bin", AsNobody()},
        // A data fork that cannot be written in full is a failed creation; what was written stays.
        {"DataForkWriteFails", Container({{1, std::string(100, 'd')}}), kInOut, 248, kCreateFailed,
         std::string(50, 'd'), none, none, "out.bin", FileSizeLimit(50)},

        // Refused containers: nothing is created.
        {"EmptyInput", Write("in.as", ""), kInOut, 250, "ERROR: Input file is empty.\n", none, none, none},
        {"TwentyFiveBytes", Write("in.as", ContainerHeader(kSingleFile, kVersion2, 0).substr(0, 25)), kInOut, 249,
         kDecodeFailed, none, none, none},
        {"WrongMagic", Write("in.as", ContainerHeader(0x00051608, kVersion2, 0)), kInOut, 249, kDecodeFailed, none,
         none, none},
        {"VersionOne", Write("in.as", ContainerHeader(kSingleFile, 0x00010000, 0)), kInOut, 249, kDecodeFailed, none,
         none, none},
        {"EntryOneBytePastEnd", Write("in.as", kHeaderOneEntry + Descriptor(1, 38, 4) + "abc"), kInOut, 249,
         kDecodeFailed, none, none, none},
        {"OffsetInsideHeader", Write("in.as", kHeaderOneEntry + Descriptor(8, 4, 4) + "abc"), kInOut, 249,
         kDecodeFailed, none, none, none},
        {"OffsetInsideTable", Write("in.as", kHeaderOneEntry + Descriptor(1, 30, 4) + "abc"), kInOut, 249,
         kDecodeFailed, none, none, none},
        {"OffsetPlusLengthWraps", Write("in.as", kHeaderOneEntry + Descriptor(1, 0xFFFFFFFE, 4) + "abc"), kInOut,
         249, kDecodeFailed, none, none, none},

        // Restored files.
        {"NoEntries", Container({}), kInOut, 0, "", "", none, none},
        {"DataForkOnly", Container({{1, kData}}), kInOut, 0, "", kData, none, none},
        {"OtherEntriesIgnored", Container({{3, "name"}, {8, std::string(16, 't')}, {1, kData}}), kInOut, 0, "", kData,
         none, none},
        {"FinderInfo16PaddedTo32", Container({{9, kInfo16}, {1, kData}}), kInOut, 0, "", kData,
         kInfo16 + std::string(16, '\0'), none},
        {"FinderInfo32", Container({{1, kData}, {9, kInfo32}, {2, kResource}}), kInOut, 0, "", kData, kInfo32,
         kResource},
        {"FinderInfo20Refused", Container({{1, kData}, {9, kInfo16 + "more"}, {2, kResource}}), kInOut, 247,
         "ERROR: Unexpected FinderInfo size.\n", kData, none, none},
        {"FinderInfoEmptySkipped", Container({{1, kData}, {9, ""}, {2, kResource}}), kInOut, 0, "", kData, none,
         kResource},
        {"ResourceForkEmptyStillWritten", Container({{1, kData}, {2, ""}}), kInOut, 0, "", kData, none, ""},
        // No Linux file system keeps an attribute value above 64 KiB.
        {"ResourceForkTooLarge", Container({{1, kData}, {9, kInfo32}, {2, std::string(70000, 'r')}}), kInOut, 245,
         "ERROR: Failed to write the Resource Fork.\n", kData, kInfo32, none},
        {"FirstDataForkWins", Container({{1, "first"}, {1, "second"}}), kInOut, 0, "", "first", none, none},
        {"DoubleFileHeaderWithoutDataFork", Container({{9, kInfo32}, {2, kResource}}, kDoubleFileHeader), kInOut, 0,
         "", "", kInfo32, kResource},
        {"DataForkWithZeroBytesAndHighBytes", Container({{1, std::string("\x00\xFF\x80\x00", 4)}}), kInOut, 0, "",
         std::string("\x00\xFF\x80\x00", 4), none, none},
    };
}

class ForkmendRun : public ::testing::TestWithParam<Case> {};

TEST_P(ForkmendRun, BehavesAsCallersExpect)
{
    const Case& c = GetParam();
    const std::string folder = MakeTempFolder();
    c.setUp(folder);
    const auto before = SnapshotFiles(folder);

    const RunResult result = RunProgram(FORKMEND_PATH, c.arguments, folder, c.options);

    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    const std::string output = folder + "/" + c.outputPath;
    if (c.file) {
        EXPECT_EQ(ReadFile(output), *c.file);
        EXPECT_EQ(Attribute(output, "com.apple.FinderInfo"), c.finderInfo);
        EXPECT_EQ(Attribute(output, "com.apple.ResourceFork"), c.resourceFork);
    } else {
        EXPECT_FALSE(PathExists(output)) << output;
    }
    ExpectFilesUnchanged(before, SnapshotFiles(folder));
    RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(Forkmend, ForkmendRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// On a file system that keeps no extended attributes (ramfs), the file is created and the first
// attribute write fails: the Finder info when there is one, else the resource fork.
TEST(ForkmendAttributes, RefusedByTheFileSystem)
{
    const std::string folder = MakeTempFolder();
    const std::string mounted = folder + "/ramfs";
    ASSERT_EQ(mkdir(mounted.c_str(), 0755), 0);
    if (mount("forkmend-test", mounted.c_str(), "ramfs", 0, nullptr) != 0) {
        RemoveTree(folder);
        GTEST_SKIP() << "cannot mount ramfs here (needs root)";
    }
    WriteFile(folder + "/info.as", PackContainer({{1, kData}, {9, kInfo32}, {2, kResource}}));
    WriteFile(folder + "/fork.as", PackContainer({{1, kData}, {2, kResource}}));

    const RunResult info = RunProgram(FORKMEND_PATH, {"info.as", "ramfs/info.out"}, folder);
    const RunResult fork = RunProgram(FORKMEND_PATH, {"fork.as", "ramfs/fork.out"}, folder);

    EXPECT_EQ(info.exitStatus, 246);
    EXPECT_EQ(info.out, "ERROR: Failed to save the FinderInfo.\n");
    EXPECT_EQ(ReadFile(mounted + "/info.out"), kData);
    EXPECT_EQ(fork.exitStatus, 245);
    EXPECT_EQ(fork.out, "ERROR: Failed to write the Resource Fork.\n");
    EXPECT_EQ(ReadFile(mounted + "/fork.out"), kData);
    EXPECT_EQ(info.err + fork.err, "");
    umount2(mounted.c_str(), MNT_DETACH);
    RemoveTree(folder);
}

// A container large enough that the data fork is moved in several steps.
TEST(ForkmendScale, LargeDataForkArrivesIntact)
{
    std::string data(24 * 1024 * 1024 + 7, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 2654435761u >> 24);
    const std::string folder = MakeTempFolder();
    WriteFile(folder + "/in.as", PackContainer({{9, kInfo32}, {2, kResource}, {1, data}}));
    const auto before = SnapshotFiles(folder);

    const RunResult result = RunProgram(FORKMEND_PATH, kInOut, folder);

    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(ReadFile(folder + "/out.bin") == data);
    EXPECT_EQ(Attribute(folder + "/out.bin", "com.apple.ResourceFork"), kResource);
    ExpectFilesUnchanged(before, SnapshotFiles(folder));
    RemoveTree(folder);
}

} // namespace
