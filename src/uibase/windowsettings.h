// Window places as stored in the settings: five integers under a prefix and
// the toolbars' and tool windows' layout. Every stored place and size goes
// through here and is fitted to the screens first.
#pragma once

#include <string>

class QWidget;
class QMainWindow;
class TSafeRegistry;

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
