// A program's parsing, moved into a child process of its own: the child confines itself to reading
// what it is given and sending messages, and the parent, which never parses, writes the result. A fault
// in the parser can then create no file, and a crash ends in a status of the parent's choosing.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

struct ParserProcess {
    pid_t pid = -1;
    int channel = -1;   // the parent's end of the channel
};

// Forks. The child gets its end of the channel, runs parse with it and exits with what parse returns;
// it is killed when the parent ends first. False, with errno set, when no child could be started.
bool StartParser(ParserProcess& parser, const std::function<int(int channel)>& parse);

// Waits for the child to end: empty when it exited with status 0, else what ended it, as a line for
// the user that names the child as name does ("parser process killed by SIGSEGV (Segmentation fault)").
std::string ParserEnding(const ParserProcess& parser, const std::string& name = "parser process");
