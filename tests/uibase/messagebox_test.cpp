// The message boxes: a box goes over the window that asked (the window of
// the event being handled, or the one named; the innermost where they nest,
// as in a dialog opened by a window's click), whichever window is active or
// none, and F1 in it opens that window's page, or the page of the window it
// is about where one is named; a box asked for over a disabled window is a
// fault, and the box can still be answered. Windows that stay on top step
// down while a modal window is shown.
#include "support/helprecorder.h"
#include "support/messageboxes.h"
#include "support/testsupport.h"
#include "uibase/apphelpers.h"
#include "uibase/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A click on the button as the window system delivers it.
void clickon(QAbstractButton* button)
{
    QWidget* window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(window, button->rect().center()));
}

// A window with a page of its own and a button that says something.
struct Twindow {
    QWidget window;
    QPushButton* button;
    explicit Twindow(int context, const char* said)
    {
        sethelpcontext(&window, context);
        button = new QPushButton("Say", &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [said] { showmessage(said, mk_error); });
        window.show();
    }
    // A click as the window system delivers it.
    void click() const { clickon(button); }
};

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"index.html", "901.html", "902.html"}) {
            QFile page(QString::fromStdString(folder.file(name)));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            page.write("<html></html>");
        }
        sethelpfile(folder.file("index.html"));
    }
    void TearDown() override { sethelpfile(""); }

    TTempFolder folder;
};

TEST_F(MessageBoxTest, ABoxGoesOverTheWindowThatAskedWhicheverWindowIsActive)
{
    // Mended: the box went over the active window; just after a file dialog
    // closes none is, and F1 in the box opened no page.
    THelpRecorder shown;
    Twindow first(901, "first said"), second(902, "second said");
    TAnsweredBoxes boxes;
    boxes.OnShown = [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_F1); };
    for (QWidget* active : {static_cast<QWidget*>(nullptr), &second.window}) {
        QApplication::setActiveWindow(active);
        first.click();
    }
    // Named by the code that works, the asker holds whatever event is handled.
    {
        const TMessageAsker asking(second.button);
        showmessage("named", mk_information);
    }
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[0].text, "first said");
    EXPECT_EQ(boxes.boxes[0].parent, &first.window);
    EXPECT_EQ(boxes.boxes[1].parent, &first.window);
    EXPECT_EQ(boxes.boxes[2].parent, &second.window);
    EXPECT_EQ(shown.names(), (std::vector<std::string>{"901.html", "901.html", "902.html"}));
    EXPECT_TRUE(boxes.faults.empty());
    // Outside any event and any named asker, nobody asked: the box stands alone.
    showmessage("nobody", mk_information);
    ASSERT_EQ(boxes.boxes.size(), 4u);
    EXPECT_EQ(boxes.boxes[3].parent, nullptr);
}

TEST_F(MessageBoxTest, AMenuOrAnObjectOfAWindowSpeaksForItsWindow)
{
    QWidget window;
    window.show();
    QMenu menu(&window);
    QAction* action = menu.addAction("Item");
    QObject child(action);
    for (QObject* object : {static_cast<QObject*>(&menu), static_cast<QObject*>(action), &child}) {
        const TMessageAsker asking(object);
        EXPECT_EQ(messageasker(), &window);
    }
    // An object that left names nobody: the asker around it counts.
    const TMessageAsker outer(&window);
    {
        auto gone = std::make_unique<QObject>();
        const TMessageAsker asking(gone.get());
        gone.reset();
        EXPECT_EQ(messageasker(), &window);
    }
}

