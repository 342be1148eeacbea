// Windows that open wide enough for their lists (see viewfit.h).
#include "controls/viewfit.h"

#include "uibase/windowsettings.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLayout>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <vector>

void widencolumnstotexts(QAbstractItemView* view, QHeaderView* header)
{
    // No text widens a column beyond its screen: the rest of a long one
    // gives way to "..." (a 40,000-character application made a column,
    // and the options with it, 32,767 pixels wide).
    const int widest = std::max(1, availablearea(view).width());
    // A column hidden by a width of 0 stays hidden.
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column) || header->sectionSize(column) == 0)
            continue;
        const int needed =
            std::min(std::max(header->sectionSizeHint(column), view->sizeHintForColumn(column)), widest);
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    }
}

int widthforcolumns(const QAbstractItemView* view, const QHeaderView* header)
{
    int width = 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    int last = header->count() - 1;
    while (last >= 0 && header->isSectionHidden(last))
        --last;
    for (int column = 0; column < last; ++column)
        if (!header->isSectionHidden(column))
            width += header->sectionSize(column);
    // A last column that stretches to the view's edge is as wide as the view
    // makes it: what it needs is its texts' width.
    if (last >= 0)
        width += header->stretchLastSection()
                     ? std::max(header->sectionSizeHint(last), view->sizeHintForColumn(last))
                     : header->sectionSize(last);
    if (auto* table = qobject_cast<const QTableView*>(view); table && table->verticalHeader()->isVisibleTo(table))
        width += table->verticalHeader()->sizeHint().width();
    return width;
}

void growforwidth(QWidget* window, QWidget* part, int width)
{
    if (QLayout* layout = window->layout()) {
        layout->invalidate();
        layout->activate();
    }
    // A window not shown yet has placed only its own children: the layouts
    // between them and the part are applied now, outermost first.
    std::vector<QWidget*> chain;
    for (QWidget* widget = part->parentWidget(); widget && widget != window; widget = widget->parentWidget())
        chain.push_back(widget);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (QLayout* layout = (*it)->layout())
            layout->setGeometry((*it)->contentsRect());
    const int lacking = width - part->width();
    if (lacking > 0)
        window->resize(window->width() + lacking, window->height());
}
