// index.html through the real binary, read as a person's browser shows it: Debian's chromium, headless,
// gives the DOM after the page's script has run (--dump-dom) and a screenshot. The rows skip only when
// chromium is not installed (scripts/setup.sh installs it). The page's size row reads the file itself.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "AuditRows.hpp"
#include "FolderSetUp.hpp"
#include "ProgramRunner.hpp"
#include "TreeRowSupport.hpp"

namespace {

const std::string kTree = GLYPHRAKE_TREE_PATH;
const std::string kChromium = "/usr/bin/chromium";

// The page as a browser serialises it, token by token: start and end tags, and text between them.
struct Token {
    enum Kind { kStart, kEnd, kText } kind;
    std::string name;                                // a tag's, lower case
    std::map<std::string, std::string> attributes;   // values decoded
    std::string text;                                // decoded
};

// Text with the references a page holds turned back into characters; any other '&' stays as it is.
std::string Decoded(const std::string& text)
{
    static const std::map<std::string, std::string> kNamed = {{"amp", "&"},   {"lt", "<"},  {"gt", ">"},
                                                              {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        const size_t semicolon = text.find(';', at);
        const auto named = text[at] == '&' && semicolon != std::string::npos
                               ? kNamed.find(text.substr(at + 1, semicolon - at - 1))
                               : kNamed.end();
        if (named == kNamed.end()) {
            out += text[at];
        } else {
            out += named->second;
            at = semicolon;
        }
    }
    return out;
}

std::vector<Token> Tokens(const std::string& html)
{
    std::vector<Token> tokens;
    size_t at = 0;
    while (at < html.size()) {
        const size_t open = html.find('<', at);
        const size_t textEnd = open == std::string::npos ? html.size() : open;
        if (textEnd > at)
            tokens.push_back({Token::kText, "", {}, Decoded(html.substr(at, textEnd - at))});
        if (open == std::string::npos)
            break;
        at = open + 1;
        const bool closing = at < html.size() && html[at] == '/';
        if (closing)
            ++at;
        if (at >= html.size() || !std::isalpha(static_cast<unsigned char>(html[at]))) {
            // A doctype or a comment.
            at = html.find('>', at);
            at = at == std::string::npos ? html.size() : at + 1;
            continue;
        }
        Token tag{closing ? Token::kEnd : Token::kStart, "", {}, ""};
        while (at < html.size() && (std::isalnum(static_cast<unsigned char>(html[at])) || html[at] == '-'))
            tag.name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[at++])));
        while (at < html.size() && html[at] != '>') {
            if (std::isspace(static_cast<unsigned char>(html[at])) || html[at] == '/') {
                ++at;
                continue;
            }
            std::string name, value;
            while (at < html.size() && !std::isspace(static_cast<unsigned char>(html[at])) && html[at] != '=' &&
                   html[at] != '>')
                name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[at++])));
            if (at < html.size() && html[at] == '=') {
                ++at;
                const char quote = at < html.size() && (html[at] == '"' || html[at] == '\'') ? html[at++] : ' ';
                while (at < html.size() && html[at] != quote && (quote != ' ' || html[at] != '>'))
                    value += html[at++];
                if (quote != ' ')
                    ++at;
            }
            tag.attributes[name] = Decoded(value);
        }
        ++at;
        tokens.push_back(tag);
        // Raw text: a script's or a style's content holds no tags.
        if (!closing && (tag.name == "script" || tag.name == "style")) {
            const size_t close = html.find("</" + tag.name, at);
            at = close == std::string::npos ? html.size() : close;
        }
    }
    return tokens;
}

struct Link {
    std::string href;
    std::string text;
};

// A row of one of the page's tables: whether it is hidden, its cells' text, the links in it.
struct PageRow {
    bool hidden = false;
    std::vector<std::string> cells;
    std::vector<Link> links;
};

