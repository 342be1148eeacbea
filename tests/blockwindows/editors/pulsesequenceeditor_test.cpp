// The pulse-sequence editor, answered by a modal handler that types into its
// table as a user would: a TZX pulse sequence made in the test is edited and
// stored and reads back as the same TZX block; sequence texts become rows and
// rows text again as the flags ask; the status line counts against the
// maximum; and values the tape formats cannot hold are refused with a
// message instead of being cut to fit.
#include "blockwindows/editors/pulsesequenceeditorform.h"
#include "common/memorystream.h"
#include "controls/databasegrid.h"
#include "controls/modalrun.h"
#include "controls/valueentry.h"
#include "formats/tape/tzxfile.h"
#include "model/spectrumfile.h"
#include "support/testsupport.h"
#include "support/windowtesting.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

using Tsteps = std::function<void(TPulseSequenceEditorForm&)>;

Tmodalhandler answer(Tsteps steps, int result = QDialog::Accepted)
{
    return showandanswer<TPulseSequenceEditorForm>(std::move(steps), result);
}

std::string rows(const TPulseSequenceEditorForm& form)
{
    std::string text;
    const TDatabaseGrid* grid = form.PulseEditor;
    for (int row = 1; row <= grid->RecordCount(); ++row)
        text += (row > 1 ? " | " : "") + grid->cell(0, row) + ":" + grid->cell(1, row) + "*" + grid->cell(2, row);
    return text;
}

std::string tzxfile(const std::string& blocks)
{
    return std::string("ZXTape!\x1A\x01\x14", 10) + blocks;
}

std::string pulseblock(std::initializer_list<uint16_t> pulses)
{
    std::string block = {char(0x13), char(pulses.size())};
    for (uint16_t p : pulses) {
        block.push_back(char(p & 0xFF));
        block.push_back(char(p >> 8));
    }
    return block;
}

// The pulse lengths tzxlist (fuse-emulator-utils) lists for a TZX file.
std::vector<int> tzxlistpulses(const std::string& path)
{
    std::string listing;
    if (runtool({"tzxlist", path}, {}, &listing) != 0)
        return {};
    std::vector<int> pulses;
    const QRegularExpression line(R"(Pulse +\d+: length (\d+) tstates)");
    for (const QString& text : QString::fromStdString(listing).split('\n'))
        if (const QRegularExpressionMatch m = line.match(text); m.hasMatch())
            pulses.push_back(m.captured(1).toInt());
    return pulses;
}

