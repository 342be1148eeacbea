// The running processes as /proc lists them: the stand-in for the tool-help
// process snapshot of Windows. Each entry carries the process id, its parent,
// the kernel's state letter (R running, S sleeping, D waiting on a device,
// T stopped, Z ended but not yet collected by its parent, ...), the command
// name and, when this user may see it, the full path of its executable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Tprocessentry {
    int64_t pid = 0;
    int64_t parentpid = 0;
    char state = '?';
    std::string name;        // the kernel's command name (at most 15 characters)
    std::string executable;  // empty when it cannot be read
    int32_t threads = 0;
};

// Reads /proc/<pid>/stat text: "pid (name) state ppid ... threads ...". The
// name may hold blanks and ")": it ends at the last ")". False for text that
// is not such a line.
bool parseprocessstat(std::string_view text, Tprocessentry& entry);

// One process; false when it is not listed.
bool readprocess(int64_t pid, Tprocessentry& entry);
// Every listed process, by process id.
std::vector<Tprocessentry> readprocesslist();
// The full path of a process's executable; empty when unknown (another
// user's process, a kernel thread, a process that ended).
std::string processexecutable(int64_t pid);
// True while the process runs: listed and neither a zombie nor dead.
bool processrunning(int64_t pid);

// A descriptor that stands for the running process (a pidfd, Linux 5.3 on):
// readable once the process has ended, and never another process that gets
// its id afterwards. -1 where the system has none or the process is gone;
// the caller closes it.
int openprocessdescriptor(int64_t pid);
