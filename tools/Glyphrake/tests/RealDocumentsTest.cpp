// Every document of the real-document corpus (scripts/fetch-corpus.sh: other projects' test data from
// Debian's source packages, listed in the corpus's manifest.tsv) through the real Glyphrake, one process
// each in a fresh folder, under CPU and memory bounds. A row holds Glyphrake to what is true of any
// input: it ends by exit, not by a signal, with no sanitizer report; its status is one a document can
// cause; the console, the report and the document agree with that status. No row pins a document's
// status: the rows record what the toolkit did instead (status, handler or packet scanning, fonts list,
// records), and the table entry writes that down per document and per type.
//
// The documents are split into shards (GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX, one ctest entry each);
// a shard writes its rows to rows-<shard>-of-<shards>.tsv in REAL_DOCUMENTS_TABLES, and the table entry
// (RealDocumentsTable.*) merges them into table.tsv and summary.md there.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Escape.hpp"
#include "FolderSetUp.hpp"
#include "OpenDocument.hpp"
#include "ProgramRunner.hpp"
#include "Xmp.hpp"

namespace {

// Bounds of one document's run. Under AddressSanitizer the address space cannot be bounded (the
// sanitizer reserves terabytes of it for its shadow memory): the sanitizer's own watch of resident
// memory stands in, and the CPU bound leaves room for the instrumentation.
#if defined(__SANITIZE_ADDRESS__)
constexpr rlim_t kCpuSeconds = 120;
constexpr rlim_t kAddressSpace = RLIM_INFINITY;
const std::string kMemoryBound = "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=2048\"";
#else
constexpr rlim_t kCpuSeconds = 20;
constexpr rlim_t kAddressSpace = rlim_t(2) << 30;
const std::string kMemoryBound = "ulimit -v " + std::to_string(kAddressSpace / 1024);
#endif
// As a user's shell sets them for the program.
const std::string kBounds = "ulimit -t " + std::to_string(kCpuSeconds) + "; " + kMemoryBound + "; ";

struct Document {
    std::string package;
    std::string version;
    std::string path;   // relative to the corpus folder
    long long size = 0;
    std::string sha256;
    std::string type;   // the extension, or the MIME type, that let it into the corpus
};

void PrintTo(const Document& document, std::ostream* os)
{
    *os << document.path;
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    if (!line.empty() && line.back() == '\t')
        fields.emplace_back();
    return fields;
}

std::string CorpusFolder()
{
    const char* folder = std::getenv("GLYPHRAKE_CORPUS");
    return folder != nullptr && *folder != '\0' ? folder : CORPUS_PATH;
}

// Empty when the corpus has no manifest: the rows then fail (see CorpusIsThere).
std::vector<Document> ReadManifest()
{
    std::vector<Document> documents;
    std::ifstream in(CorpusFolder() + "/manifest.tsv");
    std::string line;
    std::getline(in, line);   // the header
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = SplitTabs(line);
        if (fields.size() != 6)
            continue;
        documents.push_back({fields[0], fields[1], fields[2], std::atoll(fields[3].c_str()), fields[4], fields[5]});
    }
    return documents;
}

const std::vector<Document>& Corpus()
{
    static const std::vector<Document> documents = ReadManifest();
    return documents;
}

// What one run did, as a line of the table.
struct Row {
    std::string path;
    std::string package;
    std::string type;
    long long size = 0;
    int status = -1;
    int signal = 0;
    // handler, scanning, refused (neither opened it), error (scanning threw); "-" when not asked after a
    // fault, "signal N" when asking ended by one
    std::string how;
    std::string format;   // the handler's format, four characters
    bool fonts = false;
    int records = 0;
    std::string faults;   // empty when every check held
    std::string message;  // standard error in one line (Digest)
};

const char* const kColumns = "path\tpackage\ttype\tsize\tstatus\tsignal\thow\tformat\tfonts\trecords\tfaults\tmessage";

std::string Line(const Row& row)
{
    std::ostringstream line;
    line << row.path << '\t' << row.package << '\t' << row.type << '\t' << row.size << '\t' << row.status << '\t'
         << row.signal << '\t' << row.how << '\t' << row.format << '\t' << (row.fonts ? "yes" : "no") << '\t'
         << row.records << '\t' << row.faults << '\t' << row.message;
    return line.str();
}

