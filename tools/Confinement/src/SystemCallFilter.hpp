// The system calls a run may still make, as a seccomp filter installed in the process: reading files,
// writing through descriptors already open, memory and the C++ runtime's own needs. Running a program,
// sockets, tracing or signalling another process, and changing a file by its path are not on the list;
// a call off the list fails with EPERM.
#pragma once

struct CallRules {
    bool opensForReading = false;    // open files read-only (never with O_TRUNC)
    bool createsFiles = false;       // open a new file for writing, only with O_CREAT | O_EXCL
    bool setsAttributes = false;     // extended attributes and times through a descriptor (fsetxattr, futimens)
    int attributesOnly = -1;         // when >= 0, the only descriptor they may be set through
    bool writes = true;              // write through open descriptors; false: only the channel carries anything
    int channel = -1;                // when >= 0, the socket to the program's other process (send, recv)
    bool waitsForChild = false;      // wait for the program's own child process to end
    bool anyChannel = false;         // send and receive on any socket it holds (it can open none itself)
    bool makesFolders = false;       // make folders (where the file rules allow)
    // Start further parser processes and stop them: fork (no threads, no namespaces), an unnamed
    // socket pair for each, SIGKILL, waiting for several channels at once; and what the new process
    // needs to confine itself before its own filter narrows it further.
    bool startsParsers = false;
    // Copy files as they are: share a file's extents with its copy (FICLONE), read its extended
    // attributes, set the owner and mode of a descriptor, make symbolic links (where the file rules allow),
    // and learn whether it runs as root.
    bool copiesFiles = false;
};

// Adds a filter to those the process has: each one can only narrow what the earlier ones allow. The
// first lists every call allowed; a later one (in this process or a child that inherited them) only what
// changes, since the kernel's cost of taking a filter grows with its length.
// False when the kernel (or this architecture) has no seccomp filtering: the run goes on as it was.
bool FilterSystemCalls(const CallRules& rules);
