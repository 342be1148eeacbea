// The message boxes: a box goes over the window that asked (the window of
// the event being handled, or the one named), whichever window is active or
// none, and F1 in it opens that window's page; a box asked for over a
// disabled window is a fault, and the box can still be answered.
#include "support/helprecorder.h"
#include "support/messageboxes.h"
#include "support/testsupport.h"
#include "uibase/apphelpers.h"
#include "uibase/messagebox.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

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
    void click() const
    {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          button->mapTo(&window, button->rect().center()));
    }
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

} // namespace
