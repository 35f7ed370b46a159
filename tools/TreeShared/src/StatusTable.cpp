/*
 * Writes a tab-separated table in the order entries were added, though they may finish in another.
 * Add queues a line and returns its number, At reaches it by that number while it waits, and
 * WriteFinished empties the window from the head.
 */
#include "StatusTable.hpp"

#include <cstdio>

#include "TableField.hpp"

bool StatusTable::Create(const std::string& path, const std::string& entryColumn, bool onto)
{
    withOnto = onto;
    // With noreplace the open fails if the file already exists.
    table.open(path, std::ios::out | std::ios::noreplace);
    table << "status\tseconds\t" << entryColumn << (withOnto ? "\tonto" : "") << "\tmessage\n";
    return static_cast<bool>(table);
}

size_t StatusTable::Add(EntryLine line)
{
    window.push_back(std::move(line));
    return first + window.size() - 1;
}

void StatusTable::WriteFinished(const std::function<void(size_t number, const EntryLine&)>& shown, bool all)
{
    // An unfinished head holds back finished entries behind it, unless all is set.
    while (!window.empty() && (window.front().done || all)) {
        const EntryLine& line = window.front();
        if (line.done) {
            char seconds[32] = "-";
            if (line.seconds >= 0)
                std::snprintf(seconds, sizeof seconds, "%.3f", line.seconds);
            table << TableField(line.status) << '\t' << seconds << '\t' << TableField(line.path) << '\t';
            if (withOnto)
                table << TableField(line.onto) << '\t';
            table << TableField(line.message) << '\n';
            shown(first, line);
        }
        // This ends the reference that shown was given.
        window.pop_front();
        ++first;
    }
}

bool StatusTable::Close()
{
    table.close();
    return static_cast<bool>(table);
}
