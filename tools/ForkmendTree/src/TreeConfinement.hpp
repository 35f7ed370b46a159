// What ForkmendTree's parent process may do once its output folder exists and its decoding processes
// run: read the input tree, create files, folders and links beneath the output folder only (and read
// back what it made there), set attributes, owners, modes and times through descriptors. It runs no
// program, opens no socket of its own (a decoder's channel is an unnamed pair), and traces no process.
// It still forks, to replace a decoder, and may send SIGKILL, to stop one. A decoder inherits all this
// and narrows it to reading the input tree and sending its plans (HeaderDecoder.hpp).
#pragma once

#include <string>

void ConfineRestorer(const std::string& inputFolder, const std::string& outputFolder);
