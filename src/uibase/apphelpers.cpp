// Version numbers, help dispatch, cursors and toolbar menus (see apphelpers.h).
#include "uibase/apphelpers.h"

#include "common/memorystream.h"
#include "common/utility.h"
#include "uibase/helppages.h"
#include "uibase/helpwindow.h"
#include "uibase/textbridge.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVariant>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const helpproperty = "helpcontext";

// This is a function-local static, so the name exists before any other static code can call
// sethelpfile.
std::string& helpfilename()
{
    static std::string name;
    return name;
}

Turlopener& urlopener()
{
    // The default opener hands URLs to the desktop; installurlopener replaces it.
    static Turlopener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

uint16_t hiword(uint32_t v) { return static_cast<uint16_t>(v >> 16); }
uint16_t loword(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }

} // namespace

Tversionpair makeversion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build)
{
    return {static_cast<uint32_t>(major) << 16 | minor, static_cast<uint32_t>(release) << 16 | build};
}

namespace {

// The first count of major, minor, release and build, joined by dots.
std::string dotted(const Tversionpair& v, int count)
{
    const uint16_t parts[4] = {hiword(v.ms), loword(v.ms), hiword(v.ls), loword(v.ls)};
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text.push_back('.');
        text.append(inttotext(parts[i]));
    }
    return text;
}

} // namespace

std::string versiontostring(const Tversionpair& v)
{
    if (v.ms == 0 && v.ls == 0)
        return {};
    if (loword(v.ls) != 0)
        return dotted(v, 4);
    return dotted(v, v.ls != 0 ? 3 : 2);
}

bool versionequal(const Tversionpair& a, const Tversionpair& b) { return a.ms == b.ms && a.ls == b.ls; }
bool versionless(const Tversionpair& a, const Tversionpair& b)
{
    return a.ms != b.ms ? a.ms < b.ms : a.ls < b.ls;
}
bool versionlessorequal(const Tversionpair& a, const Tversionpair& b)
{
    return versionequal(a, b) || versionless(a, b);
}
bool versiongreater(const Tversionpair& a, const Tversionpair& b) { return versionless(b, a); }
bool versiongreaterorequal(const Tversionpair& a, const Tversionpair& b)
{
    return versionequal(a, b) || versiongreater(a, b);
}

bool parseversion(const std::string& text, Tversionpair& v)
{
    uint16_t parts[4] = {0, 0, 0, 0};
    int count = 0;
    size_t from = 0;
    while (true) {
        // Fields are cut at each dot. Any of these makes the whole text invalid: an empty field
        // ("1..2" or a trailing dot), anything but digits (which keeps out the signs and blanks
        // texttoint would accept), a value above 65535, or a fifth field.
        size_t dot = text.find('.', from);
        std::string field = text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        int32_t n;
        if (count == 4 || field.empty() || field.find_first_not_of("0123456789") != std::string::npos ||
            !texttoint(field, n) || n > 65535)
            return false;
        parts[count++] = static_cast<uint16_t>(n);
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    // At least major and minor are required; a missing release and build are zero, so "3.1" is
    // 3.1.0.0.
    if (count < 2)
        return false;
    v = makeversion(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

std::string programfilename()
{
    // Without an application object, callers get an empty name.
    if (!QCoreApplication::instance())
        return {};
    return QCoreApplication::applicationFilePath().toStdString();
}

namespace {

// The version record every program of the family carries in its file, as a
// version resource is carried on Windows: the marker, the dotted version,
// a zero byte. Kept in the program even though nothing here reads it.
[[gnu::used]] const char versionrecord[] = "VRKVERSIONINFO:" TAMSEL_VERSION;
// This is the length of the marker prefix only, without the version after it; the static_assert
// checks that the record is longer than its marker.
constexpr size_t versionmarkerlength = 15;  // "VRKVERSIONINFO:"
static_assert(sizeof versionrecord > versionmarkerlength);
// A program file is never larger; a larger file is read no further.
constexpr qint64 maxprogramfile = 512LL * 1024 * 1024;

// The version of the first record in another program's file, read a piece
// at a time.
bool readversionrecord(const std::string& filename, Tversionpair& v)
{
    // The file is refused unless it is a regular file no larger than maxprogramfile, so devices
    // and pipes are never read.
    const int fd = openforreading(filename, O_NONBLOCK);
    struct stat st {};
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxprogramfile) {
        ::close(fd);
        return false;
    }
    const std::string_view marker(versionrecord, versionmarkerlength);
    constexpr size_t chunk = 1024 * 1024;
    constexpr size_t overlap = 64;
    std::string window, piece(chunk, '\0');
    bool found = false;
    // Each pass appends one piece to window and searches it. Afterwards window is cut to its last
    // 64 bytes, so a marker split across two pieces is whole in the next search. A read
    // interrupted by a signal is retried.
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0)
            window.append(piece.data(), size_t(n));
        const size_t at = window.find(marker);
        if (at != std::string::npos) {
            // The version follows, ended by a zero byte (in the next piece, at worst).
            std::string rest = window.substr(at + marker.size(), overlap);
            // When no zero byte follows within 64 bytes and the last read returned data, up to 64
            // more bytes are read to reach the end of the version text.
            if (rest.find('\0') == std::string::npos && n > 0) {
                const ssize_t more = ::read(fd, piece.data(), overlap);
                if (more > 0)
                    rest.append(piece.data(), size_t(more));
            }
            const size_t end = rest.find('\0');
            // Only the first marker counts: a version that is empty, unended or not parseable ends
            // the search with false.
            found = end != std::string::npos && end > 0 && parseversion(rest.substr(0, end), v);
            break;
        }
        // End of file or a read error with no marker found ends the search.
        if (n <= 0)
            break;
        window.erase(0, window.size() > overlap ? window.size() - overlap : 0);
    }
    ::close(fd);
    return found;
}

} // namespace

