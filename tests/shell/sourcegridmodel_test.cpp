// The source rows model: row count rule, cell validation, separating and
// connecting statements, the assembler's line events, the source text form,
// the shown texts and colours, all under QAbstractItemModelTester.
#include "common/utility.h"
#include "shell/sourcegridmodel.h"
#include "support/testsupport.h"
#include "uibase/textbridge.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <random>

#include <gtest/gtest.h>

namespace {

// A model with the tester watching every change.
class SourceGridModelTest : public ::testing::Test {
protected:
    TSourceGridModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    // Fills lines 1..n with the given commands (no marker) and labels.
    void fill(const std::vector<std::string>& commands)
    {
        model.setlinecount(static_cast<int>(commands.size()));
        for (size_t i = 0; i < commands.size(); ++i)
            model.setcell(static_cast<int>(i) + 1, sc_commands, commands[i]);
    }
    QVariant role(int line, int column, int r) { return model.data(model.index(line - 1, column), r); }
    std::string shown(int line, int column) { return fromqstring(role(line, column, Qt::DisplayRole).toString()); }
};

TEST_F(SourceGridModelTest, ColumnsCarryTheirHeadersAndOnlyLabelsCommandsCommentsAreEditable)
{
    const char* expected[] = {"Line", "Address", "Lengths", "TS", "Bytes", "Labels", "Commands", "Comments"};
    ASSERT_EQ(model.columnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString().toStdString(), expected[c]);
        EXPECT_EQ(TSourceGridModel::findcolumn(expected[c]), c);
        bool editable = model.flags(model.index(0, c)) & Qt::ItemIsEditable;
        EXPECT_EQ(editable, c == sc_labels || c == sc_commands || c == sc_comments) << expected[c];
    }
    EXPECT_EQ(TSourceGridModel::findcolumn("Label"), -1);
}

TEST_F(SourceGridModelTest, GridAlwaysEndsInOneEmptyRowAfterTextCursorAndSelection)
{
    // An empty document: the cursor row and one empty row after it.
    EXPECT_EQ(model.getlinecount(), 2);
    EXPECT_FALSE(model.adjustrowcount());

    // Typing into the last row adds a row at the next idle.
    model.setcurrent(2, sc_commands);
    model.validatecell(2, sc_commands, "nop");
    EXPECT_TRUE(model.adjustrowcount());
    EXPECT_EQ(model.getlinecount(), 3);
    EXPECT_EQ(model.lastusedrow(), 3);

    // Deleting the text and moving up shrinks back to one row after the cursor.
    model.validatecell(2, sc_commands, "");
    model.setcell(2, sc_commands, "");
    model.setcurrent(1, sc_commands);
    EXPECT_TRUE(model.adjustrowcount());
    EXPECT_EQ(model.getlinecount(), 2);

    // A selection reaching line 6 keeps six rows.
    model.setselection(2, 6);
    model.adjustrowcount();
    EXPECT_EQ(model.getlinecount(), 6);

    // A row of only blanks and control characters (a lone marker) counts as empty.
    model.resetselection();
    model.setcell(4, sc_commands, std::string(1, markerchanged) + "  ");
    model.adjustrowcount();
    EXPECT_EQ(model.getlinecount(), 2);
}

TEST_F(SourceGridModelTest, SetlinecountToOneEmptiesTheRemainingRow)
{
    fill({"ld a,1", "ret"});
    model.setlinecount(0);
    EXPECT_EQ(model.getlinecount(), 1);
    EXPECT_EQ(model.cell(1, sc_commands), "");
}

TEST_F(SourceGridModelTest, LabelCellDropsTrailingColons)
{
    struct Case {
        std::string typed, stored;
        bool changed;
    } cases[] = {
        {"loop::", "loop", true}, {"loop", "loop", true}, {":", ":", true}, {"::", ":", true}, {"", "", false},
    };
    for (const Case& c : cases) {
        TSourceGridModel m;
        EXPECT_EQ(m.validatecell(1, sc_labels, c.typed), c.changed) << c.typed;
        EXPECT_EQ(m.cell(1, sc_labels), c.stored) << c.typed;
        EXPECT_EQ(m.modified(), c.changed);
        EXPECT_EQ(m.assembled(), !c.changed);
    }
}

TEST_F(SourceGridModelTest, CommandCellIsNormalisedAndMarked)
{
    struct Case {
        std::string before, typed, stored;
        bool changed;
    } cases[] = {
        // An edited error row stays red (#5) until the next assembly.
        {"\x05ld a,", "ld a,1", "\x05ld a,1", true},
        // An assembled row becomes blue (#6).
        {"ld a,1", "ld  a,2", "\x06ld a,2", true},
        // Statements are joined with ": ", blanks inside quotes stay.
        {"", "  ld   a,5  :  nop", "\x06ld a,5: nop", true},
        {"", "db \"a  b\"", "\x06" "db \"a  b\"", true},
        // Left as it was: nothing changes.
        {"nop", "nop", "nop", false},
        {"\x06nop", "nop", "\x06nop", false},
        // As the editor was given it: kept, although not in normal form (it
        // was normalised and the document taken for modified).
        {"\x06ld   a,1 ", "ld   a,1 ", "\x06ld   a,1 ", false},
        {"ld  a,1", "ld  a,1", "ld  a,1", false},
    };
    for (const Case& c : cases) {
        TSourceGridModel m;
        m.setcell(1, sc_commands, c.before);
        EXPECT_EQ(m.edittext(1, sc_commands), trimlefttext(c.before)) << c.typed;
        EXPECT_EQ(m.validatecell(1, sc_commands, c.typed), c.changed) << c.typed;
        EXPECT_EQ(m.cell(1, sc_commands), c.stored) << c.typed;
        EXPECT_EQ(m.modified(), c.changed) << c.typed;
    }
}

