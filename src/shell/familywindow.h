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
