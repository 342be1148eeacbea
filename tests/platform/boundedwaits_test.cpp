// The bounded waits of the tests (tests/support): a program run to its end
// with its output and error text, a forked child waited for to end or stop,
// a process the test talks to through the event loop started and ended; and
// each of them, past its bound, kills what it waited for and fails the test
// instead of holding the suite.
#include "support/eventwait.h"
#include "support/testsupport.h"

#include <QProcess>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

namespace {

// A shell line as a program the test runs (the shell only stands in for a
// tool that writes to both channels).
std::vector<std::string> shell(const std::string& line)
{
    return {"/bin/sh", "-c", line};
}

} // namespace

TEST(BoundedWaits, AToolGivesItsExitCodeOutputAndErrorText)
{
    const std::string line = "echo one; echo two >&2; echo three; exit 3";
    std::string output = "stale", error = "stale";
    EXPECT_EQ(runtool(shell(line), {}, &output, &error), 3);
    EXPECT_EQ(output, "one\nthree\n");
    EXPECT_EQ(error, "two\n");
    // One text for both: in the order written.
    EXPECT_EQ(runtool(shell(line), {}, &output, &output), 3);
    EXPECT_EQ(output, "one\ntwo\nthree\n");
    // In the folder given.
    TTempFolder folder;
    EXPECT_EQ(runtool({"pwd"}, folder.path(), &output), 0);
    EXPECT_EQ(output, folder.path() + "\n");
    // A program that is not there.
    EXPECT_EQ(runtool({"tamsel-no-such-program"}, {}, &output, &error), -1);
    EXPECT_EQ(output, "");
    EXPECT_EQ(error, "");
}

TEST(BoundedWaits, AChildIsWaitedForToEndToStopOrToBeCollectedLater)
{
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        _exit(7);
    int status = 0;
    // Ended, left uncollected, then collected.
    ASSERT_TRUE(waitforchild(ended, status, WEXITED | WNOWAIT));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(kill(ended, 0), 0) << "the uncollected child is still there";
    ASSERT_TRUE(waitforchild(ended, status));
    EXPECT_EQ(WEXITSTATUS(status), 7);

    const pid_t waiting = fork();
    ASSERT_GE(waiting, 0);
    if (waiting == 0) {
        for (;;)
            pause();
    }
    ASSERT_EQ(kill(waiting, SIGSTOP), 0);
    ASSERT_TRUE(waitforchild(waiting, status, WSTOPPED));
    EXPECT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(WSTOPSIG(status), SIGSTOP);
    ASSERT_EQ(kill(waiting, SIGKILL), 0);
    ASSERT_TRUE(waitforchild(waiting, status));
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(BoundedWaits, AChildThatDoesNotEndIsKilledAndTheTestFails)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            pause();
    }
    int status = 0;
    bool ended = true;
    EXPECT_NONFATAL_FAILURE(ended = waitforchild(child, status, WEXITED, 200), "was killed");
    EXPECT_FALSE(ended);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_NE(kill(child, 0), 0) << "the child was collected";
}

TEST(BoundedWaits, AProcessTalkedToThroughTheEventLoopStartsAndEnds)
{
    QProcess ends;
    ASSERT_TRUE(startprocess(ends, "/bin/sh", {"-c", "exit 4"}));
    ASSERT_TRUE(endprocess(ends));
    EXPECT_EQ(ends.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ends.exitCode(), 4);

    QProcess missing;
    bool started = true;
    EXPECT_NONFATAL_FAILURE(started = startprocess(missing, "/nonexistent/tamsel-program", {}), "could not start");
    EXPECT_FALSE(started);

    // One that does not end within the bound is killed.
    QProcess waits;
    ASSERT_TRUE(startprocess(waits, "sleep", {"600"}));
    bool finished = true;
    EXPECT_NONFATAL_FAILURE(finished = endprocess(waits, 200), "did not come");
    EXPECT_FALSE(finished);
    EXPECT_EQ(waits.state(), QProcess::NotRunning);
    EXPECT_EQ(waits.exitStatus(), QProcess::CrashExit);
}
