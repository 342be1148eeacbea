// The application helpers: version texts, help pages opened by context and
// the context under a point, and the toolbar menus.
#include "support/helprecorder.h"
#include "support/testsupport.h"
#include "uibase/apphelpers.h"

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(Versions, TextsAndComparisons)
{
    struct Case {
        Tversionpair v;
        const char* text;
    } cases[] = {
        {makeversion(2, 1, 0, 0), "2.1"},
        {makeversion(1, 0, 3, 0), "1.0.3"},
        {makeversion(0, 0, 0, 0), ""},
        {makeversion(1, 2, 0, 5), "1.2.0.5"},
        {makeversion(1, 2, 3, 4), "1.2.3.4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versiontostring(c.v), c.text);

    Tversionpair a = makeversion(1, 2, 0, 0), b = makeversion(1, 10, 0, 0);
    EXPECT_TRUE(versionless(a, b)); // minor numbers compare as numbers
    EXPECT_TRUE(versionlessorequal(a, b));
    EXPECT_TRUE(versionlessorequal(a, a));
    EXPECT_FALSE(versiongreater(a, b));
    EXPECT_TRUE(versiongreaterorequal(b, a));
    EXPECT_TRUE(versionequal(a, makeversion(1, 2, 0, 0)));
    EXPECT_TRUE(versionless(makeversion(1, 2, 0, 1), makeversion(1, 2, 1, 0)));
    EXPECT_TRUE(versiongreater(makeversion(0x8000, 0, 0, 0), makeversion(1, 0, 0, 0))); // unsigned

    Tversionpair v;
    EXPECT_TRUE(parseversion("1.2.3", v));
    EXPECT_EQ(versiontostring(v), "1.2.3");
    for (const char* bad : {"", "1", "1.x", "1..2", "1.2.3.4.5", "70000.1", "-1.2"})
        EXPECT_FALSE(parseversion(bad, v)) << bad;
}

TEST(Versions, OwnProgramFileHasTheBuildVersionOthersNone)
{
    Tversionpair v;
    ASSERT_TRUE(getfileversion(programfilename(), v));
    Tversionpair built;
    ASSERT_TRUE(parseversion(TAMSEL_VERSION, built));
    EXPECT_TRUE(versionequal(v, built));
    std::string text;
    getversionstring(programfilename(), false, text);
    EXPECT_EQ(text.substr(0, versiontostring(built).size()), versiontostring(built).substr(0, text.size()));
    EXPECT_FALSE(getfileversion("/bin/sh", v));
    getversionstring("/bin/sh", true, text);
    EXPECT_EQ(text, "");
}

TEST(Help, PagesOpenInTheHelpWindowByContext)
{
    TTempFolder folder;
    THelpRecorder shown;
    auto write = [&](const std::string& name) {
        QFile f(QString::fromStdString(folder.file(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
    };
    write("tamsel.HTML");
    write("55.html");

    sethelpfile(folder.file("tamsel.HTML")); // the extension compares without case
    EXPECT_TRUE(openhelp(55));
    EXPECT_TRUE(openhelp(12)); // no page of its own: the contents page
    EXPECT_TRUE(openhelp(0));
    ASSERT_EQ(shown.pages.size(), 3u);
    EXPECT_EQ(shown.pages[0].toLocalFile().toStdString(), folder.file("55.html"));
    EXPECT_EQ(shown.pages[1].toLocalFile().toStdString(), folder.file("tamsel.HTML"));
    EXPECT_TRUE(helpwindow()->isVisible());

    // A place in a page: the page with its part.
    EXPECT_TRUE(openhelppage(folder.file("55.html") + "#results"));
    ASSERT_EQ(shown.pages.size(), 4u);
    EXPECT_EQ(shown.pages[3].toLocalFile().toStdString(), folder.file("55.html"));
    EXPECT_EQ(shown.pages[3].fragment(), "results");
    EXPECT_FALSE(openhelppage(folder.file("56.html") + "#results"));

    sethelpfile(folder.file("tamsel.chm")); // no viewer for that kind here
    EXPECT_FALSE(openhelp(1));
    sethelpfile(folder.file("missing.html"));
    EXPECT_FALSE(openhelp(1));
    sethelpfile("");
    EXPECT_FALSE(openhelp(1));
    EXPECT_EQ(shown.pages.size(), 4u);
}

TEST(Help, ContextUnderAPoint)
{
    QMainWindow window;
    window.resize(400, 300);
    auto* toolbar = window.addToolBar("File bar");
    sethelpcontext(toolbar, 5);
    QAction* open = toolbar->addAction("Open");
    sethelpcontext(open, 52);
    QAction* plain = toolbar->addAction("Plain");
    auto* central = new QWidget;
    sethelpcontext(central, 7);
    auto* child = new QWidget(central);
    child->setGeometry(10, 10, 50, 50);
    child->setEnabled(false); // disabled children count
    sethelpcontext(child, 9);
    window.setCentralWidget(central);
    window.show();

    auto at = [&](QWidget* w, QPoint local) { return gethelpcontextat(w, w->mapToGlobal(local)); };
    QWidget* openbutton = toolbar->widgetForAction(open);
    QWidget* plainbutton = toolbar->widgetForAction(plain);
    EXPECT_EQ(at(toolbar, openbutton->geometry().center()), 52);
    EXPECT_EQ(at(toolbar, plainbutton->geometry().center()), 5);
    EXPECT_EQ(at(central, QPoint(20, 20)), 9);
    EXPECT_EQ(at(central, QPoint(200, 150)), 7);
    EXPECT_EQ(gethelpcontextat(nullptr, QPoint()), 0);

    setcontrolcursor(central, Qt::WhatsThisCursor);
    EXPECT_EQ(child->cursor().shape(), Qt::WhatsThisCursor);
    child->hide();
    setcontrolcursor(central, Qt::ArrowCursor);
    EXPECT_EQ(child->cursor().shape(), Qt::WhatsThisCursor); // hidden ones are skipped
}

TEST(ToolbarMenus, ListToggleAndReactivate)
{
    QMainWindow window;
    window.menuBar()->setWindowTitle("Main Menu Bar");
    auto* filebar = window.addToolBar("File bar");
    auto* dock = new QDockWidget("Error messages window", &window);
    window.addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->hide();
    window.show();

    QMenu submenu;
    std::vector<QAction*> clicked;
    buildtoolbarsmenu(&window, &submenu, [&](QAction* a) { clicked.push_back(a); });
    ASSERT_EQ(submenu.actions().size(), 3);
    EXPECT_EQ(submenu.actions()[0]->text(), "Main Menu Bar");
    EXPECT_EQ(submenu.actions()[1]->text(), "File bar");
    EXPECT_TRUE(submenu.actions()[1]->isChecked());
    EXPECT_EQ(submenu.actions()[2]->text(), "Error messages window");
    EXPECT_FALSE(submenu.actions()[2]->isChecked());
    submenu.actions()[1]->trigger();
    ASSERT_EQ(clicked.size(), 1u);
    toggletoolbar(&window, clicked[0]);
    EXPECT_TRUE(filebar->isHidden());
    toggletoolbar(&window, submenu.actions()[2]);
    EXPECT_FALSE(dock->isHidden());
    QAction other("file bar"); // captions compare with case
    toggletoolbar(&window, &other);
    EXPECT_TRUE(filebar->isHidden());

    QMenu popup;
    int reactivated = 0;
    buildreactivatemenu(&popup, window.menuBar(), [&] { ++reactivated; });
    EXPECT_TRUE(popup.actions().isEmpty());
    window.menuBar()->hide();
    buildreactivatemenu(&popup, window.menuBar(), [&] { ++reactivated; });
    ASSERT_EQ(popup.actions().size(), 1);
    EXPECT_EQ(popup.actions()[0]->text(), "&Reactivate main menu bar");
    popup.actions()[0]->trigger();
    EXPECT_EQ(reactivated, 1);
}

} // namespace
