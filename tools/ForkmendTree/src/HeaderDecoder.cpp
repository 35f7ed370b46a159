#include "HeaderDecoder.hpp"

#include <signal.h>

#include "DecodePlan.hpp"
#include "FileRules.hpp"
#include "MessageChannel.hpp"
#include "PlanMessages.hpp"
#include "PlatformFiles.hpp"
#include "SystemCallFilter.hpp"

int DecodeHeaders(const std::string& inputFolder, int channel)
{
    // An interrupt from the terminal is the parent's to handle: it stops the decoding processes itself.
    signal(SIGINT, SIG_IGN);
    // Every header is untrusted.
    RestrictFiles({.readableFolders = {inputFolder}});
    FilterSystemCalls({.opensForReading = true, .writes = false, .channel = channel});
    // A header's messages go out together when it is done: one wake-up of the parent each.
    GatherMessages(channel);
    FlushMessagesOnCrash();

    MessageReceiver requests(channel);
    uint8_t kind = 0;
    std::string path;
    while (requests.Next(kind, path) == Received::kMessage && kind == kHeader) {
        {
            InputFile input;
            if (!OpenInput(path, input)) {
                // As Forkmend's run on an input it cannot read: the status -1.
                const char unreadable = 1;
                SendMessage(channel, kNotDecoded, std::string_view(&unreadable, 1));
            } else {
                DecodePlan(input, channel);
            }
        }
        if (!SendMessage(channel, kPlanOver, {}) || !FlushMessages())
            break;
    }
    return 0;
}
