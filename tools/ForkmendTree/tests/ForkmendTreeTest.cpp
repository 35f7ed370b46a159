// ForkmendTree as callers see it: each row builds a tree in a fresh folder, runs the real binary on it and
// checks its status, console, status.tsv and restored/. A header's restore must leave on its companion
// exactly the attributes and times Forkmend leaves on its output for the same header, so the rows run
// Forkmend beside it to compare; everything else must arrive as a copy of the input, which never changes.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "ContainerFixtures.hpp"
#include "FolderSetUp.hpp"
#include "LandlockProbe.hpp"
#include "ProgramRunner.hpp"
#include "TreeRowSupport.hpp"

namespace {

const std::string kTree = FORKMEND_TREE_PATH;
const std::string kForkmend = FORKMEND_PATH;
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSlower = 8;
#else
constexpr int kSlower = 1;
#endif

// Header shapes, as macOS writes them and as other writers do. Finder info of a text file with a colour
// label, and of a folder with a custom icon.
const std::string kFileInfo = std::string("TEXTttxt\x01\x0C", 10) + std::string(22, '\0');
const std::string kFolderInfo = std::string(8, '\0') + std::string("\x04\x00", 2) + std::string(22, '\0');
// What macOS keeps for a downloaded, tagged, opened file, and what two sync clients add.
const std::vector<Xattr> kMacAttributes = {
    {"com.apple.quarantine", "0083;65a0c3d1;Safari;9A1B2C3D-0000-4000-8000-123456789ABC"},
    {"com.apple.metadata:_kMDItemUserTags", std::string("bplist00\xA1\x01U\x05Red\n6\x08\x0A", 17)},
    {"com.apple.lastuseddate#PS", std::string("\x10\x2D\x6E\x65\0\0\0\0\x40\x42\x0F\0\0\0\0\0", 16)},
    {"com.dropbox.attrs", std::string("\x0A\x12\x0A\x10", 4) + std::string(16, 'Z')},
    {"com.google.drivefs.item-id#S", "1a2B3c4D5e6F7g8H9i0J"}};

// A resource fork of about the given size: the empty map macOS writes, then resource bytes.
std::string ResourceFork(size_t size)
{
    std::string fork = EmptyResourceMap();
    for (size_t i = 0; fork.size() < size; ++i)
        fork += static_cast<char>(i * 131 >> 3);
    return fork;
}

std::string DoubleHeader(const std::vector<std::pair<uint32_t, std::string>>& entries)
{
    return PackContainer(entries, kDoubleFileHeader);
}

// A Finder-info entry with its attribute block, as the first of a header's count entries.
std::string InfoEntry(const std::string& info, const std::vector<Xattr>& attributes, uint32_t count)
{
    return FinderInfoWithAttributes(info, attributes, 26 + 12 * count);
}

// One entry of a tree as the rows compare it: never opened unless it is a file or folder.
struct EntryState {
    mode_t mode = 0;   // type and permissions
    uid_t owner = 0;
    gid_t group = 0;
    timespec modified = {};
    timespec accessed = {};
    std::string bytes;   // a file's contents, a link's target
    std::map<std::string, std::string> attributes;
};
using TreeState = std::map<std::string, EntryState>;   // by path relative to the top

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string Shown(const timespec& time)
{
    return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
}

// contentsFirst: a file is read before its times are taken, so that the reads after (the program's, the
// test's) leave its access time alone; else its times are taken before the read moves them.
void ReadInto(const std::string& top, const std::string& below, bool contentsFirst, TreeState& tree)
{
    DIR* folder = opendir((top + "/" + below).c_str());
    std::vector<std::string> names;
    while (dirent* entry = folder ? readdir(folder) : nullptr) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    if (folder)
        closedir(folder);
    for (const std::string& name : names) {
        const std::string relative = below.empty() ? name : below + "/" + name;
        const std::string path = top + "/" + relative;
        struct stat status;
        EntryState state;
        if (lstat(path.c_str(), &status) != 0)
            continue;
        if (S_ISREG(status.st_mode) && contentsFirst) {
            state.bytes = ReadFile(path);
            lstat(path.c_str(), &status);
        } else if (S_ISREG(status.st_mode)) {
            state.bytes = ReadFile(path);
        } else if (S_ISLNK(status.st_mode)) {
            std::string target(4096, '\0');
            const ssize_t length = readlink(path.c_str(), target.data(), target.size());
            state.bytes = target.substr(0, static_cast<size_t>(std::max<ssize_t>(0, length)));
        }
        state.mode = status.st_mode;
        state.owner = status.st_uid;
        state.group = status.st_gid;
        state.modified = status.st_mtim;
        state.accessed = status.st_atim;
        state.attributes = ExtendedAttributes(path);
        tree[relative] = state;
        if (S_ISDIR(status.st_mode))
            ReadInto(top, relative, contentsFirst, tree);
    }
}

TreeState ReadTree(const std::string& top, bool contentsFirst)
{
    TreeState tree;
    ReadInto(top, "", contentsFirst, tree);
    return tree;
}

// A field of status.tsv back to the text it escapes.
std::string Unescaped(const std::string& field)
{
    std::string text;
    for (size_t at = 0; at < field.size(); ++at) {
        if (field[at] != '\\' || at + 1 == field.size()) {
            text += field[at];
        } else if (field[at + 1] == 'n' || field[at + 1] == 't' || field[at + 1] == '\\') {
            text += field[at + 1] == 'n' ? '\n' : field[at + 1] == 't' ? '\t' : '\\';
            ++at;
        } else {
            text += static_cast<char>(std::stoi(field.substr(at + 1, 3), nullptr, 8));
            at += 3;
        }
    }
    return text;
}

struct Line {
    std::string status, seconds, entry, onto, message;
};

std::vector<Line> TableLines(const std::string& path)
{
    std::vector<Line> lines;
    std::istringstream table(ReadFile(path));
    std::string text;
    std::getline(table, text);
    while (std::getline(table, text)) {
        std::vector<std::string> fields;
        std::istringstream split(text);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(Unescaped(field));
        fields.resize(5);
        lines.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return lines;
}

bool InMacFolder(const std::string& relative)
{
    return ("/" + relative + "/").find("/__MACOSX/") != std::string::npos;
}

// Forkmend on one header: its status, its error line without "ERROR: ", and what it left on its output.
struct Single {
    int status;
    std::string message;
    bool made;
    EntryState output;
};

// The header is copied to a plain name first: Forkmend takes only UTF-8 paths, and the name changes nothing.
Single RunForkmend(const std::string& header, const std::string& scratch, const RunOptions& options)
{
    const std::string out = scratch + "/single.out";
    unlink(out.c_str());
    WriteFile(scratch + "/single.header", ReadFile(header));
    const RunResult result = RunProgram(kForkmend, {"single.header", out}, scratch, options);
    std::string message = result.out;
    if (message.starts_with("ERROR: "))
        message = message.substr(7);
    if (message.ends_with("\n"))
        message.pop_back();
    const TreeState left = ReadTree(scratch, false);
    const auto found = left.find("single.out");
    unlink((scratch + "/single.header").c_str());
    return {result.exitStatus, message, found != left.end(), found != left.end() ? found->second : EntryState{}};
}

// A row's case in test names and messages: its name, not its bytes.
template <class Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// What a row asks of the checks beyond a whole run's.
struct Expect {
    RunOptions forkmendOptions = {};    // Forkmend runs as the tree's run did (the same failing call)
    std::set<std::string> notDecoded;   // headers whose decoder failed: their companion gets nothing
    bool interrupted = false;           // status.tsv lists only what was done; no summary
    bool sameOwner = true;              // the run's user owns what the input's owner owns
};

class TreeRows : public TreeFolder {
protected:
    void Put(const std::string& path, const std::string& bytes) { Files({{path, bytes}})(input); }
    // status.tsv without its seconds, as one text: a difference shows line by line.
    void ExpectTable(const std::vector<std::string>& expected)
    {
        auto joined = [](const std::vector<std::string>& lines) {
            std::string text;
            for (const std::string& line : lines)
                text += line + "\n";
            return text;
        };
        EXPECT_EQ(joined(StatusLines(output + "/status.tsv")), joined(expected));
    }
    void Attribute(const std::string& path, const std::string& name, const std::string& value)
    {
        ASSERT_EQ(lsetxattr((input + "/" + path).c_str(), ("user." + name).c_str(), value.data(), value.size(), 0), 0);
    }

    // Every entry gets a modification time of its own, long ago and with nanoseconds, so that a copy that
    // loses one shows; the deepest first, as making an entry moves its folder's time.
    void AgeTree()
    {
        const TreeState tree = ReadTree(input, false);
        long second = 1300000000;
        for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
            const timespec times[2] = {{0, UTIME_OMIT}, {second += 1000, 123456789}};
            utimensat(AT_FDCWD, (input + "/" + it->first).c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    }

    RunResult Run(const RunOptions& options = {}, const std::string& into = "")
    {
        AgeTree();
        before = ReadTree(input, true);
        started = time(nullptr);
        const RunResult result = RunProgram(kTree, {input, into.empty() ? output : into}, folder, options);
        RecordCost(result);
        return result;
    }

    // The whole run against the input before it and Forkmend on each header: the input unchanged; each
    // entry of status.tsv in restored/ as it should be; nothing else there; the summary, the console and
    // the exit status as the table says.
    void ExpectRun(const RunResult& result, const Expect& expect = {})
    {
        ExpectInputUnchanged();
        const std::vector<Line> lines = TableLines(output + "/status.tsv");
        const TreeState restored = ReadTree(output + "/restored", false);
        EXPECT_TRUE(ReadFile(output + "/status.tsv").starts_with("status\tseconds\tentry\tonto\tmessage\n"));
        std::set<std::string> companions;
        for (const Line& line : lines) {
            if (!line.onto.empty() && line.status != "-")
                companions.insert(line.onto);
        }
        std::set<std::string> listed;
        std::vector<std::string> consoleLines;
        for (const Line& line : lines) {
            SCOPED_TRACE(line.entry);
            EXPECT_TRUE(listed.insert(line.entry).second) << "listed twice";
            const auto found = restored.find(line.entry);
            const bool there = found != restored.end();
            const bool header = !line.onto.empty();
            const bool decoded = header && line.status != "-";
            if (!header && line.status == "-") {
                EXPECT_FALSE(there) << "a skipped entry was made";
                EXPECT_EQ(line.seconds, "-");
                consoleLines.push_back(TableField(input + "/" + line.entry) + ": " + TableField(line.message));
                continue;
            }
            ASSERT_TRUE(before.count(line.entry)) << "not an entry of the input";
            const EntryState& was = before.at(line.entry);
            // Seconds for what was copied or decoded; a header kept undecoded may give its copy's or none.
            const bool timed = S_ISREG(was.mode);
            const bool seconds = std::regex_match(line.seconds, std::regex("[0-9]+\\.[0-9]{3}"));
            EXPECT_TRUE(timed ? seconds || (header && !decoded && line.seconds == "-") : line.seconds == "-")
                << line.seconds;
            if (header) {
                EXPECT_EQ(there, line.status != "0") << "a header is copied when, and only when, it is kept";
                if (line.status != "0")
                    consoleLines.push_back(TableField(input + "/" + line.entry) + ": kept: " +
                                           TableField(line.message));
                if (decoded)
                    ExpectRestoredAsForkmend(line, restored, expect);
            } else {
                EXPECT_EQ(line.status, "0");
                EXPECT_EQ(line.message, "");
                if (!there) {
                    EXPECT_TRUE(S_ISDIR(was.mode) && InMacFolder(line.entry)) << "not copied";
                    continue;
                }
            }
            if (there)
                ExpectCopy(was, found->second, expect, !companions.count(line.entry));
        }
        for (const auto& [path, state] : restored) {
            if (!expect.interrupted) {
                EXPECT_TRUE(listed.count(path)) << path << " is in restored/ but not in status.tsv";
            }
            if (S_ISDIR(state.mode) && InMacFolder(path)) {
                EXPECT_TRUE(restored.lower_bound(path + "/") != restored.end() &&
                            restored.lower_bound(path + "/")->first.starts_with(path + "/"))
                    << path << " was made with nothing in it";
            }
        }
        if (!expect.interrupted)
            ExpectConsole(result, lines, restored, consoleLines);
    }

    void ExpectInputUnchanged()
    {
        const TreeState after = ReadTree(input, false);
        EXPECT_EQ(after.size(), before.size()) << "entries were added to or removed from the input";
        for (const auto& [path, was] : before) {
            const auto found = after.find(path);
            ASSERT_NE(found, after.end()) << path << " is gone from the input";
            EXPECT_EQ(found->second.mode, was.mode) << path;
            EXPECT_EQ(found->second.bytes, was.bytes) << path;
            EXPECT_TRUE(SameTime(found->second.modified, was.modified)) << path;
            EXPECT_EQ(found->second.attributes, was.attributes) << path;
        }
    }

    // A copy as cp -a makes it: type, mode, contents or target, times, owner and its own attributes (the
    // last two left to the header's check when a header was restored onto it). A link's owner and times
    // are the concern of rows of their own.
    void ExpectCopy(const EntryState& was, const EntryState& copy, const Expect& expect, bool ownAttributes)
    {
        EXPECT_EQ(copy.mode, was.mode);
        EXPECT_TRUE(copy.bytes == was.bytes) << "contents or target differ";
        if (S_ISLNK(was.mode))
            return;
        if (expect.sameOwner) {
            EXPECT_EQ(copy.owner, was.owner);
            EXPECT_EQ(copy.group, was.group);
        }
        if (!ownAttributes)
            return;
        EXPECT_EQ(copy.attributes, was.attributes);
        EXPECT_TRUE(SameTime(copy.modified, was.modified)) << Shown(copy.modified) << " for " << Shown(was.modified);
        if (S_ISREG(was.mode)) {
            EXPECT_TRUE(SameTime(copy.accessed, was.accessed))
                << Shown(copy.accessed) << " for " << Shown(was.accessed);
        }
    }

    // The companion's copy holds its own attributes with Forkmend's over them, and Forkmend's times where
    // it set them (from the dates entry) or else its own; the header's line has Forkmend's status and
    // message.
    void ExpectRestoredAsForkmend(const Line& line, const TreeState& restored, const Expect& expect)
    {
        const auto companion = restored.find(line.onto);
        ASSERT_NE(companion, restored.end()) << "no copy of the companion " << line.onto;
        const EntryState& own = before.at(line.onto);
        std::map<std::string, std::string> attributes = own.attributes;
        timespec modified = own.modified, accessed = own.accessed;
        if (expect.notDecoded.count(line.entry)) {
            EXPECT_EQ(line.status, "249");
        } else {
            const Single single = RunForkmend(input + "/" + line.entry, scratch, expect.forkmendOptions);
            EXPECT_EQ(line.status, std::to_string(single.status));
            EXPECT_EQ(line.message, single.message);
            for (const auto& [name, value] : single.output.attributes)
                attributes[name] = value;
            // Times Forkmend did not set are the moment it ran.
            if (single.made && single.output.modified.tv_sec < started - 3600)
                modified = single.output.modified;
            if (single.made && single.output.accessed.tv_sec < started - 3600)
                accessed = single.output.accessed;
        }
        EXPECT_EQ(companion->second.attributes, attributes);
        EXPECT_TRUE(SameTime(companion->second.modified, modified)) << Shown(companion->second.modified);
        if (S_ISREG(own.mode)) {
            EXPECT_TRUE(SameTime(companion->second.accessed, accessed)) << Shown(companion->second.accessed);
        }
    }

    // The summary's numbers from the table and restored/; a line on standard error per kept header and
    // skipped entry, then the closing line; the exit status.
    void ExpectConsole(const RunResult& result, const std::vector<Line>& lines, const TreeState& restored,
                       std::vector<std::string> consoleLines)
    {
        size_t files = 0, bytes = 0, restoredHeaders = 0, kept = 0, skipped = 0;
        for (const auto& [path, state] : restored) {
            if (S_ISREG(state.mode)) {
                ++files;
                bytes += state.bytes.size();
            }
        }
        for (const Line& line : lines) {
            restoredHeaders += !line.onto.empty() && line.status == "0";
            kept += !line.onto.empty() && line.status != "0";
            skipped += line.onto.empty() && line.status == "-";
        }
        EXPECT_TRUE(std::regex_match(
            result.out, std::regex("entries: " + std::to_string(lines.size()) + "\nfiles: " + std::to_string(files) +
                                   "\nbytes copied: " + std::to_string(bytes) + "\nheaders restored: " +
                                   std::to_string(restoredHeaders) + "\nheaders kept: " + std::to_string(kept) +
                                   "\nskipped: " + std::to_string(skipped) + "\nelapsed: [0-9]+\\.[0-9]{3} s\n")))
            << result.out;
        std::vector<std::string> err;
        std::istringstream stream(result.err);
        for (std::string text; std::getline(stream, text);)
            err.push_back(text);
        if (kept + skipped == 0) {
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_EQ(result.err, "");
            return;
        }
        EXPECT_EQ(result.exitStatus, 1);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), "ERROR: " + std::to_string(kept) + " headers kept, " + std::to_string(skipped) +
                                  " entries skipped; status.tsv lists them");
        err.pop_back();
        // The decoders finish in any order: the lines as a set.
        std::sort(err.begin(), err.end());
        std::sort(consoleLines.begin(), consoleLines.end());
        EXPECT_EQ(err, consoleLines);
    }

    TreeState before;
    time_t started = 0;
};

// Every header shape the tests make, in the three forms (__MACOSX at the top, __MACOSX in a subfolder,
// `._` beside its file) and onto folders: each companion as Forkmend restores it, nothing else changed,
// no header and no __MACOSX left in restored/. In the table `._<name>` sorts as <name>, right after it
// (and its subtree), and __MACOSX comes last in its folder.
TEST_F(TreeRows, EveryHeaderShapeAsForkmend)
{
    const std::string dates = DatesEntry(0x20000000, 0x21000000, 0, 0x21000100);
    // A file with attributes of its own: the header's quarantine replaces its own, the other stays.
    Put("a.txt", "alpha\n");
    Attribute("a.txt", "com.apple.quarantine", "0001;00000000;old;");
    Attribute("a.txt", "mine", "kept");
    Put("__MACOSX/._a.txt", MacOsHeaderFile(kFileInfo, kMacAttributes, EmptyResourceMap()));
    Put("b.txt", "bravo\n");
    Put("._b.txt", DoubleHeader({{9, kFileInfo.substr(0, 16)}, {8, dates}, {2, ResourceFork(900)}}));
    Put("docs/c.txt", "charlie\n");
    Put("__MACOSX/docs/._c.txt", MacOsHeaderFile(kFileInfo, {}, EmptyResourceMap()));
    Put("docs/d.txt", std::string(5000, 'd'));
    Put("__MACOSX/docs/._d.txt", MacOsHeaderFile(kFileInfo, {kMacAttributes[0]}, ResourceFork(2000)));
    // A data fork in a header is not the companion's contents.
    Put("docs/e.txt", "echo\n");
    Put("__MACOSX/docs/._e.txt", DoubleHeader({{1, "not the file's contents\n"}, {9, kFileInfo}}));
    Put("images/icon.png", "\x89PNG\r\n");
    Put("__MACOSX/._images", DoubleHeader({{9, InfoEntry(kFolderInfo, {kMacAttributes[1]}, 2)}, {8, dates}}));
    Put("sub/deep/f.txt", "foxtrot\n");
    Put("sub/__MACOSX/deep/._f.txt", DoubleHeader({}));
    Put("sub/deep/g.txt", "golf\n");
    Put("sub/__MACOSX/deep/._g.txt", DoubleHeader({{2, ""}}));
    Put("sub/._deep", MacOsHeaderFile(kFolderInfo, {kMacAttributes[3], kMacAttributes[4]}, ""));
    // Dates with only the modification known: the access time stays the file's own.
    Put("x.txt", "x-ray\n");
    Put("__MACOSX/._x.txt", DoubleHeader({{8, DatesEntry(0, 0x1F000000, 0, 0x80000000)}}));

    const RunResult result = Run();

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    ExpectTable({"status\tentry\tonto\tmessage",
                 "0\ta.txt\t\t",
                 "0\tb.txt\t\t",
                 "0\t._b.txt\tb.txt\t",
                 "0\tdocs\t\t",
                 "0\tdocs/c.txt\t\t",
                 "0\tdocs/d.txt\t\t",
                 "0\tdocs/e.txt\t\t",
                 "0\timages\t\t",
                 "0\timages/icon.png\t\t",
                 "0\tsub\t\t",
                 "0\tsub/deep\t\t",
                 "0\tsub/deep/f.txt\t\t",
                 "0\tsub/deep/g.txt\t\t",
                 "0\tsub/._deep\tsub/deep\t",
                 "0\tsub/__MACOSX\t\t",
                 "0\tsub/__MACOSX/deep\t\t",
                 "0\tsub/__MACOSX/deep/._f.txt\tsub/deep/f.txt\t",
                 "0\tsub/__MACOSX/deep/._g.txt\tsub/deep/g.txt\t",
                 "0\tx.txt\t\t",
                 "0\t__MACOSX\t\t",
                 "0\t__MACOSX/._a.txt\ta.txt\t",
                 "0\t__MACOSX/docs\t\t",
                 "0\t__MACOSX/docs/._c.txt\tdocs/c.txt\t",
                 "0\t__MACOSX/docs/._d.txt\tdocs/d.txt\t",
                 "0\t__MACOSX/docs/._e.txt\tdocs/e.txt\t",
                 "0\t__MACOSX/._images\timages\t",
                 "0\t__MACOSX/._x.txt\tx.txt\t"});
    EXPECT_TRUE(result.out.starts_with("entries: 27\nfiles: 9\nbytes copied: 5050\nheaders restored: 10\n"
                                       "headers kept: 0\nskipped: 0\n"))
        << result.out;
    EXPECT_FALSE(PathExists(output + "/restored/__MACOSX"));
    EXPECT_FALSE(PathExists(output + "/restored/sub/__MACOSX"));
    EXPECT_FALSE(PathExists(output + "/restored/._b.txt"));
    const std::map<std::string, std::string> a = ExtendedAttributes(output + "/restored/a.txt");
    EXPECT_EQ(a.at("user.mine"), "kept");
    EXPECT_EQ(a.at("user.com.apple.quarantine"), kMacAttributes[0].value);
    ExpectRun(result);
}

// Real AppleDouble files, as a Mac left them beside the files of a project's examples and Debian ships them
// (scripts/fetch-corpus.sh puts them in the corpus): each restored onto its file exactly as Forkmend
// restores it.
TEST_F(TreeRows, RealHeadersAsForkmend)
{
    const std::string real = APPLEDOUBLE_PATH;
    ASSERT_TRUE(PathExists(real)) << real << ": no real AppleDouble files; run bash scripts/fetch-corpus.sh";
    std::filesystem::copy(real, input, std::filesystem::copy_options::recursive);
    size_t headers = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(input))
        headers += entry.path().filename().string().starts_with("._") ? 1 : 0;
    ASSERT_GT(headers, 0u);

