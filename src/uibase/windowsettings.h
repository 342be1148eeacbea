// Window places: the rule that keeps every window of the program on its
// screen, and the places as stored in the settings (five integers under a
// prefix and the toolbars' and tool windows' layout). Every stored place and
// size goes through here and is fitted to the screens first.
#pragma once

#include <QRect>

#include <string>

class QWidget;
class QMainWindow;
class TSafeRegistry;

// The registry object has its key open.
void savewindowposition(TSafeRegistry& registry, QWidget* form, const std::string& prefix);
// Missing values leave what the window has; a place off every screen goes to
// the top left of the primary screen, and the window is then kept on its
// screen (see keeponscreen).
void loadwindowposition(TSafeRegistry& registry, QWidget* form, const std::string& prefix);
// The available area of the screen a window shows on: the screen that holds
// the most of it; for a window on no screen (one not shown yet may stand
// anywhere), the screen of the window it belongs to, else the primary one.
QRect availablearea(const QWidget* form);
// The available area less the window's frame: the most its inside may take.
QSize roomonscreen(const QWidget* form);
// The rule every window keeps: no larger than the available area of its
// screen, frame included, and wholly inside it. A window past an edge moves
// back in; one larger than the area shrinks to it (what does not fit then
// scrolls, or wraps, inside it). Maximised, minimised and full-screen
// windows are the window manager's.
void keeponscreen(QWidget* form);
// Makes every window of the program keep the rule: a window is fitted when
// it is shown, whenever it is resized and once its frame is known; the
// program runs this once at its start (later calls change nothing).
void keepwindowsonscreen();
// Restores the toolbars and tool windows from a layout of saveState, each
// floating one fitted to the screens.
void restorewindowlayout(QMainWindow* form, const std::string& layout);
