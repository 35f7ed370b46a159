#include "ReadDocument.hpp"

#include <iostream>
#include <new>
#include <ostream>
#include <string_view>

#include "Confinement.hpp"
#include "FontBlocks.hpp"
#include "MessageChannel.hpp"
#include "MessageStream.hpp"
#include "Namespaces.hpp"
#include "OpenDocument.hpp"
#include "ReportMessages.hpp"
#include "Xmp.hpp"

namespace {

// The toolkit's start-up calls report most failures by throwing: a throw counts as the step failing.
template <typename Step>
bool startsUp(Step step)
{
    try {
        return step();
    } catch (XMP_Error&) {
        return false;
    }
}

// 0 once the toolkit runs, else the step that failed (1 to 4).
int startToolkit()
{
    if (!startsUp([] { return SXMPMeta::Initialize(); }))
        return 1;
    // On Unix the toolkit refuses to start unless told to ignore the local text encoding.
    if (!startsUp([] { return SXMPFiles::Initialize(kXMPFiles_IgnoreLocalText); }))
        return 2;
    // Registered before any document is read, so the metadata names their properties with these prefixes.
    std::string registeredPrefix;
    if (!startsUp([&] {
            return SXMPMeta::RegisterNamespace(kXMP_ORVELLA_TYPETRACE, kXMP_TYPETRACE_SLUG, &registeredPrefix);
        }))
        return 3;
    if (!startsUp([&] { return SXMPMeta::RegisterNamespace(kXMP_ADOBE_FONTDATA, "xmpTPg", &registeredPrefix); }))
        return 4;
    return 0;
}

// Reads and sends; toolkit errors and running out of memory travel to the caller.
void readAndSend(const std::string& inputPath, int channel, std::ostream& report)
{
    SXMPFiles document;
    if (!OpenDocument(document, inputPath)) {
        SendMessage(channel, kNotOpened, {});
        return;
    }
    // The writing process stopped listening (the output exists already, say): nothing more to do.
    if (!SendMessage(channel, kOpened, {}))
        return;
    SXMPMeta meta;
    const std::string indent = "\t";
    document.GetXMP(&meta);
    ExtractAdobeFontData(meta, report, indent);
    ExtractTypeTraceSlugsAsXML(meta, report, indent);
    document.CloseFile();
    SendMessage(channel, kDone, {});
}

// What was written before the error reaches the report, as a closing stream would leave it; then the
// error's message. Called while the message is alive: inside the handler.
void sendFailure(int channel, std::ostream& report, std::string_view message)
{
    report.flush();
    std::cout.flush();
    SendMessage(channel, kToolkitError, message);
}

} // namespace

int ReadDocument(const std::string& inputPath, const FileRules& readable, int channel)
{
    // The start-up reads nothing of the document.
    const int failedStep = startToolkit();
    if (failedStep != 0) {
        const char step = static_cast<char>(failedStep);
        SendMessage(channel, kNotStarted, std::string_view(&step, 1));
        return 0;
    }
    // The document is untrusted from here on.
    ConfineParser(readable, channel);
    MessageStream reportPieces(channel, kReportPiece);
    MessageStream consolePieces(channel, kConsolePiece);
    std::ostream report(&reportPieces);
    // The records block echoes its fields to standard output: here that is the writing process's console.
    std::streambuf* const console = std::cout.rdbuf(&consolePieces);
    try {
        readAndSend(inputPath, channel, report);
    } catch (XMP_Error& error) {
        sendFailure(channel, report, error.GetErrMsg());
    } catch (const std::bad_alloc& error) {
        // Past the memory ceiling outside the toolkit's own calls: ended as the toolkit ends it inside them.
        sendFailure(channel, report, error.what());
    }
    std::cout.rdbuf(console);
    SXMPFiles::Terminate();
    SXMPMeta::Terminate();
    return 0;
}
