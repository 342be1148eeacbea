// Noticing that another process has ended, from the event loop: a program
// started as another program's dialog ends with the program that called it,
// even when that one was killed and could say nothing. The process is held
// by a pidfd (Linux 5.3 on), which becomes readable when the process ends
// and cannot stand for another process that later gets the same id; where
// the system has none, the process list is asked once a second.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QSocketNotifier;
class QTimer;

class TProcessWatch : public QObject {
    Q_OBJECT
public:
    explicit TProcessWatch(QObject* parent = nullptr);
    ~TProcessWatch() override;

    // Watches the process (the one watched before is let go); false, and
    // nothing watched, when it does not run.
    bool watch(int64_t pid);
    void stop();
    // The process watched; 0 none.
    int64_t pid() const { return pid_; }

    // Called once from the event loop when the watched process has ended.
    std::function<void()> OnEnded;

private:
    void check();
    void ended();

    int64_t pid_ = 0;
    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* timer_ = nullptr;
};
