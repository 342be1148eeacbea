// The table grid: column lists and their normal forms, the record operations
// with their edge cases, marks, the keys, typed cells refused with a message;
// the model under QAbstractItemModelTester while it grows and shrinks and its
// cells are edited.
#include "databasegridfixture.h"

namespace {

TEST_F(DatabaseGridTest, ColumnListsKeepOnlyColumnsInTheirSpelling)
{
    // The key given as "id" is stored as "ID" and is always a number.
    EXPECT_EQ(grid.PrimaryKeyColumn(), "ID");
    EXPECT_EQ(grid.ColumnTypes(), "Number|Text|Number");
    grid.setcolumntypes("number|FILE|x");
    EXPECT_EQ(grid.ColumnTypes(), "Number|File|Text");
    grid.setlookupcolumns("name|Other");
    EXPECT_EQ(grid.LookupColumns(), "Name");
    // Headers: one item per column; empty shows the names.
    EXPECT_EQ(grid.cell(1, 0), "Name");
    grid.setcolumnheaders("Key|Title");
    EXPECT_EQ(grid.ColumnHeaders(), "Key|Title|");
    EXPECT_EQ(grid.cell(1, 0), "Title");
    EXPECT_EQ(grid.cell(2, 0), "");
    grid.setcolumnheaders("");
    EXPECT_EQ(grid.cell(2, 0), "Size");
    // A key that names no column is cleared.
    grid.setprimarykeycolumn("Nothing");
    EXPECT_EQ(grid.PrimaryKeyColumn(), "");

    bool ok = false;
    EXPECT_EQ(grid.addtocolumnlist("size", "Name", ok), "Name|Size");
    EXPECT_TRUE(ok);
    EXPECT_EQ(grid.addtocolumnlist("Other", "Name", ok), "Name");
    EXPECT_FALSE(ok);
    EXPECT_EQ(TDatabaseGrid::removefromcolumnlist("name", "Name|ID|NAME"), "ID");
    EXPECT_EQ(TDatabaseGrid::movecolumnitem("a|b|c", 0, 2), "b|c|a");
    EXPECT_EQ(TDatabaseGrid::movecolumnitem("a|b|c", 0, 3), "a|b|c");
    // Setting the columns again applies the role lists to the new columns.
    grid.setlookupcolumns("Name");
    grid.setdatabasecolumns("ID|Title");
    EXPECT_EQ(grid.LookupColumns(), "");
    EXPECT_EQ(grid.gridmodel()->columncount(), 2);
}

TEST_F(DatabaseGridTest, RecordOperations)
{
    // A fresh grid has one empty record, which the first add fills.
    EXPECT_EQ(grid.RecordCount(), 1);
    grid.addrecord("1|one|10");
    EXPECT_EQ(grid.RecordCount(), 1);
    grid.addrecord("2|two");
    EXPECT_EQ(records(), "1,one,10/2,two,");
    grid.insertrecord("3|three|30|beyond", 1);
    EXPECT_EQ(records(), "3,three,30/1,one,10/2,two,");
    grid.insertnamedrecord("Size|Nonsense|name", "7|x|seven", 99);
    EXPECT_EQ(records(), "3,three,30/1,one,10/2,two,/,seven,7");
    // An empty record is filled again before one is appended.
    grid.clearrecord(2);
    EXPECT_EQ(grid.newrecord(-1), 2);
    EXPECT_EQ(grid.RecordCount(), 4);
    // RecordCount below 1 is ignored.
    grid.setrecordcount(0);
    EXPECT_EQ(grid.RecordCount(), 4);

    // Delete clamps its index into the records.
    grid.deleterecord(0);
    EXPECT_EQ(records(), ",,/2,two,/,seven,7");
    grid.deleterecord(9);
    EXPECT_EQ(records(), ",,/2,two,");
    grid.deleterecord(1);
    // The last record is cleared, never removed; the automatic key comes back.
    grid.setautoinitprimarykey(true);
    grid.deleterecord(1);
    EXPECT_EQ(grid.RecordCount(), 1);
    EXPECT_EQ(records(), "1,,");
    EXPECT_TRUE(grid.isemptydatabase());
    EXPECT_TRUE(grid.isemptyrecord(1, true));
    EXPECT_FALSE(grid.isemptyrecord(1, false));
    EXPECT_FALSE(grid.isemptyrecord(2, true));
}

// Adding records one by one asks for the first empty record each time; the
// model answers from its counts of filled cells. Random edits of every kind
// compared with a plain search of the records.
TEST_F(DatabaseGridTest, FirstEmptyRecordMatchesASearch)
{
    TDatabaseGridModel& model = *grid.gridmodel();
    auto search = [&] {
        for (int r = 1; r <= grid.RecordCount(); ++r)
            if (grid.isemptyrecord(r, true))
                return r;
        return 0;
    };
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    grid.setcolumnsmovable(true);
    for (int step = 0; step < 3000; ++step) {
        const int count = grid.RecordCount(), columns = model.columncount();
        switch (next(9)) {
        case 0: grid.setcell(next(columns), 1 + next(count), next(2) ? "x" : ""); break;
        case 1: grid.setcell(next(columns), 1 + next(count), ""); break;
        case 2: grid.insertrecord(next(2) ? "1|a" : "", next(count + 2) - 1); break;
        case 3: grid.deleterecord(1 + next(count)); break;
        case 4: grid.clearrecord(1 + next(count)); break;
        case 5: model.moverecord(1 + next(count), 1 + next(count)); break;
        case 6: grid.setprimarykeycolumn(next(3) ? "ID" : next(2) ? "Name" : ""); break;
        case 7: grid.horizontalHeader()->moveSection(next(columns), next(columns)); break;
        case 8: grid.setdatabasecolumns(next(2) ? "ID|Name|Size" : "ID|Name"); break;
        }
        ASSERT_EQ(model.firstemptyrecord(), search()) << "step " << step;
    }
}

TEST_F(DatabaseGridTest, ChangesAreTold)
{
    int modified = 0, haschanged = 0, lines = 0;
    std::vector<std::string> values;
    grid.OnModified = [&](TDatabaseGrid&) { ++modified; };
    grid.OnHasChanged = [&](TDatabaseGrid&) { ++haschanged; };
    grid.OnLinesChanged = [&](TDatabaseGrid&) { ++lines; };
    grid.OnCellValueChanged = [&](TDatabaseGrid&, int column, int row, const std::string& name,
                                  const std::string& value) {
        values.push_back(std::to_string(column) + ":" + std::to_string(row) + ":" + name + "=" + value);
    };
    grid.setmodified(false);
    EXPECT_EQ(modified, 1);
    grid.addrecord("1|one|5");
    EXPECT_EQ(modified, 2);  // Modified changed once more
    EXPECT_EQ(haschanged, 1);
    EXPECT_EQ(lines, 1);
    // Clearing a record tells the current column's value when it had one.
    grid.setcurrentcell(1, 1);
    grid.clearrecord(1);
    EXPECT_EQ(values, (std::vector<std::string>{"1:1:Name="}));
    grid.setmodified(false);
    grid.sethaschanged(false);
    EXPECT_EQ(haschanged, 3);
    EXPECT_EQ(modified, 3);
}

TEST_F(DatabaseGridTest, MarksMatchWholeKeys)
{
    grid.addrecord("7|seven");
    grid.addrecord("37|thirty-seven");
    grid.addrecord("3|three");
    int changes = 0;
    grid.OnMarksChanged = [&](TDatabaseGrid&) { ++changes; };
    grid.setmarkedcolor(Qt::yellow);
    grid.setmarkedids("3|7");
    EXPECT_TRUE(grid.ismarked(1));
    EXPECT_FALSE(grid.ismarked(2));
    EXPECT_TRUE(grid.ismarked(3));
    EXPECT_EQ(grid.cellcolour(1, 1), QColor(Qt::yellow));
    EXPECT_EQ(grid.cellcolour(1, 2), grid.palette().color(QPalette::Base));
    // The host's colour comes first.
    grid.OnGetCellColor = [](TDatabaseGrid&, int, int row, bool, QColor& colour) {
        if (row == 3)
            colour = Qt::red;
    };
    EXPECT_EQ(grid.cellcolour(0, 3), QColor(Qt::red));
    // Deleting a marked record takes its mark away.
    grid.deleterecord(1);
    EXPECT_EQ(grid.MarkedIds(), "3");
    EXPECT_EQ(changes, 2);
}

TEST_F(DatabaseGridTest, ReadOnlyTablesChangeNothing)
{
    grid.addrecord("1|one|5");
    grid.setreadonlydatabase(true);
    grid.addrecord("2|two");
    grid.insertnamedrecord("Name", "x", 1);
    grid.clearrecord(1);
    grid.deleterecord(1);
    EXPECT_EQ(records(), "1,one,5");
    grid.show();
    grid.setcurrentcell(1, 1);
    QTest::keyClick(&grid, 'z');
    EXPECT_EQ(grid.celleditor(), nullptr);
    EXPECT_FALSE(grid.gridmodel()->setData(grid.gridmodel()->index(0, 1), "z"));
    EXPECT_EQ(records(), "1,one,5");
}

// The mended kind of fault: a value that does not fit its column's type used
// to go into the cell unseen; now it is refused and the user told.
TEST_F(DatabaseGridTest, TypedCellsUnderTheModelTester)
{
    QAbstractItemModelTester tester(grid.gridmodel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    grid.show();
    std::vector<std::string> changed;
    grid.OnCellValueChanged = [&](TDatabaseGrid&, int, int, const std::string& name, const std::string& value) {
        changed.push_back(name + "=" + value);
    };

    grid.addrecord("1|one|10");
    grid.addrecord("2|two|20");
    grid.setdatabasecolumns("ID|Name|Size|Path");  // a column added
    grid.setcolumntypes("Number|Text|Number|File");
    grid.setrecordcount(5);
    grid.setrecordcount(3);
    grid.insertrecord("9|nine|90", 2);

    struct Tcase {
        int column;
        const char* typed;
        const char* stored;  // what the cell holds afterwards
        bool refused;
    };
    const Tcase cases[] = {
        {2, "42", "42", false},
        {2, "12x", "42", true},        // no number: refused, the cell keeps 42
        {2, "-7", "-7", false},
        {2, "$1F", "$1F", false},       // hexadecimal is a number too
        {1, "any text", "any text", false},
        {2, "9999999999", "$1F", true}, // a number, too large
        {0, "abc", "1", true},          // the key column is a number
    };
    for (const Tcase& c : cases) {
        recorded.sink.messages.clear();
        typeinto(c.column, 1, QString::fromLatin1(c.typed));
        EXPECT_EQ(grid.cell(c.column, 1), c.stored) << c.typed;
        EXPECT_EQ(recorded.sink.messages.size(), c.refused ? 1u : 0u) << c.typed;
        EXPECT_FALSE(grid.editormode());
    }
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "\"abc\" is not a number. The column \"ID\" takes whole numbers.");
    EXPECT_EQ(recorded.sink.messages[0].kind, mk_error);
    recorded.sink.messages.clear();
    typeinto(2, 1, "-9999999999");
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text,
              "\"-9999999999\" is too small. The column \"Size\" takes whole numbers from -2147483648 to 2147483647.");
    EXPECT_EQ(changed, (std::vector<std::string>{"Size=42", "Size=-7", "Size=$1F", "Name=any text"}));