// The body rows of the table whose id is given; none when there is no such table.
std::vector<PageRow> RowsOf(const std::vector<Token>& tokens, const std::string& id)
{
    std::vector<PageRow> rows;
    bool inTable = false, inBody = false, inCell = false, inLink = false;
    for (const Token& token : tokens) {
        if (!inTable) {
            inTable = token.kind == Token::kStart && token.name == "table" && token.attributes.count("id") &&
                      token.attributes.at("id") == id;
            continue;
        }
        if (token.kind == Token::kEnd && token.name == "table")
            break;
        if (token.name == "tbody")
            inBody = token.kind == Token::kStart;
        if (!inBody)
            continue;
        // A page whose markup was broken into may hold cells and links left open: each row starts afresh.
        if (token.kind == Token::kStart && token.name == "tr") {
            rows.push_back({token.attributes.count("hidden") > 0, {}, {}});
            inCell = inLink = false;
        } else if (token.name == "td" && !rows.empty()) {
            inCell = token.kind == Token::kStart;
            inLink = false;
            if (inCell)
                rows.back().cells.emplace_back();
        } else if (token.name == "a" && inCell) {
            inLink = token.kind == Token::kStart;
            if (inLink)
                rows.back().links.push_back({token.attributes.count("href") ? token.attributes.at("href") : "", ""});
        } else if (token.kind == Token::kText && inCell) {
            rows.back().cells.back() += token.text;
            if (inLink)
                rows.back().links.back().text += token.text;
        }
    }
    return rows;
}

// The text of the first element of that name or id (#id).
std::string TextOf(const std::vector<Token>& tokens, const std::string& which)
{
    std::string text;
    int depth = 0;
    for (const Token& token : tokens) {
        if (depth == 0) {
            const bool chosen = which.starts_with('#')
                                    ? token.attributes.count("id") && token.attributes.at("id") == which.substr(1)
                                    : token.name == which;
            if (token.kind == Token::kStart && chosen)
                depth = 1;
            continue;
        }
        if (token.kind == Token::kText)
            text += token.text;
        else if (token.kind == Token::kEnd && --depth == 0)
            break;
        else if (token.kind == Token::kStart && token.name != "input" && token.name != "meta")
            ++depth;
    }
    return text;
}

const Token* ElementWithId(const std::vector<Token>& tokens, const std::string& id)
{
    for (const Token& token : tokens) {
        if (token.kind == Token::kStart && token.attributes.count("id") && token.attributes.at("id") == id)
            return &token;
    }
    return nullptr;
}

