// Window places (see windowsettings.h).
#include "uibase/windowsettings.h"

#include "common/utility.h"
#include "platform/saferegistry.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace {

// The smallest part of a window that must show on a screen for the window
// to count as on it: enough to grab it by its caption.
constexpr int64_t minimumshown[2] = {50, 20};

// The screen whose available area shows enough of the rectangle; null when
// none does. In 64 bits: stored numbers may be anything a 32-bit value holds.
QScreen* screenshowing(int64_t left, int64_t top, int64_t width, int64_t height)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        const int64_t across = std::min<int64_t>(left + width, int64_t(area.x()) + area.width()) -
                               std::max<int64_t>(left, area.x());
        const int64_t down = std::min<int64_t>(top + height, int64_t(area.y()) + area.height()) -
                             std::max<int64_t>(top, area.y());
        if (across >= minimumshown[0] && down >= minimumshown[1])
            return screen;
    }
    return nullptr;
}

// Watches the windows for the rule and remembers the frame the window
// manager draws round each kind of window, for the windows not shown yet.
class Tscreenkeeper final : public QObject {
public:
    explicit Tscreenkeeper(QObject* parent) : QObject(parent) { setObjectName(name); }
    static constexpr const char* name = "tamsel_screenkeeper";
    QMargins frame, toolframe;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    bool busy_ = false;
};

Tscreenkeeper* screenkeeper()
{
    return qApp ? static_cast<Tscreenkeeper*>(
                      qApp->findChild<QObject*>(Tscreenkeeper::name, Qt::FindDirectChildrenOnly))
                : nullptr;
}

// The frame the window manager has drawn round a shown window, as the
// window system tells it now: the widget's own copy follows only at its next
// move or resize. None before the window manager has drawn one.
QMargins shownframe(const QWidget* form)
{
    const QWindow* window = form->windowHandle();
    if ((form->windowFlags() & Qt::FramelessWindowHint) || !window || !form->testAttribute(Qt::WA_WState_Created))
        return {};
    return window->frameMargins();
}