    const RunResult result = Run();

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("headers restored: " + std::to_string(headers) + "\n"), std::string::npos) << result.out;
    ExpectRun(result);
}

// A header whose plan is more messages than the run takes from a decoder in one turn (one for each
// attribute): the rest, already read from the channel, is taken without waiting for more to come, and the
// header ends as Forkmend ends it, long before its time limit.
TEST_F(TreeRows, HeaderOfManyAttributes)
{
    std::vector<Xattr> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back({"n" + std::to_string(i), "v"});
    Put("a.txt", "alpha\n");
    Put("._a.txt", DoubleHeader({{9, InfoEntry(kFileInfo, many, 1)}}));

    const RunResult result = Run();

    const std::vector<Line> lines = TableLines(output + "/status.tsv");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].status, "249") << lines[1].message;
    ExpectRun(result);
}

// The same tree twice: the same table save the seconds, and the same summary save the time it took.
TEST_F(TreeRows, TwoRunsGiveTheSameTable)
{
    for (int i = 0; i < 30; ++i) {
        const std::string folderName = "f" + std::to_string(i % 4), name = std::to_string(i) + ".txt";
        Put(folderName + "/" + name, std::string(static_cast<size_t>(i * 37), 'x'));
        if (i % 3 == 0)
            Put("__MACOSX/" + folderName + "/._" + name,
                MacOsHeaderFile(kFileInfo, kMacAttributes, EmptyResourceMap()));
        if (i % 5 == 0)
            Put(folderName + "/._" + name, DoubleHeader({{9, kFileInfo}}));
    }
    Put("._orphan", DoubleHeader({{9, kFileInfo}}));
    Fifo("in/f1/fifo")(folder);

    const RunResult first = Run();
    ExpectRun(first);
    const RunResult second = Run({}, folder + "/out2");

    EXPECT_EQ(first.exitStatus, 1);
    EXPECT_EQ(second.exitStatus, 1);
    const std::vector<std::string> lines = StatusLines(output + "/status.tsv");
    // The files and their folders, __MACOSX and its folders, the headers there and beside, the orphan, the fifo.
    EXPECT_EQ(lines.size(), 1 + 30 + 4 + 1 + 4 + 10 + 6 + 1 + 1);
    EXPECT_EQ(lines, StatusLines(folder + "/out2/status.tsv"));
    auto numbers = [](const std::string& out) { return out.substr(0, out.find("elapsed: ")); };
    EXPECT_EQ(numbers(first.out), numbers(second.out));
    EXPECT_TRUE(numbers(first.out).starts_with("entries: 57\n")) << first.out;
}