TEST(PulseSequenceEditor, AnEditedSequenceStoredReadsBackAsTheSameTzxBlock)
{
    // A TZX file with one pulse sequence, read as the composer finds it.
    TSpectrumFile tape;
    TMemoryStream in{tzxfile(pulseblock({855, 855, 855, 1710, 667}))};
    ASSERT_EQ(readtzxfile(tape, in, "", nullptr, nullptr, false, false, int64_t(in.size())), tzx_ok);
    int record = -1;
    for (int i = 0; i < tape.getblockcount(); ++i)
        if (tape.getblocktype(i) == tzxgenericpulses)
            record = i;
    ASSERT_GE(record, 0);
    std::string params;
    ASSERT_TRUE(tape.getparams(record, params));
    std::string sequence = params;
    EXPECT_EQ(sequence, "855 *3, 1710, 667");

    TPulseSequenceEditorForm form;
    std::string shown;
    TScopedModalHandler handler(answer([&](TPulseSequenceEditorForm& f) {
        shown = rows(f);
        typeintocell(f.PulseEditor, 1, 2, "1800");             // 1710 becomes 1800
        typeintocell(f.PulseEditor, 2, 1, "4");                // 855 four times
        f.AddAction->trigger();
        typeintocell(f.PulseEditor, 1, 4, "500");
        typeintocell(f.PulseEditor, 2, 4, "2");  // Enter in the last cell adds an empty line
        EXPECT_EQ(f.StaticText1->text().toStdString(), "5 lines, 8 pulses (max=255)");
        f.okbutton->click();
    }));
    // The composer's call for a list of at most 255 pulses.
    ASSERT_TRUE(form.execute(sequence, 255, false, true, false, nullptr));
    EXPECT_EQ(shown, "1:855*3 | 2:1710*1 | 3:667*1");
    EXPECT_EQ(sequence, "855, 855, 855, 855, 1800, 667, 500, 500");

    // Stored into a record and written: the TZX block holds those pulses.
    TSpectrumFile edited;
    edited.addinfoblock(tzxgenericpulses, {sequence}, false);
    TMemoryStream out;
    bool skipped = false, pzxpause = false;
    ASSERT_EQ(writetzxfile(edited, out, skipped, nullptr, pzxpause), tzx_ok);
    EXPECT_FALSE(skipped);
    const std::string expected = pulseblock({855, 855, 855, 855, 1800, 667, 500, 500});
    ASSERT_GE(out.bytes().size(), expected.size());
    EXPECT_EQ(out.bytes().substr(out.bytes().size() - expected.size()), expected);

    // Another program reads the same pulses.
    if (toolavailable("tzxlist")) {
        TTempFolder folder;
        EXPECT_EQ(tzxlistpulses(folder.write("edited.tzx", out.bytes())),
                  (std::vector<int>{855, 855, 855, 855, 1800, 667, 500, 500}));
    }

    // Read back, it is the same sequence again.
    TSpectrumFile back;
    out.seek(0);
    ASSERT_EQ(readtzxfile(back, out, "", nullptr, nullptr, false, false, int64_t(out.size())), tzx_ok);
    bool found = false;
    for (int i = 0; i < back.getblockcount(); ++i)
        if (back.getblocktype(i) == tzxgenericpulses && back.getparams(i, params)) {
            found = true;
            EXPECT_EQ(params, "855 *4, 1800, 667, 500 *2");
        }
    EXPECT_TRUE(found);
}

TEST(PulseSequenceEditor, SequenceTextsBecomeRowsAndRowsTextAsTheFlagsAsk)
{
    const TStringList symbols = {"pilot", "sync", "zero"};
    const struct Tcase {
        const char* what;
        std::string text;
        bool writerepeats, parserepeats;
        const TStringList* names;
        std::string rows, result;
    } cases[] = {
        {"equal entries merge", "855, 855, 855", true, true, nullptr, "1:855*3", "855 *3"},
        {"written out again", "855, 855, 855", false, true, nullptr, "1:855*3", "855, 855, 855"},
        {"a count and a plain entry merge", "855 *2, 855", true, true, nullptr, "1:855*3", "855 *3"},
        {"a first entry that is no number", "abc, 900", true, true, nullptr, "1:900*1", "900"},
        {"an empty text", "", true, true, nullptr, "1:*", ""},
        {"blanks around the star", " 667 * 2 ,1710", true, true, nullptr, "1:667*2 | 2:1710*1", "667 *2, 1710"},
        {"symbols keep their #", "#1 *3, #2", true, true, &symbols, "1:1*3 | 2:2*1", "#1 *3, #2"},
        {"symbols written out", "#1 *2", false, true, &symbols, "1:1*2", "#1, #1"},
        {"one row per entry unparsed", "#0, #2, #2, x", false, false, &symbols, "1:0* | 2:2* | 3:2* | 4:-1*",
         "#0, #2, #2"},
    };
    TPulseSequenceEditorForm form;
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string shown;
        TScopedModalHandler handler(answer([&](TPulseSequenceEditorForm& f) { shown = rows(f); }));
        std::string text = c.text;
        EXPECT_TRUE(form.execute(text, 0, c.writerepeats, c.parserepeats, false, c.names));
        EXPECT_EQ(shown, c.rows);
        EXPECT_EQ(text, c.result);
    }
    // Cancel leaves the text.
    TScopedModalHandler handler(answer([](TPulseSequenceEditorForm& f) { f.DeleteAction->trigger(); },
                                       QDialog::Rejected));
    std::string text = "855 *3";
    EXPECT_FALSE(form.execute(text, 0, true, true, false, nullptr));
    EXPECT_EQ(text, "855 *3");
}

