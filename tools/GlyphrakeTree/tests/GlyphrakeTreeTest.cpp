// GlyphrakeTree as callers see it: each row builds a tree in a fresh folder, runs the real binary on it
// and checks its status, console, status.tsv, the inventory and the reports. A report must be byte for
// byte what Glyphrake writes for the same path, so the rows run Glyphrake beside it to compare.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "FolderSetUp.hpp"
#include "LandlockProbe.hpp"
#include "ProgramRunner.hpp"
#include "TreeRowSupport.hpp"
#include "XmpFixtures.hpp"

namespace {

const std::string kTree = GLYPHRAKE_TREE_PATH;
const std::string kGlyphrake = GLYPHRAKE_PATH;

std::string FontsPacket(const std::string& fontName, const std::string& family)
{
    return "junk\n" +
           XmpPacket("<xmpTPg:Fonts><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><stFnt:fontName>" + fontName +
                     "</stFnt:fontName><stFnt:fontFamily>" + family +
                     "</stFnt:fontFamily><stFnt:fontType>Open Type</stFnt:fontType></rdf:li></rdf:Bag></xmpTPg:Fonts>"
                     "<tt:slug><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><tt:PostScriptName>" +
                     fontName + "</tt:PostScriptName><tt:Family>" + family +
                     "</tt:Family></rdf:li></rdf:Seq></tt:slug>") +
           "\njunk\n";
}

// Glyphrake on the same path: its status, its error line without "ERROR: ", and its report.
struct Single {
    int status;
    std::string message;
    std::optional<std::string> report;
};

Single RunGlyphrake(const std::string& document, const std::string& scratch, const RunOptions& options = {})
{
    const std::string report = scratch + "/single.xml";
    unlink(report.c_str());
    const RunResult result = RunProgram(kGlyphrake, {document, report}, scratch, options);
    std::string message = result.err;
    if (message.starts_with("ERROR: "))
        message = message.substr(7);
    if (message.ends_with("\n"))
        message.pop_back();
    Single single{result.exitStatus, message, std::nullopt};
    if (PathExists(report))
        single.report = ReadFile(report);
    return single;
}

// Every document of the tree as Glyphrake reads it: the same status and message in status.tsv, the same
// report or none. The documents are status.tsv's lines with a status other than "-".
void ExpectAsGlyphrake(const std::string& input, const std::string& output, const std::string& scratch,
                       const RunOptions& options = {}, const std::set<std::string>& except = {})
{
    const std::vector<std::string> lines = StatusLines(output + "/status.tsv");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "status\tdocument\tmessage");
    size_t compared = 0;
    for (size_t at = 1; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        if (line.starts_with("-\t"))
            continue;
        const std::string status = line.substr(0, line.find('\t'));
        const std::string rest = line.substr(line.find('\t') + 1);
        const std::string document = rest.substr(0, rest.find('\t'));
        const std::string message = rest.substr(rest.find('\t') + 1);
        if (except.count(document))
            continue;
        // Table fields escape what a path may hold; the rows that compare use plain names.
        const Single single = RunGlyphrake(input + "/" + document, scratch, options);
        EXPECT_EQ(status, std::to_string(single.status)) << document;
        EXPECT_EQ(message, TableField(single.message)) << document;
        const std::string report = output + "/reports/" + document + ".xml";
        if (single.report) {
            EXPECT_TRUE(PathExists(report) && ReadFile(report) == *single.report) << document;
        } else {
            EXPECT_FALSE(PathExists(report)) << document;
        }
        ++compared;
    }
    EXPECT_GT(compared, 0u);
}

class TreeRows : public TreeFolder {
protected:
    void Put(const std::string& path, const std::string& bytes) { Files({{path, bytes}})(input); }
    RunResult Run(const RunOptions& options = {}) { return RunProgram(kTree, {input, output}, folder, options); }
};

