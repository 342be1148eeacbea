// Processes from /proc: the stat line read field by field (names with blanks
// and parentheses included), and a child of this test found with its parent,
// its executable and each state it passes through: sleeping, stopped, ended
// but not collected, gone.
#include "platform/processlist.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

TEST(ProcessList, StatLinesTable)
{
    struct Row {
        const char* what;
        std::string text;
        bool ok;
        int64_t pid;
        std::string name;
        char state;
        int64_t parent;
        int32_t threads;
    };
    const std::string tail = " 1 1 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 3 0 100 1000 50";
    const Row rows[] = {
        {"a plain line", "42 (sleep) S 7" + tail, true, 42, "sleep", 'S', 7, 3},
        {"a name with blanks and a parenthesis", "43 (a b) c)) T 1" + tail, true, 43, "a b) c)", 'T', 1, 3},
        {"an empty name", "44 () Z 2" + tail, true, 44, "", 'Z', 2, 3},
        {"no name", "45 S 2" + tail, false, 0, "", '?', 0, 0},
        {"a pid that is no number", "x5 (n) S 2" + tail, false, 0, "", '?', 0, 0},
        {"too few fields", "46 (n) S 2 1 1", false, 0, "", '?', 0, 0},
        {"a state of two letters", "47 (n) SS 2" + tail, false, 0, "", '?', 0, 0},
        {"nothing", "", false, 0, "", '?', 0, 0},
    };
    for (const Row& row : rows) {
        Tprocessentry entry;
        EXPECT_EQ(parseprocessstat(row.text, entry), row.ok) << row.what;
        EXPECT_EQ(entry.pid, row.pid) << row.what;
        EXPECT_EQ(entry.name, row.name) << row.what;
        EXPECT_EQ(entry.state, row.state) << row.what;
        EXPECT_EQ(entry.parentpid, row.parent) << row.what;
        EXPECT_EQ(entry.threads, row.threads) << row.what;
    }
}

TEST(ProcessList, FindsOwnChildWithEachState)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            pause();
    }
    // Sleeping in pause() once it got there; running until then.
    Tprocessentry entry;
    ASSERT_TRUE(readprocess(child, entry));
    EXPECT_EQ(entry.pid, child);
    EXPECT_EQ(entry.parentpid, getpid());
    EXPECT_TRUE(entry.state == 'S' || entry.state == 'R') << entry.state;
    EXPECT_EQ(entry.executable, processexecutable(getpid()));
    EXPECT_FALSE(entry.executable.empty());
    EXPECT_TRUE(processrunning(child));

    const std::vector<Tprocessentry> all = readprocesslist();
    bool listedchild = false, listedself = false;
    for (const Tprocessentry& p : all) {
        listedchild = listedchild || (p.pid == child && p.parentpid == getpid());
        listedself = listedself || p.pid == getpid();
    }
    EXPECT_TRUE(listedchild);
    EXPECT_TRUE(listedself);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].pid, all[i].pid);

    int status = 0;
    ASSERT_EQ(kill(child, SIGSTOP), 0);
    ASSERT_TRUE(waitforchild(child, status, WSTOPPED));
    ASSERT_TRUE(readprocess(child, entry));
    EXPECT_EQ(entry.state, 'T');
    EXPECT_TRUE(processrunning(child)) << "a stopped process still runs";

    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_TRUE(waitforchild(child, status, WEXITED | WNOWAIT));
    ASSERT_TRUE(readprocess(child, entry));
    EXPECT_EQ(entry.state, 'Z');
    EXPECT_FALSE(processrunning(child)) << "an ended process no longer runs, collected or not";

    ASSERT_TRUE(waitforchild(child, status));
    EXPECT_FALSE(readprocess(child, entry));
    EXPECT_FALSE(processrunning(child));
    EXPECT_TRUE(processexecutable(child).empty());
}
