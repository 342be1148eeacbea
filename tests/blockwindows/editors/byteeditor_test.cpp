// The byte editor on the offscreen platform: its rows and texts in the three
// display modes, the byte selection by mouse and keys, areas, the status
// text, one byte changed through the input box, deleting with a veto, files
// and typed buffers inserted and appended, the selection saved; and the
// row arithmetic and areas that must never divide by zero or run negative.
#include "blockwindows/editors/byteeditor.h"
#include "common/memorystream.h"
#include "controls/modalrun.h"
#include "support/testsupport.h"
#include "support/windowtesting.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <tuple>

#include <gtest/gtest.h>

namespace {

std::string bytesof(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes.push_back(char(uint8_t(v)));
    return bytes;
}

class ByteEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor.resize(600, 400);
        editor.show();
    }
    // A press on the byte cell (column 0..7) of a row, as a user clicks it.
    void press(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QRect cell = editor.visualRect(editor.model()->index(row, column + 1));
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, modifiers, cell.center());
    }
    QString text(int row, int column)
    {
        return editor.model()->data(editor.model()->index(row, column)).toString();
    }

    TByteEditor editor;
    TRecordedMessages recorded;
    TTempFolder folder;
};

} // namespace

TEST(ByteSequences, TypedSequencesAndTextCells)
{
    struct Tcase {
        std::string text;
        TByteDisplayMode mode;
        bool ok;
        std::string bytes;
    };
    const Tcase cases[] = {
        {"41 4a", bd_hexadecimal, true, bytesof({0x41, 0x4A})},
        {"12,300", bd_decimal, false, ""},
        {"1\"AB\"2", bd_decimal, true, bytesof({1, 65, 66, 2})},
        {"255;0 7", bd_decimal, true, bytesof({255, 0, 7})},
        {"FF fF 1g2", bd_hexadecimal, true, bytesof({255, 255, 1, 2})},
        {"100", bd_hexadecimal, false, ""},
        {"a b\"", bd_ascii, true, "a b\""},
        {"", bd_decimal, true, ""},
        {"\"unclosed", bd_decimal, true, "unclosed"},
        {"99999999999999999999", bd_decimal, false, ""},
    };
    for (const Tcase& c : cases) {
        bool ok;
        std::string bytes;
        parsebytesequence(c.text, c.mode, ok, bytes);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
    // The number that fails a sequence, whole, for the message that quotes it.
    for (const auto& [text, mode, number] : {std::tuple{"12,300", bd_decimal, "300"},
                                             std::tuple{"1 99999999999999999999 2", bd_decimal, "99999999999999999999"},
                                             std::tuple{"41 1ff", bd_hexadecimal, "1ff"}}) {
        bool ok;
        std::string bytes, toolarge;
        parsebytesequence(text, mode, ok, bytes, &toolarge);
        EXPECT_FALSE(ok) << text;
        EXPECT_EQ(toolarge, number) << text;
    }
    EXPECT_EQ(parsetextcell("A"), 65);
    EXPECT_EQ(parsetextcell("#7"), 7);
    EXPECT_EQ(parsetextcell("#"), 35);
    EXPECT_EQ(parsetextcell("#300"), -1);
    EXPECT_EQ(parsetextcell("AB"), -1);
    EXPECT_EQ(parsetextcell(""), -1);
    EXPECT_EQ(formattextcell(65), "A");
    EXPECT_EQ(formattextcell(32), "#32");
    EXPECT_EQ(formattextcell(127), "#127");
    EXPECT_EQ(deletelinefeeds("a\nb\r\n"), "ab\r");
}

// A row width of 0 or less gives no rows and no cells; nothing divides by it.
TEST(ByteSequences, RowArithmeticTakesAZeroWidthAsNoRows)
{
    EXPECT_EQ(byterowcount(9, 8), 2);
    EXPECT_EQ(byterowcount(8, 8), 1);
    EXPECT_EQ(byterowcount(0, 8), 0);
    EXPECT_EQ(byterowcount(9, 0), 0);
    EXPECT_EQ(byterowcount(9, -8), 0);
    EXPECT_EQ(byteatcell(1, 5, 9, 8), 8);
    EXPECT_EQ(byteatcell(1, 0, 9, 8), 8);
    EXPECT_EQ(byteatcell(0, 3, 9, 0), -1);
    EXPECT_EQ(byteatcell(0, 3, 0, 8), -1);
    EXPECT_EQ(byteatcell(-1, 3, 9, 8), -1);
}

TEST_F(ByteEditorTest, RowsAddressesAndTexts)
{
    QAbstractItemModelTester tester(editor.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    editor.setDataBlock(bytesof({65, 66, 0, 255, 32, 126, 127, 10, 33}));
    ASSERT_EQ(editor.model()->rowCount(), 2);
    ASSERT_EQ(editor.model()->columnCount(), 10);
    EXPECT_EQ(editor.model()->headerData(0, Qt::Horizontal).toString(), "address");
    EXPECT_EQ(editor.model()->headerData(1, Qt::Horizontal).toString(), "+0");
    EXPECT_EQ(editor.model()->headerData(8, Qt::Horizontal).toString(), "+7");
    EXPECT_EQ(editor.model()->headerData(9, Qt::Horizontal).toString(), "text");
    EXPECT_EQ(text(0, 0), "0");
    EXPECT_EQ(text(0, 4), "255");
    EXPECT_EQ(text(0, 9), "AB...~..");
    EXPECT_EQ(text(1, 1), "33");
    for (int c = 2; c <= 8; ++c)
        EXPECT_EQ(text(1, c), "") << c;
    EXPECT_EQ(text(1, 9), "!");

    editor.setDisplayMode(bd_hexadecimal);
    editor.setStartAddress(0x8000);
    EXPECT_EQ(text(1, 0), "8008");
    EXPECT_EQ(text(0, 4), "FF");
    EXPECT_EQ(text(0, 3), "00");
    editor.setDisplayMode(bd_ascii);
    EXPECT_EQ(text(0, 1), "A");
    EXPECT_EQ(text(0, 3), "#0");
    EXPECT_EQ(text(1, 0), "32776");
}

TEST_F(ByteEditorTest, ThePointerSelectsBytesAndTheStatusBarSaysWhich)
{
    QStatusBar status;
    editor.setStatusBar(&status);
    std::vector<std::string> reported;
    editor.OnSelectionChanged = [&](TByteEditor&, bool valid, int selmin, int selmax) {
        reported.push_back(std::to_string(valid) + ":" + std::to_string(selmin) + "-" + std::to_string(selmax));
    };
    editor.applicationidle();
    EXPECT_EQ(status.currentMessage(), "empty");
    editor.setDataBlock(std::string(9, 'x'));
    // Any empty cell of the last row selects the last byte.
    press(1, 6);
    EXPECT_EQ(editor.SelStart(), 8);
    EXPECT_EQ(editor.SelStop(), 8);
    press(0, 2);
    press(0, 4, Qt::ShiftModifier);
    EXPECT_EQ(editor.SelStart(), 2);
    EXPECT_EQ(editor.SelStop(), 4);
    editor.applicationidle();
    EXPECT_EQ(status.currentMessage(), "9 bytes;  selected byte(s): 2...4 (=3 bytes)");
    EXPECT_EQ(reported.back(), "1:2-4");
    // The address and text columns change nothing.
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier,
                      editor.visualRect(editor.model()->index(0, 0)).center());
    EXPECT_EQ(editor.SelStart(), 2);
    QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(editor.SelStart(), 0);
    EXPECT_EQ(editor.SelStop(), 8);
    // The selection is painted by the editor, not as the table's rows.
    EXPECT_TRUE(editor.selectionModel()->selectedIndexes().isEmpty());
    editor.setDisplayMode(bd_hexadecimal);
    editor.setStartAddress(0x4000);
    editor.applicationidle();
    EXPECT_EQ(status.currentMessage(), "9 bytes;  selected byte(s): 4000...4008 (=9 bytes)");
    // Offsets are clamped to the bytes.
    editor.setSelStart(50);
    EXPECT_EQ(editor.SelStart(), 8);
    editor.setSelStop(-7);
    EXPECT_EQ(editor.SelStop(), -1);
    int first, last;
    EXPECT_FALSE(editor.getselection(first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, -1);
}

TEST_F(ByteEditorTest, AreasStayInsideTheBytes)
{
    editor.setDataBlock(std::string(20, 'x'));
    TByteArea& area = editor.addarea();
    area.setStart(4);
    area.setStop(9);
    EXPECT_EQ(area.Count(), 6);
    area.setCellColor(Qt::red);
    EXPECT_EQ(editor.model()->data(editor.model()->index(0, 5), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(editor.model()->data(editor.model()->index(0, 4), Qt::BackgroundRole).isValid());
    area.setCount(100);
    EXPECT_EQ(area.Count(), 16);
    TByteArea& other = editor.addarea();
    other.assign(area);
    EXPECT_EQ(other.Start(), 4);
    EXPECT_EQ(other.Count(), 16);

    // Negative values and an empty editor clamp to nothing, never below.
    struct Tcase {
        int size, start, count, stop;
        int expectedstart, expectedcount;
    };
    const Tcase cases[] = {
        {0, 5, 3, 0, 0, 0},       {0, -5, -3, 0, 0, 0}, {10, -5, 3, 0, 0, 1},
        {10, 12, 3, 12, 9, 1},    {10, 2, -4, 2, 2, 1},  {10, 3, 2, -100, 3, 0},
    };
    for (const Tcase& c : cases) {
        TByteEditor small;
        small.setDataSize(c.size);
        TByteArea& a = small.addarea();
        a.setStart(c.start);
        a.setCount(c.count);
        a.setStop(c.stop);
        EXPECT_EQ(a.Start(), c.expectedstart) << c.size << " " << c.start;
        EXPECT_EQ(a.Count(), c.expectedcount) << c.size << " " << c.start;
        EXPECT_GE(a.Count(), 0);
        for (int row = 0; row < small.model()->rowCount(); ++row)
            for (int column = 0; column < small.model()->columnCount(); ++column)
                small.model()->data(small.model()->index(row, column), Qt::BackgroundRole);
    }
}

TEST_F(ByteEditorTest, OneByteChangesThroughTheInputBox)
{
    editor.setDataBlock(bytesof({1, 2, 3}));
    int changes = 0;
    editor.OnDatablockChanged = [&](TByteEditor&) { ++changes; };
    std::string typed;
    QString caption, defaulttext;
    TScopedModalHandler handler([&](QDialog& dialog) {
        caption = dialog.windowTitle();
        auto* edit = dialog.findChild<QLineEdit*>("InputEdit");
        defaulttext = edit->text();
        edit->setText(QString::fromStdString(typed));
        return int(QDialog::Accepted);
    });
    struct Tcase {
        TByteDisplayMode mode;
        std::string typed;
        int expected;
    };
    const Tcase cases[] = {
        {bd_decimal, "200", 200}, {bd_decimal, "x", 200},  {bd_decimal, "300", 200}, {bd_hexadecimal, "1f", 0x1F},
        {bd_hexadecimal, "", 0},  {bd_ascii, "A", 65},     {bd_ascii, "#66", 66},    {bd_ascii, "AB", 66},
    };
    for (const Tcase& c : cases) {
        editor.setDisplayMode(c.mode);
        typed = c.typed;
        press(0, 1);
        QTest::keyClick(&editor, Qt::Key_Return);
        EXPECT_EQ(uint8_t(editor.DataBlock()[1]), c.expected) << c.typed;
    }
    EXPECT_EQ(caption, "Change value (ascii)");
    EXPECT_EQ(defaulttext, "B");  // the byte as it was, in the mode's form
    EXPECT_GE(changes, 5);
    // Denied, or more than one byte selected: no question at all.
    caption.clear();
    editor.Denied = true;
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_TRUE(caption.isEmpty());
    editor.Denied = false;
    press(0, 0);
    press(0, 2, Qt::ShiftModifier);
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_TRUE(caption.isEmpty());
}

// Mended: the keys moved only the table's focus frame; Return then changed
// the byte last clicked, scrolled out of sight, and typed digits did nothing.
// The keys move the selection (with Shift its far end) as in a desktop hex
// editor, Return edits the byte selected, a digit typed begins its edit.
TEST_F(ByteEditorTest, TheKeysMoveTheSelectionAndEditTheByteSelected)
{
    editor.setDataBlock(std::string(8 * 100 + 5, '\0'));  // 101 rows, the last of five bytes
    const int page = std::max(1, editor.viewport()->height() / editor.rowHeight(0)) * bytesperrow;
    ASSERT_GE(page, 2 * bytesperrow);
    struct Tstep {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int selstart, selstop;
    };
    const int last = editor.DataSize() - 1;
    const Tstep steps[] = {
        {Qt::Key_Right, Qt::NoModifier, 0, 0},              // no selection yet: the first byte
        {Qt::Key_Right, Qt::NoModifier, 1, 1},
        {Qt::Key_Down, Qt::NoModifier, 9, 9},
        {Qt::Key_Left, Qt::NoModifier, 8, 8},
        {Qt::Key_Up, Qt::NoModifier, 0, 0},
        {Qt::Key_Up, Qt::NoModifier, 0, 0},                 // stops at the first byte
        {Qt::Key_Left, Qt::NoModifier, 0, 0},
        {Qt::Key_End, Qt::NoModifier, 7, 7},                // the end of the row
        {Qt::Key_Home, Qt::NoModifier, 0, 0},
        {Qt::Key_Right, Qt::ShiftModifier, 0, 1},           // Shift moves the far end
        {Qt::Key_Down, Qt::ShiftModifier, 0, 9},
        {Qt::Key_PageDown, Qt::NoModifier, 9 + page, 9 + page},
        {Qt::Key_PageUp, Qt::NoModifier, 9, 9},
        {Qt::Key_PageUp, Qt::NoModifier, 0, 0},
        {Qt::Key_End, Qt::ControlModifier, last, last},     // the last byte
        {Qt::Key_Down, Qt::NoModifier, last, last},         // and no further
        {Qt::Key_End, Qt::NoModifier, last, last},          // a short last row ends at its last byte
        {Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier, last, 0},
        {Qt::Key_PageDown, Qt::NoModifier, page, page},
    };
    for (const Tstep& step : steps) {
        QTest::keyClick(&editor, step.key, step.modifiers);
        EXPECT_EQ(editor.SelStart(), step.selstart) << step.key;
        EXPECT_EQ(editor.SelStop(), step.selstop) << step.key;
        // The byte the keys moved to is in sight, with the focus frame on it.
        const int at = editor.SelStop();
        const QModelIndex cell = editor.model()->index(at / bytesperrow, 1 + at % bytesperrow);
        EXPECT_EQ(editor.currentIndex(), cell) << step.key;
        EXPECT_TRUE(editor.viewport()->rect().intersects(editor.visualRect(cell))) << step.key;
    }

    // Return asks for the byte selected, scrolled far from the one clicked.
    press(0, 3);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&editor, Qt::Key_PageDown);
    const int selected = editor.SelStop();
    ASSERT_EQ(selected, 3 + 4 * page);
    QString prompt, shown;
    bool wholeselected = false;
    QString answer = "77";
    TScopedModalHandler handler([&](QDialog& dialog) {
        prompt = dialog.findChild<QLabel*>("InputPrompt")->text();
        auto* edit = dialog.findChild<QLineEdit*>("InputEdit");
        shown = edit->text();
        wholeselected = edit->selectedText() == edit->text() && !edit->text().isEmpty();
        if (!answer.isNull())
            edit->setText(answer);
        return int(QDialog::Accepted);
    });
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(prompt, "new value for address " + QString::number(selected) + ":");
    EXPECT_EQ(shown, "0");
    EXPECT_TRUE(wholeselected);
    EXPECT_EQ(uint8_t(editor.DataBlock()[size_t(selected)]), 77);
    EXPECT_EQ(uint8_t(editor.DataBlock()[3]), 0);

    // A character typed begins the edit with it; the caret stands behind it
    // for the rest. Mended: a character that begins no value of the display
    // mode opened nothing and was lost without a word ("$1F" typed in
    // hexadecimal became 1F): it opens the box too, whose answer is refused
    // with a word (value -1: the byte kept).
    struct Tcase {
        TByteDisplayMode mode;
        QString typed;
        bool begins;
        QString answer;
        int value;
    };
    const Tcase cases[] = {
        {bd_hexadecimal, "a", true, "ab", 0xAB}, {bd_hexadecimal, "7", true, "7", 7},
        {bd_hexadecimal, "g", true, "g", -1},    {bd_hexadecimal, "$", true, "$1F", -1},
        {bd_decimal, "2", true, "250", 250},     {bd_decimal, "a", true, "a", -1},
        {bd_ascii, "Q", true, "Q", 'Q'},         {bd_ascii, " ", false, "", -1},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        editor.setDisplayMode(c.mode);
        // A selection of several bytes: the edit takes the byte the keys moved to.
        press(1, 2);
        press(1, 5, Qt::ShiftModifier);
        prompt.clear();
        answer = QString();
        const std::string before = editor.DataBlock();
        QTest::keyClicks(&editor, c.typed);
        EXPECT_EQ(!prompt.isEmpty(), c.begins);
        if (!c.begins) {
            EXPECT_EQ(editor.DataBlock(), before);
            continue;
        }
        EXPECT_EQ(shown, c.typed);
        EXPECT_FALSE(wholeselected);
        EXPECT_EQ(editor.SelStart(), 13);
        EXPECT_EQ(editor.SelStop(), 13);
        // Typed on in the box: the answer.
        answer = c.answer;
        recorded.sink.messages.clear();
        QTest::keyClicks(&editor, c.typed);
        if (c.value >= 0) {
            EXPECT_EQ(uint8_t(editor.DataBlock()[13]), c.value);
            EXPECT_TRUE(recorded.sink.messages.empty());
            continue;
        }
        EXPECT_EQ(editor.DataBlock(), before);
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_NE(recorded.sink.messages[0].text.find("\"" + c.answer.toStdString() + "\" is no byte"),
                  std::string::npos)
            << recorded.sink.messages[0].text;
    }
}

// Mended: a byte clicked and 253 typed at 12 ms a key opened the box with
// "23" or "2": the keys that came while the box opened went to the window it
// blocked and were dropped. The box takes every key typed, in order, also
// those sent to the editor's window before the box has the focus, and those
// that were waiting before it existed; a value beyond a byte is refused with
// a word and the byte kept.
TEST_F(ByteEditorTest, EveryKeyTypedGoesIntoTheBoxAlsoWhileItOpens)
{
    QWindow* window = editor.windowHandle();
    ASSERT_NE(window, nullptr);
    const auto post = [window](const QString& keys) {
        for (QChar c : keys) {
            const int key = Qt::Key_0 + (c.unicode() - '0');
            QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
        }
    };
    struct Row {
        const char* how;
        QString first, rest;  // the key that opens the box, and those that follow
        bool queued;          // all waiting before the box exists, or typed at the window while it opens
        int value;            // the byte after Return; -1: refused
    };
    const Row rows[] = {
        {"waiting before the box exists", "2", "53", true, 253},
        {"typed at the window while the box opens", "2", "53", false, 253},
        {"beyond a byte", "3", "00", true, -1},
        {"beyond a byte, typed while it opens", "3", "00", false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        editor.setDataBlock(bytesof({1, 2, 3}));
        editor.setDisplayMode(bd_decimal);
        press(0, 1);
        recorded.sink.messages.clear();
        QString inbox;
        int boxes = 0;
        TScopedModalHandler handler([&](QDialog& dialog) {
            ++boxes;
            // Shown as the program shows it: a popup as it is, any other box
            // modal, as exec() does.
            if (dialog.windowType() != Qt::Popup)
                dialog.setWindowModality(Qt::ApplicationModal);
            dialog.show();
            if (row.queued)
                QApplication::processEvents();
            else
                for (QChar c : row.rest)
                    QTest::keyClick(window, c.toLatin1());
            inbox = dialog.findChild<QLineEdit*>("InputEdit")->text();
            QTest::keyClick(window, Qt::Key_Return);
            return dialog.result();
        });
        if (row.queued) {
            post(row.first + row.rest);
            QApplication::processEvents();
        } else {
            QTest::keyClick(window, row.first.at(0).toLatin1());
        }
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(inbox, row.first + row.rest);
        if (row.value >= 0) {
            EXPECT_EQ(uint8_t(editor.DataBlock()[1]), row.value);
            EXPECT_TRUE(recorded.sink.messages.empty());
        } else {
            EXPECT_EQ(editor.DataBlock(), bytesof({1, 2, 3}));
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_EQ(recorded.sink.messages[0].text, "The value \"300\" is too large: a byte holds 0 to 255.");
        }
    }
}

// Mended: in hexadecimal display "100" was refused as "a byte holds 0 to
// 255", the range in decimal beside a hexadecimal entry, and the tests
// refused only 300, so a check that took 256 passed them. Each radix takes
// its own largest byte and refuses the next number, said in its own digits;
// a text that is no number of the radix is said too and keeps the byte.
TEST_F(ByteEditorTest, TheLargestByteAndTheNextNumberInEachRadix)
{
    struct Row {
        TByteDisplayMode mode;
        const char* typed;
        int value;            // the byte after Return; -1: refused
        const char* message;  // what a refusal says
    };
    const Row rows[] = {
        {bd_decimal, "255", 255, ""},
        {bd_decimal, "256", -1, "The value \"256\" is too large: a byte holds 0 to 255."},
        {bd_decimal, "100", 100, ""},
        {bd_decimal, "0", 0, ""},
        {bd_decimal, "-1", -1, "The value \"-1\" is out of range: a byte holds 0 to 255."},
        {bd_decimal, "FF", -1, "\"FF\" is no byte: type a decimal number from 0 to 255."},
        {bd_hexadecimal, "FF", 255, ""},
        {bd_hexadecimal, "ff", 255, ""},
        {bd_hexadecimal, "100", -1, "The value \"100\" is too large: a byte holds 00 to FF."},
        {bd_hexadecimal, "123", -1, "The value \"123\" is too large: a byte holds 00 to FF."},
        {bd_hexadecimal, "1FF", -1, "The value \"1FF\" is too large: a byte holds 00 to FF."},
        {bd_hexadecimal, "255", -1, "The value \"255\" is too large: a byte holds 00 to FF."},
        {bd_hexadecimal, "256", -1, "The value \"256\" is too large: a byte holds 00 to FF."},
        {bd_hexadecimal, "10000000000000000000", -1,
         "The value \"10000000000000000000\" is too large: a byte holds 00 to FF."},
        {bd_hexadecimal, "00", 0, ""},
        {bd_hexadecimal, "G1", -1, "\"G1\" is no byte: type a hexadecimal number from 00 to FF."},
        // One rule for the two hexadecimal prefixes of the program's number
        // texts: the decimal box reads both as "Edit bytes" does, the
        // hexadecimal box takes digits only and says so for both.
        {bd_decimal, "$1F", 31, ""},
        {bd_decimal, "0x1F", 31, ""},
        {bd_hexadecimal, "$1F", -1,
         "\"$1F\" is no byte: type a hexadecimal number from 00 to FF, its digits without \"$\" or \"0x\"."},
        {bd_hexadecimal, "0x1F", -1,
         "\"0x1F\" is no byte: type a hexadecimal number from 00 to FF, its digits without \"$\" or \"0x\"."},
        {bd_ascii, "#255", 255, ""},
        {bd_ascii, "#256", -1, "\"#256\" is no byte: type one character, or # and a code from 0 to 255."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        editor.setDataBlock(bytesof({1, 2, 3}));
        editor.setDisplayMode(row.mode);
        press(0, 1);
        recorded.sink.messages.clear();
        TScopedModalHandler handler([&](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("InputEdit")->setText(row.typed);
            return int(QDialog::Accepted);
        });
        editor.changevalue();
        if (row.value >= 0) {
            EXPECT_EQ(uint8_t(editor.DataBlock()[1]), row.value);
            EXPECT_TRUE(recorded.sink.messages.empty());
        } else {
            EXPECT_EQ(editor.DataBlock(), bytesof({1, 2, 3}));
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_EQ(recorded.sink.messages[0].text, row.message);
        }
    }
}

// Mended: the editor's window closed by the window manager while the byte's
// popup was open left the popup over the window below, and what was typed
// there changed nothing and said nothing. The popup goes with its editor,
// however the editor's window is closed or hidden; nothing is changed.
TEST(ByteEditorPopup, GoesWithItsEditorWhenTheWindowIsClosedOrHidden)
{
    TRecordedMessages recorded;
    struct Row {
        const char* how;
        bool windowmanager;  // the window manager's close, else a plain hide
    };
    for (const Row& row : {Row{"closed by the window manager", true}, Row{"hidden", false}}) {
        SCOPED_TRACE(row.how);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* editor = new TByteEditor(&window);
        layout->addWidget(editor);
        window.resize(600, 400);
        window.show();
        editor->setDataBlock(bytesof({1, 2, 3}));
        const QRect cell = editor->visualRect(editor->model()->index(0, 2));
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        bool shownbefore = false, shownafter = true, windowshown = true;
        TScopedModalHandler handler([&](QDialog& dialog) {
            dialog.show();
            shownbefore = dialog.isVisible();
            dialog.findChild<QLineEdit*>("InputEdit")->setText("77");
            if (row.windowmanager) {
                // As the window system delivers a close: to the window's
                // handle, which closes the widget as a close button does.
                QCloseEvent close;
                QCoreApplication::sendEvent(window.windowHandle(), &close);
            } else {
                window.hide();
            }
            windowshown = window.isVisible();
            shownafter = dialog.isVisible();
            return dialog.result();
        });
        editor->changevalue();
        EXPECT_TRUE(shownbefore);
        EXPECT_FALSE(windowshown);
        EXPECT_FALSE(shownafter);
        EXPECT_EQ(editor->DataBlock(), bytesof({1, 2, 3}));
        EXPECT_TRUE(recorded.sink.messages.empty());
    }
}

TEST_F(ByteEditorTest, DeletingAsksFirstAndAVetoKeepsTheBytes)
{
    editor.setDataBlock(bytesof({1, 2, 3, 4, 5}));
    editor.setSelStart(1);
    editor.setSelStop(2);
    recorded.sink.answers = {qa_no};
    EXPECT_FALSE(editor.deleteselection());
    EXPECT_EQ(editor.DataBlock(), bytesof({1, 2, 3, 4, 5}));
    ASSERT_EQ(recorded.sink.questions.size(), 1u);
    EXPECT_EQ(recorded.sink.questions[0], "Do you really want to delete the selected bytes?");

    editor.OnDatablockChanging = [](TByteEditor&, std::string&, bool& canchange) { canchange = false; };
    recorded.sink.answers = {qa_yes};
    EXPECT_FALSE(editor.deleteselection());
    EXPECT_EQ(editor.DataBlock(), bytesof({1, 2, 3, 4, 5}));

    editor.OnDatablockChanging = nullptr;
    recorded.sink.answers = {qa_yes};
    QTest::keyClick(&editor, Qt::Key_Delete);
    EXPECT_EQ(editor.DataBlock(), bytesof({1, 4, 5}));
    EXPECT_EQ(editor.SelStart(), -1);
}

TEST_F(ByteEditorTest, TypedBuffersAreRepeatedInsertedAndSelected)
{
    editor.setDataBlock(bytesof({9, 9}));
    std::string typed = "1 2";
    int repeat = 3;
    QString caption;
    TScopedModalHandler handler([&](QDialog& dialog) {
        caption = dialog.windowTitle();
        dialog.findChild<QPlainTextEdit*>("BufferMemo")->setPlainText(QString::fromStdString(typed));
        dialog.findChild<QSpinBox*>("RepetitionsEdit")->setValue(repeat);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(editor.addbuffer());
    EXPECT_EQ(caption, "Add a buffer (decimal)...");
    EXPECT_EQ(editor.DataBlock(), bytesof({9, 9, 1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(editor.SelStart(), 2);
    EXPECT_EQ(editor.SelStop(), 7);

    editor.setDisplayMode(bd_hexadecimal);
    editor.setSelStart(1);
    editor.setSelStop(1);
    typed = "ff";
    repeat = 2;
    ASSERT_TRUE(editor.insertbuffer());
    EXPECT_EQ(caption, "Insert a buffer (hexadecimal)...");
    EXPECT_EQ(editor.DataBlock(), bytesof({9, 255, 255, 9, 1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(editor.SelStart(), 1);
    EXPECT_EQ(editor.SelStop(), 2);

    // A number beyond a byte is quoted (mended: the message named none), and
    // a character the bytes cannot hold is named, not taken as "?".
    typed = "12 zz 300";
    EXPECT_FALSE(editor.addbuffer());
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text,
              "Error in byte sequence! The value \"300\" is too large: a byte holds 00 to FF.");
    EXPECT_EQ(editor.DataSize(), 10);
    editor.setDisplayMode(bd_ascii);
    typed = "\xD0\x96";
    recorded.sink.messages.clear();
    EXPECT_FALSE(editor.addbuffer());
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text.find("Error in byte sequence! The text "), 0u);
    EXPECT_EQ(editor.DataSize(), 10);
}

// The number of repetitions is the program's spin box: a number typed beyond
// its range is refused with its quote, not cut to the digits that fit.
TEST_F(ByteEditorTest, TheRepetitionsAreTakenWholeOrRefusedWithTheirQuote)
{
    editor.setDataBlock(bytesof({1}));
    for (const std::string& text : {std::string("70000"), std::string("1,000"), std::string("300")}) {
        SCOPED_TRACE(text);
        recorded.sink.messages.clear();
        TScopedModalHandler handler([&](QDialog& dialog) {
            dialog.findChild<QPlainTextEdit*>("BufferMemo")->setPlainText("7");
            QLineEdit* field = dialog.findChild<QSpinBox*>("RepetitionsEdit")->findChild<QLineEdit*>();
            typeorpaste(field, text);
            QTest::keyClick(field, Qt::Key_Return);
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(editor.addbuffer());
        if (text == "300") {
            EXPECT_EQ(editor.DataBlock(), bytesof({1}) + std::string(300, '\x07'));
            EXPECT_TRUE(recorded.sink.messages.empty());
            continue;
        }
        EXPECT_EQ(editor.DataBlock(), bytesof({1, 7}));  // one repetition, as the box held
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text.find("The value " + quotedtext(text) + " is "), 0u);
        EXPECT_NE(recorded.sink.messages[0].text.find("\"Number of repetitions\" takes 1 to 65535."),
                  std::string::npos);
        editor.setDataBlock(bytesof({1}));
    }
}

TEST_F(ByteEditorTest, FilesAreLoadedInsertedAppendedAndTheSelectionSaved)
{
    const std::string source = folder.file("bytes.bin");
    ASSERT_TRUE(writewholefile(source, "ab\ncd\n"));
    std::string chosen = source;
    editor.OnChooseOpenFile = [&] { return chosen; };
    editor.OnChooseSaveFile = [&] { return chosen; };
    ASSERT_TRUE(editor.loadfile(true));
    EXPECT_EQ(editor.DataBlock(), "abcd");
    ASSERT_TRUE(editor.loadfile(false));
    EXPECT_EQ(editor.DataBlock(), "ab\ncd\n");
    ASSERT_TRUE(editor.addfile());  // never stripped
    EXPECT_EQ(editor.DataBlock(), "ab\ncd\nab\ncd\n");
    EXPECT_EQ(editor.SelStart(), 6);
    EXPECT_EQ(editor.SelStop(), 11);
    editor.setDataBlock("XY");
    EXPECT_FALSE(editor.insertfile(true));  // needs a selection
    editor.setSelStart(1);
    editor.setSelStop(1);
    ASSERT_TRUE(editor.insertfile(true));
    EXPECT_EQ(editor.DataBlock(), "XabcdY");
    EXPECT_EQ(editor.SelStart(), 1);
    EXPECT_EQ(editor.SelStop(), 4);

    chosen = folder.file("selection.bin");
    ASSERT_TRUE(editor.saveselection());
    std::string saved;
    ASSERT_TRUE(readwholefile(chosen, saved));
    EXPECT_EQ(saved, "abcd");
    // A file that cannot be read changes nothing.
    chosen = folder.file("missing.bin");
    EXPECT_FALSE(editor.loadfile(false));
    EXPECT_EQ(editor.DataBlock(), "XabcdY");
    chosen.clear();
    EXPECT_FALSE(editor.addfile());
}

TEST_F(ByteEditorTest, TheSizeChangesThroughItsEvent)
{
    QAbstractItemModelTester tester(editor.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    editor.setDataBlock("abc");
    int changes = 0;
    editor.OnDatablockChanged = [&](TByteEditor&) { ++changes; };
    editor.setDataSize(5);
    EXPECT_EQ(editor.DataBlock(), std::string("abc\0\0", 5));
    editor.OnDatablockSizeChanging = [](TByteEditor&, int newsize, bool& canchange) { canchange = newsize > 2; };
    editor.setDataSize(1);
    EXPECT_EQ(editor.DataSize(), 5);
    editor.setDataSize(4);
    EXPECT_EQ(editor.DataBlock(), "abc" + std::string(1, '\0'));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(editor.model()->rowCount(), 1);
    EXPECT_NE(editor.getdatapointer(), nullptr);
    editor.OnDatablockSizeChanging = nullptr;
    editor.setDataSize(0);
    EXPECT_EQ(editor.getdatapointer(), nullptr);
    EXPECT_EQ(editor.model()->rowCount(), 0);
}