// Reports in a tree mirroring the input's, the table in the walk's order, and the inventory: each
// document counted once per entry, most used first, then by the fields.
TEST_F(TreeRows, ReportsTablesAndInventory)
{
    Put("b/two.txt", FontsPacket("Beta-Bold", "Beta") + FontsPacket("Beta-Bold", "Beta"));
    Put("b/one.txt", FontsPacket("Alpha-Regular", "Alpha &amp; Co"));
    Put("a.txt", FontsPacket("Beta-Bold", "Beta"));
    Put("c/d/e.txt", "no packet here\n");
    Put("notes.unknownext", "");
    mkdir((input + "/empty").c_str(), 0755);

    const RunResult result = Run();

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with("documents: 5\nreports: 5\nfailures: 0\nskipped: 0\nfonts: 2\nrecords: 2\n"
                                       "elapsed: "))
        << result.out;
    EXPECT_EQ(StatusLines(output + "/status.tsv"),
              (std::vector<std::string>{"status\tdocument\tmessage", "0\ta.txt\t", "0\tb/one.txt\t", "0\tb/two.txt\t",
                                        "0\tc/d/e.txt\t", "0\tnotes.unknownext\t"}));
    EXPECT_EQ(ReadFile(output + "/fonts.tsv"),
              "documents\tfontName\tfontFamily\tfontFace\tfontType\tversionString\n"
              "2\tBeta-Bold\tBeta\t\tOpen Type\t\n"
              "1\tAlpha-Regular\tAlpha & Co\t\tOpen Type\t\n");
    EXPECT_EQ(ReadFile(output + "/records.tsv"),
              "documents\tPostScriptName\tFamily\tFoundry\tFontKind\tTypeTrace_1.2_Checksum\tVersion\t"
              "OutlineFileSize\tKerningChecksum\tChecksum\n"
              "2\tBeta-Bold\tBeta\t\t\t\t\t\t\t\n"
              "1\tAlpha-Regular\tAlpha & Co\t\t\t\t\t\t\t\n");
    struct stat status;
    EXPECT_TRUE(stat((output + "/reports/empty").c_str(), &status) == 0 && S_ISDIR(status.st_mode));
    ExpectAsGlyphrake(input, output, scratch);
}

// Documents whose answers are more messages than the run takes from one process in a turn (a font or a
// record is one each): the rest, already read from the channel, is taken without waiting for more, so each
// ends as Glyphrake ends it, long before its time limit, whether the run writes the reports itself or
// writing processes do.
TEST_F(TreeRows, DocumentsOfManyFonts)
{
    for (const int fonts : {300, 1000, 5000}) {
        std::string bag, seq;
        for (int i = 0; i < fonts; ++i) {
            const std::string name = "Font" + std::to_string(i);
            bag += "<rdf:li rdf:parseType=\"Resource\"><stFnt:fontName>" + name + "</stFnt:fontName></rdf:li>";
            seq += "<rdf:li rdf:parseType=\"Resource\"><tt:PostScriptName>" + name + "</tt:PostScriptName></rdf:li>";
        }
        Put("d" + std::to_string(fonts) + ".txt", XmpPacket("<xmpTPg:Fonts><rdf:Bag>" + bag +
                                                            "</rdf:Bag></xmpTPg:Fonts><tt:slug><rdf:Seq>" + seq +
                                                            "</rdf:Seq></tt:slug>"));
    }
    const unsigned cpus = std::thread::hardware_concurrency();
    for (const std::string& allowed : {std::string("0"), "0-" + std::to_string(cpus - 1)}) {
        SCOPED_TRACE("taskset -c " + allowed);
        const std::string out = folder + "/out-" + allowed;
        const RunResult result = RunProgram(kTree, {input, out}, folder, Shell("taskset -c " + allowed + " \"$@\""));
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_TRUE(result.out.starts_with("documents: 3\nreports: 3\nfailures: 0\nskipped: 0\nfonts: 5000\n"
                                           "records: 5000\n"))
            << result.out;
        ExpectAsGlyphrake(input, out, scratch);
    }
}

