// The progress display of a load, and of everything else that brings records
// into a document as a load does: a paste or a drop of records, an explode,
// a composer reading a file. The run calls set from its first byte on.
// Nothing shows for a second, and no input is taken meanwhile: it waits in
// the window system's queue. A run that goes on longer shows a bar with a
// stop button, and from then on events are let through now and then, so
// that the window paints and the stop button can break the run off. The
// input that waited is judged then, as all that comes while the bar shows:
// a click on the stop button, Escape, and a close of a window asked for
// through the window system break the run off (the window stays open);
// other keys and clicks are dropped, and a close the program asks for is
// refused. A click counts only where the stop stood when it was made: the
// input that waited is judged before the window's own stop shows, so a
// click made where it comes to stand is dropped.
//
// The bar and stop button are a window's own, under its list, while that
// window is shown; without them (the window hidden, or none given) the
// program's progress display stands in, with its stop button: it disables
// the other windows (under a modal dialog it blocks them, and the window
// system's input for them is dropped), and any close of a window breaks the
// run off. No box can be answered under either: what is said during a run
// is held until the display has gone (TLoadRun), and a question asked
// meanwhile takes the display down first (it comes back after the delay).
#pragma once

#include "common/progress.h"
#include "model/loadmessagesink.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QProgressBar;
class QToolButton;
class QWidget;
class TScopedMessageSink;

class TLoadProgress final : public QObject, public TProgress {
public:
    static constexpr int defaultdelay = 1000;

    // The window's own bar and stop button; all three may be null.
    explicit TLoadProgress(QWidget* window = nullptr, QProgressBar* bar = nullptr, QToolButton* stopbutton = nullptr);
    ~TLoadProgress() override;
    // The window's own bar and stop button, given once it has made them.
    void attach(QWidget* window, QProgressBar* bar, QToolButton* stopbutton);
    void setdelay(int milliseconds) { delay_ = milliseconds > 0 ? milliseconds : 0; }
    int delay() const { return int(delay_); }

    // Around the whole run; the readers' start and stop only set the range.
    void beginload();
    void endload();
    // The run goes on without its display until the delay has passed again.
    void pause();
    // The stretch about to start is the last of the run that can be broken
    // off: when it reaches its maximum, the stop goes from the screen first,
    // then the input made while it showed is judged (a click where it stood
    // breaks the run off). The rest of the run shows the bar alone and takes
    // no break.
    void finalstretch() { finalstretch_ = true; }

    void start(const std::string& caption, int64_t maximum, bool withbreak) override;
    void set(int64_t position) override;
    void stop() override {}
    bool userbreak() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takedown();
    void showvalue();
    bool openbreak();
    void closebreak();

    // How often events are let through while the display shows.
    static constexpr int64_t pollinterval = 40;
    // The program's display is given the share in tenths of a percent.
    static constexpr int64_t outsiderange = 1000;
    QWidget* window_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QToolButton* stopbutton_ = nullptr;
    TProgress* outside_ = nullptr;
    QElapsedTimer clock_;
    int64_t scale_ = 1;
    int64_t maximum_ = 0;  // scaled
    int64_t value_ = 0;    // scaled
    int64_t delay_ = defaultdelay;
    int64_t polled_ = 0;
    bool loading_ = false;
    bool shown_ = false;
    bool userbreak_ = false;
    bool finalstretch_ = false;
    // Before the stop shows: judging the input made before, then open. The
    // stop has gone: judging the input made while it showed, then closed.
    enum Tbreakstate { bs_beforeshown, bs_open, bs_judging, bs_closed } breakstate_ = bs_open;
    QRect stopplace_;  // global, where the stop stood
};

// A window's own bar and stop button (objectNames "LoadProgressBar" and
// "LoadStopButton"), hidden until a run shows them; the window lays them out.
struct Tloadprogresswidgets {
    QProgressBar* bar;
    QToolButton* stopbutton;
};
Tloadprogresswidgets makeloadprogresswidgets(QWidget* parent, const char* stoptip);

// One run under a display, for the life of the object (or up to end()): the
// display begun, and what is said meanwhile held (TLoadMessageSink) until the
// display has gone. A run that went well says it then, in order; a read that
// failed says it as the reason of its one message, naming the file.
class TLoadRun {
public:
    explicit TLoadRun(TLoadProgress& display);
    // Ends the run and says what is still held.
    ~TLoadRun();
    TLoadRun(const TLoadRun&) = delete;
    TLoadRun& operator=(const TLoadRun&) = delete;
    // Takes the display down; what was said stays held.
    void end();
    // Ends the run and says what was held, in order.
    void passon();
    // Ends the run and says the failed read of the file in one message: the
    // reason the reader gave while it read, else the one why answers.
    void sayfailure(const std::string& filename, const std::function<std::string()>& why);
    // That message, for a caller that returns it; what was held is forgotten.
    std::string failure(const std::string& filename, const std::function<std::string()>& why);
    // Ends the run and says in one message that the file, read well, is
    // refused for the reason, with what the reader said (see
    // TLoadMessageSink::refusal).
    void sayrefusal(const std::string& filename, const std::string& reason);

private:
    TLoadProgress& display_;
    std::unique_ptr<TLoadMessageSink> sink_;
    std::unique_ptr<TScopedMessageSink> holding_;
    bool ended_ = false;
};
