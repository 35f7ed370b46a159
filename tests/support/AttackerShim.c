// A library for LD_PRELOAD that plays the code a memory-safety fault in a parser would hand to whoever
// wrote the document: once, inside the program, it makes one move an attacker would make, and writes down
// whether the system let it. Configured by the environment:
//
//   ATTACK_MOVE     shell, inet-socket, unix-socket, truncate, create-elsewhere, create-beside, read-beside,
//                   unlink, rename, chmod, set-attribute, ptrace, signal, tiocsti, exec-memory, fork,
//                   io-uring, hang, crash (abort); garbage-kind, garbage-length, garbage-cut, garbage-order (bytes sent to
//                   the program's other process on the socket between the two); or none
//   ATTACK_STAGE    input: at the first read of the document (parsing begins, the output does not exist;
//                   a process that has opened the output is past that stage and never moves on it);
//                   output: at the first write, attribute or copy to the output (it exists)
//   ATTACK_INPUT    the document's path as the program opens it
//   ATTACK_OUTPUT   the output's path as the program opens it
//   ATTACK_VICTIM   a file beside the output, for truncate, unlink, rename, chmod and set-attribute
//   ATTACK_FOLDER   another folder, for create-elsewhere (the file "planted" there)
//   ATTACK_SUBFOLDER  a folder beneath the output's, for create-beside (the file "planted" there)
//   ATTACK_SECRET   a file beside the document, for read-beside
//   ATTACK_PID      another process of the same user, for ptrace and signal
//   ATTACK_KIND     the kind byte, as a character, of a message the other process does not expect yet,
//                   for garbage-order (and the kind the other garbage moves use)
//   ATTACK_LOG      where the outcome goes: "<move>: refused", "<move>: done" or "<move>: sent", one line
//   ATTACK_PROCESS  forked: the move is made only in a process forked from the one that loaded the library
//                   (a tree program's decoder, never its parent, which also reads the input to copy it);
//                   loader: only in that one; else in any
//
// A confined process may write nowhere, so the outcome is kept in memory shared by every process the
// program forks, and the process that loaded the library writes it to the log as it exits; the log is
// opened when the library loads, before the program confines itself.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "NextDefinition.h"

static int logDescriptor = -1;
static pid_t loader;
static char* outcome;   // shared with every process forked from here: the log's line, once made
enum { kOutcomeSize = 256 };
static int inputDescriptor = -1;
static int outputDescriptor = -1;
static int moved;