TEST_F(MessageBoxTest, ABoxAskedForOverADisabledWindowIsAFaultAndCanStillBeAnswered)
{
    // A disabled window passes its state to its boxes: one shown over it
    // could not be clicked or typed into, and the program waited for it for
    // ever.
    THelpRecorder shown;
    QWidget window;
    sethelpcontext(&window, 901);
    window.show();
    window.setEnabled(false);
    TMessageBoxSink sink;
    std::vector<std::string> faults;
    sink.OnFault = [&](const std::string& text) { faults.push_back(text); };
    bool enabled = false;
    QWidget* parent = &window;
    sink.OnShowModal = [&](QMessageBox& box) {
        enabled = box.isEnabled();
        parent = box.parentWidget();
        box.show();
        QTest::keyClick(&box, Qt::Key_F1);
        QTest::keyClick(&box, Qt::Key_Return);
        return int(box.result());
    };
    const TScopedMessageSink scope(&sink);
    const TMessageAsker asking(&window);
    EXPECT_EQ(askquestion("Really?", qb_yesno, qa_yes), qa_yes);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("Really?"), std::string::npos);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(parent, nullptr);
    // F1 still opens the page of the window that asked.
    EXPECT_EQ(shown.names(), std::vector<std::string>{"901.html"});
}

TEST_F(MessageBoxTest, ABoxAboutAnotherWindowGoesOverTheAskerAndF1OpensTheOthersPage)
{
    // As the file window's question about a file the main window opens: the
    // box stands over the window that asked, its help is the other's.
    THelpRecorder shown;
    Twindow asker(901, "said"), subject(902, "other");
    TAnsweredBoxes boxes;
    std::vector<QMessageBox::StandardButtons> buttons;
    boxes.OnShown = [&buttons](QMessageBox& box) {
        buttons.push_back(box.standardButtons());
        QTest::keyClick(&box, Qt::Key_F1);
    };
    boxes.answers = {QMessageBox::Cancel, QMessageBox::Yes};
    {
        const TMessageAsker asking(&asker.window);
        const TMessageSubject about(&subject.window);
        EXPECT_EQ(askquestion("Add one?", qb_yescancel, qa_yes), qa_cancel);
        EXPECT_EQ(askquestion("Add one?", qb_yescancel, qa_yes), qa_yes);
    }
    // Without a subject the asker's page again.
    {
        const TMessageAsker asking(&asker.window);
        showmessage("plain", mk_information);
    }
    ASSERT_EQ(boxes.boxes.size(), 3u);
    for (const TAnsweredBoxes::Tbox& box : boxes.boxes)
        EXPECT_EQ(box.parent, &asker.window) << box.text;
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0], QMessageBox::Yes | QMessageBox::Cancel);
    EXPECT_EQ(shown.names(), (std::vector<std::string>{"902.html", "902.html", "901.html"}));
}

TEST_F(MessageBoxTest, ABoxSaidInADialogOpenedByAWindowsClickGoesOverTheDialog)
{
    // The window's click is still being handled while the modal dialog it
    // opened handles the click in it: both name their windows, and the
    // innermost asks. Taken from the outermost, the box went over the window,
    // under the dialog that blocks it, and F1 in it opened the window's page.
    THelpRecorder shown;
    QWidget window;
    sethelpcontext(&window, 901);
    auto* open = new QPushButton("Open", &window);
    (new QVBoxLayout(&window))->addWidget(open);
    QDialog dialog(&window);
    dialog.setModal(true);
    sethelpcontext(&dialog, 902);
    auto* say = new QPushButton("Say", &dialog);
    (new QVBoxLayout(&dialog))->addWidget(say);
    std::vector<QWidget*> askers;  // messageasker() as each button's click is handled
    QObject::connect(say, &QPushButton::clicked, [&] {
        askers.push_back(messageasker());
        showmessage("dialog said", mk_error);
    });
    // The dialog opens, is clicked in as the user would, and closes, all
    // within the window's click.
    QObject::connect(open, &QPushButton::clicked, [&] {
        askers.push_back(messageasker());
        dialog.show();
        QApplication::processEvents();
        clickon(say);
        dialog.hide();
    });
    window.show();
    TAnsweredBoxes boxes;
    boxes.OnShown = [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_F1); };
    clickon(open);
    EXPECT_EQ(askers, (std::vector<QWidget*>{&window, &dialog}));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    boxes.expectanswered(0, "dialog said", &dialog);
    EXPECT_EQ(shown.names(), std::vector<std::string>{"902.html"});
    EXPECT_TRUE(boxes.faults.empty());
}