// An address's path with its %XX escapes turned back into bytes.
std::string PercentDecoded(const std::string& address)
{
    std::string out;
    for (size_t at = 0; at < address.size(); ++at) {
        if (address[at] == '%' && at + 2 < address.size()) {
            out += static_cast<char>(std::stoi(address.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            out += address[at];
        }
    }
    return out;
}

// A table's fields as the page shows them: the tables' escaping, then the characters themselves.
std::vector<std::string> Shown(const Fields& fields)
{
    std::vector<std::string> shown;
    for (const std::string& field : fields)
        shown.push_back(TableField(field));
    return shown;
}

// A row's cells less the count and the documents: the entry's fields.
std::vector<std::string> EntryCells(const PageRow& row)
{
    return row.cells.size() < 2 ? std::vector<std::string>{}
                                : std::vector<std::string>(row.cells.begin() + 1, row.cells.end() - 1);
}

class AuditPage : public TreeFolder {
protected:
    void Put(const std::string& path, const std::string& bytes) { Files({{path, bytes}})(input); }
    RunResult Run() { return RunProgram(kTree, {input, output}, folder); }
};

// Each run of chromium starts with a fresh profile of its own in the row's folder (the row's end finds any
// process of it left) and its home there too, bounded at 60 s, far above the second a run takes. As root,
// chromium runs only without its sandbox. A chroot's /dev may lack the /dev/shm mount, hence
// --disable-dev-shm-usage. Without script: blocked by the profile's content setting, as a user turns it
// off (Blink's scriptEnabled switch also stops --dump-dom, which then gives nothing).
class InABrowser : public AuditPage {
protected:
    // The folder first: the row's end runs even when it skips, and looks for processes naming the folder.
    void SetUp() override
    {
        AuditPage::SetUp();
        if (access(kChromium.c_str(), X_OK) != 0)
            GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it): " << kChromium;
    }

    RunResult Chromium(const std::vector<std::string>& arguments, bool script = true)
    {
        const std::string profile = folder + "/profile-" + std::to_string(++runs);
        mkdir(profile.c_str(), 0700);
        if (!script) {
            mkdir((profile + "/Default").c_str(), 0700);
            WriteFile(profile + "/Default/Preferences",
                      "{\"profile\":{\"default_content_setting_values\":{\"javascript\":2}}}");
        }
        std::vector<std::string> call = {"-k", "5", "60", kChromium, "--headless", "--disable-gpu", "--disable-quic",
                                         "--no-first-run", "--disable-background-networking",
                                         "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                                         "--user-data-dir=" + profile};
        if (geteuid() == 0)
            call.push_back("--no-sandbox");
        call.insert(call.end(), arguments.begin(), arguments.end());
        RunOptions options;
        options.environment = {"HOME=" + folder};
        const RunResult result = RunProgram("/usr/bin/timeout", call, folder, options);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return result;
    }

    // The page's DOM once loaded, its script run unless script is false.
    std::vector<Token> Loaded(const std::string& page, const std::string& fragment = "", bool script = true)
    {
        const RunResult result = Chromium({"--dump-dom", "file://" + page + fragment}, script);
        EXPECT_NE(result.out.find("</html>"), std::string::npos) << result.out << result.err;
        return Tokens(result.out);
    }

    int runs = 0;
};

// The content tree: fonts and records used by 4, 2 and 1 documents, named with bytes an address must
// escape; a failed document and a fifo for the problems table.
struct ContentTree {
    // Each document, in the walk's order, and the fonts it lists (its records name the same).
    std::vector<std::pair<std::string, std::vector<Fields>>> documents;
    std::vector<Fields> byUse;   // the fonts, most used first
};

Fields RecordOf(const Fields& font)
{
    return Record(font[0], font[1], font[4]);
}

class PageContent : public InABrowser {
protected:
    ContentTree Make()
    {
        const Fields common = Font("Common-Regular", "Common Sans", "Regular", "Open Type", "1.0");
        const Fields middle = Font("Middle-Bold", "Middle Sans", "Bold", "TrueType", "2.0");
        const Fields rare = Font("Rare-Italic", "Rare", "Italic");
        ContentTree tree;
        tree.byUse = {common, middle, rare};
        tree.documents = {{"a first.txt", {common, middle}},
                          {"b#hash/doc?.txt", {common}},
                          {"c%25/\xC3\xA9t\xC3\xA9.txt", {common, rare}},
                          {"d/x&y.txt", {middle, common}}};
        for (const auto& [path, fonts] : tree.documents) {
            Listing listing{fonts, {}};
            for (const Fields& font : fonts)
                listing.records.push_back(RecordOf(font));
            Put(path, ListingDocument(listing));
        }
        Put("e/broken.pdf", BrokenRecordsDocument({common}));
        Fifo("in/pipe")(folder);
        return tree;
    }
};

// Fonts and records most used first, each with its documents in the walk's order, every link to an existing
// report; the failed and skipped entries with their messages; the filter box shown.
TEST_F(PageContent, FontsByUseWithTheirDocuments)
{
    const ContentTree tree = Make();
    ASSERT_EQ(Run().exitStatus, 1);
    const std::vector<Token> page = Loaded(output + "/index.html");
    // Each document's name as status.tsv gives it, which the page shows.
    const std::vector<std::string> reported = ReportedDocuments(output + "/status.tsv");
    ASSERT_EQ(reported.size(), tree.documents.size());
    std::map<std::string, std::string> shownName;
    for (size_t at = 0; at < reported.size(); ++at)
        shownName[tree.documents[at].first] = reported[at];

    for (const char* id : {"font-table", "record-table"}) {
        const std::vector<PageRow> rows = RowsOf(page, id);
        ASSERT_EQ(rows.size(), tree.byUse.size()) << id;
        for (size_t at = 0; at < rows.size(); ++at) {
            const Fields& font = tree.byUse[at];
            const Fields entry = id == std::string("font-table") ? font : RecordOf(font);
            EXPECT_EQ(EntryCells(rows[at]), Shown(entry)) << id;
            std::vector<std::string> documents;
            for (const auto& [path, fonts] : tree.documents) {
                if (std::find(fonts.begin(), fonts.end(), font) != fonts.end())
                    documents.push_back(path);
            }
            EXPECT_EQ(rows[at].cells[0], std::to_string(documents.size())) << id << " " << font[0];
            ASSERT_EQ(rows[at].links.size(), documents.size()) << id << " " << font[0];
            for (size_t d = 0; d < documents.size(); ++d) {
                const Link& link = rows[at].links[d];
                EXPECT_EQ(link.text, shownName[documents[d]]);
                EXPECT_EQ(PercentDecoded(link.href), "reports/" + documents[d] + ".xml");
                EXPECT_TRUE(PathExists(output + "/" + PercentDecoded(link.href))) << link.href;
            }
            EXPECT_FALSE(rows[at].hidden);
        }
    }
    const std::vector<PageRow> problems = RowsOf(page, "problem-table");
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].cells, (std::vector<std::string>{"249", "e/broken.pdf", "Indexing applied to non-array"}));
    EXPECT_EQ(problems[1].cells, (std::vector<std::string>{"-", "pipe", "fifo, not opened"}));
    const Token* filtering = ElementWithId(page, "filtering");
    ASSERT_NE(filtering, nullptr);
    EXPECT_FALSE(filtering->attributes.count("hidden")) << "the page's script did not run";
}

