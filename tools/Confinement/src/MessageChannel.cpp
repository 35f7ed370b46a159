/*
 * Carries framed messages over a stream socket: one byte of kind, four of length with the highest
 * first, then the content. A sender either sends each message at once or, for the one channel
 * named to GatherMessages, collects them in a process-wide buffer that goes out when full, on
 * FlushMessages or on a crash. That buffer has no lock. The receiver reads blocks that may hold
 * several messages or part of one, and hands them out one by one. The number and field helpers
 * write and read the same byte order inside a message.
 */
#include "MessageChannel.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 5;
// Must be at least kHeaderSize, since hold can only gather what fits in the block.
constexpr size_t kBlockSize = 64 * 1024;
// Room for two of the largest messages: one that does not fit any more sends what is held first.
constexpr size_t kGatheredSize = 2 * (kHeaderSize + kLargestMessage);

// The channel of -1 matches no open descriptor, so messages are sent directly until GatherMessages
// names one. Once good is false, FlushMessages sends nothing more and keeps reporting the failure.
struct Gathered {
    int channel = -1;
    char* bytes = nullptr;
    size_t size = 0;
    bool good = true;
};
Gathered gathered;

// The whole of bytes on the channel, however many calls it takes.
bool sendAll(int channel, const char* bytes, size_t size)
{
    while (size > 0) {
        iovec part = {const_cast<char*>(bytes), size};
        msghdr message = {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t sent = sendmsg(channel, &message, MSG_NOSIGNAL);
        // An interrupted call sent nothing, so it is simply made again.
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// The signal is raised again once the messages are out; a fault that cannot be raised (only an abort's
// can) recurs as the handler returns.
void flushBeforeDying(int signal)
{
    FlushMessages();
    // The default action must be back before the raise, or the signal would lead here again.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

} // namespace

void FlushMessagesOnCrash()
{
    for (const int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(crash, flushBeforeDying);
}

// The buffer is allocated once and kept for later calls. Messages still held are dropped, not
// sent, so flush first if they matter.
void GatherMessages(int channel)
{
    if (gathered.bytes == nullptr)
        gathered.bytes = new char[kGatheredSize];
    gathered.channel = channel;
    gathered.size = 0;
}

bool FlushMessages()
{
    if (gathered.size > 0 && gathered.good)
        gathered.good = sendAll(gathered.channel, gathered.bytes, gathered.size);
    // Held messages are let go even when sending failed, so the buffer has room again.
    gathered.size = 0;
    return gathered.good;
}

// Blocks until the other side closes or the receive fails; whatever still arrives is read and
// thrown away.
void AwaitChannelEnd(int channel)
{
    char byte;
    ssize_t received;
    do {
        received = recv(channel, &byte, 1, 0);
    } while (received > 0 || (received < 0 && errno == EINTR));
}

// Appends to framed, so several messages can be put in one string for a single SendFramed. Kind 7
// with the content "hi" adds 07 00 00 00 02 68 69. A message that is too large adds nothing.
bool FrameMessage(std::string& framed, uint8_t kind, std::string_view bytes)
{
    if (bytes.size() > kLargestMessage)
        return false;
    framed += static_cast<char>(kind);
    AppendNumber(framed, bytes.size(), 4);
    framed += bytes;
    return true;
}

// Goes past the gathering buffer: messages held for the same channel would arrive after these
// unless flushed first.
bool SendFramed(int channel, std::string_view framed)
{
    return sendAll(channel, framed.data(), framed.size());
}

// For the gathered channel, true means that the message is held, not that it was sent; a failure
// to send shows in a later call or in FlushMessages.
bool SendMessage(int channel, uint8_t kind, std::string_view bytes)
{
    if (bytes.size() > kLargestMessage)
        return false;
    if (channel == gathered.channel) {
        if (gathered.size + kHeaderSize + bytes.size() > kGatheredSize && !FlushMessages())
            return false;
        char* at = gathered.bytes + gathered.size;
        const uint32_t length = static_cast<uint32_t>(bytes.size());
        at[0] = static_cast<char>(kind);
        at[1] = static_cast<char>(length >> 24);
        at[2] = static_cast<char>(length >> 16);
        at[3] = static_cast<char>(length >> 8);
        at[4] = static_cast<char>(length);
        if (!bytes.empty())   // an empty view's data may be null
            std::memcpy(at + kHeaderSize, bytes.data(), bytes.size());
        // Until the size moves, the new message is not part of what FlushMessages sends.
        gathered.size += kHeaderSize + bytes.size();
        return gathered.good;
    }
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    char header[kHeaderSize] = {static_cast<char>(kind), static_cast<char>(length >> 24),
                                static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                                static_cast<char>(length)};
    // Header and bytes in one call; a call cut short goes on from where it stopped.
    iovec parts[2] = {{header, sizeof header}, {const_cast<char*>(bytes.data()), bytes.size()}};
    msghdr message = {};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    size_t left = sizeof header + bytes.size();
    while (left > 0) {
        // MSG_NOSIGNAL: a receiver that is gone ends this process's sends, not the process.
        const ssize_t sent = sendmsg(channel, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        left -= static_cast<size_t>(sent);
        // Moves the parts past what was sent. With 10 bytes of content and 8 sent, the header
        // takes 5, the content moves on by 3, and 7 are left.
        for (size_t done = static_cast<size_t>(sent); done > 0;) {
            const size_t step = std::min(done, message.msg_iov->iov_len);
            message.msg_iov->iov_base = static_cast<char*>(message.msg_iov->iov_base) + step;
            message.msg_iov->iov_len -= step;
            done -= step;
            if (message.msg_iov->iov_len == 0 && message.msg_iovlen > 1) {
                ++message.msg_iov;
                --message.msg_iovlen;
            }
        }
    }
    return true;
}

MessageReceiver::MessageReceiver(int channel) : channel(channel), block(new char[kBlockSize]) {}

// Makes sure that at least count unread bytes lie between start and end. Bytes already received
// stay in the block when the answer is kNotYet. count must not exceed kBlockSize: with no room
// left, recv would be asked for 0 bytes and its 0 taken for a closed channel.
MessageReceiver::Held MessageReceiver::hold(size_t count, bool wait)
{
    while (end - start < count) {
        // Unread bytes move to the front so that the rest of the block is free for the next
        // receive.
        if (start > 0) {
            std::memmove(block.get(), block.get() + start, end - start);
            end -= start;
            start = 0;
        }
        const ssize_t got = recv(channel, block.get() + end, kBlockSize - end, wait ? 0 : MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Held::kNotYet;
        if (got <= 0)
            return Held::kClosed;
        end += static_cast<size_t>(got);
    }
    return Held::kYes;
}

// After kNotYet a later call goes on where this one stopped, as the header's values and the
// partial body are kept in the object. kind and bytes hold a message only when kMessage is
// returned; bytes may change before that.
Received MessageReceiver::Next(uint8_t& kind, std::string& bytes, bool wait)
{
    if (!inMessage) {
        const Held header = hold(kHeaderSize, wait);
        if (header == Held::kNotYet)
            return Received::kNotYet;
        // An end between messages is a proper one; an end with part of a header read is not.
        if (header == Held::kClosed)
            return end == start ? Received::kEnded : Received::kMalformed;
        const unsigned char* at = reinterpret_cast<const unsigned char*>(block.get() + start);
        const uint32_t length = (uint32_t{at[1]} << 24) | (uint32_t{at[2]} << 16) | (uint32_t{at[3]} << 8) |
                                uint32_t{at[4]};
        // Checked before any content is taken. The header stays unread, so further calls give
        // kMalformed again.
        if (length > kLargestMessage)
            return Received::kMalformed;
        messageKind = at[0];
        messageLength = length;
        start += kHeaderSize;
        inMessage = true;
        // Takes over the caller's string to reuse its memory for the new body.
        body.swap(bytes);
        body.clear();
    }
    // A message longer than the block is taken a block at a time.
    while (body.size() < messageLength) {
        const Held more = hold(1, wait);
        if (more == Held::kNotYet)
            return Received::kNotYet;
        if (more == Held::kClosed)
            return Received::kMalformed;
        // Takes no more than this message still needs, so the start of the next one stays in the
        // block. An empty message skips the loop.
        const size_t take = std::min(end - start, messageLength - body.size());
        body.append(block.get() + start, take);
        start += take;
    }
    inMessage = false;
    kind = messageKind;
    bytes.swap(body);
    return Received::kMessage;
}

// Writes the highest byte first: 0x0102 in width 4 gives 00 00 01 02. Bits above the width are
// dropped, and width must be at most 8, as a wider shift would be undefined.
void AppendNumber(std::string& bytes, uint64_t value, size_t width)
{
    for (size_t shift = width * 8; shift > 0; shift -= 8)
        bytes += static_cast<char>(value >> (shift - 8));
}

// Reads what AppendNumber wrote. On failure neither value nor the position changes.
bool MessageFields::Number(uint64_t& value, size_t width)
{
    if (width > 8 || rest.size() < width)
        return false;
    value = 0;
    for (size_t at = 0; at < width; ++at)
        value = (value << 8) | static_cast<unsigned char>(rest[at]);
    rest.remove_prefix(width);
    return true;
}

// The value is a view into the message's own memory, not a copy, so it is valid only as long as
// that is.
bool MessageFields::Bytes(std::string_view& value, size_t length)
{
    if (rest.size() < length)
        return false;
    value = rest.substr(0, length);
    rest.remove_prefix(length);
    return true;
}