TEST_F(MessageBoxTest, TheInnermostSubjectGivesTheBoxItsPage)
{
    THelpRecorder shown;
    QWidget asker, outer, inner;
    sethelpcontext(&outer, 901);
    sethelpcontext(&inner, 902);
    asker.show();
    TAnsweredBoxes boxes;
    boxes.OnShown = [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_F1); };
    const TMessageAsker asking(&asker);
    const TMessageSubject about(&outer);
    {
        const TMessageSubject within(&inner);
        EXPECT_EQ(messagesubject(), &inner);
        showmessage("about the inner", mk_information);
    }
    EXPECT_EQ(messagesubject(), &outer);
    showmessage("about the outer", mk_information);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].parent, &asker);
    EXPECT_EQ(shown.names(), (std::vector<std::string>{"902.html", "901.html"}));
}

// Whether a window is in the window system's stay-on-top layer now.
bool ontop(const QWidget& window)
{
    return window.windowHandle() && window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

// The program's windows around a modal one: a main window, a tool window
// that stays on top (the file window) and one that does not.
struct Twindows {
    QWidget main;
    QWidget staysontop{&main, Qt::Tool | Qt::WindowStaysOnTopHint};
    QWidget tool{&main, Qt::Tool};
    Twindows()
    {
        main.show();
        staysontop.show();
        tool.show();
    }
};

// A message box as the program shows one over the window.
std::unique_ptr<QDialog> boxover(QWidget* window)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, "Tamsel", "Damaged", QMessageBox::Ok, window);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

TEST(StaysOnTopWindows, StepDownWhileAModalWindowIsShownAndBackUpWhenItCloses)
{
    // A file window that stayed on top covered the OK button of the Options
    // dialog opened under it.
    struct Tcase {
        const char* name;
        std::function<std::unique_ptr<QDialog>(Twindows&)> modal;
    };
    const Tcase cases[] = {
        {"a message box over the main window", [](Twindows& w) { return boxover(&w.main); }},
        {"a message box over the window that stays on top", [](Twindows& w) { return boxover(&w.staysontop); }},
        {"a modal dialog over the main window",
         [](Twindows& w) {
             auto dialog = std::make_unique<QDialog>(&w.main);
             dialog->setModal(true);
             return dialog;
         }},
        {"a dialog modal to the main window only",
         [](Twindows& w) {
             auto dialog = std::make_unique<QDialog>(&w.main);
             dialog->setWindowModality(Qt::WindowModal);
             return dialog;
         }},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        Twindows windows;
        ASSERT_TRUE(ontop(windows.staysontop));
        const std::unique_ptr<QDialog> modal = c.modal(windows);
        modal->show();
        EXPECT_FALSE(ontop(windows.staysontop));
        // The widget keeps its flags and stays shown.
        EXPECT_TRUE(windows.staysontop.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(windows.staysontop.isVisible());
        // A window that stays on top shown while the modal window is (the
        // progress window) steps down as well.
        QWidget progress(&windows.main, Qt::Tool | Qt::WindowStaysOnTopHint);
        progress.show();
        EXPECT_FALSE(ontop(progress));
        EXPECT_FALSE(ontop(windows.tool));
        modal->hide();
        EXPECT_TRUE(ontop(windows.staysontop));
        EXPECT_TRUE(ontop(progress));
        EXPECT_TRUE(progress.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_FALSE(ontop(windows.tool));
        EXPECT_TRUE(windows.staysontop.isVisible());
    }
}

TEST(StaysOnTopWindows, StayDownUntilTheLastModalWindowCloses)
{
    // A message box over the Options dialog: closing the box leaves the
    // dialog modal, still above the file window.
    Twindows windows;
    QDialog dialog(&windows.main);
    dialog.setModal(true);
    dialog.show();
    const std::unique_ptr<QDialog> box = boxover(&dialog);
    box->show();
    EXPECT_FALSE(ontop(windows.staysontop));
    box->hide();
    EXPECT_FALSE(ontop(windows.staysontop));
    dialog.hide();
    EXPECT_TRUE(ontop(windows.staysontop));
    // A window hidden while a modal window was up is on top again when it
    // is shown after.
    dialog.show();
    windows.staysontop.hide();
    dialog.hide();
    windows.staysontop.show();
    EXPECT_TRUE(ontop(windows.staysontop));
}

} // namespace
