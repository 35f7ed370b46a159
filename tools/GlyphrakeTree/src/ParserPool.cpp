/*
 * Forks parser processes and keeps one channel to each. Starting, replacing and ending all turn on
 * a parser's alive flag: between calls, a set flag means that the process has yet to be waited for
 * and that its channel is still open here. A failed start leaves the flag unset and its reason in
 * startError.
 */
#include "ParserPool.hpp"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "TreeParser.hpp"

namespace {

// A parser holds its channel and the console; the reports, tables and other parsers' channels of the
// process it was forked from are none of its business.
void closeOtherDescriptors(int channel)
{
    // With channel 5 this closes 3 and 4, then everything from 6 up; 0 to 2 stay open. With
    // channel 3 the lower range would run from 3 to 2, which close_range rejects.
    if (channel > 3)
        close_range(3, static_cast<unsigned>(channel) - 1, 0);
    close_range(static_cast<unsigned>(channel) + 1, ~0U, 0);
}

} // namespace

size_t UsableCpus()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0)
        return 1;
    const int count = CPU_COUNT(&cpus);
    return count > 0 ? static_cast<size_t>(count) : 1;
}

ParserPool::ParserPool(const std::string& inputFolder) : inputFolder(inputFolder) {}

ParserPool::~ParserPool()
{
    Stop();
}

bool ParserPool::startOne(Parser& parser)
{
    parser.alive = StartParser(parser.process, [&](int channel) {
        closeOtherDescriptors(channel);
        return ReadDocuments(inputFolder, channel);
    });
    if (!parser.alive) {
        startError = std::strerror(errno);
        return false;
    }
    parser.messages = std::make_unique<MessageReceiver>(parser.process.channel);
    return true;
}

bool ParserPool::Start(size_t count)
{
    parsers.resize(count);
    for (Parser& parser : parsers)
        startOne(parser);
    return AnyAlive();
}

bool ParserPool::AnyAlive() const
{
    for (const Parser& parser : parsers) {
        if (parser.alive)
            return true;
    }
    return false;
}

std::string ParserPool::Replace(Parser& parser, bool kill)
{
    std::string ending;
    if (parser.alive) {
        if (kill)
            ::kill(parser.process.pid, SIGKILL);
        // Closed before the wait: a parser that was not killed leaves its read loop only when its
        // channel ends.
        close(parser.process.channel);
        ending = ParserEnding(parser.process);
    }
    parser.alive = false;
    parser.messages.reset();
    startOne(parser);
    return ending;
}

void ParserPool::Finish()
{
    // All channels are closed before the first wait, so the parsers wind down side by side rather
    // than one after another.
    for (Parser& parser : parsers) {
        if (parser.alive)
            close(parser.process.channel);
    }
    for (Parser& parser : parsers) {
        if (parser.alive)
            ParserEnding(parser.process);
        parser.alive = false;
    }
}

void ParserPool::Stop()
{
    for (Parser& parser : parsers) {
        if (!parser.alive)
            continue;
        ::kill(parser.process.pid, SIGKILL);
        close(parser.process.channel);
        ParserEnding(parser.process);
        parser.alive = false;
    }
}
