// Watching a process end: a child of the test is watched and its end is told
// from the event loop, once, without a timer of the test's; a process that
// does not run is refused, and a watch that is stopped tells nothing.
#include "platform/processwatch.h"
#include "support/eventwait.h"
#include "support/testsupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(ProcessWatch, TheEndOfAProcessIsToldOnce)
{
    TWaitingChild child;
    ASSERT_GT(child.pid(), 0);
    TProcessWatch watch;
    int ended = 0;
    watch.OnEnded = [&] { ++ended; };
    ASSERT_TRUE(watch.watch(child.pid()));
    EXPECT_EQ(watch.pid(), child.pid());
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, 0);
    child.end();
    ASSERT_TRUE(serveuntil([&] { return ended != 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(watch.pid(), 0);
}

TEST(ProcessWatch, ProcessesThatDoNotRunAndStoppedWatches)
{
    TProcessWatch watch;
    int ended = 0;
    watch.OnEnded = [&] { ++ended; };
    for (int64_t pid : {int64_t(0), int64_t(-1), int64_t(2147483632)})
        EXPECT_FALSE(watch.watch(pid)) << pid;
    TWaitingChild child;
    ASSERT_TRUE(watch.watch(child.pid()));
    watch.stop();
    child.collect();
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, 0);
}
