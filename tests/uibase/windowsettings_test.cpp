// The rule that keeps windows on their screens, on each of the three test
// screens: a window larger than its screen shrinks to it, one past an edge
// moves back in, one that grows moves left and up, a dialog stays over its
// owner; a window the user moved is left where it is until it grows. The
// stored places: the frame's place and the state, a maximised window's
// normal place, a hidden window's frame.
#include "platform/saferegistry.h"
#include "support/eventwait.h"
#include "support/screenfit.h"
#include "support/testsupport.h"
#include "uibase/windowsettings.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

class KeepOnScreen : public ::testing::TestWithParam<QSize> {
protected:
    void SetUp() override
    {
        screen = testscreen(GetParam());
        ASSERT_NE(screen, nullptr) << "the test screens are missing";
        area = screen->availableGeometry();
    }
    // The window shown as the program shows it, with the events through.
    static void show(QWidget& window)
    {
        window.show();
        QApplication::processEvents();
    }
    QSize room(const QWidget& window) const
    {
        return area.size().shrunkBy(QMargins(window.geometry().left() - window.frameGeometry().left(),
                                             window.geometry().top() - window.frameGeometry().top(),
                                             window.frameGeometry().right() - window.geometry().right(),
                                             window.frameGeometry().bottom() - window.geometry().bottom()));
    }
    QScreen* screen = nullptr;
    QRect area;
};

TEST_P(KeepOnScreen, AWindowLargerThanItsScreenShrinksToIt)
{
    QWidget window;
    window.setObjectName("large");
    window.resize(area.width() + 300, area.height() + 200);
    putonscreen(&window, screen);
    show(window);
    EXPECT_EQ(window.size(), room(window));
    for (const std::string& fault : outsidescreen(&window, area))
        ADD_FAILURE() << fault;
}

TEST_P(KeepOnScreen, AWindowPastAnEdgeMovesBackKeepingItsSize)
{
    const struct {
        int x, y;  // from the area's top left
    } places[] = {{-100, 20}, {20, -50}, {600, 10}, {10, 500}, {700, 550}};
    for (const auto& place : places) {
        QWidget window;
        window.setObjectName("placed");
        window.resize(300, 200);
        window.move(area.topLeft() + QPoint(place.x, place.y));
        show(window);
        EXPECT_EQ(window.size(), QSize(300, 200));
        for (const std::string& fault : outsidescreen(&window, area))
            ADD_FAILURE() << place.x << "," << place.y << ": " << fault;
        // Only as far as it must.
        if (place.x >= 0 && place.x + 310 < area.width()) {
            EXPECT_EQ(window.x(), area.x() + place.x);
        }
    }
}

TEST_P(KeepOnScreen, AWindowThatGrowsMovesLeftAndUp)
{
    QWidget window;
    window.setObjectName("growing");
    window.resize(400, 300);
    window.move(area.topLeft() + QPoint(area.width() - 420, area.height() - 330));
    show(window);
    const QPoint before = window.pos();
    EXPECT_EQ(before, area.topLeft() + QPoint(area.width() - 420, area.height() - 330));
    window.resize(600, 400);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(600, 400));
    EXPECT_LT(window.x(), before.x());
    EXPECT_LT(window.y(), before.y());
    for (const std::string& fault : outsidescreen(&window, area))
        ADD_FAILURE() << fault;
    // Beyond the screen it shrinks to it.
    window.resize(area.width() * 2, area.height() * 2);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), room(window));
    for (const std::string& fault : outsidescreen(&window, area))
        ADD_FAILURE() << fault;
}

TEST_P(KeepOnScreen, ALargeDialogOpensShrunkOverItsOwner)
{
    QWidget owner;
    owner.resize(area.width() / 2, area.height() / 2);
    owner.move(area.topLeft() + QPoint(area.width() / 4, area.height() / 4));
    show(owner);
    QDialog dialog(&owner);
    dialog.setObjectName("dialog");
    dialog.resize(area.width() + 100, 300);
    show(dialog);
    EXPECT_EQ(dialog.width(), room(dialog).width());
    EXPECT_EQ(dialog.height(), 300);
    EXPECT_NEAR(dialog.frameGeometry().center().y(), owner.frameGeometry().center().y(), 2);
    for (const std::string& fault : outsidescreen(&dialog, area))
        ADD_FAILURE() << fault;
    // A dialog whose contents cannot shrink keeps its caption in reach.
    QDialog stubborn(&owner);
    stubborn.setMinimumSize(area.width() + 50, 100);
    show(stubborn);
    EXPECT_EQ(stubborn.frameGeometry().left(), area.left());
    EXPECT_GE(stubborn.frameGeometry().top(), area.top());
}