// The filter taken from the address: the rows of every filterable table that hold the text (any case,
// percent-decoded; a document's name counts) stay, the others are hidden, and the count is shown.
struct Filter {
    std::string name;
    std::string fragment;
    std::set<std::string> fonts;   // the fontName / PostScriptName of the rows left, in both tables
    std::set<std::string> problems;
    std::string matching;
};

void PrintTo(const Filter& filter, std::ostream* os)
{
    *os << filter.name;
}

class PageFilter : public PageContent, public ::testing::WithParamInterface<Filter> {};

TEST_P(PageFilter, NarrowsTheTablesToTheMatchingRows)
{
    const Filter& filter = GetParam();
    Make();
    ASSERT_EQ(Run().exitStatus, 1);
    const std::vector<Token> page = Loaded(output + "/index.html", filter.fragment);

    for (const char* id : {"font-table", "record-table"}) {
        std::set<std::string> shown;
        for (const PageRow& row : RowsOf(page, id)) {
            if (!row.hidden)
                shown.insert(row.cells.at(1));
        }
        EXPECT_EQ(shown, filter.fonts) << id;
    }
    std::set<std::string> problems;
    for (const PageRow& row : RowsOf(page, "problem-table")) {
        if (!row.hidden)
            problems.insert(row.cells.at(1));
    }
    EXPECT_EQ(problems, filter.problems);
    EXPECT_EQ(TextOf(page, "#matching"), filter.matching);
}

INSTANTIATE_TEST_SUITE_P(
    Address, PageFilter,
    ::testing::Values(
        Filter{"None", "", {"Common-Regular", "Middle-Bold", "Rare-Italic"}, {"e/broken.pdf", "pipe"}, ""},
        Filter{"OneFont", "#filter=Rare", {"Rare-Italic"}, {}, "2 matching rows"},
        Filter{"OtherCaseAndEncoded", "#filter=MIDDLE%20sans", {"Middle-Bold"}, {}, "2 matching rows"},
        Filter{"DocumentName", "#filter=%C3%89T%C3%A9", {"Common-Regular", "Rare-Italic"}, {}, "4 matching rows"},
        Filter{"ProblemsToo", "#filter=fifo", {}, {"pipe"}, "1 matching rows"},
        Filter{"Nothing", "#filter=no%20such%20text", {}, {}, "0 matching rows"}),
    [](const ::testing::TestParamInfo<Filter>& info) { return info.param.name; });

