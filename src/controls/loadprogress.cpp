// The progress display of a load and of what brings records in as a load
// does (see loadprogress.h).
#include "controls/loadprogress.h"

#include "common/messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

TLoadProgress::TLoadProgress(QWidget* window, QProgressBar* bar, QToolButton* stopbutton)
    : window_(window), bar_(bar), stopbutton_(stopbutton)
{
    if (stopbutton_)
        QObject::connect(stopbutton_, &QToolButton::clicked, this, [this] { userbreak_ = true; });
}

TLoadProgress::~TLoadProgress()
{
    if (loading_)
        endload();
}

void TLoadProgress::beginload()
{
    userbreak_ = false;
    shown_ = false;
    outside_ = nullptr;
    loading_ = true;
    clock_.start();
}

void TLoadProgress::endload()
{
    loading_ = false;
    takedown();
}

void TLoadProgress::pause()
{
    takedown();
    clock_.start();
}

void TLoadProgress::start(const std::string&, int64_t maximum, bool)
{
    scale_ = 1;
    while (maximum / scale_ > INT32_MAX)
        scale_ *= 2;
    maximum_ = std::max<int64_t>(maximum / scale_, 0);
    value_ = 0;
    if (bar_) {
        bar_->setRange(0, int(maximum_));
        bar_->setValue(0);
    }
}

void TLoadProgress::showvalue()
{
    // The bar is drawn only when events are let through: setting its value
    // formats its text, which cost a fifth of a load of small records.
    if (outside_)  // the display lets events through itself
        outside_->set(maximum_ > 0 ? value_ * outsiderange / maximum_ : 0);
    else if (bar_)
        bar_->setValue(int(value_));
}

void TLoadProgress::set(int64_t position)
{
    value_ = std::clamp<int64_t>(position / scale_, 0, maximum_);
    if (!loading_) {
        if (bar_)
            bar_->setValue(int(value_));
        return;
    }
    const int64_t elapsed = clock_.elapsed();
    if (!shown_ && elapsed >= delay_) {
        shown_ = true;
        if (window_ && bar_ && stopbutton_ && window_->isVisible()) {
            bar_->show();
            stopbutton_->show();
        } else {
            outside_ = &progress();
            outside_->start("Reading file...", outsiderange, true);
        }
        qApp->installEventFilter(this);
        polled_ = elapsed - pollinterval;
    }
    if (shown_ && elapsed - polled_ >= pollinterval) {
        polled_ = elapsed;
        showvalue();
        if (!outside_)
            QCoreApplication::processEvents();
    }
}

bool TLoadProgress::userbreak() const
{
    return userbreak_ || (outside_ && outside_->userbreak());
}

bool TLoadProgress::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            userbreak_ = true;
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // The program's display has disabled every other window. A click
        // reaches a widget through its window system window, which hands it
        // on: only the widget's part is judged, or the stop button would
        // never see its click.
        return !outside_ && !watched->isWindowType() && watched != stopbutton_;
    case QEvent::Close:
        if (outside_)
            userbreak_ = true;
        event->ignore();
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::Drop:
        event->ignore();
        return true;
    default:
        return false;
    }
}

void TLoadProgress::takedown()
{
    if (shown_)
        qApp->removeEventFilter(this);
    if (outside_) {
        // A break asked for on the program's display outlives it.
        userbreak_ = userbreak_ || outside_->userbreak();
        outside_->stop();
    }
    outside_ = nullptr;
    shown_ = false;
    if (bar_)
        bar_->hide();
    if (stopbutton_)
        stopbutton_->hide();
}

// ---- One run

// What is said during a run: held until the display has ended, then passed
// on. Under the display a box would go over the windows it disabled, or wait
// for input that the run holds back; the program could only be killed. A
// question cannot wait: the display is taken down for it, and what was said
// before it goes first.
class TLoadRun::Tholdingsink final : public TMessageSink {
public:
    Tholdingsink(TMessageSink& next, TLoadProgress& display) : next_(next), display_(display) {}
    void showmessage(const std::string& text, Tmessagekind kind, const std::string& caption) override
    {
        ++said;
        held_.push_back({text, kind, caption});
    }
    Tquestionanswer askquestion(const std::string& text, Tquestionbuttons buttons, Tquestionanswer defaultanswer,
                                const std::string& caption) override
    {
        ++said;
        display_.pause();
        passon();
        return next_.askquestion(text, buttons, defaultanswer, caption);
    }
    // Says what was held, in order.
    void passon()
    {
        std::vector<Theld> held;
        held.swap(held_);
        for (const Theld& message : held)
            next_.showmessage(message.text, message.kind, message.caption);
    }
    int said = 0;

private:
    struct Theld {
        std::string text;
        Tmessagekind kind;
        std::string caption;
    };
    TMessageSink& next_;
    TLoadProgress& display_;
    std::vector<Theld> held_;
};

TLoadRun::TLoadRun(TLoadProgress& display)
    : display_(display), sink_(std::make_unique<Tholdingsink>(messagesink(), display))
{
    holding_ = std::make_unique<TScopedMessageSink>(sink_.get());
    display_.beginload();
}

TLoadRun::~TLoadRun()
{
    end();
}

void TLoadRun::end()
{
    if (ended_)
        return;
    ended_ = true;
    display_.endload();
    holding_.reset();
    sink_->passon();
}

int TLoadRun::said() const
{
    return sink_->said;
}
