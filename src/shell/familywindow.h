// A top-level window's place in the family: its endpoint (a socket whose name
// is the window's handle) and the description that the window listing of
// other programs reads, kept up to date as the window is shown, hidden,
// renamed, enabled or resized. On X11 the description carries the window's
// X11 id, so that a program that started this one can embed the window; on
// other window systems (Wayland, offscreen) there is no id to give and the
// window stays a window of its own.
#pragma once

#include "platform/familytransport.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class TWindowEndpoint : public QObject {
    Q_OBJECT
public:
    // windowclass is the class name listings show for the window.
    TWindowEndpoint(QWidget* window, std::string windowclass);
    ~TWindowEndpoint() override;

    // Starts listening and publishes the window; false when it cannot.
    bool open();
    const std::string& handle() const { return endpoint_.handle(); }
    TRemoteEndpoint& endpoint() { return endpoint_; }

    // Writes the window's description now.
    void publish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::string windowclass_;
    TRemoteEndpoint endpoint_;
    bool pending_ = false;
};

// Whether this program can take another program's window into one of its
// own: only on X11.
bool canembedwindows();
// The X11 id of a top-level window when the program runs on X11, else 0.
uint64_t embeddablewindowid(QWidget* window);

// Keeps another program's window that this program holds in one of its own
// out of this program's end (the X11 save-set): should this program end
// without letting it go, the window system gives it back to the desktop
// instead of destroying it with the window that held it. keep false lets go.
// Nothing elsewhere.
void keepheldwindow(uint64_t nativeid, bool keep);

// Where a top-level window of this program stands in the window system:
// a window of its own (framed by the window manager or on the desktop), held
// inside another program's window (which may be ending), or gone (destroyed
// with the window that held it). Off X11 always a window of its own.
enum Townwindowstate : uint8_t { ows_own, ows_held, ows_gone };
// The state; for a held window, where it shows on the screen.
Townwindowstate ownwindowstate(QWidget* window, QPoint* where = nullptr);