// Documents of long paths whose answers are long too: the paths the run has sent ahead to a parser never
// fill its channel, so the run is never stuck sending one while the parser is stuck sending its answers.
TEST_F(TreeRows, LongPathsAndLongAnswers)
{
    // Answers of 300 fonts fill the channel back: with 100 a run stuck without the bound still ended.
    const int kFonts = 300;
    std::string deep;
    while (input.size() + deep.size() < 3700)
        deep += "/" + std::string(200, 'p') + std::to_string(deep.size());
    std::string bag;
    for (int i = 0; i < kFonts; ++i)
        bag += "<rdf:li rdf:parseType=\"Resource\"><stFnt:fontName>Font" + std::to_string(i) + "</stFnt:fontName></rdf:li>";
    const std::string document = XmpPacket("<xmpTPg:Fonts><rdf:Bag>" + bag + "</rdf:Bag></xmpTPg:Fonts>");
    for (int i = 0; i < 80; ++i)
        Put(deep.substr(1) + "/a" + std::to_string(i) + ".txt", document);

    // One CPU: a single parser is sent as many as it may hold. Stuck, the run would never end: timeout kills
    // it, long after the sanitizer build's healthy run (about 20 s).
    const RunResult result = Run(Shell("taskset -c 0 timeout -k 5 600 \"$@\""));

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("documents: 80\nreports: 80\nfailures: 0\n")) << result.out;
    const std::string first = deep.substr(1) + "/a0.txt";
    const Single single = RunGlyphrake(input + "/" + first, scratch);
    ASSERT_TRUE(single.report.has_value());
    EXPECT_EQ(ReadFile(output + "/reports/" + first + ".xml"), *single.report);
}

// The same tree twice: the same tables, save the seconds.
// Two runs give the same tables, whatever the CPUs they may use: on one or two the run writes the reports
// itself, on more writing processes do, as many as the CPUs make (a failure and an entry that is no
// document among the documents).
TEST_F(TreeRows, TwoRunsGiveTheSameTables)
{
    for (int i = 0; i < 40; ++i)
        Put("f" + std::to_string(i % 7) + "/" + std::to_string(i) + ".txt", FontsPacket("F" + std::to_string(i % 3), "F"));
    Put("f3/shoot.nef", "not a raw image");
    Fifo("in/f2/fifo")(folder);
    const RunResult first = Run();
    EXPECT_EQ(first.exitStatus, 1);
    const unsigned cpus = std::thread::hardware_concurrency();
    for (const std::string& allowed : {std::string("0"), std::string("0-1"), "0-" + std::to_string(std::min(cpus, 6u) - 1),
                                       "0-" + std::to_string(cpus - 1)}) {
        SCOPED_TRACE("taskset -c " + allowed);
        const std::string second = folder + "/out-" + allowed;
        const RunResult result = RunProgram(kTree, {input, second}, folder, Shell("taskset -c " + allowed + " \"$@\""));
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_EQ(result.err, first.err);
        EXPECT_EQ(StatusLines(output + "/status.tsv"), StatusLines(second + "/status.tsv"));
        for (const char* table : {"fonts.tsv", "records.tsv", "fonts-by-document.tsv", "records-by-document.tsv"})
            EXPECT_EQ(ReadFile(output + "/" + table), ReadFile(second + "/" + table)) << table;
        EXPECT_EQ(ReadFile(output + "/reports/f1/1.txt.xml"), ReadFile(second + "/reports/f1/1.txt.xml"));
    }
}

// Entries that are no documents get a line each and are never opened; names holding what a table or a
// terminal would take as its own are escaped, one line per entry.
TEST_F(TreeRows, EntriesThatAreNoDocuments)
{
    Put("plain.txt", FontsPacket("Plain", "P"));
    Fifo("in/fifo")(folder);
    Link("/etc/passwd", "in/link-out")(folder);
    Link("plain.txt", "in/link-in")(folder);
    const int listening = BoundSocket(input + "/socket");
    const std::string odd = std::string("new\nline\ttab\\slash\x1b[2J\xff\xfe.txt");
    Put(odd, FontsPacket("Odd", "O"));

    const RunResult result = Run();
    close(listening);

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(StatusLines(output + "/status.tsv"),
              (std::vector<std::string>{"status\tdocument\tmessage", "-\tfifo\tfifo, not opened",
                                        "-\tlink-in\tsymbolic link, not followed",
                                        "-\tlink-out\tsymbolic link, not followed",
                                        "0\tnew\\nline\\ttab\\\\slash\\033[2J\\377\\376.txt\t", "0\tplain.txt\t",
                                        "-\tsocket\tsocket, not opened"}));
    EXPECT_EQ(result.err, TableField(input) + "/fifo: fifo, not opened\n" + TableField(input) +
                              "/link-in: symbolic link, not followed\n" + TableField(input) +
                              "/link-out: symbolic link, not followed\n" + TableField(input) +
                              "/socket: socket, not opened\nERROR: 0 documents failed, 4 entries skipped; "
                              "status.tsv lists them\n");
    EXPECT_EQ(ReadFile(output + "/reports/" + odd + ".xml"), *RunGlyphrake(input + "/" + odd, scratch).report);
}

