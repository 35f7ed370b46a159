#include "SystemCallFilter.hpp"

#include <fcntl.h>
#include <linux/audit.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "FilterProgram.hpp"

namespace {

// The architecture the filter is written for; a call made through another one (a 32-bit entry into a
// 64-bit process) would give its numbers other meanings, and ends the process.
#if defined(__x86_64__) && !defined(__ILP32__)
constexpr uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__) && !defined(__ILP32__)
constexpr uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kArchitecture = 0;   // not written for this one: no filter
#endif

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

// What a call off the list gets. CONFINEMENT_AUDIT builds let it through and have the kernel log it
// (dmesg: "audit: type=1326 ... syscall=N"), which is how the list is drawn up.
#ifdef CONFINEMENT_AUDIT
constexpr uint32_t kRefused = SECCOMP_RET_LOG;
#else
constexpr uint32_t kRefused = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
#endif

// A call, and the argument tests of which any one set, all holding, allows it; none: always allowed.
struct Rule {
    long number;
    Alternatives allowedWhen;
};

// A whole 64-bit argument equal to value (a descriptor, or a null pointer).
std::vector<Check> argumentIs(int argument, uint64_t value)
{
    return {{argument, UINT32_MAX, static_cast<uint32_t>(value)},
            {argument, UINT32_MAX, static_cast<uint32_t>(value >> 32), true}};
}