bool ParseRow(const std::string& line, Row& row)
{
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() != 12)
        return false;
    row = {fields[0], fields[1], fields[2], std::atoll(fields[3].c_str()), std::atoi(fields[4].c_str()),
           std::atoi(fields[5].c_str()), fields[6], fields[7], fields[8] == "yes", std::atoi(fields[9].c_str()),
           fields[10], fields[11]};
    return true;
}

std::string Environment(const char* name, const std::string& otherwise)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : otherwise;
}

std::string RowsPath(const std::string& shard, const std::string& shards)
{
    return std::string(REAL_DOCUMENTS_TABLES) + "/rows-" + shard + "-of-" + shards + ".tsv";
}

// This shard's rows, begun afresh by the shard's first row.
std::ofstream& ShardRows()
{
    static std::ofstream rows = [] {
        std::filesystem::create_directories(REAL_DOCUMENTS_TABLES);
        std::ofstream file(RowsPath(Environment("GTEST_SHARD_INDEX", "0"), Environment("GTEST_TOTAL_SHARDS", "1")),
                           std::ios::trunc);
        return file;
    }();
    return rows;
}

// Standard error in one line for the table: a sanitizer's summary (where it struck), else the first line.
std::string Digest(const std::string& err)
{
    size_t start = err.find("SUMMARY: ");
    if (start == std::string::npos)
        start = 0;
    std::string line = err.substr(start, err.find('\n', start) - start);
    // A leak's summary gives only the size: the first frame of the first leak tells where.
    const size_t leak = err.find("leak of ");
    const size_t frame = err.find("#1 ", leak);
    const size_t function = err.find(" in ", frame);
    if (start > 0 && leak != std::string::npos && function != std::string::npos)
        line += " from " + err.substr(function + 4, err.find('\n', function) - function - 4);
    std::replace(line.begin(), line.end(), '\t', ' ');
    return line.size() > 300 ? line.substr(0, 300) + "..." : line;
}

// A format code as its characters, without the padding ("PNG " is PNG).
std::string FourCharacters(XMP_FileFormat format)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((format >> shift) & 0xFF);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// How the program's own OpenDocument opens the document, asked in a child process under the same
// bounds, so that a fault the program's run did not show cannot end the whole shard.
std::string HowOpened(const std::string& path, std::string& format)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const struct rlimit cpu = {kCpuSeconds, kCpuSeconds};
        const struct rlimit space = {kAddressSpace, kAddressSpace};
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_AS, &space);
        std::string answer;
        try {
            SXMPFiles document;
            if (OpenDocument(document, path)) {
                XMP_OptionBits flags = 0;
                XMP_FileFormat opened = kXMP_UnknownFile;
                document.GetFileInfo(nullptr, &flags, &opened);
                answer = (flags & kXMPFiles_OpenUsePacketScanning) ? "scanning\t" : "handler\t" + FourCharacters(opened);
            } else {
                answer = "refused\t";
            }
        } catch (...) {
            answer = "error\t";
        }
        [[maybe_unused]] const ssize_t written = write(channel[1], answer.data(), answer.size());
        // No exit handlers: the toolkit's state stays as it is, as the parent's copy of it.
        _exit(0);
    }
    close(channel[1]);
    std::string answer;
    char chunk[256];
    ssize_t got;
    while ((got = read(channel[0], chunk, sizeof chunk)) > 0)
        answer.append(chunk, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    const size_t tab = answer.find('\t');
    if (tab == std::string::npos)
        return "no answer";
    format = answer.substr(tab + 1);
    return answer.substr(0, tab);
}

const char* const kSanitizerMarks[] = {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer",
                                       "hard rss limit exhausted"};

bool SanitizerReported(const std::string& err)
{
    return std::any_of(std::begin(kSanitizerMarks), std::end(kSanitizerMarks),
                       [&](const char* mark) { return err.find(mark) != std::string::npos; });
}

