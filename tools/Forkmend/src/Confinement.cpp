#include "Confinement.hpp"

#include "FileRules.hpp"
#include "SystemCallFilter.hpp"

void ConfineBeforeDecoding(const std::string& outputPath)
{
    RestrictFiles({.createsIn = FolderOf(outputPath)});
    FilterSystemCalls({.createsFiles = true, .setsAttributes = true});
}

void ConfineAfterCreating(int output)
{
    RestrictFiles({});
    FilterSystemCalls({.setsAttributes = true, .attributesOnly = output});
}
