// Programs this program started and may have to end: one that ends when
// asked, one that does not and is ended, one that had ended by itself; the
// list of started programs forgets those that ended.
#include "platform/startedprocess.h"
#include "support/testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// The windowless stand-in started as the program starts another: detached,
// its id given back. With ignoreterm it does not end when asked.
int64_t startwindowless(bool ignoreterm)
{
    QProcess process;
    process.setProgram(TAMSEL_WINDOWLESS);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (ignoreterm)
        environment.insert("TAMSEL_WINDOWLESS", "ignoreterm");
    process.setProcessEnvironment(environment);
    qint64 pid = 0;
    EXPECT_TRUE(process.startDetached(&pid));
    return pid;
}

} // namespace

TEST(StartedProcess, AProgramIsEndedAndWhatBecameOfItIsTold)
{
    const struct {
        const char* what;
        bool ignoreterm;
        Tprocessend expected;
    } rows[] = {
        {"ends when asked", false, pe_ended},
        {"ends only when ended", true, pe_killed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int64_t pid = startwindowless(row.ignoreterm);
        ASSERT_GT(pid, 0);
        TStartedProcess process(pid, TAMSEL_WINDOWLESS);
        EXPECT_EQ(process.pid(), pid);
        EXPECT_EQ(process.program(), TAMSEL_WINDOWLESS);
        // It sleeps: it runs on.
        EXPECT_FALSE(process.waitforend(200));
        EXPECT_TRUE(process.running());
        // The handler for SIGTERM is set as the program starts.
        EXPECT_EQ(process.end(row.ignoreterm ? 500 : 5000), row.expected);
        EXPECT_FALSE(process.running());
        // Ended, it has ended.
        EXPECT_EQ(process.end(100), pe_hadended);
    }
    // A process that does not run is no process to end.
    TStartedProcess none(2147483632, "none");
    EXPECT_FALSE(none.running());
    EXPECT_EQ(none.end(100), pe_hadended);
}

TEST(StartedProcess, TheListOfStartedProgramsHoldsThoseThatRun)
{
    TStartedPrograms programs;
    const int64_t first = startwindowless(false), second = startwindowless(false);
    programs.add(first, "first");
    programs.add(second, "second");
    std::vector<TStartedProcess*> running = programs.running();
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0]->program(), "first");
    EXPECT_EQ(running[0]->end(5000), pe_ended);
    running = programs.running();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0]->pid(), second);
    EXPECT_EQ(running[0]->end(5000), pe_ended);
    EXPECT_TRUE(programs.running().empty());
}
