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

// Puts the window at the place with the size (its inside), both fitted to the
// available area before the window takes them: a size larger than the screen
// shrinks to it (a stored 2147483647 x 2147483647 gave a window that never
// painted while its memory grew), and a place on a screen that is gone (a
// second monitor unplugged, a smaller display) goes to the top left of the
// primary screen.
void placeonscreen(QWidget* form, int64_t left, int64_t top, int64_t width, int64_t height)
{
    // The frame (known once the window has been shown) goes round the inside.
    const QSize frame = form->frameGeometry().size() - form->geometry().size();
    auto fit = [&](const QScreen* screen) {
        const QRect area = screen->availableGeometry();
        width = std::clamp<int64_t>(width, 1, std::max(1, area.width() - std::max(0, frame.width())));
        height = std::clamp<int64_t>(height, 1, std::max(1, area.height() - std::max(0, frame.height())));
    };
    QScreen* primary = QGuiApplication::primaryScreen();
    QScreen* screen = screenshowing(left, top, width, height);
    if (!screen && !primary)
        return;
    fit(screen ? screen : primary);
    // Cut to its screen, the window may show too little of itself there.
    if (!screen || !screenshowing(left, top, width, height)) {
        if (!primary)
            return;
        fit(primary);
        left = primary->availableGeometry().x();
        top = primary->availableGeometry().y();
    }
    // The place may lie outside the screen for all but the part that shows.
    form->resize(int(width), int(height));
    form->move(int(left), int(top));
}

} // namespace

void keeponscreen(QWidget* form)
{
    placeonscreen(form, form->x(), form->y(), form->width(), form->height());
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