// The checks that hold for any document, given what the run left; each broken one as a short text.
std::vector<std::string> Faults(const RunResult& result, const std::string& name, const std::string& report,
                                bool reportThere)
{
    std::vector<std::string> faults;
    if (result.signal != 0)
        faults.push_back("ended by signal " + std::to_string(result.signal) + " (" +
                         (result.signal == SIGXCPU ? "CPU bound" : "fault") + ")");
    for (const char* mark : kSanitizerMarks) {
        if (result.err.find(mark) != std::string::npos)
            faults.push_back(std::string("sanitizer: ") + mark);
    }
    const std::string success = "\nXMP dumped to " + name + ".xml\n";
    const std::string head = "<document>\n\t<sourceDocument>" + escape(name) + "</sourceDocument>\n";
    const std::string end = "</document>\n";
    switch (result.exitStatus) {
    case 0:
        if (!result.out.ends_with(success))
            faults.push_back("status 0 without the success line");
        if (!result.err.empty())
            faults.push_back("status 0 with standard error");
        if (report.size() < head.size() + end.size() || !report.starts_with(head) || !report.ends_with(end))
            faults.push_back("status 0 without a complete report");
        break;
    case 249:
        if (result.out.find("XMP dumped to") != std::string::npos)
            faults.push_back("status 249 with the success line");
        if (!result.err.starts_with("ERROR: ") || result.err.find('\n') != result.err.size() - 1)
            faults.push_back("status 249 without one error line");
        if (reportThere && report.ends_with(end))
            faults.push_back("status 249 with a closed report");
        break;
    case 250:
        if (!result.out.empty() || result.err != "ERROR: Could not open input file: " + name + "\n")
            faults.push_back("status 250 with other console text");
        if (reportThere)
            faults.push_back("status 250 with a report");
        break;
    default:
        if (result.signal == 0)
            faults.push_back("status " + std::to_string(result.exitStatus) + " is not one a document causes");
    }
    return faults;
}

// Whether the program's status fits the way the toolkit opened the document in the test: refused is
// 250, a scanning error 249, an opened document 0 or a later toolkit error (249).
bool AgreesWithStatus(const std::string& how, int status)
{
    if (how == "refused")
        return status == 250;
    if (how == "error")
        return status == 249;
    return (how == "handler" || how == "scanning") && (status == 0 || status == 249);
}

class RealDocument : public ::testing::TestWithParam<Document> {
};

TEST_P(RealDocument, RunsWithinBoundsAndAgreesWithItsStatus)
{
    const Document& document = GetParam();
    const std::string source = CorpusFolder() + "/" + document.path;
    const std::string name = std::filesystem::path(document.path).filename();
    const std::string folder = MakeTempFolder();
    const std::string original = ReadFile(source);
    ASSERT_EQ(static_cast<long long>(original.size()), document.size) << source << " is missing or changed since the fetch";
    WriteFile(folder + "/" + name, original);

    const RunResult result =
        RunProgram(GLYPHRAKE_PATH, {name, name + ".xml"}, folder, Shell(kBounds + "exec \"$@\""));
    RecordCost(result);

    Row row;
    row.path = document.path;
    row.package = document.package;
    row.type = document.type;
    row.size = document.size;
    row.status = result.exitStatus;
    row.signal = result.signal;
    const std::string reportPath = folder + "/" + name + ".xml";
    const bool reportThere = PathExists(reportPath);
    const std::string report = reportThere ? ReadFile(reportPath) : "";
    row.fonts = report.find("\n\t<Fonts>\n") != std::string::npos;
    for (size_t at = report.find("\t\t<Font>\n"); at != std::string::npos; at = report.find("\t\t<Font>\n", at + 1))
        ++row.records;
    std::vector<std::string> faults = Faults(result, name, report, reportThere);
    // Asked only after a run without a fault the toolkit's code could repeat in the test's process.
    row.how = result.signal == 0 && !SanitizerReported(result.err) ? HowOpened(folder + "/" + name, row.format) : "-";
    if (row.how != "-" && !AgreesWithStatus(row.how, result.exitStatus))
        faults.push_back("opening it in the test gave " + row.how + ", the program's status is " +
                         std::to_string(result.exitStatus));
    if (ReadFile(folder + "/" + name) != original)
        faults.push_back("the document changed");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string left = entry.path().filename();
        if (left != name && left != name + ".xml")
            faults.push_back("left " + left);
    }
    for (const std::string& fault : faults)
        row.faults += (row.faults.empty() ? "" : "; ") + fault;
    row.message = Digest(result.err);
    ShardRows() << Line(row) << std::endl;
    RemoveTree(folder);

    EXPECT_TRUE(faults.empty()) << document.path << " (" << document.package << " " << document.version
                                << "): " << row.faults << "\nstandard error:\n" << result.err.substr(0, 4000);
}

std::string ParameterName(const ::testing::TestParamInfo<Document>& info)
{
    std::string name = std::to_string(info.index) + "_" + info.param.path;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, RealDocument, ::testing::ValuesIn(Corpus()), ParameterName);

