// The toolbar whose buttons wrap: one row while there is room, more rows as
// it narrows, every button whole inside the toolbar and none over another;
// hidden actions take no place, and a separator never starts or ends a row.
#include "controls/flowtoolbar.h"

#include <QAction>
#include <QApplication>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Tbar {
    QWidget window;
    TFlowToolBar* bar;
    std::vector<QAction*> actions;
    std::vector<QAction*> separators;

    Tbar()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new TFlowToolBar(&window);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout->addWidget(bar);
        layout->addStretch(1);
        const char* captions[] = {"Copy", "Cut", "Paste", nullptr, "Transform", nullptr, "Delete", nullptr,
                                  "Move down", "Move up", nullptr, "Compose...", "Modify...",
                                  "Append turbo datablock...", "Header changer..."};
        for (const char* caption : captions) {
            if (!caption) {
                separators.push_back(bar->addSeparator());
                continue;
            }
            auto* action = new QAction(caption, &window);
            action->setObjectName(QString(caption).remove(' ').remove('.'));
            bar->addAction(action);
            actions.push_back(action);
        }
    }
    // The window at the width, laid out.
    void showat(int width)
    {
        window.resize(width, 300);
        window.show();
        QApplication::processEvents();
    }
    int rows() const
    {
        std::set<int> tops;
        for (QAction* action : actions)
            if (action->isVisible())
                tops.insert(bar->buttonof(action)->y());
        return int(tops.size());
    }
};

// Every shown button whole inside the toolbar, no two overlapping, each
// separator between two buttons of its row (or given no room).
void checkplaces(const Tbar& t, const std::string& label)
{
    std::vector<QRect> placed;
    for (QAction* action : t.actions) {
        QToolButton* button = t.bar->buttonof(action);
        ASSERT_NE(button, nullptr) << label;
        if (!action->isVisible()) {
            EXPECT_TRUE(button->isHidden()) << label;
            continue;
        }
        EXPECT_TRUE(t.bar->rect().contains(button->geometry())) << label << " " << action->text().toStdString();
        EXPECT_GE(button->width(), button->sizeHint().width()) << label;
        for (const QRect& other : placed)
            EXPECT_FALSE(other.intersects(button->geometry())) << label << " " << action->text().toStdString();
        placed.push_back(button->geometry());
    }
    // A separator with room has a button on its left and on its right in its row.
    for (QWidget* child : t.bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QToolButton*>(child) || child->geometry().isEmpty() || child->isHidden())
            continue;
        bool left = false, right = false;
        for (const QRect& r : placed)
            if (r.top() == child->y()) {
                left = left || r.right() < child->x();
                right = right || r.left() > child->geometry().right();
            }
        EXPECT_TRUE(left && right) << label << " separator at " << child->x() << "," << child->y();
    }
}

TEST(FlowToolBar, OneRowWhileThereIsRoomMoreAsItNarrows)
{
    Tbar t;
    const int oneline = t.bar->sizeHint().width();
    t.showat(oneline + 20);
    checkplaces(t, "wide");
    EXPECT_EQ(t.rows(), 1);
    EXPECT_EQ(t.bar->height(), t.bar->sizeHint().height());
    int rows = 1;
    for (int width : {oneline * 2 / 3, oneline / 2, oneline / 3, 150}) {
        t.showat(width);
        const std::string label = std::to_string(width);
        checkplaces(t, label);
        EXPECT_GE(t.rows(), rows) << label;
        EXPECT_GT(t.rows(), 1) << label;
        rows = t.rows();
        // As tall as its rows.
        EXPECT_EQ(t.bar->height(), t.bar->heightForWidth(t.bar->width())) << label;
        EXPECT_GE(t.bar->height(), rows * t.bar->buttonof(t.actions[0])->height()) << label;
    }
    // Narrower than its widest button: one button a row, none cut.
    EXPECT_LE(t.bar->minimumSizeHint().width(), 200);
}

TEST(FlowToolBar, HiddenActionsTakeNoPlaceAndComeBack)
{
    Tbar t;
    t.showat(t.bar->sizeHint().width() + 20);
    const int full = t.bar->sizeHint().width();
    QAction* hidden = t.actions[3];  // Transform, alone between two separators
    hidden->setVisible(false);
    QApplication::processEvents();
    EXPECT_LT(t.bar->sizeHint().width(), full);
    checkplaces(t, "hidden");
    // The two separators around it would stand side by side: one is left out.
    int shownseparators = 0;
    for (QWidget* child : t.bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QToolButton*>(child) && !child->isHidden() && !child->geometry().isEmpty())
            ++shownseparators;
    EXPECT_EQ(shownseparators, int(t.separators.size()) - 1);
    hidden->setVisible(true);
    QApplication::processEvents();
    EXPECT_EQ(t.bar->sizeHint().width(), full);
    checkplaces(t, "shown again");
    // A click on a button runs its action; a changed caption shows.
    int runs = 0;
    QObject::connect(t.actions[0], &QAction::triggered, [&runs] { ++runs; });
    t.bar->buttonof(t.actions[0])->click();
    EXPECT_EQ(runs, 1);
    t.actions[0]->setText("Copy block");
    EXPECT_EQ(t.bar->buttonof(t.actions[0])->text(), "Copy block");
}

} // namespace