// A row holds as many characters as the assembler takes: a typed row of
// exactly that many is stored whole; one more is refused with the
// assembler's message, handed to the view (which tells it once the editor
// has closed), and the row keeps what it held.
TEST_F(SourceGridModelTest, RowsUpToTheAssemblersLimitAreKeptLongerOnesRefused)
{
    const auto row = dbrowoflength;
    struct Tcase {
        size_t length;
        bool taken;
    };
    const Tcase cases[] = {{40003, true}, {1048575, true}, {1048576, true}, {1048577, false}, {2000000, false}};
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.length);
        TSourceGridModel m;
        std::vector<std::string> refusals;
        QObject::connect(&m, &TSourceGridModel::cellrefused,
                         [&refusals](int, int, const QString&, const std::string& message) {
                             refusals.push_back(message);
                         });
        m.setcell(1, sc_commands, "\x06nop");
        const std::string typed = row(c.length);
        ASSERT_EQ(typed.size(), c.length);
        // Blanks around it are no part of the row.
        EXPECT_EQ(m.validatecell(1, sc_commands, "  " + typed + "  "), c.taken);
        EXPECT_EQ(m.cell(1, sc_commands), c.taken ? "\x06" + typed : "\x06nop");
        EXPECT_EQ(m.modified(), c.taken);
        if (c.taken)
            EXPECT_TRUE(refusals.empty());
        else
            EXPECT_EQ(refusals, std::vector<std::string>{"Line too long (a row holds at most 1,048,576 characters)!"});
    }
}

// What the rows hold is Windows-1252: a typed character without a form
// there is refused by name, in every editable cell, and the cell keeps
// what it held; the characters Windows-1252 has are stored as its bytes.
// Mended: "ж" and "→" became "?" without a word, in the cell, in the saved
// file and in the bytes (3Fh).
TEST_F(SourceGridModelTest, CharactersTheRowsCannotHoldAreRefusedByName)
{
    struct Tcase {
        int column;
        QString typed;
        const char* stored;  // when taken
        const char* quoted;  // the characters the message names, when refused
    };
    const Tcase cases[] = {
        {sc_commands, QString::fromUtf8("db \"\xD0\xB6\""), nullptr, "\"\x1B\xD0\xB6\""},
        {sc_comments, QString::fromUtf8("\xD0\xB6\xE2\x86\x92\xE6\x97\xA5 na\xC3\xAFve"), nullptr,
         "\"\x1B\xD0\xB6\", \"\x1B\xE2\x86\x92\", \"\x1B\xE6\x97\xA5\""},
        {sc_labels, QString::fromUtf8("\xD0\xB6\xD0\xB6x\xD0\xB6"), nullptr, "\"\x1B\xD0\xB6\""},
        // Beyond the first plane, whole.
        {sc_comments, QString::fromUtf8("\xF0\x9F\x98\x80"), nullptr, "\"\x1B\xF0\x9F\x98\x80\""},
        {sc_comments, QString::fromUtf8("abcdefghij").toUpper().toLower() + QString(10, QChar(0x3B1)), nullptr,
         "\"\x1B\xCE\xB1\""},
        // Windows-1252 has these: stored as its bytes.
        {sc_comments, QString::fromUtf8("na\xC3\xAFve \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"), "na\xEFve \x80 \x93q\x94",
         nullptr},
        {sc_commands, QString::fromUtf8("ex af,af\xC2\xB4"), "\x06" "ex af,af\xB4", nullptr},
        {sc_labels, QString::fromUtf8("m\xC3\xBC"), "m\xFC", nullptr},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TSourceGridModel m;
        QAbstractItemModelTester watched{&m, QAbstractItemModelTester::FailureReportingMode::Fatal};
        m.setcell(1, c.column, "held");
        struct Trefusal {
            int line, column;
            QString typed;
            std::string message;
        };
        std::vector<Trefusal> refusals;
        QObject::connect(&m, &TSourceGridModel::cellrefused,
                         [&refusals](int line, int column, const QString& typed, const std::string& message) {
                             refusals.push_back({line, column, typed, message});
                         });
        EXPECT_EQ(m.setData(m.index(0, c.column), c.typed), c.stored != nullptr);
        if (c.stored) {
            EXPECT_EQ(m.cell(1, c.column), c.stored);
            EXPECT_TRUE(refusals.empty());
            continue;
        }
        EXPECT_EQ(m.cell(1, c.column), "held");
        EXPECT_FALSE(m.modified());
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_EQ(refusals[0].line, 1);
        EXPECT_EQ(refusals[0].column, c.column);
        EXPECT_EQ(refusals[0].typed, c.typed);
        EXPECT_EQ(refusals[0].message, "The characters " + std::string(c.quoted) +
                                           " cannot be edited here: a source row holds only the characters of "
                                           "Windows-1252. The cell keeps what it held; Escape gives up the typed "
                                           "text.");
    }
    // Many of them: the first eight are named.
    QString many;
    for (char16_t c = 0x3B1; c < 0x3B1 + 12; ++c)
        many += QChar(c);
    std::string message;
    QObject::connect(&model, &TSourceGridModel::cellrefused,
                     [&message](int, int, const QString&, const std::string& text) { message = text; });
    EXPECT_FALSE(model.setData(model.index(0, sc_comments), many));
    EXPECT_NE(message.find("\"\x1B\xCE\xB8\" and 4 more cannot"), std::string::npos) << message;
}

