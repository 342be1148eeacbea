// The pacing of an assembly run's progress display (see progresspacing.h).
#include "assembler/progresspacing.h"

#include <algorithm>
#include <chrono>

int64_t steadymicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Tprogresspacer::Tprogresspacer(TProgress& display, Tclock clock)
    : display_(display), clock_(clock ? clock : steadymicroseconds)
{
    lastset_ = clock_();
}

void Tprogresspacer::setscale(int64_t range, int64_t maximum)
{
    range_ = range > 0 && maximum >= 0 && range != maximum ? range : 0;
    maximum_ = maximum;
}

void Tprogresspacer::set(int64_t position)
{
    // Rounding keeps the order of positions, so a bar that never went back
    // does not go back scaled either.
    shown_ = range_ == 0 ? position
                         : std::clamp<int64_t>(static_cast<int64_t>(static_cast<double>(position) *
                                                                    static_cast<double>(maximum_) /
                                                                    static_cast<double>(range_)),
                                               0, maximum_);
    display_.set(shown_);
    setsincelook_ = true;
}

void Tprogresspacer::look()
{
    owed_ = 0;
    const int64_t now = clock_();
    // A set by position since the last look happened a few units ago.
    if (setsincelook_) {
        setsincelook_ = false;
        lastset_ = now;
        return;
    }
    if (now - lastset_ >= interval) {
        display_.set(shown_);
        lastset_ = now;
    }
}
