// run_cost <program> <input> <scratch folder>: runs "<program> <input> report.xml" in the scratch folder
// (which must be empty, and is emptied after), the input's path made absolute, and prints what the run
// cost: user and system CPU time in microseconds, peak resident size in KiB, and the exit status (-1 when
// a signal ended it).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "FolderSetUp.hpp"
#include "ProgramRunner.hpp"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: run_cost <program> <input> <scratch folder>\n";
        return 2;
    }
    const std::string scratch = argv[3];
    // A script (such as bench/exempi-x.sh) cannot be run from its descriptor, as programs are: a shell runs
    // it by its path.
    char start[2] = {};
    std::ifstream(argv[1]).read(start, 2);
    const bool script = start[0] == '#' && start[1] == '!';
    const RunResult result = RunProgram(argv[1], {std::filesystem::absolute(argv[2]).string(), scratch + "/report.xml"},
                                        scratch, script ? Shell("exec \"$@\"") : RunOptions());
    std::remove((scratch + "/report.xml").c_str());
    std::cout << static_cast<long long>(result.cpuSeconds * 1e6) << "\t" << result.peakResidentKiB << "\t"
              << result.exitStatus << "\n";
    return 0;
}
