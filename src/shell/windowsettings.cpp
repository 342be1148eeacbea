// Window position and column layout (see windowsettings.h).
#include "shell/windowsettings.h"

#include "common/utility.h"
#include "platform/saferegistry.h"
#include "shell/sourcegridview.h"
#include "shell/textbridge.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QWidget>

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

// A position stored on a screen that is gone (a second monitor unplugged, a
// smaller display) would open the window where nobody can see or reach it:
// it then goes to the top left of the primary screen.
void keeponscreen(QWidget* form)
{
    const QRect frame(form->pos(), form->size());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersected(frame).width() >= 50 &&
            screen->availableGeometry().intersected(frame).height() >= 20)
            return;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        form->move(primary->availableGeometry().topLeft());
}

} // namespace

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
    form->move(left, top);
    if (!registry.readinteger(prefix + "Width", width))
        return applystate();
    if (!registry.readinteger(prefix + "Height", height)) {
        if (width > 0)
            form->resize(width, form->height());
        return applystate();
    }
    if (width > 0 && height > 0)
        form->resize(width, height);
    applystate();
}

std::string getcolumnlayout(const TSourceGridView* grid)
{
    TStringList entries;
    for (int c = 0; c < sc_count; ++c)
        entries.push_back(std::string(TSourceGridModel::columnheader(c)) + "," + inttotext(grid->columnwidth(c)));
    return joinstringswithchar(entries, '|');
}

void setcolumnlayout(TSourceGridView* grid, const std::string& layout)
{
    if (layout.empty())
        return;
    for (const std::string& entry : splitstrings(layout, '|')) {
        std::string header = getfield(entry, 1, ',');
        int32_t width = texttointeger(getfield(entry, 2, ','), -1);
        int column = TSourceGridModel::findcolumn(header);
        if (width >= 0 && !header.empty() && column >= 0)
            grid->setcolumnwidth(column, width);
    }
}

void fillcolumnsmenu(QMenu* popup, TSourceGridView* grid)
{
    popup->clear();
    for (int c = 0; c < sc_count; ++c) {
        std::string caption = TSourceGridModel::columnheader(c);
        if (!caption.empty() && caption.back() == ':')
            caption.pop_back();
        QAction* item = popup->addAction(toqstring(caption));
        item->setObjectName(QString("AC_%1").arg(c));
        item->setData(c);
        item->setCheckable(true);
        item->setChecked(grid->columnwidth(c) > 0);
        QObject::connect(item, &QAction::triggered, popup, [item, grid] { togglecolumn(item, grid); });
    }
}

void togglecolumn(QAction* item, TSourceGridView* grid)
{
    bool ok = false;
    int column = item->data().toInt(&ok);
    if (!ok || column < 0 || column >= sc_count)
        return;
    // The item's check was flipped by the click: the old state decides.
    bool wasshown = grid->columnwidth(column) > 0;
    grid->setcolumnwidth(column, wasshown ? 0 : 100);
    item->setChecked(!wasshown);
}
