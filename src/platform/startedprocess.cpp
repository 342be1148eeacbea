// Programs this program started and may end (see startedprocess.h).
#include "platform/startedprocess.h"

#include "platform/processlist.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

TStartedProcess::TStartedProcess(int64_t pid, std::string program) : pid_(pid), program_(std::move(program))
{
    // descriptor_ is opened only while a positive pid still runs; otherwise it keeps its initial
    // value, and running, waitforend and signal go by the pid alone.
    if (pid_ > 0 && processrunning(pid_))
        descriptor_ = openprocessdescriptor(pid_);
}

TStartedProcess::~TStartedProcess()
{
    if (descriptor_ >= 0)
        close(descriptor_);
}

bool TStartedProcess::running() const
{
    if (pid_ <= 0)
        return false;
    if (descriptor_ >= 0) {
        // Readable once the process has ended.
        pollfd ready{descriptor_, POLLIN, 0};
        // With a zero timeout, poll answers 0 while the descriptor is not readable, which means
        // the process still runs.
        return poll(&ready, 1, 0) == 0;
    }
    return processrunning(pid_);
}

bool TStartedProcess::waitforend(int milliseconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // With a descriptor, one poll blocks for the whole time left; without one, the pid is checked
    // every 10 ms. A timeout of zero or less returns false at once if the process still runs.
    while (running()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (descriptor_ >= 0) {
            pollfd ready{descriptor_, POLLIN, 0};
            poll(&ready, 1, int(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
    return true;
}

bool TStartedProcess::signal(int number) const
{
#ifdef SYS_pidfd_send_signal
    if (descriptor_ >= 0)
        return syscall(SYS_pidfd_send_signal, descriptor_, number, nullptr, 0) == 0;
#endif
    // Without a pidfd the id is looked up first: a process that ended may
    // have given it to another by now only in the moment between.
    return processrunning(pid_) && kill(pid_t(pid_), number) == 0;
}

Tprocessend TStartedProcess::end(int grace)
{
    if (!running())
        return pe_hadended;
    // SIGTERM first, waiting grace milliseconds, then SIGKILL, waiting at least 1000 ms: with a
    // grace of 200, that is 200 ms and then 1000 ms.
    if (signal(SIGTERM) && waitforend(grace))
        return pe_ended;
    if (!running())
        return pe_ended;
    if (signal(SIGKILL) && waitforend(std::max(grace, 1000)))
        return pe_killed;
    return running() ? pe_runs : pe_killed;
}

void TStartedPrograms::add(int64_t pid, const std::string& program)
{
    // Ended entries are dropped on every add and running call, so the pointers returned by running
    // stay valid only until the next of these calls.
    std::erase_if(processes_, [](const std::unique_ptr<TStartedProcess>& p) { return !p->running(); });
    processes_.push_back(std::make_unique<TStartedProcess>(pid, program));
}

std::vector<TStartedProcess*> TStartedPrograms::running()
{
    std::erase_if(processes_, [](const std::unique_ptr<TStartedProcess>& p) { return !p->running(); });
    std::vector<TStartedProcess*> list;
    for (const auto& process : processes_)
        list.push_back(process.get());
    return list;
}

TStartedPrograms& startedprograms()
{
    // One list for the whole run, made on first use.
    static TStartedPrograms programs;
    return programs;
}
