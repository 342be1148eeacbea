// The source grid's column layout (see sourcegridcolumns.h).
#include "shell/sourcegridcolumns.h"

#include "common/utility.h"
#include "shell/sourcegridview.h"
#include "uibase/textbridge.h"

#include <QAction>
#include <QMenu>

// Writes one "header,width" entry per column in column order and joins them with "|"; a hidden
// column is written too, with width 0.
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
    // Entries are matched by header, not by place, so their order does not matter. An entry with
    // an empty or unknown header, or a width that is not a number of zero or more, is skipped and
    // leaves that column as it was.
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
        // A caption ending in ":" loses it in the menu.
        if (!caption.empty() && caption.back() == ':')
            caption.pop_back();
        QAction* item = popup->addAction(toqstring(caption));
        item->setObjectName(QString("AC_%1").arg(c));
        // togglecolumn reads the column number back from the item's data.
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
    // Hiding sets the width to 0; showing always gives a width of 100, not the width the column
    // had before.
    grid->setcolumnwidth(column, wasshown ? 0 : 100);
    item->setChecked(!wasshown);
}
