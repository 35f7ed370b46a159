// status.tsv: one line per entry of the tree, in the walk's order whatever order the parsers finish in.
// Entries wait in a window until every one before them is finished; the window is bounded by the caller.
#pragma once

#include <deque>
#include <fstream>
#include <functional>
#include <string>

struct EntryLine {
    std::string path;          // relative to the input folder
    std::string status;        // "0", "247"-"255", or "-" for an entry that is no document
    double seconds = -1;       // what the document took; below 0: none
    std::string message;
    bool done = false;
};

class StatusTable {
public:
    // Creates the table with its header line; false when it cannot be.
    bool Create(const std::string& path);
    // A new entry at the window's end; its number stays valid until it is written out.
    size_t Add(EntryLine line);
    EntryLine& At(size_t number) { return window[number - first]; }
    size_t Waiting() const { return window.size(); }
    // Writes out the finished entries at the window's head, calling shown for each. With all, the
    // unfinished ones are dropped and the finished ones after them written too.
    void WriteFinished(const std::function<void(const EntryLine&)>& shown, bool all = false);
    // False when the table could not be written in full.
    bool Close();

private:
    std::ofstream table;
    std::deque<EntryLine> window;
    size_t first = 0;   // the number of the window's head
};
