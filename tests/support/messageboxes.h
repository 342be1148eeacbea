// For window tests of the message boxes: the program's own boxes, run as the
// program runs them (modal, in their own event loop), answered as a user
// answers them: a mouse click on a button delivered through the window
// system, the way a click on the screen reaches a box (a box over a disabled
// window, or whose input a running load holds back, never sees it). A box
// that is not answered within a bound is closed by force and counted, so a
// test that meets one fails instead of waiting for ever. Every box is
// recorded with its parent and whether it could take input, and a box asked
// for over a disabled window fails the test.
#pragma once

#include "uibase/messagebox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class TAnsweredBoxes {
public:
    struct Tbox {
        std::string text;
        QPointer<QWidget> parent;
        bool enabled = false;   // the box could take input when it showed
        bool answered = false;  // the click closed it
    };

    TAnsweredBoxes()
    {
        sink_.OnFault = [this](const std::string& text) {
            faults.push_back(text);
            ADD_FAILURE() << text;
        };
        sink_.OnShowModal = [this](QMessageBox& box) { return run(box); };
    }

    // Steps taken on a box before it is answered (F1, say).
    std::function<void(QMessageBox& box)> OnShown;
    // The buttons clicked, in turn; when none is left, the default button.
    std::deque<QMessageBox::StandardButton> answers;
    std::vector<Tbox> boxes;
    std::vector<std::string> faults;
    // Box k said the text over the parent, could take input and was answered.
    void expectanswered(size_t k, const std::string& text, const QWidget* parent) const
    {
        ASSERT_LT(k, boxes.size());
        const Tbox& box = boxes[k];
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.parent, parent) << text;
        EXPECT_TRUE(box.enabled) << text;
        EXPECT_TRUE(box.answered) << text;
    }
    // How long a box may stay unanswered: far beyond the moment a box takes
    // to be answered however loaded the machine, only so that one that
    // cannot be answered does not hold the run.
    static constexpr int boundms = 30000;

private:
    int run(QMessageBox& box)
    {
        Tbox record;
        record.text = box.text().toStdString();
        record.parent = box.parentWidget();
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        bool clicked = false;
        // Timers of the run's own, so that none outlives it.
        QTimer click;
        click.setSingleShot(true);
        QObject::connect(&click, &QTimer::timeout, &box, [&] {
            record.enabled = box.isEnabled();
            if (OnShown)
                OnShown(box);
            QAbstractButton* button = answer != QMessageBox::NoButton ? box.button(answer)
                                                                        : box.defaultButton();
            if (!button)
                button = box.buttons().value(0);
            if (!button || !box.windowHandle())
                return;
            const QPoint at = button->mapTo(&box, button->rect().center());
            clicked = true;
            QTest::mouseClick(box.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        });
        click.start(0);
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &box, [&] {
            // Hidden, not closed: a close can be held back as well.
            box.setResult(-1);
            box.hide();
        });
        bound.start(boundms);
        const int result = box.exec();
        record.answered = clicked && result != -1;
        EXPECT_TRUE(record.answered) << "the box \"" << record.text << "\" could not be answered";
        boxes.push_back(record);
        return result;
    }

    TMessageBoxSink sink_;
    TScopedMessageSink scope_{&sink_};
};
