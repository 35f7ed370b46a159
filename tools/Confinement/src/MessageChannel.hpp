// The channel between a program's two processes: the one that parses what it was given and the one that
// writes the result. A message is a kind byte, its length as 4 bytes big-endian, then that many bytes.
// The writing process trusts nothing it receives: every message is checked for length before its bytes
// are read, and for kind and order by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The most bytes one message carries: a piece of a report or a data fork, or one attribute with its name.
constexpr size_t kLargestMessage = 128 * 1024;

// Sends one message whole; false when the other process is gone. Allocates nothing, so a process that
// ran out of memory can still say so.
bool SendMessage(int channel, uint8_t kind, std::string_view bytes);

// Messages framed one after another, to go out together with SendFramed: one call, and one wake-up of the
// receiver, for all of them. False, adding nothing, for bytes beyond kLargestMessage.
bool FrameMessage(std::string& framed, uint8_t kind, std::string_view bytes);
// Sends framed messages whole; false when the other process is gone.
bool SendFramed(int channel, std::string_view framed);

// From here on, messages to channel are gathered in memory set aside now, and go out together when
// FlushMessages is called or the memory is full: one wake-up of the receiver for many messages, for a
// sender whose receiver needs them only at the end of a step. SendMessage still allocates nothing.
void GatherMessages(int channel);
// Sends what was gathered; false when the other process is gone. Safe in a signal handler, so that a
// process that crashes still delivers what it sent before.
bool FlushMessages();
// From here on a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) sends what was gathered before the
// process dies of it, so that the receiver has every message sent before the fault, as it would have
// had them one by one.
void FlushMessagesOnCrash();

// Waits until the receiver closes its end of the channel, or ends: for a sender with nothing more to say
// that should not end before it (see ReadDocument).
void AwaitChannelEnd(int channel);

enum class Received {
    kMessage,     // kind and bytes hold the next message
    kEnded,       // the other process closed the channel between messages
    kMalformed,   // a length beyond kLargestMessage, or the channel closed inside a message
    kNotYet,      // without waiting: no whole message has arrived yet (what has is kept for the next call)
};

// The receiving end. It reads the channel in blocks, so that a run of small messages costs one call.
class MessageReceiver {
public:
    explicit MessageReceiver(int channel);
    // The next message. bytes keeps its capacity from message to message. Without wait, a message not
    // yet whole gives kNotYet, so that one process can serve several channels without hanging on any.
    Received Next(uint8_t& kind, std::string& bytes, bool wait = true);

private:
    enum class Held { kYes, kClosed, kNotYet };
    // Until at least count bytes are held.
    Held hold(size_t count, bool wait);

    int channel;
    std::unique_ptr<char[]> block;
    size_t start = 0;
    size_t end = 0;
    // The message being taken: its header has been read, its bytes so far are in body.
    bool inMessage = false;
    uint8_t messageKind = 0;
    size_t messageLength = 0;
    std::string body;
};

// Numbers inside a message's bytes, big-endian, and a reader that takes them back with bounds checks.
void AppendNumber(std::string& bytes, uint64_t value, size_t width);

class MessageFields {
public:
    explicit MessageFields(std::string_view bytes) : rest(bytes) {}
    // False, taking nothing, when fewer than width bytes remain.
    bool Number(uint64_t& value, size_t width);
    bool Bytes(std::string_view& value, size_t length);
    std::string_view Rest() const { return rest; }

private:
    std::string_view rest;
};