// With script off the page is the same tables, every row shown whatever the address asks, and the filter
// box, which only script could use, stays hidden.
TEST_F(PageContent, WithoutScriptTheTablesStay)
{
    const ContentTree tree = Make();
    ASSERT_EQ(Run().exitStatus, 1);
    const std::vector<Token> page = Loaded(output + "/index.html", "#filter=Rare", false);

    for (const char* id : {"font-table", "record-table"}) {
        const std::vector<PageRow> rows = RowsOf(page, id);
        ASSERT_EQ(rows.size(), tree.byUse.size()) << id;
        for (size_t at = 0; at < rows.size(); ++at) {
            EXPECT_FALSE(rows[at].hidden) << id;
            EXPECT_EQ(rows[at].cells.at(1), tree.byUse[at][0]);
            EXPECT_EQ(rows[at].links.size(), std::stoul(rows[at].cells[0])) << id;
        }
    }
    EXPECT_EQ(RowsOf(page, "problem-table").size(), 2u);
    const Token* filtering = ElementWithId(page, "filtering");
    ASSERT_NE(filtering, nullptr);
    EXPECT_TRUE(filtering->attributes.count("hidden"));
    EXPECT_EQ(TextOf(page, "#matching"), "");
}

// The page as a person sees it, kept in the build folder for one to look at: a screenshot of the content
// tree's page, its size that of the window, and far more than a blank page's bytes.
TEST_F(PageContent, Screenshot)
{
    Make();
    ASSERT_EQ(Run().exitStatus, 1);
    const std::string shot = std::string(AUDIT_ARTEFACTS) + "/audit-page.png";
    const std::string blank = folder + "/blank.png";
    unlink(shot.c_str());
    WriteFile(folder + "/blank.html", "<!DOCTYPE html><html><body></body></html>\n");
    Chromium({"--screenshot=" + shot, "--window-size=1200,900", "file://" + output + "/index.html"});
    Chromium({"--screenshot=" + blank, "--window-size=1200,900", "file://" + folder + "/blank.html"});

    const std::string png = ReadFile(shot);
    ASSERT_GT(png.size(), 24u) << shot;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto number = [&](size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(number(16), 1200u);
    EXPECT_EQ(number(20), 900u);
    EXPECT_GT(png.size(), 4 * ReadFile(blank).size()) << "the screenshot is nearly blank: " << shot;
}

// Script and markup in everything a document gives the page: its font names and record fields, its name,
// the input folder's name (the title's text), a failed document's message. After the load the DOM holds
// them as text, no element or attribute was added to the page's own, and nothing ran: each payload would set
// the title.
const std::vector<std::string> kPayloads = {
    "</td><script>document.title='pwned';window.pwned=1</script>",
    "\"><img src=x onerror=\"document.title='pwned'\">",
    "<svg onload=\"document.title='pwned'\"></svg>",
    "</title></style></textarea></script><script>document.title='pwned'</script>",
    "javascript:document.title='pwned'",
    "<a href=\"javascript:document.title='pwned'\">x</a>",
    "<iframe src=\"javascript:parent.document.title='pwned'\"></iframe>",
    "<!-- the rest of the page would vanish",
    "&lt;b&gt; shown as typed",
};

// The elements and attributes the page itself has.
const std::set<std::string> kPageElements = {"html", "head",  "meta", "title",   "style",   "body",  "h1",
                                             "code", "table", "thead", "tbody",  "tr",      "th",    "td",
                                             "p",    "label", "input", "span",   "h2",      "a",     "details",
                                             "summary", "ul", "li",    "script"};
const std::set<std::string> kPageAttributes = {"lang", "charset", "http-equiv", "content", "name",  "class",
                                               "id",   "hidden",  "type",       "size",    "href"};
const std::set<std::string> kTables = {"fonts.tsv", "fonts-by-document.tsv", "records.tsv", "records-by-document.tsv",
                                       "status.tsv"};

class HostilePage : public InABrowser {
protected:
    void SetUp() override
    {
        InABrowser::SetUp();
        if (IsSkipped())
            return;
        hostile = "in</title><script>document.title='pwned'</script>";
        std::vector<Fields> fonts, records;
        // Each entry a run of the payloads, from a place of its own.
        for (size_t at = 0; at < kPayloads.size(); ++at) {
            Fields font, record;
            for (size_t field = 0; field < 5; ++field)
                font.push_back(kPayloads[(at + field) % kPayloads.size()]);
            for (size_t field = 0; field < 9; ++field)
                record.push_back(kPayloads[(at + field + 3) % kPayloads.size()]);
            fonts.push_back(font);
            records.push_back(record);
        }
        for (const std::string& payload : kPayloads) {
            documents.push_back(payload + ".txt");
            Files({{hostile + "/" + documents.back(), ListingDocument({fonts, records})}})(folder);
        }
        failed = "<img src=x onerror=\"document.title='pwned'\">.nef";
        Files({{hostile + "/" + failed, ListingDocument({fonts, records})}})(folder);
        expectedFonts = fonts;
        expectedRecords = records;
        ASSERT_EQ(RunProgram(kTree, {folder + "/" + hostile, output}, folder).exitStatus, 1);
    }

    // The page's own elements and attributes only, one script, and every link to a table or a report.
    void ExpectNothingInjected(const std::vector<Token>& page)
    {
        int scripts = 0;
        for (const Token& token : page) {
            if (token.kind != Token::kStart)
                continue;
            EXPECT_TRUE(kPageElements.count(token.name)) << "an element was injected: " << token.name;
            scripts += token.name == "script";
            for (const auto& [name, value] : token.attributes) {
                EXPECT_TRUE(kPageAttributes.count(name)) << "an attribute was injected: " << name << "=" << value;
                if (name == "href") {
                    EXPECT_TRUE(kTables.count(value) ||
                                (value.starts_with("reports/") && PathExists(output + "/" + PercentDecoded(value))))
                        << value;
                }
            }
        }
        EXPECT_EQ(scripts, 1);
    }

    std::string hostile, failed;
    std::vector<std::string> documents;
    std::vector<Fields> expectedFonts, expectedRecords;
};

TEST_F(HostilePage, HoldsThePayloadsAsText)
{
    const std::vector<Token> page = Loaded(output + "/index.html");

    const std::string title = "Fonts of " + TableField(folder + "/" + hostile);
    EXPECT_EQ(TextOf(page, "title"), title);
    EXPECT_EQ(TextOf(page, "h1"), title);
    ExpectNothingInjected(page);
    // Every document lists every font and record.
    std::set<std::string> allDocuments;
    for (const std::string& document : documents)
        allDocuments.insert(TableField(document));
    for (const auto& [id, entries] : {std::pair{"font-table", &expectedFonts}, {"record-table", &expectedRecords}}) {
        std::set<std::vector<std::string>> shown, expected;
        for (const PageRow& row : RowsOf(page, id)) {
            shown.insert(EntryCells(row));
            std::set<std::string> linked;
            for (const Link& link : row.links)
                linked.insert(link.text);
            EXPECT_EQ(linked, allDocuments) << id;
        }
        for (const Fields& entry : *entries)
            expected.insert(Shown(entry));
        EXPECT_EQ(shown, expected) << id;
    }
    const std::vector<PageRow> problems = RowsOf(page, "problem-table");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].cells.at(1), TableField(failed));
    EXPECT_NE(problems[0].cells.at(2).find(TableField(failed)), std::string::npos) << problems[0].cells.at(2);
}

