// For window tests of how a window opens: every label, button, check box,
// radio button, group box title, tab and column header whose text a user
// would see cut, and every toolbar whose buttons do not all fit (Qt hides the
// rest behind its ">>" button). A text is cut when its widget (its tab, its
// header section) is smaller than the size its text needs at the window's
// font, or when it reaches out of what clips it: a parent widget (a scroll
// area's viewport scrolls, and counts as showing all), or the view of a
// header section. cutcells checks the texts of a view's rows the same way. With TAMSEL_WINDOW_SHOTS set to a folder, the window's picture is
// saved there under its object name.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QPixmap>
#include <QScrollBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

// Whether a column or cell outside its view's viewport counts as cut.
enum Tviewclipping { vc_cut, vc_scrolls };

// True when the view can scroll sideways to what lies outside its viewport.
inline bool scrollsto(const QAbstractScrollArea* view, Tviewclipping clipping)
{
    return clipping == vc_scrolls && view && view->horizontalScrollBar()->maximum() > 0;
}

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

// The header sections of a view that are cut: narrower than their caption
// needs, or not wholly inside the header's viewport.
inline void cutsections(const QHeaderView* header, std::vector<std::string>& faults,
                        Tviewclipping clipping = vc_cut)
{
    const auto* view = qobject_cast<const QAbstractScrollArea*>(header->parentWidget());
    const QAbstractItemModel* model = header->model();
    if (!model)
        return;
    const int viewport = header->viewport()->width();
    for (int logical = 0; logical < header->count(); ++logical) {
        if (header->isSectionHidden(logical) || header->sectionSize(logical) == 0)
            continue;
        const QString text = model->headerData(logical, header->orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        const int left = header->sectionViewportPosition(logical);
        const int size = header->sectionSize(logical), needed = header->sectionSizeHint(logical);
        if (size < needed)
            faults.push_back(widgetname(header, text) + " column needs " + std::to_string(needed) + ", has " +
                             std::to_string(size));
        else if ((left < 0 || left + size > viewport) && !scrollsto(view, clipping))
            faults.push_back(widgetname(header, text) + " column lies outside its view (" + std::to_string(left) +
                             ".." + std::to_string(left + size) + " of " + std::to_string(viewport) + ")");
    }
}

// The texts of a view's rows (the first 200, every column shown, the rows
// of a tree as far as they are expanded) that are cut: their cell narrower
// than the text needs as the view's delegate draws it, or not wholly inside
// the viewport.
inline std::vector<std::string> cutcells(QAbstractItemView* view, Tviewclipping clipping = vc_cut)
{
    std::vector<std::string> faults;
    const QAbstractItemModel* model = view->model();
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
    option.features = QStyleOptionViewItem::HasDisplay;
    const int viewport = view->viewport()->width();
    int rows = 0;
    std::vector<QModelIndex> parents{QModelIndex()};
    while (!parents.empty() && rows < 200) {
        const QModelIndex parent = parents.back();
        parents.pop_back();
        for (int row = 0; row < model->rowCount(parent) && rows < 200; ++row, ++rows) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                const QRect cell = view->visualRect(index);
                const QString text = index.data(Qt::DisplayRole).toString();
                if (cell.isEmpty() || text.isEmpty())
                    continue;
                const int needed = view->itemDelegateForIndex(index)->sizeHint(option, index).width();
                const std::string where = widgetname(view, text) + " row " + std::to_string(row) + " column " +
                                          std::to_string(column);
                if (cell.width() < needed)
                    faults.push_back(where + " needs " + std::to_string(needed) + ", has " +
                                     std::to_string(cell.width()));
                else if ((cell.left() < 0 || cell.right() >= viewport) && !scrollsto(view, clipping))
                    faults.push_back(where + " lies outside the view (" + std::to_string(cell.left()) + ".." +
                                     std::to_string(cell.right()) + " of " + std::to_string(viewport) + ")");
            }
            if (auto* tree = qobject_cast<QTreeView*>(view); tree && tree->isExpanded(model->index(row, 0, parent)))
                parents.push_back(model->index(row, 0, parent));
        }
    }
    return faults;
}

inline std::vector<std::string> cuttexts(QWidget* window, Tviewclipping clipping = vc_cut)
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
            // A tab needs its caption and the style's room beside it; one
            // scrolled out of sight by the bar's buttons is whole.
            const int room = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
            for (int tab = 0; tab < tabs->count(); ++tab) {
                const QString text = tabs->tabText(tab);
                if (!tabs->isTabVisible(tab))
                    continue;
                const int needed = tabs->fontMetrics().size(Qt::TextShowMnemonic, text).width() + room;
                if (tabs->tabRect(tab).width() < needed)
                    faults.push_back(widgetname(tabs, text) + " tab needs " + std::to_string(needed) + ", has " +
                                     std::to_string(tabs->tabRect(tab).width()));
            }
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            if (header->orientation() == Qt::Horizontal)
                cutsections(header, faults, clipping);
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
