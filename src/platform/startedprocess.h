// A program this program started and may have to end: a family program that
// never showed its window, a program the assembler's EXECUTE started that
// still runs when this program ends. The process is held by a pidfd (Linux
// 5.3 on), so a signal never reaches another process that got its id after
// it ended; where the system has none, by its id, looked up before each
// signal. Ending asks first (SIGTERM), then ends it (SIGKILL); the waits in
// between are short and bounded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What became of a program that was to end.
enum Tprocessend : uint8_t {
    pe_hadended = 0,  // it had ended by itself
    pe_ended = 1,     // it ended when asked to
    pe_killed = 2,    // it did not end when asked, and was ended
    pe_runs = 3,      // it could not be ended (another user's, say)
    pe_count
};

class TStartedProcess {
public:
    // The process of that id, started as program (the path, for messages).
    TStartedProcess(int64_t pid, std::string program);
    ~TStartedProcess();
    TStartedProcess(const TStartedProcess&) = delete;
    TStartedProcess& operator=(const TStartedProcess&) = delete;

    int64_t pid() const { return pid_; }
    const std::string& program() const { return program_; }
    bool running() const;
    // Waits at most that long for it to end by itself; whether it has.
    bool waitforend(int milliseconds) const;
    // Asks it to end and, when it has not within grace milliseconds, ends it.
    Tprocessend end(int grace);

private:
    bool signal(int number) const;

    int64_t pid_ = 0;
    std::string program_;
    int descriptor_ = -1;
};

// The programs the assembler's EXECUTE (and a file run with its application)
// started during this run, program-wide; those that have ended are left out
// as the list is read.
class TStartedPrograms {
public:
    void add(int64_t pid, const std::string& program);
    // The programs that still run.
    std::vector<TStartedProcess*> running();
    void clear() { processes_.clear(); }

private:
    std::vector<std::unique_ptr<TStartedProcess>> processes_;
};
TStartedPrograms& startedprograms();
