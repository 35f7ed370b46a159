// run_cost <program> <input> <scratch folder>: runs "<program> <input> report.xml" in the scratch folder
// (which must be empty, and is emptied after), the input's path made absolute, and prints what the run
// cost: user and system CPU time in microseconds, peak resident size in KiB, and the exit status (-1 when
// a signal ended it).

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "ProgramRunner.hpp"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: run_cost <program> <input> <scratch folder>\n";
        return 2;
    }
    const std::string scratch = argv[3];
    const RunResult result = RunProgram(argv[1], {std::filesystem::absolute(argv[2]).string(), scratch + "/report.xml"}, scratch);
    std::remove((scratch + "/report.xml").c_str());
    std::cout << static_cast<long long>(result.cpuSeconds * 1e6) << "\t" << result.peakResidentKiB << "\t"
              << result.exitStatus << "\n";
    return 0;
}
