// Assembling and disassembling through the main window, on the offscreen
// platform: source typed into the grid and assembled, the rows read back
// (address, bytes, T-states), error rows and the error list, the found-labels
// window, display output, the file dropbox, binary files opened, inserted and
// saved as source that assembles to the same bytes, and the grid held still
// while a run is under way.
#include "assembler/filedropbox.h"
#include "assembler/labellist.h"
#include "common/memorystream.h"
#include "common/progress.h"
#include "platform/saferegistry.h"
#include "platform/system.h"
#include "shell/mainform.h"
#include "shell/mainmessages.h"
#include "shell/sourcegridview.h"
#include "mainformfixture.h"
#include "support/testsupport.h"
#include "uibase/familyapplications.h"
#include "uibase/textbridge.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QAbstractItemModelTester>
#include <QBrush>

#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace {

const std::string romlabels = std::string(TAMSEL_SOURCE_DIR) + "/resources/ZX-Spectrum ROM labels.asm";

class AssemblingTest : public TMainformFixture {
protected:
    // A main window after its start-up, with the ROM labels file given (or none).
    std::unique_ptr<Tmainform> start() { return start(files.file("none.asm")); }
    std::unique_ptr<Tmainform> start(const std::string& romlabelsfile)
    {
        TSafeRegistry registry;
        registry.setrootkey(HKEY_CURRENT_USER);
        EXPECT_TRUE(registry.openkey(getsettingskey(tamselapplication, 1, am_normal), true));
        registry.writestring("RomLabelsFile", romlabelsfile);
        registry.closekey();
        auto form = std::make_unique<Tmainform>();
        form->OnGetCommandLineParameter = [](const std::string&, std::string&) { return false; };
        form->OnChooseSaveFile = [] { return std::string(); };
        form->ApplicationEvents1Activate();
        form->ApplicationEvents1Idle();
        return form;
    }
    // Types the rows into the grid as a user does: label and commands cells.
    void type(Tmainform& form, const std::vector<std::pair<std::string, std::string>>& rows)
    {
        int line = 1;
        for (const auto& [label, commands] : rows) {
            for (auto [column, text] : {std::pair{int(sc_labels), label}, std::pair{int(sc_commands), commands}}) {
                if (text.empty())
                    continue;
                form.grid()->gotocell(line, column);
                form.grid()->editingpending = true;
                form.ApplicationEvents1Idle();
                QLineEdit* editor = form.grid()->celleditor();
                ASSERT_NE(editor, nullptr) << line;
                QTest::keyClicks(editor, QString::fromStdString(text));
                QTest::keyClick(editor, Qt::Key_Return);
            }
            ++line;
            form.ApplicationEvents1Idle();
        }
    }
    static QTreeView* foundlabels(Tmainform& form) { return form.findChild<QTreeView*>("FoundLabelsListView"); }
    static QStringList column(QTreeView* view, int c)
    {
        QStringList out;
        for (int i = 0; i < view->model()->rowCount(); ++i)
            out << text(view, i, c);
        return out;
    }
    static QString text(QTreeView* view, int row, int c)
    {
        return view->model()->index(row, c).data().toString();
    }
    static QColor colour(QTreeView* view, int row, int c)
    {
        return view->model()->index(row, c).data(Qt::ForegroundRole).value<QBrush>().color();
    }

    // A source, the colours its rows take after a run and what the found
    // labels window says of its labels.
    struct Tlabel {
        std::string name; // "*" and a text: every label whose name ends in it (two at least)
        int line;         // the row that defines it, where a click lands; 0: none (drawn in red)
        const char* kind;
        int value = -1;   // its value, where the case names one
    };
    struct Ttargetcase {
        const char* what;
        std::string source;
        std::vector<std::pair<int, const char*>> rows; // labelled rows: "call", "jump" or ""
        std::vector<Tlabel> labels;
    };
    // Opens each source, assembles it and compares every row's colours and
    // every label named (its type, its red, its value and the row a click on
    // it goes to) with the case.
    void checktargets(const std::vector<Ttargetcase>& cases)
    {
        auto form = start(romlabels);
        QTreeView* view = foundlabels(*form);
        for (const Ttargetcase& c : cases) {
            SCOPED_TRACE(c.what);
            form->openfile(writefile("targets" + std::to_string(++sources_) + ".asm", c.source));
            ASSERT_TRUE(form->assemblesource(""))
                << (recorded.sink.messages.empty() ? "" : recorded.sink.messages[0].text);
            // The current cell, drawn as such, is not one looked at.
            const int away = form->model().getlinecount();
            form->grid()->gotocell(away, sc_bytes);
            for (int line = 1; line < away; ++line) {
                const char* expected = "";
                for (const auto& [row, kind] : c.rows)
                    if (row == line)
                        expected = kind;
                const std::string background = std::string(expected) == "call"   ? "cyan"
                                               : std::string(expected) == "jump" ? "yellow"
                                                                                 : "none";
                for (int column : {int(sc_labels), int(sc_commands)}) {
                    const QColor drawn =
                        form->model().data(form->model().index(line - 1, column), Qt::BackgroundRole).value<QColor>();
                    EXPECT_EQ(!drawn.isValid()              ? "none"
                              : drawn == QColor(Qt::cyan)   ? "cyan"
                              : drawn == QColor(Qt::yellow) ? "yellow"
                                                            : drawn.name().toStdString(),
                              background)
                        << "row " << line;
                }
            }
            for (const Tlabel& label : c.labels) {
                SCOPED_TRACE(label.name);
                const bool every = label.name.starts_with('*');
                std::vector<int> rows;
                const QStringList names = column(view, 1);
                for (int i = 0; i < names.size(); ++i) {
                    const std::string name = names[i].toStdString();
                    if (every ? name.ends_with(label.name.substr(1)) : name == label.name)
                        rows.push_back(i);
                }
                ASSERT_EQ(rows.size() >= 2, every) << names.join(' ').toStdString();
                ASSERT_FALSE(rows.empty());
                for (const int at : rows) {
                    // Each call's label is marked by its own call's jump.
                    EXPECT_EQ(text(view, at, 2).toStdString(), label.kind) << text(view, at, 1).toStdString();
                    EXPECT_EQ(colour(view, at, 1) == QColor(Qt::red), label.line == 0)
                        << text(view, at, 1).toStdString();
                    if (label.value >= 0) {
                        EXPECT_EQ(text(view, at, 0), QString::number(label.value));
                    }
                    form->grid()->gotocell(away, sc_bytes);
                    emit view->clicked(view->model()->index(at, 1));
                    EXPECT_EQ(form->model().currentline(), label.line == 0 ? away : label.line)
                        << text(view, at, 1).toStdString();
                }
            }
        }
    }

private:
    int sources_ = 0;
};

