// The main window driven as a user drives it, on the offscreen platform:
// start-up with its command line and settings, typing into the grid, paste,
// files opened and saved (encodings, safe writes), closing with the save
// question, and the settings that survive a restart.
#include "blockwindows/filewindow/filelistform.h"
#include "common/cp1252.h"
#include "common/memorystream.h"
#include "controls/pathtext.h"
#include "platform/saferegistry.h"
#include "platform/system.h"
#include "shell/mainform.h"
#include "shell/sourcegridview.h"
#include "mainformfixture.h"
#include "support/helprecorder.h"
#include "support/screenfit.h"
#include "support/testsupport.h"
#include "uibase/apphelpers.h"
#include "uibase/textbridge.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <QDir>
#include <QFile>

#include <csignal>
#include <functional>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

class MainformTest : public TMainformFixture {
protected:
    template <class T> T* find(Tmainform& form, const char* name) { return form.findChild<T*>(name); }
    QString label(Tmainform& form, const char* name) { return find<QLabel>(form, name)->text(); }
    QString pathlabel(Tmainform& form) { return pathtoqstring(find<TPathText>(form, "PathLabel")->Caption()); }
};

TEST_F(MainformTest, StartsWithAnEmptyDocumentOfTwoRows)
{
    auto form = start();
    EXPECT_EQ(form->objectName(), "mainform");
    EXPECT_EQ(form->windowTitle(), "Tamsel    ");
    EXPECT_EQ(form->model().getlinecount(), 2);
    EXPECT_EQ(form->model().currentcolumn(), sc_commands);
    EXPECT_EQ(label(*form, "XYInfoLabel"), "line 1");
    EXPECT_EQ(label(*form, "ModifiedInfoLabel"), "");
    EXPECT_EQ(form->applicationmode(), am_normal);
    EXPECT_FALSE(form->FileSaveAction->isEnabled());
    EXPECT_TRUE(form->grid()->celleditor() != nullptr); // editing is kept on
    // Creation widths, the TS column hidden.
    const int widths[] = {50, 100, 100, 0, 120, 100, 200, 150};
    for (int c = 0; c < sc_count; ++c)
        EXPECT_EQ(form->grid()->columnwidth(c), widths[c]) << c;
    EXPECT_TRUE(form->lastusedfiles().empty());
    EXPECT_EQ(form->romlabelsfile(), programfolder() + "ZX-Spectrum ROM labels.asm");
}

TEST_F(MainformTest, TypingIntoTheGridMarksRowsAndGrowsTheGrid)
{
    auto form = start();
    QLineEdit* editor = form->grid()->celleditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "ld   a,1");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(form->model().cell(1, sc_commands), "\x06ld a,1");
    EXPECT_EQ(form->model().currentline(), 2);
    EXPECT_TRUE(form->model().modified());
    EXPECT_EQ(label(*form, "ModifiedInfoLabel"), "modified");
    form->ApplicationEvents1Idle();
    EXPECT_EQ(form->model().getlinecount(), 3);
    EXPECT_TRUE(form->FileSaveAction->isEnabled());

    // A label with two colons, typed into the Labels column.
    form->grid()->gotocell(1, sc_labels);
    form->grid()->editingpending = true;
    form->ApplicationEvents1Idle();
    editor = form->grid()->celleditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "start::");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(form->model().cell(1, sc_labels), "start");
}

TEST_F(MainformTest, SaveWorksWhileACellIsBeingTyped)
{
    // Mended: "Save file" stayed disabled until the typed cell was left, so
    // Ctrl+S in the middle of typing saved nothing.
    std::string file = writefile("typed.asm", " nop\n");
    auto form = start({file});
    EXPECT_FALSE(form->FileSaveAction->isEnabled());
    QTest::keyClick(form->grid(), Qt::Key_H); // opens the cell with its text selected
    QLineEdit* editor = form->grid()->celleditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "alt");
    form->ApplicationEvents1Idle();
    ASSERT_TRUE(form->FileSaveAction->isEnabled());
    form->FileSaveAction->trigger();
    EXPECT_EQ(readfile(file), "  halt\n");
    EXPECT_FALSE(form->model().modified());
}

