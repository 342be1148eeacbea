// A progress display whose user asks to break off once it has been set the
// given number of times, for the tests of the loads and explodes that stop.
#pragma once

#include "common/progress.h"

class Tbreakingprogress final : public TProgress {
public:
    explicit Tbreakingprogress(int after) : after_(after) {}
    void start(const std::string&, int64_t, bool) override {}
    void set(int64_t) override { ++sets; }
    void stop() override {}
    bool userbreak() const override { return sets >= after_; }
    int sets = 0;

private:
    int after_;
};