TEST_F(AssemblingTest, TypedSourceAssemblesIntoAddressBytesAndTStates)
{
    auto form = start();
    type(*form, {{"", "org 32768"},
                 {"start", "ld   a,1"},
                 {"", "ret nz"},
                 {"", "jr start : nop"},
                 {"", "ld hl,start"}});
    EXPECT_FALSE(form->model().assembled());
    form->AssembleAction->trigger();
    EXPECT_TRUE(form->model().assembled());
    EXPECT_TRUE(recorded.sink.messages.empty());
    struct Row {
        int line;
        const char* address;
        std::string bytes;
        const char* ts;
        const char* lengths;
        const char* commands;
    } rows[] = {
        {2, "32768", "\x3E\x01", "7", "2", "ld a,1"},
        {3, "32770", "\xC0", "5/11", "1", "ret nz"},
        {4, "32771", std::string("\x18\xFB\x00", 3), "16", "2 1", "jr start: nop"}, // T-states of the row summed
        {5, "32774", std::string("\x21\x00\x80", 3), "10", "3", "ld hl,start"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(form->model().cell(r.line, sc_address), r.address) << r.line;
        EXPECT_EQ(form->model().cell(r.line, sc_bytes), r.bytes) << r.line;
        EXPECT_EQ(form->model().cell(r.line, sc_ts), r.ts) << r.line;
        EXPECT_EQ(form->model().cell(r.line, sc_lengths), r.lengths) << r.line;
        // An assembled row carries no marker, so it is drawn plainly.
        EXPECT_EQ(form->model().cell(r.line, sc_commands), r.commands) << r.line;
    }
    // What the grid shows in hexadecimal view.
    form->HexAction->trigger();
    EXPECT_EQ(form->model().displaytext(2, sc_address), "8000");
    EXPECT_EQ(form->model().displaytext(5, sc_bytes), "21 00 80");
    // The current row went to the end for the run; editing is back on after it.
    EXPECT_TRUE(form->grid()->isEnabled());
    EXPECT_TRUE(form->AssembleAction->isEnabled());
    EXPECT_EQ(form->startaddress(), -1); // no start statement
}

TEST_F(AssemblingTest, AnErrorRowIsMarkedAndTheErrorListJumpsToIt)
{
    auto form = start();
    type(*form, {{"", "nop"}, {"", "nop"}, {"", "ld a,(hl"}, {"", "nop"}, {"", "frobnicate"}});
    form->grid()->gotocell(1, sc_commands);
    EXPECT_FALSE(form->assemblesource(""));
    EXPECT_FALSE(form->model().assembled());
    // The first error row becomes current, and the error rows carry the marker.
    EXPECT_EQ(form->model().currentline(), 3);
    EXPECT_EQ(form->model().row(3).commands.front(), markererror);
    EXPECT_EQ(form->model().row(5).commands.front(), markererror);
    EXPECT_NE(form->model().row(4).commands.front(), markererror);
    QModelIndex cell = form->model().index(2, sc_commands);
    form->grid()->gotocell(1, sc_labels);
    EXPECT_EQ(form->model().data(cell, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));

    auto* list = form->findChild<QListWidget*>("ErrorMessagesList");
    ASSERT_GE(list->count(), 2);
    EXPECT_TRUE(form->ErrorWindowAction->isChecked());
    int line5 = -1;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().contains("in line 5"))
            line5 = i;
    ASSERT_GE(line5, 0) << list->item(0)->text().toStdString();
    emit list->itemClicked(list->item(line5));
    EXPECT_EQ(form->model().currentline(), 5);

    // Mended and assembled again: the list starts afresh, the markers go.
    form->model().validatecell(3, sc_commands, "ld a,(hl)");
    form->model().validatecell(5, sc_commands, "halt");
    EXPECT_TRUE(form->assemblesource(""));
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(form->model().cell(3, sc_commands), "ld a,(hl)");
}

TEST_F(AssemblingTest, FoundLabelsListSortAndSelect)
{
    auto form = start(romlabels);
    type(*form, {{"", "org 32768"},
                 {"main", "call PRINT_A_1"},
                 {"loop", "call sub : jr loop"},
                 {"sub", "ret"},
                 {"value", "equ 42"}});
    ASSERT_TRUE(form->assemblesource(""));
    QTreeView* view = foundlabels(*form);
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(view->model()->rowCount(), form->labels().count());
    QStringList names = column(view, 1);
    for (const char* name : {"main", "loop", "value", "PRINT_A_1"})
        EXPECT_TRUE(names.contains(name)) << name;
    int value = static_cast<int>(names.indexOf("value"));
    EXPECT_EQ(text(view, value, 0), "42");
    // ROM labels and other labels no row defines stand out in red.
    int rom = static_cast<int>(names.indexOf("PRINT_A_1"));
    EXPECT_EQ(colour(view, rom, 1), QColor(Qt::red));
    EXPECT_NE(colour(view, value, 1), QColor(Qt::red));
    EXPECT_EQ(text(view, rom, 3).toStdString(), "ZX-Spectrum ROM labels.asm");
    EXPECT_EQ(text(view, value, 3), "");
    EXPECT_EQ(text(view, rom, 2), "romcall");
    // Sorted by source file after the run: the source's own labels (no file) first.
    EXPECT_EQ(text(view, 0, 3), "");

    // The Name column: ascending at the first click, descending at the second.
    emit view->header()->sectionClicked(1);
    names = column(view, 1);
    EXPECT_LT(names.indexOf("PRINT_A_1"), names.indexOf("START"));
    emit view->header()->sectionClicked(1);
    QStringList descending = column(view, 1);
    std::reverse(names.begin(), names.end());
    EXPECT_EQ(descending, names);

    // Hexadecimal view shows values with four digits.
    form->HexAction->trigger();
    names = column(view, 1);
    EXPECT_EQ(text(view, static_cast<int>(names.indexOf("value")), 0), "002A");

    // Selecting a label goes to the row that defines it.
    form->grid()->gotocell(5, sc_commands);
    emit view->clicked(view->model()->index(static_cast<int>(names.indexOf("loop")), 1));
    EXPECT_EQ(form->model().currentline(), 3);
    // Call and jump targets are drawn as such in the grid.
    form->grid()->gotocell(1, sc_commands);
    auto background = [&](int line) {
        return form->model().data(form->model().index(line - 1, sc_comments), Qt::BackgroundRole).value<QColor>();
    };
    EXPECT_EQ(background(4), QColor(Qt::cyan));
    EXPECT_EQ(background(3), QColor(Qt::yellow));
    EXPECT_FALSE(background(5).isValid());
}

// After an assembly a row whose label a CALL aims at is drawn on cyan, one
// that a JP, JR or DJNZ aims at on yellow, whatever form the label takes in
// its cell: the row goes by the label's full name, the one the found-labels
// window lists with that kind. Mended: local labels (".loc" under "main:"
// is "main.loc"), a module's labels, the labels of a macro's body and a label
// at 0, where the ROM labels have START, stayed plain. RST aims at no label
// of such a kind.
TEST_F(AssemblingTest, RowsOfJumpAndCallTargetsAreColouredByTheLabelsFullName)
{
    struct Tcase {
        const char* what;
        const char* source;
        int line;          // the row looked at
        std::string name;  // the full name of its label, as the window lists it
        std::string kind;  // and the kind it lists
    };
    const Tcase cases[] = {
        {"global, JR", "\torg 32768\nstart:\tnop\n\tjr start\n", 2, "start", "jump"},
        {"global, JP", "\torg 32768\nstart:\tnop\n\tjp start\n", 2, "start", "jump"},
        {"global, CALL", "\torg 32768\n\tcall sub\n\tret\nsub:\tret\n", 4, "sub", "call"},
        {"global, only read", "\torg 32768\ndata:\tdefb 1\n\tld hl,data\n", 2, "data", "none"},
        {"local, DJNZ", "\torg 32768\nmain:\tnop\n.loc:\tdjnz .loc\n", 3, "main.loc", "jump"},
        {"local, JR", "\torg 32768\nmain:\tnop\n.lp2:\tnop\n\tjr .lp2\n", 3, "main.lp2", "jump"},
        {"local, CALL", "\torg 32768\nmain:\tcall .sub\n\tret\n.sub:\tret\n", 4, "main.sub", "call"},
        {"local, the same name under another label",
         "\torg 32768\nmain:\tnop\n.loc:\tdjnz .loc\nother:\tnop\n.loc:\tnop\n", 5, "other.loc", "none"},
        {"module", "\tmodule game\n\torg 32768\nstart:\tnop\n\tjr start\n\tendmodule\n", 3, "game.start", "jump"},
        {"module, called from outside",
         "\tmodule game\n\torg 32768\nsub:\tret\n\tendmodule\n\tcall game.sub\n", 3, "game.sub", "call"},
        {"module, local", "\tmodule game\n\torg 32768\nmain:\tnop\n.loc:\tdjnz .loc\n\tendmodule\n", 4,
         "game.main.loc", "jump"},
        {"macro, local", "\tmacro wait\n.lp:\tdjnz .lp\n\tendm\n\torg 32768\n\twait\n\twait\n", 2, "", "jump"},
        {"at 0, where the ROM has START, JR", "start:\tnop\n\tnop\n\tjr start\n", 1, "start", "romjump"},
        {"at 0, CALL", "start:\tnop\n\tcall start\n", 1, "start", "romcall"},
        {"RST", "\torg 56\nint:\tei\n\tret\n\torg 32768\n\trst 56\n", 2, "int", "none"},
    };
    auto form = start(romlabels);
    QTreeView* view = foundlabels(*form);
    int k = 0;
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        form->openfile(writefile("colours" + std::to_string(++k) + ".asm", c.source));
        ASSERT_TRUE(form->assemblesource(""));
        // The current cell, drawn as such, is not one looked at.
        form->grid()->gotocell(c.line, sc_bytes);
        const QStringList names = column(view, 1);
        int at = static_cast<int>(names.indexOf(QString::fromStdString(c.name)));
        // A macro's labels are named by the call that made them: the last
        // call's label of the row.
        if (c.name.empty())
            for (int i = 0; i < names.size(); ++i)
                if (names[i].endsWith(">lp"))
                    at = i;
        ASSERT_GE(at, 0) << names.join(' ').toStdString();
        const QString kind = text(view, at, 2);
        EXPECT_EQ(kind.toStdString(), c.kind);
        const QColor expected = kind.endsWith("call")   ? QColor(Qt::cyan)
                                : kind.endsWith("jump") ? QColor(Qt::yellow)
                                                        : QColor();
        for (int column : {int(sc_labels), int(sc_commands), int(sc_comments)}) {
            const QModelIndex cell = form->model().index(c.line - 1, column);
            EXPECT_EQ(form->model().data(cell, Qt::BackgroundRole).value<QColor>(), expected) << column;
        }
    }
}

