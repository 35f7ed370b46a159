// What GlyphrakeTree's writing process may do once its output folder exists and its parsers run. It
// lists the input tree and creates files and folders beneath the output folder only; it runs no program,
// opens no socket of its own (a parser's channel is an unnamed pair), and traces no process. It still
// forks, to replace a parser, and may send SIGKILL, to stop one. A parser it forks inherits all this
// and narrows it to its own rights (TreeParser.hpp): the input tree's files are therefore readable here
// too, since a process cannot hand its child a right it does not hold itself.
#pragma once

#include <string>

void ConfineTreeWriter(const std::string& inputFolder, const std::string& outputFolder);
