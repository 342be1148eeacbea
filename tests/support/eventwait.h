// Waiting for what the event loop brings: a socket's answer, another
// process's message, a folder read in the background, the start and end of
// a process the test talks to through the event loop. The bound only keeps
// a wait that never ends from holding the suite; it is far beyond what any
// wait takes, however loaded the machine.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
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

// Starts a process the test then talks to through the event loop (the test
// program run again as another program of the family) and serves events
// until it runs, or has already ended; false (and a failure of the test)
// when it could not start.
inline bool startprocess(QProcess& process, const QString& program, const QStringList& arguments)
{
    bool failed = false;
    const QMetaObject::Connection watch =
        QObject::connect(&process, &QProcess::errorOccurred, [&failed](QProcess::ProcessError error) {
            failed = failed || error == QProcess::FailedToStart;
        });
    process.start(program, arguments);
    const bool settled = serveuntil([&] { return failed || process.state() != QProcess::Starting; });
    QObject::disconnect(watch);
    if (failed)
        ADD_FAILURE() << "could not start " << program.toStdString();
    return settled && !failed;
}

// Serves events until the process has ended; one that has not within the
// bound is killed, and the test fails (false).
inline bool endprocess(QProcess& process, int milliseconds = longesteventwait)
{
    if (serveuntil([&] { return process.state() == QProcess::NotRunning; }, milliseconds))
        return true;
    process.kill();
    serveuntil([&] { return process.state() == QProcess::NotRunning; });
    return false;
}
