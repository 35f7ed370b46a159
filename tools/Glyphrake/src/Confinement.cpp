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

void ConfineBeforeReading(const FileRules& readable, const std::string& reportPath)
{
    limitMemory();
    FileRules files = readable;
    files.createsIn = FolderOf(reportPath);
    RestrictFiles(files);
    FilterSystemCalls({.opensForReading = true, .createsFiles = true});
}

void ConfineAfterCreating(const FileRules& readable)
{
    RestrictFiles(readable);
    FilterSystemCalls({.opensForReading = true});
}