    // A file cell refuses line breaks; the host's own check adds a range.
    EXPECT_FALSE(grid.gridmodel()->setData(grid.gridmodel()->index(0, 3), "a\nb"));
    grid.gridmodel()->OnValidate = [](int column, int, const std::string& text, std::string& message) {
        bool negative;
        if (column == 2 && (texttointeger(text, 0) > 100 || isintegeroutofrange(text, negative))) {
            message = "At most 100.";
            return false;
        }
        return true;
    };
    // Also of a number beyond 32 bits, the host's check says its range.
    for (const char* typed : {"101", "9999999999"}) {
        recorded.sink.messages.clear();
        typeinto(2, 2, typed);
        EXPECT_EQ(grid.cell(2, 2), "90") << typed;
        ASSERT_EQ(recorded.sink.messages.size(), 1u) << typed;
        EXPECT_EQ(recorded.sink.messages[0].text, "At most 100.") << typed;
    }

    // Columns taken away, records deleted: the tester follows every step.
    grid.setdatabasecolumns("ID|Name");
    grid.deleterecord(1);
    grid.deleterecord(1);
    EXPECT_EQ(records(), "2,two/,");
}

TEST_F(DatabaseGridTest, EditEventsAndMasks)
{
    grid.addrecord("1|one|10");
    grid.show();
    std::string written;
    int lost = 0;
    grid.OnGetEditText = [](TDatabaseGrid&, int, int, std::string& text) { text = "<" + text + ">"; };
    grid.OnSetEditText = [&](TDatabaseGrid&, int, int, const std::string& text) { written = text; };
    grid.OnLostEditorFocus = [&](TDatabaseGrid&, int column, int row, const std::string& name, QWidget*, QWidget*) {
        EXPECT_EQ(column, 1);
        EXPECT_EQ(row, 1);
        EXPECT_EQ(name, "Name");
        ++lost;
    };
    grid.setcurrentcell(1, 1);
    grid.seteditormode(true);
    ASSERT_TRUE(grid.editormode());
    EXPECT_EQ(grid.celleditor()->text(), "<one>");
    grid.seteditormode(false);
    EXPECT_EQ(written, "<one>");
    EXPECT_EQ(lost, 1);

    // The host's mask reaches the editor in Qt's notation; typed characters
    // may be changed by the host.
    grid.OnGetEditMask = [](TDatabaseGrid&, int column, int, std::string& mask) {
        if (column == 2)
            mask = "9999;1;_";
    };
    grid.OnKeyPress = [](TDatabaseGrid&, int column, int, QChar& key) {
        if (column == 1)
            key = key.toUpper();
        if (key == QChar('!'))
            key = QChar();
    };
    grid.OnGetEditText = nullptr;
    grid.OnLostEditorFocus = nullptr;
    grid.setcurrentcell(2, 1);
    grid.seteditormode(true);
    EXPECT_EQ(grid.celleditor()->inputMask(), "0000;_");
    grid.seteditormode(false);
    typeinto(1, 1, "ab!c");
    EXPECT_EQ(grid.cell(1, 1), "ABC");
    // The key that opens the editor is changed once, not again in the editor.
    grid.OnKeyPress = [](TDatabaseGrid&, int, int, QChar& key) { key = QChar(key.unicode() + 1); };
    typeinto(1, 1, "ab");
    EXPECT_EQ(grid.cell(1, 1), "bc");

    const std::pair<const char*, const char*> masks[] = {
        {"", ""},
        {"000", "999"},
        {">LL<ll", ">AA<aa"},
        {"\\A-99", "\\A-00"},
        {"CcAa;0;*", "XxNn;*"},
        {"x>< 9", "\\x! 0"},
    };
    for (const auto& [given, expected] : masks)
        EXPECT_EQ(editmasktoinputmask(given).toStdString(), expected) << given;
}

TEST_F(DatabaseGridTest, DeleteKeyAndDeniedColumns)
{
    grid.addrecord("1|one|10");
    grid.setdeniedcolumns("Size");
    grid.show();
    int changes = 0;
    grid.OnHasChanged = [&](TDatabaseGrid&) { ++changes; };
    grid.setcurrentcell(1, 1);
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(grid.cell(1, 1), "one");  // without AllowCellDeletion nothing goes
    EXPECT_FALSE(grid.editormode());
    grid.setallowcelldeletion(true);
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(grid.cell(1, 1), "");
    EXPECT_EQ(changes, 1);
    // A denied column neither empties nor opens for typing.
    grid.setcurrentcell(2, 1);
    QTest::keyClick(&grid, Qt::Key_Delete);
    QTest::keyClick(&grid, '5');
    EXPECT_EQ(grid.cell(2, 1), "10");
    EXPECT_EQ(grid.celleditor(), nullptr);
    // The key column comes back with the automatic key.
    grid.setautoinitprimarykey(true);
    grid.setcell(2, 1, "");
    grid.setcurrentcell(0, 1);
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(grid.cell(0, 1), "1");
}

// A lookup column keeps keys of another grid and shows its values.

} // namespace
