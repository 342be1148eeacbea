// The main window's position and the source grid's column layout as stored
// in the settings: five integers under a prefix, and one text of
// "header,width" entries joined by "|".
#pragma once

#include <string>

class QWidget;
class QMenu;
class QAction;
class TSafeRegistry;
class TSourceGridView;

// The registry object has its key open.
void savewindowposition(TSafeRegistry& registry, QWidget* form, const std::string& prefix);
void loadwindowposition(TSafeRegistry& registry, QWidget* form, const std::string& prefix);

std::string getcolumnlayout(const TSourceGridView* grid);
void setcolumnlayout(TSourceGridView* grid, const std::string& layout);

// The "Toggle columns ..." pop-up: one checked item per shown column.
void fillcolumnsmenu(QMenu* popup, TSourceGridView* grid);
void togglecolumn(QAction* item, TSourceGridView* grid);