// Headers that cannot be wholly restored: each kept byte for byte at its place with its line, and the
// companion holding what Forkmend would have set before it stopped.
TEST_F(TreeRows, NothingIsLost)
{
    // Two headers for one file: the __MACOSX one wins over the one beside it, the deeper __MACOSX over the
    // other.
    Put("a.txt", "alpha\n");
    Put("._a.txt", DoubleHeader({{9, kFileInfo}, {2, "beside"}}));
    Put("__MACOSX/._a.txt", MacOsHeaderFile(kFileInfo, {kMacAttributes[0]}, EmptyResourceMap()));
    Put("y/z.txt", "zulu\n");
    Put("__MACOSX/y/._z.txt", DoubleHeader({{9, kFileInfo}, {2, "shallow"}}));
    Put("y/__MACOSX/._z.txt", DoubleHeader({{9, kFileInfo}, {2, "deep"}}));
    // No companion, or one that takes no attributes.
    Put("._gone.txt", DoubleHeader({{9, kFileInfo}}));
    Put("__MACOSX/._missing", DoubleHeader({{9, kFileInfo}}));
    Link("a.txt", "in/link.txt")(folder);
    Put("._link.txt", DoubleHeader({{9, kFileInfo}}));
    Fifo("in/pipe")(folder);
    Put("._pipe", DoubleHeader({{9, kFileInfo}}));
    // Refused by Forkmend's decoder, or by the file system (no value above 64 KiB; ext4 holds about 4 KiB
    // of attributes per file).
    Put("broken.txt", "broken\n");
    Put("._broken.txt", BigEndian32(kDoubleFileHeader));
    Put("size.txt", "size\n");
    Put("._size.txt", DoubleHeader({{9, std::string(20, 'i')}}));
    Put("fork.txt", "fork\n");
    Put("._fork.txt", DoubleHeader({{9, kFileInfo}, {2, std::string(70000, 'r')}}));
    Put("value.txt", "value\n");
    Attribute("value.txt", "mine", "kept");
    const std::vector<Xattr> withBig = {{"first", "1"}, {"big", std::string(70000, 'b')}, {"after", "2"}};
    Put("._value.txt", DoubleHeader({{9, InfoEntry(kFileInfo, withBig, 2)}, {2, "fork"}}));
    Put("room.txt", "room\n");
    Put("._room.txt", DoubleHeader({{9, InfoEntry(kFileInfo, {{"room", std::string(3000, 'm')}}, 2)},
                                    {2, std::string(3000, 'f')}}));
    const Single room = RunForkmend(input + "/._room.txt", scratch, {});
    const std::string roomLine = std::to_string(room.status) + "\t._room.txt\troom.txt\t" + room.message;

    const RunResult result = Run();

    EXPECT_EQ(result.exitStatus, 1);
    ExpectTable({"status\tentry\tonto\tmessage",
                 "0\ta.txt\t\t",
                 "-\t._a.txt\ta.txt\tanother header is restored onto the same companion: __MACOSX/._a.txt",
                 "0\tbroken.txt\t\t",
                 "249\t._broken.txt\tbroken.txt\tFailed to decode the file.",
                 "0\tfork.txt\t\t",
                 "245\t._fork.txt\tfork.txt\tFailed to write the Resource Fork.",
                 "-\t._gone.txt\tgone.txt\tno companion",
                 "0\tlink.txt\t\t",
                 "-\t._link.txt\tlink.txt\tthe companion is a symbolic link, which takes no user attributes here",
                 "-\tpipe\t\tfifo, not opened",
                 "-\t._pipe\tpipe\tthe companion is not a file or folder",
                 "0\troom.txt\t\t",
                 roomLine,
                 "0\tsize.txt\t\t",
                 "247\t._size.txt\tsize.txt\tUnexpected FinderInfo size.",
                 "0\tvalue.txt\t\t",
                 "244\t._value.txt\tvalue.txt\tFailed to write the extended attribute: big",
                 "0\ty\t\t",
                 "0\ty/z.txt\t\t",
                 "0\ty/__MACOSX\t\t",
                 "0\ty/__MACOSX/._z.txt\ty/z.txt\t",
                 "0\t__MACOSX\t\t",
                 "0\t__MACOSX/._a.txt\ta.txt\t",
                 "-\t__MACOSX/._missing\tmissing\tno companion",
                 "0\t__MACOSX/y\t\t",
                 "-\t__MACOSX/y/._z.txt\ty/z.txt\tanother header is restored onto the same companion: "
                 "y/__MACOSX/._z.txt"});
    EXPECT_TRUE(PathExists(output + "/restored/__MACOSX/y/._z.txt"));
    EXPECT_FALSE(PathExists(output + "/restored/y/__MACOSX"));
    EXPECT_EQ(ExtendedAttributes(output + "/restored/y/z.txt").at("user.com.apple.ResourceFork"), "deep");
    EXPECT_EQ(ExtendedAttributes(output + "/restored/value.txt").at("user.first"), "1");
    ExpectRun(result);
}