// A row holds as many characters as the assembler takes (1,048,576). Mended:
// the cell editor cut every row it opened on to 32,767 characters, so the
// caret passing over a long row marked the document modified and the next
// save wrote the row cut; a character typed at the end of a longer row was
// not added. A row entered over the limit is refused with the assembler's
// message.
TEST_F(MainformTest, LongRowsGoThroughTheCellEditorWhole)
{
    const auto row = dbrowoflength;
    // Keys go where the keyboard sends them: the open cell editor, else the grid.
    auto key = [](Tmainform& form, int k) {
        QWidget* target = form.grid()->celleditor() ? static_cast<QWidget*>(form.grid()->celleditor())
                                                    : static_cast<QWidget*>(form.grid());
        QTest::keyClick(target, static_cast<Qt::Key>(k));
        form.ApplicationEvents1Idle();
    };
    // Long texts compared by their sizes and the place they part, not printed whole.
    auto same = [](const std::string& a, const std::string& b) -> ::testing::AssertionResult {
        if (a == b)
            return ::testing::AssertionSuccess();
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", parting at " << at
                                             << ": \"" << a.substr(at > 20 ? at - 20 : 0, 60) << "\" / \""
                                             << b.substr(at > 20 ? at - 20 : 0, 60) << "\"";
    };
    const std::string long1 = row(40000);
    ASSERT_EQ(long1.size(), 40000u);
    const std::string file = writefile("long.asm", "  nop\n  " + long1 + "\n  ret\n");
    auto form = start({file});
    form->show();
    ASSERT_TRUE(same(form->model().cell(2, sc_commands), "\x06" + long1));
    form->grid()->gotocell(1, sc_commands);
    // The caret passes over the row: the editor holds it whole, and leaving
    // it changes nothing.
    key(*form, Qt::Key_Down);
    QLineEdit* editor = form->grid()->celleditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(form->model().currentline(), 2);
    EXPECT_EQ(editor->text().size(), 40000);
    key(*form, Qt::Key_Down);
    EXPECT_EQ(form->model().currentline(), 3);
    EXPECT_FALSE(form->model().modified());
    EXPECT_FALSE(form->FileSaveAction->isEnabled());
    EXPECT_TRUE(same(form->model().cell(2, sc_commands), "\x06" + long1));
    // Another row changed and saved: the long row is written as it was.
    key(*form, Qt::Key_Up);
    key(*form, Qt::Key_Up);
    ASSERT_EQ(form->model().currentline(), 1);
    ASSERT_NE(form->grid()->celleditor(), nullptr);
    form->grid()->celleditor()->selectAll();
    QTest::keyClicks(form->grid()->celleditor(), "halt");
    form->ApplicationEvents1Idle();
    ASSERT_TRUE(form->FileSaveAction->isEnabled());
    QTest::keyClick(form->grid()->celleditor(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(same(readfile(file), "  halt\n  " + long1 + "\n  ret\n"));
    EXPECT_FALSE(form->model().modified());
    // A character typed at the end of the row is added where the caret is.
    key(*form, Qt::Key_Down);
    ASSERT_EQ(form->model().currentline(), 2);
    key(*form, Qt::Key_End);
    QTest::keyClick(form->grid()->celleditor(), Qt::Key_2);
    key(*form, Qt::Key_Down);
    EXPECT_TRUE(same(form->model().cell(2, sc_commands), "\x06" + long1 + "2"));
    form->FileSaveAction->trigger();
    const std::string saved = "  halt\n  " + long1 + "2\n  ret\n";
    EXPECT_TRUE(same(readfile(file), saved));
    QApplication::processEvents();
    EXPECT_TRUE(recorded.sink.messages.empty());

    // A row of 1,048,577 characters pasted into a cell is refused, told once
    // the editor has closed, and the cell keeps what it held.
    form->grid()->gotocell(1, sc_commands);
    form->grid()->editingpending = true;
    form->ApplicationEvents1Idle();
    ASSERT_NE(form->grid()->celleditor(), nullptr);
    form->grid()->celleditor()->selectAll();
    QApplication::clipboard()->setText(QString::fromStdString(row(1048577)));
    form->EditPasteAction->trigger();
    EXPECT_EQ(form->grid()->celleditor()->text().size(), 1048577);
    key(*form, Qt::Key_Down);
    EXPECT_TRUE(recorded.sink.messages.empty());
    QApplication::processEvents();
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Line too long (a row holds at most 1,048,576 characters)!");
    EXPECT_EQ(form->model().cell(1, sc_commands), "\x06halt");
    EXPECT_FALSE(form->model().modified());
    EXPECT_TRUE(same(readfile(file), saved));
}

TEST_F(MainformTest, CommandLineSelectsFileAndMode)
{
    std::string file = writefile("prog.asm", "start: nop\r\n ret\r\n");
    struct Case {
        TStringList arguments;
        Tapplicationmode mode;
        bool writeprotection;
    } cases[] = {
        {{file}, am_normal, false},
        {{file, "/ASDIALOG=YES"}, am_asdialog, false},
        {{file, "/asdialog=yes", "/INOSTREL=YES"}, am_asdialog, false},
        {{file, "/INOSTREL=yes"}, am_inlauncher, false},
        {{file, "/ASDIALOG=Y"}, am_normal, false},
        {{file, "/WRITEPROTECTION=on"}, am_normal, true},
    };
    for (const Case& c : cases) {
        auto form = start(c.arguments);
        EXPECT_EQ(form->applicationmode(), c.mode) << joinstrings(c.arguments, " ");
        EXPECT_EQ(form->writeprotection(), c.writeprotection);
        EXPECT_EQ(form->model().cell(1, sc_labels), "start");
        EXPECT_EQ(form->model().cell(2, sc_commands), "\x06ret");
        EXPECT_FALSE(form->model().modified());
        EXPECT_FALSE(form->model().assembled());
        if (c.mode == am_asdialog) {
            EXPECT_EQ(pathlabel(*form), "Editing datablock from main program...");
            EXPECT_EQ(label(*form, "FileTypeInfoLabel"), "");
            EXPECT_FALSE(form->FileOpenAction->isEnabled());
            EXPECT_FALSE(form->FileSaveAsAction->isEnabled());
            form->model().setmodified(true);
            form->updateactions();
            EXPECT_FALSE(form->FileSaveAction->isEnabled());
            EXPECT_FALSE(form->findChild<QMenu*>("Menu_LastUsedFiles")->menuAction()->isEnabled());
        } else {
            EXPECT_EQ(form->windowTitle().toStdString(), "Tamsel    [" + file + "]");
            EXPECT_EQ(pathlabel(*form).toStdString(), file);
            EXPECT_EQ(label(*form, "FileTypeInfoLabel"), "*.asm-file");
            EXPECT_EQ(form->lastusedfiles(), TStringList{file});
        }
        form->model().setmodified(false);
    }
}

TEST_F(MainformTest, AFileThatCannotBeOpenedLeavesAnEmptyDocument)
{
    auto form = start({files.file("missing.asm")});
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_NE(recorded.sink.messages[0].text.find("missing.asm"), std::string::npos);
    EXPECT_EQ(form->windowTitle(), "Tamsel    ");
    // The start-up work is not repeated at a later activation.
    form->ApplicationEvents1Activate();
    EXPECT_EQ(recorded.sink.messages.size(), 1u);

    std::string other = writefile("picture.scr", std::string(6912, '\0'));
    form->openfile(other);
    ASSERT_EQ(recorded.sink.messages.size(), 2u);
    EXPECT_EQ(recorded.sink.messages[1].text, "File extension .scr not supported. File not loaded!");
}

TEST_F(MainformTest, SettingsSurviveARestart)
{
    std::string first = writefile("one.asm", " nop\n");
    std::string second = writefile("two.asm", " ret\n");
    {
        auto form = start();
        form->openfile(first);
        form->openfile(second);
        form->resize(777, 555);
        form->grid()->setcolumnwidth(sc_labels, 0);
        form->grid()->setcolumnwidth(sc_commands, 333);
        form->setfoundlabelswindowvisible(true);
        EXPECT_TRUE(form->close());
    }
    auto form = start();
    EXPECT_EQ(form->lastusedfiles(), (TStringList{second, first}));
    EXPECT_EQ(form->width(), 777);
    EXPECT_EQ(form->height(), 555);
    EXPECT_EQ(form->grid()->columnwidth(sc_labels), 0);
    EXPECT_EQ(form->grid()->columnwidth(sc_commands), 333);
    EXPECT_EQ(form->grid()->columnwidth(sc_ts), 0);
    // Tool windows are stored hidden, whatever they were at closing.
    EXPECT_TRUE(form->findChild<QDockWidget*>("FoundLabelsToolWindow")->isHidden());
    EXPECT_FALSE(form->FoundLabelsWindowAction->isChecked());

    // The program's path is kept for the family.
    TSafeRegistry registry;
    ASSERT_TRUE(registry.openkeyreadonly("Software\\Vorrekhaus\\Tamsel"));
    EXPECT_FALSE(registry.readstringdefault("Path", "").empty());
}

TEST_F(MainformTest, SettingsComeFromTheKeyOfTheMode)
{
    {
        TSafeRegistry registry;
        ASSERT_TRUE(registry.openkey("Software\\Vorrekhaus\\Tamsel\\AsDialog\\Settings", true));
        registry.writestring("EditorColumnWidths", "Labels,0|Nonsense,5|Comments,x|Bytes,77");
        registry.writeinteger("LastUsedFiles", 3);
        registry.writestring("LastUsedFile1", "/a.asm");
        registry.writestring("LastUsedFile3", "/c.asm");
        registry.writestring("RomLabelsFile", "/roms/labels.asm");
        registry.writeinteger("MainWindowState", 5); // no state: not applied, the rest is
        registry.writeinteger("MainWindowLeftPos", 10);
        registry.writeinteger("MainWindowTopPos", 20);
        registry.writeinteger("MainWindowWidth", 640);
        registry.writeinteger("MainWindowHeight", 480);
    }
    auto normal = start();
    EXPECT_EQ(normal->grid()->columnwidth(sc_labels), 100);
    EXPECT_TRUE(normal->lastusedfiles().empty());

    auto dialog = start({"/ASDIALOG=YES"});
    EXPECT_EQ(dialog->grid()->columnwidth(sc_labels), 0);
    EXPECT_EQ(dialog->grid()->columnwidth(sc_bytes), 77);
    EXPECT_EQ(dialog->grid()->columnwidth(sc_comments), 150);
    // A stored count of 3 with the second entry empty gives two entries.
    EXPECT_EQ(dialog->lastusedfiles(), (TStringList{"/a.asm", "/c.asm"}));
    EXPECT_EQ(dialog->romlabelsfile(), "/roms/labels.asm");
    EXPECT_EQ(dialog->width(), 640);
    EXPECT_EQ(dialog->height(), 480);
}

TEST_F(MainformTest, ClosingAsksToSaveChanges)
{
    struct Case {
        bool named;
        Tquestionanswer answer;
        bool closes;
    } cases[] = {
        {false, qa_cancel, false},
        {false, qa_no, true},
        {true, qa_cancel, false},
        {true, qa_no, true},
        {true, qa_yes, true},
    };
    for (const Case& c : cases) {
        std::string file = writefile("named.asm", " nop\n");
        auto form = start(c.named ? TStringList{file} : TStringList{});
        form->model().validatecell(1, sc_comments, "changed");
        recorded.sink.questions.clear();
        recorded.sink.answers = {c.answer};
        EXPECT_EQ(form->close(), c.closes);
        ASSERT_EQ(recorded.sink.questions.size(), 1u);
        EXPECT_EQ(recorded.sink.questions[0], c.named ? "named.asm\r\nhas been changed. Do you want to save it?"
                                                      : "Your file has been changed. Do you want to save it?");
        if (c.answer == qa_yes) {
            EXPECT_EQ(readfile(file), "  nop ; changed\n");
        }
        form->model().setmodified(false);
    }
}

TEST_F(MainformTest, PasteInsertAndSeparateMakeClosingAsk)
{
    // Mended: these three left the document unmodified, so closing dropped them silently.
    struct Case {
        const char* name;
        std::function<void(Tmainform&)> act;
    } cases[] = {
        {"paste",
         [](Tmainform& f) {
             QApplication::clipboard()->setText("  nop\n  ret");
             f.EditPasteAction->trigger();
         }},
        {"insert file",
         [this](Tmainform& f) {
             f.OnChooseInsertFile = [this] { return writefile("insert.asm", " halt\n"); };
             f.InsertFileAction->trigger();
         }},
        {"separate",
         [](Tmainform& f) {
             f.model().setcell(1, sc_commands, "nop: nop");
             f.model().setmodified(false);
             f.grid()->gotocell(1, sc_commands);
             f.ApplicationEvents1Idle();
             f.SeparateCommandsAction->trigger();
         }},
    };
    for (const Case& c : cases) {
        auto form = start();
        c.act(*form);
        EXPECT_TRUE(form->model().modified()) << c.name;
        recorded.sink.questions.clear();
        recorded.sink.answers = {qa_cancel};
        EXPECT_FALSE(form->close()) << c.name;
        EXPECT_EQ(recorded.sink.questions.size(), 1u) << c.name;
        form->model().setmodified(false);
    }
}

TEST_F(MainformTest, PasteSplitsAtEveryLineEndAndOneLineGoesIntoTheCell)
{
    auto form = start();
    QApplication::clipboard()->setText("a: nop\r\n ld a,1\r ret ; back\n");
    form->EditPasteAction->trigger();
    EXPECT_EQ(form->model().cell(1, sc_labels), "a");
    EXPECT_EQ(form->model().cell(2, sc_commands), "\x06ld a,1");
    EXPECT_EQ(form->model().cell(3, sc_comments), "back");
    EXPECT_EQ(form->model().getlinecount(), 5);

    // One line while a cell is being edited goes into the cell, not a new row.
    form->grid()->gotocell(5, sc_commands);
    form->model().resetselection();
    form->grid()->editingpending = true;
    form->ApplicationEvents1Idle();
    ASSERT_NE(form->grid()->celleditor(), nullptr);
    EXPECT_EQ(form->model().getlinecount(), 6); // one empty row after the cursor
    QApplication::clipboard()->setText("djnz $");
    form->EditPasteAction->trigger();
    EXPECT_EQ(form->grid()->celleditor()->text(), "djnz $");
    EXPECT_EQ(form->model().getlinecount(), 6);

    // Text that gives no row at all is refused.
    form->model().setselection(1, 2);
    form->ApplicationEvents1Idle();
    QApplication::clipboard()->setText("/*");
    form->EditPasteAction->trigger();
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Could not read assembler code from clipboard!");
    EXPECT_EQ(form->model().getlinecount(), 6);
    QApplication::clipboard()->setText("");
    EXPECT_FALSE(form->EditPasteAction->isEnabled());
}

// A character the rows cannot hold (they are Windows-1252) is refused by
// name when the cell is left, typed or pasted into it, and the text typed
// comes back into the cell's editor, the caret on that character, to be
// mended or given up with Escape; text brought in whole (several lines
// pasted, a source file inserted) keeps "?" in its place and says so, as
// opening a file does. Mended: "db \"ж\"" and "ж→日 naïve" became "db \"?\""
// and "??? naïve" without a word, in the grid, the saved file and the
// bytes.
TEST_F(MainformTest, CharactersTheRowsCannotHoldAreRefusedOrToldNeverLostUnseen)
{
    auto form = start();
    const QString typed = QString::fromUtf8("db \"\xD0\xB6\"");
    for (const bool paste : {false, true}) {
        SCOPED_TRACE(paste ? "pasted" : "typed");
        recorded.sink.messages.clear();
        form->grid()->gotocell(1, sc_commands);
        form->grid()->editingpending = true;
        form->ApplicationEvents1Idle();
        QLineEdit* editor = form->grid()->celleditor();
        ASSERT_NE(editor, nullptr);
        if (paste) {
            QApplication::clipboard()->setText(typed + "\n");
            form->EditPasteAction->trigger();
        } else {
            // Typed as a keyboard gives characters it has no key code for.
            for (const QChar c : typed) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(editor, &press);
            }
        }
        EXPECT_EQ(editor->text(), typed);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(form->model().cell(1, sc_commands), "");
        EXPECT_FALSE(form->model().modified());
        QApplication::processEvents();
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].kind, mk_error);
        EXPECT_EQ(messagetoqstring(recorded.sink.messages[0].text),
                  QString::fromUtf8("The characters \"\xD0\xB6\" cannot be edited here: a source row holds only the "
                                    "characters of Windows-1252. The cell keeps what it held; Escape gives up the "
                                    "typed text."));
        // The text is back in the cell's editor, the caret on the character.
        EXPECT_EQ(form->model().currentline(), 1);
        editor = form->grid()->celleditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), typed);
        EXPECT_EQ(editor->cursorPosition(), 4);
        // Refused again as it came back (the window lost the activation,
        // which stops editing): given back again, not told twice.
        form->grid()->stopediting();
        QApplication::processEvents();
        EXPECT_EQ(recorded.sink.messages.size(), 1u);
        editor = form->grid()->celleditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), typed);
        // Mended, it is taken; given up with Escape, the cell is as it was.
        if (paste) {
            QTest::keyClick(editor, Qt::Key_Escape);
            form->grid()->editingpending = true;
            form->ApplicationEvents1Idle();
            ASSERT_NE(form->grid()->celleditor(), nullptr);
            EXPECT_EQ(form->grid()->celleditor()->text(), "");
            EXPECT_EQ(form->model().cell(1, sc_commands), "");
        } else {
            editor->setText(QString::fromUtf8("db \"\xC3\xA9\""));
            QTest::keyClick(editor, Qt::Key_Return);
            EXPECT_EQ(form->model().cell(1, sc_commands), "\x06" "db \"\xE9\"");
            form->model().clearline(1);
            form->model().setmodified(false);
        }
        QApplication::processEvents();
        EXPECT_EQ(recorded.sink.messages.size(), 1u);
    }

    // Several lines pasted, and a source file inserted: "?" and a warning.
    recorded.sink.messages.clear();
    form->grid()->stopediting();
    QApplication::clipboard()->setText(QString::fromUtf8(" nop ; \xD0\xB6\n ret ; \xE2\x86\x92 na\xC3\xAFve\n"));
    form->EditPasteAction->trigger();
    EXPECT_EQ(form->model().cell(1, sc_comments), "?");
    EXPECT_EQ(form->model().cell(2, sc_comments), "? na\xEFve");
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].kind, mk_warning);
    EXPECT_EQ(messagetoqstring(recorded.sink.messages[0].text),
              QString::fromUtf8("Some characters of the pasted text cannot be edited here and are shown as \"?\": "
                                "\"\xD0\xB6\" (row 1), \"\xE2\x86\x92\" (row 2)."));
    recorded.sink.messages.clear();
    form->insertfile(writefile("part.asm", " halt ; \xE6\x97\xA5\n"));
    EXPECT_EQ(form->model().cell(form->model().currentline(), sc_comments), "?");
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text,
              "Some characters of \"part.asm\" cannot be edited here and are shown as \"?\".");
    // Windows-1252 text and a "?" of its own are no loss.
    recorded.sink.messages.clear();
    QApplication::clipboard()->setText(QString::fromUtf8(" nop ; why?\n ret ; \xE2\x82\xAC\n"));
    form->EditPasteAction->trigger();
    form->insertfile(writefile("plain.asm", " halt ; what?\n"));
    EXPECT_TRUE(recorded.sink.messages.empty());

    // Closing (or a new document, or another file) while the cell holds
    // such text does not go on: the text comes back, and nothing is asked.
    form->model().setmodified(false);
    form->grid()->gotocell(1, sc_comments);
    form->grid()->editingpending = true;
    form->ApplicationEvents1Idle();
    ASSERT_NE(form->grid()->celleditor(), nullptr);
    form->grid()->celleditor()->setText(QString::fromUtf8("\xE6\x97\xA5"));
    EXPECT_FALSE(form->close());
    EXPECT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_TRUE(recorded.sink.questions.empty());
    ASSERT_NE(form->grid()->celleditor(), nullptr);
    EXPECT_EQ(form->grid()->celleditor()->text(), QString::fromUtf8("\xE6\x97\xA5"));
    QTest::keyClick(form->grid()->celleditor(), Qt::Key_Escape);
    EXPECT_TRUE(form->close());
}

