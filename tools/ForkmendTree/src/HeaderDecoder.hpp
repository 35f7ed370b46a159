// ForkmendTree's decoding process: it confines itself to reading the input folder's tree and sending
// messages, then decodes one header after another, each as Forkmend's decoding process decodes its
// container, for as long as the parent sends paths (kHeader). Each header's plan ends with kPlanOver.
#pragma once

#include <cstdint>
#include <string>

constexpr uint8_t kHeader = 'H';     // to the decoding process: the path of the next header
constexpr uint8_t kPlanOver = 'Z';   // from it: the header's plan is complete

// The process's exit status: 0 once the parent closed the channel.
int DecodeHeaders(const std::string& inputFolder, int channel);