// A report whose name is taken by a folder's mirror in reports/ (the document "x", the folder "x.xml"): the
// mirror is made when the folder holding both is listed, so "x" always ends as Glyphrake's run would with
// a folder at its report's path, 247.
TEST_F(TreeRows, MirrorFolderTakenByAReport)
{
    Put("x", FontsPacket("X", "X"));
    Put("x.xml/inner.txt", FontsPacket("I", "I"));

    const RunResult result = Run();

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(StatusLines(output + "/status.tsv"),
              (std::vector<std::string>{"status\tdocument\tmessage", "247\tx\toutput file already exists.",
                                        "0\tx.xml/inner.txt\t"}));
}

// A folder that cannot be listed is a line of its own; the rest of the tree is read. Run as an unprivileged
// user, for whom the mode holds.
TEST_F(TreeRows, FolderThatCannotBeListed)
{
    Put("open/a.txt", FontsPacket("A", "A"));
    Put("shut/b.txt", FontsPacket("B", "B"));
    chmod((input + "/shut").c_str(), 0000);
    chmod(folder.c_str(), 0777);
    for (const std::string& path : {input, input + "/open", input + "/open/a.txt"})
        chmod(path.c_str(), 0755);

    const RunResult result = Run(AsNobody());

    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(StatusLines(output + "/status.tsv"),
              (std::vector<std::string>{"status\tdocument\tmessage", "0\topen/a.txt\t",
                                        "-\tshut\tfolder cannot be listed: Permission denied"}));
    chmod((input + "/shut").c_str(), 0755);
}

// Calls refused before anything is created, each with its own status and line; a wrong number of
// arguments prints the usage text.
TEST_F(TreeRows, CallsRefusedBeforeAnythingIsMade)
{
    Put("doc.txt", FontsPacket("A", "A"));
    mkdir(output.c_str(), 0755);
    struct Call {
        std::vector<std::string> arguments;
        int status;
        std::string err;
        std::string madeNot;
    };
    const std::vector<Call> calls = {
        {{"in/doc.txt", "new"}, 2, "ERROR: input is not a folder: in/doc.txt\n", "new"},
        {{"missing", "new"}, 2, "ERROR: input is not a folder: missing\n", "new"},
        {{"in", "out"}, 3, "ERROR: output folder already exists: out\n", "out/status.tsv"},
        {{"in", "in/reports"}, 4, "ERROR: output folder is inside the input folder: in/reports\n", "in/reports"},
        {{"in", "in/../in/x/"}, 4, "ERROR: output folder is inside the input folder: in/../in/x/\n", "in/x"},
        {{"in", "no/such/folder"}, 5, "ERROR: Could not create output folder: no/such/folder: No such file or directory\n",
         "no"},
    };
    for (const Call& call : calls) {
        const RunResult result = RunProgram(kTree, call.arguments, folder);
        EXPECT_EQ(result.exitStatus, call.status) << call.arguments[1];
        EXPECT_EQ(result.err, call.err);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(PathExists(folder + "/" + call.madeNot)) << call.madeNot;
    }
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"in"}, {"in", "new", "more"}}) {
        const RunResult result = RunProgram(kTree, arguments, folder);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_TRUE(result.out.find("Usage:\nGlyphrakeTree <inputFolder> <outputFolder>\n") != std::string::npos);
        EXPECT_FALSE(PathExists(folder + "/new"));
    }
}

// Documents that crash their parser, hang it or send it past its memory ceiling, in the middle of a tree:
// each ends as Glyphrake's run would (or at the time limit), and every other document gets its report.
// The attacker shim, triggered by one document's path, plays the crash and the hang.
struct Fault {
    std::string name;
    std::string move;         // the shim's move in the parser reading the document; empty: none
    std::string message;      // the document's line in status.tsv
    std::string shell = "";   // makes the document, when it is too large to write from the test
};

