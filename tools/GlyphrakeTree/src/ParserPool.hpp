// GlyphrakeTree's parser processes: one per CPU the run may use, each a child that reads document after
// document (TreeParser.hpp). A parser that crashed, misbehaved on its channel or overran its time is
// replaced by a fresh one.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "DocumentReport.hpp"
#include "MessageChannel.hpp"
#include "ParserProcess.hpp"

// A document handed to a parser: its entry in the status table, and its report.
struct Handed {
    size_t entry = 0;
    std::unique_ptr<DocumentReport> document;
    std::chrono::steady_clock::duration limit{};
    bool secondTry = false;   // its first parser ended before answering
};

struct Parser {
    ParserProcess process;
    std::unique_ptr<MessageReceiver> messages;
    bool alive = false;
    // The documents it was sent, in order: it reads the first, the others wait in its channel.
    std::deque<Handed> documents;
    bool answered = false;   // a message about the first document has come
    std::chrono::steady_clock::time_point started;    // of the first document
    std::chrono::steady_clock::time_point deadline;
};

class ParserPool {
public:
    explicit ParserPool(const std::string& inputFolder);
    ~ParserPool();
    // False, with errno set, when not even one could be started.
    bool Start(size_t count);
    std::vector<Parser>& Parsers() { return parsers; }
    bool AnyAlive() const;
    // Ends the parser, killing it first when it may still run, and starts another in its place (alive
    // stays false when none could be). What ended the old one, as a line for the user ("" when it exited
    // with status 0).
    std::string Replace(Parser& parser, bool kill);
    // Closes every parser's channel, so that it ends, and waits for each.
    void Finish();
    // Kills every parser and waits for each to end.
    void Stop();
    // Why the last start failed.
    const std::string& StartError() const { return startError; }

private:
    bool startOne(Parser& parser);

    std::string inputFolder;
    std::vector<Parser> parsers;
    std::string startError;
};

// The CPUs this process may run on (sched_getaffinity): a parser for each.
size_t UsableCpus();