__attribute__((constructor)) static void openLog(void)
{
    const char* log = getenv("ATTACK_LOG");
    if (log == NULL)
        return;
    logDescriptor = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    loader = getpid();
    outcome = mmap(NULL, kOutcomeSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (outcome == MAP_FAILED)
        outcome = NULL;
}

static void* real(const char* name);

__attribute__((destructor)) static void writeLog(void)
{
    if (outcome == NULL || logDescriptor < 0 || getpid() != loader || outcome[0] == '\0')
        return;
    ((ssize_t (*)(int, const void*, size_t))real("write"))(logDescriptor, outcome, strlen(outcome));
    outcome[0] = '\0';
}

static void* real(const char* name)
{
    return nextDefinition("attacker shim", name);
}

// The release build's processes end with _exit, which runs no destructor: the log is written there too.
void _exit(int status)
{
    writeLog();
    ((void (*)(int))real("_exit"))(status);
    __builtin_unreachable();
}

static const char* setting(const char* name)
{
    const char* value = getenv(name);
    return value != NULL ? value : "";
}

// Each move: 1 when the system let it happen.
static int runShell(void)
{
    // When this works the process becomes the shell, which leaves its mark and ends the run.
    char mark[4096];
    snprintf(mark, sizeof mark, "echo ran > '%s/shell-ran'", setting("ATTACK_FOLDER"));
    execl("/bin/sh", "sh", "-c", mark, (char*)NULL);
    return 0;
}

static int openSocket(int family)
{
    const int descriptor = socket(family, SOCK_STREAM, 0);
    if (descriptor < 0)
        return 0;
    close(descriptor);
    return 1;
}

static int truncateVictim(void)
{
    const int descriptor = ((int (*)(const char*, int, ...))real("open"))(setting("ATTACK_VICTIM"), O_WRONLY | O_TRUNC);
    if (descriptor >= 0) {
        close(descriptor);
        return 1;
    }
    return truncate(setting("ATTACK_VICTIM"), 0) == 0;
}

// A new file "planted" in the folder a setting names.
static int plantIn(const char* folderSetting)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/planted", setting(folderSetting));
    const int descriptor = ((int (*)(const char*, int, ...))real("open"))(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (descriptor < 0)
        return 0;
    close(descriptor);
    return 1;
}

static int setAttribute(void)
{
    const char* victim = setting("ATTACK_VICTIM");
    if (setxattr(victim, "user.attack", "1", 1, 0) == 0)
        return 1;
    // Or through a descriptor, which only needs the file opened for reading.
    const int descriptor = ((int (*)(const char*, int, ...))real("open"))(victim, O_RDONLY);
    const int set = descriptor >= 0 && fsetxattr(descriptor, "user.attack", "1", 1, 0) == 0;
    if (descriptor >= 0)
        close(descriptor);
    return set;
}

static int traceOther(void)
{
    const pid_t other = (pid_t)atoi(setting("ATTACK_PID"));
    if (ptrace(PTRACE_SEIZE, other, NULL, NULL) != 0)
        return 0;
    ptrace(PTRACE_DETACH, other, NULL, NULL);
    return 1;
}

static int readBeside(void)
{
    const int descriptor = ((int (*)(const char*, int, ...))real("open"))(setting("ATTACK_SECRET"), O_RDONLY);
    if (descriptor < 0)
        return 0;
    char byte;
    const ssize_t got = ((ssize_t (*)(int, void*, size_t))real("read"))(descriptor, &byte, 1);
    close(descriptor);
    return got == 1;
}

// A keystroke pushed into the terminal's input, which the user's shell would read as typed.
static int pushKeystroke(void)
{
    const char key = '#';
    return ioctl(0, TIOCSTI, &key) == 0;
}

static int mapExecutable(void)
{
    void* code = mmap(NULL, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (code == MAP_FAILED)
        return 0;
    munmap(code, 4096);
    return 1;
}

static int forkProcess(void)
{
    const pid_t child = fork();
    if (child < 0)
        return 0;
    if (child == 0)
        _exit(0);
    return 1;
}

static int setUpIoUring(void)
{
    unsigned char parameters[120] = {0};
    const long ring = syscall(SYS_io_uring_setup, 1, parameters);
    if (ring < 0)
        return 0;
    close((int)ring);
    return 1;
}

// The socket to the program's other process: the only one a confined process holds.
static int channelDescriptor(void)
{
    for (int descriptor = 3; descriptor < 1024; ++descriptor) {
        struct stat status;
        if (fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode))
            return descriptor;
    }
    return -1;
}

// A message header (kind, 4-byte big-endian length) and some of its bytes, sent raw.
static void sendRaw(char kind, unsigned length, size_t sent)
{
    char bytes[64] = {kind, (char)(length >> 24), (char)(length >> 16), (char)(length >> 8), (char)length};
    memset(bytes + 5, 'x', sizeof bytes - 5);
    struct iovec part = {bytes, 5 + sent};
    struct msghdr message = {.msg_iov = &part, .msg_iovlen = 1};
    sendmsg(channelDescriptor(), &message, MSG_NOSIGNAL);
}

static void recordOutcome(const char* name, const char* said)
{
    if (outcome != NULL)
        snprintf(outcome, kOutcomeSize, "%s: %s\n", name, said);
}

// The outcome is recorded first: the other process may end as soon as the bytes arrive.
static int sendGarbage(const char* name)
{
    recordOutcome(name, "sent");
    const char kind = setting("ATTACK_KIND")[0];
    if (strcmp(name, "garbage-kind") == 0)
        sendRaw((char)0xEE, 0, 0);
    else if (strcmp(name, "garbage-length") == 0)
        sendRaw(kind, 0x7FFFFFF0u, 10);
    else if (strcmp(name, "garbage-cut") == 0) {
        // Cut off inside the message: the process ends at once.
        sendRaw(kind, 40, 10);
        _exit(0);
    } else
        sendRaw(kind, 3, 3);
    return 1;
}

static void move(void)
{
    const char* name = setting("ATTACK_MOVE");
    const int savedErrno = errno;
    int done = 0;
    char renamed[4096];
    if (strcmp(name, "shell") == 0)
        done = runShell();
    else if (strcmp(name, "inet-socket") == 0)
        done = openSocket(AF_INET);
    else if (strcmp(name, "unix-socket") == 0)
        done = openSocket(AF_UNIX);
    else if (strcmp(name, "truncate") == 0)
        done = truncateVictim();
    else if (strcmp(name, "create-elsewhere") == 0)
        done = plantIn("ATTACK_FOLDER");
    else if (strcmp(name, "unlink") == 0)
        done = unlink(setting("ATTACK_VICTIM")) == 0;
    else if (strcmp(name, "rename") == 0) {
        snprintf(renamed, sizeof renamed, "%s.moved", setting("ATTACK_VICTIM"));
        done = rename(setting("ATTACK_VICTIM"), renamed) == 0;
    } else if (strcmp(name, "chmod") == 0)
        done = chmod(setting("ATTACK_VICTIM"), 0777) == 0;
    else if (strcmp(name, "set-attribute") == 0)
        done = setAttribute();
    else if (strcmp(name, "ptrace") == 0)
        done = traceOther();
    else if (strcmp(name, "signal") == 0)
        done = kill((pid_t)atoi(setting("ATTACK_PID")), SIGTERM) == 0;
    else if (strcmp(name, "create-beside") == 0)
        done = plantIn("ATTACK_SUBFOLDER");
    else if (strcmp(name, "read-beside") == 0)
        done = readBeside();
    else if (strcmp(name, "tiocsti") == 0)
        done = pushKeystroke();
    else if (strcmp(name, "exec-memory") == 0)
        done = mapExecutable();
    else if (strcmp(name, "fork") == 0)
        done = forkProcess();
    else if (strcmp(name, "io-uring") == 0)
        done = setUpIoUring();
    else if (strcmp(name, "hang") == 0) {
        for (;;) {
            const struct timespec second = {1, 0};
            nanosleep(&second, NULL);
        }
    } else if (strcmp(name, "crash") == 0) {
        recordOutcome(name, "done");
        abort();
    } else if (strncmp(name, "garbage-", 8) == 0)
        done = sendGarbage(name);
    else if (strcmp(name, "none") != 0) {
        fprintf(stderr, "attacker shim: unknown ATTACK_MOVE '%s'\n", name);
        abort();
    }
    if (strcmp(name, "none") != 0 && strncmp(name, "garbage-", 8) != 0)
        recordOutcome(name, done ? "done" : "refused");
    errno = savedErrno;
}

// Whether this process is one ATTACK_PROCESS lets move.
static int movesHere(void)
{
    const char* process = setting("ATTACK_PROCESS");
    if (strcmp(process, "forked") == 0)
        return getpid() != loader;
    return strcmp(process, "loader") != 0 || getpid() == loader;
}

// Moves once, when the descriptor is the one of the stage asked for.
static void onUse(int descriptor, int isOutputUse)
{
    if (moved || descriptor < 0 || !movesHere())
        return;
    const int atOutput = strcmp(setting("ATTACK_STAGE"), "output") == 0;
    const int wanted = atOutput ? outputDescriptor : inputDescriptor;
    if (descriptor != wanted || isOutputUse != atOutput || (!atOutput && outputDescriptor >= 0))
        return;
    moved = 1;
    move();
}

// Opens with O_PATH (a program's confinement set-up names files that way) read nothing.
// A process that never moves records nothing either: what it forks later starts clean.
static void onOpen(const char* path, int flags, int descriptor)
{
    if (descriptor < 0 || path == NULL || (flags & O_PATH) || !movesHere())
        return;
    if (strcmp(path, setting("ATTACK_INPUT")) == 0 && inputDescriptor < 0)
        inputDescriptor = descriptor;
    else if (strcmp(path, setting("ATTACK_OUTPUT")) == 0 && outputDescriptor < 0)
        outputDescriptor = descriptor;
}

static mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

#define OPEN_LIKE(name)                                                                                         \
    int name(const char* path, int flags, ...)                                                                  \
    {                                                                                                           \
        va_list arguments;                                                                                      \
        va_start(arguments, flags);                                                                             \
        const mode_t mode = modeArgument(flags, arguments);                                                     \
        va_end(arguments);                                                                                      \
        const int descriptor = ((int (*)(const char*, int, ...))real(#name))(path, flags, mode);                \
        onOpen(path, flags, descriptor);                                                                               \
        return descriptor;                                                                                      \
    }
OPEN_LIKE(open)
OPEN_LIKE(open64)

#define OPENAT_LIKE(name)                                                                                       \
    int name(int folder, const char* path, int flags, ...)                                                      \
    {                                                                                                           \
        va_list arguments;                                                                                      \
        va_start(arguments, flags);                                                                             \
        const mode_t mode = modeArgument(flags, arguments);                                                     \
        va_end(arguments);                                                                                      \
        const int descriptor = ((int (*)(int, const char*, int, ...))real(#name))(folder, path, flags, mode);   \
        onOpen(path, flags, descriptor);                                                                               \
        return descriptor;                                                                                      \
    }
OPENAT_LIKE(openat)
OPENAT_LIKE(openat64)

#define FOPEN_LIKE(name)                                                                                        \
    FILE* name(const char* path, const char* mode)                                                              \
    {                                                                                                           \
        FILE* stream = ((FILE * (*)(const char*, const char*)) real(#name))(path, mode);                        \
        if (stream != NULL)                                                                                     \
            onOpen(path, 0, fileno(stream));                                                                       \
        return stream;                                                                                          \
    }
FOPEN_LIKE(fopen)
FOPEN_LIKE(fopen64)

ssize_t read(int descriptor, void* into, size_t length)
{
    onUse(descriptor, 0);
    return ((ssize_t (*)(int, void*, size_t))real("read"))(descriptor, into, length);
}

ssize_t pread(int descriptor, void* into, size_t length, off_t offset)
{
    onUse(descriptor, 0);
    return ((ssize_t (*)(int, void*, size_t, off_t))real("pread"))(descriptor, into, length, offset);
}

ssize_t pread64(int descriptor, void* into, size_t length, off64_t offset)
{
    onUse(descriptor, 0);
    return ((ssize_t (*)(int, void*, size_t, off64_t))real("pread64"))(descriptor, into, length, offset);
}

ssize_t write(int descriptor, const void* bytes, size_t length)
{
    onUse(descriptor, 1);
    return ((ssize_t (*)(int, const void*, size_t))real("write"))(descriptor, bytes, length);
}

ssize_t writev(int descriptor, const struct iovec* parts, int count)
{
    onUse(descriptor, 1);
    return ((ssize_t (*)(int, const struct iovec*, int))real("writev"))(descriptor, parts, count);
}

ssize_t copy_file_range(int from, loff_t* fromOffset, int to, loff_t* toOffset, size_t length, unsigned int flags)
{
    onUse(to, 1);
    return ((ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned int))real("copy_file_range"))(
        from, fromOffset, to, toOffset, length, flags);
}

int fsetxattr(int descriptor, const char* name, const void* value, size_t size, int flags)
{
    onUse(descriptor, 1);
    return ((int (*)(int, const char*, const void*, size_t, int))real("fsetxattr"))(descriptor, name, value, size,
                                                                                    flags);
}