// The grid and the found labels window agree with their help pages: a row
// whose label a CALL aims at is drawn on cyan, one a JP, JR or DJNZ aims at
// on yellow; the window draws in red each label no row defines (ROM labels,
// labels of included files) and goes, at a click on any other, to the row
// that defines it. Both go by the label's full name: ".loop" under "main:"
// is "main.loop", "start:" in MODULE io is "io.start", and the label of a
// macro's body is made anew at each call. Mended: the window compared the
// Labels cells as typed, letter case aside (main.loop and io.start red, the
// ROM's START taken for "start:" in MODULE io); a forward JP or CALL marked
// the row that held it (the first pass reads a label not yet defined as the
// address of the statement); "buffer EQU 32768" was marked for "start:" at
// 32768; the row of an INCLUDE took the included file's first label.
TEST_F(AssemblingTest, GridColoursAndFoundLabelsGoByFullNames)
{
    const std::string included = writefile("inc.asm", "incl:\tret\n");
    checktargets({
        {"the reproducer: local, module-qualified, ROM label at 0",
         "main:\tld b,2\n.loop:\tdjnz .loop\n\tcall io.start\n\tmodule io\nstart:\tret\n",
         {{1, ""}, {2, "jump"}, {5, "call"}},
         {{"main", 1, "none"}, {"main.loop", 2, "romjump"}, {"io.start", 5, "romcall"}, {"START", 0, "none"}}},
        {"global",
         "\torg 32768\nstart:\tnop\n\tjp start\n\tcall sub\nsub:\tret\ndata:\tdefb 1\n\tld hl,data\n",
         {{2, "jump"}, {5, "call"}, {6, ""}},
         {{"start", 2, "jump"}, {"sub", 5, "call"}, {"data", 6, "none"}}},
        {"local, the same name under two labels",
         "\torg 32768\nmain:\tnop\n.loc:\tdjnz .loc\nother:\tcall .loc\n\tret\n.loc:\tret\n",
         {{2, ""}, {3, "jump"}, {4, ""}, {6, "call"}},
         {{"main.loc", 3, "jump"}, {"other.loc", 6, "call"}}},
        {"module-qualified, from inside and outside",
         "\torg 32768\n\tmodule game\nloop:\tjr loop\nsub:\tret\n\tendmodule\n\tcall game.sub\n",
         {{3, "jump"}, {4, "call"}},
         {{"game.loop", 3, "jump"}, {"game.sub", 4, "call"}}},
        {"macro: the body's label once for each call",
         "\tmacro wait\n.lp:\tdjnz .lp\n\tendm\n\torg 32768\n\twait\n\twait\n",
         {{2, "jump"}},
         {{"*>lp", 2, "jump"}}},
        {"forward",
         "\torg 32768\nstart:\tjp init\ncalls:\tcall later\ninit:\tjr init\n\tret\nlater:\tret\n",
         {{2, ""}, {3, ""}, {4, "jump"}, {6, "call"}},
         {{"start", 2, "none"}, {"calls", 3, "none"}, {"init", 4, "jump"}, {"later", 6, "call"}}},
        {"EQU beside a row label",
         "buffer\tequ 32768\n\torg 32768\nstart:\tcall wait\n\tjp start\nwait:\tret\n",
         {{1, ""}, {3, "jump"}, {5, "call"}},
         {{"buffer", 1, "none"}, {"start", 3, "jump"}, {"wait", 5, "call"}}},
        {"EQU without a row label: the first label of the value",
         "first\tequ 40000\nsecond\tequ 40000\n\tcall 40000\n",
         {{1, "call"}, {2, ""}},
         {{"first", 1, "call"}, {"second", 2, "none"}}},
        {"ROM label at 0",
         "start:\tnop\n\tjr start\n",
         {{1, "jump"}},
         {{"start", 1, "romjump"}, {"START", 0, "none"}}},
        // Mended: a label set by "=" or EQU, or a ROM label, that the code
        // named stayed none, and the label of the row at its value took the
        // type ("jp tgt" marked "first", "jp START" the row "start" at 0).
        {"\"=\" named by JP: the label named, not the row at its value",
         "\torg 32768\nfirst:\tnop\ntgt\t= first\n\tjp tgt\n",
         {{2, ""}, {3, "jump"}},
         {{"first", 2, "none", 32768}, {"tgt", 3, "jump", 32768}}},
        {"EQU named by CALL, defined after the call",
         "\torg 32768\n\tcall entry\n\tret\nsub:\tret\nentry\tequ sub\n",
         {{4, ""}, {5, "call"}},
         {{"sub", 4, "none", 32772}, {"entry", 5, "call", 32772}}},
        {"EQU and a row label named by one jump each",
         "\torg 32768\nloop:\tjr loop\nagain\tequ loop\n\tjp again\n",
         {{2, "jump"}, {3, "jump"}},
         {{"loop", 2, "jump"}, {"again", 3, "jump"}}},
        {"the ROM's START named by JP, a row start at 0",
         "start:\tnop\n\tjp START\n",
         {{1, ""}},
         {{"start", 1, "none"}, {"START", 0, "romjump"}}},
        {"a ROM label named by CALL",
         "\torg 32768\n\tcall CLS\n",
         {},
         {{"CLS", 0, "romcall", 0x0D6B}}},
        {"a number still marks the row at its address before an EQU",
         "first\tequ 32768\n\torg 32768\nhere:\tnop\n\tjp 32768\n",
         {{1, ""}, {3, "jump"}},
         {{"first", 1, "none"}, {"here", 3, "jump"}}},
        {"included file",
         "\torg 32768\n\tinclude \"" + included + "\"\n\tcall incl\n",
         {},
         {{"incl", 0, "call"}}},
    });
}

// A label set again by "=", EQU, ":=" or VAR is the label of every row
// that sets it: a jump or a call that names it marks each of those rows, as
// the help page says. Mended: only the first row was coloured, the others
// were drawn as rows the assembly left out.
TEST_F(AssemblingTest, ALabelSetAgainMarksEveryRowThatSetsIt)
{
    checktargets({
        {"= twice, named by JP between them",
         "\torg 32768\nfirst:\tnop\ntgt\t= first\n\tjp tgt\ntgt\t= 40000\n",
         {{2, ""}, {3, "jump"}, {5, "jump"}},
         {{"first", 2, "none"}, {"tgt", 3, "jump", 40000}}},
        {":= three times, named by CALL",
         "\torg 32768\nv\t:= 40000\n\tcall v\nv\t:= 40001\nv\t:= 40002\n\tret\n",
         {{2, "call"}, {4, "call"}, {5, "call"}},
         {{"v", 2, "call", 40002}}},
        {"VAR and EQU",
         "\torg 32768\nw\tvar 40000\nw\tvar 40010\n\tjp w\nen\tequ 40000\nen\tequ 40000\n\tcall en\n",
         {{2, "jump"}, {3, "jump"}, {5, "call"}, {6, "call"}},
         {{"w", 2, "jump", 40010}, {"en", 5, "call", 40000}}},
        {"set in a loop: one row, marked once",
         "\torg 32768\ncnt\t= 40000\n\tdup 3\ncnt\t= cnt + 1\n\tedup\n\tjp cnt\n",
         {{2, "jump"}, {4, "jump"}},
         {{"cnt", 2, "jump", 40003}}},
    });
}