// The windows the rule leaves alone: menus, lists that drop down, tips and
// the like place themselves, and the window manager owns a maximised,
// minimised or full-screen window.
bool keptbyrule(const QWidget* form)
{
    const Qt::WindowType type = form->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop ||
        type == Qt::ForeignWindow)
        return false;
    return !(form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// The frame a window had when it last stood in its normal state, told by
// the window system: a maximised window has another (no border), and a
// hidden one none, while its place is still that of its normal frame.
constexpr const char* normalframeproperty = "tamsel_normalframe";

QRect framecoordinates(const QMargins& frame)
{
    QRect coordinates;
    coordinates.setCoords(frame.left(), frame.top(), frame.right(), frame.bottom());
    return coordinates;
}

// The normal frame's place of a window that was given a maximised or
// minimised state with it and has not stood in its normal state since: Qt
// keeps such a window's normal place as it was given, the frame's, where it
// keeps the inside's of a window maximised from its normal state.
constexpr const char* normalframeplace = "tamsel_normalframeplace";

// Remembers the frame the window system tells for a shown window in its
// normal state.
void notenormalframe(QWidget* form)
{
    if (!form->isVisible() || !keptbyrule(form))
        return;
    form->setProperty(normalframeplace, QVariant());
    if (const QMargins frame = shownframe(form); !frame.isNull())
        form->setProperty(normalframeproperty, framecoordinates(frame));
}

// The frame round a window in its normal state; for a window not shown yet,
// the frame its kind had last (the same window manager draws them all).
QMargins frameof(const QWidget* form)
{
    if (form->windowFlags() & Qt::FramelessWindowHint)
        return {};
    const QRect outer = form->frameGeometry(), inner = form->geometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    if (!keptbyrule(form) || !form->isVisible())
        frame = {};
    if (frame.isNull())
        if (const QVariant noted = form->property(normalframeproperty); noted.isValid()) {
            const QRect c = noted.toRect();
            frame = QMargins(c.left(), c.top(), c.right(), c.bottom());
        }
    Tscreenkeeper* keeper = screenkeeper();
    if (!keeper)
        return frame;
    QMargins& known = form->windowType() == Qt::Tool ? keeper->toolframe : keeper->frame;
    if (!frame.isNull())
        known = frame;
    return known;
}

// A dialog no one placed is placed by Qt over its owner at every opening;
// moved by the rule, it counted as placed, and opened again where the rule
// had put its inside, which the window manager then took for its frame's
// place (lower by the title bar at its second opening). The rule's moves
// leave it unplaced.
template <class Tmove>
void fitplace(QWidget* form, const Tmove& move)
{
    const bool placed = form->testAttribute(Qt::WA_Moved);
    move();
    if (!placed && form->inherits("QDialog"))
        form->setAttribute(Qt::WA_Moved, false);
}

// Where the frame of a shown window goes once the window manager has told
// its frame; whether the frame is being waited for, and how long it is.
constexpr const char* wantedframeplace = "tamsel_wantedframeplace";
constexpr const char* waitingforframe = "tamsel_waitingforframe";
// A dialog Qt is placing over its owner while its frame is not told yet.
constexpr const char* placingframe = "tamsel_placingframe";
constexpr int framewaitstep = 50;    // ms
constexpr int framewaitsteps = 100;  // five seconds

// The rule kept with the frame the window system tells, the inside moved
// and cut so that inside and frame lie in the area (keeponscreen reads the
// frame from the widget, whose copy of it may be older).
void keepshownonscreen(QWidget* form, const QMargins& frame)
{
    const QRect area = availablearea(form);
    if (area.isEmpty() || !keptbyrule(form))
        return;
    QRect inside = form->geometry();
    inside.setSize(inside.size().boundedTo(area.size().shrunkBy(frame)).expandedTo(form->minimumSize()));
    const QRect outer = inside.marginsAdded(frame);
    const int left = std::max(area.x(), std::min(outer.x(), area.x() + area.width() - outer.width()));
    const int top = std::max(area.y(), std::min(outer.y(), area.y() + area.height() - outer.height()));
    inside.moveTopLeft(QPoint(left + frame.left(), top + frame.top()));
    if (inside != form->geometry())
        fitplace(form, [&] { form->setGeometry(inside); });
}

// Once the window manager has told the frame of a window that showed
// without one: the frame goes to the place wanted for it, if any, and the
// window, frame included, is kept on its screen. False while it is not told.
bool placeframe(QWidget* form)
{
    const QMargins frame = shownframe(form);
    if (frame.isNull())
        return false;
    notenormalframe(form);
    // A window maximised meanwhile is the window manager's: moved, it would
    // leave its maximised state.
    if (const QVariant wanted = form->property(wantedframeplace); wanted.isValid() && keptbyrule(form)) {
        form->setProperty(wantedframeplace, QVariant());
        // The inside's place, so that the window system's frame lands there
        // whatever it takes a move of the window to mean.
        const QRect inside(wanted.toPoint() + QPoint(frame.left(), frame.top()), form->size());
        fitplace(form, [&] { form->setGeometry(inside); });
    }
    keepshownonscreen(form, frame);
    return true;
}

// Looks for the frame a while: the window manager tells it after the window
// shows, and the widget hears of it only when it next moves or is resized
// (a window sized to the screen without its frame reached below the screen
// by its title bar and border).
void waitforframe(QWidget* form, int steps)
{
    if (!form->isVisible() || placeframe(form) || steps <= 0) {
        form->setProperty(wantedframeplace, QVariant());
        form->setProperty(placingframe, QVariant());
        form->setProperty(waitingforframe, QVariant());
        return;
    }
    form->setProperty(waitingforframe, true);
    QTimer::singleShot(framewaitstep, form, [form, steps] { waitforframe(form, steps - 1); });
}

// Starts the wait for a shown window's frame, once.
void awaitframe(QWidget* form)
{
    if (!form->property(waitingforframe).isValid() && !(form->windowFlags() & Qt::FramelessWindowHint) &&
        shownframe(form).isNull())
        waitforframe(form, framewaitsteps);
}

// Puts the window at the place (its frame's) with the size (its inside): a place on a
// screen that is gone (a second monitor unplugged, a smaller display) goes
// to the top left of the primary screen; then the window is kept on its
// screen. The size is cut to the screen before the window takes it (a stored
// 2147483647 x 2147483647 gave a window that never painted while its memory
// grew).
void placeonscreen(QWidget* form, int64_t left, int64_t top, int64_t width, int64_t height)
{
    QScreen* screen = screenshowing(left, top, width, height);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameof(form);
    width = std::clamp<int64_t>(width, 1, std::max(1, area.width() - frame.left() - frame.right()));
    height = std::clamp<int64_t>(height, 1, std::max(1, area.height() - frame.top() - frame.bottom()));
    // Cut to its screen, the window may show too little of itself there.
    if (!screenshowing(left, top, width, height)) {
        left = area.x();
        top = area.y();
    }
    // Inside the area now, the place fits in an int.
    left = std::clamp<int64_t>(left, area.x(), std::max<int64_t>(area.x(), int64_t(area.x()) + area.width() - width));
    top = std::clamp<int64_t>(top, area.y(), std::max<int64_t>(area.y(), int64_t(area.y()) + area.height() - height));
    form->resize(int(width), int(height));
    form->move(int(left), int(top));
    keeponscreen(form);
    // A window shown before the window manager has told its frame is moved
    // by its inside: its frame goes to the place once it is known. (The
    // main window, placed at its first activation, went up by its title bar
    // and left by its border at every start.)
    form->setProperty(wantedframeplace, QVariant());
    if (form->isVisible() && shownframe(form).isNull()) {
        form->setProperty(wantedframeplace, form->pos());
        awaitframe(form);
    }
}

// The frame the rule last fitted a window to, as a rectangle's four coordinates.
constexpr const char* fittedframe = "tamsel_fittedframe";

// A window the window manager restores from maximised or minimised takes
// its normal size and its normal place in two steps, as two events; fitted
// between them, it went from its normal place to the screen's corner. It is
// fitted once its place has come, or after a while without one.
constexpr const char* restoringproperty = "tamsel_restoring";
constexpr int restorewait = 500;  // ms

void restoring(QWidget* form, Qt::WindowStates before)
{
    constexpr Qt::WindowStates managed = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (!form->isWindow() || !(before & managed) || !keptbyrule(form))
        return;
    form->setProperty(restoringproperty, true);
    QTimer::singleShot(restorewait, form, [form] {
        if (!form->property(restoringproperty).isValid())
            return;
        form->setProperty(restoringproperty, QVariant());
        keeponscreen(form);
    });
}

bool Tscreenkeeper::eventFilter(QObject* object, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowStateChange && object->isWidgetType())
        restoring(static_cast<QWidget*>(object), static_cast<QWindowStateChangeEvent*>(event)->oldState());
    if ((type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move) || busy_ || !object->isWidgetType())
        return false;
    auto* form = static_cast<QWidget*>(object);
    // Before its first show a window has no place yet: what it was given
    // arrives as events just before it shows.
    if (!form->isWindow() || !form->isVisible() || !keptbyrule(form))
        return false;
    notenormalframe(form);
    if (form->property(restoringproperty).isValid()) {
        // Its normal size came, its normal place not yet.
        if (type != QEvent::Move)
            return false;
        form->setProperty(restoringproperty, QVariant());
    }
    // The place Qt gives a dialog over its owner as it shows is its frame's;
    // before the window manager has told the frame, the window system took
    // it for the inside's place, and the dialog stood lower at its first
    // opening than at every later one.
    if (type == QEvent::Move && form->property(placingframe).isValid()) {
        form->setProperty(placingframe, QVariant());
        form->setProperty(wantedframeplace, form->pos());
    }
    // Each opening places the window anew.
    if (type == QEvent::Show)
        form->setProperty(fittedframe, QVariant());
    const QVariant fitted = form->property(fittedframe);
    const QRect frame = framecoordinates(frameof(form));
    // A move is checked only until the window has its place and the window
    // manager has told its frame: a window the user moves stays where it
    // was put.
    if (type == QEvent::Move && fitted.isValid() && fitted.toRect() == frame)
        return false;
    busy_ = true;
    if (type == QEvent::Show)
        awaitframe(form);
    if (type == QEvent::Show && !form->testAttribute(Qt::WA_Moved)) {
        // Placed by no one yet: it takes a size that fits, and Qt or the
        // window manager places it (a dialog over its owner) when it shows.
        const QSize room = roomonscreen(form);
        if (form->width() > room.width() || form->height() > room.height())
            form->resize(form->size().boundedTo(room));
        if (form->inherits("QDialog") && shownframe(form).isNull())
            form->setProperty(placingframe, true);
    } else {
        keeponscreen(form);
        form->setProperty(fittedframe, frame);
    }
    busy_ = false;
    return false;
}

} // namespace