TEST(RealDocuments, CorpusIsThere)
{
    EXPECT_FALSE(Corpus().empty()) << "no documents in " << CorpusFolder()
                                   << "/manifest.tsv: run bash scripts/fetch-corpus.sh (or set GLYPHRAKE_CORPUS)";
}

// Counts of one type of document (or of all) for the summary.
struct Tally {
    int files = 0, handler = 0, scanning = 0, refused = 0, error = 0, status0 = 0, status249 = 0, status250 = 0;
    int fonts = 0, records = 0, faults = 0;
    std::map<std::string, int> formats;

    void Add(const Row& row)
    {
        ++files;
        handler += row.how == "handler";
        scanning += row.how == "scanning";
        refused += row.how == "refused";
        error += row.how == "error";
        status0 += row.status == 0;
        status249 += row.status == 249;
        status250 += row.status == 250;
        fonts += row.fonts;
        records += row.records > 0;
        faults += !row.faults.empty();
        if (row.how == "handler")
            ++formats[row.format];
    }
};

std::string SummaryLine(const std::string& type, const Tally& tally)
{
    std::ostringstream line;
    line << "| " << type << " | " << tally.files << " | " << tally.handler << " |";
    for (const auto& [format, count] : tally.formats)
        line << " " << format << "&nbsp;" << count;
    line << " | " << tally.scanning << " | " << tally.refused << " | " << tally.error << " | " << tally.status0
         << " | " << tally.status249 << " | " << tally.status250 << " | " << tally.fonts << " | " << tally.records
         << " | " << tally.faults << " |\n";
    return line.str();
}

// Merges the shards' rows (and removes them, so a later table entry never reports an old run's rows)
// into table.tsv, one line per document in the manifest's order, and summary.md, one line per type.
TEST(RealDocumentsTable, EveryDocumentHasItsRow)
{
    ASSERT_FALSE(Corpus().empty()) << "no documents in " << CorpusFolder() << "/manifest.tsv";
    std::map<std::string, Row> rows;
    const std::string shards = std::to_string(REAL_DOCUMENT_SHARDS);
    for (int shard = 0; shard < REAL_DOCUMENT_SHARDS; ++shard) {
        const std::string path = RowsPath(std::to_string(shard), shards);
        std::ifstream in(path);
        std::string line;
        Row row;
        while (std::getline(in, line)) {
            if (ParseRow(line, row))
                rows[row.path] = row;
        }
        std::filesystem::remove(path);
    }

    std::ofstream table(std::string(REAL_DOCUMENTS_TABLES) + "/table.tsv", std::ios::trunc);
    table << kColumns << "\n";
    std::map<std::string, Tally> byType;
    Tally all;
    std::vector<std::string> missing, faulty;
    for (const Document& document : Corpus()) {
        const auto found = rows.find(document.path);
        if (found == rows.end()) {
            missing.push_back(document.path);
            continue;
        }
        table << Line(found->second) << "\n";
        byType[document.type].Add(found->second);
        all.Add(found->second);
        if (!found->second.faults.empty())
            faulty.push_back(document.path + ": " + found->second.faults);
    }

    std::vector<std::pair<std::string, Tally>> types(byType.begin(), byType.end());
    std::stable_sort(types.begin(), types.end(),
                     [](const auto& a, const auto& b) { return a.second.files > b.second.files; });
    std::ostringstream summary;
    summary << "| type | files | handler | handler's format | scanning | refused | error | status 0 | 249 | 250"
               " | fonts list | records | faults |\n"
               "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const auto& [type, tally] : types)
        summary << SummaryLine(type, tally);
    summary << SummaryLine("all", all);
    if (!faulty.empty()) {
        summary << "\nFaults:\n\n";
        for (const std::string& fault : faulty)
            summary << "- " << fault << "\n";
    }
    std::ofstream(std::string(REAL_DOCUMENTS_TABLES) + "/summary.md", std::ios::trunc) << summary.str();
    std::cout << summary.str();

    EXPECT_TRUE(missing.empty()) << missing.size() << " documents have no row (run the shards first: ctest -L corpus), "
                                 << "the first " << missing.front();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Started here, as the program starts it, for the rows that ask how the toolkit opens a document.
    if (!SXMPMeta::Initialize() || !SXMPFiles::Initialize(kXMPFiles_IgnoreLocalText)) {
        std::cerr << "the XMP toolkit did not start" << std::endl;
        return 1;
    }
    return RUN_ALL_TESTS();
}