void PrintTo(const Fault& fault, std::ostream* os)
{
    *os << fault.name;
}

class FaultInTheMiddle : public TreeRows, public ::testing::WithParamInterface<Fault> {};

TEST_P(FaultInTheMiddle, EndsThatDocumentAlone)
{
    const Fault& fault = GetParam();
    for (int i = 0; i < 12; ++i)
        Put("d" + std::to_string(i / 4) + "/" + std::to_string(i) + ".txt", FontsPacket("F" + std::to_string(i), "F"));
    RunOptions options;
    if (!fault.move.empty())
        options = Attacked({"ATTACK_MOVE=" + fault.move, "ATTACK_STAGE=input", "ATTACK_INPUT=" + input + "/d1/bad.txt",
                            "ATTACK_OUTPUT=none", "ATTACK_LOG=" + scratch + "/log"});
    if (fault.move.empty() || fault.shell.empty())
        Put("d1/bad.txt", FontsPacket("Bad", "B"));
    options.shell = fault.shell + "\"$@\"";

    const RunResult result = Run(options);

    EXPECT_EQ(result.exitStatus, 1) << result.err;
    const std::vector<std::string> lines = StatusLines(output + "/status.tsv");
    ASSERT_EQ(lines.size(), 14u);
    // d0/0-3, then d1/4-7 and d1/bad.txt.
    EXPECT_EQ(lines[9], "249\td1/bad.txt\t" + fault.message);
    for (size_t at = 1; at < lines.size(); ++at) {
        if (at != 9) {
            EXPECT_TRUE(lines[at].starts_with("0\t")) << lines[at];
        }
    }
    EXPECT_TRUE(result.out.starts_with("documents: 13\nreports: ")) << result.out;
    EXPECT_NE(result.out.find("failures: 1\n"), std::string::npos);
    EXPECT_NE(result.err.find(input + "/d1/bad.txt: " + fault.message + "\n"), std::string::npos) << result.err;
    unlink((input + "/d1/bad.txt").c_str());
    ExpectAsGlyphrake(input, output, scratch, {}, {"d1/bad.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Tree, FaultInTheMiddle,
    ::testing::Values(
        Fault{"Crash", "crash", "parser process killed by SIGABRT (Aborted)"},
        Fault{"Hang", "hang", "parser process stopped after 10 s, the time limit for the document"}
#if !defined(__SANITIZE_ADDRESS__)
        // A fonts list holding a 160 MB name, past the 1 GiB ceiling as Glyphrake's memory row shows; made by
        // the row's shell. The sanitizer build, which reserves terabytes, has no ceiling.
        ,
        Fault{"PastTheMemoryCeiling", "", "std::bad_alloc",
              "{ printf '<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
              "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
              "xmlns:xmpTPg=\"http://ns.adobe.com/xap/1.0/t/pg/\" xmlns:stFnt=\"http://ns.adobe.com/xap/1.0/sType/Font#\">"
              "<xmpTPg:Fonts><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><stFnt:fontName>'; "
              "head -c 167772160 /dev/zero | tr '\\0' a; printf '</stFnt:fontName></rdf:li></rdf:Bag></xmpTPg:Fonts>"
              "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>'; } > in/d1/bad.txt && "}
#endif
        ),
    [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

// SIGINT half-way, as a user's Ctrl-C or a shell's kill sends it: the parsers are stopped, status.tsv
// lists every document done, and the run ends with 130. A document that hangs holds the run open (were
// the run to wait for its time limit, it would be listed with 249); the one sent to its parser after it
// (if any) is not done either.
TEST_F(TreeRows, InterruptedHalfWay)
{
    for (int i = 0; i < 6; ++i)
        Put(std::to_string(i) + ".txt", FontsPacket("F", "F"));
    Put("3-hangs.txt", FontsPacket("H", "H"));
    RunOptions options = Attacked({"ATTACK_MOVE=hang", "ATTACK_STAGE=input", "ATTACK_INPUT=" + input + "/3-hangs.txt",
                                   "ATTACK_OUTPUT=none", "ATTACK_LOG=" + scratch + "/log"});
    // In the background of a shell without job control SIGINT starts out ignored: the program must catch it
    // all the same. It comes once five reports exist: the hanging document's parser holds one more at most.
    options.shell = "\"$@\" & for i in $(seq 600); do [ $(ls out/reports 2>/dev/null | wc -l) -ge 5 ] && break; "
                    "sleep 0.1; done; kill -INT $!; wait $!";

    const RunResult result = Run(options);

    EXPECT_EQ(result.exitStatus, 130);
    EXPECT_TRUE(result.err.ends_with("ERROR: interrupted by SIGINT; status.tsv lists the documents done\n")) << result.err;
    const std::vector<std::string> lines = StatusLines(output + "/status.tsv");
    EXPECT_GE(lines.size(), 6u);
    for (const std::string& line : lines)
        EXPECT_TRUE(line == "status\tdocument\tmessage" || (line.starts_with("0\t") && line.ends_with(".txt\t") &&
                                                             line.find("hangs") == std::string::npos))
            << line;
    EXPECT_TRUE(PathExists(output + "/fonts.tsv"));
    ExpectAsGlyphrake(input, output, scratch);
}

// Progress on a terminal (script(1) gives the run one), rewritten in place; none in a pipe.
TEST_F(TreeRows, ProgressOnATerminalOnly)
{
    for (int i = 0; i < 20; ++i)
        Put(std::to_string(i) + ".txt", FontsPacket("F", "F"));
    const RunResult onTerminal =
        Run(Shell("script -qec \"$(printf '%q ' \"$@\")\" /dev/null </dev/null"));
    EXPECT_EQ(onTerminal.exitStatus, 0);
    EXPECT_NE(onTerminal.out.find("\r\033[K20 of 20 documents, "), std::string::npos) << onTerminal.out;
    const RunResult inPipe = RunProgram(kTree, {input, folder + "/out2"}, folder, Shell("\"$@\" 2>&1 | cat"));
    EXPECT_EQ(inPipe.exitStatus, 0);
    EXPECT_EQ(inPipe.out.find('\r'), std::string::npos);
    EXPECT_EQ(inPipe.err, "");
}

// A parser and the writing process with code in them that is not theirs: each move refused, the run the
// same as without it. The parser moves as it reads one document, the writing process as it writes that
// document's report (the output folder exists then).
struct Attack {
    std::string stage;
    std::string move;
};

void PrintTo(const Attack& attack, std::ostream* os)
{
    *os << attack.stage << " " << attack.move;
}

class AttackedTree : public TreeRows, public ::testing::WithParamInterface<Attack> {};

TEST_P(AttackedTree, RefusesTheMove)
{
    const Attack& attack = GetParam();
    // Both processes open files by path: only Landlock keeps them from reading beside the input, and the
    // writing process from creating anywhere but beneath its output folder.
    const std::string refusal = LandlockRefusal();
    const bool byPath = attack.move == "read-beside" || (attack.stage == "output" && attack.move.starts_with("create-"));
    if (byPath && !refusal.empty())
        GTEST_SKIP() << LandlockSkipReason(refusal);
    const std::string elsewhere = folder + "/elsewhere";
    mkdir(elsewhere.c_str(), 0755);
    WriteFile(folder + "/beside.txt", "a file beside the input and the output\n");
    chmod((folder + "/beside.txt").c_str(), 0644);
    Put("a.txt", FontsPacket("A", "A"));
    Put("sub/b.txt", FontsPacket("B", "B"));
    const pid_t other = fork();
    if (other == 0) {
        execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
    }

    const RunResult result =
        Run(Attacked({"ATTACK_MOVE=" + attack.move, "ATTACK_STAGE=" + attack.stage, "ATTACK_INPUT=" + input + "/a.txt",
                      "ATTACK_OUTPUT=" + output + "/reports/a.txt.xml", "ATTACK_VICTIM=" + folder + "/beside.txt",
                      "ATTACK_FOLDER=" + elsewhere, "ATTACK_SUBFOLDER=" + input + "/sub",
                      "ATTACK_SECRET=" + folder + "/beside.txt", "ATTACK_PID=" + std::to_string(other),
                      "ATTACK_KIND=R", "ATTACK_LOG=" + scratch + "/log"}));

    EXPECT_EQ(kill(other, 0), 0) << "the other process was touched";
    kill(other, SIGKILL);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ReadFile(scratch + "/log"), attack.move + ": refused\n");
    EXPECT_EQ(ReadFile(folder + "/beside.txt"), "a file beside the input and the output\n");
    EXPECT_FALSE(PathExists(elsewhere + "/planted") || PathExists(elsewhere + "/shell-ran") ||
                 PathExists(input + "/sub/planted"));
    ExpectAsGlyphrake(input, output, scratch);
}

std::vector<Attack> Attacks()
{
    std::vector<Attack> attacks;
    for (const std::string& move : kRefusedMoves) {
        attacks.push_back({"input", move});
        attacks.push_back({"output", move});
    }
    // The writing process forks to replace a parser; a parser forks nothing.
    attacks.push_back({"input", "fork"});
    return attacks;
}

INSTANTIATE_TEST_SUITE_P(Tree, AttackedTree, ::testing::ValuesIn(Attacks()),
                         [](const ::testing::TestParamInfo<Attack>& info) {
                             std::string name = info.param.stage + "_" + info.param.move;
                             for (char& c : name)
                                 c = c == '-' ? '_' : c;
                             return name;
                         });

} // namespace

namespace {

// The real-document corpus (scripts/fetch-corpus.sh), with the fuzz findings and hostile fixtures mixed
// in: every document's status, message and report as Glyphrake's. The corpus is split in shards that
// ctest runs side by side; each links its share of documents into a tree of its own.
constexpr int kShards = 8;

std::vector<std::string> CorpusPaths()
{
    const char* chosen = std::getenv("GLYPHRAKE_CORPUS");
    const std::string corpus = chosen != nullptr && *chosen != '\0' ? chosen : CORPUS_PATH;
    std::vector<std::string> paths;
    std::ifstream manifest(corpus + "/manifest.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string package, version, path;
        if (std::getline(fields, package, '\t') && std::getline(fields, version, '\t') &&
            std::getline(fields, path, '\t'))
            paths.push_back(corpus + "/" + path);
    }
    return paths;
}

// A name that keeps the document's extension, which chooses the toolkit's handler.
std::string PlainName(size_t number, const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            c = '_';
    }
    return std::to_string(number) + "-" + name;
}

class CorpusShard : public TreeRows, public ::testing::WithParamInterface<int> {};

TEST_P(CorpusShard, EveryDocumentAsGlyphrake)
{
    const int shard = GetParam();
    const std::vector<std::string> paths = CorpusPaths();
    ASSERT_FALSE(paths.empty()) << "no corpus: run bash scripts/fetch-corpus.sh (or set GLYPHRAKE_CORPUS)";
    for (size_t at = static_cast<size_t>(shard); at < paths.size(); at += kShards) {
        const std::string linked = input + "/" + std::to_string(at % 5) + "/" + PlainName(at, paths[at]);
        mkdir((input + "/" + std::to_string(at % 5)).c_str(), 0755);
        if (link(paths[at].c_str(), linked.c_str()) != 0)
            WriteFile(linked, ReadFile(paths[at]));
    }
    if (shard == 0) {
        mkdir((input + "/hostile").c_str(), 0755);
        DIR* findings = opendir(REGRESSIONS_PATH);
        while (dirent* entry = findings ? readdir(findings) : nullptr) {
            if (entry->d_name[0] != '.')
                WriteFile(input + "/hostile/" + entry->d_name,
                          ReadFile(std::string(REGRESSIONS_PATH) + "/" + entry->d_name));
        }
        if (findings)
            closedir(findings);
        Put("hostile/nested.txt", XmpPacket("<tt:slug>" + std::string("<rdf:Bag><rdf:li>") + "x</rdf:li></rdf:Bag></tt:slug>"));
        Put("hostile/truncated.jpg", MinimalJpeg().substr(0, 10));
        Put("hostile/empty.jpg", "");
    }

    const RunResult result = Run();

    EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << result.err;
    ExpectAsGlyphrake(input, output, scratch);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusShard, ::testing::Range(0, kShards));

} // namespace
