#include "ParserProcess.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

bool StartParser(ParserProcess& parser, const std::function<int(int channel)>& parse)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // Nothing the parent buffered may be written a second time by the child.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        errno = error;
        return false;
    }
    if (child == 0) {
        close(ends[0]);
        // Killed with the parent: a parser left running could only be hung on a hostile document.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(127);
        const int status = parse(ends[1]);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer build checks the child for leaks as it ends.
        std::exit(status);
#else
        // Its last message is sent: nothing it holds needs undoing, and every page a teardown would touch
        // costs the run a fault, or a copy of a page it still shares with the parent.
        _exit(status);
#endif
    }
    close(ends[1]);
    parser.pid = child;
    parser.channel = ends[0];
    return true;
}

std::string ParserEnding(const ParserProcess& parser, const std::string& name)
{
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(parser.pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0)
        return "could not wait for the " + name + ": " + std::strerror(errno);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* abbreviation = sigabbrev_np(signal);
        return name + " killed by " + (abbreviation ? "SIG" + std::string(abbreviation) : "signal " + std::to_string(signal)) +
               " (" + strsignal(signal) + ")";
    }
    if (WEXITSTATUS(status) != 0)
        return name + " exited with status " + std::to_string(WEXITSTATUS(status));
    return "";
}
