// Window places and the source grid's column layout as stored in the
// settings: five integers under a prefix, the toolbars' and tool windows'
// layout, and one text of "header,width" entries joined by "|". Every stored
// place and size goes through here and is fitted to the screens first.
#pragma once

#include <string>

class QWidget;
class QMainWindow;
class QMenu;
class QAction;
class TSafeRegistry;
class TSourceGridView;

// The registry object has its key open.
void savewindowposition(TSafeRegistry& registry, QWidget* form, const std::string& prefix);
// Missing values leave what the window has; a size larger than the screen's
// available area is cut to it and a place off every screen goes to the top
// left of the primary screen (see keeponscreen).
void loadwindowposition(TSafeRegistry& registry, QWidget* form, const std::string& prefix);
// Fits a window into the screens' available area: its size no larger than
// the area of the screen it shows on, and a window that shows on no screen
// (less than 50 x 20 pixels of it) at the top left of the primary screen.
void keeponscreen(QWidget* form);
// Restores the toolbars and tool windows from a layout of saveState, each
// floating one fitted to the screens.
void restorewindowlayout(QMainWindow* form, const std::string& layout);

std::string getcolumnlayout(const TSourceGridView* grid);
void setcolumnlayout(TSourceGridView* grid, const std::string& layout);

// The "Toggle columns ..." pop-up: one checked item per shown column.
void fillcolumnsmenu(QMenu* popup, TSourceGridView* grid);
void togglecolumn(QAction* item, TSourceGridView* grid);