// What the grid runs is what its saved file assembles to: each row typed
// is refused with a message or saved so that it reads back the same, and
// the file the grid saves, read into a fresh window (and by pasmo), gives
// the grid's bytes; the rows cut and pasted back inside the grid too.
// Mended: a label "k;m" ran as k;m with its nop and was saved as label k
// and a comment (the nop lost); "a/*b" opened a block comment that took
// every row after it; "nop /* x" ran and was saved as the start of a block
// comment; "ld a,2 ; x" failed in the grid and not in the file; a comment
// "see http://x" was read back from the file as statement text.
struct Tgridrunscase {
    const char* label;
    const char* commands;
    const char* comment;
    bool refused;
};

const Tgridrunscase gridrunscases[] = {
    {"k;m", "nop", "", true},
    {"a/*b", "nop", "", true},
    {"x y", "nop", "", true},
    {"a:b", "nop", "", true},
    {"", "nop /* x", "", false},
    {"", "ld a,2 ; x", "", false},
    {"", "ld a,2 // x", "", false},
    {"", "ld a,2 /* x */", "", false},
    {"", "nop", "see http://x /* y", false},
    {"", "db \";/*//\"", "a ; b // c", false},
    {"here", "djnz here ; loop", "", false},
};

class GridRunsAsSaved : public MainformTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(GridRunsAsSaved, WhatTheGridRunsIsWhatItsSavedFileAssembles)
{
    const Tgridrunscase& c = gridrunscases[GetParam()];
    SCOPED_TRACE(std::string(c.label) + " | " + c.commands + " | " + c.comment);
    recorded.sink.messages.clear();
    auto form = start();
    const std::vector<std::pair<int, std::string>> cells = {
        {sc_commands, "ld a,1"}, {sc_labels, c.label}, {sc_commands, c.commands}, {sc_comments, c.comment}};
    int line = 1;
    for (const auto& [column, text] : cells) {
        if (text.empty())
            continue;
        form->grid()->gotocell(line, column);
        form->grid()->editingpending = true;
        form->ApplicationEvents1Idle();
        ASSERT_NE(form->grid()->celleditor(), nullptr);
        QTest::keyClicks(form->grid()->celleditor(), QString::fromStdString(text));
        form->grid()->stopediting();
        QApplication::processEvents();
        if (column == sc_commands && line == 1)
            line = 2;
    }
    form->grid()->gotocell(3, sc_commands);
    form->grid()->editingpending = true;
    form->ApplicationEvents1Idle();
    QTest::keyClicks(form->grid()->celleditor(), "inc a");
    form->grid()->stopediting();
    EXPECT_EQ(!recorded.sink.messages.empty(), c.refused);
    EXPECT_EQ(form->model().cell(2, sc_labels), c.refused ? "" : c.label);
    // The grid's run, the saved file's run in a fresh window, pasmo's.
    ASSERT_TRUE(form->assemblesource("")) << form->model().cell(2, sc_commands);
    const std::string bytes = form->model().allbytes();
    const std::string file = files.file("saved.asm");
    savename = file;
    ASSERT_TRUE(form->savefile());
    auto again = start({file});
    ASSERT_TRUE(again->assemblesource(""));
    EXPECT_EQ(again->model().allbytes(), bytes) << readfile(file);
    for (int row = 1; row <= 3; ++row)
        for (const int column : {int(sc_labels), int(sc_commands), int(sc_comments)})
            EXPECT_EQ(trimtext(again->model().cell(row, column)), trimtext(form->model().cell(row, column)))
                << row << " " << column;
    if (toolavailable("pasmo")) {
        std::string error, theirs;
        EXPECT_EQ(runtool({"pasmo", file, files.file("saved.bin")}, {}, nullptr, &error), 0) << error;
        EXPECT_TRUE(readwholefile(files.file("saved.bin"), theirs));
        EXPECT_EQ(theirs, bytes) << readfile(file);
    }
    // Cut and pasted back inside the grid: the same rows, the same bytes.
    form->model().setselection(1, 3);
    form->EditCutAction->trigger();
    form->grid()->gotocell(1, sc_commands);
    form->EditPasteAction->trigger();
    ASSERT_TRUE(form->assemblesource(""));
    EXPECT_EQ(form->model().allbytes(), bytes);
}

