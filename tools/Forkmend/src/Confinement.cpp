/*
 * Each step restricts file access first, then installs a system call filter. Filters add up, so
 * the restoring process can drop file creation later but could never regain it.
 */
#include "Confinement.hpp"

#include "FileRules.hpp"
#include "SystemCallFilter.hpp"

void ConfineDecoder(int channel)
{
    RestrictFiles({});
    FilterSystemCalls({.writes = false, .channel = channel});
}

void ConfineBeforeCreating(const std::string& outputPath, int channel)
{
    RestrictFiles({.createsIn = FolderOf(outputPath)});
    FilterSystemCalls({.createsFiles = true, .setsAttributes = true, .channel = channel, .waitsForChild = true});
}

void ConfineAfterCreating(int output, int channel)
{
    RestrictFiles({});
    FilterSystemCalls({.setsAttributes = true, .attributesOnly = output, .channel = channel, .waitsForChild = true});
}