bool getfileversion(const std::string& filename, Tversionpair& v)
{
    std::string own = programfilename();
    if (filename.empty())
        return false;
    // The running program's own file is not read; the version it was built with is parsed instead.
    // canonicalFilePath is empty for a file that does not exist, so such a name never matches.
    if (!own.empty() && QFileInfo(QString::fromStdString(filename)).canonicalFilePath() ==
                            QFileInfo(QString::fromStdString(own)).canonicalFilePath())
        return parseversion(TAMSEL_VERSION, v);
    return readversionrecord(filename, v);
}

void getversionstring(const std::string& filename, bool shortform, std::string& text)
{
    text.clear();
    Tversionpair v;
    if (!getfileversion(filename, v))
        return;
    if (!shortform || loword(v.ls) != 0)
        text = dotted(v, 4);
    else
        text = dotted(v, v.ls == 0 ? 2 : 3);
}

void sethelpfile(const std::string& filename) { helpfilename() = filename; }
std::string helpfile() { return helpfilename(); }

Turlopener installurlopener(Turlopener opener)
{
    Turlopener previous = urlopener();
    // A null opener puts the desktop default back. The replaced opener is returned so a caller can
    // reinstall it.
    urlopener() = opener ? std::move(opener) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return previous;
}

namespace {

// A page name as the page table gives it: a file, perhaps with "#part".
void splitpage(const QString& page, QString& file, QString& fragment)
{
    file = page;
    fragment.clear();
    const qsizetype hash = page.lastIndexOf('#');
    // The text after the last # is a fragment only when the whole name is not an existing file and
    // no / follows the #. So "help/keys.html#enter" gives file help/keys.html and fragment enter,
    // while "a#b/c.html" stays whole.
    if (hash < 0 || QFileInfo(page).isFile() || page.indexOf('/', hash) >= 0)
        return;
    file = page.left(hash);
    fragment = page.mid(hash + 1);
}

bool pageexists(const QString& page)
{
    QString file, fragment;
    splitpage(page, file, fragment);
    return QFileInfo(file).isFile();
}

} // namespace

bool openhelp(int context)
{
    // The help is a set of HTML pages: the help file is the contents page and
    // each help context has its page beside it (the page table's, else one
    // named "<context>.html").
    const std::string name = helpfilename();
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    // The extension must sit in the last path component and be .html or .htm in any case; any
    // other help file opens nothing.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string extension = uppercase(name.substr(dot));
    if (extension != ".HTML" && extension != ".HTM")
        return false;
    QString page = QString::fromStdString(name);
    // Context 0 or less opens the contents page. With help file /doc/help.html and context 12, the
    // table's page is used if it exists and is not the contents page's name. Otherwise
    // /doc/12.html is used if it exists, else the contents page.
    if (context > 0) {
        QString folder = slash == std::string::npos ? QString(".") : QString::fromStdString(name.substr(0, slash));
        const QString tablepage = folder + "/" + helppageof(context);
        const QString numberedpage = folder + "/" + QString::number(context) + ".html";
        if (std::string_view(helppageof(context)) != helppageof(hc_contents) && pageexists(tablepage))
            page = tablepage;
        else if (QFileInfo::exists(numberedpage))
            page = numberedpage;
    }
    return openhelppage(page.toStdString());
}

bool openhelppage(const std::string& path)
{
    QString file, fragment;
    splitpage(QString::fromStdString(path), file, fragment);
    if (!QFileInfo(file).isFile())
        return false;
    QUrl page = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    if (!fragment.isEmpty())
        page.setFragment(fragment);
    THelpWindow* window = helpwindow();
    if (!window)
        return false;
    const QString contents = QString::fromStdString(helpfilename());
    // The contents page is set again on each call, so a changed help file takes effect on the next
    // page opened.
    if (QFileInfo(contents).isFile())
        window->setcontentspage(QUrl::fromLocalFile(QFileInfo(contents).absoluteFilePath()));
    // The opener is looked up when a link is followed, so an opener installed later still applies.
    window->OnOpenInBrowser = [](const QUrl& url) { return urlopener()(url); };
    return window->showpage(page);
}