void savewindowposition(TSafeRegistry& registry, QWidget* form, const std::string& prefix)
{
    int state = form->isMinimized() ? 1 : form->isMaximized() ? 2 : 0;
    QRect g = form->normalGeometry().isValid() && state != 0 ? form->normalGeometry() : form->geometry();
    if (const QVariant place = form->property(normalframeplace); place.isValid() && state != 0) {
        g.moveTopLeft(place.toPoint());
    } else {
        // The place is the frame's (move takes it back so), the size the
        // inside's; storing the inside's place moved the window down and
        // right by its frame at every restart. The frame of the normal
        // window: as the window system tells it now for a window shown so
        // (the widget's own copy may still be the none it had before the
        // window manager drew one), else as it was last told (a maximised
        // window has no border, a hidden one no frame at all: a file window
        // hidden at the exit stored its inside's place).
        QMargins frame = form->isVisible() && keptbyrule(form) ? shownframe(form) : QMargins();
        if (frame.isNull())
            frame = frameof(form);
        g.translate(-frame.left(), -frame.top());
    }
    const std::pair<const char*, int> values[] = {
        {"State", state}, {"LeftPos", g.x()}, {"TopPos", g.y()}, {"Width", g.width()}, {"Height", g.height()}};
    for (const auto& [name, value] : values)
        if (!registry.writeinteger(prefix + name, value))
            return;
}

