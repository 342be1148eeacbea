#include "support/testsupport.h"

#include "common/memorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <spawn.h>
#include <stdexcept>

extern char** environ;

TTempFolder::TTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tamsel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TTempFolder::~TTempFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TTempFolder::write(const std::string& name, const std::string& bytes) const
{
    const std::string path = file(name);
    EXPECT_TRUE(writewholefile(path, bytes)) << path;
    return path;
}

bool runwithfilesizelimit(const std::function<bool()>& work, long limit)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit size {};
        size.rlim_cur = size.rlim_max = rlim_t(limit);
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    return waitforchild(child, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TPipeGuard::TPipeGuard(std::string path, int seconds) : path_(std::move(path))
{
    thread_ = std::thread([this, seconds] {
        for (int tick = 0; tick < seconds * 100 && !done_; ++tick)
            ::usleep(10000);
        // Past the time: every reader waiting at the pipe is let go, again
        // and again until the test ends.
        while (!done_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                fired_ = true;
                ::close(fd);
            }
            ::usleep(10000);
        }
    });
}

TPipeGuard::~TPipeGuard()
{
    done_ = true;
    thread_.join();
}

std::string readtestfile(const std::string& path)
{
    std::string bytes;
    readwholefile(path, bytes);
    return bytes;
}

std::string dbrowoflength(size_t length)
{
    std::string text = "db 1";
    while (text.size() + 2 <= length)
        text += ",1";
    if (text.size() < length)
        text += "1";
    return text;
}

std::string testdatapath(const std::string& relative)
{
    return std::string(TAMSEL_TEST_DATA) + "/" + relative;
}

bool toolavailable(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string all(path);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::filesystem::path candidate = std::filesystem::path(all.substr(start, end - start)) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return true;
        start = end + 1;
    }
    return false;
}

namespace {

// The status waitpid gives for what waitid tells.
int waitstatus(const siginfo_t& info)
{
    switch (info.si_code) {
    case CLD_EXITED:
        return W_EXITCODE(info.si_status, 0);
    case CLD_KILLED:
        return info.si_status;
    case CLD_DUMPED:
        return info.si_status | WCOREFLAG;
    case CLD_STOPPED:
    case CLD_TRAPPED:
        return W_STOPCODE(info.si_status);
    default:
        return 0xFFFF;  // continued
    }
}

} // namespace

// The child's end is noticed through a pidfd where the system has one (it
// tells only the end), or by looking again every few milliseconds.
bool waitforchild(int pid, int& status, int flags, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const int descriptor = (flags & ~WNOWAIT) == WEXITED ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    bool ok = true;
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, id_t(pid), &info, flags | WNOHANG) == 0) {
            if (info.si_pid == pid) {
                status = waitstatus(info);
                break;
            }
        } else if (errno != EINTR) {
            ok = false;
            ADD_FAILURE() << "process " << pid << " is no child of the test";
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "process " << pid << " of the test did not come to its end (or stop) within "
                          << milliseconds / 1000.0 << " s and was killed";
            ok = false;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (descriptor >= 0) {
            pollfd watch{descriptor, POLLIN, 0};
            ::poll(&watch, 1, int(std::min<long long>(left, 1000)));
        } else {
            ::usleep(2000);
        }
    }
    if (descriptor >= 0)
        ::close(descriptor);
    return ok;
}

int runtool(const std::vector<std::string>& arguments, const std::string& folder, std::string* output,
            std::string* error, int milliseconds)
{
    if (arguments.empty())
        return -1;
    // Standard output and error go to files of a private folder, read back
    // at the end.
    std::unique_ptr<TTempFolder> capture;
    std::string outputfile = "/dev/null";
    std::string errorfile = std::getenv("TAMSEL_TOOL_VERBOSE") ? std::string() : "/dev/null";
    if (output || error) {
        capture = std::make_unique<TTempFolder>();
        if (output)
            outputfile = capture->file("stdout");
        if (error)
            errorfile = capture->file("stderr");
    }
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (error && error == output)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else if (!errorfile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errorfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output)
        output->clear();
    if (error)
        error->clear();
    if (spawned != 0)
        return -1;
    // A tool that hangs on an input fails its test instead of holding the
    // suite: it is killed once its time is up.
    int status = 0;
    if (!waitforchild(pid, status, WEXITED, milliseconds) || !WIFEXITED(status))
        return -1;
    if (output)
        *output = readtestfile(outputfile);
    if (error && error != output)
        *error = readtestfile(errorfile);
    return WEXITSTATUS(status);
}

TWaitingChild::TWaitingChild()
{
    if (pipe(pipe_) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        close(pipe_[1]);
        char c;
        while (read(pipe_[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(pipe_[0]);
}

TWaitingChild::~TWaitingChild()
{
    collect();
}

void TWaitingChild::collect()
{
    end();
    int status = 0;
    if (pid_ > 0 && !collected_)
        waitforchild(pid_, status);
    collected_ = true;
}

void TWaitingChild::end()
{
    if (pipe_[1] >= 0)
        close(pipe_[1]);
    pipe_[1] = -1;
}