int helpcontextof(const QWidget* widget) { return widget ? widget->property(helpproperty).toInt() : 0; }
int helpcontextof(const QAction* action) { return action ? action->property(helpproperty).toInt() : 0; }
void sethelpcontext(QWidget* widget, int context) { widget->setProperty(helpproperty, context); }
void sethelpcontext(QAction* action, int context) { action->setProperty(helpproperty, context); }

int gethelpcontextat(QWidget* widget, const QPoint& globalpoint)
{
    if (!widget)
        return 0;
    int context = helpcontextof(widget);
    // On a toolbar, the action under the point decides. The context of the widget it embeds wins
    // over the action's own, and either replaces the toolbar's only when nonzero. Toolbar children
    // are not searched further.
    if (auto* toolbar = qobject_cast<QToolBar*>(widget)) {
        QAction* action = toolbar->actionAt(toolbar->mapFromGlobal(globalpoint));
        if (action) {
            QWidget* inner = toolbar->widgetForAction(action);
            int own = helpcontextof(action);
            int of = inner && helpcontextof(inner) != 0 ? helpcontextof(inner) : own;
            if (of != 0)
                context = of;
        }
        return context;
    }
    // The child directly under the point (disabled ones too), one level down.
    const QPoint local = widget->mapFromGlobal(globalpoint);
    // The first visible, non-window child in children() order that contains the point is searched
    // recursively, so the deepest widget with a nonzero context wins. A child with no context
    // leaves this widget's context in place.
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisible() || !child->geometry().contains(local))
            continue;
        int inner = gethelpcontextat(child, globalpoint);
        if (inner != 0)
            context = inner;
        break;
    }
    return context;
}

void setcontrolcursor(QWidget* widget, const QCursor& cursor)
{
    // A hidden widget and everything under it keep their cursors; separate windows among the
    // children are skipped too.
    if (!widget || !widget->isVisible())
        return;
    widget->setCursor(cursor);
    for (QObject* object : widget->children())
        if (auto* child = qobject_cast<QWidget*>(object); child && !child->isWindow())
            setcontrolcursor(child, cursor);
}

namespace {

// Toolbars and tool windows of a main window, menu bar first, in creation order.
std::vector<QWidget*> bars(QMainWindow* form)
{
    std::vector<QWidget*> result;
    for (QObject* object : form->children()) {
        auto* w = qobject_cast<QWidget*>(object);
        if (qobject_cast<QToolBar*>(w) || qobject_cast<QDockWidget*>(w))
            result.push_back(w);
    }
    return result;
}

} // namespace

void buildtoolbarsmenu(QMainWindow* form, QMenu* submenu, const std::function<void(QAction*)>& onclick)
{
    submenu->clear();
    // The menu bar gets an item only when it has a title, since toggletoolbar finds the bar again
    // by that caption.
    if (QMenuBar* menubar = form->menuBar(); menubar && !menubar->windowTitle().isEmpty()) {
        QAction* item = submenu->addAction(menubar->windowTitle());
        item->setCheckable(true);
        item->setChecked(!menubar->isHidden());
        QObject::connect(item, &QAction::triggered, submenu, [onclick, item] { onclick(item); });
    }
    for (QWidget* bar : bars(form)) {
        QAction* item = submenu->addAction(bar->windowTitle());
        item->setCheckable(true);
        item->setChecked(!bar->isHidden());
        QObject::connect(item, &QAction::triggered, submenu, [onclick, item] { onclick(item); });
    }
}

void toggletoolbar(QMainWindow* form, QAction* clicked)
{
    if (!clicked)
        return;
    const QString caption = clicked->text();
    std::vector<QWidget*> candidates;
    if (QMenuBar* menubar = form->menuBar())
        candidates.push_back(menubar);
    for (QWidget* bar : bars(form))
        candidates.push_back(bar);
    // Bars are matched by title, menu bar first; with two equal titles only the first is toggled.
    // setVisible(isHidden()) flips the bar.
    for (QWidget* bar : candidates)
        if (bar->windowTitle() == caption) {
            bar->setVisible(bar->isHidden());
            return;
        }
}

void showtoolbar(QWidget* toolbar)
{
    if (toolbar)
        toolbar->setVisible(true);
}

void buildreactivatemenu(QMenu* popup, QWidget* menubar, const std::function<void()>& onclick)
{
    if (!popup)
        return;
    popup->clear();
    // The popup is emptied every time and gets its single item only while the menu bar is hidden.
    if (menubar && menubar->isHidden()) {
        QAction* item = popup->addAction("&Reactivate main menu bar");
        QObject::connect(item, &QAction::triggered, popup, [onclick] { onclick(); });
    }
}

std::string filepart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // This returns everything after the last slash, so "a/b.txt" gives "b.txt" and a path ending
    // in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
