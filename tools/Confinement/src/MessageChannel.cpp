#include "MessageChannel.hpp"

#include <sys/socket.h>

#include <cerrno>

namespace {

constexpr size_t kHeaderSize = 5;

bool sendAll(int channel, const char* bytes, size_t length)
{
    while (length > 0) {
        // MSG_NOSIGNAL: a writer that is gone ends this process's sends, not the process.
        const ssize_t sent = send(channel, bytes, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

// The count of bytes received before the channel closed; -1 on an error.
ssize_t receiveAll(int channel, char* into, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t got = recv(channel, into + done, length - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

bool SendMessage(int channel, uint8_t kind, std::string_view bytes)
{
    if (bytes.size() > kLargestMessage)
        return false;
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    const char header[kHeaderSize] = {static_cast<char>(kind), static_cast<char>(length >> 24),
                                      static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                                      static_cast<char>(length)};
    return sendAll(channel, header, sizeof header) && sendAll(channel, bytes.data(), bytes.size());
}

Received ReceiveMessage(int channel, uint8_t& kind, std::string& bytes)
{
    unsigned char header[kHeaderSize];
    const ssize_t got = receiveAll(channel, reinterpret_cast<char*>(header), sizeof header);
    if (got == 0)
        return Received::kEnded;
    if (got != static_cast<ssize_t>(sizeof header))
        return Received::kMalformed;
    const uint32_t length = (uint32_t{header[1]} << 24) | (uint32_t{header[2]} << 16) | (uint32_t{header[3]} << 8) |
                            uint32_t{header[4]};
    if (length > kLargestMessage)
        return Received::kMalformed;
    kind = header[0];
    bytes.resize(length);
    if (receiveAll(channel, bytes.data(), length) != static_cast<ssize_t>(length))
        return Received::kMalformed;
    return Received::kMessage;
}

void AppendNumber(std::string& bytes, uint64_t value, size_t width)
{
    for (size_t shift = width * 8; shift > 0; shift -= 8)
        bytes += static_cast<char>(value >> (shift - 8));
}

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

bool MessageFields::Bytes(std::string_view& value, size_t length)
{
    if (rest.size() < length)
        return false;
    value = rest.substr(0, length);
    rest.remove_prefix(length);
    return true;
}
