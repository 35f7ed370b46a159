// One ._ file's answer from a decoding process: that it is no header, or a header's plan, gathered until
// it is complete, then checked and restored onto the companion's copy as Forkmend's restoring process
// restores a container onto its output: the Finder info, the resource fork, the attributes and the
// dates. The companion keeps its own contents: a header's data fork, which macOS never writes, is
// checked and left. Before anything is restored, the run says whether the companion can take it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "WorkerPool.hpp"

class HeaderRestore : public Job {
public:
    // size: the header's, as this process measured it; companion: its copy, to restore onto; refusal:
    // why the companion cannot take the header, "" when it can.
    HeaderRestore(uint64_t size, const std::string& companion, std::function<std::string()> refusal);

    bool Take(uint8_t kind, const std::string& bytes) override;
    void Fail(const std::string& line) override;

    bool header = true;     // false: an ordinary file
    bool restorable = true; // false: refused before anything was restored (message says why)
    int status = 0;         // as Forkmend's exit status: 0, 243-255
    std::string message;    // Forkmend's line without "ERROR: "; empty on success

    // The run's own record of the header: where it lies, what it describes, as it was examined.
    std::string path;
    std::string onto;
    struct stat examined = {};

private:
    bool finish(int forkmendStatus, const std::string& line);
    void restore();

    uint64_t size;
    std::string companion;
    std::function<std::string()> refusal;
    std::vector<std::pair<uint8_t, std::string>> plan;
    uint64_t planBytes = 0;
};