QRect availablearea(const QWidget* form)
{
    const QWidget* window = form->window();
    // A window not shown yet opens over the window it belongs to.
    if (!window->isVisible() && window->parentWidget())
        return availablearea(window->parentWidget());
    QScreen* best = nullptr;
    int64_t most = 0;
    const QRect outer = window->frameGeometry();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(outer);
        const int64_t size = int64_t(shown.width()) * shown.height();
        if (!shown.isEmpty() && size > most) {
            most = size;
            best = screen;
        }
    }
    if (!best && window->parentWidget())
        return availablearea(window->parentWidget());
    if (!best)
        best = QGuiApplication::primaryScreen();
    return best ? best->availableGeometry() : QRect();
}

QSize roomonscreen(const QWidget* form)
{
    const QMargins frame = frameof(form->window());
    const QRect area = availablearea(form);
    return QSize(std::max(1, area.width() - frame.left() - frame.right()),
                 std::max(1, area.height() - frame.top() - frame.bottom()));
}

void keeponscreen(QWidget* form)
{
    if (!keptbyrule(form))
        return;
    const QRect area = availablearea(form);
    if (area.isEmpty())
        return;
    const QMargins frame = frameof(form);
    const QSize room = roomonscreen(form);
    if (form->width() > room.width() || form->height() > room.height())
        form->resize(std::min(form->width(), room.width()), std::min(form->height(), room.height()));
    // Past the right or the bottom edge it goes left and up, past the left or
    // the top right and down: a window whose minimum is larger than the area
    // keeps its top left, with its caption, in reach.
    const QSize outer = form->size().grownBy(frame);
    const QPoint place = form->pos();
    const int left = std::max(area.x(), std::min(place.x(), area.x() + area.width() - outer.width()));
    const int top = std::max(area.y(), std::min(place.y(), area.y() + area.height() - outer.height()));
    if (QPoint(left, top) != place)
        fitplace(form, [&] { form->move(left, top); });
}

void keepwindowsonscreen()
{
    if (!qApp || screenkeeper())
        return;
    qApp->installEventFilter(new Tscreenkeeper(qApp));
}

void restorewindowlayout(QMainWindow* form, const std::string& layout)
{
    if (!form->restoreState(QByteArray(layout.data(), static_cast<qsizetype>(layout.size()))))
        return;
    // Floating tool windows and toolbars are windows of their own, placed
    // from the layout.
    for (QWidget* child : form->findChildren<QWidget*>())
        if (child->isWindow() && (qobject_cast<QDockWidget*>(child) || qobject_cast<QToolBar*>(child)))
            keeponscreen(child);
}

void loadwindowposition(TSafeRegistry& registry, QWidget* form, const std::string& prefix)
{
    // A missing value ends the restoring; what was applied before stays.
    int32_t state, left, top, width, height;
    if (!registry.readinteger(prefix + "State", state))
        return;
    Qt::WindowStates applied = Qt::WindowNoState;
    if (state == 1)
        applied = Qt::WindowMinimized;
    else if (state == 2)
        applied = Qt::WindowMaximized;
    const bool knownstate = state >= 0 && state <= 2;
    // Position and size are the normal geometry: they go on while the window
    // is in its normal state, and a maximised or minimised state follows them.
    // Moved or resized after maximising, a shown window would take the
    // maximised size as its normal one and restore down to full screen.
    if (knownstate && applied == Qt::WindowNoState)
        form->setWindowState(applied);
    auto applystate = [&] {
        keeponscreen(form);
        if (knownstate && applied != Qt::WindowNoState) {
            form->setProperty(normalframeplace, form->pos());
            form->setWindowState(applied);
        }
    };
    if (!registry.readinteger(prefix + "LeftPos", left) || !registry.readinteger(prefix + "TopPos", top))
        return applystate();
    // The size is fitted together with the place, before the window takes either.
    int64_t w = form->width(), h = form->height();
    if (registry.readinteger(prefix + "Width", width) && width > 0) {
        if (!registry.readinteger(prefix + "Height", height))
            w = width;
        else if (height > 0)
            w = width, h = height;
    }
    placeonscreen(form, left, top, w, h);
    applystate();
}