// Each cell means what its saved line will: a label the saved line would
// read otherwise (a blank, ":", ";" or "/" in it ends a label there) is
// refused, and a comment typed after the statements goes to the Comments
// cell, where a saved line reads it; whatever is taken reads back from the
// saved text as it stands. Mended: "k;m" was saved as "k;m: nop" (label k
// and a comment, the nop lost), "a/*b" opened a block comment that took
// every row after it, "nop /* x" ran as a row and was saved as the start
// of a block comment, and "ld a,2 ; x" was an error in the grid and none
// in the file.
TEST_F(SourceGridModelTest, CellsReadBackFromTheSavedLineAsTheyStand)
{
    struct Tcase {
        int column;
        const char* typed;
        const char* labels;   // the row after it: nullptr = refused
        const char* commands;
        const char* comments;
    };
    const Tcase cases[] = {
        {sc_labels, "k;m", nullptr, "nop", "old"},
        {sc_labels, "a/*b", nullptr, "nop", "old"},
        {sc_labels, "x y", nullptr, "nop", "old"},
        {sc_labels, "a:b", nullptr, "nop", "old"},
        {sc_labels, "a/b", nullptr, "nop", "old"},
        {sc_labels, "a\tb", nullptr, "nop", "old"},
        {sc_labels, ";x", nullptr, "nop", "old"},
        {sc_labels, "//", nullptr, "nop", "old"},
        {sc_labels, "  start  ", "start", "nop", "old"},
        {sc_labels, "loop::", "loop", "nop", "old"},
        {sc_labels, ":", ":", "nop", "old"},
        {sc_labels, "a\"b", "a\"b", "nop", "old"},
        {sc_labels, "main.loc", "main.loc", "nop", "old"},
        {sc_commands, "nop /* x", "lbl", "\x06nop", "x ; old"},
        {sc_commands, "ld a,2 ; two", "lbl", "\x06ld a,2", "two ; old"},
        {sc_commands, "ld a,2 // two", "lbl", "\x06ld a,2", "two ; old"},
        {sc_commands, "ld a,2 /* two */", "lbl", "\x06ld a,2", "two ; old"},
        {sc_commands, "ld a,2 ;", "lbl", "\x06ld a,2", "old"},
        {sc_commands, "; all comment", "lbl", "\x06", "all comment ; old"},
        {sc_commands, "db \";\", '/*', \"//\"", "lbl", "\x06" "db \";\", '/*', \"//\"", "old"},
        {sc_commands, "ex af,af' ; swap", "lbl", "\x06" "ex af,af'", "swap ; old"},
        {sc_commands, "ld a,1 :  nop", "lbl", "\x06ld a,1: nop", "old"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.typed);
        TSourceGridModel m;
        m.setlinecount(2);
        m.setcell(1, sc_labels, "lbl");
        m.setcell(1, sc_commands, "nop");
        m.setcell(1, sc_comments, "old");
        std::vector<std::string> refusals;
        QObject::connect(&m, &TSourceGridModel::cellrefused,
                         [&refusals](int, int, const QString&, const std::string& message) {
                             refusals.push_back(message);
                         });
        EXPECT_EQ(m.validatecell(1, c.column, c.typed), c.labels != nullptr);
        EXPECT_EQ(m.cell(1, sc_labels), c.labels ? c.labels : "lbl");
        EXPECT_EQ(m.cell(1, sc_commands), c.commands);
        EXPECT_EQ(m.cell(1, sc_comments), c.comments);
        if (!c.labels) {
            ASSERT_EQ(refusals.size(), 1u);
            EXPECT_EQ(refusals[0], "The label \"" + trimtext(c.typed) +
                                       "\" would not read back from the saved source, where a label ends at a "
                                       "blank, \":\", \";\" or \"/\". The cell keeps what it held; Escape gives up "
                                       "the typed text.");
            continue;
        }
        EXPECT_TRUE(refusals.empty());
        // The saved line reads back as the row holds it.
        std::vector<std::string> lines;
        ASSERT_TRUE(m.formatsourcelines(1, 1, lines));
        Tdecodelist list;
        m.parsesourcelines(lines, list);
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(list.getentry(0)->label, m.cell(1, sc_labels));
        EXPECT_EQ(list.getentry(0)->command, trimtext(m.cell(1, sc_commands)));
        EXPECT_EQ(list.getentry(0)->comment, m.cell(1, sc_comments));
    }
}

// A quote the statements leave open pairs with a quote of the comment on
// the saved line ("db \"" and a comment "x\"" read back as DEFB of bytes):
// the cell typed last is refused, with the line the row would be.
TEST_F(SourceGridModelTest, AQuoteLeftOpenPairsWithNoneOfTheComment)
{
    std::vector<std::string> refusals;
    QObject::connect(&model, &TSourceGridModel::cellrefused,
                     [&refusals](int, int, const QString&, const std::string& message) { refusals.push_back(message); });
    model.setcell(1, sc_commands, "\x06" "db \"");
    EXPECT_FALSE(model.validatecell(1, sc_comments, "say \"hi"));
    EXPECT_EQ(model.cell(1, sc_comments), "");
    EXPECT_TRUE(model.validatecell(1, sc_comments, "it's"));
    EXPECT_FALSE(model.validatecell(1, sc_commands, "db 'a"));
    EXPECT_EQ(model.cell(1, sc_commands), "\x06" "db \"");
    EXPECT_TRUE(model.validatecell(1, sc_commands, "db 'a'"));
    const std::string why = "\", would read back otherwise (a quote the statements leave open closes in the "
                            "comment). The cell keeps what it held; Escape gives up the typed text.";
    EXPECT_EQ(refusals, (std::vector<std::string>{"The row's saved line, \"db \" ; say \"hi" + why,
                                                  "The row's saved line, \"db 'a ; it's" + why}));
}

