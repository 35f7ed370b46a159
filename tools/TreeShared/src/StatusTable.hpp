// status.tsv: one line per entry of the tree, in the walk's order whatever order the parsers finish in.
// Entries wait in a window until every one before them is finished; the window is bounded by the caller.
#pragma once

#include <deque>
#include <fstream>
#include <functional>
#include <string>

struct EntryLine {
    std::string path;          // relative to the input folder
    std::string status;        // the program's exit status for the entry, or "-" for one it skipped
    double seconds = -1;       // what the entry took; below 0: none
    std::string message;
    bool done = false;
    std::string onto = {};     // where the entry was applied, in a table that has the column
};

class StatusTable {
public:
    // Creates the table with its header line, "status seconds <entryColumn> [onto] message"; false when
    // it cannot be.
    bool Create(const std::string& path, const std::string& entryColumn, bool withOnto = false);
    // A new entry at the window's end; its number stays valid until it is written out.
    size_t Add(EntryLine line);
    EntryLine& At(size_t number) { return window[number - first]; }
    size_t Waiting() const { return window.size(); }
    // Writes out the finished entries at the window's head, calling shown with each one's number, in
    // order. With all, the unfinished ones are dropped and the finished ones after them written too.
    void WriteFinished(const std::function<void(size_t number, const EntryLine&)>& shown, bool all = false);
    // False when the table could not be written in full.
    bool Close();

private:
    std::ofstream table;
    bool withOnto = false;
    std::deque<EntryLine> window;
    size_t first = 0;   // the number of the window's head
};
