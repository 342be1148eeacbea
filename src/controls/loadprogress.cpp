// The progress display of a load and of what brings records in as a load
// does (see loadprogress.h).
#include "controls/loadprogress.h"

#include "common/messages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

TLoadProgress::TLoadProgress(QWidget* window, QProgressBar* bar, QToolButton* stopbutton)
{
    attach(window, bar, stopbutton);
}

void TLoadProgress::attach(QWidget* window, QProgressBar* bar, QToolButton* stopbutton)
{
    if (stopbutton_)
        QObject::disconnect(stopbutton_, nullptr, this, nullptr);
    window_ = window;
    bar_ = bar;
    stopbutton_ = stopbutton;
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
    finalstretch_ = false;
    breakstate_ = bs_open;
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
        polled_ = elapsed - pollinterval;
        if (window_ && bar_ && stopbutton_ && window_->isVisible()) {
            bar_->show();
            qApp->installEventFilter(this);
            if (breakstate_ == bs_open && !openbreak())
                return;
        } else {
            outside_ = &progress();
            outside_->start("Reading file...", outsiderange, true);
            qApp->installEventFilter(this);
        }
    }
    if (finalstretch_ && breakstate_ == bs_open && value_ >= maximum_) {
        closebreak();
        return;
    }
    if (shown_ && elapsed - polled_ >= pollinterval) {
        polled_ = elapsed;
        showvalue();
        if (!outside_)
            QCoreApplication::processEvents();
    }
}

bool TLoadProgress::openbreak()
{
    // The window system hands a click to the window, and the window to the
    // widget that stands at its place when the click is taken, not when it
    // was made: a click made while nothing stood there, which waited for
    // the display, would reach the stop. Everything the window system holds
    // from before the stop shows (a round trip makes sure) is judged first,
    // with the bar up and no stop: a click there is dropped, Escape or a
    // close breaks the run off, as while the stop shows.
    breakstate_ = bs_beforeshown;
    QGuiApplication::sync();
    if (breakstate_ == bs_beforeshown)
        breakstate_ = bs_open;
    // What came in meanwhile may have taken the display down (a question)
    // or ended the run.
    if (!shown_ || breakstate_ != bs_open)
        return false;
    stopbutton_->show();
    return true;
}

void TLoadProgress::closebreak()
{
    // Without a display nothing could be clicked: the input waits for the
    // run's end, as before the delay.
    if (!shown_) {
        breakstate_ = bs_closed;
        return;
    }
    showvalue();
    if (outside_) {
        // The program's display judges its own input as it is set.
        breakstate_ = bs_closed;
        return;
    }
    if (stopbutton_ && !stopbutton_->isHidden()) {
        stopplace_ = QRect(stopbutton_->mapToGlobal(QPoint(0, 0)), stopbutton_->size());
        const QRect local = stopbutton_->geometry();
        stopbutton_->hide();
        if (QWidget* parent = stopbutton_->parentWidget())
            parent->repaint(local);
    }
    // Everything the window system holds from before the stop went (a
    // round trip makes sure) is judged now.
    breakstate_ = bs_judging;
    QGuiApplication::sync();
    breakstate_ = bs_closed;
}

bool TLoadProgress::userbreak() const
{
    return userbreak_ || (outside_ && outside_->userbreak());
}

bool TLoadProgress::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && breakstate_ != bs_closed)
            userbreak_ = true;
        return true;
    case QEvent::MouseButtonPress:
        // A press made on the stop before it went.
        if (breakstate_ == bs_judging && !watched->isWindowType() &&
            stopplace_.contains(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()))
            userbreak_ = true;
        [[fallthrough]];
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // The program's display has disabled every other window. A click
        // reaches a widget through its window system window, which hands it
        // on: only the widget's part is judged, or the stop button would
        // never see its click.
        return !outside_ && !watched->isWindowType() && watched != stopbutton_;
    case QEvent::Close:
        // A close asked for through the window system, and any close under
        // the program's display, breaks the run off; the window stays.
        if ((outside_ || event->spontaneous()) && breakstate_ != bs_closed)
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

Tloadprogresswidgets makeloadprogresswidgets(QWidget* parent, const char* stoptip)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName("LoadProgressBar");
    bar->setTextVisible(false);
    bar->hide();
    auto* stopbutton = new QToolButton(parent);
    stopbutton->setObjectName("LoadStopButton");
    stopbutton->setToolTip(stoptip);
    stopbutton->setIcon(parent->style()->standardIcon(QStyle::SP_BrowserStop));
    stopbutton->setAutoRaise(true);
    stopbutton->hide();
    return {bar, stopbutton};
}

// ---- One run

// Under the display a box would go over the windows it disabled, or wait for
// input that the run holds back; the program could only be killed. So what is
// said is held, and a question, which cannot wait, takes the display down
// first.
TLoadRun::TLoadRun(TLoadProgress& display)
    : display_(display), sink_(std::make_unique<TLoadMessageSink>(messagesink(), [&display] { display.pause(); }))
{
    holding_ = std::make_unique<TScopedMessageSink>(sink_.get());
    display_.beginload();
}

TLoadRun::~TLoadRun()
{
    passon();
}

void TLoadRun::end()
{
    if (ended_)
        return;
    ended_ = true;
    display_.endload();
    holding_.reset();
}

void TLoadRun::passon()
{
    end();
    sink_->passon();
}

void TLoadRun::sayfailure(const std::string& filename, const std::function<std::string()>& why)
{
    end();
    sink_->sayfailure(filename, why);
}

void TLoadRun::sayrefusal(const std::string& filename, const std::string& reason)
{
    end();
    const std::string text = sink_->refusal(filename, reason);
    sink_->forget();
    showmessage(text, mk_error);
}

std::string TLoadRun::failure(const std::string& filename, const std::function<std::string()>& why)
{
    end();
    std::string text = sink_->failure(filename, why);
    sink_->forget();
    return text;
}
