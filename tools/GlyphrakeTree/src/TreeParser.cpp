#include "TreeParser.hpp"

#include <signal.h>

#include <iostream>
#include <ostream>
#include <string_view>

#include "Confinement.hpp"
#include "MessageChannel.hpp"
#include "MessageStream.hpp"
#include "ReportMessages.hpp"
#include "SendDocument.hpp"
#include "StartToolkit.hpp"

int ReadDocuments(const std::string& inputFolder, int channel)
{
    // An interrupt from the terminal is the writing process's to handle: it stops the parsers itself.
    signal(SIGINT, SIG_IGN);
    const int failedStep = StartToolkit();
    // Every document is untrusted.
    ConfineParser({.readableFolders = {inputFolder}}, channel);
    // A document's messages go out together when it is done: one wake-up of the writing process each.
    GatherMessages(channel);
    // A crash leaves the report as far as Glyphrake's.
    FlushMessagesOnCrash();
    MessageStream reportPieces(channel, kReportPiece);
    std::ostream report(&reportPieces);
    // The records block's echo goes nowhere: the tree's console lists no records.
    std::cout.rdbuf(nullptr);

    MessageReceiver requests(channel);
    uint8_t kind = 0;
    std::string path;
    while (requests.Next(kind, path) == Received::kMessage && kind == kDocument) {
        if (failedStep != 0) {
            const char step = static_cast<char>(failedStep);
            SendMessage(channel, kNotStarted, std::string_view(&step, 1));
            FlushMessages();
            return 0;
        }
        // After running out of memory the toolkit's state is not to be trusted: a fresh process takes over.
        const Sent sent = SendDocument(path, channel, report, {.inventory = true});
        if (!FlushMessages() || sent == Sent::kOutOfMemory || !reportPieces.Good())
            break;
    }
    StopToolkit();
    return 0;
}
