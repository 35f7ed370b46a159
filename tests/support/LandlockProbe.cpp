/*
 * Asks the kernel for its Landlock version, which creates no ruleset, and turns a refusal's errno
 * into the reason a row is skipped.
 */
#include "LandlockProbe.hpp"

#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string LandlockRefusal()
{
    if (syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 0)
        return "";
    return strerrorname_np(errno);
}

std::string LandlockSkipReason(const std::string& refusal)
{
    return "skipped: the kernel or the container refuses Landlock (" + refusal + ")";
}