TEST_P(KeepOnScreen, AWindowTheUserMovedStaysUntilItGrows)
{
    QWidget window;
    window.resize(300, 200);
    window.move(area.topLeft() + QPoint(20, 20));
    show(window);
    // Dragged half off the screen: the user's choice.
    const QPoint dragged = area.topLeft() + QPoint(area.width() - 200, 40);
    window.move(dragged);
    QApplication::processEvents();
    EXPECT_EQ(window.pos(), dragged);
    window.resize(320, 200);
    QApplication::processEvents();
    for (const std::string& fault : outsidescreen(&window, area))
        ADD_FAILURE() << fault;
}

// The place stored is the frame's and comes back as the frame's, the size the
// inside's: exit and start five times, the window stands where it was left,
// whether it is placed while shown (the main window, at its first
// activation) or before it shows (the file window). Mended: the main window
// went up by its title bar and left by its border at every start under a
// window manager that tells the frame after the window shows.
TEST_P(KeepOnScreen, APlaceComesBackWhereItWasLeft)
{
    TTempFolder store;
    TSafeRegistry::setstorefolders(store.path(), store.path());
    const QPoint left = area.topLeft() + QPoint(area.width() / 5, area.height() / 7);
    for (const bool shownfirst : {true, false}) {
        SCOPED_TRACE(shownfirst ? "placed while shown" : "placed before it shows");
        {
            QWidget window;
            window.resize(area.width() / 2, area.height() / 2);
            window.move(left);
            show(window);
            ASSERT_EQ(window.frameGeometry().topLeft(), left);
            TSafeRegistry registry;
            ASSERT_TRUE(registry.openkey("Software\\Places", true));
            savewindowposition(registry, &window, "Window");
        }
        for (int start = 1; start <= 5; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            QWidget window;
            window.resize(100, 100);
            window.move(area.topLeft());
            TSafeRegistry registry;
            ASSERT_TRUE(registry.openkey("Software\\Places", true));
            if (shownfirst)
                show(window);
            loadwindowposition(registry, &window, "Window");
            if (!shownfirst)
                show(window);
            QApplication::processEvents();
            EXPECT_EQ(window.frameGeometry().topLeft(), left);
            EXPECT_EQ(window.size(), QSize(area.width() / 2, area.height() / 2));
            savewindowposition(registry, &window, "Window");
            int32_t stored = 0;
            ASSERT_TRUE(registry.readinteger("WindowTopPos", stored));
            EXPECT_EQ(stored, left.y());
            ASSERT_TRUE(registry.readinteger("WindowLeftPos", stored));
            EXPECT_EQ(stored, left.x());
        }
    }
    TSafeRegistry::setstorefolders("", "");
}

// The five stored values of a window.
struct Tstored {
    int32_t state = -1, left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Tstored&) const = default;
};

Tstored readstored(TSafeRegistry& registry, const std::string& prefix)
{
    Tstored stored;
    EXPECT_TRUE(registry.readinteger(prefix + "State", stored.state));
    EXPECT_TRUE(registry.readinteger(prefix + "LeftPos", stored.left));
    EXPECT_TRUE(registry.readinteger(prefix + "TopPos", stored.top));
    EXPECT_TRUE(registry.readinteger(prefix + "Width", stored.width));
    EXPECT_TRUE(registry.readinteger(prefix + "Height", stored.height));
    return stored;
}

std::string storedtext(const Tstored& s)
{
    return "state " + std::to_string(s.state) + " at " + std::to_string(s.left) + "," + std::to_string(s.top) + " " +
           std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Mended: a maximised window came back as a normal window the size of the
// screen, its normal size lost, and otherwise at each start. Stored
// maximised with its normal place, it comes back maximised at every start
// from the same settings (placed before it shows, as the program's windows
// are); restored, it stands at its normal place with its normal size, and
// what it stores again is what it was started from.
TEST_P(KeepOnScreen, AMaximisedWindowComesBackMaximisedWithItsNormalPlace)
{
    TTempFolder store;
    TSafeRegistry::setstorefolders(store.path(), store.path());
    const QPoint left = area.topLeft() + QPoint(area.width() / 5, area.height() / 7);
    const QSize normal(area.width() / 2, area.height() / 2);
    {
        QWidget window;
        window.resize(normal);
        window.move(left);
        show(window);
        window.setWindowState(Qt::WindowMaximized);
        QApplication::processEvents();
        ASSERT_TRUE(window.isMaximized());
        TSafeRegistry registry;
        ASSERT_TRUE(registry.openkey("Software\\Places", true));
        savewindowposition(registry, &window, "Window");
        const Tstored expected{2, left.x(), left.y(), normal.width(), normal.height()};
        EXPECT_EQ(readstored(registry, "Window"), expected) << storedtext(readstored(registry, "Window"));
    }
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        TSafeRegistry registry;
        ASSERT_TRUE(registry.openkey("Software\\Places", true));
        const Tstored before = readstored(registry, "Window");
        QWidget window;
        window.resize(100, 100);
        loadwindowposition(registry, &window, "Window");
        show(window);
        EXPECT_TRUE(window.isMaximized());
        EXPECT_EQ(window.normalGeometry().size(), normal);
        savewindowposition(registry, &window, "Window");
        EXPECT_EQ(readstored(registry, "Window"), before) << storedtext(readstored(registry, "Window"));
        window.setWindowState(Qt::WindowNoState);
        QApplication::processEvents();
        EXPECT_EQ(window.frameGeometry().topLeft(), left);
        EXPECT_EQ(window.size(), normal);
        // Maximised again for the next start.
        window.setWindowState(Qt::WindowMaximized);
        QApplication::processEvents();
        savewindowposition(registry, &window, "Window");
    }
    TSafeRegistry::setstorefolders("", "");
}

