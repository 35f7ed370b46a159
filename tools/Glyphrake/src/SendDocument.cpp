#include "SendDocument.hpp"

#include <iostream>
#include <new>
#include <string_view>
#include <vector>

#include "FontBlocks.hpp"
#include "FontInventory.hpp"
#include "MessageChannel.hpp"
#include "OpenDocument.hpp"
#include "ReportMessages.hpp"
#include "Xmp.hpp"

namespace {

// Reads and sends; toolkit errors and running out of memory travel to the caller.
void readAndSend(const std::string& inputPath, int channel, std::ostream& report, const SendRules& rules)
{
    SXMPFiles document;
    if (!OpenDocument(document, inputPath)) {
        SendMessage(channel, kNotOpened, {});
        return;
    }
    // The writing process stopped listening (the output exists already, say): nothing more to do.
    if (!SendMessage(channel, kOpened, {}) || (rules.openingAtOnce && !FlushMessages()))
        return;
    SXMPMeta meta;
    const std::string indent = "\t";
    document.GetXMP(&meta);
    ExtractAdobeFontData(meta, report, indent);
    // The records are counted as the report's block read them: read once.
    std::vector<std::vector<std::string>> records;
    if (rules.inventory)
        ExtractTypeTraceSlugsAsXML(meta, report, indent, records);
    else
        ExtractTypeTraceSlugsAsXML(meta, report, indent);
    document.CloseFile();
    report.flush();
    if (rules.inventory)
        SendInventory(meta, records, channel);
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

Sent SendDocument(const std::string& inputPath, int channel, std::ostream& report, const SendRules& rules)
{
    try {
        readAndSend(inputPath, channel, report, rules);
    } catch (XMP_Error& error) {
        sendFailure(channel, report, error.GetErrMsg());
        if (error.GetID() == kXMPErr_NoMemory)
            return Sent::kOutOfMemory;
    } catch (const std::bad_alloc& error) {
        // Past the memory ceiling outside the toolkit's own calls: ended as the toolkit ends it inside them.
        sendFailure(channel, report, error.what());
        return Sent::kOutOfMemory;
    }
    return Sent::kAll;
}
