// The worker processes of a tree program: one per CPU the run may use, each a child that takes one job
// after another over its channel (a path) and answers each with messages. The pool hands out the jobs a
// program's source gives, takes their messages as they arrive, holds each job to its time limit, and
// replaces a worker that crashed, misbehaved on its channel or overran its time.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MessageChannel.hpp"
#include "ParserProcess.hpp"

// In a pool whose workers answer their jobs in any order, each answer begins with this message: the job's
// entry (Handed::entry), 8 bytes.
constexpr uint8_t kAnswerFor = 'K';

// One job's messages, taken as the program's own single-file run would take them.
class Job {
public:
    virtual ~Job() = default;
    // Takes the next message. True once the job is finished: its outcome is the program's to read.
    virtual bool Take(uint8_t kind, const std::string& bytes) = 0;
    // The worker failed the job (line: what happened to it).
    virtual void Fail(const std::string& line) = 0;

    bool workerEnds = false;   // the worker ends after this job
    bool misbehaved = false;   // the worker sent what it must not: it is not to be trusted further
};

// A job handed to a worker.
struct Handed {
    size_t worker = 0;       // the place in the pool of the worker it goes to: the source may choose by it
    size_t entry = 0;        // the program's own number for it
    std::string request;     // what the worker is sent
    std::unique_ptr<Job> job;
    std::chrono::steady_clock::duration limit{};
    bool secondTry = false;   // its first worker ended before answering
};

struct Worker {
    ParserProcess process;
    std::unique_ptr<MessageReceiver> messages;
    bool alive = false;
    // The jobs it was sent, in order: it works on the first, the others wait in its channel.
    std::deque<Handed> jobs;
    // The requests of the jobs handed out in this round, sent together at its end.
    std::string requests;
    bool answered = false;   // a message about the first job has come
    bool inAnswer = false;   // in a pool answered in any order: the first job's answer has begun
    // Its turn ended with messages perhaps left in the receiver's block, where no wait would see them:
    // they are taken in the next round, without waiting.
    bool heldBack = false;
    std::chrono::steady_clock::time_point started;    // of the first job
    std::chrono::steady_clock::time_point deadline;
};

// What a program gives the pool and takes from it.
class JobSource {
public:
    virtual ~JobSource() = default;
    // The next job, or false when there is none for now; entries that need no worker are done on the way.
    virtual bool Next(Handed& handed) = 0;
    // No job will come any more.
    virtual bool Over() const = 0;
    // A job is finished; seconds: what it took (below 0: it never reached a worker).
    virtual void Done(Handed& handed, double seconds) = 0;
    // After each round of messages, and once more with final set when the run ends.
    virtual void Between(bool final) = 0;
    // A descriptor the run also waits on, when the source's next job may come from it; -1: none.
    virtual int Waiting() const { return -1; }
};

// How the program's lines name its workers and their jobs.
struct WorkerNames {
    std::string process;      // "parser process"
    std::string job;          // "document"
    std::string unfinished;   // the end of the line of a job whose worker ended quietly
};

class WorkerPool {
public:
    // requestKind: the message kind a job's request is sent as; work: what each worker runs (index: the
    // worker's place in the pool); depth: the most jobs sent to a worker ahead of its answers (fewer once
    // their requests reach 32 KiB); anyOrder: workers answer as their jobs finish, each answer named by
    // kAnswerFor, else in the order they were sent.
    WorkerPool(const WorkerNames& names, uint8_t requestKind, std::function<int(size_t index, int channel)> work,
               size_t depth = 2, bool anyOrder = false);
    ~WorkerPool();
    // False, with errno set, when not even one could be started.
    bool Start(size_t count);
    // Until the source is over and every job is done, or interrupted holds a signal's number.
    void Run(JobSource& source, const volatile sig_atomic_t& interrupted);
    // Closes every worker's channel, so that it ends, and waits for each.
    void Finish();
    // Kills every worker and waits for each to end.
    void Stop();
    // Why the last start failed.
    const std::string& StartError() const { return startError; }

private:
    bool startOne(Worker& worker, size_t index);
    // Ends the worker, killing it first when it may still run, and starts another in its place (alive
    // stays false when none could be). What ended the old one ("" when it exited with status 0).
    std::string replace(Worker& worker, bool kill);
    // Whether the worker may be sent another job: fewer than depth, and their requests few bytes.
    bool roomAt(const Worker& worker) const;
    bool handOut(Worker& worker, JobSource& source);
    void sendRequests(JobSource& source);
    void startClock(Worker& worker);
    std::string restart(Worker& worker, JobSource& source, bool kill);
    void take(Worker& worker, JobSource& source);
    // The job an answer names comes first; false when the worker has no such job.
    bool answerFor(Worker& worker, const std::string& bytes);
    void workerEnded(Worker& worker, JobSource& source, const std::string& fault, bool kill);
    void finish(Worker& worker, JobSource& source);
    void noWorkerLeft(JobSource& source);

    WorkerNames names;
    uint8_t requestKind;
    std::function<int(size_t index, int channel)> work;
    size_t depth;
    bool anyOrder;
    std::vector<Worker> workers;
    std::string startError;
};

// The CPUs this process may run on (sched_getaffinity): a worker for each.
size_t UsableCpus();

// How long a worker may take over one file of size bytes: 30 seconds per MiB, never below 10 s (30 times
// what Glyphrake's capacity rule allows a document; a header's decoding costs far less).
std::chrono::steady_clock::duration TimeLimit(uint64_t size);
