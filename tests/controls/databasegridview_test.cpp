// The table grid on screen: lookups through another grid, the controls laid
// over the current cell, column moves and widths, owner-drawn and wrapped
// cells, the cell position and scrolling told.
#include "databasegridfixture.h"

namespace {

class LookupGridTest : public DatabaseGridTest {
protected:
    void SetUp() override
    {
        DatabaseGridTest::SetUp();
        formats.setdatabasecolumns("ID|File format|Extension");
        formats.setprimarykeycolumn("ID");
        formats.addrecord("0|standard (all files)|*.*");
        formats.addrecord("1|user-defined|");
        formats.addrecord("2|Simple tape files (*.TAP)|TAP");
        formats.addrecord("3|Abbreviated (*.ABC)|ABC");
        formats.addrecord("4|Abc files (*.ABD)|ABD");
        grid.setlookupcolumns("Name");
        grid.setbuttoncolumns("Size");
        combobox = new QComboBox;
        combobox->setObjectName("Lookup_Combobox");
        button = new QPushButton("...");
        button->setFixedWidth(20);
        grid.setlookupcombobox(combobox);
        grid.setbutton(button);
        grid.OnLookUpColumnChange = [this](TDatabaseGrid&, const std::string& name, int, int, TDatabaseGrid*& lookup,
                                           std::string& resultcolumn) {
            if (name == "Name") {
                lookup = &formats;
                resultcolumn = "File format";
            }
        };
        grid.addrecord("1|2|10");
        grid.addrecord("2|0|20");
        grid.show();
    }
    TDatabaseGrid formats;
    QComboBox* combobox;
    QPushButton* button;
};

TEST_F(LookupGridTest, LookupValuesAndTheListOverTheCell)
{
    EXPECT_EQ(formats.lookupvalue("3", "Extension", false), "ABC");
    EXPECT_EQ(formats.lookupvalue("9", "Extension", false), "");
    EXPECT_EQ(formats.lookupvalue("3", "Nothing", false), "");
    // Followed once through the lookup column of the current row.
    grid.setcurrentcell(1, 1);
    EXPECT_EQ(grid.lookupvalue("1", "Name", false), "2");
    EXPECT_EQ(grid.lookupvalue("1", "Name", true), "Simple tape files (*.TAP)");

    EXPECT_TRUE(combobox->isVisible());
    EXPECT_EQ(combobox->count(), 5);
    EXPECT_EQ(combobox->currentText(), "Simple tape files (*.TAP)");
    EXPECT_EQ(combobox->geometry(), grid.visualRect(grid.gridmodel()->index(0, 1)));
    EXPECT_FALSE(button->isVisible());
    // Typing into the lookup cell is no edit: the list picks by what is typed.
    QTest::keyClick(&grid, 'a');
    EXPECT_EQ(grid.celleditor(), nullptr);
    EXPECT_EQ(grid.cell(1, 1), "3");
    QTest::keyClick(&grid, 'b');
    QTest::keyClick(&grid, 'c');
    EXPECT_EQ(grid.cell(1, 1), "4");
    // Backspace takes back a character of the search; the entry stays
    // (it picked the entry of what was left, and with nothing left the
    // list's first).
    QTest::keyClick(&grid, Qt::Key_Backspace);
    EXPECT_EQ(grid.cell(1, 1), "4");
    QTest::keyClick(&grid, 'b');  // "abb"
    EXPECT_EQ(grid.cell(1, 1), "3");
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&grid, Qt::Key_Backspace);
    EXPECT_EQ(grid.cell(1, 1), "3");
    // Chosen from the list: the key goes into the cell.
    std::string told;
    grid.OnCellValueChanged = [&](TDatabaseGrid&, int, int, const std::string&, const std::string& value) {
        told = value;
    };
    combobox->setCurrentIndex(1);
    emit combobox->activated(1);
    EXPECT_EQ(grid.cell(1, 1), "1");
    EXPECT_EQ(told, "1");