INSTANTIATE_TEST_SUITE_P(Rows, GridRunsAsSaved, ::testing::Range<size_t>(0, std::size(gridrunscases)));

TEST_F(MainformTest, SaveWritesEveryRowNotTheSelection)
{
    // Mended: with rows selected, saving wrote only those rows and lost the rest.
    auto form = start();
    QApplication::clipboard()->setText("first: nop\n ld a,1\n ret\n");
    form->EditPasteAction->trigger();
    form->model().setselection(1, 2);
    savename = files.file("out.asm");
    EXPECT_TRUE(form->savefile());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(readfile(savename), "first: nop\n       ld a,1\n       ret\n");
    EXPECT_FALSE(form->model().modified());
    EXPECT_EQ(form->documentname(), savename);
    EXPECT_EQ(form->lastusedfiles().front(), savename);

    // Copy takes the selection, and only it.
    form->ApplicationEvents1Idle();
    EXPECT_TRUE(form->EditCopyAction->isEnabled());
    form->EditCopyAction->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "first: nop\n       ld a,1");
}

TEST_F(MainformTest, SavingKeepsTheEncodingAndLineEndsOfTheFile)
{
    struct Case {
        const char* name;
        std::string bytes, saved;
    } cases[] = {
        {"windows-1252 with CRLF", " ex af,af\xB4 ; \x93q\x94\r\n", "  ex af,af\xB4 ; \x93q\x94x\r\n"},
        {"utf-8 with LF", " ex af,af\xC2\xB4 ; \xE2\x80\x9Cq\xE2\x80\x9D\n",
         "  ex af,af\xC2\xB4 ; \xE2\x80\x9Cq\xE2\x80\x9Dx\n"},
    };
    for (const Case& c : cases) {
        std::string file = writefile("enc.asm", c.bytes);
        auto form = start({file});
        EXPECT_EQ(form->model().cell(1, sc_commands), "\x06" "ex af,af\xB4") << c.name;
        form->model().validatecell(1, sc_comments, form->model().cell(1, sc_comments) + "x");
        EXPECT_TRUE(form->savefile());
        EXPECT_EQ(dialogs, 0); // a named document is saved without asking
        EXPECT_EQ(readfile(file), c.saved) << c.name;
    }
}

TEST_F(MainformTest, CharactersWindows1252CannotHoldAreNotLostUnseen)
{
    // Mended: a UTF-8 character outside Windows-1252 read as "?" without a word
    // and the next Save wrote the "?" over it.
    std::string omega = writefile("omega.asm", " nop ; \xCE\xA9 what?\n");
    auto form = start({omega});
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].kind, mk_warning);
    EXPECT_EQ(form->model().cell(1, sc_comments), "? what?");
    form->model().validatecell(1, sc_commands, "halt");
    recorded.sink.answers = {qa_no};
    EXPECT_FALSE(form->savefile());
    ASSERT_EQ(recorded.sink.questions.size(), 1u);
    EXPECT_EQ(readfile(omega), " nop ; \xCE\xA9 what?\n");
    recorded.sink.answers = {qa_yes};
    EXPECT_TRUE(form->savefile());
    EXPECT_EQ(readfile(omega), "  halt ; ? what?\n");

    // A "?" of the file itself, or a Windows-1252 file, warns of nothing.
    for (const char* bytes : {" nop ; what?\n", " nop ; \x93q\x94\n"}) {
        recorded.sink.messages.clear();
        auto plain = start({writefile("plain.asm", bytes)});
        EXPECT_TRUE(recorded.sink.messages.empty()) << bytes;
    }
}

