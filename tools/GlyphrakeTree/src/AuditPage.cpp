#include "AuditPage.hpp"

#include <fstream>

#include "Escape.hpp"
#include "FontBlocks.hpp"
#include "FontInventory.hpp"
#include "Sha256.hpp"
#include "TableField.hpp"

namespace {

const char* const kStyle = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 1.5em auto; max-width: 90em; padding: 0 1em; color: #222; }
h1 { font-size: 1.4em; } h2 { font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
code { font-size: 0.95em; }
table { border-collapse: collapse; margin: 0.5em 0; max-width: 100%; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.4em; text-align: left; vertical-align: top; overflow-wrap: anywhere; }
th { background: #eef; font-size: 0.9em; }
table.sortable th { cursor: pointer; }
tbody tr:nth-child(even) { background: #f7f7f7; }
td.number, th.number { text-align: right; font-variant-numeric: tabular-nums; }
table.summary th { width: 10em; }
details ul { margin: 0.3em 0; padding-left: 1.2em; }
.note { color: #555; }
)";

// Filtering by the box or the address (#filter=text), sorting by a column's header. Nothing runs from
// the page's text: rows are only shown, hidden and moved.
const char* const kScript = R"(
(function () {
  var box = document.getElementById('filter');
  var count = document.getElementById('matching');
  document.getElementById('filtering').hidden = false;
  function apply() {
    var needle = box.value.toLowerCase();
    var shown = 0;
    document.querySelectorAll('table.filterable > tbody > tr').forEach(function (row) {
      var match = needle === '' || row.textContent.toLowerCase().indexOf(needle) >= 0;
      row.hidden = !match;
      if (match) shown++;
    });
    count.textContent = needle === '' ? '' : shown + ' matching rows';
  }
  function fromAddress() {
    var found = /^#filter=(.*)$/.exec(location.hash);
    if (found) {
      try { box.value = decodeURIComponent(found[1]); } catch (e) { box.value = found[1]; }
    }
    apply();
  }
  box.addEventListener('input', function () {
    try { history.replaceState(null, '', box.value === '' ? '#' : '#filter=' + encodeURIComponent(box.value)); } catch (e) {}
    apply();
  });
  window.addEventListener('hashchange', fromAddress);
  document.querySelectorAll('table.sortable').forEach(function (table) {
    table.querySelectorAll('thead th').forEach(function (header, column) {
      var ascending = false;
      header.addEventListener('click', function () {
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows);
        var numeric = header.classList.contains('number');
        ascending = !ascending;
        rows.sort(function (a, b) {
          var x = a.cells[column].textContent, y = b.cells[column].textContent;
          var order = numeric ? parseFloat(x) - parseFloat(y) : x.localeCompare(y);
          return ascending ? order : -order;
        });
        rows.forEach(function (row) { body.appendChild(row); });
      });
    });
  });
  fromAddress();
})();
)";

// Text for the page: made one line and safe as the tables make it, then escaped for HTML.
std::string text(const std::string& value)
{
    return escape(TableField(value));
}

// A relative path as an address: every byte but letters, digits, "-._~/" percent-encoded.
std::string address(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

void summaryRow(std::ostream& page, const std::string& name, const std::string& value)
{
    page << "<tr><th>" << name << "</th><td class=\"number\">" << value << "</td></tr>\n";
}

// One table of the inventory: a row per entry, its documents in a <details> below its count.
void entriesTable(std::ostream& page, const std::string& id, const std::vector<std::string>& names,
                  const std::vector<std::pair<const Entry*, const Use*>>& rows, const std::string& byDocument)
{
    page << "<table id=\"" << id << "\" class=\"filterable sortable\">\n<thead><tr><th class=\"number\">documents</th>";
    for (const std::string& name : names)
        page << "<th>" << text(name) << "</th>";
    page << "<th>used in</th></tr></thead>\n<tbody>\n";
    for (const auto& [fields, use] : rows) {
        page << "<tr><td class=\"number\">" << use->documents << "</td>";
        for (const std::string& field : *fields)
            page << "<td>" << text(field) << "</td>";
        page << "<td><details><summary>" << use->documents << (use->documents == 1 ? " document" : " documents")
             << "</summary><ul>";
        for (const std::string& document : use->first)
            page << "<li><a href=\"reports/" << escape(address(document)) << ".xml\">" << text(document)
                 << "</a></li>";
        if (use->documents > use->first.size())
            page << "<li>and " << use->documents - use->first.size() << " more: <a href=\"" << byDocument << "\">"
                 << byDocument << "</a></li>";
        page << "</ul></details></td></tr>\n";
    }
    page << "</tbody>\n</table>\n";
}

} // namespace

bool WriteAuditPage(const std::string& path, const PageSummary& summary, const Inventory& inventory,
                    const std::vector<PageProblem>& problems)
{
    std::ofstream page(path, std::ios::out | std::ios::noreplace);
    const std::string policy = "default-src 'none'; style-src 'sha256-" + Base64(Sha256(kStyle)) +
                               "'; script-src 'sha256-" + Base64(Sha256(kScript)) +
                               "'; base-uri 'none'; form-action 'none'";
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta http-equiv=\"Content-Security-Policy\" content=\"" << policy << "\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         << "<title>Fonts of " << text(summary.inputFolder) << "</title>\n"
         << "<style>" << kStyle << "</style>\n</head>\n<body>\n"
         << "<h1>Fonts of <code>" << text(summary.inputFolder) << "</code></h1>\n"
         << "<table class=\"summary\">\n";
    summaryRow(page, "documents", std::to_string(summary.documents));
    summaryRow(page, "reports", std::to_string(summary.reports));
    summaryRow(page, "failures", std::to_string(summary.failures));
    summaryRow(page, "skipped", std::to_string(summary.skipped));
    summaryRow(page, "fonts", std::to_string(inventory.Fonts()));
    summaryRow(page, "records", std::to_string(inventory.Records()));
    summaryRow(page, "elapsed", summary.elapsed + " s");
    page << "</table>\n"
         << "<p id=\"filtering\" hidden><label>Filter the tables: <input id=\"filter\" type=\"search\" size=\"40\">"
         << "</label> <span id=\"matching\"></span></p>\n";

    page << "<h2 id=\"fonts\">Fonts</h2>\n<p class=\"note\">Each entry of the documents' own fonts lists, most "
            "used first, with the first "
         << Inventory::kFirstDocuments
         << " documents that use it. All of them: <a href=\"fonts.tsv\">fonts.tsv</a>, "
            "<a href=\"fonts-by-document.tsv\">fonts-by-document.tsv</a>.</p>\n";
    entriesTable(page, "font-table", FontEntryNames(), inventory.FontsByUse(), "fonts-by-document.tsv");
    page << "<h2 id=\"records\">Font-identification records</h2>\n<p class=\"note\">Likewise. All of them: "
            "<a href=\"records.tsv\">records.tsv</a>, <a href=\"records-by-document.tsv\">records-by-document.tsv</a>."
            "</p>\n";
    entriesTable(page, "record-table", TypeTraceSlugNames(), inventory.RecordsByUse(), "records-by-document.tsv");

    page << "<h2 id=\"problems\">Failed and skipped entries</h2>\n";
    if (problems.empty()) {
        page << "<p class=\"note\">None.</p>\n";
    } else {
        page << "<table id=\"problem-table\" class=\"filterable sortable\">\n<thead><tr><th>status</th><th>entry</th>"
                "<th>message</th></tr></thead>\n<tbody>\n";
        for (const PageProblem& problem : problems)
            page << "<tr><td>" << text(problem.status) << "</td><td>" << text(problem.path) << "</td><td>"
                 << text(problem.message) << "</td></tr>\n";
        page << "</tbody>\n</table>\n";
        const size_t all = summary.failures + summary.skipped;
        if (all > problems.size())
            page << "<p class=\"note\">and " << all - problems.size()
                 << " more: <a href=\"status.tsv\">status.tsv</a></p>\n";
    }
    page << "<script>" << kScript << "</script>\n</body>\n</html>\n";
    page.close();
    return static_cast<bool>(page);
}
