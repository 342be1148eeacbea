// For window tests of how windows fit a screen: the screens the window tests
// run with (see qtenvironment.h), a window put on one of them as the program
// would open it there, and what of a window lies outside its screen: the
// window's frame, and every button a user could not reach (one in a scroll
// area counts as in reach: it scrolls into sight).
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <QWidget>

#include <string>
#include <vector>

// The test screen of that size; null when the tests run without them.
inline QScreen* testscreen(const QSize& size)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().size() == size)
            return screen;
    return nullptr;
}

// A window not shown yet at the top left of the screen's area.
inline void putonscreen(QWidget* window, const QScreen* screen)
{
    window->move(screen->availableGeometry().topLeft());
}

inline std::string rectangletext(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// True when an ancestor of the widget below the window is a scroll area's
// viewport: what lies outside it scrolls into sight.
inline bool inscrollarea(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* parent = widget->parentWidget(); parent && parent != window;
         parent = parent->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
            area && area->viewport() == parent)
            return true;
    return false;
}

inline std::vector<std::string> outsidescreen(const QWidget* window, const QRect& area)
{
    std::vector<std::string> faults;
    if (!area.contains(window->frameGeometry()))
        faults.push_back(window->objectName().toStdString() + " at " + rectangletext(window->frameGeometry()) +
                         " reaches out of the screen " + rectangletext(area));
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || button->window() != window || inscrollarea(button, window))
            continue;
        const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (!area.contains(global))
            faults.push_back("button " + button->objectName().toStdString() + " \"" + button->text().toStdString() +
                             "\" at " + rectangletext(global) + " lies outside the screen " + rectangletext(area));
    }
    return faults;
}
