// The console while a tree is read. On a terminal, one line on standard error rewritten in place:
// documents done and found, documents per second, failures, and once the walk is over the time left.
// Lines about single documents go above it. Off a terminal there is no progress line at all.
#pragma once

#include <chrono>
#include <string>

class Progress {
public:
    Progress();
    // Rewrites the line, at most a few times a second unless forced.
    void Show(size_t done, size_t found, size_t failures, bool walkOver, bool force = false);
    // A line of its own on standard error, the progress line redrawn below it at the next Show.
    void Say(const std::string& line);
    // Removes the progress line.
    void Finish();

private:
    bool onTerminal;
    bool shown = false;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastShown;
};
