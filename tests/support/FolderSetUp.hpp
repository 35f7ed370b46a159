// Steps that prepare a test's fresh folder before a program runs in it, and the run options used with them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ProgramRunner.hpp"

using SetUp = std::function<void(const std::string& folder)>;

SetUp Nothing();
SetUp Both(SetUp first, SetUp second);
SetUp Write(const std::string& name, const std::string& bytes);
// Writes what make returns, made only when the row runs: a large or slow fixture then costs nothing to
// the other rows of the test binary, which all build the table of cases as it starts.
SetUp WriteMade(const std::string& name, std::function<std::string()> make);
SetUp Folder(const std::string& name, mode_t mode = 0755);
// Writes each file at its relative path, making the folders on the way that are not there yet.
SetUp Files(const std::vector<std::pair<std::string, std::string>>& pathsAndBytes);
SetUp Fifo(const std::string& name);
SetUp Mode(const std::string& name, mode_t mode);
SetUp Link(const std::string& target, const std::string& name);

RunOptions AsNobody();
RunOptions FileSizeLimit(long long bytes);
RunOptions Shell(const std::string& commandLine);   // see RunOptions::shell
// The program runs with the fault shim preloaded: the nth use of each call named in calls (separated
// by commas: futimens, close, fclose, fsetxattr, write, copy_file_range, read) fails with the error
// named (EIO, ENOSPC, ...); every other call passes through. See FaultShim.c.
RunOptions FailingCall(const std::string& calls, int nth, const std::string& errorName);
// The program runs with the attacker shim preloaded, configured by the "ATTACK_...=value" entries given
// (see AttackerShim.c).
RunOptions Attacked(const std::vector<std::string>& settings);
