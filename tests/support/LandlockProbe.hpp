// Whether this kernel, or the container around it, lets a process confine itself with Landlock. Where it
// does not, the programs run on with their system-call filter alone, which cannot keep a process that may
// open files by path from reading beside its input or creating beside its output: the rows of those moves
// are then skipped, with the reason.
#pragma once

#include <string>

// Why Landlock cannot confine a process here (the errno's name: ENOSYS or EOPNOTSUPP from a kernel
// without it, EPERM from a container's system-call filter), or "" when it can.
std::string LandlockRefusal();

// The line a skipped row gives.
std::string LandlockSkipReason(const std::string& refusal);