// A row the last pass left out (an IF not taken, an ELSE after a branch
// taken, a macro's or a loop's body where its IF is not taken) defines no
// label: it is drawn plain, and a click on the label in the found labels
// window goes to the row that defines it. Mended: the left-out rows took
// the colour of the label of their name, and a click landed on the first.
TEST_F(AssemblingTest, RowsTheLastPassLeftOutAreNoTargets)
{
    checktargets({
        {"IF and ELSE",
         "FAST\tEQU 1\n"
         "\tORG 32768\n"
         "\tjp go\n"
         "\tcall work\n"
         "\tret\n"
         "\tIF FAST\n"
         "go:\tnop\n"
         "\tELSE\n"
         "go:\thalt\t; left out\n"
         "\tENDIF\n"
         "\tIF 0\n"
         "work:\tnop\t; left out\n"
         "\tENDIF\n"
         "work:\tret\n",
         {{1, ""}, {7, "jump"}, {9, ""}, {12, ""}, {14, "call"}},
         {{"FAST", 1, "none", 1}, {"go", 7, "jump", 0x8007}, {"work", 14, "call", 0x8008}}},
        {"IF in a macro",
         "\torg 32768\n"
         "\tcall entry\n"
         "\tmacro sel flag\n"
         "\tif flag\n"
         "entry:\tnop\n"
         "\tendif\n"
         "\tendm\n"
         "\tsel 0\n"
         "entry:\tret\n",
         {{5, ""}, {9, "call"}},
         {{"entry", 9, "call", 0x8003}}},
        {"IF in a loop",
         "\torg 32768\n"
         "\tjp done\n"
         "\tdup 2\n"
         "\tif 0\n"
         "done:\tnop\n"
         "\tendif\n"
         "\tnop\n"
         "\tedup\n"
         "done:\tret\n",
         {{5, ""}, {9, "jump"}},
         {{"done", 9, "jump", 0x8005}}},
    });
}

// Each label goes by its own name, wherever others share its address: the
// code that names it marks it, and its row takes its colour. A target
// written as a number marks the first label of the address. A label both
// called and jumped to is a call target, in either order; so is a row of a
// macro's body whose label one call calls and another jumps to. Mended: the
// first label of the address took every mark, and the last instruction
// decided between a call and a jump.
TEST_F(AssemblingTest, LabelsOnOneAddressTakeTheirOwnMarks)
{
    checktargets({
        {"two labels",
         "\torg 32768\n\tcall entry\n\tjp body\nentry:\nbody:\tret\n",
         {{4, "call"}, {5, "jump"}},
         {{"entry", 4, "call", 0x8006}, {"body", 5, "jump", 0x8006}}},
        {"a global label and a local one",
         "\torg 32768\n\tcall wait\n\tret\nwait:\n.loop:\thalt\n\tjr .loop\n",
         {{4, "call"}, {5, "jump"}},
         {{"wait", 4, "call", 0x8004}, {"wait.loop", 5, "jump", 0x8004}}},
        {"three labels, one only read",
         "\torg 32768\n\tjp third\n\tcall first\n\tld hl,second\nfirst:\nsecond:\nthird:\tret\n",
         {{5, "call"}, {6, ""}, {7, "jump"}},
         {{"first", 5, "call", 0x8009}, {"second", 6, "none", 0x8009}, {"third", 7, "jump", 0x8009}}},
        {"a number: the first label of the address",
         "\torg 32768\n\tcall 32772\n\tret\nfirst:\nsecond:\tret\n",
         {{4, "call"}, {5, ""}},
         {{"first", 4, "call"}, {"second", 5, "none"}}},
        {"called, then jumped to",
         "\torg 32768\n\tcall sub\n\tjp sub\nsub:\tret\n",
         {{4, "call"}},
         {{"sub", 4, "call"}}},
        {"jumped to, then called",
         "\torg 32768\n\tjp sub\n\tcall sub\nsub:\tret\n",
         {{4, "call"}},
         {{"sub", 4, "call"}}},
        {"jumped to and called in the ROM's range",
         "start:\tjr start\n\tcall start\n",
         {{1, "call"}},
         {{"start", 1, "romcall"}, {"START", 0, "none"}}},
        {"a macro's label, called by one call and jumped to by the other",
         "\torg 32768\n\tmacro go how\n.e:\tnop\n\thow .e\n\tendm\n\tgo jp\n\tgo call\n",
         {{3, "call"}},
         {}},
    });
}

TEST_F(AssemblingTest, SyntaxHelpComesFromTheAssemblersKeywordTable)
{
    auto form = start();
    QLineEdit* editor = form->grid()->celleditor();
    ASSERT_NE(editor, nullptr);
    editor->setText("nop : djnz loop");
    editor->setCursorPosition(10);
    form->ApplicationEvents1Idle();
    auto* label = form->findChild<QLabel*>("syntaxhelplabel");
    EXPECT_TRUE(label->text().startsWith("DJNZ")) << label->text().toStdString();
    EXPECT_FALSE(label->toolTip().isEmpty());
    editor->setText("frobnicate");
    form->ApplicationEvents1Idle();
    EXPECT_EQ(label->text(), "");
}

TEST_F(AssemblingTest, DisplayOutputReachesItsWindow)
{
    auto form = start();
    type(*form, {{"", "display \"hello\""}, {"", "nop"}});
    ASSERT_TRUE(form->assemblesource(""));
    auto* list = form->findChild<QListWidget*>("DisplayList");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "hello");
    EXPECT_TRUE(form->DisplayWindowAction->isChecked());
    // A file to run that is not there has no program to run it.
    form->executefile(files.file("missing.tap"));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "No valid application found!\r\nNo program is associated with \"" +
                                                  files.file("missing.tap") +
                                                  "\", and the options (Applications) name none for it.");
    std::string path = "unchanged";
    form->getapppath(files.file("missing.tap"), ap_folder, path);
    EXPECT_EQ(path, "");
}

// A fixed sweep over every opcode page and pseudo-random machine code: what
// a binary file holds comes back byte for byte.
std::string machinecode()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
        bytes += "\x01\x02\x03";
    }
    for (char prefix : {'\xCB', '\xED', '\xDD', '\xFD'})
        for (int i = 0; i < 256; ++i) {
            bytes += prefix;
            if (prefix == '\xDD' || prefix == '\xFD')
                bytes += (i & 1) ? '\xCB' : static_cast<char>(i);
            bytes += static_cast<char>(i);
            bytes += "\x05\x06";
        }
    std::mt19937 random(20260101);
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>(random() & 0xFF);
    return bytes;
}

TEST_F(AssemblingTest, ABinaryOpenedAndSavedAsSourceReassemblesToTheSameBytes)
{
    const std::string code = machinecode();
    const std::string binary = writefile("game.bin", code);
    auto form = start(romlabels);
    form->openfile(binary);
    EXPECT_EQ(form->documentname(), files.file("game.asm"));
    EXPECT_EQ(form->lastusedfiles().front(), binary);
    EXPECT_TRUE(form->model().assembled());
    EXPECT_FALSE(form->model().modified());
    EXPECT_EQ(form->model().allbytes(), code);
    EXPECT_EQ(form->model().cell(1, sc_address), "0");
    EXPECT_EQ(form->model().row(1).commands.front(), markerchanged);

    // Save: the name was made from the binary and no such file exists yet.
    form->model().setmodified(true);
    ASSERT_TRUE(form->savefile());
    EXPECT_TRUE(recorded.sink.questions.empty());
    const std::string source = readfile(files.file("game.asm"));
    ASSERT_FALSE(source.empty());

    // A fresh window reads the source and assembles it to the binary's bytes.
    auto second = start(romlabels);
    second->openfile(files.file("game.asm"));
    EXPECT_FALSE(second->model().assembled());
    EXPECT_EQ(second->model().allbytes(), "");
    const bool assembled = second->assemblesource(second->documentname());
    auto* errors = second->findChild<QListWidget*>("ErrorMessagesList");
    ASSERT_TRUE(assembled) << (errors->count() ? errors->item(0)->text().toStdString() : std::string());
    const std::string again = second->model().allbytes();
    ASSERT_EQ(again.size(), code.size());
    size_t mismatch = 0;
    while (mismatch < code.size() && again[mismatch] == code[mismatch])
        ++mismatch;
    std::string where;
    for (int line = 1; line <= second->model().getlinecount() && mismatch < code.size(); ++line)
        if (second->model().row(line).address >= 0 && second->model().row(line).address <= int(mismatch) &&
            second->model().row(line).address + int(second->model().row(line).bytes.size()) > int(mismatch))
            where = second->model().row(line).commands;
    EXPECT_EQ(mismatch, code.size()) << "first differing byte, in " << where;
}