TEST(PulseSequenceEditor, TheStatusLineCountsAgainstTheMaximum)
{
    const struct Tcase {
        std::string text;
        int32_t maximum;
        bool warn;
        std::string status;
        bool ok;
    } cases[] = {
        {"855 *255", 255, false, "1 lines, 255 pulses (max=255)", true},
        {"855 *255, 667", 255, false, ">255 pulses (max=255)", false},
        {"855 *300", 0, true, "1 lines, >255 (non-TZX!) pulses ", true},
        {"855 *300", 0, false, "1 lines, >255 pulses ", true},
        // A PZX pulse longer than a TZX pulse can be.
        {"70000", 0, true, "1 lines, 1 (non-TZX!) pulses ", true},
        {"10 *3, 20", 4, false, "2 lines, 4 pulses (max=4)", true},
    };
    TPulseSequenceEditorForm form;
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string status;
        bool ok = false;
        TScopedModalHandler handler(answer([&](TPulseSequenceEditorForm& f) {
            status = f.StaticText1->text().toStdString();
            ok = f.okbutton->isEnabled();
        }, QDialog::Rejected));
        std::string text = c.text;
        form.execute(text, c.maximum, true, true, c.warn, nullptr);
        if (c.status[0] == '>')
            EXPECT_NE(status.find(c.status), std::string::npos) << status;
        else
            EXPECT_EQ(status, c.status);
        EXPECT_EQ(ok, c.ok);
    }
}

TEST(PulseSequenceEditor, ValuesBeyondTheFormatsLimitsAreRefusedWithAMessageNotCut)
{
    const TStringList symbols = {"pilot", "sync"};
    const struct Tcase {
        const char* what;
        int32_t maximum;
        const TStringList* names;
        int column;
        QString typed;
        const char* message;  // empty: taken
    } cases[] = {
        // Without a maximum a pulse may be as long as a PZX pulse.
        {"a long PZX pulse", 0, nullptr, 1, "2147483647", ""},
        {"beyond 31 bits", 0, nullptr, 1, "2147483648",
         "The duration \"2147483648\" is too large: a pulse of this list lasts 0 to 2147483647 T-states."},
        // Mended: this was "not a number" and the cell was emptied.
        {"beyond 32 bits", 0, nullptr, 1, "9999999999",
         "The duration \"9999999999\" is too large: a pulse of this list lasts 0 to 2147483647 T-states."},
        // The lists bounded by a maximum are stored as 16-bit pulses.
        {"a 16-bit pulse", 255, nullptr, 1, "65535", ""},
        {"beyond 16 bits", 255, nullptr, 1, "65536",
         "The duration \"65536\" is too large: a pulse of this list lasts 0 to 65535 T-states."},
        {"repeats at their limit", 0, nullptr, 2, "65535", ""},
        {"repeats beyond 16 bits", 0, nullptr, 2, "65536",
         "The repeat count \"65536\" is too large: an entry is repeated 1 to 65535 times."},
        {"no repeats at all", 0, nullptr, 2, "0",
         "The repeat count \"0\" is out of range: an entry is repeated 1 to 65535 times."},
    };
    TPulseSequenceEditorForm form;
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        TRecordedMessages recorded;
        std::string cell;
        TScopedModalHandler handler(answer([&](TPulseSequenceEditorForm& f) {
            typeintocell(f.PulseEditor, c.column, 1, c.typed);
            cell = f.PulseEditor->cell(c.column, 1);
        }));
        std::string text = "855 *3";
        ASSERT_TRUE(form.execute(text, c.maximum, true, true, false, c.names));
        if (*c.message) {
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_EQ(recorded.sink.messages[0].kind, mk_error);
            EXPECT_EQ(recorded.sink.messages[0].text, c.message);
            // The cell keeps what it held, and so does the sequence.
            EXPECT_EQ(cell, c.column == 1 ? "855" : "3");
            EXPECT_EQ(text, "855 *3");
        } else {
            EXPECT_TRUE(recorded.sink.messages.empty());
            EXPECT_EQ(cell, c.typed.toStdString());
        }
    }
    EXPECT_NE(form.valueerror(2, "70000").find("1 to 65535"), std::string::npos);

    // A symbol number that names no symbol, and a list read in with one
    // (the data-stream call reads entries as they are): flagged, OK off.
    {
        TScopedModalHandler handler(answer([&](TPulseSequenceEditorForm& f) {
            EXPECT_FALSE(f.okbutton->isEnabled());
            EXPECT_EQ(f.StaticText1->text().toStdString(),
                      "Line 2: There is no symbol \"5\": the symbols are numbered 0 to 1.");
            EXPECT_FALSE(f.valueerror(1, "9").empty());
            EXPECT_TRUE(f.valueerror(1, "1").empty());
        }, QDialog::Rejected));
        std::string text = "#1, #5";
        form.execute(text, 0, false, false, false, &symbols);
    }
    // A 16-bit list read in with a longer pulse.
    {
        TScopedModalHandler handler(answer([&](TPulseSequenceEditorForm& f) {
            EXPECT_FALSE(f.okbutton->isEnabled());
            EXPECT_EQ(f.StaticText1->text().toStdString(),
                      "Line 1: The duration \"70000\" is too large: a pulse of this list lasts 0 to 65535 T-states.");
        }, QDialog::Rejected));
        std::string text = "70000";
        form.execute(text, 255, false, true, false, nullptr);
    }
}

