// GlyphrakeTree's parser process: it starts the toolkit once, confines itself to reading the input
// folder's tree and sending messages, then reads one document after another, each as Glyphrake's parser
// reads it, for as long as the writing process sends paths (kDocument).
#pragma once

#include <cstddef>
#include <string>

// The documents a parser is sent ahead of its answers: with that many waiting in its channel it seldom
// runs dry while the process that writes the reports waits for a CPU, and seldom sleeps.
constexpr size_t kDocumentsAhead = 64;

// The process's exit status: 0 when the writing process closed the channel, or memory ran out.
int ReadDocuments(const std::string& inputFolder, int channel);
