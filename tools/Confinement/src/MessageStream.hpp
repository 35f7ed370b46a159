// An output stream buffer whose bytes travel as messages of one kind: each flush (std::endl, flush())
// sends what was written since the last one, and a full buffer is sent as it fills, so a message never
// holds more than kLargestMessage bytes and the receiver can mirror the flushes.
#pragma once

#include <cstdint>
#include <streambuf>
#include <vector>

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
    std::vector<char> buffer;
    bool good = true;
};
