/*
 * Draws a progress report on standard error that overwrites itself, and keeps other messages from
 * mixing with it. Show, Say and Finish share the flag shown, which tells whether a progress line
 * is on the screen and must be cleared first. Off a terminal Show returns at once, so the flag
 * stays false and Say writes no escape sequence.
 */
#include "Progress.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace {

constexpr auto kInterval = std::chrono::milliseconds(200);

// Clears from the cursor to the end of the line, after a carriage return.
const char* const kClearLine = "\r\033[K";

} // namespace

Progress::Progress(const std::string& noun) : noun(noun), onTerminal(isatty(STDERR_FILENO) == 1), started(std::chrono::steady_clock::now()) {}

void Progress::Show(size_t done, size_t found, bool walkOver, const std::function<std::string()>& details, bool force)
{
    if (!onTerminal)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Say and Finish reset shown, so the next call redraws without waiting out the interval.
    if (!force && shown && now - lastShown < kInterval)
        return;
    lastShown = now;
    const double seconds = std::chrono::duration<double>(now - started).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char line[256];
    int length = std::snprintf(line, sizeof line, "%s%zu of %zu%s %s, %.0f/s, %s", kClearLine, done, found,
                               walkOver ? "" : "+", noun.c_str(), rate, details().c_str());
    // 300 of 500 done in 60 s is 5/s, so the remaining 200 give about 40 s.
    if (walkOver && rate > 0 && length > 0 && static_cast<size_t>(length) < sizeof line)
        std::snprintf(line + length, sizeof line - length, ", about %.0f s left",
                      static_cast<double>(found - done) / rate);
    std::cerr << line << std::flush;
    shown = true;
}

void Progress::Say(const std::string& line)
{
    if (shown)
        std::cerr << kClearLine;
    shown = false;
    std::cerr << line << '\n' << std::flush;
}

void Progress::Finish()
{
    if (shown)
        std::cerr << kClearLine << std::flush;
    shown = false;
}
