// Watching a process end (see processwatch.h).
#include "platform/processwatch.h"

#include "platform/processlist.h"

#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

namespace {

// How often a system without pidfds is asked whether the process still runs.
constexpr int pollinterval = 1000;

} // namespace

TProcessWatch::TProcessWatch(QObject* parent) : QObject(parent) {}

TProcessWatch::~TProcessWatch()
{
    stop();
}

bool TProcessWatch::watch(int64_t pid)
{
    stop();
    if (pid <= 0 || !processrunning(pid))
        return false;
    pid_ = pid;
    descriptor_ = openprocessdescriptor(pid);
    if (descriptor_ >= 0) {
        notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TProcessWatch::ended);
    } else {
        timer_ = new QTimer(this);
        timer_->setInterval(pollinterval);
        connect(timer_, &QTimer::timeout, this, &TProcessWatch::check);
        timer_->start();
    }
    // It may have ended between the check and the pidfd.
    if (!processrunning(pid))
        QTimer::singleShot(0, this, &TProcessWatch::check);
    return true;
}

void TProcessWatch::stop()
{
    // Let go later: stop may run inside the notifier's or timer's own signal.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
    }
    notifier_ = nullptr;
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
    }
    timer_ = nullptr;
    if (descriptor_ >= 0)
        close(descriptor_);
    descriptor_ = -1;
    pid_ = 0;
}

void TProcessWatch::check()
{
    if (pid_ != 0 && !processrunning(pid_))
        ended();
}

void TProcessWatch::ended()
{
    if (pid_ == 0)
        return;
    stop();
    if (OnEnded)
        OnEnded();
}
