#include "WorkerPool.hpp"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Messages taken from one worker before the others get their turn.
constexpr int kMessagesPerTurn = 256;
// The requests a worker holds in its channel stay below this many bytes, far below what a channel buffers:
// sending one never waits on a worker that is itself waiting to send its answers.
constexpr size_t kQueuedBytes = 32 * 1024;
// How long the run sleeps at most: a signal between two waits is seen this late.
constexpr int kLongestWaitMs = 100;
// A worker holds its channel and the console; the files and other workers' channels of the process it
// was forked from are none of its business.
void closeOtherDescriptors(int channel)
{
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

Clock::duration TimeLimit(uint64_t size)
{
    const double seconds = std::max(10.0, 30.0 * static_cast<double>(size) / (1024.0 * 1024.0));
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

WorkerPool::WorkerPool(const WorkerNames& names, uint8_t requestKind,
                       std::function<int(size_t index, int channel)> work, size_t depth, bool anyOrder)
    : names(names), requestKind(requestKind), work(std::move(work)), depth(depth), anyOrder(anyOrder)
{
}

WorkerPool::~WorkerPool()
{
    Stop();
}

bool WorkerPool::startOne(Worker& worker, size_t index)
{
    worker.alive = StartParser(worker.process, [&](int channel) {
        closeOtherDescriptors(channel);
        return work(index, channel);
    });
    if (!worker.alive) {
        startError = std::strerror(errno);
        return false;
    }
    worker.messages = std::make_unique<MessageReceiver>(worker.process.channel);
    return true;
}

bool WorkerPool::Start(size_t count)
{
    workers.resize(count);
    for (size_t index = 0; index < count; ++index)
        startOne(workers[index], index);
    return std::any_of(workers.begin(), workers.end(), [](const Worker& w) { return w.alive; });
}

std::string WorkerPool::replace(Worker& worker, bool kill)
{
    std::string ending;
    if (worker.alive) {
        if (kill)
            ::kill(worker.process.pid, SIGKILL);
        close(worker.process.channel);
        ending = ParserEnding(worker.process, names.process);
    }
    worker.alive = false;
    worker.inAnswer = false;
    worker.heldBack = false;
    worker.requests.clear();
    worker.messages.reset();
    startOne(worker, static_cast<size_t>(&worker - workers.data()));
    return ending;
}

void WorkerPool::Finish()
{
    for (Worker& worker : workers) {
        if (worker.alive)
            close(worker.process.channel);
    }
    for (Worker& worker : workers) {
        if (worker.alive)
            ParserEnding(worker.process, names.process);
        worker.alive = false;
    }
}

void WorkerPool::Stop()
{
    for (Worker& worker : workers) {
        if (!worker.alive)
            continue;
        ::kill(worker.process.pid, SIGKILL);
        close(worker.process.channel);
        ParserEnding(worker.process, names.process);
        worker.alive = false;
    }
}

bool WorkerPool::roomAt(const Worker& worker) const
{
    if (!worker.alive || worker.jobs.size() >= depth)
        return false;
    size_t queued = 0;
    for (const Handed& handed : worker.jobs)
        queued += handed.request.size();
    return queued < kQueuedBytes;
}

// The source's next job to the worker. False when there is none for now.
bool WorkerPool::handOut(Worker& worker, JobSource& source)
{
    Handed handed;
    handed.worker = static_cast<size_t>(&worker - workers.data());
    if (!source.Next(handed))
        return false;
    worker.jobs.push_back(std::move(handed));
    if (worker.jobs.size() == 1)
        startClock(worker);
    if (!FrameMessage(worker.requests, requestKind, worker.jobs.back().request))
        workerEnded(worker, source, "", false);
    return true;
}

// The requests of the round, one call for each worker.
void WorkerPool::sendRequests(JobSource& source)
{
    for (Worker& worker : workers) {
        if (worker.requests.empty())
            continue;
        const bool sent = worker.alive && SendFramed(worker.process.channel, worker.requests);
        worker.requests.clear();
        if (!sent)
            workerEnded(worker, source, "", false);
    }
}

// The first job's time starts when the one before it is done: the worker moves on to it then.
void WorkerPool::startClock(Worker& worker)
{
    worker.answered = false;
    worker.started = Clock::now();
    worker.deadline = worker.started + worker.jobs.front().limit;
}

// A fresh worker in place of this one, sent the jobs the old one had not finished. When none could be
// started, those jobs fail as the program's single-file run does without its second process.
std::string WorkerPool::restart(Worker& worker, JobSource& source, bool kill)
{
    const std::string ending = replace(worker, kill);
    for (const Handed& handed : worker.jobs) {
        if (!worker.alive || !SendMessage(worker.process.channel, requestKind, handed.request))
            break;
    }
    if (!worker.jobs.empty())
        startClock(worker);
    if (!worker.alive) {
        while (!worker.jobs.empty()) {
            worker.jobs.front().job->Fail("could not start the " + names.process + ": " + startError);
            finish(worker, source);
        }
    }
    return ending;
}

// The worker's channel closed, broke, or the worker must go: the job it was on fails with what ended it
// (fault, or the worker's ending), unless the worker ended before it answered at all, when the job goes
// once more to a fresh worker. The worker is replaced either way.
void WorkerPool::workerEnded(Worker& worker, JobSource& source, const std::string& fault, bool kill)
{
    if (worker.jobs.empty() || (fault.empty() && !worker.answered && !worker.jobs.front().secondTry)) {
        if (!worker.jobs.empty())
            worker.jobs.front().secondTry = true;
        restart(worker, source, kill);
        return;
    }
    // Its ending is known once it has been waited for: the job is failed after the replacement.
    Handed failed = std::move(worker.jobs.front());
    worker.jobs.pop_front();
    const Clock::time_point started = worker.started;
    const std::string ending = restart(worker, source, kill);
    failed.job->Fail(!fault.empty() ? fault : !ending.empty() ? ending : names.process + " " + names.unfinished);
    source.Done(failed, std::chrono::duration<double>(Clock::now() - started).count());
}

void WorkerPool::take(Worker& worker, JobSource& source)
{
    uint8_t kind = 0;
    std::string bytes;
    worker.heldBack = false;
    for (int turn = 0; turn < kMessagesPerTurn && worker.alive; ++turn) {
        switch (worker.messages->Next(kind, bytes, false)) {
        case Received::kNotYet:
            return;
        case Received::kEnded:
            workerEnded(worker, source, "", false);
            return;
        case Received::kMalformed:
            workerEnded(worker, source, "malformed message from the " + names.process, true);
            return;
        case Received::kMessage:
            break;
        }
        if (worker.jobs.empty()) {
            restart(worker, source, true);
            return;
        }
        worker.answered = true;
        if (anyOrder && !worker.inAnswer) {
            if (kind != kAnswerFor || !answerFor(worker, bytes)) {
                workerEnded(worker, source, "malformed message from the " + names.process, true);
                return;
            }
            worker.inAnswer = true;
            continue;
        }
        Job& job = *worker.jobs.front().job;
        if (!job.Take(kind, bytes))
            continue;
        worker.inAnswer = false;
        const bool replaced = job.misbehaved || job.workerEnds;
        finish(worker, source);
        if (replaced) {
            restart(worker, source, true);
            return;
        }
    }
    worker.heldBack = worker.alive;
}

bool WorkerPool::answerFor(Worker& worker, const std::string& bytes)
{
    MessageFields fields(bytes);
    uint64_t entry = 0;
    if (!fields.Number(entry, 8) || !fields.Rest().empty())
        return false;
    const auto named = std::find_if(worker.jobs.begin(), worker.jobs.end(),
                                    [&](const Handed& handed) { return handed.entry == entry; });
    if (named == worker.jobs.end())
        return false;
    // Its clock is the worker's from now: the others wait for a later answer.
    std::rotate(worker.jobs.begin(), named, named + 1);
    startClock(worker);
    worker.answered = true;
    return true;
}

// The first job is done: the worker's clock moves to the next.
void WorkerPool::finish(Worker& worker, JobSource& source)
{
    Handed done = std::move(worker.jobs.front());
    worker.jobs.pop_front();
    const Clock::time_point started = worker.started;
    if (!worker.jobs.empty())
        startClock(worker);
    source.Done(done, std::chrono::duration<double>(Clock::now() - started).count());
}

// No worker could be started again: every job left ends as the program's single-file run would.
void WorkerPool::noWorkerLeft(JobSource& source)
{
    Handed handed;
    while (source.Next(handed)) {
        handed.job->Fail("could not start the " + names.process + ": " + startError);
        source.Done(handed, -1);
        source.Between(false);
        handed = Handed();
    }
}

void WorkerPool::Run(JobSource& source, const volatile sig_atomic_t& interrupted)
{
    std::vector<pollfd> waits;
    std::vector<Worker*> waited;
    while (interrupted == 0) {
        // A job to each worker in turn, so that a few jobs go to as many workers, not all to the first.
        for (bool handed = true; handed && !source.Over();) {
            handed = false;
            for (Worker& worker : workers)
                handed = (roomAt(worker) && !source.Over() && handOut(worker, source)) || handed;
        }
        sendRequests(source);
        const bool busy = std::any_of(workers.begin(), workers.end(), [](const Worker& w) { return !w.jobs.empty(); });
        if (source.Over() && !busy)
            break;
        source.Between(false);
        // Nothing at a worker: the source stopped at its window, which its lines have just left. It goes
        // on at once, unless it waits for a descriptor of its own.
        if (!busy && source.Waiting() < 0)
            continue;

        waits.clear();
        waited.clear();
        auto wait = Clock::duration(std::chrono::milliseconds(kLongestWaitMs));
        const auto now = Clock::now();
        for (Worker& worker : workers) {
            if (!worker.alive)
                continue;
            waits.push_back({worker.process.channel, POLLIN, 0});
            waited.push_back(&worker);
            if (!worker.jobs.empty())
                wait = std::min(wait, std::max(Clock::duration::zero(), worker.deadline - now));
            if (worker.heldBack)
                wait = Clock::duration::zero();
        }
        if (waits.empty()) {
            noWorkerLeft(source);
            continue;
        }
        // The source's own descriptor only while a worker could take what comes there: else it would wake
        // the run again and again.
        const bool room = std::any_of(workers.begin(), workers.end(), [&](const Worker& w) { return roomAt(w); });
        if (source.Waiting() >= 0 && room)
            waits.push_back({source.Waiting(), POLLIN, 0});
        const int waitMs = static_cast<int>(std::ceil(std::chrono::duration<double, std::milli>(wait).count()));
        if (poll(waits.data(), waits.size(), waitMs) < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < waited.size(); ++i) {
            if (waits[i].revents != 0 || waited[i]->heldBack)
                take(*waited[i], source);
        }
        const auto later = Clock::now();
        for (Worker& worker : workers) {
            if (worker.alive && !worker.jobs.empty() && later >= worker.deadline) {
                const double limit = std::chrono::duration<double>(worker.jobs.front().limit).count();
                char line[160];
                std::snprintf(line, sizeof line, "%s stopped after %.0f s, the time limit for the %s",
                              names.process.c_str(), limit, names.job.c_str());
                workerEnded(worker, source, line, true);
            }
        }
    }
    source.Between(true);
}
