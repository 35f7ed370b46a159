#include "TreeCopy.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr size_t kBlock = 1 << 20;

std::string failed(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    operator int() const { return descriptor; }
    // Closes it now: a failed close is a failed write.
    bool Close()
    {
        const int closing = descriptor;
        descriptor = -1;
        return close(closing) == 0;
    }

private:
    int descriptor;
};

// Input file systems that refused to share extents with the copy: not asked again (the copy's file system
// is the same for the whole run).
std::set<dev_t> notCloning;

// The contents, as far as the walk measured them: a clone of the extents where the file system shares
// them, else the kernel's copy, else reads and writes (a file system that has neither, or a kernel
// without them). False when they could not all be written; copied: how many were.
bool copyContents(int in, int out, const struct stat& status, uint64_t& copied)
{
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    copied = 0;
    if (!notCloning.contains(status.st_dev)) {
        if (ioctl(out, FICLONE, in) == 0) {
            copied = size;
            return true;
        }
        if (errno == EOPNOTSUPP || errno == EXDEV || errno == EINVAL || errno == ENOTTY)
            notCloning.insert(status.st_dev);
    }
    while (copied < size) {
        const ssize_t moved = copy_file_range(in, nullptr, out, nullptr, size - copied, 0);
        if (moved <= 0)
            break;
        copied += static_cast<uint64_t>(moved);
    }
    if (copied == size)
        return true;
    // The kernel's copy left both offsets at copied; a file that shrank since it was examined ends early.
    std::vector<char> block(kBlock);
    while (copied < size) {
        const ssize_t got = read(in, block.data(), std::min<uint64_t>(block.size(), size - copied));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t at = 0; at < got;) {
            const ssize_t written = write(out, block.data() + at, static_cast<size_t>(got - at));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            at += written;
        }
        copied += static_cast<uint64_t>(got);
    }
    return true;
}

// Every extended attribute of in onto out. Those of the user namespace must arrive; the others (ACLs,
// security labels, trusted ones) as far as the file system and this user's rights allow, as cp does.
std::string copyAttributes(int in, int out)
{
    std::vector<char> names(4096);
    ssize_t length;
    while ((length = flistxattr(in, names.data(), names.size())) < 0 && errno == ERANGE)
        names.resize(names.size() * 4);
    if (length < 0)
        return errno == ENOTSUP ? "" : failed("its attributes cannot be listed");
    std::vector<char> value(4096);
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        ssize_t size;
        while ((size = fgetxattr(in, name, value.data(), value.size())) < 0 && errno == ERANGE)
            value.resize(value.size() * 4);
        const bool user = std::strncmp(name, "user.", 5) == 0;
        if (size < 0 || fsetxattr(out, name, value.data(), static_cast<size_t>(size), 0) != 0) {
            if (user)
                return failed(std::string("its attribute ") + name + " cannot be copied");
        }
    }
    return "";
}

// Owner (as root), mode and times, in that order: a change of owner clears the set-user-ID bits.
std::string copyStatus(int out, const struct stat& status)
{
    if (RunsAsRoot() && fchown(out, status.st_uid, status.st_gid) != 0)
        return failed("its owner cannot be set");
    if (fchmod(out, status.st_mode & 07777) != 0)
        return failed("its mode cannot be set");
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (futimens(out, times) != 0)
        return failed("its times cannot be set");
    return "";
}

} // namespace

bool RunsAsRoot()
{
    static const bool root = geteuid() == 0;
    return root;
}

std::string CopyFile(const std::string& from, const struct stat& status, const std::string& to, uint64_t& bytes)
{
    bytes = 0;
    const Descriptor in(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in < 0)
        return failed("cannot be read");
    Descriptor out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out < 0)
        return failed("could not be created");
    if (!copyContents(in, out, status, bytes))
        return failed("could not be copied");
    std::string problem = copyAttributes(in, out);
    if (problem.empty())
        problem = copyStatus(out, status);
    if (!out.Close() && problem.empty())
        problem = failed("could not be copied");
    return problem;
}

std::string CopyLink(const std::string& from, const std::string& to)
{
    std::vector<char> target(4096);
    ssize_t length;
    while ((length = readlink(from.c_str(), target.data(), target.size())) >= static_cast<ssize_t>(target.size()))
        target.resize(target.size() * 4);
    if (length < 0)
        return failed("cannot be read");
    if (symlink(std::string(target.data(), static_cast<size_t>(length)).c_str(), to.c_str()) != 0)
        return failed("could not be created");
    return "";
}

std::string MakeFolder(const std::string& to)
{
    return mkdir(to.c_str(), 0700) == 0 ? "" : failed("could not be made");
}

std::string FinishFolder(const std::string& from, const struct stat& status, const std::string& to)
{
    const Descriptor in(open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const Descriptor out(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (out < 0)
        return failed("could not be finished");
    std::string problem = in >= 0 ? copyAttributes(in, out) : "";
    if (problem.empty())
        problem = copyStatus(out, status);
    return problem;
}

void RestoreFolderTimes(const std::string& from, const std::string& to)
{
    struct stat status;
    const Descriptor out(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (out < 0 || lstat(from.c_str(), &status) != 0)
        return;
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    futimens(out, times);
}
