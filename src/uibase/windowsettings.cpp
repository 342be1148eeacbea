// Window places (see windowsettings.h).
#include "uibase/windowsettings.h"

#include "common/utility.h"
#include "platform/saferegistry.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cstdint>

void savewindowposition(TSafeRegistry& registry, QWidget* form, const std::string& prefix)
{
    int state = form->isMinimized() ? 1 : form->isMaximized() ? 2 : 0;
    QRect g = form->normalGeometry().isValid() && state != 0 ? form->normalGeometry() : form->geometry();
    // The place is the frame's (move takes it back so), the size the inside's;
    // storing the inside's place moved the window down and right by its
    // frame at every restart.
    g.translate(form->frameGeometry().topLeft() - form->geometry().topLeft());
    const std::pair<const char*, int> values[] = {
        {"State", state}, {"LeftPos", g.x()}, {"TopPos", g.y()}, {"Width", g.width()}, {"Height", g.height()}};
    for (const auto& [name, value] : values)
        if (!registry.writeinteger(prefix + name, value))
            return;
}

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

// The frame round a window; for a window not shown yet, the frame its kind
// had last (the same window manager draws them all).
QMargins frameof(const QWidget* form)
{
    if (form->windowFlags() & Qt::FramelessWindowHint)
        return {};
    const QRect outer = form->frameGeometry(), inner = form->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    Tscreenkeeper* keeper = screenkeeper();
    if (!keeper)
        return frame;
    QMargins& known = form->windowType() == Qt::Tool ? keeper->toolframe : keeper->frame;
    if (!frame.isNull())
        known = frame;
    return known;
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

// Puts the window at the place with the size (its inside): a place on a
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
}

// The frame the rule last fitted a window to, as a rectangle's four coordinates.
constexpr const char* fittedframe = "tamsel_fittedframe";

QRect framecoordinates(const QMargins& frame)
{
    QRect coordinates;
    coordinates.setCoords(frame.left(), frame.top(), frame.right(), frame.bottom());
    return coordinates;
}

bool Tscreenkeeper::eventFilter(QObject* object, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move) || busy_ || !object->isWidgetType())
        return false;
    auto* form = static_cast<QWidget*>(object);
    // Before its first show a window has no place yet: what it was given
    // arrives as events just before it shows.
    if (!form->isWindow() || !form->isVisible() || !keptbyrule(form))
        return false;
    const QVariant fitted = form->property(fittedframe);
    const QRect frame = framecoordinates(frameof(form));
    // A move is checked only until the window has its place and the window
    // manager has told its frame: a window the user moves stays where it
    // was put.
    if (type == QEvent::Move && fitted.isValid() && fitted.toRect() == frame)
        return false;
    busy_ = true;
    if (type == QEvent::Show && !form->testAttribute(Qt::WA_Moved)) {
        // Placed by no one yet: it takes a size that fits, and Qt or the
        // window manager places it (a dialog over its owner) when it shows.
        const QSize room = roomonscreen(form);
        if (form->width() > room.width() || form->height() > room.height())
            form->resize(form->size().boundedTo(room));
    } else {
        keeponscreen(form);
        form->setProperty(fittedframe, frame);
    }
    busy_ = false;
    return false;
}

} // namespace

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
        form->move(left, top);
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
        if (knownstate && applied != Qt::WindowNoState)
            form->setWindowState(applied);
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