// A payload in the address's filter is only text to look for.
TEST_F(HostilePage, FilterFromTheAddressIsText)
{
    const std::vector<Token> page =
        Loaded(output + "/index.html", "#filter=%3Cimg%20src%3Dx%20onerror%3D%22document.title%3D'pwned'%22%3E");

    EXPECT_EQ(TextOf(page, "title"), "Fonts of " + TableField(folder + "/" + hostile));
    ExpectNothingInjected(page);
    EXPECT_EQ(TextOf(page, "#matching"),
              std::to_string(expectedFonts.size() + expectedRecords.size() + 1) + " matching rows");
}

// What escaping keeps out, the page's policy refuses too: a copy of the page with script and handlers put
// into its body as markup, and a script file beside it, runs none of them, while the page's own script runs.
// The same copy without its policy shows that the title does tell: there the payloads set it.
TEST_F(HostilePage, PolicyRefusesAnyOtherScript)
{
    std::string html = ReadFile(output + "/index.html");
    const size_t body = html.find("<body>");
    ASSERT_NE(body, std::string::npos);
    html.insert(body + 6, "<script>document.title='pwned'</script><script src=\"beside.js\"></script>"
                          "<img src=x onerror=\"document.title='pwned'\"><svg onload=\"document.title='pwned'\"></svg>"
                          "<iframe src=\"javascript:parent.document.title='pwned'\"></iframe>");
    WriteFile(output + "/injected.html", html);
    WriteFile(output + "/beside.js", "document.title='pwned';\n");
    const size_t policy = html.find("<meta http-equiv=\"Content-Security-Policy\"");
    ASSERT_NE(policy, std::string::npos);
    WriteFile(output + "/unguarded.html", html.erase(policy, html.find('>', policy) + 1 - policy));

    const std::vector<Token> page = Loaded(output + "/injected.html");

    EXPECT_EQ(TextOf(page, "title"), "Fonts of " + TableField(folder + "/" + hostile));
    const Token* filtering = ElementWithId(page, "filtering");
    ASSERT_NE(filtering, nullptr);
    EXPECT_FALSE(filtering->attributes.count("hidden")) << "the page's own script did not run";
    EXPECT_EQ(TextOf(Loaded(output + "/unguarded.html"), "title"), "pwned");
}

