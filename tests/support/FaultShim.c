// A library for LD_PRELOAD that makes a libc call fail on its n-th use, so the end-to-end rows can
// reach the error roads that only a refusing system takes (a disk that fills up, a close that reports
// a lost write, a file system that refuses a time or an attribute). Configured by the environment:
//
//   FAULT_CALL   the call to fail, or several separated by commas (each counted on its own):
//                futimens, close (of a regular file open for writing), fclose, fsetxattr, write,
//                copy_file_range, read, pthread_mutex_init
//   FAULT_NTH    which use of it fails, 1 for the first (default 1); every other use passes through
//   FAULT_ERRNO  the error it fails with, by name: EIO, ENOSPC, EDQUOT, EFBIG, E2BIG, ENOTSUP, EXDEV,
//                ENOSYS, EPERM, EACCES, EROFS
//
// Only calls made through the dynamic linker are seen: the C library's own internal calls (stdio's
// writes to the console, for example) are not counted.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NextDefinition.h"

static int errnoNamed(const char* name)
{
    static const struct {
        const char* name;
        int value;
    } known[] = {{"EIO", EIO},     {"ENOSPC", ENOSPC},   {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},
                 {"E2BIG", E2BIG}, {"ENOTSUP", ENOTSUP}, {"EXDEV", EXDEV},   {"ENOSYS", ENOSYS},
                 {"EPERM", EPERM}, {"EACCES", EACCES},   {"EROFS", EROFS}};
    for (size_t i = 0; i < sizeof known / sizeof known[0]; ++i) {
        if (name != NULL && strcmp(name, known[i].name) == 0)
            return known[i].value;
    }
    // A row that names no known error is a mistake in the row: say so instead of guessing.
    fprintf(stderr, "fault shim: unknown FAULT_ERRNO '%s'\n", name ? name : "");
    abort();
}

// Whether name is one of the comma-separated calls in list.
static int listed(const char* list, const char* name)
{
    const size_t length = strlen(name);
    for (const char* at = list;; ++at) {
        if (strncmp(at, name, length) == 0 && (at[length] == ',' || at[length] == '\0'))
            return 1;
        at = strchr(at, ',');
        if (at == NULL)
            return 0;
    }
}

// Counts this use of the call when it is named, and says whether this is the use that fails (errno set).
static int failsNow(const char* name, int* uses)
{
    const char* calls = getenv("FAULT_CALL");
    if (calls == NULL || !listed(calls, name))
        return 0;
    const char* nth = getenv("FAULT_NTH");
    const int failing = nth != NULL ? atoi(nth) : 1;
    if (__atomic_add_fetch(uses, 1, __ATOMIC_SEQ_CST) != failing)
        return 0;
    errno = errnoNamed(getenv("FAULT_ERRNO"));
    return 1;
}

static void* real(const char* name)
{
    return nextDefinition("fault shim", name);
}

int futimens(int descriptor, const struct timespec times[2])
{
    static int uses;
    if (failsNow("futimens", &uses))
        return -1;
    return ((int (*)(int, const struct timespec*))real("futimens"))(descriptor, times);
}

int fsetxattr(int descriptor, const char* name, const void* value, size_t size, int flags)
{
    static int uses;
    if (failsNow("fsetxattr", &uses))
        return -1;
    return ((int (*)(int, const char*, const void*, size_t, int))real("fsetxattr"))(descriptor, name, value, size,
                                                                                     flags);
}

ssize_t write(int descriptor, const void* bytes, size_t count)
{
    static int uses;
    if (failsNow("write", &uses))
        return -1;
    return ((ssize_t(*)(int, const void*, size_t))real("write"))(descriptor, bytes, count);
}

ssize_t read(int descriptor, void* into, size_t count)
{
    static int uses;
    if (failsNow("read", &uses))
        return -1;
    return ((ssize_t(*)(int, void*, size_t))real("read"))(descriptor, into, count);
}

ssize_t copy_file_range(int input, off64_t* inputOffset, int output, off64_t* outputOffset, size_t length,
                        unsigned int flags)
{
    static int uses;
    if (failsNow("copy_file_range", &uses))
        return -1;
    return ((ssize_t(*)(int, off64_t*, int, off64_t*, size_t, unsigned int))real("copy_file_range"))(
        input, inputOffset, output, outputOffset, length, flags);
}

// A failing close still releases the descriptor (as Linux does when it reports a lost write), so the
// real call is made first and its success then reported as the failure.
// Only closes of regular files open for writing count: those that can report a lost write. (A program
// also closes descriptors of other kinds, such as the ones it sets its confinement up with.)
static int writableFile(int descriptor)
{
    struct stat status;
    const int flags = fcntl(descriptor, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && !(flags & O_PATH) && fstat(descriptor, &status) == 0 &&
           S_ISREG(status.st_mode);
}

int close(int descriptor)
{
    static int uses;
    const int counted = writableFile(descriptor);
    const int closed = ((int (*)(int))real("close"))(descriptor);
    if (counted && failsNow("close", &uses))
        return -1;
    return closed;
}

int fclose(FILE* stream)
{
    static int uses;
    const int closed = ((int (*)(FILE*))real("fclose"))(stream);
    if (failsNow("fclose", &uses))
        return EOF;
    return closed;
}

// The toolkit creates its locks as it starts: a failing one is how its start-up fails.
int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes)
{
    static int uses;
    if (failsNow("pthread_mutex_init", &uses))
        return errno;
    return ((int (*)(pthread_mutex_t*, const pthread_mutexattr_t*))real("pthread_mutex_init"))(mutex, attributes);
}
