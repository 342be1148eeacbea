// The grid view's own rules: rows selected by mouse drag and by Shift
// movement, plain movement collapsing the range, the row number painted in the
// Line column, Enter moving down, and the cell editor never opening on Bytes.
#include "shell/sourcegridview.h"
#include "uibase/textbridge.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SourceGridViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.setlinecount(10);
        for (int line = 1; line <= 10; ++line)
            model.setcell(line, sc_commands, "nop");
        view.setsourcemodel(&model);
        view.resize(900, 500);
        view.show();
    }
    QPoint centre(int line, int column) { return view.visualRect(model.index(line - 1, column)).center(); }

    TSourceGridModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    TSourceGridView view;
};

TEST_F(SourceGridViewTest, MouseDragSelectsRows)
{
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, centre(2, sc_commands));
    EXPECT_TRUE(view.mouseselecting);
    QMouseEvent move(QEvent::MouseMove, centre(5, sc_labels), view.viewport()->mapToGlobal(centre(5, sc_labels)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_EQ(model.selectionend(), 5);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre(6, sc_comments));
    int first, last;
    ASSERT_TRUE(model.getselection(first, last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 6);
    EXPECT_FALSE(view.mouseselecting);
    EXPECT_TRUE(view.editingpending);
    EXPECT_TRUE(view.bytesbuttonpending);

    // A press on a fixed column collapses the range and starts no drag.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, centre(3, sc_address));
    EXPECT_FALSE(view.mouseselecting);
    EXPECT_FALSE(model.hasselection());
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre(3, sc_address));
}

TEST_F(SourceGridViewTest, ShiftMovementStretchesTheRangeAndPlainMovementCollapsesIt)
{
    view.setFocus();
    view.gotocell(3, sc_commands);
    model.setselection(3, 3);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    int first, last;
    ASSERT_TRUE(model.getselection(first, last));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 5);
    EXPECT_EQ(model.currentline(), 5);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_FALSE(model.hasselection());
    EXPECT_EQ(model.selectionstart(), 4);
}

TEST_F(SourceGridViewTest, EnterMovesDownAndEditorsOpenOnlyWhereEditable)
{
    view.gotocell(10, sc_comments);
    view.startediting();
    QLineEdit* editor = view.celleditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "last");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(model.cell(10, sc_comments), "last");
    EXPECT_EQ(model.currentline(), 11); // Enter on the last row makes a row below
    EXPECT_TRUE(view.editingpending);

    view.gotocell(2, sc_bytes);
    view.startediting();
    EXPECT_EQ(view.celleditor(), nullptr);
    view.gotocell(2, sc_address);
    view.startediting();
    EXPECT_EQ(view.celleditor(), nullptr);

    // An error row shows its text without the marker and keeps it when edited.
    model.setcell(4, sc_commands, "\x05ld q,1");
    view.gotocell(4, sc_commands);
    view.startediting();
    ASSERT_NE(view.celleditor(), nullptr);
    EXPECT_EQ(view.celleditor()->text(), "ld q,1");
    view.celleditor()->setText("ld a,1");
    view.stopediting();
    EXPECT_EQ(view.celleditor(), nullptr);
    EXPECT_EQ(model.cell(4, sc_commands), "\x05ld a,1");
}

// A line edit lays out and draws every character of its text at each
// paint, and a blinking caret paints twice a second: while the cell editor
// holds more than 16,384 characters the caret stands still (the program's
// flash time is 0), so an open row costs nothing while nothing happens;
// elsewhere it blinks as before. Mended: the caret on a row of 1,048,575
// characters kept 35-60% of a core busy (bench_sourcegrid_bench,
// BM_IdleSecondOfALongOpenRow).
TEST_F(SourceGridViewTest, TheCaretOverALongRowStandsStill)
{
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flashtime = hints->cursorFlashTime();
    ASSERT_GT(flashtime, 0);
    std::string row = "defb 10";
    while (row.size() < 40001)
        row += ",1";
    model.setcell(3, sc_commands, row);
    model.setcell(5, sc_comments, std::string(16384, 'x'));
    model.setcell(6, sc_comments, std::string(16385, 'x'));
    struct Tstep {
        int line, column;
        const char* text; // typed over the cell's text, when not null
        bool still;
    } const steps[] = {
        {3, sc_commands, nullptr, true},  {2, sc_commands, nullptr, false}, {5, sc_comments, nullptr, false},
        {6, sc_comments, nullptr, true},  {6, sc_comments, "short", false}, {3, sc_commands, nullptr, true},
        {3, sc_labels, nullptr, false},
    };
    for (const Tstep& step : steps) {
        SCOPED_TRACE(std::to_string(step.line) + (step.text ? " typed" : ""));
        view.gotocell(step.line, step.column);
        view.startediting();
        QLineEdit* editor = view.celleditor();
        ASSERT_NE(editor, nullptr);
        if (step.text)
            editor->setText(step.text);
        EXPECT_EQ(hints->cursorFlashTime(), step.still ? 0 : flashtime);
    }
    view.stopediting();
    EXPECT_EQ(hints->cursorFlashTime(), flashtime);
    // A long row open when the grid goes gives the caret back its blinking.
    view.gotocell(3, sc_commands);
    view.startediting();
    ASSERT_EQ(hints->cursorFlashTime(), 0);
    {
        TSourceGridView other;
        other.setsourcemodel(&model);
        other.gotocell(3, sc_commands);
        other.startediting();
        view.stopediting();
        EXPECT_EQ(hints->cursorFlashTime(), 0);
    }
    EXPECT_EQ(hints->cursorFlashTime(), flashtime);
}

TEST_F(SourceGridViewTest, LineColumnPaintsTheRowNumberAndWidthsHideColumns)
{
    QStyleOptionViewItem option;
    option.initFrom(&view);
    // The delegate gives the Line column its row number.
    struct TDelegateProbe : TSourceGridDelegate {
        using TSourceGridDelegate::TSourceGridDelegate;
        QString text(const QModelIndex& index)
        {
            QStyleOptionViewItem o;
            initStyleOption(&o, index);
            return o.text;
        }
    } probe;
    EXPECT_EQ(probe.text(model.index(6, sc_line)), "7");
    EXPECT_EQ(probe.text(model.index(6, sc_commands)), "nop");

    EXPECT_EQ(view.columnwidth(sc_ts), 0);
    EXPECT_TRUE(view.isColumnHidden(sc_ts));
    view.setcolumnwidth(sc_ts, 40);
    EXPECT_EQ(view.columnwidth(sc_ts), 40);
    view.setcolumnwidth(sc_ts, -3);
    EXPECT_EQ(view.columnwidth(sc_ts), 0);
    EXPECT_EQ(view.columnwidth(99), 0);
}

TEST_F(SourceGridViewTest, GotolineOnlyWithinTheGrid)
{
    view.gotoline(7);
    EXPECT_EQ(model.currentline(), 7);
    view.gotoline(0);
    view.gotoline(11);
    EXPECT_EQ(model.currentline(), 7);
}

} // namespace
