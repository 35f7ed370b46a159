/*
 * Relays between the run and a pool of parsers that this process owns. The pool takes documents
 * from Requests, which reads them from the channel to the run, and gives each finished one back to
 * be turned into a series of answer messages. These are gathered and flushed in Between, so
 * gathering is switched on before the pool runs.
 */
#include "TreeWriter.hpp"

#include <signal.h>

#include "DocumentEntries.hpp"
#include "DocumentReport.hpp"
#include "MessageChannel.hpp"
#include "ReportMessages.hpp"
#include "TreeParser.hpp"
#include "WorkerPool.hpp"

namespace {



// The run's documents, each answered as soon as it is done.
class Requests : public JobSource {
public:
    Requests(const std::string& inputFolder, const std::string& outputFolder, int channel)
        : inputFolder(inputFolder), outputFolder(outputFolder), channel(channel), requests(channel)
    {
    }

    bool Next(Handed& handed) override
    {
        uint8_t kind = 0;
        std::string bytes;
        // An empty channel is not the end: kNotYet leaves ended unset, so a later call can still
        // find a document. A closed channel and a malformed message both set it, which Over() then
        // reports.
        switch (requests.Next(kind, bytes, false)) {
        case Received::kNotYet:
            return false;
        case Received::kEnded:
        case Received::kMalformed:
            ended = true;
            return false;
        case Received::kMessage:
            break;
        }
        MessageFields fields(bytes);
        uint64_t entry = 0, size = 0;
        // The fields are taken in the order sent: entry number, size, then the rest as the path. A
        // message of 20 bytes thus carries a path of 4; one of 16 has none and ends the requests.
        if (kind != kDocument || !fields.Number(entry, 8) || !fields.Number(size, 8) || fields.Rest().empty()) {
            ended = true;
            return false;
        }
        const std::string path(fields.Rest());
        handed.entry = static_cast<size_t>(entry);
        HandToParser(handed, inputFolder, outputFolder, path, size);
        return true;
    }

    bool Over() const override { return ended; }

    void Done(Handed& handed, double seconds) override
    {
        answer(handed.entry, static_cast<const DocumentReport&>(*handed.job), seconds);
    }

    void Between(bool) override { FlushMessages(); }

    int Waiting() const override { return ended ? -1 : channel; }

private:
    void answer(size_t number, const DocumentReport& document, double seconds)
    {
        std::string key;
        AppendNumber(key, number, 8);
        SendMessage(channel, kAnswerFor, key);
        std::string outcome;
        AppendNumber(outcome, static_cast<uint64_t>(document.status), 2);
        outcome += document.reportMade ? '\1' : '\0';
        // Sent as whole microseconds: 1.5 seconds becomes 1500000. A negative time, which has no
        // unsigned form, goes as UINT64_MAX.
        AppendNumber(outcome, seconds < 0 ? UINT64_MAX : static_cast<uint64_t>(seconds * 1e6), 8);
        outcome += document.message;
        SendMessage(channel, kOutcome, outcome);
        ForEachEntry(document.entries, [&](uint8_t kind, std::string_view bytes) { SendMessage(channel, kind, bytes); });
        SendMessage(channel, kOutcomeEnd, {});
    }

    std::string inputFolder;
    std::string outputFolder;
    int channel;
    MessageReceiver requests;
    bool ended = false;
};

} // namespace

int WriteReports(const std::string& inputFolder, const std::string& outputFolder, size_t parsers, int channel)
{
    // An interrupt from the terminal is the run's to handle: it stops the writing processes itself.
    signal(SIGINT, SIG_IGN);
    // A document's outcome goes out with those done before it: one wake-up of the run for several.
    GatherMessages(channel);
    WorkerPool pool({"parser process", "document", "ended before the report was done"}, kDocument,
                    [&](size_t, int parserChannel) { return ReadDocuments(inputFolder, parserChannel); },
                    kDocumentsAhead);
    // Without a parser each document fails as Glyphrake's run does without its parsing process.
    pool.Start(parsers);
    Requests requests(inputFolder, outputFolder, channel);
    // Stays 0, as SIGINT is ignored here: the end of the requests finishes this run, not an
    // interrupt.
    const volatile sig_atomic_t never = 0;
    pool.Run(requests, never);
    pool.Finish();
    return 0;
}
