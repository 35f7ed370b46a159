#include "Confinement.hpp"

#include <sys/resource.h>

#include "FileRules.hpp"
#include "SystemCallFilter.hpp"

namespace {

// AddressSanitizer reserves terabytes of address space for itself: its build has no ceiling.
void limitMemory()
{
#if !defined(__SANITIZE_ADDRESS__)
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur > kMemoryCeiling) {
        limit.rlim_cur = kMemoryCeiling;
        setrlimit(RLIMIT_AS, &limit);
    }
#endif
}

} // namespace

void ConfineParser(const FileRules& readable, int channel)
{
    limitMemory();
    RestrictFiles(readable);
    FilterSystemCalls({.opensForReading = true, .writes = false, .channel = channel});
}

void ConfineWriter(const std::string& reportPath, int channel)
{
    RestrictFiles({.createsIn = FolderOf(reportPath)});
    FilterSystemCalls({.createsFiles = true, .channel = channel, .waitsForChild = true});
}

void ConfineAfterCreating(int channel)
{
    RestrictFiles({});
    FilterSystemCalls({.channel = channel, .waitsForChild = true});
}