// Mended: input masks dropped what did not fit them, without a word: a
// duration "12345678901" was kept as 1234567890, "-5" as 5, "0x10" as 10,
// "1 2" as 12, "$FF" as nothing, repeats "123456" as 12345 and "-1" as 1, and
// a pasted "12", line break, "34" pasted nothing. Every character typed or
// pasted reaches the cell's check: a decimal number of the column is kept as
// typed, anything else is refused with a message that quotes it.
TEST(PulseSequenceEditor, EveryTextTypedOrPastedIsKeptExactlyOrRefusedWithItsQuote)
{
    struct Tcolumn {
        const char* what;
        int32_t maximum;
        int column;
        const char* subject;
        const char* takes;
    };
    const Tcolumn columns[] = {
        {"a PZX duration", 0, 1, "The duration", "a pulse of this list lasts 0 to 2147483647 T-states."},
        {"a TZX duration", 255, 1, "The duration", "a pulse of this list lasts 0 to 65535 T-states."},
        {"repeats", 0, 2, "The repeat count", "an entry is repeated 1 to 65535 times."},
    };
    std::vector<std::string> texts = reportedtexts();
    texts.insert(texts.end(), {"123456", "-1", "abc", "65535", "1234567890"});
    TPulseSequenceEditorForm form;
    for (const Tcolumn& c : columns)
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::string(c.what) + " " + text);
            TRecordedMessages recorded;
            std::string cell;
            TScopedModalHandler handler(answer([&](TPulseSequenceEditorForm& f) {
                entercell(f.PulseEditor, c.column, 1, text);
                cell = f.PulseEditor->cell(c.column, 1);
            }, QDialog::Rejected));
            std::string sequence = "855 *3";
            form.execute(sequence, c.maximum, true, true, false, nullptr);
            int64_t value;
            const int64_t maximum = c.column == 2 || c.maximum > 0 ? 65535 : 2147483647;
            const int64_t minimum = c.column == 2 ? 1 : 0;
            if (readnumbercell(text, value) && value >= minimum && value <= maximum) {
                EXPECT_EQ(cell, text);
                EXPECT_TRUE(recorded.sink.messages.empty());
                continue;
            }
            EXPECT_EQ(cell, c.column == 1 ? "855" : "3");
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            const std::string& said = recorded.sink.messages[0].text;
            EXPECT_EQ(said.find(std::string(c.subject) + " " + quotedtext(text) + " is "), 0u) << said;
            EXPECT_NE(said.find(c.takes), std::string::npos) << said;
        }
}

