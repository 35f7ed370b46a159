#include "HeaderDecoder.hpp"

#include <signal.h>

#include <string_view>

#include "DecodePlan.hpp"
#include "FileRules.hpp"
#include "MessageChannel.hpp"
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
            std::string magic;
            if (OpenInput(path, input) && ReadUpTo(input, 4) && ReadRange(input, 0, 4, magic) &&
                magic == std::string_view("\x00\x05\x16\x07", 4))
                DecodePlan(input, channel);
            else
                SendMessage(channel, kNotAHeader, {});
        }
        if (!SendMessage(channel, kPlanOver, {}) || !FlushMessages())
            break;
    }
    return 0;
}
