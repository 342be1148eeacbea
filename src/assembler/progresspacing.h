// Keeps the progress display of an assembly run reached while the run works
// through statements whose position says little of their cost: a loop walks
// the same statements again and again (the position stands still until it
// ends), a macro's body is walked at every call, one row may hold an
// expression of thousands of terms, and reading the rows may pull in
// included files before any position is known. The run tells the pacer what
// it did in units of work; every few units the pacer looks at the clock, and
// when the display was not set for a while it is set again at the position
// it shows. The program's window lets a click on its stop button through
// only inside set, so a stop is taken within that while of work.
#pragma once

#include "common/progress.h"

#include <cstdint>

class Tprogresspacer {
public:
    // A clock in microseconds from any start.
    using Tclock = int64_t (*)();
    // Work between two looks at the clock: one unit is about what a short
    // statement costs (a statement, 64 characters of text read or expanded,
    // 4 KiB of bytes made or read).
    static constexpr int64_t unitsperlook = 16;
    // The longest the display goes without a set while the run works.
    static constexpr int64_t interval = 40000;

    // clock: none for the steady clock.
    explicit Tprogresspacer(TProgress& display, Tclock clock = nullptr);
    Tprogresspacer(const Tprogresspacer&) = delete;
    Tprogresspacer& operator=(const Tprogresspacer&) = delete;

    // The run's positions run up to range, the display's up to maximum:
    // what is shown is scaled (a run that learns its length only after the
    // display opened).
    void setscale(int64_t range, int64_t maximum);
    // Shows the position (in the run's range).
    void set(int64_t position);
    // Work done since the last call.
    void work(int64_t units)
    {
        owed_ += units;
        if (owed_ >= unitsperlook)
            look();
    }
    bool userbreak() const { return display_.userbreak(); }

private:
    void look();

    TProgress& display_;
    Tclock clock_;
    int64_t range_ = 0;   // 0: positions are shown as they are
    int64_t maximum_ = 0;
    int64_t shown_ = 0;   // the display's position
    int64_t owed_ = 0;    // units since the last look
    int64_t lastset_ = 0; // when the display was last set, as the last look found
    bool setsincelook_ = false;
};

// The steady clock in microseconds.
int64_t steadymicroseconds();
