// A window's family endpoint (see familywindow.h).
#include "shell/familywindow.h"

#include "uibase/textbridge.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {

// The connection to the X server the program's windows live on; null off X11.
xcb_connection_t* x11connection()
{
    // Off X11 this stops before asking Qt for its X11 interface, which would not be there anyway.
    if (!canembedwindows())
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// xcb hands out replies that the caller frees with free().
template <typename T>
using Txcbreply = std::unique_ptr<T, decltype(&std::free)>;
// Wraps a raw xcb reply so that every return path frees it; a failed request gives a null reply,
// and the wrapper tests false.
template <typename T>
Txcbreply<T> xcbreply(T* reply)
{
    return Txcbreply<T>(reply, &std::free);
}

} // namespace

bool canembedwindows()
{
    // Qt names its X11 platform plugin "xcb"; Wayland and offscreen give other names, so they get
    // false.
    return QGuiApplication::platformName() == "xcb";
}

uint64_t embeddablewindowid(QWidget* window)
{
    // WA_WState_Created is tested before winId() because winId() would create a native window; 0
    // means there is no id to give.
    return window && canembedwindows() && window->isWindow() && window->testAttribute(Qt::WA_WState_Created)
               ? uint64_t(window->winId())
               : 0;
}

void keepheldwindow(uint64_t nativeid, bool keep)
{
    xcb_connection_t* connection = x11connection();
    if (!connection || nativeid == 0)
        return;
    // A window that is gone already is no error worth a word.
    const xcb_void_cookie_t cookie = xcb_change_save_set_checked(
        connection, keep ? XCB_SET_MODE_INSERT : XCB_SET_MODE_DELETE, xcb_window_t(nativeid));
    // The checked request followed by xcb_request_check waits for the server's answer, and any
    // error it returns (such as a destroyed window) is freed and dropped.
    std::free(xcb_request_check(connection, cookie));
}

Townwindowstate ownwindowstate(QWidget* window, QPoint* where)
{
    xcb_connection_t* connection = x11connection();
    if (!connection || !window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
        return ows_own;
    const auto id = xcb_window_t(window->winId());
    xcb_generic_error_t* error = nullptr;
    // A query-tree reply that fails means the window no longer exists on the server.
    const auto tree = xcbreply(xcb_query_tree_reply(connection, xcb_query_tree(connection, id), &error));
    std::free(error);
    if (!tree)
        return ows_gone;
    // A window whose parent is the root has not been reparented by anyone, so it stands on the
    // desktop.
    if (tree->parent == tree->root)
        return ows_own;
    // A window manager marks the windows it frames with WM_STATE (ICCCM); a
    // window that another program took into its own has none.
    constexpr char wmstate[] = "WM_STATE";
    // The atom is interned with only_if_exists set, so when WM_STATE was never created the result
    // is NONE, the property test is skipped, and the window counts as held.
    const auto atom = xcbreply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof wmstate - 1, wmstate), nullptr));
    if (atom && atom->atom != XCB_ATOM_NONE) {
        // A length of 0 asks only whether the property exists; its type is NONE when it is absent.
        const auto property = xcbreply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, atom->atom, XCB_ATOM_ANY, 0, 0), nullptr));
        if (property && property->type != XCB_ATOM_NONE)
            return ows_own;
    }
    if (where) {
        // Translating the window's origin (0,0) into root coordinates gives its position on the
        // screen; if that fails, *where is left unchanged.
        const auto place = xcbreply(xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, id, tree->root, 0, 0), nullptr));
        if (place)
            *where = QPoint(place->dst_x, place->dst_y);
    }
    return ows_held;
}

TWindowEndpoint::TWindowEndpoint(QWidget* window, std::string windowclass)
    : QObject(window), window_(window), windowclass_(std::move(windowclass))
{
    // The endpoint is the window's child, so it goes with it; window_ is a QPointer and becomes
    // null if the window is destroyed first.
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
    // Published at once, so that listings see the window before any later event changes it.
    publish();
    return true;
}

void TWindowEndpoint::publish()
{
    // Cleared first, so that a change arriving after this call schedules a fresh publish.
    pending_ = false;
    if (!window_ || !endpoint_.isopen())
        return;
    Twindowdescription d;
    d.pid = getpid();
    d.windowclass = windowclass_;
    d.caption = fromqstring(window_->windowTitle());
    d.visible = window_->isVisible();
    d.enabled = window_->isEnabled();
    // Negative sizes are clamped to 0 before the unsigned conversion.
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
    // Events are only observed; the window still receives every one of them.
    return QObject::eventFilter(watched, event);
}
