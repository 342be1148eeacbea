// For window tests of how a window opens: every label, button, check box,
// radio button, group box title and tab whose text a user would see cut,
// and every toolbar whose buttons do not all fit (Qt hides the rest behind
// its ">>" button). A text is cut when its widget is smaller than the size
// its text needs at the window's font, or when the widget reaches out of a
// parent that clips it (a scroll area's viewport scrolls, and counts as
// showing all). With TAMSEL_WINDOW_SHOTS set to a folder, the window's
// picture is saved there under its object name.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

inline std::string widgetname(const QWidget* widget, const QString& text)
{
    const QString name = widget->objectName().isEmpty() ? QString(widget->metaObject()->className()) : widget->objectName();
    return (name + " \"" + text + "\"").toStdString();
}

// True when a part of the widget lies outside an ancestor below the window
// that would clip it.
inline bool clippedbyparent(const QWidget* widget, const QWidget* window)
{
    QRect area = widget->rect();
    const QWidget* child = widget;
    for (const QWidget* parent = widget->parentWidget(); parent && child != window; parent = parent->parentWidget()) {
        area.translate(child->pos());
        if (qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) &&
            static_cast<const QAbstractScrollArea*>(parent->parentWidget())->viewport() == parent)
            return false;
        if (!parent->rect().contains(area))
            return true;
        child = parent;
    }
    return false;
}

inline std::vector<std::string> cuttexts(QWidget* window)
{
    std::vector<std::string> faults;
    auto check = [&](QWidget* widget, const QString& text, const QSize& needed) {
        if (widget->width() < needed.width() || widget->height() < needed.height())
            faults.push_back(widgetname(widget, text) + " needs " + std::to_string(needed.width()) + "x" +
                             std::to_string(needed.height()) + ", has " + std::to_string(widget->width()) + "x" +
                             std::to_string(widget->height()));
        else if (clippedbyparent(widget, window))
            faults.push_back(widgetname(widget, text) + " reaches out of its parent");
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->window() != window)
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            check(label, label->text(),
                  label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->minimumSizeHint());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text().isEmpty())
                continue;
            if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
                continue;
            // Qt's own buttons inside a tab bar or a toolbar's extension carry no text of ours.
            if (button->objectName().startsWith("qt_"))
                continue;
            check(button, button->text(), button->minimumSizeHint().expandedTo(QSize(button->sizeHint().width(), 0)));
        } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            if (!box->title().isEmpty())
                check(box, box->title(), QSize(box->minimumSizeHint().width(), 0));
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int tab = 0; tab < tabs->count(); ++tab)
                if (tabs->isTabVisible(tab) &&
                    tabs->tabRect(tab).width() < tabs->fontMetrics().horizontalAdvance(tabs->tabText(tab)) + 12)
                    faults.push_back(widgetname(tabs, tabs->tabText(tab)) + " tab is cut");
        } else if (auto* toolbar = qobject_cast<QToolBar*>(widget)) {
            for (QToolButton* more : toolbar->findChildren<QToolButton*>("qt_toolbar_ext_button"))
                if (more->isVisibleTo(window))
                    faults.push_back(widgetname(toolbar, toolbar->windowTitle()) + " hides buttons");
        }
    }
    if (const char* folder = std::getenv("TAMSEL_WINDOW_SHOTS"))
        window->grab().save(QDir(folder).filePath(window->objectName() + ".png"));
    return faults;
}