TEST_F(MainformTest, FileNamesOutsideAsciiShowAsTheyAre)
{
    // Mended: file names, kept in the system's UTF-8, were shown as if they
    // were Windows-1252, so "j\xC3\xB6rg" read as "jÃ¶rg" in the caption, the
    // path, the recent files and the messages.
    const std::string folder = files.file("j\xC3\xB6rg");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string file = folder + "/code.asm";
    ASSERT_TRUE(writewholefile(file, " nop\n"));
    auto form = start({file});
    EXPECT_TRUE(recorded.sink.messages.empty());
    EXPECT_EQ(form->documentname(), file); // still opens and saves by the system's name
    EXPECT_TRUE(pathlabel(*form).contains(QString::fromUtf8("j\xC3\xB6rg/code.asm")));
    EXPECT_TRUE(form->windowTitle().contains(QString::fromUtf8("j\xC3\xB6rg/code.asm")));
    form->openfile(folder + "/gone.asm");
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_NE(recorded.sink.messages[0].text.find("j\xF6rg/gone.asm"), std::string::npos);
}

TEST_F(MainformTest, AHugeSourceFileIsRefusedNotReadWhole)
{
    // Mended: source files had no size limit, so a huge file named .asm was
    // read whole into memory and the grid.
    const std::string big = files.file("big.asm");
    {
        QFile file(QString::fromStdString(big));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(int64_t(33) * 1024 * 1024)); // sparse: costs no disk
    }
    auto form = start({writefile("small.asm", " nop\n")});
    form->openfile(big);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_NE(recorded.sink.messages[0].text.find("too big"), std::string::npos);
    EXPECT_EQ(form->documentname(), files.file("small.asm"));
    EXPECT_EQ(form->model().cell(1, sc_commands), "\x06nop");
    recorded.sink.messages.clear();
    form->insertfile(big);
    ASSERT_FALSE(recorded.sink.messages.empty());
    EXPECT_NE(recorded.sink.messages[0].text.find("too big"), std::string::npos);
    EXPECT_EQ(form->model().getlinecount(), 2);
}

TEST_F(MainformTest, AFailedSaveLeavesTheOldFile)
{
    std::string file = writefile("keep.asm", " nop\n");
    auto form = start({file});
    form->model().validatecell(1, sc_comments, "a comment long enough to pass the size limit");
    // A file-size limit makes the write fail, for the superuser as well.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 16;
    auto previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved = form->savefile();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readfile(file), " nop\n");
    EXPECT_TRUE(form->model().modified());
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_NE(recorded.sink.messages[0].text.find("could not be written"), std::string::npos);
    // The message names the cause.
    EXPECT_NE(recorded.sink.messages[0].text.find("file-size limit"), std::string::npos)
        << recorded.sink.messages[0].text;
    // Nothing is left beside it.
    EXPECT_EQ(QDir(QString::fromStdString(files.path())).entryList(QDir::Files).size(), 1);
}

TEST_F(MainformTest, SaveRefusesWrongNamesAndAsksBeforeOverwriting)
{
    auto form = start();
    form->model().validatecell(1, sc_commands, "nop");
    savename = files.file("wrong.txt");
    EXPECT_FALSE(form->savefile());
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Illegal file extension! File not saved.");

    std::string existing = writefile("there.asm", "old\n");
    savename = existing;
    form->OnChooseSaveFile = [&] { return existing; };
    recorded.sink.answers = {qa_no};
    form->FileSaveAsAction->trigger();
    ASSERT_EQ(recorded.sink.questions.size(), 1u);
    EXPECT_EQ(recorded.sink.questions[0], "File already exists. Overwrite it?");
    EXPECT_EQ(readfile(existing), "old\n");
    recorded.sink.answers = {qa_yes};
    form->FileSaveAsAction->trigger();
    EXPECT_EQ(readfile(existing), "  nop\n");

    // An empty grid writes nothing.
    form->FileNewAction->trigger();
    recorded.sink.messages.clear();
    EXPECT_FALSE(form->writeassemblerfile(files.file("empty.asm"), false));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Export file is empty. No file saved!");
}

TEST_F(MainformTest, ARefusedOverwriteLeavesTheDocumentItsOwnName)
{
    // Mended: the chosen name was taken before the overwrite question, so after
    // answering No the next Save replaced the other file without asking.
    std::string mine = writefile("mine.asm", " nop\n");
    std::string other = writefile("other.asm", "other\n");
    auto form = start({mine});
    form->model().validatecell(1, sc_comments, "changed");
    form->OnChooseSaveFile = [&] { return other; };
    recorded.sink.answers = {qa_no};
    form->FileSaveAsAction->trigger();
    EXPECT_EQ(form->documentname(), mine);
    EXPECT_TRUE(form->model().modified());
    EXPECT_TRUE(form->savefile());
    EXPECT_EQ(readfile(other), "other\n");
    EXPECT_EQ(readfile(mine), "  nop ; changed\n");

    // An unnamed document asks again on the next Save, and keeps no name.
    form->FileNewAction->trigger();
    form->model().validatecell(1, sc_commands, "ret");
    recorded.sink.answers = {qa_no, qa_no};
    EXPECT_FALSE(form->savefile());
    EXPECT_EQ(form->documentname(), "");
    EXPECT_FALSE(form->savefile());
    EXPECT_EQ(recorded.sink.questions.size(), 3u);
    EXPECT_EQ(readfile(other), "other\n");
}

TEST_F(MainformTest, SaveAsNamesWithoutAnExtensionAreSourceAndOthersAreTold)
{
    // Mended: the desktop's save dialog adds no extension, and a name without
    // a known one was ignored without a word, so the work seemed saved.
    auto form = start();
    form->model().validatecell(1, sc_commands, "nop");
    std::string chosen = files.file("mycode");
    form->OnChooseSaveFile = [&] { return chosen; };
    form->FileSaveAsAction->trigger();
    EXPECT_EQ(readfile(files.file("mycode.asm")), "  nop\n");
    EXPECT_EQ(form->documentname(), files.file("mycode.asm"));
    EXPECT_TRUE(recorded.sink.messages.empty());

    // The name made up that way may exist: it is not replaced unasked.
    recorded.sink.answers = {qa_no};
    form->model().validatecell(1, sc_commands, "halt");
    form->FileSaveAsAction->trigger();
    EXPECT_EQ(recorded.sink.questions.size(), 1u);
    EXPECT_EQ(readfile(files.file("mycode.asm")), "  nop\n");

    chosen = files.file("notes.txt");
    form->FileSaveAsAction->trigger();
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Illegal file extension! File not saved.");
    EXPECT_TRUE(form->model().modified());
}

TEST_F(MainformTest, InsertingFilesByType)
{
    auto form = start();
    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        // Was "File not found!", naming no file.
        {files.file("none.asm"), "File \"" + files.file("none.asm") + "\" could not be read: it does not exist."},
        {writefile("code.txt", "x"), "Invalid file type!"},
        {writefile("blank.asm", ""), "File read error!"},
    };
    for (const Case& c : cases) {
        recorded.sink.messages.clear();
        form->insertfile(c.file);
        ASSERT_EQ(recorded.sink.messages.size(), 1u) << c.file;
        EXPECT_EQ(recorded.sink.messages[0].text, c.message);
    }
    EXPECT_FALSE(form->model().modified());
    form->insertfile(writefile("good.asm", " halt\n di\n"));
    EXPECT_EQ(form->model().cell(1, sc_commands), "\x06halt");
    EXPECT_EQ(form->model().cell(2, sc_commands), "\x06" "di");
    EXPECT_TRUE(form->model().modified());
}