    // Another row of the same column shows its own value.
    grid.setcurrentcell(1, 2);
    EXPECT_EQ(combobox->currentText(), "standard (all files)");
    // A button column: the button sits at the cell's right edge.
    grid.setcurrentcell(2, 1);
    EXPECT_FALSE(combobox->isVisible());
    ASSERT_TRUE(button->isVisible());
    const QRect cell = grid.visualRect(grid.gridmodel()->index(0, 2));
    EXPECT_EQ(button->geometry().right(), cell.right());
    EXPECT_EQ(button->geometry().top(), cell.top());
    EXPECT_EQ(button->height(), cell.height());
    // Mended: hidden while the cell was typed into, the button's first click
    // only put the caret into the cell. It stays beside the editor, which
    // leaves it the cell's right end, and pressing it stores what was typed
    // before it acts.
    grid.seteditormode(true);
    ASSERT_NE(grid.celleditor(), nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_LT(grid.celleditor()->geometry().right(), button->geometry().left());
    grid.celleditor()->setText("12");
    std::string seen;
    const auto clicked = QObject::connect(button, &QAbstractButton::clicked,
                                          [&] { seen = grid.editormode() ? "editing" : grid.cell(2, 1); });
    button->click();
    QObject::disconnect(clicked);
    EXPECT_EQ(seen, "12");
    EXPECT_FALSE(grid.editormode());
    EXPECT_TRUE(button->isVisible());
    // Denied or read-only: no list.
    grid.setcurrentcell(1, 1);
    grid.setdeniedcolumns("Name");
    grid.placecontrols();
    EXPECT_FALSE(combobox->isVisible());
    grid.setdeniedcolumns("");
    grid.setreadonlydatabase(true);
    EXPECT_FALSE(combobox->isVisible());
    EXPECT_FALSE(button->isVisible());
}

// Mended: a search typed into a list cell went on after Return took its
// entry, so the next key that began no entry put the cell back to the entry
// before the first search (dropping the one taken) and its editor got both
// searches' characters. Return ends the search: the next starts afresh.
TEST_F(LookupGridTest, ReturnEndsASearchAndTheNextStartsAfresh)
{
    grid.setcurrentcell(1, 1);
    ASSERT_EQ(grid.cell(1, 1), "2");
    QTest::keyClick(&grid, 'u');
    EXPECT_EQ(grid.cell(1, 1), "1"); // "user-defined"
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(grid.cell(1, 1), "1");
    QTest::keyClick(&grid, 'x');
    EXPECT_EQ(grid.cell(1, 1), "1") << "the entry taken stays";
    ASSERT_NE(grid.celleditor(), nullptr);
    EXPECT_EQ(grid.celleditor()->text().toStdString(), "x");
}

TEST_F(LookupGridTest, TypingIntoTheOpenListMovesItsHighlight)
{
    grid.setcurrentcell(1, 2);
    combobox->showPopup();
    ASSERT_TRUE(combobox->view()->isVisible());
    QTest::keyClick(combobox->view(), 'a');
    QTest::keyClick(combobox->view(), 'B');
    EXPECT_EQ(combobox->view()->currentIndex().row(), 3);  // "Abbreviated", the first with AB
    QTest::keyClick(combobox->view(), 'c');
    EXPECT_EQ(combobox->view()->currentIndex().row(), 4);
    // The cell changes only when the choice is taken.
    EXPECT_EQ(grid.cell(1, 2), "0");
    combobox->hidePopup();
}

TEST_F(LookupGridTest, OwnerMayOverruleTheLookup)
{
    grid.OnOwnerLookUpPossible = [](TDatabaseGrid&, int, int row, const std::string&, const std::string&,
                                    bool& possible) { possible = possible && row == 1; };
    EXPECT_TRUE(grid.lookuppossible(1, 1));
    EXPECT_FALSE(grid.lookuppossible(1, 2));
    grid.setcurrentcell(1, 2);
    EXPECT_FALSE(combobox->isVisible());
    QTest::keyClick(&grid, 'x');
    ASSERT_NE(grid.celleditor(), nullptr);  // an ordinary cell there
    grid.seteditormode(false);
    // Every column a lookup column.
    grid.OnOwnerLookUpPossible = nullptr;
    grid.setalwaysperformlookup(true);
    EXPECT_TRUE(grid.lookuppossible(2, 1));
    // An empty lookup table offers nothing.
    TDatabaseGrid empty;
    empty.setdatabasecolumns("ID|Value");
    empty.setprimarykeycolumn("ID");
    TDatabaseGrid* lookup = nullptr;
    std::string column;
    grid.OnLookUpColumnChange = [&](TDatabaseGrid&, const std::string&, int, int, TDatabaseGrid*& g, std::string& c) {
        g = &empty;
        c = "Value";
    };
    EXPECT_FALSE(grid.getlookupgrid(1, 1, lookup, column));
}

TEST_F(DatabaseGridTest, ColumnWidthsAndMoves)
{
    grid.setcolumnwidths("50|x|-3|70");
    EXPECT_EQ(grid.columnwidth(0), 50);
    EXPECT_EQ(grid.columnwidth(2), grid.columnWidth(2));
    grid.setcolumnwidths("|0|80");
    EXPECT_EQ(grid.getcolumnwidths(), "50|0|80");
    grid.setcolumnwidths("50|60|80");

    grid.addrecord("1|one|10");
    grid.setcolumnheaders("Key|Title|Bytes");
    grid.setcolumnsmovable(true);
    grid.sethaschanged(false);
    // The user drags Size to the front: cells, names, types and headers follow.
    grid.horizontalHeader()->moveSection(2, 0);
    EXPECT_EQ(grid.DatabaseColumns(), "Size|ID|Name");
    EXPECT_EQ(grid.ColumnTypes(), "Number|Number|Text");
    EXPECT_EQ(grid.ColumnHeaders(), "Bytes|Key|Title");
    EXPECT_EQ(records(), "10,1,one");
    EXPECT_EQ(grid.getcolumnwidths(), "80|50|60");
    EXPECT_EQ(grid.horizontalHeader()->visualIndex(0), 0);
    EXPECT_TRUE(grid.HasChanged());

    // Rows moved count as a change only when sorting modifies.
    grid.addrecord("20|2|two");
    grid.setrowsmovable(true);
    grid.sethaschanged(false);
    grid.verticalHeader()->moveSection(1, 0);
    EXPECT_EQ(records(), "20,2,two/10,1,one");
    EXPECT_FALSE(grid.HasChanged());
    grid.setsortingmodifies(true);
    grid.verticalHeader()->moveSection(1, 0);
    EXPECT_EQ(records(), "10,1,one/20,2,two");
    EXPECT_TRUE(grid.HasChanged());
}

TEST_F(DatabaseGridTest, OwnerDrawnAndWrappedCells)
{
    grid.addrecord("1|first\rsecond|10");
    grid.addrecord("2|x|20");
    grid.setownerdrawcolumns("Size");
    grid.setwraptext(true);
    std::vector<std::string> drawn;
    grid.OnOwnerDrawCellEx = [&](TDatabaseGrid&, int, int row, const std::string& name, const std::string& value,
                                 const QRect& rect, QPainter& painter, bool& defaultdrawing) {
        drawn.push_back(name + "=" + value);
        painter.fillRect(rect, Qt::green);
        defaultdrawing = false;
        (void)row;
    };
    grid.verticalHeader()->setDefaultSectionSize(40);
    grid.show();
    const QImage image = grid.viewport()->grab().toImage();
    EXPECT_EQ(drawn, (std::vector<std::string>{"Size=10", "Size=20"}));
    const QRect size = grid.visualRect(grid.gridmodel()->index(1, 2));
    EXPECT_EQ(image.pixelColor(size.center()), QColor(Qt::green));
    // Two lines of a wrapped cell: ink in the upper and the lower half.
    const QRect name = grid.visualRect(grid.gridmodel()->index(0, 1));
    auto inked = [&](int top, int bottom) {
        const QColor paper = image.pixelColor(name.right() - 2, name.top() + 2);
        for (int y = top; y < bottom; ++y)
            for (int x = name.left(); x < name.left() + 30; ++x)
                if (image.pixelColor(x, y) != paper)
                    return true;
        return false;
    };
    const int line = QFontMetrics(grid.font()).height();
    EXPECT_TRUE(inked(name.top() + 2, name.top() + 2 + line));
    EXPECT_TRUE(inked(name.top() + 2 + line, name.top() + 2 + 2 * line));
}

TEST_F(DatabaseGridTest, CellPositionAndScrollingAreTold)
{
    std::vector<std::string> positions;
    int scrolled = 0;
    grid.OnCellPositionChanged = [&](TDatabaseGrid&, const std::string& name, int column, int row) {
        positions.push_back(name + ":" + std::to_string(column) + ":" + std::to_string(row));
    };
    grid.OnTopLeftChanged = [&](TDatabaseGrid&) { ++scrolled; };
    for (int i = 0; i < 60; ++i)
        grid.addrecord(std::to_string(i + 1) + "|n|1");
    grid.show();
    EXPECT_EQ(grid.row(), 1);  // the first cell is selected at the first show
    grid.setcurrentcell(2, 3);
    EXPECT_EQ(positions.back(), "Size:2:3");
    grid.scrollToBottom();
    EXPECT_GT(scrolled, 0);
    // Keys the host takes are not the grid's.
    grid.OnKeyDown = [](TDatabaseGrid&, QKeyEvent* key, bool& handled) { handled = key->key() == Qt::Key_Down; };
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.row(), 3);
}

} // namespace