TEST_F(AssemblingTest, SavingUnderANameMadeFromABinaryAsksBeforeOverwriting)
{
    const std::string other = writefile("tool.asm", "; hand-written source, not the binary's\n");
    const std::string binary = writefile("tool.bin", "\x3E\x05\xC9");
    auto form = start();
    form->openfile(binary);
    form->model().setmodified(true);
    // The derived name holds a file that was never loaded: the user is asked.
    recorded.sink.answers = {qa_no};
    EXPECT_FALSE(form->savefile());
    ASSERT_EQ(recorded.sink.questions.size(), 1u);
    EXPECT_EQ(recorded.sink.questions[0], "File already exists. Overwrite it?");
    EXPECT_EQ(readfile(other), "; hand-written source, not the binary's\n");
    recorded.sink.answers = {qa_yes};
    EXPECT_TRUE(form->savefile());
    EXPECT_NE(readfile(other).find("LD A,5"), std::string::npos);
    // Once saved, the name is the document's own: no more questions.
    form->model().setmodified(true);
    EXPECT_TRUE(form->savefile());
    EXPECT_EQ(recorded.sink.questions.size(), 2u);
}

TEST_F(AssemblingTest, BlocksLoadWithTheirStartLine)
{
    auto form = start();
    struct Case {
        int viewmode;
        const char* startline;
        const char* first;
    } cases[] = {{1, "BLOCKSTART 8000h", "LD A,05h"}, {0, "BLOCKSTART 32768", "LD A,5"}};
    for (const Case& c : cases) {
        form->model().setviewmode(c.viewmode);
        ASSERT_TRUE(form->loaddatablock(true, std::string("\x3E\x05\xC9", 3), 32768));
        EXPECT_EQ(form->model().cell(1, sc_commands), c.startline);
        EXPECT_EQ(form->model().cell(1, sc_address), "");
        // Block rows carry no marker and show their T-states.
        EXPECT_EQ(form->model().cell(2, sc_commands), c.first);
        EXPECT_EQ(form->model().cell(2, sc_address), "32768");
        EXPECT_EQ(form->model().cell(2, sc_ts), "7");
        EXPECT_EQ(form->model().cell(3, sc_lengths), "1");
        EXPECT_TRUE(form->model().assembled());
        EXPECT_EQ(form->startaddress(), 32768);
        EXPECT_FALSE(form->model().modified());
        // The start line is a directive: the block assembles back to its bytes at its address.
        ASSERT_TRUE(form->assemblesource(""));
        EXPECT_EQ(form->model().allbytes(), std::string("\x3E\x05\xC9", 3));
        EXPECT_EQ(form->startaddress(), 32768);
    }
}

TEST_F(AssemblingTest, MirrorOpcodesStayDataSoTheBytesComeBack)
{
    auto form = start();
    // ED 4C does what NEG does, but NEG assembles to ED 44.
    form->insertfile(writefile("mirror.bin", std::string("\xED\x4C\xED\x44", 4)));
    EXPECT_EQ(form->model().cell(1, sc_commands), "\x06" "DEFB 237,76");
    EXPECT_EQ(form->model().cell(1, sc_comments), "NEG");
    EXPECT_EQ(form->model().cell(2, sc_commands), "\x06NEG");
    ASSERT_TRUE(form->assemblesource(""));
    EXPECT_EQ(form->model().allbytes(), std::string("\xED\x4C\xED\x44", 4));
}

TEST_F(AssemblingTest, InsertingABinaryFileDisassemblesItAtTheCurrentRow)
{
    auto form = start();
    type(*form, {{"", "nop"}, {"", "halt"}});
    form->model().setmodified(false);
    form->grid()->gotocell(2, sc_commands);
    form->insertfile(writefile("part.bin", "\xAF\xC9"));
    EXPECT_EQ(form->model().cell(1, sc_commands), "\x06nop");
    EXPECT_EQ(form->model().cell(2, sc_commands), "\x06XOR A");
    EXPECT_EQ(form->model().cell(3, sc_commands), "\x06RET");
    EXPECT_EQ(form->model().cell(4, sc_commands), "\x06halt");
    EXPECT_TRUE(form->model().modified());
}

TEST_F(AssemblingTest, EditedBytesOfARowBecomeItsInstructions)
{
    auto form = start();
    type(*form, {{"here", "nop"}, {"", "halt"}});
    ASSERT_TRUE(form->assemblesource(""));
    form->model().setcell(1, sc_comments, "kept");
    form->model().setmodified(false);
    std::string shown;
    form->OnEditByteString = [&](const std::string& caption, std::string& bytes, int) {
        EXPECT_EQ(caption, "Edit bytes ...");
        shown = bytes;
        bytes = std::string("\x3E\x05\xC9", 3);
        return true;
    };
    form->grid()->gotocell(1, sc_bytes);
    form->bytesbuttonClick();
    EXPECT_EQ(shown, std::string(1, '\0'));
    EXPECT_EQ(form->model().cell(1, sc_commands), "\x06LD A,5");
    EXPECT_EQ(form->model().cell(1, sc_labels), "here"); // label and comment stay
    EXPECT_EQ(form->model().cell(1, sc_comments), "kept");
    EXPECT_EQ(form->model().cell(1, sc_address), "");
    EXPECT_EQ(form->model().cell(1, sc_bytes), "\x3E\x05");
    EXPECT_EQ(form->model().cell(2, sc_commands), "\x06RET");
    EXPECT_EQ(form->model().cell(3, sc_commands), "halt");
    EXPECT_TRUE(form->model().modified());
    EXPECT_FALSE(form->model().assembled());
    // Unchanged bytes change nothing.
    form->OnEditByteString = [](const std::string&, std::string&, int) { return false; };
    form->grid()->gotocell(3, sc_bytes);
    form->bytesbuttonClick();
    EXPECT_EQ(form->model().cell(3, sc_commands), "halt");
}

// Bytes given to "Edit bytes" or "Insert code from file" mean those bytes
// where the rows stand. Mended: both disassembled from address 0 with the
// ROM labels loaded, so a JR or DJNZ whose target counted from 0 was a ROM
// label took its name ("10 FE" became "DJNZ START", "18 0E" "JR PRINT_A_1")
// and, placed at BLOCKSTART 40000, gave "Too far relative jump", the
// question about absolute jumps, and other bytes.
struct Trowsplace {
    bool insert;          // "Insert code from file", else "Edit bytes"
    int32_t address;      // where the source puts the rows
    bool assembledbefore; // the source assembled before the rows came
};

std::string rowsplacename(const Trowsplace& place)
{
    return std::string(place.insert ? "Insert" : "EditBytes") + "At" + std::to_string(place.address) +
           (place.assembledbefore ? "Assembled" : "");
}

void PrintTo(const Trowsplace& place, std::ostream* out) { *out << rowsplacename(place); }

std::vector<Trowsplace> rowsplaces()
{
    std::vector<Trowsplace> list;
    for (const int32_t address : {40000, 0, 23755, 60000})
        for (const bool insert : {false, true})
            for (const bool assembled : {false, true})
                list.push_back({insert, address, assembled});
    return list;
}

