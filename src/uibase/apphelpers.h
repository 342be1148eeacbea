// Small helpers that every window uses: version numbers of the program
// (reading, comparing, formatting), the help dispatcher behind every window's
// help key and the context-help lookup, the cursor over a tree of widgets, and
// the menus that show and hide the main window's toolbars and tool windows.
// Help contexts are the integer property "helpcontext" of a widget or action.
#pragma once

#include <QCursor>
#include <QPoint>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QMainWindow;
class QMenu;
class QWidget;

// Two words as in a file's fixed version information: major and minor in the
// first (high and low 16 bits), release and build in the second.
struct Tversionpair {
    uint32_t ms = 0;
    uint32_t ls = 0;
};

Tversionpair makeversion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build);
std::string versiontostring(const Tversionpair& v);
bool versionequal(const Tversionpair& a, const Tversionpair& b);
bool versionless(const Tversionpair& a, const Tversionpair& b);
bool versionlessorequal(const Tversionpair& a, const Tversionpair& b);
bool versiongreater(const Tversionpair& a, const Tversionpair& b);
bool versiongreaterorequal(const Tversionpair& a, const Tversionpair& b);
// Reads "1.2.3" or "1.2.3.4" (at most four numbers of 16 bits); false otherwise.
bool parseversion(const std::string& text, Tversionpair& v);
// The program's own file gives the version it was built with; another
// program's file the version of the family's version record it carries
// ("VRKVERSIONINFO:" and the dotted version, as this program carries its
// own); any other file none.
bool getfileversion(const std::string& filename, Tversionpair& v);
// A path's file name without its folder (only '/' parts names here).
std::string filepart(const std::string& path);
void getversionstring(const std::string& filename, bool shortform, std::string& text);
// The path of the running program (empty before the application object exists).
std::string programfilename();

// The help: a page of HTML help per help context beside the help file.
void sethelpfile(const std::string& filename);
std::string helpfile();
// Opens the help page of a help context (0: the help file itself) in the
// program's help window; false when the help file is of no kind we can show
// or the page is not there.
bool openhelp(int context);
// Shows one help page file (a "#part" after the name names a place in it) in
// the program's help window; false when it does not exist.
bool openhelppage(const std::string& path);
// How the help window's "Open in browser" hands a page to the desktop; the
// desktop's browser unless replaced (tests record).
using Turlopener = std::function<bool(const QUrl& url)>;
Turlopener installurlopener(Turlopener opener);

int helpcontextof(const QWidget* widget);
int helpcontextof(const QAction* action);
void sethelpcontext(QWidget* widget, int context);
void sethelpcontext(QAction* action, int context);
// The help context at a screen point, starting at widget (0 = none).
int gethelpcontextat(QWidget* widget, const QPoint& globalpoint);

// Gives a visible widget and its visible children the cursor.
void setcontrolcursor(QWidget* widget, const QCursor& cursor);

// Toolbar menus of the main window.
void buildtoolbarsmenu(QMainWindow* form, QMenu* submenu, const std::function<void(QAction*)>& onclick);
void toggletoolbar(QMainWindow* form, QAction* clicked);
void showtoolbar(QWidget* toolbar);
void buildreactivatemenu(QMenu* popup, QWidget* menubar, const std::function<void()>& onclick);
