// An output stream buffer whose bytes travel as messages of one kind: each flush (std::endl, flush())
// sends what was written since the last one, and a full buffer (16 KiB, as a file stream's is a few) is
// sent as it fills, so the receiver can mirror the flushes.
#pragma once

#include <cstdint>
#include <memory>
#include <streambuf>

class MessageStream : public std::streambuf {
public:
    MessageStream(int channel, uint8_t kind);
    // False once a send failed: the receiver is gone.
    bool Good() const { return good; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool send();

    int channel;
    uint8_t kind;
    std::unique_ptr<char[]> buffer;
    bool good = true;
};