std::vector<Rule> rulesFor(const CallRules& rules)
{
    std::vector<Rule> list;
    list.reserve(96);
    // Without arguments to check: reading and writing through open descriptors, file status, memory,
    // time, the C++ runtime's locks and randomness, a thread's own signal state, and ending the process.
    for (const long number : {
             SYS_read, SYS_readv, SYS_pread64, SYS_lseek, SYS_close, SYS_fstat, SYS_newfstatat,
             SYS_statx, SYS_getdents64, SYS_readlinkat, SYS_faccessat, SYS_getcwd,
             SYS_brk, SYS_munmap, SYS_mremap, SYS_madvise, SYS_futex, SYS_getrandom, SYS_clock_gettime,
             SYS_gettimeofday, SYS_nanosleep, SYS_clock_nanosleep, SYS_sched_yield, SYS_getpid, SYS_gettid,
             SYS_rt_sigprocmask, SYS_rt_sigreturn, SYS_rt_sigaction, SYS_sigaltstack, SYS_restart_syscall,
             SYS_exit, SYS_exit_group,
#ifdef SYS_faccessat2
             SYS_faccessat2,
#endif
#ifdef SYS_access
             SYS_access, SYS_stat, SYS_lstat, SYS_readlink,
#endif
         })
        list.push_back({number, {}});

    // The sanitizer build writes its reports, and tests whether memory can be read by writing it to a pipe.
    if (rules.writes || kSanitizerBuild) {
        for (const long number : {SYS_write, SYS_writev})
            list.push_back({number, {}});
    }
    if (rules.writes)
        list.push_back({SYS_copy_file_range, {}});
    if (rules.channel >= 0) {
        const std::vector<Check> onChannel = argumentIs(0, static_cast<uint64_t>(rules.channel));
        list.push_back({SYS_sendmsg, {onChannel}});
        list.push_back({SYS_recvfrom, {onChannel}});
    }
    if (rules.anyChannel) {
        list.push_back({SYS_sendmsg, {}});
        list.push_back({SYS_recvfrom, {}});
    }
    if (rules.waitsForChild || rules.startsParsers)
        list.push_back({SYS_wait4, {}});
    if (rules.makesFolders) {
        list.push_back({SYS_mkdirat, {}});
#ifdef SYS_mkdir
        list.push_back({SYS_mkdir, {}});
#endif
    }
    if (rules.copiesFiles) {
        list.push_back({SYS_ioctl, {{{1, UINT32_MAX, static_cast<uint32_t>(FICLONE)}}}});
        for (const long number : {SYS_flistxattr, SYS_fgetxattr, SYS_fchmod, SYS_fchown, SYS_symlinkat, SYS_geteuid,
#ifdef SYS_symlink
                                  SYS_symlink,
#endif
             })
            list.push_back({number, {}});
    }
    if (rules.startsParsers) {
        constexpr uint32_t kSharing = CLONE_VM | CLONE_THREAD | CLONE_SIGHAND | CLONE_FS | CLONE_FILES | CLONE_PARENT |
                                      CLONE_PTRACE | CLONE_VFORK | CLONE_NEWNS | CLONE_NEWUSER | CLONE_NEWPID |
                                      CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWCGROUP;
        list.push_back({SYS_clone, {{{0, kSharing, 0}}}});
        list.push_back({SYS_socketpair, {{{0, UINT32_MAX, AF_UNIX}}}});
        list.push_back({SYS_kill, {{{1, UINT32_MAX, SIGKILL}}}});
        // A parser inherits this filter: an abort there raises SIGABRT at itself, which its own filter allows
        // for itself alone. Signals the parser's crash handler raises again are faults that repeat anyway.
        list.push_back({SYS_tgkill, {{{2, UINT32_MAX, SIGABRT}}}});
        list.push_back({SYS_tkill, {{{1, UINT32_MAX, SIGABRT}}}});
        list.push_back({SYS_prctl, {{{0, UINT32_MAX, PR_SET_PDEATHSIG}}}});
        list.push_back({SYS_prlimit64, {{{0, UINT32_MAX, 0}, {1, UINT32_MAX, RLIMIT_AS}}}});
        for (const long number : {SYS_getppid, SYS_close_range, SYS_ppoll, SYS_set_robust_list,
#ifdef SYS_poll
                                  SYS_poll,
#endif
             })
            list.push_back({number, {}});
    }

    // Narrowing the confinement further, which is all these can do.
    for (const long number : {SYS_landlock_create_ruleset, SYS_landlock_add_rule, SYS_landlock_restrict_self})
        list.push_back({number, {}});
    list.push_back({SYS_seccomp, {{{0, UINT32_MAX, SECCOMP_SET_MODE_FILTER}}}});
    list.push_back({SYS_prctl, {{{0, UINT32_MAX, PR_SET_NO_NEW_PRIVS}}}});

    // Memory is never made executable: no code can be loaded or written and then run.
    list.push_back({SYS_mmap, {{{2, PROT_EXEC, 0}}}});
    list.push_back({SYS_mprotect, {{{2, PROT_EXEC, 0}}}});
    // Whether a console descriptor is a terminal; descriptor flags.
    list.push_back({SYS_ioctl, {{{1, UINT32_MAX, TCGETS}}}});
    list.push_back({SYS_fcntl, {{{1, UINT32_MAX, F_GETFD}}, {{1, UINT32_MAX, F_SETFD}}, {{1, UINT32_MAX, F_GETFL}}}});
    // Signals only to this process (an abort raises its own).
    const uint32_t self = static_cast<uint32_t>(getpid());
    for (const long number : {SYS_kill, SYS_tgkill, SYS_tkill})
        list.push_back({number, {{{0, UINT32_MAX, self}}}});

    // Opening: read-only, never truncating; creating only a file that does not exist yet. The sanitizer
    // build's runtime reads /proc/self whenever it reports, at exit too, through open and openat alike.
    std::vector<std::vector<Check>> opens;
    if (rules.opensForReading || kSanitizerBuild)
        opens.push_back({{2, O_ACCMODE | O_CREAT | O_TRUNC, O_RDONLY}});
    if (rules.createsFiles)
        opens.push_back({{2, O_ACCMODE | O_CREAT | O_EXCL, O_WRONLY | O_CREAT | O_EXCL}});
    if (!opens.empty())
        list.push_back({SYS_openat, opens});
#if defined(__SANITIZE_ADDRESS__) && defined(SYS_open)
    list.push_back({SYS_open, {{{1, O_ACCMODE | O_CREAT | O_TRUNC, O_RDONLY}}}});
#endif

    if (rules.setsAttributes) {
        std::vector<Check> onDescriptor;
        if (rules.attributesOnly >= 0)
            onDescriptor = argumentIs(0, static_cast<uint64_t>(rules.attributesOnly));
        list.push_back({SYS_fsetxattr, {onDescriptor}});
        // futimens: utimensat on the descriptor itself, with no path.
        std::vector<Check> timesOnDescriptor = argumentIs(1, 0);
        timesOnDescriptor.insert(timesOnDescriptor.end(), onDescriptor.begin(), onDescriptor.end());
        list.push_back({SYS_utimensat, {timesOnDescriptor}});
    }

#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build: at exit LeakSanitizer stops the process's threads from a helper it clones, which
    // traces them; its reports read /proc/self; it tests whether memory can be read by writing it to a
    // pipe. Landlock keeps that tracing and signalling within the process where the kernel has it.
    // Only the helper's kind of clone, which shares the process's memory: no fork.
    list.push_back({SYS_clone, {{{0, CLONE_VM, CLONE_VM}}}});
    for (const long number : {SYS_ptrace, SYS_wait4, SYS_prctl, SYS_sched_getaffinity, SYS_prlimit64,
                              SYS_getppid, SYS_uname, SYS_getrusage, SYS_kill, SYS_tgkill, SYS_tkill, SYS_pipe2,
#ifdef SYS_getdents
                              SYS_getdents,
#endif
                             })
        list.push_back({number, {}});
#endif
    return list;
}