// The same rule on generated cells: texts of the characters that end a
// label or open a comment, quotes and blanks, typed into every editable
// cell; each row taken reads back from its saved line (and, saved with a
// row after it, leaves that row as it was).
TEST_F(SourceGridModelTest, GeneratedCellsReadBackFromTheSavedLine)
{
    const std::string alphabet = " \t;:/*\"'ab1.,()=";
    std::mt19937 random(1041);
    int taken = 0, refused = 0;
    for (int n = 0; n < 3000; ++n) {
        TSourceGridModel m;
        m.setlinecount(2);
        m.setcell(2, sc_commands, "ret");
        for (const int column : {int(sc_labels), int(sc_commands), int(sc_comments)}) {
            std::string typed;
            const size_t length = random() % 9;
            for (size_t i = 0; i < length; ++i)
                typed += alphabet[random() % alphabet.size()];
            const bool before = m.cell(1, column) == typed;
            if (m.validatecell(1, column, typed) || before)
                ++taken;
            else
                ++refused;
        }
        std::vector<std::string> lines;
        if (!m.formatsourcelines(1, 2, lines))
            continue;
        Tdecodelist list;
        m.parsesourcelines(lines, list);
        const std::string shown = "\"" + joinstrings(lines, "|") + "\" from [" + m.cell(1, sc_labels) + "][" +
                                  m.cell(1, sc_commands) + "][" + m.cell(1, sc_comments) + "]";
        // A row of nothing but blanks reads back as an empty row or none.
        const bool blank = m.cell(1, sc_labels).empty() && trimtext(m.cell(1, sc_commands)).empty() &&
                           trimtext(m.cell(1, sc_comments)).empty();
        ASSERT_TRUE(list.count() == 2 || (blank && list.count() == 1)) << shown;
        EXPECT_EQ(list.getentry(list.count() - 1)->command, "ret") << shown;
        if (blank)
            continue;
        EXPECT_EQ(list.getentry(0)->label, m.cell(1, sc_labels)) << shown;
        EXPECT_EQ(list.getentry(0)->command, trimtext(m.cell(1, sc_commands))) << shown;
        EXPECT_EQ(list.getentry(0)->comment, trimtext(m.cell(1, sc_comments))) << shown;
    }
    EXPECT_GT(taken, 1000);
    EXPECT_GT(refused, 100);
}

TEST_F(SourceGridModelTest, CommentEditKeepsTheAssembledState)
{
    EXPECT_TRUE(model.validatecell(1, sc_comments, "a comment"));
    EXPECT_TRUE(model.modified());
    EXPECT_TRUE(model.assembled());
    // Through the Qt interface, as the cell editor commits.
    EXPECT_TRUE(model.setData(model.index(0, sc_labels), QString("start::")));
    EXPECT_EQ(model.cell(1, sc_labels), "start");
    EXPECT_FALSE(model.assembled());
    EXPECT_FALSE(model.setData(model.index(0, sc_bytes), QString("1 2")));
}

