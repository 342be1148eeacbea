// The source grid's column layout as stored in the settings (one text of
// "header,width" entries joined by "|") and the pop-up that shows and hides
// its columns.
#pragma once

#include <string>

class QAction;
class QMenu;
class TSourceGridView;

std::string getcolumnlayout(const TSourceGridView* grid);
void setcolumnlayout(TSourceGridView* grid, const std::string& layout);

// The "Toggle columns ..." pop-up: one checked item per shown column.
void fillcolumnsmenu(QMenu* popup, TSourceGridView* grid);
void togglecolumn(QAction* item, TSourceGridView* grid);
