// The console while a tree is read. On a terminal, one line on standard error rewritten in place:
// entries done and found, entries per second, the program's own counts, and once the walk is over the
// time left. Lines about single entries go above it. Off a terminal there is no progress line at all.
#pragma once

#include <chrono>
#include <functional>
#include <string>

class Progress {
public:
    // noun: what is counted ("documents").
    explicit Progress(const std::string& noun);
    // Rewrites the line, at most a few times a second unless forced; details gives the program's counts
    // ("3 failed"), asked only when the line is drawn.
    void Show(size_t done, size_t found, bool walkOver, const std::function<std::string()>& details,
              bool force = false);
    // A line of its own on standard error, the progress line redrawn below it at the next Show.
    void Say(const std::string& line);
    // Removes the progress line.
    void Finish();

private:
    std::string noun;
    bool onTerminal;
    bool shown = false;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastShown;
};
