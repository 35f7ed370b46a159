/*
 * Gathers written characters in one fixed buffer and sends them as a single message when the
 * stream is flushed or the buffer is full. After a failed send nothing more goes out, and each
 * later flush reports the failure.
 */
#include "MessageStream.hpp"

#include <string_view>

#include "MessageChannel.hpp"

namespace {

constexpr size_t kBufferSize = 16 * 1024;
static_assert(kBufferSize <= kLargestMessage);

} // namespace

// The buffer is left uninitialised: every byte sent was written first.
MessageStream::MessageStream(int channel, uint8_t kind) : channel(channel), kind(kind), buffer(new char[kBufferSize])
{
    setp(buffer.get(), buffer.get() + kBufferSize);
}

bool MessageStream::send()
{
    const std::string_view bytes(pbase(), static_cast<size_t>(pptr() - pbase()));
    // A flush with nothing pending sends no message and still succeeds.
    if (!bytes.empty() && good)
        good = SendMessage(channel, kind, bytes);
    setp(buffer.get(), buffer.get() + kBufferSize);
    return good;
}

MessageStream::int_type MessageStream::overflow(int_type c)
{
    // Sending empties the buffer, which makes room for c.
    if (!send())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int MessageStream::sync()
{
    return send() ? 0 : -1;
}