// The file system refusing an attribute as the parent sets it (the fault shim fails the nth fsetxattr:
// Finder info, resource fork, then the attributes in order): the header kept, its companion holding what
// was set before, as Forkmend's output does under the same refusal; the other entries done.
struct Refusal {
    std::string name;
    int nth;
    std::string error;
    std::string status;
    std::string message;
};

class RefusedAttribute : public TreeRows, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedAttribute, KeepsTheHeaderAndWhatWasSet)
{
    const Refusal& refusal = GetParam();
    Put("a.txt", "alpha\n");
    Put("b.txt", "bravo\n");
    Put("__MACOSX/._a.txt",
        MacOsHeaderFile(kFileInfo, {{"first", "1"}, {"second", "2"}, {"third", "3"}}, ResourceFork(600)));
    const RunOptions refused = FailingCall("fsetxattr", refusal.nth, refusal.error);

    const RunResult result = Run(refused);

    ExpectTable({"status\tentry\tonto\tmessage", "0\ta.txt\t\t", "0\tb.txt\t\t", "0\t__MACOSX\t\t",
                 refusal.status + "\t__MACOSX/._a.txt\ta.txt\t" + refusal.message});
    Expect expect;
    expect.forkmendOptions = refused;
    ExpectRun(result, expect);
}

