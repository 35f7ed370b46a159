// fonts-by-document.tsv and records-by-document.tsv through the real binary: every line is an entry of
// its document's report, read back with an XML parser, in status.tsv's order and then the report's.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "AuditRows.hpp"
#include "FolderSetUp.hpp"
#include "ProgramRunner.hpp"
#include "TreeRowSupport.hpp"

namespace {

const std::string kTree = GLYPHRAKE_TREE_PATH;

const Fields kFontsHeader = {"document", "fontName", "fontFamily", "fontFace", "fontType", "versionString"};
const Fields kRecordsHeader = {"document", "PostScriptName", "Family",          "Foundry",         "FontKind",
                               "TypeTrace_1.2_Checksum", "Version", "OutlineFileSize", "KerningChecksum", "Checksum"};

class DocumentTables : public TreeFolder {
protected:
    // Puts a document, remembering its name as the tables escape it, to find its report from a line.
    void Put(const std::string& path, const std::string& bytes)
    {
        Files({{path, bytes}})(input);
        names[TableField(path)] = path;
    }
    RunResult Run(const RunOptions& options = {}) { return RunProgram(kTree, {input, output}, folder, options); }

    // Both tables as the reports say they must be: for each document status.tsv gives 0, in its order, one
    // line per entry of the report, in the report's order.
    void ExpectTablesMatchTheReports()
    {
        std::vector<Fields> fonts = {kFontsHeader}, records = {kRecordsHeader};
        for (const std::string& document : ReportedDocuments(output + "/status.tsv")) {
            ASSERT_TRUE(names.count(document)) << document;
            const Listing listing = ReportListing(output + "/reports/" + names[document] + ".xml");
            for (const auto& [entries, table] : {std::pair{&listing.fonts, &fonts}, {&listing.records, &records}}) {
                for (const Fields& entry : *entries) {
                    Fields line = {document};
                    for (const std::string& field : entry)
                        line.push_back(TableField(field));
                    table->push_back(line);
                }
            }
        }
        EXPECT_EQ(TableRows(output + "/fonts-by-document.tsv"), fonts);
        EXPECT_EQ(TableRows(output + "/records-by-document.tsv"), records);
    }

