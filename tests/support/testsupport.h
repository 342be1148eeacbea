// What many tests share: a message sink that records instead of showing, and a
// private temporary folder that is removed afterwards.
#pragma once

#include "common/messages.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

class TRecordingSink final : public TMessageSink {
public:
    struct Tentry {
        std::string text;
        Tmessagekind kind;
    };
    std::vector<Tentry> messages;
    std::vector<std::string> questions;
    std::vector<Tquestionbuttons> buttons; // of each question
    // Answers given to questions in turn; when empty, the question's default.
    std::deque<Tquestionanswer> answers;

    void showmessage(const std::string& text, Tmessagekind kind, const std::string&) override
    {
        messages.push_back({text, kind});
    }
    Tquestionanswer askquestion(const std::string& text, Tquestionbuttons offered, Tquestionanswer defaultanswer,
                                const std::string&) override
    {
        questions.push_back(text);
        buttons.push_back(offered);
        if (answers.empty())
            return defaultanswer;
        Tquestionanswer a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Installs a recording sink for the life of the object.
class TRecordedMessages {
public:
    TRecordedMessages() : scope_(&sink) {}
    TRecordingSink sink;

private:
    TScopedMessageSink scope_;
};

// A fresh folder under the system's temporary folder, removed with its contents.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes the bytes as the named file of the folder; its path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// Sets (or with null, removes) an environment variable for the life of the object.
class TScopedEnvironment {
public:
    TScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~TScopedEnvironment()
    {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};

// Runs the work in a child process whose files may grow to limit bytes at
// most (RLIMIT_FSIZE, SIGXFSZ ignored, so a write past it fails with EFBIG
// even for root); true when the child ran and the work answered true. The
// test program keeps its own limit.
bool runwithfilesizelimit(const std::function<bool()>& work, long limit);

// A second copy of the test program (a forked child: the same program name)
// that waits until end() or the object's end, then is collected.
class TWaitingChild {
public:
    TWaitingChild();
    ~TWaitingChild();
    TWaitingChild(const TWaitingChild&) = delete;
    TWaitingChild& operator=(const TWaitingChild&) = delete;
    // Lets the child end; it is collected by collect() or the destructor.
    void end();
    // Lets the child end and waits until it has (within the bound of
    // waitforchild).
    void collect();
    int pid() const { return pid_; }

private:
    int pipe_[2] = {-1, -1};
    int pid_ = -1;
    bool collected_ = false;
};

// Keeps a test that opens a named pipe from hanging for ever: after the given
// time it opens the pipe's writing end and closes it again, which ends a read
// waiting there; fired() then tells the test that it had to.
class TPipeGuard {
public:
    TPipeGuard(std::string path, int seconds);
    ~TPipeGuard();
    TPipeGuard(const TPipeGuard&) = delete;
    TPipeGuard& operator=(const TPipeGuard&) = delete;
    bool fired() const { return fired_; }

private:
    std::string path_;
    std::atomic<bool> done_{false};
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// The bytes of a file; empty when it cannot be read.
std::string readtestfile(const std::string& path);

// A source row of exactly that many characters (at least 4): "db 1,1,...",
// a last "11" where an odd length needs it.
std::string dbrowoflength(size_t length);

// The folder of the test sources (fixtures live beside the tests).
std::string testdatapath(const std::string& relative);
// True when a program of that name is on the PATH (oracle tools).
bool toolavailable(const std::string& name);
// Runs a program (found on the PATH) with an argument list, no shell, in the
// given folder (the current one when empty), its output dropped (standard
// error shown with TAMSEL_TOOL_VERBOSE set) unless output is given, which
// then receives its standard output, and error, which receives its standard
// error (error the same as output: both in one text, in the order written).
// Answers its exit code, -1 when it could not be started or did not end
// normally; a tool still running after its time (a minute unless given)
// is killed, and the test fails.
int runtool(const std::vector<std::string>& arguments, const std::string& folder = {},
            std::string* output = nullptr, std::string* error = nullptr, int milliseconds = 60000);

// Waits for a child the test forked itself to end (with flags of waitid:
// WSTOPPED for it to stop, WNOWAIT to leave it uncollected) and gives its
// status as waitpid does; a child that has not done so within the bound (a
// minute) is killed and collected, and the test fails (false).
bool waitforchild(int pid, int& status, int flags = WEXITED, int milliseconds = 60000);