using Calls = std::vector<ListedCall>;

// The calls of a list of rules, in the order of their numbers, each with every set of tests that allows it
// (a rule with no tests becomes the one empty set that always holds).
Calls callsOf(std::vector<Rule>&& rules)
{
    std::stable_sort(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) { return a.number < b.number; });
    Calls calls;
    calls.reserve(rules.size());
    for (Rule& rule : rules) {
        const uint32_t number = static_cast<uint32_t>(rule.number);
        if (calls.empty() || calls.back().number != number)
            calls.push_back({number, {}});
        Alternatives& sets = calls.back().allowedWhen;
        if (rule.allowedWhen.empty() || AlwaysAllowed(sets))
            sets = {{}};
        else if (sets.empty())
            sets = std::move(rule.allowedWhen);
        else
            sets.insert(sets.end(), rule.allowedWhen.begin(), rule.allowedWhen.end());
    }
    return calls;
}

// What the filters installed so far allow; none is, while filtered is false. A child process inherits
// both with its parent's filters.
bool filtered = false;
Calls inForce;

// The sets of tests that allow a call in a table: null when the table does not list it.
Alternatives* find(Calls& calls, uint32_t number)
{
    const auto found = std::lower_bound(calls.begin(), calls.end(), number,
                                        [](const ListedCall& call, uint32_t n) { return call.number < n; });
    return found != calls.end() && found->number == number ? &found->allowedWhen : nullptr;
}

// A filter that takes what is in force down to what is wanted: it refuses the calls in force that are
// not wanted, tests those wanted with other tests, and lets through the rest, which the filters in force
// still judge. Short, where a filter of its own would list every call again.
Calls narrowing(Calls& wanted)
{
    Calls calls;
    calls.reserve(inForce.size());
    for (const ListedCall& call : inForce) {
        const Alternatives* sets = find(wanted, call.number);
        if (!sets)
            calls.push_back({call.number, {}});
        else if (!AlwaysAllowed(*sets) && *sets != call.allowedWhen)
            calls.push_back({call.number, *sets});
    }
    return calls;
}

// What is in force once a filter for wanted is added: a call passes only when every filter allows it.
Calls narrowed(Calls&& wanted)
{
    Calls calls;
    calls.reserve(inForce.size());
    for (const ListedCall& call : inForce) {
        Alternatives* sets = find(wanted, call.number);
        if (!sets)
            continue;
        if (AlwaysAllowed(call.allowedWhen) || *sets == call.allowedWhen) {
            calls.push_back({call.number, std::move(*sets)});
        } else if (AlwaysAllowed(*sets)) {
            calls.push_back(call);
        } else {
            calls.push_back({call.number, {}});
            Alternatives& both = calls.back().allowedWhen;
            for (const std::vector<Check>& first : call.allowedWhen)
                for (const std::vector<Check>& second : *sets) {
                    both.push_back(first);
                    both.back().insert(both.back().end(), second.begin(), second.end());
                }
        }
    }
    return calls;
}

} // namespace

bool FilterSystemCalls(const CallRules& rules)
{
    if (kArchitecture == 0)
        return false;
    Calls wanted = callsOf(rulesFor(rules));
    std::vector<sock_filter> program = filtered
                                           ? FilterProgram(kArchitecture, narrowing(wanted), SECCOMP_RET_ALLOW, kRefused)
                                           : FilterProgram(kArchitecture, wanted, kRefused, kRefused);
    const sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0)
        return false;
    inForce = filtered ? narrowed(std::move(wanted)) : std::move(wanted);
    filtered = true;
    return true;
}
