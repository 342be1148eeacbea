// The progress window: percentage in the title, the stop button and close
// box, windows disabled and given back.
#include "shell/progressbarform.h"
#include "support/testsupport.h"
#include "uibase/apphelpers.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QGuiApplication::setApplicationDisplayName("Tamsel");
        mainwindow.setWindowTitle("Tamsel    [x.asm]");
        form.setmainwindow(&mainwindow);
    }
    QWidget mainwindow;
    TProgressbarForm form;
};

TEST_F(ProgressTest, PercentageGoesIntoTitleAndCaptionAndComesBack)
{
    struct Case {
        int64_t maximum, position;
        const char* title;
    } cases[] = {
        {200, 50, "Tamsel (25 %)"},
        {3, 2, "Tamsel (66 %)"},
        {0, 0, "Tamsel (0 %)"}, // a maximum of 0 counts as 1
        {0, 1, "Tamsel (100 %)"},
        {int64_t(1) << 40, int64_t(1) << 39, "Tamsel (50 %)"},
    };
    for (const Case& c : cases) {
        form.startprogress(c.maximum, "Reading file...", false);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.windowTitle(), "Reading file...");
        EXPECT_FALSE(form.stopbutton()->isEnabled());
        form.setprogress(c.position);
        EXPECT_EQ(form.applicationtitle(), c.title);
        EXPECT_EQ(mainwindow.windowTitle(), c.title);
        // Mended: the percentage went into Qt's display name, which Qt then
        // appended to the main window's caption for good after the run.
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Tamsel");
        EXPECT_LE(form.progressbar()->value(), form.progressbar()->maximum());
        form.stopprogress();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.applicationtitle(), "Tamsel");
        EXPECT_EQ(mainwindow.windowTitle(), "Tamsel    [x.asm]");
    }
}

TEST_F(ProgressTest, BreakableRunDisablesOtherWindowsAndRestoresThem)
{
    QWidget disabledbefore;
    disabledbefore.setEnabled(false);
    mainwindow.show();
    disabledbefore.show();
    TProgress& display = form; // through the core's interface
    display.start("Assembling...", 10, true);
    EXPECT_TRUE(form.stopbutton()->isEnabled());
    EXPECT_FALSE(mainwindow.isEnabled());
    EXPECT_TRUE(form.isEnabled());
    {
        // A window made meanwhile, then closed, does not upset the others.
        QWidget transient;
        transient.show();
    }
    EXPECT_FALSE(display.userbreak());
    form.stopbutton()->click();
    EXPECT_TRUE(display.userbreak());
    display.stop();
    EXPECT_TRUE(mainwindow.isEnabled());
    EXPECT_FALSE(disabledbefore.isEnabled());

    // A window's menus come back with it, whichever order the windows are
    // listed in (a menu read after its owner was disabled stayed grey).
    QMainWindow withmenus;
    QMenu* menus[20];
    for (QMenu*& m : menus) {
        m = withmenus.menuBar()->addMenu("Menu");
        m->addAction("Item");
    }
    withmenus.show();
    display.start("Assembling...", 10, true);
    EXPECT_FALSE(withmenus.isEnabled());
    display.stop();
    for (QMenu* m : menus) {
        EXPECT_TRUE(m->isEnabled());
        EXPECT_TRUE(m->menuAction()->isEnabled());
    }

    // The close box breaks just as the stop button does.
    display.start("Assembling...", 10, true);
    EXPECT_FALSE(display.userbreak());
    form.close();
    EXPECT_TRUE(display.userbreak());
    display.stop();
    EXPECT_TRUE(mainwindow.isEnabled());
}

// A run under a modal dialog (the composer reading a file): a click on the
// stop button, delivered as the window system delivers it, reaches it. The
// window was blocked by the dialog like every other, so the click was lost
// and the run could not be stopped.
TEST_F(ProgressTest, StopButtonTakesAClickUnderAModalDialog)
{
    mainwindow.show();
    QDialog dialog(&mainwindow);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    for (const bool breakable : {true, false}) {
        SCOPED_TRACE(breakable);
        form.startprogress(10, "Reading file...", breakable);
        ASSERT_TRUE(form.isVisible());
        QToolButton* stop = form.stopbutton();
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          stop->mapTo(&form, stop->rect().center()));
        EXPECT_EQ(form.userbreak(), breakable);
        form.stopprogress();
        EXPECT_EQ(form.windowModality(), Qt::NonModal);
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        EXPECT_TRUE(dialog.isEnabled());
    }
    dialog.hide();
    // Without a modal dialog the window stays as it was: not modal.
    form.startprogress(10, "Reading file...", true);
    EXPECT_EQ(form.windowModality(), Qt::NonModal);
    form.stopprogress();
}

TEST_F(ProgressTest, RunGuardStopsOnEveryPath)
{
    {
        TProgressRun run(form, "Saving...", 4, false);
        run.set(2);
        EXPECT_TRUE(form.isVisible());
    }
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(mainwindow.windowTitle(), "Tamsel    [x.asm]");
}

} // namespace