TEST_F(SourceGridModelTest, ShownTextsFollowTheViewMode)
{
    model.setaddress(1, 0x8000);
    model.setcell(1, sc_bytes, std::string("\x3E\x41\x00", 3));
    model.setcell(1, sc_labels, "start");
    model.setcell(1, sc_commands, "\x05ld a,65");
    struct Case {
        int view;
        std::string address, bytes;
    } cases[] = {
        {0, "32768", "62 65 0"},
        {1, "8000", "3E 41 00"},
        {2, "32768", "\">A\" [0]"},
    };
    for (const Case& c : cases) {
        model.setviewmode(c.view);
        EXPECT_EQ(model.getviewmode(), c.view);
        EXPECT_EQ(shown(1, sc_address), c.address);
        EXPECT_EQ(shown(1, sc_bytes), c.bytes);
    }
    model.setviewmode(7); // not a view mode: unchanged
    EXPECT_EQ(model.getviewmode(), 2);
    EXPECT_EQ(model.displaytext(2, sc_line), "2");
    EXPECT_EQ(shown(1, sc_labels), "start:");
    EXPECT_EQ(shown(1, sc_commands), "ld a,65");
    EXPECT_EQ(shown(2, sc_address), "");
    EXPECT_EQ(role(1, sc_address, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
}

TEST_F(SourceGridModelTest, ALongCellShowsItsBeginning)
{
    // A row of a megabyte shows what a cell can hold of it: the view would
    // lay the whole text out at every paint.
    std::string commands = "db 1";
    while (commands.size() < 1000000)
        commands += ",1";
    model.setcell(1, sc_commands, commands);
    // The bytes show the first 4,096 characters of their whole text in
    // every view, however many characters a byte takes there: one in a
    // printable run of the character view (the cut took 2,048 bytes, so
    // such a row showed half of what it should), two to four in the
    // decimal view, three in the hexadecimal, up to six ("[255]").
    std::string mixed;
    for (int i = 0; i < 500000; ++i)
        mixed.push_back(static_cast<char>(i * 7));
    for (const std::string& row : {std::string(500000, '\x41'), std::string(500000, '\xFF'), std::string(500000, '\0'),
                                   mixed, std::string(4097, '\x41'), std::string(4096, '\x41')}) {
        model.setcell(1, sc_bytes, row);
        for (const int view : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(view) + " " + inttohex(static_cast<uint8_t>(row[1]), 2) + " " +
                         std::to_string(row.size()));
            model.setviewmode(view);
            const std::string bytes = shown(1, sc_bytes), text = shown(1, sc_commands);
            EXPECT_EQ(bytes, model.displaytext(1, sc_bytes).substr(0, 4096));
            EXPECT_EQ(text, commands.substr(0, 4096));
        }
    }
    EXPECT_EQ(model.displaytext(1, sc_commands), commands); // the row itself keeps it whole
}

TEST_F(SourceGridModelTest, WindowsTextBecomesUnicodeOnScreen)
{
    model.setcell(1, sc_commands, "ex af,af\xB4");
    EXPECT_EQ(role(1, sc_commands, Qt::DisplayRole).toString(), QString::fromUtf8("ex af,af\u00B4"));
    model.setcell(1, sc_comments, "\x80 \x93x\x94");
    EXPECT_EQ(role(1, sc_comments, Qt::DisplayRole).toString(), QString::fromUtf8("\u20AC \u201Cx\u201D"));
    EXPECT_EQ(fromqstring(QString::fromUtf8("\u20AC \u201Cx\u201D \u4E00")), "\x80 \x93x\x94 ?");
}

TEST_F(SourceGridModelTest, CellColoursFollowMarkersLabelsAndSelection)
{
    fill({"\x05ld a,", "\x06nop", "ret", "call x", "jp y"});
    model.setcell(3, sc_bytes, "\xC9");
    model.setcell(4, sc_labels, "sub");
    model.setcell(5, sc_labels, "there");
    Tsourcelanguage language = defaultsourcelanguage();
    language.labelkind = [](const std::string& name) { return name == "sub" ? 4 : name == "there" ? 2 : -1; };
    model.setlanguage(language);
    model.setcurrent(2, sc_labels);
    model.setassembled(false);

    auto colour = [&](int line, int column, int r) { return role(line, column, r).value<QColor>(); };
    auto bold = [&](int line, int column) { return role(line, column, Qt::FontRole).value<QFont>().bold(); };
    EXPECT_EQ(colour(1, sc_commands, Qt::ForegroundRole), QColor(Qt::red));
    EXPECT_TRUE(bold(1, sc_commands));
    EXPECT_EQ(colour(2, sc_commands, Qt::ForegroundRole), QColor(Qt::blue));
    EXPECT_FALSE(bold(2, sc_commands));
    EXPECT_EQ(colour(3, sc_bytes, Qt::ForegroundRole), QColor(Qt::blue)); // not assembled
    EXPECT_EQ(colour(2, sc_labels, Qt::BackgroundRole), QColor(255, 255, 192));
    EXPECT_TRUE(bold(2, sc_labels));
    EXPECT_EQ(colour(4, sc_comments, Qt::BackgroundRole), QColor(Qt::cyan)); // call target, every cell
    EXPECT_EQ(colour(5, sc_line, Qt::BackgroundRole), QColor(Qt::yellow));   // jump target
    EXPECT_FALSE(role(3, sc_comments, Qt::BackgroundRole).isValid());

    // Selected rows take the selection colours alone, fixed columns excepted.
    model.setselection(4, 5);
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(colour(4, sc_comments, Qt::BackgroundRole), palette.color(QPalette::Highlight));
    EXPECT_EQ(colour(5, sc_commands, Qt::ForegroundRole), palette.color(QPalette::HighlightedText));
    EXPECT_FALSE(bold(5, sc_commands));
    EXPECT_EQ(colour(5, sc_line, Qt::BackgroundRole), QColor(Qt::yellow));
}

TEST_F(SourceGridModelTest, SelectionNeedsTwoDifferentEnds)
{
    int first, last;
    model.setlinecount(6);
    model.setselection(-1, -1);
    EXPECT_FALSE(model.getselection(first, last));
    model.setselection(3, 3);
    EXPECT_FALSE(model.getselection(first, last));
    model.setselectionstart(5);
    model.setselectionend(2);
    ASSERT_TRUE(model.getselection(first, last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 5);
    model.setcurrent(4, sc_commands);
    model.resetselection();
    EXPECT_EQ(model.selectionstart(), 4);
    EXPECT_EQ(model.selectionend(), 4);
}

TEST_F(SourceGridModelTest, RowOperationsKeepStatesAsTheEditorExpects)
{
    fill({"a", "b", "c", "d"});
    model.setmodified(false);

    model.setcurrent(2, sc_commands);
    model.insertline(2);
    EXPECT_EQ(model.getlinecount(), 5);
    EXPECT_EQ(model.cell(2, sc_commands), "");
    EXPECT_EQ(model.cell(3, sc_commands), "b");
    EXPECT_TRUE(model.modified());
    EXPECT_TRUE(model.assembled()); // inserting an empty row changes no bytes

    model.deleteline(2);
    EXPECT_EQ(model.cell(2, sc_commands), "b");
    EXPECT_FALSE(model.assembled());

    model.setselection(2, 3);
    EXPECT_TRUE(model.deleteselection());
    EXPECT_EQ(model.getlinecount(), 2);
    EXPECT_EQ(model.cell(2, sc_commands), "d");
    EXPECT_EQ(model.currentline(), 2);
    EXPECT_FALSE(model.hasselection());

    // Rows outside the grid are ignored.
    model.insertline(0);
    model.insertline(9);
    model.deleteline(9);
    EXPECT_EQ(model.getlinecount(), 2);

    // The last row is emptied, not removed.
    model.setlinecount(1);
    model.setcell(1, sc_commands, "x");
    model.deleteline(1);
    EXPECT_EQ(model.getlinecount(), 1);
    EXPECT_EQ(model.cell(1, sc_commands), "");

    // Deleting every row leaves one empty row.
    fill({"a", "b", "c"});
    model.setselection(1, 3);
    EXPECT_TRUE(model.deleteselection());
    EXPECT_EQ(model.getlinecount(), 1);
    EXPECT_EQ(model.cell(1, sc_commands), "");
}

TEST_F(SourceGridModelTest, SeparatingSplitsBytesByTheLengths)
{
    struct Case {
        std::string lengths;
        std::vector<std::string> rowlengths, rowbytes;
    } cases[] = {
        {"2 1", {"2", "1"}, {"\x3E\x01", "\xC9"}},
        // A single length does not fit two statements: no lengths, the first row takes all bytes.
        {"3", {"", ""}, {"\x3E\x01\xC9", ""}},
        // Bytes that do not match the lengths are dropped.
        {"2 2", {"2", "2"}, {"", ""}},
    };
    for (const Case& c : cases) {
        TSourceGridModel m;
        QAbstractItemModelTester t(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        m.setlinecount(3);
        m.setaddress(1, 100);
        m.setcell(1, sc_labels, "here");
        m.setcell(1, sc_comments, "two");
        m.setcell(1, sc_commands, "ld a,1: ret");
        m.setcell(1, sc_lengths, c.lengths);
        m.setcell(1, sc_bytes, "\x3E\x01\xC9");
        m.setcell(2, sc_commands, "after");
        m.setcurrent(1, sc_commands);
        m.setmodified(false);
        ASSERT_TRUE(m.canseparatecommands());
        ASSERT_TRUE(m.separatecommands());
        EXPECT_EQ(m.getlinecount(), 4);
        EXPECT_EQ(m.cell(1, sc_commands), "ld a,1");
        EXPECT_EQ(m.cell(2, sc_commands), "ret");
        EXPECT_EQ(m.cell(3, sc_commands), "after");
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(m.cell(k + 1, sc_lengths), c.rowlengths[k]) << c.lengths;
            EXPECT_EQ(m.cell(k + 1, sc_bytes), c.rowbytes[k]) << c.lengths;
        }
        EXPECT_EQ(m.cell(1, sc_labels), "here");
        EXPECT_EQ(m.cell(2, sc_labels), "");
        EXPECT_EQ(m.cell(1, sc_address), "100");
        EXPECT_EQ(m.cell(2, sc_address), "");
        EXPECT_EQ(m.selectionstart(), 1);
        EXPECT_EQ(m.selectionend(), 2);
        EXPECT_EQ(m.currentline(), 2);
        // Mended: separating used to leave the document unmodified, so closing lost it.
        EXPECT_TRUE(m.modified());
    }
}

TEST_F(SourceGridModelTest, SeparatingNeedsTwoStatementsAndNoRange)
{
    fill({"ld a,\":\"", "x:=5", "nop: nop"});
    model.setcurrent(1, sc_commands);
    EXPECT_FALSE(model.canseparatecommands());
    model.setcurrent(2, sc_commands);
    EXPECT_FALSE(model.canseparatecommands());
    model.setcurrent(3, sc_commands);
    EXPECT_TRUE(model.canseparatecommands());
    model.setselection(2, 3);
    EXPECT_FALSE(model.canseparatecommands());
    EXPECT_FALSE(model.separatecommands());
}

TEST_F(SourceGridModelTest, ConnectingJoinsRowsAndAsksWhenCommentsGetLost)
{
    struct Case {
        Tquestionanswer answer;
        bool connected;
    } cases[] = {{qa_yes, true}, {qa_no, false}, {qa_cancel, false}};
    for (const Case& c : cases) {
        TRecordedMessages recorded;
        recorded.sink.answers.push_back(c.answer);
        TSourceGridModel m;
        QAbstractItemModelTester t(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        m.setlinecount(4);
        const char* commands[] = {"\x06ld a,1", "ld b,2", "\x05jr z,x", "tail"};
        const char* ts[] = {"7", "7", "7/12", ""};
        const char* lengths[] = {"2", "2", "2", ""};
        for (int i = 0; i < 4; ++i) {
            m.setcell(i + 1, sc_commands, commands[i]);
            m.setcell(i + 1, sc_ts, ts[i]);
            m.setcell(i + 1, sc_lengths, lengths[i]);
            m.setcell(i + 1, sc_bytes, std::string(2, static_cast<char>('a' + i)));
        }
        m.setcell(2, sc_comments, "only the second");
        m.setselection(1, 3);
        m.setmodified(false);
        EXPECT_EQ(m.connectcommands(), c.connected);
        ASSERT_EQ(recorded.sink.questions.size(), 1u);
        EXPECT_EQ(recorded.sink.questions[0], "Labels and comments may get lost. Proceed?");
        if (!c.connected) {
            EXPECT_EQ(m.getlinecount(), 4);
            EXPECT_FALSE(m.modified());
            continue;
        }
        EXPECT_EQ(m.getlinecount(), 2);
        EXPECT_EQ(m.cell(1, sc_commands), "ld a,1: ld b,2: jr z,x");
        EXPECT_EQ(m.cell(1, sc_bytes), "aabbcc");
        EXPECT_EQ(m.cell(1, sc_ts), "21/26");
        EXPECT_EQ(m.cell(1, sc_lengths), "2 2 2");
        EXPECT_EQ(m.cell(1, sc_comments), ""); // the first row's own, empty comment
        EXPECT_EQ(m.cell(2, sc_commands), "tail");
        EXPECT_TRUE(m.modified());
        EXPECT_FALSE(m.assembled());
        EXPECT_FALSE(m.hasselection());
    }
}

TEST_F(SourceGridModelTest, ConnectingWithoutLabelsOrCommentsAsksNothing)
{
    TRecordedMessages recorded;
    fill({"nop", "nop"});
    model.setselection(2, 1);
    EXPECT_TRUE(model.connectcommands());
    EXPECT_TRUE(recorded.sink.questions.empty());
    EXPECT_EQ(model.cell(1, sc_commands), "nop: nop");
}

TEST(TStateText, PairsAndLengthsAsText)
{
    struct Case {
        int32_t normal, alternative;
        std::string text;
    } cases[] = {{4, 4, "4"}, {7, 12, "7/12"}, {0, 5, ""}, {11, 0, "11"}, {-3, 2, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(tstostring(c.normal, c.alternative), c.text);

    struct Back {
        std::string text;
        int32_t normal, alternative;
    } back[] = {{" 10 / 5 ", 10, 5}, {"10/x", 0, 0}, {"7", 7, 0}, {"1/2/3", 0, 0}, {"", 0, 0}, {"abc", 0, 0}};
    for (const Back& b : back) {
        int32_t n = -1, a = -1;
        stringtots(b.text, n, a);
        EXPECT_EQ(n, b.normal) << b.text;
        EXPECT_EQ(a, b.alternative) << b.text;
    }
    EXPECT_EQ(lengthstowords("3 x 2"), (std::vector<uint16_t>{3, 0, 2}));
    EXPECT_TRUE(lengthstowords("").empty());
    EXPECT_EQ(wordstolengths({1, 20, 3}), "1 20 3");
    EXPECT_EQ(sumwords({1, 20, 3}), 24);
}

TEST(ByteText, TypedBytesInTheViewForm)
{
    // Mended: an item that was no byte value was dropped without a word, so a
    // typing slip in the bytes editor lost that byte.
    struct Case {
        const char* text;
        int viewmode;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"01 AB ff", 1, true, "\x01\xAB\xFF"},
        {"01,  02;03", 1, true, "\x01\x02\x03"},
        {"", 1, true, ""},
        {"01 0G 03", 1, false, ""},
        {"01 100", 1, false, ""},
        {"1 171 255", 0, true, "\x01\xAB\xFF"},
        {"1 256", 0, false, ""},
        {"1 x", 0, false, ""},
        {"\"Hi\" [13]", 2, true, "Hi\r"},
    };
    for (const Case& c : cases) {
        std::string bytes = "unchanged";
        EXPECT_EQ(viewtexttobytes(c.text, c.viewmode, bytes), c.ok) << c.text;
        EXPECT_EQ(bytes, c.ok ? c.bytes : std::string("unchanged")) << c.text;
    }
    // What the grid shows reads back to the same bytes.
    const std::string all = "\x00\x7F\x80\xFF\"a";
    for (int viewmode : {0, 1, 2}) {
        std::string back;
        ASSERT_TRUE(viewtexttobytes(bytestoviewtext(all, viewmode), viewmode, back));
        EXPECT_EQ(back, all) << viewmode;
    }
}

TEST_F(SourceGridModelTest, LineEventsReadAndWriteRows)
{
    model.setlinecount(3);
    model.setcell(2, sc_labels, "loop");
    model.setcell(2, sc_commands, "\x06" "djnz loop");
    model.setcell(2, sc_comments, "kept");
    model.putsourceline(2, 0x8002, "\x10\xFE", "djnz loop", 8, 13, {2});
    model.putsourceline(7, 1, "x", "x", 1, 1, {1}); // outside: ignored

    std::string label, bytes, commands;
    int32_t address = 99;
    std::vector<uint16_t> lengths;
    ASSERT_TRUE(model.getsourceline(2, label, address, bytes, commands, lengths));
    EXPECT_EQ(label, "loop");
    EXPECT_EQ(address, 0x8002);
    EXPECT_EQ(bytes, "\x10\xFE");
    EXPECT_EQ(commands, "djnz loop");
    EXPECT_EQ(lengths, std::vector<uint16_t>{2});
    EXPECT_EQ(model.cell(2, sc_ts), "8/13");
    EXPECT_EQ(model.cell(2, sc_comments), "kept");

    ASSERT_TRUE(model.getsourceline(1, label, address, bytes, commands, lengths));
    EXPECT_EQ(address, -1);

    address = 99;
    EXPECT_FALSE(model.getsourceline(4, label, address, bytes, commands, lengths));
    EXPECT_EQ(address, 99);
    EXPECT_TRUE(label.empty() && bytes.empty() && commands.empty() && lengths.empty());

    // The assembler's error marker is kept as written.
    model.putsourceline(1, -1, "", "\x05" "ld q,1", 0, 0, {});
    EXPECT_EQ(model.cell(1, sc_commands), "\x05ld q,1");
    EXPECT_EQ(model.cell(1, sc_address), "");
    EXPECT_EQ(model.allbytes(), "\x10\xFE");
}

TEST_F(SourceGridModelTest, RowsAsSourceText)
{
    struct Row {
        std::string label, command, comment;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<std::string> lines;
    } cases[] = {
        {"comment only is not indented", {{"", "", "note"}, {"", "nop", ""}}, {"; note", "  nop"}},
        {"commands start one blank after the longest label",
         {{"abc", "nop", ""}, {"label:", "ret", ""}},
         {"abc:   nop", "label: ret"}},
        {"commands and comments in columns",
         {{"", "ld a,1", "one"}, {"x", "nop", "two"}},
         {"   ld a,1 ; one", "x: nop    ; two"}},
        {"label alone and with comment", {{"a", "", ""}, {"bb", "", "c"}}, {"a:", "bb: ; c"}},
        {"empty rows inside stay, at the end go", {{"", "nop", ""}, {"", "", ""}, {"", "ret", ""}, {"", "", ""}},
         {"  nop", "", "  ret"}},
        {"markers are not written", {{"", "\x05ld q", ""}, {"", "\x06nop", ""}}, {"  ld q", "  nop"}},
    };
    for (const Case& c : cases) {
        TSourceGridModel m;
        m.setlinecount(static_cast<int>(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            int line = static_cast<int>(i) + 1;
            m.setcell(line, sc_labels, c.rows[i].label);
            m.setcell(line, sc_commands, c.rows[i].command);
            m.setcell(line, sc_comments, c.rows[i].comment);
        }
        std::vector<std::string> lines;
        EXPECT_TRUE(m.formatsourcelines(m.getlinecount(), 1, lines)) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    std::vector<std::string> lines{"stale"};
    EXPECT_FALSE(model.formatsourcelines(1, 2, lines)); // nothing to write
    EXPECT_TRUE(lines.empty());
}

TEST_F(SourceGridModelTest, SourceTextIntoEntries)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> commands; // "" for an empty entry
    } cases[] = {
        {"a run of empty lines is one empty row", {"  nop", "", "  ", "\t", " ret"}, {"nop", "", "ret"}},
        {"only empty lines give one empty row", {"", "", ""}, {""}},
        {"comments spanning lines", {" db 1 /* one", "two */db 2"}, {"db 1", "db 2"}},
        {"a line of only a block comment start gives nothing", {"/*", "*/ nop"}, {"nop"}},
    };
    for (const Case& c : cases) {
        // The lines as a list, and as one text with each kind of line end
        // (a file opened whole is cut in place).
        for (const char* ending : {"", "\n", "\r\n", "\r"}) {
            Tdecodelist list;
            if (*ending)
                EXPECT_TRUE(model.parsesourcetext(joinstrings(c.lines, ending) + ending, list));
            else
                EXPECT_TRUE(model.parsesourcelines(c.lines, list));
            ASSERT_EQ(list.count(), static_cast<int>(c.commands.size())) << c.name;
            for (int i = 0; i < list.count(); ++i) {
                EXPECT_EQ(list.getentry(i)->command, c.commands[static_cast<size_t>(i)]) << c.name;
                EXPECT_EQ(list.getentry(i)->address, -1);
                EXPECT_EQ(list.getentry(i)->length, -1);
            }
        }
    }
    Tdecodelist list;
    model.parsesourcelines({"loop: ld a,1 ; load it", "START", "  ld a,\";\" ; x"}, list);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.getentry(0)->label, "loop");
    EXPECT_EQ(list.getentry(0)->command, "ld a,1");
    EXPECT_EQ(list.getentry(0)->comment, "load it");
    EXPECT_EQ(list.getentry(1)->label, "START");
    EXPECT_EQ(list.getentry(2)->command, "ld a,\";\"");
    EXPECT_EQ(list.getentry(2)->comment, "x");
    EXPECT_EQ(list.getentry(5), nullptr);
}

TEST_F(SourceGridModelTest, EntriesIntoRows)
{
    Tdecodelist list;
    list.addentry(0x8000, "\x3E\x01", 2, 7, 7, "c1", "ld a,1", "start");
    list.addentry(-1, "", -1, 0, 0, "", "nop", "");
    EXPECT_EQ(list.indexofaddress(0x8000), 0);
    EXPECT_EQ(list.indexofaddress(5), -1);

    fill({"top", "keep"});
    model.setcell(2, sc_labels, "mine");
    model.setcurrent(2, sc_commands);
    model.setmodified(false);
    model.insertlines(list);
    EXPECT_EQ(model.getlinecount(), 4);
    EXPECT_EQ(model.cell(2, sc_commands), "\x06ld a,1");
    EXPECT_EQ(model.cell(2, sc_address), "32768");
    EXPECT_EQ(model.cell(2, sc_lengths), "2");
    EXPECT_EQ(model.cell(2, sc_ts), ""); // the TS cell is not written
    EXPECT_EQ(model.cell(3, sc_lengths), "");
    EXPECT_EQ(model.cell(4, sc_commands), "keep");
    EXPECT_EQ(model.selectionstart(), 2);
    EXPECT_EQ(model.selectionend(), 3);
    EXPECT_EQ(model.currentline(), 3);
    // Mended: pasting or inserting a file left the document unmodified.
    EXPECT_TRUE(model.modified());

    // Only-if-not-empty keeps the row's own label and comment.
    model.putlines(list, 3, true);
    EXPECT_EQ(model.cell(3, sc_labels), "start");
    EXPECT_EQ(model.cell(4, sc_labels), "mine");
    EXPECT_EQ(model.cell(4, sc_commands), "\x06nop");

    model.loadlines(list);
    EXPECT_EQ(model.getlinecount(), 2);
    EXPECT_EQ(model.cell(1, sc_labels), "start");
    EXPECT_EQ(model.currentline(), 1);
    EXPECT_FALSE(model.hasselection());
    Tdecodelist empty;
    model.loadlines(empty);
    EXPECT_EQ(model.getlinecount(), 1);
}

TEST_F(SourceGridModelTest, AHundredThousandRowsLoadEditAndShrink)
{
    Tdecodelist list;
    for (int i = 0; i < 100000; ++i)
        list.addentry(i, std::string(1, static_cast<char>(i)), 1, 4, 4, "", "nop", i % 1000 == 0 ? "l" : "");
    model.loadlines(list);
    EXPECT_EQ(model.getlinecount(), 100000);
    EXPECT_EQ(model.lastusedrow(), 100001);
    model.adjustrowcount();
    EXPECT_EQ(model.getlinecount(), 100001);
    EXPECT_EQ(model.allbytes().size(), 100000u);
    model.setselection(10, 99990);
    EXPECT_TRUE(model.deleteselection());
    EXPECT_EQ(model.getlinecount(), 20);
    std::vector<std::string> lines;
    EXPECT_TRUE(model.formatsourcelines(1, model.getlinecount(), lines));
    EXPECT_EQ(lines.size(), 19u);
}

// The grid reads, counts and normalises lines with the assembler's own
// routines, so a row holds what the assembler will see.
TEST(SourceLanguage, TheGridUsesTheAssemblersRules)
{
    Tsourcelanguage language = defaultsourcelanguage();
    struct Case {
        std::string line, label, statements, comment;
    } cases[] = {
        {"loop: LD A,1 ; load", "loop", "LD A,1", "load"},
        {" LD A,\";\" ; x", "", "LD A,\";\"", "x"},
        {"// all comment", "", "", "all comment"},
    };
    for (const Case& c : cases) {
        std::string label, statements, comment, label2, statements2, comment2;
        Tlinestate state, state2;
        bool ours = language.splitsourceline(c.line, label, statements, state, comment);
        bool theirs = splitsourceline(c.line, label2, statements2, state2, comment2);
        EXPECT_EQ(ours, theirs) << c.line;
        EXPECT_EQ(trim(label), c.label) << c.line;
        EXPECT_EQ(trim(statements), c.statements) << c.line;
        EXPECT_EQ(trim(comment), c.comment) << c.line;
        EXPECT_EQ(statements, statements2) << c.line;
    }
    EXPECT_EQ(language.countstatements("LD A,\":\" : INC A"), 2);
    EXPECT_EQ(language.countstatements("x:=5"), 1);
    EXPECT_EQ(language.getstatementtext("LD A,1: LD B,2", 2), "LD B,2");
    EXPECT_EQ(language.normalizeline("  LD   A,5  :  NOP"), "LD A,5: NOP");
    // Keyword help comes from the assembler's table: syntax, #0, description.
    std::string help = language.getkeywordhelp("ld a,1");
    ASSERT_FALSE(help.empty());
    EXPECT_NE(help.find('\0'), std::string::npos);
    EXPECT_EQ(language.getkeywordhelp("nosuchword"), "");
}

} // namespace
