// Forkmend as callers see it: each row runs the real binary in a fresh folder and checks exit status,
// standard output (standard error stays empty), the output's bytes and both extended attributes read
// back from the file system. Files present before the run must be unchanged afterwards.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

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

// A container whose data fork starts on a page boundary: the one layout the kernel's file-to-file copy is
// used for.
SetUp DataForkOnAPage(const std::string& data)
{
    const std::string head = kHeaderOneEntry + Descriptor(1, 4096, static_cast<uint32_t>(data.size()));
    return Write("in.as", head + std::string(4096 - head.size(), '\0') + data);
}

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

        // Calls the system refuses on the output just created, one at a time (the fault shim; see
        // tests/support/FaultShim.c): disk full, or a kernel without the file-to-file copy.
        {"KernelCopyUnavailable", DataForkOnAPage(kData), kInOut, 0, "", kData, none, none, "out.bin",
         FailingCall("copy_file_range", 1, "ENOSYS")},
        {"KernelCopyOnAPage", DataForkOnAPage(kData), kInOut, 0, "", kData, none, none},
        {"DiskFullDuringTheCopy", Container({{1, kData}, {9, kInfo32}}), kInOut, 248, kCreateFailed, "", none, none,
         "out.bin", FailingCall("copy_file_range,write", 1, "ENOSPC")},
        {"FinderInfoRefused", Container({{1, kData}, {9, kInfo32}, {2, kResource}}), kInOut, 246,
         "ERROR: Failed to save the FinderInfo.\n", kData, none, none, "out.bin", FailingCall("fsetxattr", 1, "ENOSPC")},
        {"ResourceForkRefused", Container({{1, kData}, {9, kInfo32}, {2, kResource}}), kInOut, 245,
         "ERROR: Failed to write the Resource Fork.\n", kData, kInfo32, none, "out.bin",
         FailingCall("fsetxattr", 2, "ENOSPC")},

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

        // Started as a shell, a supervisor or a script may start it: console descriptors closed, a
        // file-size limit set with the signal at its default action.
        {"StandardOutputClosed", Container({{1, kData}, {9, kInfo32}}), kInOut, 0, "", kData, kInfo32, none, "out.bin",
         Shell("\"$@\" >&-")},
        // With 0 and 1 closed the input and then the output would take their numbers, and the error line
        // would be written into the output.
        {"ConsoleClosedOnAFailure", Container({{1, kData}, {2, std::string(70000, 'r')}}), kInOut, 245, "", kData,
         none, none, "out.bin", Shell("\"$@\" <&- >&- 2>&-")},
        {"FileSizeLimitFromTheShell", Container({{1, std::string(3000, 'd')}, {9, kInfo32}}), kInOut, 248,
         kCreateFailed, std::string(1024, 'd'), none, none, "out.bin", Shell("ulimit -f 1; \"$@\"")},

        // Inputs that are not regular files are read in order, only as far as the container needs.
        {"EndlessZeros", Nothing(), {"/dev/zero", "out.bin"}, 249, kDecodeFailed, none, none, none},
        {"Pipe", Container({{1, kData}, {9, kInfo32}, {2, kResource}}), {"/dev/stdin", "out.bin"}, 0, "", kData,
         kInfo32, kResource, "out.bin", Shell("cat in.as | \"$@\"")},
        {"PipeFollowedByEndlessZeros", Container({{1, kData}, {9, kInfo32}, {2, kResource}}), {"/dev/stdin", "out.bin"},
         0, "", kData, kInfo32, kResource, "out.bin", Shell("cat in.as /dev/zero | \"$@\"")},
        {"ProcessSubstitution", Container({{2, kResource}, {1, kData}}), {}, 0, "", kData, none, kResource, "out.bin",
         Shell("\"$1\" <(cat in.as) out.bin")},
        {"PipeEndingInsideAnEntry", Container({{1, kData}, {2, kResource}}), {"/dev/stdin", "out.bin"}, 249,
         kDecodeFailed, none, none, none, "out.bin", Shell("head -c 60 in.as | \"$@\"")},
        {"PipeEndingInsideTheTable", Container({{1, kData}, {2, kResource}}), {"/dev/stdin", "out.bin"}, 249,
         kDecodeFailed, none, none, none, "out.bin", Shell("head -c 30 in.as | \"$@\"")},
        // A read error on a stream ends the run as an unreadable input does.
        {"StreamReadFails", Nothing(), {"/dev/zero", "out.bin"}, 255, "", none, none, none, "out.bin",
         FailingCall("read", 1, "EIO")},
        {"EmptyPipe", Nothing(), {"/dev/stdin", "out.bin"}, 250, "ERROR: Input file is empty.\n", none, none, none,
         "out.bin", Shell("true | \"$@\"")},
        // A regular file whose size reads 0 is read for what it holds.
        {"FileWhoseSizeReadsZero", Nothing(), {"/proc/self/status", "out.bin"}, 249, kDecodeFailed, none, none, none},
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

