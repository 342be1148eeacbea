// Progress of a long operation (loading a big file, an assembly run). The
// operation calls start, then set as it goes, and stop at the end; it polls
// userbreak at each step and ends early when the user asked it to. The
// progress window implements this; TNullProgress shows nothing and never breaks.
#pragma once

#include <cstdint>
#include <string>

class TProgress {
public:
    virtual ~TProgress() = default;
    // maximum is the value set() reaches at the end; withbreak offers a stop button.
    virtual void start(const std::string& caption, int64_t maximum, bool withbreak) = 0;
    virtual void set(int64_t position) = 0;
    virtual void stop() = 0;
    virtual bool userbreak() const = 0;
};

class TNullProgress final : public TProgress {
public:
    void start(const std::string&, int64_t, bool) override {}
    void set(int64_t) override {}
    void stop() override {}
    bool userbreak() const override { return false; }
};

// The progress display in force; never null (a TNullProgress until one is installed).
TProgress& progress();
TProgress* installprogress(TProgress* display);

// Starts on construction and stops on destruction, so an early return or a
// failed read never leaves the progress window up.
class TProgressRun {
public:
    TProgressRun(TProgress& display, const std::string& caption, int64_t maximum, bool withbreak)
        : display_(display) { display_.start(caption, maximum, withbreak); }
    ~TProgressRun() { display_.stop(); }
    TProgressRun(const TProgressRun&) = delete;
    TProgressRun& operator=(const TProgressRun&) = delete;
    void set(int64_t position) { display_.set(position); }
    bool userbreak() const { return display_.userbreak(); }

private:
    TProgress& display_;
};