    std::map<std::string, std::string> names;
};

// The inventory's count of an entry is the number of documents whose lines hold it.
void ExpectCountsAsTheLines(const std::string& inventoryPath, const std::string& byDocumentPath)
{
    std::map<Fields, std::set<std::string>> documents;
    const std::vector<Fields> lines = TableRows(byDocumentPath);
    for (size_t at = 1; at < lines.size(); ++at)
        documents[Fields(lines[at].begin() + 1, lines[at].end())].insert(lines[at][0]);
    const std::vector<Fields> inventory = TableRows(inventoryPath);
    EXPECT_EQ(inventory.size(), documents.size() + 1) << inventoryPath;
    for (size_t at = 1; at < inventory.size(); ++at) {
        const Fields entry(inventory[at].begin() + 1, inventory[at].end());
        EXPECT_EQ(inventory[at][0], std::to_string(documents[entry].size())) << inventory[at][1];
    }
}

// A tree of documents listing several fonts and records each: one lists a font and a record twice, one
// holds names with a tab, a newline, a backslash, a CR and a C1 control, one is named with such bytes,
// two fail (one after its fonts list is in its report), one lists nothing; and enough documents, some
// large, for the parsers to finish them out of the walk's order.
TEST_F(DocumentTables, EveryLineIsAnEntryOfItsDocumentsReport)
{
    const Fields alpha = Font("Alpha-Regular", "Alpha", "Regular", "Open Type", "Version 1.000");
    const Fields beta = Font("Beta-Bold", "Beta", "Bold", "TrueType", "2.1");
    Put("a.txt", ListingDocument({{alpha, beta, Font("Gamma", "Gamma")},
                                  {Record("Alpha-Regular", "Alpha", "1.0"), Record("Beta-Bold", "Beta", "2.1")}}));
    Put("b/twice.txt", ListingDocument({{beta, Font("Delta-Italic", "Delta", "Italic"), beta},
                                        {Record("Delta-Italic", "Delta"), Record("Delta-Italic", "Delta")}}));
    Put("b/odd.txt", ListingDocument({{Font("Tab\tName", "Back\\slash", "New\nLine", "C\r1\xC2\x85")},
                                      {{"Tab\tPS", "Fam\\ily", "Line\nBreak", "K", "1", "2", "3", "4", "5"}}}));
    Put("c/na\tme\\with\nbreaks.txt", ListingDocument({{alpha}, {Record("Alpha-Regular", "Alpha", "1.0")}}));
    Put("c/fonts-only.txt", ListingDocument({{Font("Epsilon")}, {}}));
    Put("failed/records.pdf", BrokenRecordsDocument({Font("Lost-Regular", "Lost")}));
    Put("failed/camera.nef", ListingDocument({{Font("Camera-Regular")}, {Record("Camera-Regular")}}));
    Put("plain.txt", "no packet here\n");
    for (int i = 0; i < 48; ++i) {
        const std::string n = std::to_string(i);
        std::vector<Fields> fonts;
        for (int f = 0; f <= i % 3; ++f)
            fonts.push_back(Font("Many" + std::to_string(f) + "-" + n, "Many"));
        Put("many/" + std::string(i < 10 ? "0" : "") + n + ".txt",
            (i % 8 == 0 ? std::string(2 << 20, 'x') : "") + ListingDocument({fonts, {Record("Many-" + n)}}));
    }

    const RunResult result = Run();

    EXPECT_EQ(result.exitStatus, 1) << result.err;
    const std::vector<std::string> reported = ReportedDocuments(output + "/status.tsv");
    EXPECT_EQ(reported.size(), 54u);
    // The failed document's report has its fonts list; the tables must not.
    ASSERT_EQ(ReportListing(output + "/reports/failed/records.pdf.xml").fonts.size(), 1u);
    ExpectTablesMatchTheReports();
    ExpectCountsAsTheLines(output + "/fonts.tsv", output + "/fonts-by-document.tsv");
    ExpectCountsAsTheLines(output + "/records.tsv", output + "/records-by-document.tsv");

    // The same, as plain lines: one line per entry, whatever its bytes.
    const std::string fonts = ReadFile(output + "/fonts-by-document.tsv");
    const std::string records = ReadFile(output + "/records-by-document.tsv");
    for (const char* line :
         {"b/odd.txt\tTab\\tName\tBack\\\\slash\tNew\\nLine\tC\\0151\\302\\205\t\n",
          "b/twice.txt\tBeta-Bold\tBeta\tBold\tTrueType\t2.1\nb/twice.txt\tDelta-Italic\tDelta\tItalic\t\t\n"
          "b/twice.txt\tBeta-Bold\tBeta\tBold\tTrueType\t2.1\n",
          "c/na\\tme\\\\with\\nbreaks.txt\tAlpha-Regular\tAlpha\tRegular\tOpen Type\tVersion 1.000\n"})
        EXPECT_NE(fonts.find(line), std::string::npos) << line;
    EXPECT_NE(records.find("b/odd.txt\tTab\\tPS\tFam\\\\ily\tLine\\nBreak\tK\t1\t2\t3\t4\t5\n"), std::string::npos);
    for (const char* left : {"Lost-Regular", "Camera-Regular"}) {
        EXPECT_EQ(fonts.find(left), std::string::npos) << left;
        EXPECT_EQ(records.find(left), std::string::npos) << left;
    }
}

// A run stopped by SIGINT: the tables hold what status.tsv lists as done, no more and no less. A document
// that hangs holds back the lines of those after it until the interruption.
TEST_F(DocumentTables, InterruptedRunHoldsWhatStatusListsDone)
{
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        Put(n + ".txt", ListingDocument({{Font("A-" + n), Font("B-" + n)}, {Record("A-" + n)}}));
    }
    Put("3-hangs.txt", ListingDocument({{Font("H")}, {Record("H")}}));
    RunOptions options = Attacked({"ATTACK_MOVE=hang", "ATTACK_STAGE=input", "ATTACK_INPUT=" + input + "/3-hangs.txt",
                                   "ATTACK_OUTPUT=none", "ATTACK_LOG=" + scratch + "/log"});
    // SIGINT once the reports of the documents before the hanging one exist, and a moment later (far below the
    // 10 s the hang is allowed): other parsers, if any, have done the documents after it by then.
    options.shell = "\"$@\" & for i in $(seq 600); do [ $(ls out/reports 2>/dev/null | wc -l) -ge 3 ] && break; "
                    "sleep 0.1; done; sleep 1; kill -INT $!; wait $!";

    const RunResult result = Run(options);

    EXPECT_EQ(result.exitStatus, 130) << result.err;
    EXPECT_GE(ReportedDocuments(output + "/status.tsv").size(), 3u);
    ExpectTablesMatchTheReports();
}

// No document lists anything: both tables are their header alone.
TEST_F(DocumentTables, HeaderAloneWhenNothingIsListed)
{
    Put("plain.txt", "no packet here\n");
    Put("empty.txt", ListingDocument({}));
    Put("failed.pdf", BrokenRecordsDocument({Font("Lost")}));

    EXPECT_EQ(Run().exitStatus, 1);
    EXPECT_EQ(ReadFile(output + "/fonts-by-document.tsv"),
              "document\tfontName\tfontFamily\tfontFace\tfontType\tversionString\n");
    EXPECT_EQ(TableRows(output + "/records-by-document.tsv"), std::vector<Fields>{kRecordsHeader});
}

} // namespace