class RowsFromBytes : public AssemblingTest, public ::testing::WithParamInterface<Trowsplace> {
protected:
    struct Tblock {
        std::string what, bytes;
    };
    // Every two-byte DJNZ, JR and JR cc with every displacement; each of
    // their opcodes alone, cut off by the end of the bytes; code blocks
    // made by pasmo and BASIC programs made by zmakebas.
    std::vector<Tblock> blocks()
    {
        std::vector<Tblock> list;
        const std::string opcodes = "\x10\x18\x20\x28\x30\x38";
        std::string relative;
        for (const char opcode : opcodes)
            for (int d = 0; d < 256; ++d) {
                relative += opcode;
                relative += static_cast<char>(d);
            }
        list.push_back({"every DJNZ, JR and JR cc", relative});
        for (const char opcode : opcodes)
            list.push_back({"opcode " + hexbyte(opcode) + " alone", std::string(1, opcode)});
        // The issue's own: DJNZ $, JR +14 and DJNZ +54 at 0 are ROM labels.
        list.push_back({"targets at ROM labels from 0", std::string("\x10\xFE\x18\x0E\x10\x36", 6)});
        const std::vector<std::pair<std::string, std::string>> sources = {
            {"pasmo: nested loops",
             "\torg 40000\nstart:\tld b,8\nouter:\tpush bc\n\tld hl,16384\n\tld b,0\ninner:\tld (hl),a\n"
             "\tinc hl\n\tdjnz inner\n\tpop bc\n\tdjnz outer\n\tjr nz,start\n\tjr z,done\n\tcall 3435\n"
             "\tjp start\ndone:\tret\n"},
            {"pasmo: forward and back across data",
             "\torg 40000\n\tjr skip\ntable:\tdefb 10h,0FEh,18h,0Eh,10h,36h,20h,80h,38h,7Fh\nskip:\tld a,2\n"
             "\tcall 5633\nagain:\tld a,(ix+5)\n\trst 16\n\tdec a\n\tjr nc,again\n\tjr c,far\n\tdefs 100\n"
             "far:\tld de,table\n\tdjnz far\n\tret\n"},
            {"pasmo: a loop at the top of its range",
             "\torg 40000\ntop:\tdefs 120\n\tjr top\n\tdjnz top\nlast:\tjr last\n\tdefb 18h\n"},
        };
        // A block a tool makes from a text: the bytes of the file it writes
        // ("in" and "out" in the command stand for the two files).
        auto made = [this, &list](const std::string& what, const std::string& text,
                                  std::vector<std::string> command) {
            if (!toolavailable(command[0])) {
                ADD_FAILURE() << command[0] << " is not installed";
                return;
            }
            for (std::string& argument : command)
                if (argument == "in" || argument == "out")
                    argument = argument == "in" ? writefile("block.txt", text) : files.file("block.out");
            std::string error, bytes;
            EXPECT_EQ(runtool(command, {}, nullptr, &error), 0) << what << ": " << error;
            EXPECT_TRUE(readwholefile(files.file("block.out"), bytes)) << what;
            list.push_back({what, bytes});
        };
        for (const auto& [what, source] : sources)
            made(what, source, {"pasmo", "in", "out"});
        const std::vector<std::pair<std::string, std::string>> programs = {
            {"zmakebas: a loop", "10 REM a loop\n20 FOR i=1 TO 10: PRINT AT i,i*2;\"x\": NEXT i\n30 GO TO 10\n"},
            {"zmakebas: numbers and a call",
             "10 CLEAR 39999\n20 POKE 23692,255: LET a=USR 40000\n30 PRINT 3.14159;1E10;-32768;65535\n"
             "40 DATA 16,254,24,14,16,54\n50 RANDOMIZE USR 40000: STOP\n"},
        };
        for (const auto& [what, program] : programs)
            made(what, program, {"zmakebas", "-r", "-o", "out", "in"});
        return list;
    }
    static std::string hexbyte(char byte)
    {
        static const char digits[] = "0123456789ABCDEF";
        const auto b = static_cast<unsigned char>(byte);
        return {digits[b >> 4], digits[b & 15]};
    }
};

// Each block given as the bytes of the row after the BLOCKSTART, or
// inserted there from a binary file, into a source assembled before or
// not: the rows assemble at their address without a message or a
// question, and give the block's bytes back, each row its own.
TEST_P(RowsFromBytes, AssembleBackToTheirBytesWhereTheyStand)
{
    const Trowsplace place = GetParam();
    const std::vector<Tblock> list = blocks();
    for (const Tblock& block : list) {
        SCOPED_TRACE(block.what);
        auto form = start(romlabels);
        form->openfile(writefile("place.asm", "\tBLOCKSTART " + std::to_string(place.address) + "\n\tnop\n\tret\n"));
        if (place.assembledbefore) {
            ASSERT_TRUE(form->assemblesource(""));
        }
        if (place.insert) {
            form->grid()->gotocell(2, sc_commands);
            form->insertfile(writefile("code.bin", block.bytes));
        } else {
            form->OnEditByteString = [&block](const std::string&, std::string& bytes, int) {
                bytes = block.bytes;
                return true;
            };
            form->grid()->gotocell(2, sc_bytes);
            form->bytesbuttonClick();
        }
        // The rows as they were made: their bytes in order, from row 2.
        std::vector<std::string> made;
        std::string all;
        for (int line = 2; all.size() < block.bytes.size() && line <= form->model().getlinecount(); ++line) {
            made.push_back(form->model().row(line).bytes);
            all += made.back();
        }
        ASSERT_EQ(all, block.bytes);
        ASSERT_TRUE(recorded.sink.messages.empty()) << recorded.sink.messages[0].text;
        const bool assembled = form->assemblesource("");
        auto* errors = form->findChild<QListWidget*>("ErrorMessagesList");
        EXPECT_TRUE(assembled) << (errors->count() ? errors->item(0)->text().toStdString() : std::string());
        EXPECT_TRUE(recorded.sink.questions.empty()) << recorded.sink.questions[0];
        const std::string tail = place.insert ? std::string("\0\xC9", 2) : std::string("\xC9");
        const std::string expected = block.bytes + tail, again = form->model().allbytes();
        size_t same = 0;
        while (same < expected.size() && same < again.size() && expected[same] == again[same])
            ++same;
        EXPECT_TRUE(same == expected.size() && again.size() == expected.size())
            << again.size() << " bytes for " << expected.size() << ", the first other at offset " << same;
        int failures = 0;
        for (size_t k = 0; k < made.size() && failures < 5; ++k) {
            const int line = static_cast<int>(k) + 2;
            if (form->model().row(line).bytes != made[k]) {
                ++failures;
                ADD_FAILURE() << "row " << line << " \"" << form->model().displaytext(line, sc_commands)
                              << "\" gives other bytes than its own";
            }
        }
        recorded.sink.messages.clear();
        recorded.sink.questions.clear();
    }
}

// The labels of the source move with its rows; the bytes a user gives do
// not: a target that is a label of the source is written as its number, one
// in the ROM by the ROM's name. Mended: the row took the name of the label
// the last run left at the value, and once the edited row grew, that label
// stood elsewhere and the CALL went there.
TEST_F(AssemblingTest, EditedBytesNameOnlyWhatCannotMove)
{
    auto form = start(romlabels);
    form->openfile(writefile("moving.asm", "\tBLOCKSTART 40000\n\tnop\nsub:\tret\n"));
    ASSERT_TRUE(form->assemblesource(""));
    const std::string bytes("\xCD\x41\x9C\xCD\x6B\x0D\x00", 7); // CALL 40001, CALL CLS, NOP
    form->OnEditByteString = [&bytes](const std::string&, std::string& edited, int) {
        edited = bytes;
        return true;
    };
    form->grid()->gotocell(2, sc_bytes);
    form->bytesbuttonClick();
    EXPECT_EQ(form->model().displaytext(2, sc_commands), "CALL 40001");
    EXPECT_EQ(form->model().displaytext(3, sc_commands), "CALL CLS");
    ASSERT_TRUE(form->assemblesource(""));
    EXPECT_EQ(form->model().allbytes(), bytes + "\xC9");
}

INSTANTIATE_TEST_SUITE_P(Places, RowsFromBytes, ::testing::ValuesIn(rowsplaces()),
                         [](const ::testing::TestParamInfo<Trowsplace>& info) { return rowsplacename(info.param); });

// A progress display that lets a test act in the middle of a run, as the
// event loop does while the progress window is up.
class TSteppingProgress final : public TProgress {
public:
    std::function<void()> OnStep;
    void start(const std::string&, int64_t, bool) override {}
    void set(int64_t) override
    {
        if (OnStep)
            OnStep();
    }
    void stop() override {}
    bool userbreak() const override { return false; }
};