TEST_F(MainformTest, IdleShowsSelectionSyntaxHelpAndRowCount)
{
    auto form = start();
    form->model().setlinecount(8);
    form->model().setselection(2, 5);
    form->ApplicationEvents1Idle();
    EXPECT_EQ(label(*form, "XYInfoLabel"), "4 lines selected");
    EXPECT_EQ(form->grid()->celleditor(), nullptr); // a range stops editing
    EXPECT_TRUE(form->ConnectCommandsAction->isEnabled());
    EXPECT_EQ(form->model().getlinecount(), 5);

    // Syntax help of the statement under the caret, through the keyword table.
    std::vector<std::string> asked;
    Tsourcelanguage language = defaultsourcelanguage();
    language.getkeywordhelp = [&](const std::string& statement) -> std::string {
        asked.push_back(statement);
        return trim(statement).rfind("ld", 0) == 0 ? std::string("LD dest,src\0Loads a value", 25) : "";
    };
    form->model().setlanguage(language);
    form->model().setselection(3, 3);
    form->grid()->gotocell(3, sc_commands);
    form->grid()->editingpending = true;
    form->ApplicationEvents1Idle();
    QLineEdit* editor = form->grid()->celleditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(label(*form, "XYInfoLabel"), "line 3");
    editor->setText("nop : ld a,\":\"");
    editor->setCursorPosition(13); // inside the quotes, after the second statement's colon
    form->ApplicationEvents1Idle();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), " ld a,\":\"");
    EXPECT_EQ(label(*form, "syntaxhelplabel"), "LD dest,src");
    EXPECT_EQ(form->findChild<QLabel*>("syntaxhelplabel")->toolTip(), "Loads a value");
    editor->setCursorPosition(2);
    form->ApplicationEvents1Idle();
    EXPECT_EQ(asked.back(), "nop : ld a,\":\"");
    EXPECT_EQ(label(*form, "syntaxhelplabel"), "");
}

TEST_F(MainformTest, ErrorListJumpsToItsLine)
{
    auto form = start();
    form->model().setlinecount(20);
    form->adderror("Error in line 12, statement 1: unknown instruction");
    form->adderror("Error in line 12, statement 1: unknown instruction"); // the same text once
    form->adderror("a message without a line");
    auto* list = form->findChild<QListWidget*>("ErrorMessagesList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_TRUE(form->ErrorWindowAction->isChecked());
    EXPECT_FALSE(form->findChild<QDockWidget*>("ErrorMessagesToolWindow")->isHidden());
    emit list->itemClicked(list->item(0));
    EXPECT_EQ(form->model().currentline(), 12);
    emit list->itemClicked(list->item(1));
    EXPECT_EQ(form->model().currentline(), 12);
    form->gotoerror("in line 99");
    EXPECT_EQ(form->model().currentline(), 12);
}

TEST_F(MainformTest, DeleteKeyRemovesTheSelectedRows)
{
    auto form = start();
    QApplication::clipboard()->setText(" a\n b\n c\n d\n");
    form->EditPasteAction->trigger();
    form->model().setselection(2, 3);
    form->ApplicationEvents1Idle();
    QTest::keyClick(form->grid(), Qt::Key_Delete);
    EXPECT_EQ(form->model().cell(2, sc_commands), "\x06" "d");
    EXPECT_FALSE(form->model().hasselection());
}

TEST_F(MainformTest, ViewModeAndColumnsPopup)
{
    auto form = start();
    form->model().setaddress(1, 0xC000);
    form->HexAction->trigger();
    EXPECT_EQ(form->model().getviewmode(), 1);
    EXPECT_EQ(form->model().displaytext(1, sc_address), "C000");
    form->CharAction->trigger();
    EXPECT_EQ(form->model().getviewmode(), 2);
    EXPECT_FALSE(form->HexAction->isChecked());
    form->CharAction->trigger();
    EXPECT_EQ(form->model().getviewmode(), 0);

    form->grid()->setcolumnwidth(sc_labels, 0);
    form->ToggleColumnsAction->trigger();
    auto* popup = form->findChild<QMenu*>("ColumnsPopup");
    ASSERT_NE(popup, nullptr);
    QAction* labels = popup->findChild<QAction*>("AC_5");
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->text(), "Labels");
    EXPECT_FALSE(labels->isChecked());
    labels->trigger();
    EXPECT_EQ(form->grid()->columnwidth(sc_labels), 100);
    popup->close();
}

TEST_F(MainformTest, BytesButtonSitsOnTheCurrentBytesCell)
{
    auto form = start();
    form->show();
    form->grid()->gotocell(1, sc_bytes);
    form->ApplicationEvents1Idle();
    QToolButton* button = form->findChild<QToolButton*>("bytesbutton");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "...");
    QRect cell = form->grid()->visualRect(form->model().index(0, sc_bytes));
    EXPECT_EQ(button->geometry().right(), cell.right());
    form->grid()->gotocell(1, sc_commands);
    form->ApplicationEvents1Idle();
    EXPECT_FALSE(button->isVisible());
}

TEST_F(MainformTest, LastUsedFilesKeepTenNewestFirst)
{
    auto form = start();
    for (int i = 0; i < 12; ++i)
        form->addlastusedfile("/f" + std::to_string(i) + ".asm");
    form->addlastusedfile("/f5.asm");
    ASSERT_EQ(form->lastusedfiles().size(), 10u);
    EXPECT_EQ(form->lastusedfiles()[0], "/f5.asm");
    EXPECT_EQ(form->lastusedfiles()[1], "/f11.asm");
    EXPECT_EQ(std::count(form->lastusedfiles().begin(), form->lastusedfiles().end(), "/f5.asm"), 1);
}

TEST_F(MainformTest, DroppedFilesOpenOnlyTheFirst)
{
    auto form = start();
    std::string first = writefile("first.asm", " nop\n");
    std::string second = writefile("second.asm", " ret\n");
    form->dropfiles({QUrl::fromLocalFile(QString::fromStdString(first)),
                     QUrl::fromLocalFile(QString::fromStdString(second))});
    EXPECT_EQ(form->documentname(), first);
    // A dropped file that is gone is said as Open says it; what is no local
    // file cannot be loaded.
    const std::string gone = files.file("gone.asm");
    form->dropfiles({QUrl::fromLocalFile(QString::fromStdString(gone))});
    QApplication::processEvents();
    form->dropfiles({QUrl("https://example.com/game.tap")});
    QApplication::processEvents();
    ASSERT_EQ(recorded.sink.messages.size(), 2u);
    EXPECT_EQ(recorded.sink.messages[0].text, "File \"" + gone + "\" could not be read: it does not exist.");
    EXPECT_EQ(recorded.sink.messages[1].text, "Cannot load dropped file!");
    EXPECT_EQ(form->documentname(), first);
}

TEST_F(MainformTest, ContextHelpTakesTheNextClick)
{
    TTempFolder help;
    ASSERT_TRUE(writewholefile(help.file("index.html"), "<html></html>"));
    sethelpfile(help.file("index.html"));
    THelpRecorder opened;
    auto form = start();
    form->show();
    form->HelpContextAction->trigger();
    EXPECT_TRUE(form->HelpContextAction->isChecked());
    EXPECT_EQ(form->grid()->cursor().shape(), Qt::WhatsThisCursor);
    // A click on the New button of the File bar asks for its help and is swallowed.
    auto* filebar = form->findChild<QToolBar*>("FileBar");
    QWidget* newbutton = filebar->widgetForAction(form->FileNewAction);
    ASSERT_NE(newbutton, nullptr);
    form->model().validatecell(1, sc_comments, "unsaved");
    QTest::mouseClick(newbutton, Qt::LeftButton);
    EXPECT_EQ(opened.names(), std::vector<std::string>{"index.html"}); // no page 51: the contents page
    EXPECT_FALSE(form->HelpContextAction->isChecked());
    EXPECT_TRUE(recorded.sink.questions.empty()); // the new-file action did not run
    EXPECT_EQ(form->grid()->cursor().shape(), Qt::ArrowCursor);
    form->model().setmodified(false);
    sethelpfile("");
}

TEST_F(MainformTest, ToolbarLayoutSurvivesARestart)
{
    {
        auto form = start();
        form->show();
        form->findChild<QToolBar*>("EditBar")->hide();
        EXPECT_TRUE(form->close());
    }
    auto form = start();
    form->show();
    EXPECT_TRUE(form->findChild<QToolBar*>("EditBar")->isHidden());
    EXPECT_FALSE(form->findChild<QToolBar*>("FileBar")->isHidden());
}

TEST_F(MainformTest, AHiddenMenuBarStaysHiddenAfterARestart)
{
    // Mended: the saved layout holds toolbars and docks only, so a menu bar
    // hidden through "Toolbars ..." came back at the next start.
    for (bool hidden : {true, false}) {
        {
            auto form = start();
            form->show();
            form->findChild<QMenuBar*>("MainMenuBar")->setVisible(!hidden);
            EXPECT_TRUE(form->close());
        }
        auto form = start();
        form->show();
        EXPECT_EQ(form->findChild<QMenuBar*>("MainMenuBar")->isHidden(), hidden);
    }
}

