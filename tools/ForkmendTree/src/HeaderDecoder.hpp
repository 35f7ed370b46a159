// ForkmendTree's decoding process: it confines itself to reading the input folder's tree and sending
// messages, then decodes one ._ file after another, for as long as the parent sends paths (kHeader): a
// file that begins with the AppleDouble magic as Forkmend's decoding process decodes its container, any
// other (or one it cannot read) answered with kNotAHeader. Each answer ends with kPlanOver.
#pragma once

#include <cstdint>
#include <string>

constexpr uint8_t kHeader = 'H';       // to the decoding process: the path of the next header
constexpr uint8_t kNotAHeader = 'N';   // from it: the file is no AppleDouble header
constexpr uint8_t kPlanOver = 'Z';     // from it: the answer is complete

// The process's exit status: 0 once the parent closed the channel.
int DecodeHeaders(const std::string& inputFolder, int channel);
