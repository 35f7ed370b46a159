// What the rows of the tree programs share: the escaping of their tables' fields, status.tsv read without
// its seconds column, the check that a run left no process behind, a file's extended attributes, and a
// fixture that gives each row a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// What a field of the tables holds for a text: backslash, tab and newline escaped, then every byte a
// terminal would act on (controls, C1 controls, bytes that are not UTF-8) as \ooo.
std::string TableField(const std::string& text);

// status.tsv's lines without the seconds column (the second), which alone may differ from run to run.
std::vector<std::string> StatusLines(const std::string& path);

// A test failure when a process whose command line names the folder is still there after a few seconds;
// such processes are then killed.
void ExpectNoProcessLeft(const std::string& folder);

// Every extended attribute of the entry itself (a link's own, not its target's), by stored name.
std::map<std::string, std::string> ExtendedAttributes(const std::string& path);

// The attacker shim's moves that every confined process of a tree program must refuse (see AttackerShim.c).
extern const std::vector<std::string> kRefusedMoves;

// A socket bound at path, as a server leaves one in a folder; close the descriptor returned when done.
int BoundSocket(const std::string& path);

// A fresh folder for each row, holding in/ (the tree, made), out/ (the output, not made) and scratch/ (for
// the row's own files); at the end no process of the run may be left, and the folder is removed.
class TreeFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string folder, input, output, scratch;
};