// Every extended attribute of the file, names as stored (user.*), values as read back.
std::map<std::string, std::string> AllAttributes(const std::string& path)
{
    std::map<std::string, std::string> attributes;
    std::string names(65536, '\0');
    const ssize_t size = llistxattr(path.c_str(), names.data(), names.size());
    if (size <= 0)
        return attributes;
    for (size_t at = 0; at < static_cast<size_t>(size);) {
        const std::string name = names.c_str() + at;
        attributes[name] = Attribute(path, name.substr(5)).value_or("(unreadable)");
        at += name.size() + 1;
    }
    return attributes;
}

std::string UserNamed(const std::string& name)
{
    return "user." + name;
}

// The attribute block and the dates: what a macOS `._` file or an AppleSingle file carries beside its forks.
struct MetadataCase {
    std::string name;
    std::string container;
    int exitStatus;
    std::string out;
    std::string file;
    std::map<std::string, std::string> attributes;   // every attribute afterwards, by stored name
    std::optional<int64_t> modified = std::nullopt;  // nullopt: left as the creation made it
    std::optional<int64_t> accessed = std::nullopt;
    RunOptions options = RunOptions();
};

void PrintTo(const MetadataCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr int64_t k2000 = 946684800;
const std::string kUnexpectedSize = "ERROR: Unexpected FinderInfo size.\n";
// Finder info as macOS writes it for a text file with a colour label, then the extended part.
const std::string kMacInfo = std::string("TEXTttxt\x01\x0C", 10) + std::string(22, '\0');
const std::string kQuarantine = "0081;6568a1b2;Safari;3F2504E0-4F89-11D3-9A0C-0305E82C3301";
const std::string kTags = std::string("bplist00\xA1\x01_\x10\x0BImportant\n6\x08\x0A") + std::string(14, '\0');
const std::string kComment = std::string("bplist00_\x10\x12Read before Friday\x08") + std::string(14, '\0');
const std::string kAclText = "!#acl 1\nuser:FFFFEEEE-DDDD-CCCC-BBBB-AAAA000001F5:alice:501:allow:read\n";
const std::string kLastUsed("\x80\x1D\x6E\x65\x00\x00\x00\x00\x10\x27\x00\x00\x00\x00\x00\x00", 16);
const std::string kLongName = "org.example.sync." + std::string(200, 'n');

// An ATTR block of one record "com.apple.quarantine" (name length 21), for the single-file container
// {{9, block}, {1, kData}}: the entry spans [50, 153), its record starts at entry offset 70 (name
// length at 80, name at 81-101), its value is the entry's last byte; the data fork starts at 153.
std::string OneRecordBlock()
{
    return FinderInfoWithAttributes(kInfo32, {{"com.apple.quarantine", "q"}}, 50);
}

std::string Patched(std::string bytes, size_t at, const std::string& replacement)
{
    return bytes.replace(at, replacement.size(), replacement);
}

std::string RefusedBlock(const std::string& block)
{
    return PackContainer({{9, block}, {1, kData}});
}

std::vector<MetadataCase> MetadataCases()
{
    const std::vector<Xattr> macAttributes = {{"com.apple.quarantine", kQuarantine},
                                              {"com.apple.metadata:_kMDItemUserTags", kTags},
                                              {"com.apple.metadata:kMDItemFinderComment", kComment},
                                              {"com.apple.acl.text", kAclText},
                                              {"com.apple.lastuseddate#PS", kLastUsed},
                                              {"org.example.empty", ""},
                                              {kLongName, "long"}};
    const std::map<std::string, std::string> macRestored = {
        {UserNamed("com.apple.FinderInfo"), kMacInfo},
        {UserNamed("com.apple.ResourceFork"), EmptyResourceMap()},
        {UserNamed("com.apple.quarantine"), kQuarantine},
        {UserNamed("com.apple.metadata:_kMDItemUserTags"), kTags},
        {UserNamed("com.apple.metadata:kMDItemFinderComment"), kComment},
        {UserNamed("com.apple.acl.text"), kAclText},
        {UserNamed("com.apple.lastuseddate#PS"), kLastUsed},
        {UserNamed("org.example.empty"), ""},
        {UserNamed(kLongName), "long"}};
    const std::string block = FinderInfoWithAttributes(kInfo32, {{"com.apple.quarantine", "q"}}, 62);
    const std::string withDates =
        PackContainer({{9, block}, {8, DatesEntry(0x2000, 0x2A000000, 0x80000000, 0x2A001000)}, {1, kData}});
    const std::map<std::string, std::string> infoOnly = {{UserNamed("com.apple.FinderInfo"), kInfo32}};
    auto with = [](std::map<std::string, std::string> attributes, const std::string& name, const std::string& value) {
        attributes[UserNamed(name)] = value;
        return attributes;
    };
    return {
        {"MacOsHeaderFile", MacOsHeaderFile(kMacInfo, macAttributes, EmptyResourceMap()), 0, "", "", macRestored},
        {"MacOsHeaderFileWithoutAttributes", MacOsHeaderFile(kMacInfo, {}, EmptyResourceMap()), 0, "", "",
         {{UserNamed("com.apple.FinderInfo"), kMacInfo}, {UserNamed("com.apple.ResourceFork"), EmptyResourceMap()}}},
        {"SingleFileWithAttributesAndDates", withDates, 0, "", kData, with(infoOnly, "com.apple.quarantine", "q"),
         k2000 + 0x2A000000, k2000 + 0x2A001000},

        // The first record of a name counts; the entries' own names are never taken from the block.
        {"DuplicatedName",
         PackContainer({{9, FinderInfoWithAttributes(kInfo32, {{"dup", "first"}, {"dup", "second"}}, 38)}}), 0, "", "",
         with(infoOnly, "dup", "first")},
        {"NamesOfTheEntriesSkipped",
         PackContainer({{9, FinderInfoWithAttributes(kInfo32,
                                                     {{"com.apple.FinderInfo", std::string(32, 'x')},
                                                      {"com.apple.ResourceFork", "not the fork"},
                                                      {"kept", "k"}},
                                                     38)}}),
         0, "", "", with(infoOnly, "kept", "k")},

        // A block that is not well-formed is refused as a Finder info of the wrong size.
        {"BlockShorterThanItsHeader", RefusedBlock(OneRecordBlock().substr(0, 69)), 247, kUnexpectedSize, kData, {}},
        {"BlockWithWrongMagic", RefusedBlock(Patched(OneRecordBlock(), 34, "attr")), 247, kUnexpectedSize, kData, {}},
        {"BlockCountPastTheEntry", RefusedBlock(Patched(OneRecordBlock(), 68, std::string("\0\2", 2))), 247,
         kUnexpectedSize, kData, {}},
        {"BlockNameOfNulOnly", RefusedBlock(Patched(OneRecordBlock(), 80, std::string("\1", 1))), 247, kUnexpectedSize,
         kData, {}},
        {"BlockNameWithoutNul", RefusedBlock(Patched(OneRecordBlock(), 101, "!")), 247, kUnexpectedSize, kData, {}},
        {"BlockNulInsideName", RefusedBlock(Patched(OneRecordBlock(), 84, std::string("\0", 1))), 247, kUnexpectedSize,
         kData, {}},
        {"BlockNameNotUtf8", RefusedBlock(Patched(OneRecordBlock(), 81, "\xC0\xAF")), 247, kUnexpectedSize, kData, {}},
        {"BlockValuePastTheEntry", RefusedBlock(Patched(OneRecordBlock(), 74, BigEndian32(2))), 247, kUnexpectedSize,
         kData, {}},
        {"BlockValueInTheDataFork", RefusedBlock(Patched(OneRecordBlock(), 70, BigEndian32(153))), 247,
         kUnexpectedSize, kData, {}},

        // What the file system cannot keep ends the run; what was restored before stays.
        {"AttributeValueOverTheLimit",
         PackContainer({{9, FinderInfoWithAttributes(kInfo32, {{"first", "1"}, {"big", std::string(70000, 'b')}, {"after", "2"}}, 50)},
                        {2, kResource}}),
         244, "ERROR: Failed to write the extended attribute: big\n", "",
         with(with(infoOnly, "com.apple.ResourceFork", kResource), "first", "1")},
        // Disk full on a file system that keeps attributes: refused by the call (the fault shim), on the
        // fourth attribute written (Finder info, resource fork, first, second).
        {"AttributeRefused",
         PackContainer({{9, FinderInfoWithAttributes(kInfo32, {{"first", "1"}, {"second", "2"}, {"third", "3"}}, 50)},
                        {2, kResource}}),
         244, "ERROR: Failed to write the extended attribute: second\n", "",
         with(with(infoOnly, "com.apple.ResourceFork", kResource), "first", "1"), std::nullopt, std::nullopt,
         FailingCall("fsetxattr", 4, "ENOSPC")},
        {"AttributeNameTooLong",
         PackContainer({{9, FinderInfoWithAttributes(kInfo32, {{std::string(251, 'n'), "v"}}, 38)}}), 244,
         "ERROR: Failed to write the extended attribute: " + std::string(251, 'n') + "\n", "", infoOnly},

        // Dates: unknown ones and entries of another length leave the times as the creation made them.
        {"DatesOnlyModificationKnown", PackContainer({{8, DatesEntry(0, 0x10000000, 0, 0x80000000)}, {1, kData}}), 0,
         "", kData, {}, k2000 + 0x10000000},
        {"DatesBefore2000", PackContainer({{8, DatesEntry(0, 0xFFFFFF9C, 0, 0xC4653600)}}), 0, "", "", {},
         k2000 - 100, k2000 - 1000000000},
        // Times the file system refuses: everything else stays restored.
        {"DatesRefused", withDates, 243, "ERROR: Failed to set the file dates.\n", kData,
         with(infoOnly, "com.apple.quarantine", "q"), std::nullopt, std::nullopt, FailingCall("futimens", 1, "EPERM")},
        // A close that reports a lost write (as network file systems do) fails a run whose output is
        // otherwise complete. The output's close is the program's first: the input stays open until exit.
        {"CloseReportsAnError", withDates, 248, kCreateFailed, kData, with(infoOnly, "com.apple.quarantine", "q"),
         k2000 + 0x2A000000, k2000 + 0x2A001000, FailingCall("close", 1, "EIO")},
        {"DatesUnknown", PackContainer({{8, DatesEntry(0, 0x80000000, 0, 0x80000000)}, {1, kData}}), 0, "", kData, {}},
        {"DatesOfFifteenBytes", PackContainer({{8, DatesEntry(0, 0x10000000, 0, 0x10000000).substr(0, 15)}, {1, kData}}),
         0, "", kData, {}},
        {"DatesOfTwentyBytes", PackContainer({{8, DatesEntry(0, 0x10000000, 0, 0x10000000) + "more"}, {1, kData}}), 0,
         "", kData, {}},
    };
}

class ForkmendMetadata : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(ForkmendMetadata, RestoresWhatTheContainerHolds)
{
    const MetadataCase& c = GetParam();
    const std::string folder = MakeTempFolder();
    WriteFile(folder + "/in.as", c.container);
    const auto before = SnapshotFiles(folder);
    const time_t started = time(nullptr);

    const RunResult result = RunProgram(FORKMEND_PATH, kInOut, folder, c.options);

    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    const std::string output = folder + "/out.bin";
    // Times first: reading the file may move its access time.
    struct stat status;
    ASSERT_EQ(lstat(output.c_str(), &status), 0);
    auto expectTime = [&](const struct timespec& time, std::optional<int64_t> expected, const char* which) {
        if (expected) {
            EXPECT_EQ(time.tv_sec, *expected) << which;
            EXPECT_EQ(time.tv_nsec, 0) << which;
        } else {
            EXPECT_GE(time.tv_sec, started - 1) << which;
        }
    };
    expectTime(status.st_mtim, c.modified, "modification");
    expectTime(status.st_atim, c.accessed, "access");
    EXPECT_EQ(AllAttributes(output), c.attributes);
    EXPECT_TRUE(ReadFile(output) == c.file);
    ExpectFilesUnchanged(before, SnapshotFiles(folder));
    RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(Forkmend, ForkmendMetadata, ::testing::ValuesIn(MetadataCases()),
                         [](const ::testing::TestParamInfo<MetadataCase>& info) { return info.param.name; });

// On a file system that keeps no extended attributes (ramfs), the file is created and the first
// attribute write fails: the Finder info when there is one, else the resource fork.
TEST(ForkmendAttributes, RefusedByTheFileSystem)
{
    const std::string folder = MakeTempFolder();
    const std::string mounted = folder + "/ramfs";
    ASSERT_EQ(mkdir(mounted.c_str(), 0755), 0);
    if (mount("forkmend-test", mounted.c_str(), "ramfs", 0, nullptr) != 0) {
        const int error = errno;
        RemoveTree(folder);
        // Only a missing privilege skips the row; any other refusal is a failure.
        ASSERT_EQ(error, EPERM) << "mount of a ramfs: " << strerror(error);
        GTEST_SKIP() << "skipped: mounting a ramfs needs CAP_SYS_ADMIN, which this container or user lacks (EPERM)";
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

// The rows run as nobody start the program through a descriptor opened while privileged, so they hold
// wherever the build lives: here the binary sits in a folder only root may enter, as a clone in root's
// 0700 home folder does.
TEST(ForkmendRunner, RunsAsNobodyFromAFolderNobodyCannotEnter)
{
    const std::string hidden = MakeTempFolder();
    ASSERT_EQ(chmod(hidden.c_str(), 0700), 0);
    WriteFile(hidden + "/Forkmend", ReadFile(FORKMEND_PATH));
    ASSERT_EQ(chmod((hidden + "/Forkmend").c_str(), 0755), 0);
    const std::string folder = MakeTempFolder();

    const RunResult result = RunProgram(hidden + "/Forkmend", {}, folder, AsNobody());

    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, kUsage);
    RemoveTree(folder);
    RemoveTree(hidden);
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

// Another process cuts the container while its data fork is being copied: the run never dies of a
// signal, and never ends in success with bytes the container no longer held. The Finder info and the
// resource fork lie past the cut; they were read before the output was created.
TEST(ForkmendChangingInput, ContainerTruncatedDuringTheCopy)
{
    const uint64_t dataLength = 256ull << 20;
    const uint64_t dataOffset = 26 + 3 * 12;
    for (const uint64_t cut : {dataOffset + (64ull << 20), dataOffset + (64ull << 20) + 1000}) {
        const std::string folder = MakeTempFolder();
        const std::string in = folder + "/in.as", out = folder + "/out.bin";
        const std::string tail = kInfo32 + kResource;
        const std::string table = ContainerHeader(kSingleFile, kVersion2, 3) +
                                  Descriptor(1, dataOffset, static_cast<uint32_t>(dataLength)) +
                                  Descriptor(9, static_cast<uint32_t>(dataOffset + dataLength), 32) +
                                  Descriptor(2, static_cast<uint32_t>(dataOffset + dataLength + 32),
                                             static_cast<uint32_t>(kResource.size()));
        WriteFile(in, table);
        // The data fork is a hole: a large container that costs no disk.
        ASSERT_EQ(truncate(in.c_str(), static_cast<off_t>(dataOffset + dataLength)), 0);
        std::ofstream(in, std::ios::binary | std::ios::app) << tail;

        std::atomic<bool> done = false;
        std::thread cutter([&] {
            while (!done && !PathExists(out))
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            truncate(in.c_str(), static_cast<off_t>(cut));
        });
        const RunResult result = RunProgram(FORKMEND_PATH, kInOut, folder);
        done = true;
        cutter.join();

        EXPECT_EQ(result.signal, 0) << "cut at " << cut;
        EXPECT_EQ(result.err, "");
        struct stat status;
        ASSERT_EQ(stat(out.c_str(), &status), 0);
        if (result.exitStatus == 0) {
            // The copy won the race.
            EXPECT_EQ(static_cast<uint64_t>(status.st_size), dataLength);
            EXPECT_EQ(Attribute(out, "com.apple.FinderInfo"), kInfo32);
            EXPECT_EQ(Attribute(out, "com.apple.ResourceFork"), kResource);
        } else {
            EXPECT_EQ(result.exitStatus, 248) << "cut at " << cut;
            EXPECT_EQ(result.out, kCreateFailed);
            EXPECT_LE(static_cast<uint64_t>(status.st_size), cut - dataOffset);
            EXPECT_EQ(Attribute(out, "com.apple.FinderInfo"), std::nullopt);
        }
        RemoveTree(folder);
    }
}

} // namespace