TEST_F(AssemblingTest, WhileARunIsUnderWayTheGridStaysStill)
{
    auto form = start();
    type(*form, {{"", "ld a,1"}, {"", "ld b,2"}, {"", "ret"}});
    const std::string other = writefile("other.asm", " halt\n");
    form->model().setmodified(false);
    TSteppingProgress stepping;
    TProgress* previous = installprogress(&stepping);
    int steps = 0;
    bool enabledduringrun = false;
    const int rows = form->model().getlinecount();
    stepping.OnStep = [&] {
        ++steps;
        enabledduringrun |= form->grid()->isEnabled() || form->AssembleAction->isEnabled() ||
                            form->EditPasteAction->isEnabled();
        // Input and the idle handler arrive while the assembler holds the rows.
        form->model().setcurrent(1, sc_commands);
        form->ApplicationEvents1Idle();
        form->updateactions();
        form->dropfiles({QUrl::fromLocalFile(QString::fromStdString(other))});
        EXPECT_FALSE(form->assemblesource("")); // no second run inside the first
        EXPECT_EQ(form->model().getlinecount(), rows);
    };
    const bool result = form->assemblesource("");
    installprogress(previous);
    EXPECT_TRUE(result);
    ASSERT_GT(steps, 0);
    EXPECT_FALSE(enabledduringrun);
    // The dropped file was opened once the run had ended.
    EXPECT_EQ(form->documentname(), other);
    EXPECT_EQ(form->model().cell(1, sc_commands), "\x06halt");
    EXPECT_TRUE(form->grid()->isEnabled());
    EXPECT_TRUE(form->AssembleAction->isEnabled());
    EXPECT_TRUE(form->InsertLineAction->isEnabled());
    EXPECT_TRUE(form->FileNewAction->isEnabled());
}

// A run the user stops keeps every row as the last whole run left it: its
// address, bytes, text and colours (the call and jump targets). Mended: the
// rows took their colours from the label table the stopped run had only
// begun to fill, so every target lost its colour. They keep them also when
// the view mode or the found labels' order changes afterwards, and the run
// after gives them again.
TEST_F(AssemblingTest, AStoppedRunKeepsEveryRowsColours)
{
    // A display whose stop button is pressed at its set number "at" (never
    // when negative); counts its sets.
    class Tstoppingprogress final : public TProgress {
    public:
        int at = -1, sets = 0;
        void start(const std::string&, int64_t, bool) override { sets = 0; }
        void set(int64_t) override { ++sets; }
        void stop() override {}
        bool userbreak() const override { return at >= 0 && sets >= at; }
    };
    // Each row's label the target of the row before it: called after even
    // rows, jumped to after odd ones, to the end of the source.
    std::string source = "\torg 32768\n";
    const int n = 600;
    for (int k = 0; k < n; ++k)
        source += "l" + std::to_string(k) + ":\t" + (k % 2 ? "jp l" : "call l") + std::to_string(k + 1) + "\n";
    source += "l" + std::to_string(n) + ":\tret\n";
    auto form = start();
    form->openfile(writefile("targets.asm", source));
    Tstoppingprogress display;
    TProgress* previous = installprogress(&display);
    ASSERT_TRUE(form->assemblesource(""));
    const int total = display.sets;
    ASSERT_GT(total, 10);
    const int away = form->model().getlinecount();
    form->grid()->gotocell(away, sc_bytes);
    struct Trow {
        std::string address, bytes, commands;
        QVariant labels, commands_, comments, font;
    };
    auto rows = [&form] {
        std::vector<Trow> out;
        for (int line = 1; line <= form->model().getlinecount(); ++line) {
            auto at = [&](int column, int role) { return form->model().index(line - 1, column).data(role); };
            out.push_back({form->model().cell(line, sc_address), form->model().cell(line, sc_bytes),
                           form->model().cell(line, sc_commands), at(sc_labels, Qt::BackgroundRole),
                           at(sc_commands, Qt::BackgroundRole), at(sc_comments, Qt::BackgroundRole),
                           at(sc_labels, Qt::FontRole)});
        }
        return out;
    };
    const std::vector<Trow> before = rows();
    // The rows of the whole run: l1 called (cyan), l2 jumped to (yellow).
    ASSERT_GE(before.size(), static_cast<size_t>(n + 2));
    EXPECT_EQ(before[2].labels.value<QColor>(), QColor(Qt::cyan));
    EXPECT_EQ(before[3].labels.value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(before[static_cast<size_t>(n + 1)].comments.value<QColor>(), QColor(Qt::yellow));
    EXPECT_FALSE(before[1].labels.isValid()); // l0: no target
    auto same = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::vector<Trow> now = rows();
        ASSERT_EQ(now.size(), before.size());
        // The first row that differs is told.
        for (size_t i = 0; i < now.size(); ++i) {
            const Trow &a = now[i], &b = before[i];
            if (a.address == b.address && a.bytes == b.bytes && a.commands == b.commands && a.labels == b.labels &&
                a.commands_ == b.commands_ && a.comments == b.comments && a.font == b.font)
                continue;
            EXPECT_EQ(a.address, b.address) << "row " << i + 1;
            EXPECT_EQ(a.bytes, b.bytes) << "row " << i + 1;
            EXPECT_EQ(a.commands, b.commands) << "row " << i + 1;
            EXPECT_EQ(a.labels, b.labels) << "row " << i + 1;
            EXPECT_EQ(a.commands_, b.commands_) << "row " << i + 1;
            EXPECT_EQ(a.comments, b.comments) << "row " << i + 1;
            EXPECT_EQ(a.font, b.font) << "row " << i + 1;
            break;
        }
    };
    auto* errors = form->findChild<QListWidget*>("ErrorMessagesList");
    ASSERT_NE(errors, nullptr);
    // Stopped at once, in each third of the passes and in the last step.
    for (const int at : {1, total / 3, 2 * total / 3, total - 1}) {
        SCOPED_TRACE(at);
        display.at = at;
        EXPECT_FALSE(form->assemblesource(""));
        display.at = -1;
        ASSERT_EQ(errors->count(), 1);
        EXPECT_EQ(errors->item(0)->text(), "Assembling interrupted by user!");
        form->grid()->gotocell(away, sc_bytes);
        same("after the stop");
        form->HexAction->trigger();
        form->HexAction->trigger();
        form->FoundLabelsListViewColumnClick(1);
        form->grid()->gotocell(away, sc_bytes);
        same("after the view mode and the order changed");
    }
    // A whole run again gives the same rows.
    ASSERT_TRUE(form->assemblesource(""));
    form->grid()->gotocell(away, sc_bytes);
    same("after a whole run");
    installprogress(previous);
}