TEST_F(MainformTest, APositionOffEveryScreenComesBackOnTheScreen)
{
    // Mended: a position stored on a monitor that is no longer there opened
    // the window out of sight.
    {
        TSafeRegistry registry;
        ASSERT_TRUE(registry.openkey("Software\\Vorrekhaus\\Tamsel\\Settings", true));
        registry.writeinteger("MainWindowState", 0);
        registry.writeinteger("MainWindowLeftPos", 20000);
        registry.writeinteger("MainWindowTopPos", -9000);
        registry.writeinteger("MainWindowWidth", 640);
        registry.writeinteger("MainWindowHeight", 480);
    }
    auto form = start();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(form->pos())) << form->pos().x() << "," << form->pos().y();
    EXPECT_EQ(form->size(), QSize(640, 480));
}

// Mended: a stored size of 2147483647 x 2147483647 (or 10000 x 8000) gave a
// window that never painted while its memory grew. Every stored window is
// cut to the screen's available area before it is made, wherever it was put.
TEST_F(MainformTest, StoredSizesAndPlacesAreFittedToTheScreen)
{
    struct Row {
        int32_t left, top, width, height;
    } rows[] = {
        {10, 20, 2147483647, 2147483647},
        {0, 0, 10000, 8000},
        {2147483647, 2147483647, 2147483647, 2147483647},
        {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647},
        {-2147483600, 0, 2147483647, 600},  // shows only while it is that wide
        {100, 100, 640, 480},               // fits: kept as it is
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Row& row : rows) {
        const std::string label = std::to_string(row.left) + "," + std::to_string(row.top) + " " +
                                  std::to_string(row.width) + "x" + std::to_string(row.height);
        {
            TSafeRegistry registry;
            ASSERT_TRUE(registry.openkey("Software\\Vorrekhaus\\Tamsel\\Settings", true));
            for (const char* prefix : {"MainWindow", "FileWindow"}) {
                const std::string name = prefix;
                registry.writeinteger(name + "State", 0);
                registry.writeinteger(name + "LeftPos", row.left);
                registry.writeinteger(name + "TopPos", row.top);
                registry.writeinteger(name + "Width", row.width);
                registry.writeinteger(name + "Height", row.height);
            }
        }
        auto form = start();
        for (QWidget* window : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->filewindow())}) {
            const QRect place(window->pos(), window->size());
            EXPECT_LE(window->width(), screen.width()) << label;
            EXPECT_LE(window->height(), screen.height()) << label;
            EXPECT_GE(screen.intersected(place).width(), std::min(50, window->width())) << label;
            EXPECT_GE(screen.intersected(place).height(), std::min(20, window->height())) << label;
        }
        if (row.width == 640) {
            EXPECT_EQ(form->pos(), QPoint(100, 100));
            EXPECT_EQ(form->size(), QSize(640, 480));
        }
        // Shown, it paints at that size; the file window shows wholly on
        // the screen, frame included.
        form->show();
        form->filewindow()->show();
        QApplication::processEvents();
        EXPECT_LE(form->height(), screen.height()) << label;
        EXPECT_TRUE(screen.contains(form->filewindow()->frameGeometry()))
            << label << ": " << rectangletext(form->filewindow()->frameGeometry());
    }
}

// Mended: a main window left maximised came back as a normal window the
// size of the screen, its normal size lost, and otherwise at each of three
// starts from the same settings. Its place goes on before it shows: it
// shows maximised at every start, its normal place and size kept, and
// stores what it was started from, whichever way it was left: maximised
// (in this start or the one before) or restored.
TEST_F(MainformTest, AMaximisedMainWindowComesBackMaximisedWithItsNormalPlace)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint place = screen.topLeft() + QPoint(200, 100);
    auto run = [this](const std::function<void(Tmainform&)>& act) {
        auto form = std::make_unique<Tmainform>();
        form->OnGetCommandLineParameter = [](const std::string& name, std::string& value) {
            return getcommandlineparameter({}, name, value);
        };
        form->show();
        QApplication::processEvents();
        form->ApplicationEvents1Activate();
        act(*form);
        EXPECT_TRUE(form->close());
    };
    auto stored = [] {
        TSafeRegistry registry;
        EXPECT_TRUE(registry.openkeyreadonly("Software\\Vorrekhaus\\Tamsel\\Settings"));
        std::vector<int32_t> values;
        for (const char* name : {"State", "LeftPos", "TopPos", "Width", "Height"})
            values.push_back(registry.readintegerdefault(std::string("MainWindow") + name, -1));
        return values;
    };
    run([&](Tmainform& form) {
        form.setWindowState(Qt::WindowNoState);
        form.resize(700, 500);
        form.move(place);
        QApplication::processEvents();
        form.setWindowState(Qt::WindowMaximized);
        QApplication::processEvents();
    });
    const std::vector<int32_t> left = {2, place.x(), place.y(), 700, 500};
    EXPECT_EQ(stored(), left);
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        run([&](Tmainform& form) {
            EXPECT_TRUE(form.isMaximized());
            EXPECT_EQ(form.normalGeometry().size(), QSize(700, 500));
        });
        EXPECT_EQ(stored(), left);
    }
    // Restored, it stands where it was left.
    run([&](Tmainform& form) {
        form.setWindowState(Qt::WindowNoState);
        QApplication::processEvents();
        EXPECT_EQ(form.frameGeometry().topLeft(), place);
        EXPECT_EQ(form.size(), QSize(700, 500));
    });
    const std::vector<int32_t> restored = {0, place.x(), place.y(), 700, 500};
    EXPECT_EQ(stored(), restored);
}

// Mended: a paste of rows from a web page (a minus sign, arrows, primes)
// said only that some characters are shown as "?", where typing names them.
// The paste names them too, the first few, each with the rows it went to,
// counted from the row the paste began at; lines end at CR LF, CR or LF.
TEST_F(MainformTest, APasteNamesTheCharactersItCouldNotKeepWithTheirRows)
{
    const struct {
        const char* what;
        int before;        // rows in the grid before the paste, the paste at the last
        const char* text;  // UTF-8
        const char* said;  // UTF-8, after "... shown as "?": "
    } cases[] = {
        {"rows from a web page", 0,
         " ld a,\xE2\x88\x92" "1 ; \xE2\x80\x9Cminus\xE2\x80\x9D\n nop ; a \xE2\x80\x94 b\n"
         " ret ; 5\xE2\x80\xB2\n cp \xE2\x88\x92" "2\n",
         "\"\xE2\x88\x92\" (rows 1, 4), \"\xE2\x80\xB2\" (row 3)."},
        {"below rows already there", 3, " nop\r\n nop ; \xE2\x86\x92\r\n nop ; \xE2\x86\x92\xE2\x86\x92\r ret\n",
         "\"\xE2\x86\x92\" (rows 5, 6)."},
        {"one character in many rows", 0,
         "; \xE2\x9C\x93\n;\xE2\x9C\x93\n;\xE2\x9C\x93\n;\n;\xE2\x9C\x93\n;\xE2\x9C\x93\n",
         "\"\xE2\x9C\x93\" (rows 1, 2, 3 and 2 more)."},
        {"more characters than are named", 0,
         "; \xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4\xD0\xB5\n; \xD0\xB6\xD0\xB7\xD0\xB8\xD0\xB9\n",
         "\"\xD0\xB0\" (row 1), \"\xD0\xB1\" (row 1), \"\xD0\xB2\" (row 1), \"\xD0\xB3\" (row 1), "
         "\"\xD0\xB4\" (row 1), \"\xD0\xB5\" (row 1), \"\xD0\xB6\" (row 2), \"\xD0\xB7\" (row 2) and 2 more."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string rows;
        for (int row = 1; row <= c.before; ++row)
            rows += " nop\n";
        auto form = c.before > 0 ? start({writefile("before.asm", rows)}) : start();
        form->grid()->stopediting();
        if (c.before > 0) {
            ASSERT_EQ(form->model().getlinecount(), c.before + 1);
        }
        form->grid()->gotocell(c.before + 1, sc_commands);
        recorded.sink.messages.clear();
        QApplication::clipboard()->setText(QString::fromUtf8(c.text));
        form->EditPasteAction->trigger();
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].kind, mk_warning);
        EXPECT_EQ(messagetoqstring(recorded.sink.messages[0].text).toStdString(),
                  "Some characters of the pasted text cannot be edited here and are shown as \"?\": " +
                      std::string(c.said));
    }
}

