// A window's family endpoint (see familywindow.h).
#include "shell/familywindow.h"

#include "uibase/textbridge.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

#include <unistd.h>

bool canembedwindows()
{
    return QGuiApplication::platformName() == "xcb";
}

uint64_t embeddablewindowid(QWidget* window)
{
    return window && canembedwindows() && window->isWindow() && window->testAttribute(Qt::WA_WState_Created)
               ? uint64_t(window->winId())
               : 0;
}

TWindowEndpoint::TWindowEndpoint(QWidget* window, std::string windowclass)
    : QObject(window), window_(window), windowclass_(std::move(windowclass))
{
    if (window)
        window->installEventFilter(this);
}

TWindowEndpoint::~TWindowEndpoint()
{
    if (window_)
        window_->removeEventFilter(this);
}

bool TWindowEndpoint::open()
{
    if (!endpoint_.open())
        return false;
    publish();
    return true;
}

void TWindowEndpoint::publish()
{
    pending_ = false;
    if (!window_ || !endpoint_.isopen())
        return;
    Twindowdescription d;
    d.pid = getpid();
    d.windowclass = windowclass_;
    d.caption = fromqstring(window_->windowTitle());
    d.visible = window_->isVisible();
    d.enabled = window_->isEnabled();
    d.width = uint32_t(std::max(0, window_->width()));
    d.height = uint32_t(std::max(0, window_->height()));
    d.nativeid = embeddablewindowid(window_);
    endpoint_.publish(d);
}

bool TWindowEndpoint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowTitleChange:
        case QEvent::EnabledChange:
        case QEvent::Resize:
        case QEvent::WinIdChange:
            // Once per turn of the event loop, however many changes came.
            if (!pending_) {
                pending_ = true;
                QTimer::singleShot(0, this, &TWindowEndpoint::publish);
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
