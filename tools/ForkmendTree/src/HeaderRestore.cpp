#include "HeaderRestore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Forkmend.hpp"
#include "HeaderDecoder.hpp"
#include "TreeCopy.hpp"

namespace {

// A plan carries the header's own bytes and a few for each step: beyond this it is not a plan.
constexpr uint64_t kPlanOverhead = 1 << 20;
constexpr size_t kMostSteps = 65536 + 8;

} // namespace

HeaderRestore::HeaderRestore(uint64_t size, const std::string& companion, std::function<std::string()> refusal)
    : size(size), companion(companion), refusal(std::move(refusal))
{
}

bool HeaderRestore::finish(int forkmendStatus, const std::string& line)
{
    status = forkmendStatus & 0xff;
    message = line;
    plan.clear();
    return true;
}

void HeaderRestore::Fail(const std::string& line)
{
    finish(-7, line);
}

bool HeaderRestore::Take(uint8_t kind, const std::string& bytes)
{
    if (kind == kNotAHeader && bytes.empty() && plan.empty()) {
        header = false;
        plan.emplace_back(kind, bytes);
        return false;
    }
    if (!header) {
        // Nothing but the end may follow.
        misbehaved = kind != kPlanOver;
        if (misbehaved)
            header = true;
        return finish(misbehaved ? -7 : 0, misbehaved ? "Failed to decode the file." : "");
    }
    if (kind != kPlanOver) {
        planBytes += bytes.size();
        if (planBytes > size + kPlanOverhead || plan.size() >= kMostSteps) {
            misbehaved = true;
            return finish(-7, "Failed to decode the file.");
        }
        plan.emplace_back(kind, bytes);
        return false;
    }
    if (const std::string why = refusal(); !why.empty()) {
        restorable = false;
        return finish(0, why);
    }
    restore();
    return true;
}

void HeaderRestore::restore()
{
    size_t next = 0;
    const PlanSource source = [&](uint8_t& kind, std::string& bytes) {
        if (next == plan.size())
            return false;
        kind = plan[next].first;
        bytes = std::move(plan[next].second);
        ++next;
        return true;
    };
    uint64_t offset = 0, length = 0;
    bool broken = false;
    std::string line;
    const int opening = TakeLayout(source, size, false, offset, length, broken, line);
    if (opening != 0) {
        misbehaved = broken;
        finish(opening, opening == -1 ? "Could not read the file." : line);
        return;
    }
    struct stat status;
    const int target = open(companion.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0 || fstat(target, &status) != 0) {
        finish(-8, std::string("failed to create output file.") + " (" + std::strerror(errno) + ")");
        if (target >= 0)
            close(target);
        return;
    }
    // A user's own file whose mode keeps even its owner from writing takes no user attribute: it is
    // opened up while they are set, as it was while it was copied.
    const bool openedUp = !RunsAsRoot() && (status.st_mode & S_IWUSR) == 0 &&
                          fchmod(target, (status.st_mode & 07777) | S_IWUSR) == 0;
    const int restored = RestoreMetadata(target, source, line);
    if (openedUp)
        fchmod(target, status.st_mode & 07777);
    close(target);
    misbehaved = restored == -7;
    finish(restored, line);
}
