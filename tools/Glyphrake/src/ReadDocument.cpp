#include "ReadDocument.hpp"

#include <iostream>
#include <ostream>
#include <string_view>

#include "Confinement.hpp"
#include "MessageChannel.hpp"
#include "MessageStream.hpp"
#include "ReportMessages.hpp"
#include "SendDocument.hpp"
#include "StartToolkit.hpp"

int ReadDocument(const std::string& inputPath, const FileRules& readable, int channel)
{
    // The start-up reads nothing of the document.
    const int failedStep = StartToolkit();
    if (failedStep != 0) {
        const char step = static_cast<char>(failedStep);
        SendMessage(channel, kNotStarted, std::string_view(&step, 1));
        return 0;
    }
    // The document is untrusted from here on.
    ConfineParser(readable, channel);
    // Its messages go out together when it is done (the opening's at once): a wake-up of the writing
    // process or two instead of one per line. A crash still delivers what was written before it.
    GatherMessages(channel);
    FlushMessagesOnCrash();
    MessageStream reportPieces(channel, kReportPiece);
    MessageStream consolePieces(channel, kConsolePiece);
    std::ostream report(&reportPieces);
    // The records block echoes its fields to standard output: here that is the writing process's console.
    std::streambuf* const console = std::cout.rdbuf(&consolePieces);
    SendDocument(inputPath, channel, report, {.openingAtOnce = true});
    FlushMessages();
    std::cout.rdbuf(console);
#if defined(__SANITIZE_ADDRESS__)
    // Its leak check at exit; the release build's parser ends without undoing anything.
    StopToolkit();
#else
    // Ending now would have the kernel take this process's address space apart while the writing
    // process, just woken by the last message, waits for the CPU (a fork runs the two on one): this
    // one waits instead until the writing process has ended, or closed the channel, and is killed as
    // that one ends in any case.
    AwaitChannelEnd(channel);
#endif
    return 0;
}