// A font of more documents than the page lists: its first 100 in the walk's order, then how many more and
// where they all are. Exactly 100: all of them and no more line. Read from the file; no browser needed.
TEST_F(AuditPage, ListsTheFirstHundredDocuments)
{
    const Fields everywhere = Font("Everywhere-Regular"), hundred = Font("Hundred-Regular"), few = Font("Few-Bold");
    for (int i = 0; i < 130; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "d%03d.txt", i);
        std::vector<Fields> fonts = {everywhere};
        if (i < 100)
            fonts.push_back(hundred);
        if (i % 50 == 0)
            fonts.push_back(few);
        Listing listing{fonts, {}};
        for (const Fields& font : fonts)
            listing.records.push_back(Record(font[0]));
        Put(name, ListingDocument(listing));
    }
    ASSERT_EQ(Run().exitStatus, 0);
    const std::vector<Token> page = Tokens(ReadFile(output + "/index.html"));

    for (const auto& [id, table] : {std::pair{"font-table", "fonts-by-document.tsv"},
                                    {"record-table", "records-by-document.tsv"}}) {
        const std::vector<PageRow> rows = RowsOf(page, id);
        ASSERT_EQ(rows.size(), 3u) << id;
        struct Expected {
            std::string font;
            int documents;
            int step;
        };
        for (size_t at = 0; const Expected& expected :
                            {Expected{"Everywhere-Regular", 130, 1}, {"Hundred-Regular", 100, 1}, {"Few-Bold", 3, 50}}) {
            const PageRow& row = rows[at++];
            EXPECT_EQ(row.cells.at(1), expected.font) << id;
            EXPECT_EQ(row.cells.at(0), std::to_string(expected.documents)) << id;
            std::vector<std::string> links, reports;
            for (const Link& link : row.links)
                links.push_back(link.href);
            for (int i = 0; i < std::min(expected.documents * expected.step, 100 * expected.step); i += expected.step) {
                char report[32];
                std::snprintf(report, sizeof report, "reports/d%03d.txt.xml", i);
                reports.push_back(report);
            }
            if (expected.documents > 100)
                reports.push_back(table);
            EXPECT_EQ(links, reports) << id << " " << expected.font;
            const std::string more = "and " + std::to_string(expected.documents - 100) + " more: " + table;
            EXPECT_EQ(row.cells.back().find(more) != std::string::npos, expected.documents > 100)
                << id << " " << expected.font << ": " << row.cells.back();
            EXPECT_EQ(row.cells.back().find(" more"), row.cells.back().rfind(" more")) << row.cells.back();
        }
    }
}

} // namespace
