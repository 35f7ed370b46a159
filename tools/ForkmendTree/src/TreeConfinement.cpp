/*
 * Confines the calling process in two steps: path rules naming the input folder as readable and
 * the output folder for creation, then a system call filter.
 */
#include "TreeConfinement.hpp"

#include "FileRules.hpp"
#include "SystemCallFilter.hpp"

void ConfineRestorer(const std::string& inputFolder, const std::string& outputFolder)
{
    RestrictFiles({.readableFolders = {inputFolder},
                   .createsIn = outputFolder,
                   .foldersToo = true,
                   .linksToo = true,
                   .readsBack = true,
                   .forksAfter = true});
    // Any channel is allowed here, where DecodeHeaders names its single one.
    FilterSystemCalls({.opensForReading = true,
                       .createsFiles = true,
                       .setsAttributes = true,
                       .anyChannel = true,
                       .makesFolders = true,
                       .startsParsers = true,
                       .copiesFiles = true});
}