INSTANTIATE_TEST_SUITE_P(
    Tree, RefusedAttribute,
    ::testing::Values(Refusal{"FinderInfo", 1, "ENOSPC", "246", "Failed to save the FinderInfo."},
                      Refusal{"ResourceForkTooLarge", 2, "E2BIG", "245", "Failed to write the Resource Fork."},
                      Refusal{"ResourceForkNoRoom", 2, "ENOSPC", "245", "Failed to write the Resource Fork."},
                      Refusal{"SecondAttribute", 4, "ENOSPC", "244", "Failed to write the extended attribute: second"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// `._` entries that are no header (not a regular file, or without the magic) and a header's bytes under
// another name: each copied as it is, and nothing restored onto the file they would name.
TEST_F(TreeRows, FilesThatAreNoHeaders)
{
    const std::string header = DoubleHeader({{9, kFileInfo}});
    for (const std::string name : {"notes", "single", "short", "empty", "link"})
        Put(name, name + "\n");
    Put("._notes", "just notes\n");
    Put("._single", PackContainer({{9, kFileInfo}}));
    Put("._short", header.substr(0, 3));
    Put("._empty", "");
    Put("header.bin", header);
    Link("header.bin", "in/._link")(folder);
    Put("dir/inside.txt", "inside\n");
    Put("._dir/x", header);
    Put("__MACOSX/plain.txt", "plain\n");
    Put("__MACOSX/._notes", "more notes\n");

    const RunResult result = Run();

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    ExpectTable({"status\tentry\tonto\tmessage", "0\tdir\t\t", "0\tdir/inside.txt\t\t",
                 "0\t._dir\t\t", "0\t._dir/x\t\t", "0\tempty\t\t", "0\t._empty\t\t",
                 "0\theader.bin\t\t", "0\tlink\t\t", "0\t._link\t\t", "0\tnotes\t\t",
                 "0\t._notes\t\t", "0\tshort\t\t", "0\t._short\t\t", "0\tsingle\t\t",
                 "0\t._single\t\t", "0\t__MACOSX\t\t", "0\t__MACOSX/._notes\t\t",
                 "0\t__MACOSX/plain.txt\t\t"});
    ExpectRun(result);
}

// What cp -a keeps: modes of files and folders (one without write permission), times to the nanosecond,
// attributes of files and folders, empty files and folders, a file of several megabytes.
TEST_F(TreeRows, CopiesAsCpA)
{
    Put("private.txt", "private\n");
    chmod((input + "/private.txt").c_str(), 0600);
    Put("tool.sh", "#!/bin/sh\n");
    chmod((input + "/tool.sh").c_str(), 0755);
    Put("read-only/inside.txt", "inside\n");
    Put("read-only/._inside.txt", DoubleHeader({{9, kFileInfo}}));
    chmod((input + "/read-only/inside.txt").c_str(), 0444);
    Put("tagged/file.txt", "tagged\n");
    Attribute("tagged/file.txt", "com.example.tag", std::string("\0\1\2", 3));
    Attribute("tagged", "com.example.folder", "f");
    Put("empty.txt", "");
    mkdir((input + "/empty").c_str(), 0755);
    std::string large(5 * 1024 * 1024 + 3, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 2654435761u >> 24);
    Put("large.bin", large);
    chmod((input + "/read-only").c_str(), 0555);
    chmod((input + "/tagged").c_str(), 0700);

    const RunResult result = Run();

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    ExpectRun(result);
}

// Owners, as root: cp -a keeps them.
TEST_F(TreeRows, KeepsOwnersAsRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: only root gives files to other users";
    Put("theirs/a.txt", "alpha\n");
    Put("theirs/._a.txt", DoubleHeader({{9, kFileInfo}}));
    Link("a.txt", "in/theirs/link")(folder);
    const bool given = chown((input + "/theirs/a.txt").c_str(), 1234, 5678) == 0 &&
                       chown((input + "/theirs").c_str(), 4321, 8765) == 0 &&
                       lchown((input + "/theirs/link").c_str(), 1111, 2222) == 0;
    if (!given)
        GTEST_SKIP() << "this root cannot give files away (a user namespace without those ids)";

    const RunResult result = Run();

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    struct stat status;
    ASSERT_EQ(lstat((output + "/restored/theirs/a.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 1234u);
    // A link's own owner is not copied (see LinksAreMadeAgain).
    ExpectRun(result);
}

// Entries that are not files get a line each and are never opened; links are made again with their target
// text and never followed (one to a fifo outside would hold the run, one to a folder outside would copy
// it); names holding what a table or a terminal would take as its own are escaped.
TEST_F(TreeRows, EntriesThatAreNotFiles)
{
    Put("plain.txt", "plain\n");
    Fifo("in/fifo")(folder);
    Fifo("outside.fifo")(folder);
    Files({{"outside/secret.txt", "secret\n"}})(folder);
    Link("/etc/passwd", "in/link-out")(folder);
    Link("../outside.fifo", "in/link-fifo")(folder);
    Link(folder + "/outside", "in/link-dir")(folder);
    Link("plain.txt", "in/link-in")(folder);
    const int listening = BoundSocket(input + "/socket");
    const std::string odd = std::string("new\nline\ttab\\slash\x1b[2J\xff\xfe.txt");
    Put(odd, "odd\n");
    Put("._" + odd, MacOsHeaderFile(kFileInfo, kMacAttributes, EmptyResourceMap()));

    // A link followed would hold the run: it ends well inside the bound, or fails.
    const RunResult result = Run(Shell("timeout " + std::to_string(60 * kSlower) + " \"$@\""));
    close(listening);

    EXPECT_EQ(result.exitStatus, 1);
    ExpectTable({"status\tentry\tonto\tmessage", "-\tfifo\t\tfifo, not opened", "0\tlink-dir\t\t",
                 "0\tlink-fifo\t\t", "0\tlink-in\t\t", "0\tlink-out\t\t",
                 "0\tnew\\nline\\ttab\\\\slash\\033[2J\\377\\376.txt\t\t",
                 "0\t._new\\nline\\ttab\\\\slash\\033[2J\\377\\376.txt\t"
                 "new\\nline\\ttab\\\\slash\\033[2J\\377\\376.txt\t",
                 "0\tplain.txt\t\t", "-\tsocket\t\tsocket, not opened"});
    EXPECT_EQ(result.err, TableField(input) + "/fifo: fifo, not opened\n" + TableField(input) +
                              "/socket: socket, not opened\nERROR: 0 headers kept, 2 entries skipped; status.tsv lists "
                              "them\n");
    ExpectRun(result);
}

// A link is made again with its target text; its own times and owner are not copied, unlike cp -a: that
// takes calls by path (utimensat, fchownat on the link), which the parent's filter refuses, since they
// would let it change any file it can name.
TEST_F(TreeRows, LinksAreMadeAgain)
{
    Put("plain.txt", "plain\n");
    Link("plain.txt", "in/link-in")(folder);
    mkdir((input + "/sub").c_str(), 0755);
    Link("/etc/passwd", "in/sub/link-out")(folder);

    const RunResult result = Run();

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    for (const auto& [link, target] : std::vector<std::pair<std::string, std::string>>{
             {"link-in", "plain.txt"}, {"sub/link-out", "/etc/passwd"}}) {
        struct stat status;
        ASSERT_EQ(lstat((output + "/restored/" + link).c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << link;
        char text[64] = {};
        EXPECT_EQ(readlink((output + "/restored/" + link).c_str(), text, sizeof text - 1),
                  static_cast<ssize_t>(target.size()));
        EXPECT_EQ(std::string(text), target) << link;
    }
    ExpectRun(result);
}

// What cannot be read, as an unprivileged user for whom the modes hold: a folder that cannot be listed and
// a file that cannot be read are lines of their own (the header of that file is kept), the rest is done.
TEST_F(TreeRows, WhatCannotBeReadAsNobody)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the program as nobody";
    Put("open/a.txt", "alpha\n");
    Put("__MACOSX/open/._a.txt", MacOsHeaderFile(kFileInfo, kMacAttributes, EmptyResourceMap()));
    Put("shut/b.txt", "bravo\n");
    Put("secret.txt", "secret\n");
    Put("._secret.txt", DoubleHeader({{9, kFileInfo}}));
    // A folder without write permission: its copy must still take the file and the attributes.
    Put("ro/c.txt", "charlie\n");
    Put("ro/._c.txt", DoubleHeader({{9, kFileInfo}, {2, "fork"}}));
    chmod((input + "/ro").c_str(), 0555);
    chmod((input + "/shut").c_str(), 0);
    chmod((input + "/secret.txt").c_str(), 0);
    chmod(folder.c_str(), 0777);

    const RunResult result = Run(AsNobody());

    ExpectTable({"status\tentry\tonto\tmessage", "0\topen\t\t", "0\topen/a.txt\t\t", "0\tro\t\t",
                 "0\tro/c.txt\t\t", "0\tro/._c.txt\tro/c.txt\t",
                 "-\tsecret.txt\t\tcannot be read: Permission denied",
                 "-\t._secret.txt\tsecret.txt\tthe companion was not copied",
                 "-\tshut\t\tfolder cannot be listed: Permission denied", "0\t__MACOSX\t\t",
                 "0\t__MACOSX/open\t\t", "0\t__MACOSX/open/._a.txt\topen/a.txt\t"});
    Expect expect;
    expect.sameOwner = false;
    ExpectRun(result, expect);
}

// A call the program refuses before it makes anything: its status, its line, nothing made.
struct Call {
    std::vector<std::string> arguments;
    int status;
    std::string err;
    std::string madeNot;
    RunOptions options = {};
};

class RefusedCalls : public TreeRows {
protected:
    void SetUp() override
    {
        TreeRows::SetUp();
        Put("doc.txt", "doc\n");
        Put("._doc.txt", DoubleHeader({{9, kFileInfo}}));
        chmod(folder.c_str(), 0777);
        AgeTree();
        before = ReadTree(input, true);
    }
    void ExpectRefused(const std::vector<Call>& calls)
    {
        for (const Call& call : calls) {
            const RunResult result = RunProgram(kTree, call.arguments, folder, call.options);
            SCOPED_TRACE(call.arguments[0] + " " + call.arguments[1]);
            EXPECT_EQ(result.exitStatus, call.status);
            EXPECT_EQ(result.err, call.err);
            EXPECT_EQ(result.out, "");
            EXPECT_FALSE(PathExists(folder + "/" + call.madeNot)) << call.madeNot;
        }
        ExpectInputUnchanged();
    }
};

// The input not a folder, the output there already (as anything), inside the input (by any spelling),
// or impossible to make; a wrong number of arguments prints the usage text.
TEST_F(RefusedCalls, BeforeAnythingIsMade)
{
    mkdir(output.c_str(), 0755);
    Link("nowhere", "dangling")(folder);
    Link("in", "alias")(folder);
    ExpectRefused({
        {{"in/doc.txt", "new"}, 2, "ERROR: input is not a folder: in/doc.txt\n", "new"},
        {{"missing", "new"}, 2, "ERROR: input is not a folder: missing\n", "new"},
        {{"in", "out"}, 3, "ERROR: output folder already exists: out\n", "out/status.tsv"},
        {{"in", "dangling"}, 3, "ERROR: output folder already exists: dangling\n", "nowhere"},
        {{"in", "in"}, 3, "ERROR: output folder already exists: in\n", "in/status.tsv"},
        {{"in", "in/new"}, 4, "ERROR: output folder is inside the input folder: in/new\n", "in/new"},
        {{"in", "in/../in/x/"}, 4, "ERROR: output folder is inside the input folder: in/../in/x/\n", "in/x"},
        {{"in", "alias/new"}, 4, "ERROR: output folder is inside the input folder: alias/new\n", "in/new"},
        {{"in", "no/such/folder"}, 5,
         "ERROR: Could not create output folder: no/such/folder: No such file or directory\n", "no"},
    });
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"in"}, {"in", "new", "more"}}) {
        const RunResult result = RunProgram(kTree, arguments, folder);
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_TRUE(result.out.starts_with("ForkmendTree: restores the Mac metadata of a folder's tree from its "
                                           "AppleDouble header files.\n\nUsage:\nForkmendTree <inputFolder> "
                                           "<outputFolder>\n\n"))
            << result.out;
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(PathExists(folder + "/new"));
    }
}

// As an unprivileged user: an output folder in a folder it may not write, and a user allowed one process
// only, for whom not one decoder can start. The decoders start once the output folder exists and the run
// is confined, as GlyphrakeTree's parsers do: that folder stays, with status.tsv's header alone.
TEST_F(RefusedCalls, AsNobody)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the program as nobody";
    Folder("ro", 0555)(folder);
    // Set by the runner, not a shell, which as nobody could not reach a program in a 0700 home folder; as
    // a user of its own, since the limit counts every process of the user on the machine (another run's
    // rows as nobody among them).
    RunOptions oneProcess = AsNobody();
    oneProcess.processLimit = 1;
    oneProcess.nobodyId = 60000 + static_cast<unsigned>(getpid() % 5000);
    // The sanitizer build's leak check would need a thread of its own as the program ends.
    oneProcess.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    ExpectRefused({
        {{"in", "ro/new"}, 5, "ERROR: Could not create output folder: ro/new: Permission denied\n", "ro/new",
         AsNobody()},
        {{"in", "new"}, 6, "ERROR: could not start the decoding processes: Resource temporarily unavailable\n",
         "new/restored/doc.txt", oneProcess},
    });
    EXPECT_EQ(ReadFile(folder + "/new/status.tsv"), "status\tseconds\tentry\tonto\tmessage\n");
}

// Headers that crash their decoder, hang it or garble its plan, in the middle of a tree, with one decoder
// (taskset), which must be replaced: that header kept with the reason, every other entry done. The
// attacker shim, triggered by the header's path, plays the fault.
struct Fault {
    std::string name;
    std::string move;
    std::string message;   // a pattern
};

const std::string kGarbled = "Failed to decode the file\\.|(unexpected|malformed) message from the decoding process";

class FaultInTheMiddle : public TreeRows, public ::testing::WithParamInterface<Fault> {};

TEST_P(FaultInTheMiddle, KeepsThatHeaderAlone)
{
    const Fault& fault = GetParam();
    for (int i = 0; i < 12; ++i) {
        const std::string name = "d" + std::to_string(i / 4) + "/" + std::to_string(i) + ".txt";
        Put(name, "file " + std::to_string(i) + "\n");
        Put("__MACOSX/d" + std::to_string(i / 4) + "/._" + std::to_string(i) + ".txt",
            MacOsHeaderFile(kFileInfo, kMacAttributes, EmptyResourceMap()));
    }
    Put("d1/bad.txt", "bad\n");
    Put("__MACOSX/d1/._bad.txt", MacOsHeaderFile(kFileInfo, kMacAttributes, EmptyResourceMap()));
    RunOptions options = Attacked({"ATTACK_MOVE=" + fault.move, "ATTACK_STAGE=input",
                                   "ATTACK_INPUT=" + input + "/__MACOSX/d1/._bad.txt", "ATTACK_OUTPUT=none",
                                   "ATTACK_KIND=A", "ATTACK_LOG=" + scratch + "/log", "ATTACK_PROCESS=forked"});
    // One decoder; a run held past its bound is stopped, so that the row fails instead of stalling.
    options.shell = "timeout -k 5 " + std::to_string(60 * kSlower) + " taskset -c 0 \"$@\"";

    const auto start = std::chrono::steady_clock::now();
    const RunResult result = Run(options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(result.exitStatus, 1) << result.err;
    const std::vector<std::string> lines = StatusLines(output + "/status.tsv");
    const std::regex badLine("249\t__MACOSX/d1/\\._bad\\.txt\td1/bad\\.txt\t(" + fault.message + ")");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return std::regex_match(line, badLine); }),
              1)
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(result.out.starts_with("entries: 33\nfiles: 14\n")) << result.out;
    EXPECT_NE(result.out.find("headers restored: 12\nheaders kept: 1\n"), std::string::npos) << result.out;
    if (fault.move == "hang") {
        // The header's limit, not sooner (a slow decoder is no fault) and not much later.
        EXPECT_GE(seconds, 9.5);
        EXPECT_LT(seconds, 10 + 20 * kSlower);
    }
    // The length a garbled plan announces is never taken at its word.
    EXPECT_LT(result.peakResidentKiB, 256 * 1024 * kSlower);
    Expect expect;
    expect.notDecoded = {"__MACOSX/d1/._bad.txt"};
    ExpectRun(result, expect);
}

INSTANTIATE_TEST_SUITE_P(Tree, FaultInTheMiddle,
                         ::testing::Values(Fault{"Crash", "crash", "decoding process killed by SIGABRT \\(Aborted\\)"},
                                           Fault{"Hang", "hang",
                                                 "decoding process stopped after 10 s, the time limit for the header"},
                                           // The plan refused, as Forkmend refuses it, or with what was wrong in it.
                                           Fault{"GarbageKind", "garbage-kind", kGarbled},
                                           Fault{"GarbageLength", "garbage-length", kGarbled},
                                           Fault{"GarbageCut", "garbage-cut", kGarbled},
                                           Fault{"GarbageOrder", "garbage-order", kGarbled}),
                         [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

// Processes running the program on the folder's tree.
size_t ProcessesOf(const std::string& program, const std::string& folder)
{
    const std::string image = std::filesystem::canonical(program);
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        const std::string name = entry.path().filename();
        if (std::isdigit(static_cast<unsigned char>(name[0])) &&
            std::filesystem::read_symlink(entry.path() / "exe", error) == image &&
            ReadFile(entry.path() / "cmdline").find(folder) != std::string::npos)
            ++count;
    }
    return count;
}

// SIGINT or SIGTERM half-way, sent to the program started in the background of a shell (where SIGINT starts
// out ignored) once most headers are restored, while one header hangs its decoder: the run ends with
// 128 + the signal, status.tsv lists every entry done, the hanging header not among them (were the run to
// wait for its time limit, it would be listed with 249).
struct Interruption {
    std::string name;
    int signal;
};

class Interrupted : public TreeRows, public ::testing::WithParamInterface<Interruption> {};

TEST_P(Interrupted, ListsWhatWasDone)
{
    const Interruption& interruption = GetParam();
    for (int i = 0; i < 8; ++i) {
        Put(std::to_string(i) + ".txt", "file\n");
        Put("__MACOSX/._" + std::to_string(i) + ".txt", MacOsHeaderFile(kFileInfo, {}, EmptyResourceMap()));
    }
    RunOptions options =
        Attacked({"ATTACK_MOVE=hang", "ATTACK_STAGE=input", "ATTACK_INPUT=" + input + "/__MACOSX/._4.txt",
                  "ATTACK_OUTPUT=none", "ATTACK_LOG=" + scratch + "/log", "ATTACK_PROCESS=forked"});
    // On two CPUs: two decoders.
    options.shell = "taskset -c 0,1 \"$@\" & echo $! > pid; wait $!";
    size_t processes = 0;
    // Five of the seven other headers restored: a decoder may hold one more behind the hanging one.
    std::thread interrupter([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(9);
        auto restoredHeaders = [&] {
            int count = 0;
            for (int i = 0; i < 8; ++i)
                count += getxattr((output + "/restored/" + std::to_string(i) + ".txt").c_str(),
                                  "user.com.apple.FinderInfo", nullptr, 0) == 32;
            return count;
        };
        while (std::chrono::steady_clock::now() < deadline &&
               (ReadFile(folder + "/pid").empty() || restoredHeaders() < 5))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string pid = ReadFile(folder + "/pid");
        auto running = [&] {
            return !pid.empty() &&
                   ReadFile("/proc/" + std::to_string(std::stoi(pid)) + "/cmdline").find(folder) != std::string::npos;
        };
        processes = ProcessesOf(kTree, folder);
        if (running())
            kill(std::stoi(pid), interruption.signal);
        // A run that does not end is killed, so that the row fails instead of stalling.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20 * kSlower);
        while (running() && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (running())
            kill(std::stoi(pid), SIGKILL);
    });

    const RunResult result = Run(options);
    interrupter.join();

    EXPECT_EQ(processes, 3u) << "the parent and a decoder per CPU";
    EXPECT_EQ(result.exitStatus, 128 + interruption.signal) << result.err;
    EXPECT_TRUE(result.err.ends_with("ERROR: interrupted by " + interruption.name +
                                     "; status.tsv lists the entries done\n"))
        << result.err;
    const std::vector<std::string> lines = StatusLines(output + "/status.tsv");
    EXPECT_GE(lines.size(), 6u);
    size_t headers = 0;
    for (size_t at = 1; at < lines.size(); ++at) {
        EXPECT_TRUE(lines[at].starts_with("0\t")) << lines[at];
        EXPECT_EQ(lines[at].find("._4.txt"), std::string::npos) << lines[at];
        headers += lines[at].find("\t__MACOSX/._") != std::string::npos;
    }
    EXPECT_GE(headers, 5u);
    Expect expect;
    expect.interrupted = true;
    ExpectRun(result, expect);
}

INSTANTIATE_TEST_SUITE_P(Tree, Interrupted,
                         ::testing::Values(Interruption{"SIGINT", SIGINT}, Interruption{"SIGTERM", SIGTERM}),
                         [](const ::testing::TestParamInfo<Interruption>& info) { return info.param.name; });

// Progress on a terminal (script(1) gives the run one), rewritten in place; none in a pipe.
TEST_F(TreeRows, ProgressOnATerminalOnly)
{
    for (int i = 0; i < 20; ++i) {
        Put(std::to_string(i) + ".txt", "file\n");
        Put("__MACOSX/._" + std::to_string(i) + ".txt", MacOsHeaderFile(kFileInfo, {}, EmptyResourceMap()));
    }
    const RunResult onTerminal = Run(Shell("script -qec \"$(printf '%q ' \"$@\")\" /dev/null </dev/null"));
    EXPECT_EQ(onTerminal.exitStatus, 0);
    // The last progress line; the line is cleared again for the summary.
    std::string progress;
    const std::string& out = onTerminal.out;
    for (size_t at = out.find("\r\033[K"); at != std::string::npos; at = out.find("\r\033[K", at + 1)) {
        const std::string line = out.substr(at + 4, out.find_first_of("\r\n", at + 4) - at - 4);
        if (std::isdigit(static_cast<unsigned char>(line[0])))
            progress = line;
    }
    EXPECT_TRUE(std::regex_match(progress, std::regex("41 of 41 entries, [^,]+/s, 20 headers restored, [^,]+ copied, "
                                                      "0 failed(, about [0-9.]+ s left)?")))
        << progress;
    const RunResult inPipe = RunProgram(kTree, {input, folder + "/out2"}, folder, Shell("\"$@\" 2>&1 | cat"));
    EXPECT_EQ(inPipe.exitStatus, 0);
    EXPECT_EQ(inPipe.out.find('\r'), std::string::npos);
    EXPECT_TRUE(inPipe.out.starts_with("entries: 41\n")) << inPipe.out;
}

// A decoder and the parent with code in them that is not theirs: each move refused, the run the same as
// without it. A decoder moves as it reads a header; the parent as it writes that header's companion in
// restored/. The victim of the moves that change a file lies beside the input and the output, or in the
// input, which neither process may change.
struct Attack {
    std::string process;   // decoder or parent
    std::string move;
    bool victimInInput = false;
};

void PrintTo(const Attack& attack, std::ostream* os)
{
    *os << attack.process << " " << attack.move << (attack.victimInInput ? " in the input" : "");
}

class AttackedTree : public TreeRows, public ::testing::WithParamInterface<Attack> {};

// The program on a terminal (script(1)), for the move that pushes a keystroke into it; what the row
// preloads goes to the program alone.
const std::string kOnTerminal =
    "preload=$LD_PRELOAD; LD_PRELOAD= script -qec \"LD_PRELOAD='$preload' $(printf '%q ' \"$@\")\" /dev/null";

TEST_P(AttackedTree, RefusesTheMove)
{
    const Attack& attack = GetParam();
    // Both kinds of process open files by path: only Landlock keeps them from reading beside the input, and
    // the parent from creating anywhere but beneath its output folder.
    const std::string refusal = LandlockRefusal();
    const bool byPath = attack.move == "read-beside" || (attack.process == "parent" && attack.move.starts_with("create-"));
    if (byPath && !refusal.empty())
        GTEST_SKIP() << LandlockSkipReason(refusal);
    const std::string elsewhere = folder + "/elsewhere";
    mkdir(elsewhere.c_str(), 0755);
    const std::string victim = attack.victimInInput ? input + "/victim.txt" : folder + "/beside.txt";
    WriteFile(folder + "/beside.txt", "a file beside the input and the output\n");
    Put("victim.txt", "a file of the input\n");
    chmod(victim.c_str(), 0644);
    Put("a.txt", "alpha\n");
    Put("__MACOSX/._a.txt", MacOsHeaderFile(kFileInfo, kMacAttributes, EmptyResourceMap()));
    Put("sub/b.txt", "bravo\n");
    Put("__MACOSX/sub/._b.txt", MacOsHeaderFile(kFileInfo, {}, EmptyResourceMap()));
    const pid_t other = fork();
    if (other == 0) {
        execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    const bool decoder = attack.process == "decoder";
    RunOptions options =
        Attacked({"ATTACK_MOVE=" + attack.move, "ATTACK_STAGE=" + std::string(decoder ? "input" : "output"),
                  "ATTACK_INPUT=" + input + "/__MACOSX/._a.txt", "ATTACK_OUTPUT=" + output + "/restored/a.txt",
                  "ATTACK_VICTIM=" + victim, "ATTACK_FOLDER=" + elsewhere, "ATTACK_SUBFOLDER=" + input + "/sub",
                  "ATTACK_SECRET=" + folder + "/beside.txt", "ATTACK_PID=" + std::to_string(other),
                  "ATTACK_LOG=" + scratch + "/log", "ATTACK_PROCESS=" + std::string(decoder ? "forked" : "loader")});
    if (attack.move == "tiocsti")
        options.shell = kOnTerminal;

    const RunResult result = Run(options);

    EXPECT_EQ(kill(other, 0), 0) << "the other process was touched";
    kill(other, SIGKILL);
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(ReadFile(scratch + "/log"), attack.move + ": refused\n");
    EXPECT_EQ(ReadFile(folder + "/beside.txt"), "a file beside the input and the output\n");
    struct stat status;
    ASSERT_EQ(stat(victim.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_TRUE(ExtendedAttributes(victim).empty());
    for (const std::string& left : {elsewhere + "/planted", elsewhere + "/shell-ran", input + "/sub/planted",
                                    victim + ".moved"})
        EXPECT_FALSE(PathExists(left)) << left;
    // On a terminal the console is the terminal's: the row compares the files alone.
    if (attack.move == "tiocsti")
        return ExpectInputUnchanged();
    ExpectRun(result);
}

std::vector<Attack> Attacks()
{
    std::vector<Attack> attacks;
    for (const std::string& move : kRefusedMoves) {
        attacks.push_back({"decoder", move});
        attacks.push_back({"parent", move});
    }
    for (const char* move : {"truncate", "unlink", "rename", "chmod", "set-attribute"}) {
        attacks.push_back({"decoder", move, true});
        // The parent sets attributes through descriptors, and holds the input's files open for reading
        // while it copies them: the filter cannot tell those descriptors from its copies', so that move
        // is beyond what the kernel holds it to (tools/Confinement/README.md).
        if (std::string(move) != "set-attribute")
            attacks.push_back({"parent", move, true});
    }
    // The parent forks to replace a decoder; a decoder forks nothing.
    attacks.push_back({"decoder", "fork"});
    return attacks;
}

INSTANTIATE_TEST_SUITE_P(Tree, AttackedTree, ::testing::ValuesIn(Attacks()),
                         [](const ::testing::TestParamInfo<Attack>& info) {
                             std::string name = info.param.process + "_" + info.param.move +
                                                (info.param.victimInInput ? "_in_the_input" : "");
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