// Mended: a window whose frame the window system no longer told when it
// was stored (the file window, hidden at the exit: the window manager takes
// the frame of a hidden window away) stored its inside's place, and came
// back lower and further right by its frame. The frame it had shown with
// is taken.
TEST_P(KeepOnScreen, AWindowWithoutItsFrameStoresItsFramesPlace)
{
    TTempFolder store;
    TSafeRegistry::setstorefolders(store.path(), store.path());
    const QPoint left = area.topLeft() + QPoint(area.width() / 6, area.height() / 3);
    struct Twindow : QWidget {
        using QWidget::destroy;
    } window;
    window.resize(area.width() / 3, area.height() / 3);
    window.move(left);
    show(window);
    ASSERT_NE(window.geometry().topLeft(), left) << "the test screens draw no frame";
    window.hide();
    // Its window system window gone, nothing tells a frame any more.
    window.destroy();
    ASSERT_EQ(window.windowHandle(), nullptr);
    TSafeRegistry registry;
    ASSERT_TRUE(registry.openkey("Software\\Places", true));
    savewindowposition(registry, &window, "Window");
    const Tstored stored = readstored(registry, "Window");
    EXPECT_EQ(QPoint(stored.left, stored.top), left) << storedtext(stored);
    TSafeRegistry::setstorefolders("", "");
}

// Mended: a maximised window the window manager restored took its normal
// size first, while it still stood at the maximised place, and was fitted
// there: moved to the screen's corner, it lost its normal place. The rule
// waits for the place, and fits what the window manager has then given.
TEST_P(KeepOnScreen, ARestoredWindowIsFittedOnceItsPlaceHasCome)
{
    QWidget window;
    window.resize(300, 200);
    window.move(area.topLeft() + QPoint(100, 100));
    show(window);
    const QPoint shown = window.pos();
    // The window manager tells the restore, then the normal size (here one
    // that reaches past the right edge from where the window stands now).
    QWindowStateChangeEvent restored(Qt::WindowMaximized);
    QApplication::sendEvent(&window, &restored);
    window.resize(area.width() - 50, 200);
    QApplication::processEvents();
    EXPECT_EQ(window.pos(), shown) << "fitted before its place came";
    // Then the place: from there the window is fitted.
    const QPoint place = area.topLeft() + QPoint(10, 30);
    window.move(place);
    QApplication::processEvents();
    EXPECT_EQ(window.pos(), place);
    for (const std::string& fault : outsidescreen(&window, area))
        ADD_FAILURE() << fault;
    // Without a place, after a while.
    QApplication::sendEvent(&window, &restored);
    window.resize(area.width() - 20, 200);
    QApplication::processEvents();
    EXPECT_EQ(window.pos(), place);
    serveuntil([&] { return outsidescreen(&window, area).empty(); });
}

// Mended: the Options dialog, moved by the rule at its first opening,
// counted as placed by the program from then on: Qt no longer set it over
// its owner, and it opened lower at its second opening. A dialog the rule
// moved still opens over its owner, wherever the owner went.
TEST_P(KeepOnScreen, ADialogTheRuleMovedOpensOverItsOwnerEachTime)
{
    QWidget owner;
    owner.resize(area.width() / 2, area.height() / 2);
    owner.move(area.topLeft() + QPoint(area.width() / 2 - 20, 10));
    show(owner);
    QDialog dialog(&owner);
    dialog.setObjectName("dialog");
    // As wide as the screen: over its owner it reaches past the right edge.
    dialog.resize(room(owner).width(), 200);
    show(dialog);
    const QRect first = dialog.frameGeometry();
    for (const std::string& fault : outsidescreen(&dialog, area))
        ADD_FAILURE() << fault;
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_Moved));
    dialog.hide();
    show(dialog);
    EXPECT_EQ(dialog.frameGeometry(), first);
    dialog.hide();
    // The owner lower down: the dialog follows it.
    owner.move(owner.pos() + QPoint(0, area.height() / 4));
    QApplication::processEvents();
    show(dialog);
    EXPECT_NEAR(dialog.frameGeometry().center().y(), owner.frameGeometry().center().y(), 2);
    for (const std::string& fault : outsidescreen(&dialog, area))
        ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Screens, KeepOnScreen,
                         ::testing::Values(QSize(1280, 1024), QSize(1024, 768), QSize(800, 600)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

} // namespace
