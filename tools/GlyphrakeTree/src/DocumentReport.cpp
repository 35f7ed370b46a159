#include "DocumentReport.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "ConsoleText.hpp"
#include "DocumentEntries.hpp"
#include "Escape.hpp"
#include "ReportMessages.hpp"

namespace {

const std::string kUnexpected = "unexpected message from the parser process";

} // namespace

DocumentReport::DocumentReport(const std::string& inputPath, const std::string& reportPath)
    : inputPath(inputPath), reportPath(reportPath)
{
}

bool DocumentReport::finish(int finalStatus, const std::string& line)
{
    if (report.is_open())
        report.close();
    status = finalStatus;
    message = line;
    stage = Stage::kFinished;
    return true;
}

bool DocumentReport::misbehave(const std::string& line)
{
    misbehaved = true;
    return finish(249, line);
}

void DocumentReport::Fail(const std::string& line)
{
    finish(249, line);
}

// As Glyphrake creates its report: never over anything already there, nor through a link. Glyphrake
// looks first; here the creation is tried first, and what was there looked at only when it fails: the
// same outcome, one call less for each document.
bool DocumentReport::open()
{
    report.open(reportPath, std::ios::out | std::ios::noreplace);
    if (!report) {
        const int error = errno;
        struct stat existing;
        const bool there = error == EEXIST && stat(reportPath.c_str(), &existing) == 0;
        status = there ? 247 : 251;
        message = there ? "output file already exists." : "Could not open output file: " + reportPath;
        return false;
    }
    reportMade = true;
    report << "<document>\n\t<sourceDocument>" << escape(inputPath) << "</sourceDocument>\n";
    return true;
}

bool DocumentReport::Take(uint8_t kind, const std::string& bytes)
{
    switch (stage) {
    case Stage::kOpening:
        if (kind == kNotStarted && bytes.size() == 1 && bytes[0] >= 1 && bytes[0] <= 4) {
            const char* const failures[] = {"Could not initialize toolkit!", "Could not initialize SXMPFiles.",
                                            "Could not Register Orvella Namespace.",
                                            "Could not Register Adobe Namespace."};
            workerEnds = true;
            return finish(256 - bytes[0], failures[bytes[0] - 1]);
        }
        if (kind == kToolkitError)
            return finish(249, ConsoleSafe(bytes));
        if (kind == kNotOpened && bytes.empty())
            return finish(250, "Could not open input file: " + inputPath);
        if (kind != kOpened || !bytes.empty())
            return misbehave(kUnexpected);
        stage = open() ? Stage::kWriting : Stage::kDiscarding;
        return false;
    case Stage::kWriting:
    case Stage::kDiscarding: {
        const bool writing = stage == Stage::kWriting;
        if (kind == kReportPiece) {
            if (writing)
                report.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return false;
        }
        if (kind == kFontEntry || kind == kRecordEntry) {
            if (!KeepEntry(entries, kind, bytes))
                return misbehave("malformed message from the parser process");
            return false;
        }
        if (kind == kToolkitError) {
            if (!writing)
                return finish(status, message);
            return finish(249, ConsoleSafe(bytes));
        }
        if (kind != kDone || !bytes.empty())
            return misbehave(kUnexpected);
        if (!writing)
            return finish(status, message);
        report << "</document>\n";
        report.close();
        if (!report)
            return finish(251, "Could not write output file: " + reportPath);
        return finish(0, "");
    }
    case Stage::kFinished:
        return misbehave(kUnexpected);
    }
    return true;
}

void HandToParser(Handed& handed, const std::string& inputFolder, const std::string& outputFolder,
                  const std::string& path, uint64_t size)
{
    handed.request = inputFolder + "/" + path;
    handed.job = std::make_unique<DocumentReport>(handed.request, outputFolder + "/reports/" + path + ".xml");
    handed.limit = TimeLimit(size);
}