// A settings file that was a named pipe hung the start for ever: the window
// starts with its defaults, says once that the settings could not be read,
// and leaves the pipe as it was.
TEST_F(MainformTest, ASettingsFileThatIsAPipeIsNotOpened)
{
    const std::string store = config.path() + "/Vorrekhaus/registry.ini";
    ASSERT_EQ(::mkdir((config.path() + "/Vorrekhaus").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
    TPipeGuard guard(store, 20);
    for (int run = 0; run < 2; ++run) {
        auto form = start();
        form->show();
        QApplication::processEvents();
        EXPECT_EQ(form->grid()->columnwidth(sc_labels), 100);
        EXPECT_TRUE(form->close());
    }
    EXPECT_FALSE(guard.fired()) << "the pipe was opened and waited at";
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_NE(recorded.sink.messages[0].text.find("settings could not be read"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::lstat(store.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A save killed half way left NAME.tmp-... beside the file; opening the file
// (here at the start, from the command line) removes it.
TEST_F(MainformTest, LeftoversOfAKilledSaveGoWhenTheFileIsOpened)
{
    const std::string file = writefile("doc.asm", " nop\n");
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    int status = 0;
    ASSERT_TRUE(waitforchild(ended, status));
    const std::string leftover = writefile("doc.asm.tmp-" + std::to_string(ended) + "-0badcafe", " no");
    const std::string another = writefile("other.asm.tmp-" + std::to_string(ended) + "-0badcafe", " no");
    auto form = start({file});
    EXPECT_EQ(form->documentname(), file);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(leftover)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(another)));
}

// A tool window stored floating with a size far beyond the screen comes back
// inside it.
TEST_F(MainformTest, AFloatingToolWindowIsFittedToTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        auto form = start();
        form->show();
        auto* dock = form->findChild<QDockWidget*>();
        ASSERT_NE(dock, nullptr);
        dock->show();
        dock->setFloating(true);
        dock->setGeometry(QRect(-30000, 40, 30000 + screen.width() * 4, screen.height() * 4));
        QApplication::processEvents();
        EXPECT_TRUE(form->close());
    }
    auto form = start();
    form->show();
    QApplication::processEvents();
    int floating = 0;
    for (QDockWidget* dock : form->findChildren<QDockWidget*>()) {
        if (!dock->isFloating())
            continue;
        ++floating;
        EXPECT_LE(dock->width(), screen.width()) << dock->objectName().toStdString();
        EXPECT_LE(dock->height(), screen.height()) << dock->objectName().toStdString();
        EXPECT_GE(screen.intersected(dock->geometry()).width(), 50) << dock->objectName().toStdString();
    }
    EXPECT_EQ(floating, 1);
}

TEST_F(MainformTest, AMaximizedWindowRestartsMaximizedAndRestoresDownToItsSize)
{
    {
        auto form = start();
        form->show();
        form->resize(700, 500);
        form->showMaximized();
        QApplication::processEvents();
        EXPECT_TRUE(form->close());
    }
    // The program shows its window before the settings are read.
    auto form = std::make_unique<Tmainform>();
    form->OnGetCommandLineParameter = [](const std::string&, std::string&) { return false; };
    form->show();
    QApplication::processEvents();
    form->ApplicationEvents1Activate();
    QApplication::processEvents();
    EXPECT_TRUE(form->isMaximized());
    // Resized after maximising, the window took the full-screen size as its
    // normal one and restored down to it.
    form->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(700, 500));
}

} // namespace

// Mended: after Open the first Commands cell was in edit mode with its text
// selected, and Alt+A typed "a" into it instead of assembling whenever Qt
// did not take the main window for the active one (an X display without a
// window manager). No cell is in edit mode after Open; a key opens the cell,
// and the window's shortcuts run on the text typed so far, whether the key
// comes through the window's shortcuts or reaches the cell.
class ShortcutWhileTyping : public MainformTest, public ::testing::WithParamInterface<bool> {
protected:
    // Where a key goes: the open cell editor, else the grid, where a key
    // opens the cell.
    static QWidget* keytarget(Tmainform& form)
    {
        return form.grid()->celleditor() ? static_cast<QWidget*>(form.grid()->celleditor())
                                         : static_cast<QWidget*>(form.grid());
    }
    // Typed as the keyboard does: the first key opens the cell, the rest go
    // to the cell editor.
    static void typetext(Tmainform& form, const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(keytarget(form), c.toLatin1());
    }
};

TEST_P(ShortcutWhileTyping, AltARunsTheAssemblyWithTheTypedText)
{
    const bool active = GetParam();
    std::string file = writefile("typed.asm", " nop\n");
    auto form = start({file});
    form->show();
    QApplication::setActiveWindow(active ? form.get() : nullptr);
    form->ApplicationEvents1Activate();
    form->ApplicationEvents1Idle();
    EXPECT_EQ(form->grid()->celleditor(), nullptr);
    EXPECT_EQ(form->model().cell(1, sc_commands), "\x06nop");

    typetext(*form, "ld a,7");
    QLineEdit* editor = form->grid()->celleditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "ld a,7");
    QTest::keyClick(editor, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(form->model().cell(1, sc_bytes), std::string("\x3E\x07", 2));
    EXPECT_EQ(form->model().cell(1, sc_commands), "ld a,7");

    // Ctrl+S saves what was typed since, without leaving the cell first.
    // Typed as the keyboard does: moving to a row opens its cell.
    form->grid()->gotocell(2, sc_commands);
    QTest::keyClick(keytarget(*form), Qt::Key_H);
    editor = form->grid()->celleditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "alt");
    form->ApplicationEvents1Idle();
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readfile(file), "  ld a,7\n  halt\n");
    EXPECT_FALSE(form->model().modified());
}

// Mended: Alt+A while typing in the last row took the caret a row down and
// added an empty row at every press. The rows stay as they are, the cell
// stays current with the caret where it stood, nothing selected, so that
// typing goes on with the text.
TEST_P(ShortcutWhileTyping, AssemblingFromTheLastRowAddsNoRowAndKeepsTheCaret)
{
    QApplication::setActiveWindow(nullptr);
    std::string file = writefile("last.asm", " nop\n");
    auto form = start({file});
    form->show();
    QApplication::setActiveWindow(GetParam() ? form.get() : nullptr);
    form->ApplicationEvents1Activate();
    form->ApplicationEvents1Idle();
    const int last = form->model().getlinecount();
    ASSERT_EQ(form->model().cell(last, sc_commands), "");
    form->grid()->gotocell(last, sc_commands);
    typetext(*form, "ld a,7");
    QLineEdit* editor = form->grid()->celleditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClick(editor, Qt::Key_Left);
    ASSERT_EQ(editor->cursorPosition(), 4);
    form->ApplicationEvents1Idle();
    const int rows = form->model().getlinecount();
    EXPECT_EQ(rows, last + 1);
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        QTest::keyClick(keytarget(*form), Qt::Key_A, Qt::AltModifier);
        QApplication::processEvents();
        form->ApplicationEvents1Idle();
        EXPECT_EQ(form->model().cell(last, sc_bytes), std::string("\x3E\x07", 2));
        EXPECT_EQ(form->model().getlinecount(), rows);
        EXPECT_EQ(form->model().currentline(), last);
        editor = form->grid()->celleditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), "ld a,7");
        EXPECT_EQ(editor->cursorPosition(), 4);
        EXPECT_FALSE(editor->hasSelectedText());
    }
    // Typing goes on where the caret stood.
    QTest::keyClick(form->grid()->celleditor(), Qt::Key_5);
    EXPECT_EQ(form->grid()->celleditor()->text(), "ld a5,7");
    form->model().setmodified(false);
}

INSTANTIATE_TEST_SUITE_P(WindowActiveOrNot, ShortcutWhileTyping, ::testing::Bool());