// Mended: Return after a refused value went on to the next cell as after one
// taken, so the next thing typed landed in another column. The cursor stays
// on the refused cell; a value taken moves on.
TEST(PulseSequenceEditor, ReturnAfterARefusedValueStaysOnItsCell)
{
    TRecordedMessages recorded;
    TPulseSequenceEditorForm form;
    std::vector<std::pair<int, int>> places;
    TScopedModalHandler handler(answer([&](TPulseSequenceEditorForm& f) {
        TDatabaseGrid* grid = f.PulseEditor;
        for (const char* typed : {"0x10", "855"}) {
            grid->setcurrentcell(1, 1);
            grid->seteditormode(true);
            QLineEdit* editor = grid->celleditor();
            ASSERT_NE(editor, nullptr);
            editor->selectAll();
            QTest::keyClicks(editor, typed);
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();
            places.emplace_back(grid->col(), grid->row());
        }
    }, QDialog::Rejected));
    std::string text;
    form.execute(text, 0, true, true, false, nullptr);
    EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
    EXPECT_EQ(recorded.sink.messages.size(), 1u);
}

TEST(PulseSequenceEditor, EnterWalksTheCellsAndAddsALineAfterTheLast)
{
    TPulseSequenceEditorForm form;
    std::string after;
    TScopedModalHandler handler(answer([&](TPulseSequenceEditorForm& f) {
        TDatabaseGrid* grid = f.PulseEditor;
        grid->setcurrentcell(1, 1);
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(grid->col(), 2);
        QTest::keyClick(grid, Qt::Key_Return);  // from the last column of the last row
        EXPECT_EQ(grid->RecordCount(), 2);
        EXPECT_EQ(grid->row(), 2);
        EXPECT_EQ(grid->col(), 1);
        f.InsertAction->trigger();  // before row 2
        EXPECT_EQ(grid->RecordCount(), 3);
        EXPECT_EQ(grid->row(), 2);
        after = rows(f);
        f.DeleteAction->trigger();
        EXPECT_EQ(grid->RecordCount(), 2);
    }, QDialog::Rejected));
    std::string text = "855";
    form.execute(text, 0, true, true, false, nullptr);
    EXPECT_EQ(after, "1:855*1 | 2:* | 3:*");
}

TEST(PulseSequenceEditor, SymbolsArePickedFromTheirNames)
{
    const TStringList symbols = {"pilot", "sync", "zero", "one"};
    TPulseSequenceEditorForm form;
    std::string shownname;
    TScopedModalHandler handler(answer([&](TPulseSequenceEditorForm& f) {
        TDatabaseGrid* grid = f.PulseEditor;
        EXPECT_EQ(grid->gridmodel()->columncaption(1), "Symbol");
        EXPECT_TRUE(grid->islookupcolumn(1));
        TDatabaseGrid* names = nullptr;
        std::string resultcolumn;
        ASSERT_TRUE(grid->getlookupgrid(1, 1, names, resultcolumn));
        shownname = names->lookupvalue(grid->cell(1, 1), resultcolumn, false);
        grid->setcurrentcell(1, 1);
        QComboBox* list = grid->LookUpCombobox();
        ASSERT_NE(list, nullptr);
        grid->filllookupitems(1, 1);
        list->setCurrentIndex(3);
        emit list->activated(3);
    }));
    std::string text = "#2 *5";
    ASSERT_TRUE(form.execute(text, 0, true, true, false, &symbols));
    EXPECT_EQ(shownname, "zero");
    EXPECT_EQ(text, "#3 *5");
}

} // namespace
