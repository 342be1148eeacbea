// Waiting for what the event loop brings: a socket's answer, another
// process's message, a folder read in the background. The bound only keeps
// a wait that never ends from holding the suite; it is far beyond what any
// wait takes, however loaded the machine.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

constexpr int longesteventwait = 60000;  // milliseconds

// Serves the event loop until the condition holds, sleeping until events
// come; false (and a failure of the test) when it did not come within the
// bound.
template <typename Condition>
bool serveuntil(Condition condition, int milliseconds = longesteventwait)
{
    QDeadlineTimer deadline(milliseconds);
    // Wakes the wait now and then, so that the condition and the deadline
    // are looked at even when nothing else happens.
    QTimer wake;
    wake.start(100);
    while (!condition()) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "the condition did not come within " << milliseconds / 1000 << " s";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