TEST_F(AssemblingTest, WhatBreaksARunOffIsToldAndTheSourceKept)
{
    // Whatever a run throws, from any depth, ends the run and never the
    // program: told in the error list, the rows as they were (with the
    // colours the last whole run gave them), the window ready for the next
    // run.
    struct Tcase {
        const char* what;
        std::function<void()> fault;
        std::string told;
    };
    const std::vector<Tcase> cases = {
        {"a standard exception", [] { throw std::out_of_range("bitset::set"); }, "(bitset::set)"},
        {"memory", [] { throw std::bad_alloc(); }, "(std::bad_alloc)"},
        {"anything else", [] { throw 42; }, "(unknown)"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = start();
        type(*form, {{"start", "ld a,1"}, {"", "dup 3"}, {"", "nop"}, {"", "edup"}, {"", "jp start"}});
        ASSERT_TRUE(form->assemblesource(""));
        const QVariant target = form->model().index(0, sc_labels).data(Qt::BackgroundRole);
        ASSERT_EQ(target.value<QColor>(), QColor(Qt::yellow));  // jumped to
        const std::string loop = form->model().cell(2, sc_commands);
        ASSERT_NE(loop.find("dup 3"), std::string::npos);
        TSteppingProgress stepping;
        TProgress* previous = installprogress(&stepping);
        stepping.OnStep = c.fault;
        const bool result = form->assemblesource("");
        installprogress(previous);
        EXPECT_FALSE(result);
        auto* errors = form->findChild<QListWidget*>("ErrorMessagesList");
        ASSERT_EQ(errors->count(), 1);
        EXPECT_EQ(errors->item(0)->text().toStdString(),
                  mainmessage(mm_assemblybroken, {c.told.substr(1, c.told.size() - 2)}));
        EXPECT_FALSE(form->model().assembled());
        EXPECT_EQ(form->model().cell(1, sc_labels), "start");
        EXPECT_EQ(form->model().index(0, sc_labels).data(Qt::BackgroundRole), target);
        EXPECT_EQ(form->model().cell(2, sc_commands), loop);
        EXPECT_TRUE(form->AssembleAction->isEnabled());
        EXPECT_TRUE(form->grid()->isEnabled());
        // The next run goes through.
        EXPECT_TRUE(form->assemblesource(""));
        EXPECT_EQ(form->model().cell(1, sc_bytes), "\x3E\x01");
    }
}

TEST_F(AssemblingTest, DropboxImportExportAndDelete)
{
    auto form = start();
    const std::string data = writefile("level1.dat", "value equ 7\n");
    form->OnChooseImportFile = [&] { return data; };
    form->ImportFileAction->trigger();
    auto* view = form->findChild<QTreeWidget*>("FileDropBox");
    ASSERT_EQ(view->topLevelItemCount(), 1);
    EXPECT_EQ(view->topLevelItem(0)->text(0), "level1.dat");
    EXPECT_EQ(view->topLevelItem(0)->text(1), "12");
    EXPECT_TRUE(form->FileDropBoxWindowAction->isChecked());
    EXPECT_FALSE(form->ExportFileAction->isEnabled()); // nothing selected yet
    view->setCurrentItem(view->topLevelItem(0));
    EXPECT_TRUE(form->ExportFileAction->isEnabled());
    std::string suggested;
    form->OnChooseExportFile = [&](const std::string& name) {
        suggested = name;
        return files.file("copy.dat");
    };
    form->ExportFileAction->trigger();
    EXPECT_EQ(suggested, "level1.dat");
    EXPECT_EQ(readfile(files.file("copy.dat")), "value equ 7\n");

    // A source includes the dropbox file by its bare name.
    type(*form, {{"", "include \"level1.dat\""}, {"", "ld a,value"}});
    const bool assembled = form->assemblesource("");
    auto* errors = form->findChild<QListWidget*>("ErrorMessagesList");
    ASSERT_TRUE(assembled) << (errors->count() ? errors->item(0)->text().toStdString() : std::string());
    EXPECT_EQ(form->model().allbytes(), "\x3E\x07");

    // Edited in place.
    form->OnEditByteString = [](const std::string&, std::string& bytes, int) {
        bytes = "value equ 9\n";
        return true;
    };
    EXPECT_TRUE(form->EditFileAction->isEnabled());
    form->EditFileAction->trigger();
    EXPECT_EQ(view->topLevelItem(0)->text(1), "12");
    ASSERT_TRUE(form->assemblesource(""));
    EXPECT_EQ(form->model().allbytes(), "\x3E\x09");

    recorded.sink.answers = {qa_cancel, qa_yes};
    form->DeleteDropboxFileAction->trigger();
    EXPECT_EQ(view->topLevelItemCount(), 1);
    form->DeleteDropboxFileAction->trigger();
    EXPECT_EQ(view->topLevelItemCount(), 0);
    EXPECT_EQ(recorded.sink.questions, (std::vector<std::string>{"Are you sure?", "Are you sure?"}));
}

} // namespace

// A new document kept the old document's labels in the found-labels window.
TEST_F(AssemblingTest, NewDocumentEmptiesTheFoundLabels)
{
    auto form = start();
    type(*form, {{"start", "nop"}, {"", "jr start"}});
    ASSERT_TRUE(form->assemblesource(""));
    QTreeView* view = foundlabels(*form);
    ASSERT_TRUE(column(view, 1).contains("start"));
    form->model().setmodified(false);
    form->FileNewAction->trigger();
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(form->labels().count(), 0);
}

// A label defined twice: the second row is marked as a row in error.
TEST_F(AssemblingTest, DuplicateLabelRowIsAnErrorRow)
{
    auto form = start();
    type(*form, {{"here", "nop"}, {"here", "nop"}});
    EXPECT_FALSE(form->assemblesource(""));
    EXPECT_NE(form->model().row(1).commands.front(), markererror);
    EXPECT_EQ(form->model().row(2).commands.front(), markererror);
}

// Labels set more than once in a pass, typed into the grid and assembled
// as the editor does it (bytes taken over from earlier passes): every row
// reads the value the label's last assignment before it gave. The bytes of
// all rows, written out by hand.
TEST_F(AssemblingTest, LabelsSetAgainGiveTheirBytesInTheGrid)
{
    using Trows = std::vector<std::pair<std::string, std::string>>;
    const std::vector<std::pair<Trows, std::string>> cases = {
        {{{"x", "= 1"}, {"", "db x"}, {"x", "= 2"}}, "\x01"},
        {{{"base", "= 4000h"}, {"", "ld hl,base"}, {"base", "= base + 20h"}, {"", "ld de,base"}},
         std::string("\x21\x00\x40\x11\x20\x40", 6)},
        {{{"cnt", "= 0"}, {"", "DUP 3"}, {"", "db cnt"}, {"cnt", "= cnt+1"}, {"", "EDUP"}}, std::string("\0\1\2", 3)},
        {{{"cnt", "= 0"}, {"", "DUP 2"}, {"", "DUP 3"}, {"", "db cnt"}, {"cnt", "= cnt+1"}, {"", "EDUP"}, {"", "EDUP"}},
         std::string("\0\1\2\3\4\5", 6)},
        {{{"x", "= 0"}, {"", "IF x == 0"}, {"", "nop"}, {"", "ENDIF"}, {"x", "= 1"}, {"lbl", "jp lbl"}},
         std::string("\x00\xC3\x01\x00", 4)},
        {{{"cnt", "= 0"}, {"", "WHILE cnt < 100"}, {"", "nop"}, {"cnt", "= cnt+1"}, {"", "ENDW"}, {"", "ld a,cnt"}},
         std::string(100, '\0') + "\x3E\x64"},
    };
    for (const auto& [rows, bytes] : cases) {
        SCOPED_TRACE(rows[0].first + " " + rows[0].second + " / " + rows[1].second);
        auto form = start();
        type(*form, rows);
        EXPECT_TRUE(form->assemblesource(""));
        std::string all;
        for (int line = 1; line <= form->model().getlinecount(); ++line)
            all += form->model().cell(line, sc_bytes);
        EXPECT_EQ(all, bytes);
        EXPECT_TRUE(recorded.sink.messages.empty());
    }
}

// Warnings go to the error list beside the errors, fail nothing, and a
// wrap's line is one click away; a label's name reads as typed (ä, ß), not
// as its Windows-1252 bytes.
TEST_F(AssemblingTest, WarningsAndNamesInTheErrorList)
{
    auto form = start();
    type(*form, {{"", "ld a,b2"}, {"b2", "equ b1+1"}, {"b1", "equ b0+1"}, {"b0", "equ 5"}, {"", "org 0FFFFh"},
                 {"", "dw 1"}});
    EXPECT_TRUE(form->assemblesource(""));
    EXPECT_TRUE(form->model().assembled());
    auto* list = form->findChild<QListWidget*>("ErrorMessagesList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text().toStdString(), "Warning in line 6: the address runs past FFFFh and wraps to 0000h!");
    EXPECT_EQ(list->item(1)->text().toStdString(),
              "Warning: label \"b2\" has another value in the last pass (7 (0007h)) than in the pass before (4 (0004h))!");
    form->grid()->gotocell(1, sc_commands);
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(form->model().currentline(), 6);

    // The grid keeps text in Windows-1252 (the keyboard of the offscreen
    // platform types ASCII only).
    auto named = start();
    type(*named, {{"", "nop"}, {"", "nop"}});
    named->model().validatecell(1, sc_labels, "gr\xF6\xDF" "e");
    named->model().validatecell(2, sc_labels, "gr\xF6\xDF" "e");
    EXPECT_FALSE(named->assemblesource(""));
    auto* errors = named->findChild<QListWidget*>("ErrorMessagesList");
    ASSERT_EQ(errors->count(), 1);
    EXPECT_EQ(errors->item(0)->text(), QString::fromUtf8("Duplicate label \"gr\xC3\xB6\xC3\x9F" "e\" in line 2 !"));
}
