/*
 * Confines the calling process in two steps, first by which folders it may read and create in,
 * then by which kinds of system calls it may make.
 */
#include "TreeConfinement.hpp"

#include "FileRules.hpp"
#include "SystemCallFilter.hpp"

void ConfineTreeWriter(const std::string& inputFolder, const std::string& outputFolder)
{
    RestrictFiles(
        {.readableFolders = {inputFolder}, .createsIn = outputFolder, .foldersToo = true, .forksAfter = true});
    FilterSystemCalls({.opensForReading = true,
                       .createsFiles = true,
                       .anyChannel = true,
                       .makesFolders = true,
                       .startsParsers = true});
}
