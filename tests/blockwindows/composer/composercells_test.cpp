// The composer window's value cells on the offscreen platform: the kind of
// every row's value cell (a drop-down, a "..." button beside a typed or an
// untyped value, fixed, or plain) as the grid shows it once the cell is
// current; fixed rows and the actions while a cell is typed into; the
// hardware id falling back to 0 for a type with fewer ids; and every editor
// behind the button, answered through the modal handler: nested composers for
// POKE lists, the symbol streams of generalized data, the block picker, the
// attribute dialog, the pulse editor, the palette loader and editor, and the
// memory editor's file loading for a READ row.
#include "blockwindows/composer/composerform.h"
#include "blockwindows/composer/composertable.h"
#include "blockwindows/editors/byteeditor.h"
#include "blockwindows/editors/editfileattributesform.h"
#include "blockwindows/editors/pulsesequenceeditorform.h"
#include "blockwindows/editors/selectblockform.h"
#include "blockwindows/editors/ulapluspaletteeditorform.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "controls/databasegrid.h"
#include "controls/filedialogfilters.h"
#include "controls/modalrun.h"
#include "formats/basic/loadergenerators.h"
#include "formats/pictures/ulapalette.h"
#include "formats/tape/tzxnames.h"
#include "model/loadmessagesink.h"
#include "model/spectrumfile.h"
#include "platform/saferegistry.h"
#include "support/shownvalues.h"
#include "support/tapbuilder.h"
#include "support/testsupport.h"
#include "support/windowtesting.h"
#include "uibase/textbridge.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace {

using Tformsteps = std::function<void(Tdatablockcomposerform&)>;
using Tdialoganswer = std::function<int(QDialog&)>;

Tblockarray alltabletypes()
{
    Tblockarray types;
    for (const blockdescriptortype& row : blockdescriptors)
        includeblocktype(row.blocktype, types);
    return types;
}

// Runs a composer window on the type; the first dialog shown is the window
// itself, which gets the steps; every dialog the steps open gets the next
// answer (none left: it is cancelled and counted as unexpected).
class Tcomposerrun {
public:
    std::deque<Tdialoganswer> answers;
    int unexpected = 0;
    int dialogs = 0;

    void run(uint16_t type, TSpectrumFile* target, const Tformsteps& steps)
    {
        bool outer = true;
        TScopedModalHandler handler([&](QDialog& dialog) {
            if (outer) {
                outer = false;
                dialog.show();
                QApplication::processEvents();
                steps(dynamic_cast<Tdatablockcomposerform&>(dialog));
                dialog.done(QDialog::Rejected);
                return int(QDialog::Rejected);
            }
            ++dialogs;
            if (answers.empty()) {
                ++unexpected;
                dialog.done(QDialog::Rejected);
                return int(QDialog::Rejected);
            }
            Tdialoganswer answer = answers.front();
            answers.pop_front();
            dialog.show();
            QApplication::processEvents();
            return answer(dialog);
        });
        Tdatablockcomposerform form;
        TSpectrumFile output;
        uint8_t action = ca_cancel;
        form.execute(ics_small, false, 0, target, "", output, alltabletypes(), false, action, 2, type, 0);
    }
};

std::string valueoflabel(Tdatablockcomposerform& form, const std::string& label)
{
    return form.composer().valueofrow(rowoflabel(form, label));
}

// Makes the value cell of the row current as a click on it does.
void gotovalue(Tdatablockcomposerform& form, int row)
{
    form.valuelist->setcurrentcell(0, row);
    form.valuelist->setcurrentcell(1, row);
}

// Puts the text into the row of the label and makes its value cell current.
int prepare(Tdatablockcomposerform& form, const std::string& label, const std::string& text)
{
    const int row = rowoflabel(form, label);
    form.composer().setrowvalue(row, text, false, false, true);
    gotovalue(form, row);
    return row;
}

TPulseSequenceEditorForm& pulseeditorof(QDialog& dialog) { return dynamic_cast<TPulseSequenceEditorForm&>(dialog); }

// ---------------------------------------------------------------- cell kinds

enum Tkind { k_plain, k_lookup, k_button, k_readonlybutton, k_fixed };

// What the grid offers in a value cell of each row kind.
const std::map<std::string, Tkind> expectedkinds = {
    {"HEADTYPE", k_lookup},       {"DATAENDIANESS", k_lookup},      {"BITPLAYING", k_lookup},
    {"ARCHIVECLASS", k_lookup},   {"HARDWARETYPE", k_lookup},       {"HARDWAREID", k_lookup},
    {"RUNABILITY", k_lookup},     {"POLARITY", k_lookup},           {"VIDEOSYNC", k_lookup},
    {"YESNO", k_lookup},          {"COLOUR", k_lookup},             {"BETABASIC", k_lookup},
    {"DSKIMAGEFORMAT", k_lookup}, {"TRDHEADTYPE", k_lookup},        {"TRDEXTENT", k_lookup},
    {"SIGNALLEVEL", k_lookup},    {"MGTFILETYPE", k_lookup},        {"MCODETYPE", k_lookup},
    {"READ", k_button},           {"BLOCK", k_button},              {"DSKATTR", k_button},
    {"MGTATTR", k_button},        {"PULSESEQUENCE", k_readonlybutton}, {"PULSESEQUENCE255", k_readonlybutton},
    {"PILOTSYMBOLSEQ", k_readonlybutton}, {"DATASYMBOLSEQ", k_readonlybutton}, {"Z80SNA", k_readonlybutton},
    {"ULAPALETTE", k_readonlybutton}, {"ULABYTES", k_readonlybutton}, {"POKES", k_readonlybutton},
    {"PULSESYMBOL", k_readonlybutton}, {"DATASYMBOL", k_readonlybutton}, {"FIXEDVALUE", k_fixed},
    {"FIXEDCHARSIZE", k_fixed},
};

Tkind observedkind(Tdatablockcomposerform& form, int row)
{
    TDatabaseGrid* grid = form.valuelist;
    const bool button = grid->isbuttoncolumn(1) && form.searchfilebutton->isVisible();
    const bool lookup = grid->lookuppossible(1, row) && form.reflist_ComboBox->isVisible();
    const bool denied = grid->isdenied(1);
    if (lookup && !button && !denied)
        return k_lookup;
    if (button && !lookup)
        return denied ? k_readonlybutton : k_button;
    if (denied && !button && !lookup)
        return k_fixed;
    if (!denied && !button && !lookup)
        return k_plain;
    ADD_FAILURE() << "row " << row << ": button " << button << " lookup " << lookup << " denied " << denied;
    return k_plain;
}

TEST(ComposerCells, EveryRowKindGivesItsCellTheButtonListOrLock)
{
    // The first type and row of every keyword the templates use.
    std::map<std::string, std::pair<uint16_t, int>> places;
    for (const blockdescriptortype& row : blockdescriptors) {
        const std::vector<Ttemplatefield> fields = templatefields(row.templ);
        for (size_t i = 0; i < fields.size(); ++i)
            places.emplace(uppercase(fields[i].keyword), std::make_pair(row.blocktype, int(i) + 1));
    }
    ASSERT_GT(places.size(), 50u);
    int checked = 0;
    Tcomposerrun run;
    run.run(5, nullptr, [&](Tdatablockcomposerform& form) {
        for (const auto& [keyword, place] : places) {
            ASSERT_TRUE(selectcomposertype(form, place.first)) << keyword;
            gotovalue(form, place.second);
            const auto expected = expectedkinds.find(keyword);
            EXPECT_EQ(observedkind(form, place.second), expected == expectedkinds.end() ? k_plain : expected->second)
                << keyword << " in type " << place.first << " row " << place.second;
            ++checked;
            // The names column never takes typing.
            form.valuelist->setcurrentcell(0, place.second);
            EXPECT_TRUE(form.valuelist->isdenied(0)) << keyword;
            EXPECT_FALSE(form.searchfilebutton->isVisible()) << keyword;
        }
    });
    EXPECT_EQ(checked, int(places.size()));
    EXPECT_EQ(run.unexpected, 0);
}

TEST(ComposerCells, ANewTypeGivesTheFirstValueCellItsOwnKind)
{
    Tcomposerrun run;
    run.run(tzxjumpblock, nullptr, [&](Tdatablockcomposerform& form) {
        gotovalue(form, 1);
        ASSERT_TRUE(form.searchfilebutton->isVisible());  // "block no" has a button
        // The delay row of a pause is typed; the cursor goes to its value.
        ASSERT_TRUE(selectcomposertype(form, tzxpauseblock));
        EXPECT_EQ(form.valuelist->col(), 1);
        EXPECT_EQ(form.valuelist->row(), 1);
        EXPECT_FALSE(form.searchfilebutton->isVisible());
        EXPECT_FALSE(form.valuelist->isbuttoncolumn(1));
        EXPECT_FALSE(form.valuelist->isdenied(1));
    });
}

TEST(ComposerCells, ADropDownCellOffersItsListByName)
{
    Tcomposerrun run;
    run.run(tapecustomheader, nullptr, [&](Tdatablockcomposerform& form) {
        const int row = prepare(form, "header type", "2");
        QComboBox* list = form.reflist_ComboBox;
        ASSERT_EQ(list->count(), 256);
        EXPECT_EQ(list->currentText(), "2 (alphanumeric array)");
        list->setCurrentIndex(0);
        emit list->activated(0);
        EXPECT_EQ(form.composer().valueofrow(row), "0");
    });
}

TEST(ComposerCells, AFixedRowTakesNoTyping)
{
    Tcomposerrun run;
    run.run(dskformat_180k_plus3, nullptr, [&](Tdatablockcomposerform& form) {
        const int row = rowoflabel(form, "sides");
        ASSERT_GT(row, 0);
        gotovalue(form, row);
        QTest::keyClicks(form.valuelist, "7");
        EXPECT_EQ(form.valuelist->celleditor(), nullptr);
        EXPECT_EQ(form.composer().valueofrow(row), "1");
        form.valuelist->seteditormode(true);
        EXPECT_EQ(form.valuelist->celleditor(), nullptr);
        EXPECT_EQ(form.composer().valueofrow(row), "1");
    });
}

TEST(ComposerCells, TheActionsWaitWhileACellIsTyped)
{
    Tcomposerrun run;
    run.run(tapebyteheader, nullptr, [&](Tdatablockcomposerform& form) {
        const int row = rowoflabel(form, "start address");
        gotovalue(form, row);
        ASSERT_TRUE(form.AddAction->isEnabled());
        form.valuelist->seteditormode(true);
        ASSERT_NE(form.valuelist->celleditor(), nullptr);
        EXPECT_FALSE(form.AddAction->isEnabled());
        EXPECT_FALSE(form.CancelAction->isEnabled());
        form.valuelist->celleditor()->setText("7000");
        QTest::keyClick(form.valuelist->celleditor(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(form.composer().valueofrow(row), "7000");
        EXPECT_TRUE(form.AddAction->isEnabled());
        EXPECT_TRUE(form.CancelAction->isEnabled());
        // An edit given up also gives the actions back.
        form.valuelist->seteditormode(true);
        EXPECT_FALSE(form.AddAction->isEnabled());
        QTest::keyClick(form.valuelist->celleditor(), Qt::Key_Escape);
        EXPECT_TRUE(form.AddAction->isEnabled());
        EXPECT_EQ(form.composer().valueofrow(row), "7000");
    });
}

// A number typed beyond its row's range is refused with the range, and the
// cell keeps its value; the limit itself is taken. Mended: the row kept the
// digits that fitted, 70000 becoming 7000 without a word.
TEST(ComposerCells, ANumberBeyondItsRowsRangeIsRefusedWithTheRange)
{
    struct Row {
        uint16_t type;
        const char* label;
        const char* typed;
        const char* range;  // empty: taken
    };
    const Row rows[] = {
        {tzxpauseblock, "delay in ms", "70000", "0 to 65535"},
        {tzxpauseblock, "delay in ms", "65536", "0 to 65535"},
        {tzxpauseblock, "delay in ms", "65535", ""},
        {tapebyteheader, "start address", "99999", "0 to 65535"},
        {tapebyteheader, "start address", "65535", ""},
        {tapebyteheader, "pause in ms", "70000", "0 to 65535 or nothing"},
        {tapebyteheader, "pause in ms", "65535", ""},
        {tapebrokenheader, "parity byte", "300", "0 to 255"},
        {tapebrokenheader, "parity byte", "256", "0 to 255"},
        {tapebrokenheader, "parity byte", "255", ""},
        {tzxpuretone, "T-state length", "9999999999", "0 to 2147483647"},
        {tzxpuretone, "T-state length", "2147483648", "0 to 2147483647"},
        {tzxpuretone, "T-state length", "2147483647", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.label) + " " + r.typed);
        TRecordedMessages recorded;
        Tcomposerrun run;
        run.run(r.type, nullptr, [&](Tdatablockcomposerform& form) {
            const int row = rowoflabel(form, r.label);
            ASSERT_GT(row, 0);
            const std::string before = form.composer().valueofrow(row);
            typeintocell(form.valuelist, 1, row, r.typed);
            if (*r.range == '\0') {
                EXPECT_EQ(form.composer().valueofrow(row), r.typed);
                EXPECT_TRUE(recorded.sink.messages.empty());
                return;
            }
            EXPECT_EQ(form.composer().valueofrow(row), before);
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_EQ(recorded.sink.messages[0].text, std::string("The value \"") + r.typed + "\" is too large: \"" +
                                                          r.label + "\" takes " + r.range + ".");
            // What was refused does not come back through the build's check.
            std::string message;
            int failed;
            EXPECT_TRUE(form.composer().checkvalues(message, failed)) << message;
        });
        EXPECT_EQ(run.unexpected, 0);
    }
}

namespace {

// Pastes the text over the cell's value as Ctrl+V does, then Return.
void pasteintocell(TDatabaseGrid* grid, int column, int row, const QString& text)
{
    grid->setcurrentcell(column, row);
    grid->seteditormode(true);
    QLineEdit* editor = grid->celleditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QApplication::clipboard()->setText(text);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

}  // namespace

// The texts of the report, typed or pasted into the number rows: each is
// refused with one message that quotes it and gives the row's range, and
// the cell keeps its value; a number of the row reaches it whole. Mended:
// the digits that fitted were kept without a word ("70,000" became 7000,
// "0x8000" 8000, "$FFFF" 0, "1e3" 13, a pasted "12", line break, "34" 1234,
// a pause of "613,567" ms 61356).
TEST(ComposerCells, ATextThatIsNoNumberOfItsRowIsRefusedTypedOrPasted)
{
    struct Row {
        uint16_t type;
        const char* label;
        std::string text;
        bool paste;
        const char* message;  // empty: taken as the number it is
    };
    const char* const programlength = "\"program length\" takes 0 to 65535.";
    const Row rows[] = {
        {tapeprogramlineheader, "program length", "70,000", false, ""},
        {tapeprogramlineheader, "program length", "70 000", false, ""},
        {tapeprogramlineheader, "program length", "99999x", false, ""},
        {tapeprogramlineheader, "program length", "65536a", false, ""},
        {tapeprogramlineheader, "program length", "1,000,000", false, ""},
        {tapeprogramlineheader, "program length", "$FFFF", false, ""},
        {tapeprogramlineheader, "program length", "0x8000", false, ""},
        {tapeprogramlineheader, "program length", "$12", false, ""},
        {tapeprogramlineheader, "program length", "0x12", false, ""},
        {tapeprogramlineheader, "program length", "x12", false, ""},
        {tapeprogramlineheader, "program length", "#12", false, ""},
        {tapeprogramlineheader, "program length", "1e3", false, ""},
        {tapeprogramlineheader, "program length", "12\n34", true, ""},
        {tapeprogramlineheader, "program length", "1,000", true, ""},
        {tapeprogramlineheader, "program length", "65536", false, "The value \"65536\" is too large: "},
        {tapeprogramlineheader, "program length", "65535", false, nullptr},
        {tapeprogramlineheader, "program length", "4660", true, nullptr},
        {tapeprogramlineheader, "autostart line", "9,999", false, "\"autostart line\" takes 0 to 9999."},
        {tapebyteheader, "start address", "0x8000", false, "\"start address\" takes 0 to 65535."},
        {tapebyteheader, "pause in ms", "1 000", false, "\"pause in ms\" takes 0 to 65535 or nothing."},
        {tzxpauseblock, "delay in ms", "1,000", false, "\"delay in ms\" takes 0 to 65535."},
        {tzxpuretone, "T-state length", "70,000", false, "\"T-state length\" takes 0 to 2147483647."},
        {tzxdirectrecording, "data length", "1,000", false, "\"data length\" takes 0 to 16777215."},
        {pzxpauseblock, "delay in ms", "613,567", false, "\"delay in ms\" takes 0 to 613566."},
        {pzxpauseblock, "delay in ms", "613566", false, nullptr},
        {tzxjumpblock, "block no", "$12", false, "\"block no\" takes 1 to 9999."},
        {tzxpuredata, "last bits", "$12", false, "\"last bits\" takes 1 to 8."},
        {tzxpuredata, "last bits", "7", false, nullptr},
    };
    // One window a type, every text of the type typed into it in turn.
    std::vector<uint16_t> types;
    for (const Row& r : rows)
        if (std::find(types.begin(), types.end(), r.type) == types.end())
            types.push_back(r.type);
    for (uint16_t type : types) {
        TRecordedMessages recorded;
        Tcomposerrun run;
        run.run(type, nullptr, [&](Tdatablockcomposerform& form) {
            for (const Row& r : rows) {
                if (r.type != type)
                    continue;
                SCOPED_TRACE(std::string(r.label) + " " + r.text);
                recorded.sink.messages.clear();
                const int row = rowoflabel(form, r.label);
                ASSERT_GT(row, 0);
                const std::string before = form.composer().valueofrow(row);
                const QString text = QString::fromLatin1(r.text.data(), int(r.text.size()));
                if (r.paste)
                    pasteintocell(form.valuelist, 1, row, text);
                else
                    typeintocell(form.valuelist, 1, row, text);
                if (!r.message) {
                    EXPECT_EQ(form.composer().valueofrow(row), r.text);
                    EXPECT_TRUE(recorded.sink.messages.empty());
                    continue;
                }
                EXPECT_EQ(form.composer().valueofrow(row), before);
                ASSERT_EQ(recorded.sink.messages.size(), 1u);
                const std::string& said = recorded.sink.messages[0].text;
                std::string quoted = r.text;
                std::replace(quoted.begin(), quoted.end(), '\n', '\xB6');
                if (*r.message == '\0')
                    EXPECT_EQ(said, "The value \"" + quoted + "\" is no decimal number: " + programlength);
                else
                    EXPECT_NE(said.find(r.message), std::string::npos) << said;
                EXPECT_NE(said.find(quoted), std::string::npos) << said;
            }
        });
        EXPECT_EQ(run.unexpected, 0);
    }
}

namespace {

// Types the text on a list cell as a user does: the list shown over the cell
// takes the first key, which opens the cell's editor in its place; the rest
// go into the editor (a text with a line break is pasted there); Enter ends
// the entry.
void typeintolist(Tdatablockcomposerform& form, int row, const std::string& text)
{
    gotovalue(form, row);
    QComboBox* list = form.reflist_ComboBox;
    ASSERT_TRUE(list->isVisible());
    const bool paste = text.find('\n') != std::string::npos;
    QTest::keyClick(list, paste ? '0' : text[0]);
    QLineEdit* editor = form.valuelist->celleditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(list->isVisible());
    if (paste) {
        typeorpaste(editor, text);
    } else {
        // Keys the list still gets go on into the editor.
        if (text.size() > 1)
            QTest::keyClick(list, text[1]);
        if (text.size() > 2)
            QTest::keyClicks(editor, QString::fromStdString(text.substr(2)));
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

}  // namespace

// Mended: typing on a list whose entries are numbers searched the entries by
// their first characters: "256" in a custom header's "header type" picked "25
// (custom)" without a word (the saved type byte 19h), "-5" nothing at all. A
// number typed there picks the entry of that number, the text of an entry
// typed whole picks that entry, and anything else is refused with a message
// that quotes it; the cell keeps its entry.
TEST(ComposerCells, ANumberTypedIntoAListOfNumbersPicksItsEntryOrIsRefused)
{
    struct Place {
        uint16_t type;
        const char* label;
        const char* takes;
    };
    const Place places[] = {
        {tapecustomheader, "header type", "\"header type\" takes 0 to 255."},
        {tapebrokenheader, "header type", "\"header type\" takes 0 to 255."},
        {dskcustomheader, "header type", "\"header type\" takes 0 to 255."},
        {dskbrokenheader, "header type", "\"header type\" takes 0 to 255."},
        {mgtcustomheader, "header type", "\"header type\" takes 0 to 255."},
        {trdprintheader, "extent", "\"extent\" takes -1 to 255."},
    };
    struct Taken {
        const char* typed;
        const char* value;
        const char* shown;
    };
    for (const Place& place : places) {
        SCOPED_TRACE(std::to_string(place.type) + " " + place.label);
        TRecordedMessages recorded;
        Tcomposerrun run;
        run.run(place.type, nullptr, [&](Tdatablockcomposerform& form) {
            const int row = rowoflabel(form, place.label);
            ASSERT_GT(row, 0);
            const bool extent = place.type == trdprintheader;
            const std::vector<Taken> taken = {
                {"25", "25", extent ? "25" : "25 (custom)"},
                {"255", "255", extent ? "255" : "255 (custom)"},
                {"0", "0", extent ? "0" : "0 (program)"},
                {extent ? "connected" : "3 (BYTES)", extent ? "-1" : "3", extent ? "Connected" : "3 (bytes)"},
            };
            for (const Taken& t : taken) {
                SCOPED_TRACE(t.typed);
                recorded.sink.messages.clear();
                typeintolist(form, row, t.typed);
                EXPECT_TRUE(recorded.sink.messages.empty());
                EXPECT_EQ(form.composer().valueofrow(row), t.value);
                EXPECT_TRUE(form.reflist_ComboBox->isVisible());
                EXPECT_EQ(fromqstring(form.reflist_ComboBox->currentText()), t.shown);
            }
            for (const std::string& text : reportedtexts()) {
                SCOPED_TRACE(text);
                recorded.sink.messages.clear();
                const std::string before = form.composer().valueofrow(row);
                typeintolist(form, row, text);
                EXPECT_EQ(form.composer().valueofrow(row), before);
                ASSERT_EQ(recorded.sink.messages.size(), 1u);
                const std::string& said = recorded.sink.messages[0].text;
                EXPECT_NE(said.find("The value " + quotedtext(text)), std::string::npos) << said;
                EXPECT_NE(said.find(place.takes), std::string::npos) << said;
            }
        });
        EXPECT_EQ(run.unexpected, 0);
    }
}

// Mended: in a list of names, typing on past every entry left the entry of
// the characters before ("#256" picked "#25 (custom)" as the TR-DOS file
// type) without a word; then the refusal quoted only the typed text up to
// the first key no entry begins with ("No entry of the list begins with
// "2"" for "256"). The cell goes back to the entry it had before the typing
// began, the text goes on in the cell's editor, and the entry is refused
// whole when it ends.
TEST(ComposerCells, TypingPastEveryEntryOfAListIsRefusedWholeAndKeepsTheEntry)
{
    TRecordedMessages recorded;
    Tcomposerrun run;
    run.run(trdcustomheader, nullptr, [&](Tdatablockcomposerform& form) {
        const int row = rowoflabel(form, "header type");
        ASSERT_GT(row, 0);
        gotovalue(form, row);
        QComboBox* list = form.reflist_ComboBox;
        ASSERT_TRUE(list->isVisible());
        ASSERT_EQ(form.composer().valueofrow(row), "67");
        QTest::keyClicks(list, "#25");
        EXPECT_EQ(form.composer().valueofrow(row), "25");
        EXPECT_TRUE(recorded.sink.messages.empty());
        QTest::keyClicks(list, "6xy");
        EXPECT_EQ(form.composer().valueofrow(row), "67");
        QLineEdit* editor = form.valuelist->celleditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(fromqstring(editor->text()), "#256xy");
        EXPECT_TRUE(recorded.sink.messages.empty());
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(form.composer().valueofrow(row), "67");
        EXPECT_EQ(fromqstring(list->currentText()), "\"C\" (CODE)");
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text, "The value \"#256xy\" is no entry of the list: type an entry whole "
                                                  "as the list shows it, or pick one from the list.");
        // A new search begins after it.
        gotovalue(form, row);
        QTest::keyClicks(list, "#200");
        EXPECT_EQ(form.composer().valueofrow(row), "200");
        EXPECT_EQ(recorded.sink.messages.size(), 1u);
    });
    EXPECT_EQ(run.unexpected, 0);
}

namespace {

// A type with a row of each list, and that row.
struct Tlistrow {
    Tcomposerlookup list;
    uint16_t type;
    int field;  // from 0
};

std::vector<Tlistrow> rowsofeverylist()
{
    std::map<Tcomposerlookup, Tlistrow> found;
    for (const blockdescriptortype& row : blockdescriptors) {
        if (row.tabset == 0 || row.displayname.empty())
            continue;
        const std::vector<Ttemplatefield> fields = templatefields(row.templ);
        for (size_t f = 0; f < fields.size(); ++f)
            if (const Tcomposerlookup list = lookupofparametertype(fields[f].parametertype); list != cl_none)
                found.emplace(list, Tlistrow{list, row.blocktype, int(f)});
    }
    std::vector<Tlistrow> rows;
    for (const auto& [list, row] : found)
        rows.push_back(row);
    return rows;
}

// Keys on the list over the cell as a user types them; an editor the
// typing opened is ended with Enter.
void typeonlist(Tdatablockcomposerform& form, int row, const std::string& text)
{
    gotovalue(form, row);
    QTest::keyClicks(form.reflist_ComboBox, QString::fromStdString(text));
    if (QLineEdit* editor = form.valuelist->celleditor())
        QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

// A paste on the cell, to the list over it or to the grid.
void pasteonlist(Tdatablockcomposerform& form, int row, const std::string& text, bool ongrid)
{
    gotovalue(form, row);
    QApplication::clipboard()->setText(QString::fromStdString(text));
    QWidget* target = ongrid ? static_cast<QWidget*>(form.valuelist) : form.reflist_ComboBox;
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
}

} // namespace

// Mended: Backspace on a list cell picked the list's first entry ("High"
// became "Low", "Publisher" "Title"), and a paste did nothing and said
// nothing. On every list of the composer: Backspace changes no entry; a
// paste or a text typed takes an entry named whole (in any letter case), or
// the number of one in a list of numbers, and anything else is refused with
// the whole text quoted, the entry kept. A list of numbers never takes an
// entry by its first characters ("conn", "3 (b"); a list of names picks by
// them as the user types.
TEST(ComposerCells, EveryListCellTakesOnlyAnEntryTheUserChose)
{
    const std::vector<Tlistrow> rows = rowsofeverylist();
    ASSERT_GE(rows.size(), 17u);
    TRecordedMessages recorded;
    Tcomposerrun run;
    run.run(rows.front().type, nullptr, [&](Tdatablockcomposerform& form) {
        for (const Tlistrow& r : rows) {
            ASSERT_TRUE(selectcomposertype(form, r.type));
            const int row = r.field + 1;
            SCOPED_TRACE("type " + std::to_string(r.type) + " row " + std::to_string(row));
            gotovalue(form, row);
            QComboBox* list = form.reflist_ComboBox;
            ASSERT_TRUE(list->isVisible());
            ASSERT_GE(list->count(), 2);
            const bool numbered = form.valuelist->numberedlookup(1, row);
            // The entries as the list shows them, and the id each stands for
            // (a text shown twice stands for its first).
            std::vector<std::pair<std::string, std::string>> entries;
            for (int i = 0; i < list->count(); ++i)
                entries.emplace_back(fromqstring(list->itemText(i)), fromqstring(list->itemData(i).toString()));
            auto idof = [&](const std::string& text) {
                for (const auto& [shown, id] : entries)
                    if (sametext(shown, text))
                        return id;
                return std::string();
            };
            const auto& [lasttext, lastid] = entries.back();
            const std::string value = form.composer().valueofrow(row);
            auto unchanged = [&](const std::string& what) {
                EXPECT_EQ(form.composer().valueofrow(row), value) << what;
                EXPECT_TRUE(recorded.sink.messages.empty()) << what << ": " << recorded.sink.messages[0].text;
                recorded.sink.messages.clear();
            };
            auto refused = [&](const std::string& what, const std::string& text) {
                EXPECT_EQ(form.composer().valueofrow(row), value) << what;
                ASSERT_EQ(recorded.sink.messages.size(), 1u) << what;
                EXPECT_NE(recorded.sink.messages[0].text.find("The value " + quotedtext(text)), std::string::npos)
                    << what << ": " << recorded.sink.messages[0].text;
                recorded.sink.messages.clear();
                EXPECT_EQ(form.valuelist->celleditor(), nullptr) << what;
            };
            recorded.sink.messages.clear();

            // Backspace alone, and after a key that picked an entry.
            gotovalue(form, row);
            QTest::keyClick(list, Qt::Key_Backspace);
            if (QLineEdit* editor = form.valuelist->celleditor())
                QTest::keyClick(editor, Qt::Key_Escape);
            unchanged("Backspace");
            if (!numbered) {
                gotovalue(form, row);
                QTest::keyClick(list, lasttext[0]);
                const std::string picked = form.composer().valueofrow(row);
                EXPECT_EQ(fromqstring(list->currentText()).substr(0, 1), lasttext.substr(0, 1));
                QTest::keyClick(list, Qt::Key_Backspace);
                EXPECT_EQ(form.composer().valueofrow(row), picked) << "Backspace after a key";
                EXPECT_TRUE(recorded.sink.messages.empty());
                form.composer().setrowvalue(row, value, false, false, false);
            }

            // Whole entries, pasted and typed.
            for (const bool ongrid : {false, true}) {
                pasteonlist(form, row, uppercase(lasttext), ongrid);
                EXPECT_EQ(form.composer().valueofrow(row), idof(lasttext)) << "pasted " << lasttext;
                EXPECT_TRUE(recorded.sink.messages.empty());
                form.composer().setrowvalue(row, value, false, false, false);
            }
            typeonlist(form, row, lasttext);
            EXPECT_EQ(form.composer().valueofrow(row), idof(lasttext)) << "typed " << lasttext;
            EXPECT_TRUE(recorded.sink.messages.empty());
            form.composer().setrowvalue(row, value, false, false, false);

            // Partial entries and texts of no entry: refused whole.
            std::vector<std::string> partial;
            for (const auto& [shown, id] : entries)
                if (shown.size() > 2 && idof(shown.substr(0, shown.size() - 1)).empty())
                    partial.push_back(shown.substr(0, shown.size() - 1));
            ASSERT_FALSE(partial.empty());
            for (const bool ongrid : {false, true}) {
                pasteonlist(form, row, partial.back(), ongrid);
                refused("pasted part", partial.back());
                pasteonlist(form, row, "256 xyz", ongrid);
                refused("pasted", "256 xyz");
            }
            typeonlist(form, row, "~256");
            refused("typed", "~256");
            if (numbered) {
                typeonlist(form, row, partial.back());
                refused("typed part", partial.back());
            }
        }
    });
    EXPECT_EQ(run.unexpected, 0);
}

// A list of numbers told apart from one that picks by first characters: the
// parts "conn" of "Connected" and "3 (b" of "3 (bytes)" are no entries.
TEST(ComposerCells, AListOfNumbersTakesNoEntryByItsFirstCharacters)
{
    struct Case {
        uint16_t type;
        const char* label;
        const char* text;
        bool paste;
    };
    const Case cases[] = {
        {trdprintheader, "extent", "conn", false},   {trdprintheader, "extent", "conn", true},
        {tapecustomheader, "header type", "3 (b", false}, {tapecustomheader, "header type", "3 (b", true},
        {tapecustomheader, "header type", "25 (", false}, {trdprintheader, "extent", "Connected x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.paste ? " pasted" : " typed"));
        TRecordedMessages recorded;
        Tcomposerrun run;
        run.run(c.type, nullptr, [&](Tdatablockcomposerform& form) {
            const int row = rowoflabel(form, c.label);
            ASSERT_GT(row, 0);
            ASSERT_TRUE(form.valuelist->numberedlookup(1, row));
            const std::string before = form.composer().valueofrow(row);
            if (c.paste)
                pasteonlist(form, row, c.text, true);
            else
                typeonlist(form, row, c.text);
            EXPECT_EQ(form.composer().valueofrow(row), before);
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_NE(recorded.sink.messages[0].text.find("The value " + quotedtext(c.text)), std::string::npos)
                << recorded.sink.messages[0].text;
        });
        EXPECT_EQ(run.unexpected, 0);
    }
}

TEST(ComposerCells, TheGridNeverScrollsSideways)
{
    Tcomposerrun run;
    run.run(tapebyteheader, nullptr, [&](Tdatablockcomposerform& form) {
        form.valuelist->setColumnWidth(1, 3000);
        QApplication::processEvents();
        QScrollBar* bar = form.valuelist->horizontalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum());
        EXPECT_EQ(bar->value(), 0);
    });
}

namespace {

// The texts a drop-down shows, in order.
std::vector<std::string> shownitems(const QComboBox* list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i)
        texts.push_back(fromqstring(list->itemText(i)));
    return texts;
}

std::vector<std::string> entrytexts(Tcomposerlookup list)
{
    std::vector<std::string> texts;
    for (const Tlookupentry& entry : composerlookupentries(list))
        texts.push_back(entry.text);
    return texts;
}

}  // namespace

// Mended: with the first value cell of one type current (its list shown),
// another type whose first row has a drop-down kept the list of the type
// before as long as the cell was not left: the disk format offered the
// colours, the Beta BASIC loader's versions too, and a colour picked was
// taken as a disk format's number. Every type with a drop-down in its first
// row after every kind of first row before it.
TEST(ComposerCells, TheFirstRowsDropDownHoldsTheListOfItsTypeWhateverTypeWasShownBefore)
{
    Tcomposerrun run;
    run.run(5, nullptr, [&](Tdatablockcomposerform& form) {
        // The types on the tabs by the kind of their first row: one type of
        // each drop-down list, and one of each other kind.
        std::map<Tcomposerlookup, uint16_t> listtypes;
        std::map<int, uint16_t> othertypes;
        for (const blockdescriptortype& row : blockdescriptors) {
            const std::vector<Ttemplatefield> fields = templatefields(row.templ);
            if (row.tabset == 0 || row.displayname.empty() || fields.empty())
                continue;
            const int parametertype = fields[0].parametertype;
            const Tcomposerlookup list = lookupofparametertype(parametertype);
            if (list != cl_none)
                listtypes.emplace(list, row.blocktype);
            else
                othertypes.emplace(int(Tdatablockcomposerform::cellkindofparametertype(parametertype)), row.blocktype);
        }
        ASSERT_TRUE(listtypes.count(cl_colour));
        ASSERT_TRUE(listtypes.count(cl_betabasic));
        ASSERT_TRUE(listtypes.count(cl_dskimageformat));
        ASSERT_GE(listtypes.size(), 5u);
        ASSERT_GE(othertypes.size(), 3u);
        std::vector<uint16_t> before;
        for (const auto& [list, type] : listtypes)
            before.push_back(type);
        for (const auto& [kind, type] : othertypes)
            before.push_back(type);
        int checked = 0;
        for (uint16_t previous : before)
            for (const auto& [list, type] : listtypes) {
                if (type == previous)
                    continue;
                SCOPED_TRACE(std::to_string(previous) + " then " + std::to_string(type));
                ASSERT_TRUE(selectcomposertype(form, previous));
                gotovalue(form, 1);
                ASSERT_TRUE(selectcomposertype(form, type));
                // The value cell of the first row stays current.
                ASSERT_EQ(form.valuelist->row(), 1);
                ASSERT_EQ(form.valuelist->col(), 1);
                QComboBox* shown = form.reflist_ComboBox;
                EXPECT_TRUE(shown->isVisible());
                EXPECT_EQ(shownitems(shown), entrytexts(list));
                // The last entry picked is the value of the list's last entry.
                const int last = shown->count() - 1;
                ASSERT_GE(last, 0);
                shown->setCurrentIndex(last);
                emit shown->activated(last);
                EXPECT_EQ(form.composer().valueofrow(1), std::to_string(composerlookupentries(list).back().id));
                ++checked;
            }
        EXPECT_GT(checked, 30);
    });
    EXPECT_EQ(run.unexpected, 0);
}

// The Beta BASIC loader offers its interpreter versions (after a type whose
// first row offers colours), and each version builds the loader of its own
// variant from the user's copy of that version.
TEST(ComposerCells, EachBetaBasicVersionOfTheListBuildsItsOwnLoader)
{
    TTempFolder folder;
    TSafeRegistry::setstorefolders(folder.file("user"), folder.file("system"));
    // A user's tape as Beta BASIC's line 1 saves it: the program from line 0,
    // then the interpreter's code blocks of that version.
    const std::string line0 = std::string("\x00\x00\x05\x00", 4) + "\xEA" "own" + "\x0D";
    const std::string line1 = std::string("\x00\x01\x02\x00\xE2\x0D", 6);  // 1 STOP
    for (std::string_view setting : betabasicsettings()) {
        const Tbetabasicvariantrow* row = nullptr;
        for (const Tbetabasicvariantrow& r : betabasicvariants)
            if (r.setting == setting && !row)
                row = &r;
        ASSERT_NE(row, nullptr);
        std::string tape = tapheader(0, "Beta Basic", uint16_t(line0.size() + line1.size()), 0,
                                     uint16_t(line0.size() + line1.size())) +
                           tapblock(255, line0 + line1);
        for (int n = 0; n < row->codecount; ++n) {
            const Tbetabasiccode& code = row->code[size_t(n)];
            tape += tapcode(code.name, uint16_t(code.address), std::string(size_t(code.length), char('a' + n)));
        }
        const std::string name = folder.file("beta " + std::string(setting) + ".tap");
        ASSERT_TRUE(writewholefile(name, tape));
        ASSERT_TRUE(writebetabasicsetting(setting, name));
    }
    const std::vector<std::string> versions = {"3.0", "3.1", "4.0 (128k only)", "4.0 +D (128k tape)",
                                               "4.0 +D (128k disk)"};
    TRecordedMessages recorded;
    for (int version = 0; version < int(versions.size()); ++version) {
        SCOPED_TRACE(versions[size_t(version)]);
        std::vector<std::string> shown;
        TScopedModalHandler handler([&](QDialog& dialog) {
            auto& form = dynamic_cast<Tdatablockcomposerform&>(dialog);
            dialog.show();
            QApplication::processEvents();
            EXPECT_TRUE(selectcomposertype(form, standardloader));
            gotovalue(form, 1);
            EXPECT_TRUE(selectcomposertype(form, betabasicloader));
            shown = shownitems(form.reflist_ComboBox);
            form.reflist_ComboBox->setCurrentIndex(version);
            emit form.reflist_ComboBox->activated(version);
            typevalue(form, "following program name", "game");
            form.AddAction->trigger();
            if (dialog.isVisible())
                dialog.done(QDialog::Rejected);
            return dialog.result();
        });
        Tdatablockcomposerform form;
        TSpectrumFile output;
        uint8_t action = ca_cancel;
        Tblockarray types;
        for (const blockdescriptortype& row : blockdescriptors)
            includeblocktype(row.blocktype, types);
        ASSERT_TRUE(form.execute(ics_small, false, 0, nullptr, "", output, types, false, action, 2, 0, 0));
        EXPECT_EQ(shown, versions);
        // The variant the version maps to: its code blocks by name and
        // address, under tape headers or, for the disk loader, M.G.T. ones.
        const Tbetabasicvariantrow& variant = betabasicvariants[size_t(version)];
        ASSERT_EQ(variant.variant, bbv_30 + version);
        const int headertype = variant.variant == bbv_40ddisk ? mgtbyteheader : tapebyteheader;
        int found = 0;
        for (int i = 0; i < output.getblockcount(); ++i) {
            if (output.getblocktype(i) != headertype)
                continue;
            const Tbetabasiccode& code = variant.code[size_t(found)];
            EXPECT_EQ(shownvalues(output, i).substr(0, code.name.size() + 1), std::string(code.name) + "|");
            EXPECT_NE(shownvalues(output, i).find("|" + std::to_string(code.address) + "|"), std::string::npos)
                << shownvalues(output, i);
            EXPECT_EQ(output.getblockdatastring(i + 1), std::string(size_t(code.length), char('a' + found)));
            ++found;
        }
        EXPECT_EQ(found, variant.codecount);
    }
    EXPECT_TRUE(recorded.sink.messages.empty()) << recorded.sink.messages[0].text;
    TSafeRegistry::setstorefolders("", "");
}

TEST(ComposerCells, AHardwareIdBeyondTheTypesIdsFallsBackToZero)
{
    // A type with many ids and one with fewer.
    int many = -1, few = -1;
    for (int type = 0; type < 17; ++type) {
        const int n = tzxhardwareidcount(tzxhw_120, type);
        if (n > 10 && many < 0)
            many = type;
        if (n > 0 && n <= 5 && few < 0)
            few = type;
    }
    ASSERT_GE(many, 0);
    ASSERT_GE(few, 0);
    Tcomposerrun run;
    run.run(tzxhardwareblock, nullptr, [&](Tdatablockcomposerform& form) {
        const int typerow = rowoflabel(form, "hardware type");
        const int idrow = rowoflabel(form, "hardware ID");
        ASSERT_GT(idrow, typerow);
        ASSERT_GT(typerow, 0);
        form.composer().setrowvalue(typerow, std::to_string(many), false, false, true);
        form.composer().setrowvalue(idrow, "8", false, false, true);
        gotovalue(form, idrow);
        EXPECT_EQ(form.composer().valueofrow(idrow), "8");  // the type has that id
        EXPECT_EQ(form.reflist_ComboBox->count(), tzxhardwareidcount(tzxhw_120, many));
        EXPECT_EQ(fromqstring(form.reflist_ComboBox->currentText()), std::string(tzxhardwareidname(tzxhw_120, many, 8)));
        gotovalue(form, typerow);
        form.composer().setrowvalue(typerow, std::to_string(few), false, false, true);
        gotovalue(form, idrow);
        EXPECT_EQ(form.composer().valueofrow(idrow), "0");
        EXPECT_EQ(form.reflist_ComboBox->count(), tzxhardwareidcount(tzxhw_120, few));
    });
}

// ---------------------------------------------------------------- nested composers

const std::string twopokes = "POKE 30000,5; RAM:?; Old:?\rPOKE 30001,6; RAM:3; Old:7";

TEST(ComposerCells, APokeListIsEditedInANestedComposerAndComesBackOnOk)
{
    std::string count, caption, edited;
    bool onlyok = false;
    Tcomposerrun run;
    run.answers.push_back([&](QDialog& dialog) {
        Tdatablockcomposerform& nested = composerof(dialog);
        caption = fromqstring(nested.windowTitle());
        count = valueoflabel(nested, "count of POKEs");
        onlyok = nested.OKAction->isVisible() && !nested.AddAction->isVisible() && nested.currentblocktype() == 61;
        // The second POKE's value.
        const int row = rowoflabel(nested, "count of POKEs") + 6;
        typeintocell(nested.valuelist, 1, row, "9");
        nested.OKActionExecute();
        return nested.result();
    });
    run.run(tzxpoketrainerlist, nullptr, [&](Tdatablockcomposerform& form) {
        const int row = prepare(form, "pokes list", twopokes);
        form.searchfilebutton->click();
        edited = form.composer().valueofrow(row);
        EXPECT_EQ(form.valuelist->row(), row);
        EXPECT_GT(form.valuelist->rowHeight(row - 1), Tdatablockcomposer::defaultrowheight);
    });
    EXPECT_EQ(run.dialogs, 1);
    EXPECT_EQ(caption, "Editing POKES...");
    EXPECT_EQ(count, "2");
    EXPECT_TRUE(onlyok);
    EXPECT_EQ(edited, "POKE 30000,5; RAM:?; Old:?\rPOKE 30001,9; RAM:3; Old:7");
}

TEST(ComposerCells, ACancelledNestedComposerKeepsTheList)
{
    std::string edited;
    Tcomposerrun run;
    run.answers.push_back([&](QDialog& dialog) {
        Tdatablockcomposerform& nested = composerof(dialog);
        typeintocell(nested.valuelist, 1, rowoflabel(nested, "count of POKEs"), "1");
        nested.CancelActionExecute();
        return nested.result();
    });
    run.run(tzxpoketrainerlist, nullptr, [&](Tdatablockcomposerform& form) {
        const int row = prepare(form, "pokes list", twopokes);
        form.searchfilebutton->click();
        edited = form.composer().valueofrow(row);
    });
    EXPECT_EQ(run.dialogs, 1);
    EXPECT_EQ(edited, twopokes);
}

TEST(ComposerCells, SymbolListsAreEditedAsTheirOwnType)
{
    struct Tcase {
        const char* label;
        int type;
        const char* caption;
    };
    for (const Tcase& c : {Tcase{"pilot/sync symbols", tzxpilotsyncsymbols, "Editing Pilot/Sync symbols..."},
                           Tcase{"data symbols", tzxdatasymbols, "Editing data symbols..."}}) {
        std::string caption, count, edited;
        int nestedtype = 0;
        Tcomposerrun run;
        run.answers.push_back([&](QDialog& dialog) {
            Tdatablockcomposerform& nested = composerof(dialog);
            caption = fromqstring(nested.windowTitle());
            nestedtype = nested.currentblocktype();
            count = valueoflabel(nested, "count of symbols");
            typeintocell(nested.valuelist, 1, rowoflabel(nested, "count of symbols"), "3");
            nested.OKActionExecute();
            return nested.result();
        });
        run.run(tzxgeneralizeddatablock, nullptr, [&](Tdatablockcomposerform& form) {
            const int row = prepare(form, c.label, "#0: Pol.:Opposite as current; Pulses:855, 855\r"
                                                   "#1: Pol.:Opposite as current; Pulses:1710, 1710");
            form.searchfilebutton->click();
            edited = form.composer().valueofrow(row);
        });
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(nestedtype, c.type);
        EXPECT_EQ(count, "2");
        const TStringList lines = splitlines(edited);
        ASSERT_EQ(lines.size(), 3u) << edited;
        EXPECT_EQ(lines[1], "#1: Pol.:Opposite as current; Pulses:1710, 1710");
        EXPECT_TRUE(lines[2].starts_with("#2: Pol.:")) << lines[2];
    }
}

// ---------------------------------------------------------------- symbol streams

const std::string foursymbols = "#0: Pol.:Opposite as current; Pulses:855, 855\r"
                                "#1: Pol.:Opposite as current; Pulses:1710, 1710\r"
                                "#2: Pol.:Opposite as current; Pulses:855, 1710\r"
                                "#3: Pol.:Opposite as current; Pulses:1710, 855";

TEST(ComposerCells, AStreamNeedsItsSymbolsFirst)
{
    struct Tcase {
        const char* symbolslabel;
        const char* symbols;
        const char* streamlabel;
        const char* message;
    };
    for (const Tcase& c :
         {Tcase{"data symbols", "#0: Pol.:Opposite as current; Pulses:855, 855", "data stream",
                "There must be at least two data symbols!"},
          Tcase{"pilot/sync symbols", "", "pilot/sync stream", "There must be at least one pilot/sync symbol!"}}) {
        TRecordedMessages messages;
        Tcomposerrun run;
        run.run(tzxgeneralizeddatablock, nullptr, [&](Tdatablockcomposerform& form) {
            form.composer().setrowvalue(rowoflabel(form, c.symbolslabel), c.symbols, false, false, true);
            form.composer().setmemory("\x12\x34");
            gotovalue(form, rowoflabel(form, c.streamlabel));
            form.searchfilebutton->click();
        });
        EXPECT_EQ(run.dialogs, 0) << c.streamlabel;
        ASSERT_EQ(messages.sink.messages.size(), 1u) << c.streamlabel;
        EXPECT_EQ(messages.sink.messages[0].text, c.message);
    }
}

TEST(ComposerCells, TheDataStreamIsEditedAsSymbolsAndPackedBackIntoTheBytes)
{
    int entries = 0;
    std::string first, last, lookups;
    std::string bytes, stream;
    Tcomposerrun run;
    run.answers.push_back([&](QDialog& dialog) {
        TPulseSequenceEditorForm& editor = pulseeditorof(dialog);
        entries = editor.PulseEditor->RecordCount();
        first = editor.PulseEditor->cell(1, 1);
        last = editor.PulseEditor->cell(1, entries);
        lookups = editor.PulseEditor->LookupColumns();
        editor.setcellvalue(1, 1, "3");
        editor.okbutton->click();
        return dialog.result();
    });
    run.run(tzxgeneralizeddatablock, nullptr, [&](Tdatablockcomposerform& form) {
        form.composer().setrowvalue(rowoflabel(form, "data symbols"), foursymbols, false, false, true);
        // 00 01 10 11, 11 10 01 00, 00 00 00 01
        form.composer().setmemory(std::string("\x1B\xE4\x01", 3));
        const int row = rowoflabel(form, "data stream");
        EXPECT_EQ(form.composer().valueofrow(row), "{12 total symbols}");
        gotovalue(form, row);
        form.searchfilebutton->click();
        bytes = form.ByteEditor->DataBlock();
        stream = form.composer().valueofrow(row);
    });
    EXPECT_EQ(run.dialogs, 1);
    EXPECT_EQ(entries, 12);
    EXPECT_EQ(first, "0");
    EXPECT_EQ(last, "1");
    EXPECT_EQ(lookups, "Symbol");
    EXPECT_EQ(bytes, std::string("\xDB\xE4\x01", 3));
    EXPECT_EQ(stream, "{12 total symbols}");
}

TEST(ComposerCells, ARequestedTotalShortensTheStreamAndSymbolsBeyondTheListGetNames)
{
    int entries = 0, names = 0;
    std::string bytes;
    Tcomposerrun run;
    run.answers.push_back([&](QDialog& dialog) {
        TPulseSequenceEditorForm& editor = pulseeditorof(dialog);
        entries = editor.PulseEditor->RecordCount();
        // Symbol 3 is in the stream though the list has three symbols.
        names = int(editor.maximumvalue()) + 1;
        editor.okbutton->click();
        return dialog.result();
    });
    run.run(tzxgeneralizeddatablock, nullptr, [&](Tdatablockcomposerform& form) {
        const TStringList lines = splitlines(foursymbols);
        form.composer().setrowvalue(rowoflabel(form, "data symbols"), lines[0] + "\r" + lines[1] + "\r" + lines[2],
                                    false, false, true);
        // 01 10 11 00, 11 10 01 00
        form.composer().setmemory(std::string("\x6C\xE4", 2));
        const int row = prepare(form, "data stream", "{3 total symbols}");
        form.searchfilebutton->click();
        bytes = form.ByteEditor->DataBlock();
        EXPECT_EQ(form.composer().valueofrow(row), "{3 total symbols}");
    });
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(names, 4);
    EXPECT_EQ(bytes, std::string("\x6C", 1));  // 01 10 11, packed
}

TEST(ComposerCells, ThePilotStreamIsEditedWithTheSymbolsAsNames)
{
    int rows = 0, maximum = -1;
    std::string stream;
    Tcomposerrun run;
    run.answers.push_back([&](QDialog& dialog) {
        TPulseSequenceEditorForm& editor = pulseeditorof(dialog);
        rows = editor.PulseEditor->RecordCount();
        maximum = editor.maximumvalue();
        editor.okbutton->click();
        return dialog.result();
    });
    run.run(tzxgeneralizeddatablock, nullptr, [&](Tdatablockcomposerform& form) {
        const TStringList lines = splitlines(foursymbols);
        form.composer().setrowvalue(rowoflabel(form, "pilot/sync symbols"), lines[0] + "\r" + lines[1], false, false,
                                    true);
        const int row = prepare(form, "pilot/sync stream", "#0, #0, #0, #1");
        form.searchfilebutton->click();
        stream = form.composer().valueofrow(row);
    });
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(maximum, 1);
    EXPECT_EQ(stream, "#0 *3, #1");
}

// ---------------------------------------------------------------- pulse lists

TEST(ComposerCells, PulseListsComeBackInTheirRowsForm)
{
    struct Tcase {
        uint16_t type;
        const char* label;
        const char* sequence;
        int rows;
        const char* result;
    };
    for (const Tcase& c : {Tcase{tzxgenericpulses, "pulse sequence", "855, 855, 855, 1710", 2, "855 *3, 1710"},
                           Tcase{pzxdatablock, "bit 0 pulses", "855 *2, 1710", 2, "855, 855, 1710"}}) {
        int rows = 0;
        std::string result;
        Tcomposerrun run;
        run.answers.push_back([&](QDialog& dialog) {
            TPulseSequenceEditorForm& editor = pulseeditorof(dialog);
            rows = editor.PulseEditor->RecordCount();
            editor.okbutton->click();
            return dialog.result();
        });
        run.run(c.type, nullptr, [&](Tdatablockcomposerform& form) {
            const int row = prepare(form, c.label, c.sequence);
            form.searchfilebutton->click();
            result = form.composer().valueofrow(row);
        });
        EXPECT_EQ(rows, c.rows) << c.label;
        EXPECT_EQ(result, c.result) << c.label;
    }
}

// ---------------------------------------------------------------- pickers and dialogs

TEST(ComposerCells, TheBlockPickerSetsTheBlockNumber)
{
    TSpectrumFile target;
    for (int i = 0; i < 3; ++i)
        target.addblock(mcodeblock, std::string(4, char(i)), 4, -1, false);
    std::string picked, without;
    Tcomposerrun run;
    run.answers.push_back([&](QDialog& dialog) {
        auto& picker = dynamic_cast<Tselectblockform&>(dialog);
        QTreeView* view = picker.sourceListView;
        const QPoint at = view->visualRect(view->model()->index(2, 1)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        picker.okbutton->click();
        return dialog.result();
    });
    run.run(tzxjumpblock, &target, [&](Tdatablockcomposerform& form) {
        const int row = prepare(form, "block no", "1");
        form.searchfilebutton->click();
        picked = form.composer().valueofrow(row);
        // Without the file window's document there is nothing to pick from.
        form.targetfile = nullptr;
        form.searchfilebutton->click();
        without = form.composer().valueofrow(row);
    });
    EXPECT_EQ(run.dialogs, 1);
    char expected[8];
    std::snprintf(expected, sizeof expected, "%04d", target.getblocknumber(2));
    EXPECT_EQ(picked, expected);
    EXPECT_EQ(without, expected);
}

// Mended: the picker's "..." button of a "jump to block" row showed only
// once the row's editor had lost the focus, and the first click on its place
// only edited the number. It stands beside the editor, and a click on it
// opens the picker at the number just typed.
TEST(ComposerCells, TheBlockPickersButtonStandsBesideTheRowsEditor)
{
    TSpectrumFile target;
    for (int i = 0; i < 3; ++i)
        target.addblock(mcodeblock, std::string(4, char(i)), 4, -1, false);
    int preselected = -1;
    Tcomposerrun run;
    run.answers.push_back([&](QDialog& dialog) {
        auto& picker = dynamic_cast<Tselectblockform&>(dialog);
        const QModelIndexList rows = picker.sourceListView->selectionModel()->selectedRows();
        preselected = rows.isEmpty() ? -1 : rows.first().row();
        return int(QDialog::Rejected);
    });
    run.run(tzxjumpblock, &target, [&](Tdatablockcomposerform& form) {
        gotovalue(form, 1);
        // Typed into, the cell has its editor and the button beside it.
        QTest::keyClick(form.valuelist, Qt::Key_0);
        QLineEdit* editor = form.valuelist->celleditor();
        ASSERT_NE(editor, nullptr);
        editor->setText(QString::number(target.getblocknumber(1)));
        QAbstractButton* button = form.searchfilebutton;
        ASSERT_TRUE(button->isVisible());
        EXPECT_LT(editor->geometry().right(), button->geometry().left());
        const QRect cell = form.valuelist->visualRect(form.valuelist->gridmodel()->index(0, 1));
        EXPECT_TRUE(cell.contains(button->geometry()));
        // One click opens the picker.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(form.valuelist->celleditor(), nullptr);
    });
    EXPECT_EQ(run.dialogs, 1);
    EXPECT_EQ(preselected, 1);
}

TEST(ComposerCells, AttributeRowsOfferTheirLetters)
{
    struct Tcase {
        uint16_t type;
        const char* old;
        bool archive;
        const char* result;
    };
    for (const Tcase& c : {Tcase{dskbyteheader, ".H. U3", true, "R.A U3"}, Tcase{mgtbyteheader, "", false, ""}}) {
        bool archiveenabled = !c.archive;
        std::string result;
        Tcomposerrun run;
        run.answers.push_back([&](QDialog& dialog) {
            auto& attributes = dynamic_cast<TEditFileAttributesForm&>(dialog);
            archiveenabled = attributes.ArchiveCheckBox->isEnabled();
            attributes.ReadOnlyCheckBox->setChecked(true);
            attributes.HiddenCheckBox->setChecked(false);
            attributes.ArchiveCheckBox->setChecked(true);
            attributes.accept();
            return dialog.result();
        });
        run.run(c.type, nullptr, [&](Tdatablockcomposerform& form) {
            const int row = prepare(form, "file attributes", c.old);
            form.searchfilebutton->click();
            result = form.composer().valueofrow(row);
        });
        EXPECT_EQ(archiveenabled, c.archive);
        if (c.archive) {
            EXPECT_EQ(result, c.result);
        } else {
            // The M.G.T. text of read-only alone, as the row writes it.
            Tdatablockcomposer check;
            check.currentblocktype = c.type;
            check.selectblocktype();
            int row;
            std::string value;
            check.findrowbylabel("file attributes", row, value);
            check.setrowvalue(row, "R", false, false, true);
            EXPECT_EQ(result, check.valueofrow(row));
            EXPECT_NE(result, value);
        }
    }
}

TEST(ComposerCells, TheSnapshotRowOffersZ80AndSnaFilesOnly)
{
    std::string filter, name;
    std::string cancelled;
    Tcomposerrun run;
    run.run(mgt48ksnapshotheader, nullptr, [&](Tdatablockcomposerform& form) {
        form.OnChooseOpenFile = [&](const Tfiledialogsetup& dialog) {
            filter = dialog.filter;
            return std::string("/home/user/game.z80");
        };
        const int row = rowoflabel(form, "read from snapshot");
        gotovalue(form, row);
        form.searchfilebutton->click();
        name = form.composer().valueofrow(row);
        form.OnChooseOpenFile = [](const Tfiledialogsetup&) { return std::string(); };
        form.searchfilebutton->click();
        cancelled = form.composer().valueofrow(row);
    });
    EXPECT_EQ(name, "/home/user/game.z80");
    EXPECT_EQ(cancelled, name);
    EXPECT_NE(filter.find("*.z80"), std::string::npos) << filter;
    EXPECT_NE(filter.find("*.sna"), std::string::npos) << filter;
    EXPECT_EQ(filter.find("*.tap"), std::string::npos) << filter;
    EXPECT_EQ(filter.find("*.szx"), std::string::npos) << filter;
}

Tulaplusdata testpalette()
{
    Tulaplusdata data{};
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 3 + 1);
    return data;
}

std::string palettetap(const std::string& program)
{
    return tapheader(0, "palette", uint16_t(program.size()), 0x8000, uint16_t(program.size())) +
           tapblock(0xFF, program);
}

TEST(ComposerCells, APaletteIsReadFromTheLoaderOfATapFile)
{
    TTempFolder folder;
    const Tulaplusdata palette = testpalette();
    const std::string good = folder.write("palette.tap", palettetap(makeulaplusloader(palette)));
    std::string other = makeulaplusloader(palette);
    other[0] ^= 0x55;  // no longer the loader
    const std::string bad = folder.write("other.tap", palettetap(other));

    TRecordedMessages messages;
    std::string filter, cell, bytes, badcell, badbytes;
    Tcomposerrun run;
    run.run(ulapluspalette, nullptr, [&](Tdatablockcomposerform& form) {
        const int row = rowoflabel(form, "read from palette file");
        std::string chosen = good;
        form.OnChooseOpenFile = [&](const Tfiledialogsetup& dialog) {
            filter = dialog.filter;
            return chosen;
        };
        gotovalue(form, row);
        form.searchfilebutton->click();
        cell = form.composer().valueofrow(row);
        bytes = form.ByteEditor->DataBlock();
        chosen = bad;
        form.searchfilebutton->click();
        badcell = form.composer().valueofrow(row);
        badbytes = form.ByteEditor->DataBlock();
    });
    EXPECT_NE(filter.find("*.tap"), std::string::npos) << filter;
    EXPECT_EQ(filter.find("*.z80"), std::string::npos) << filter;
    EXPECT_EQ(cell, good);
    EXPECT_EQ(bytes, std::string(palette.begin(), palette.end()));
    EXPECT_EQ(badcell, good);
    EXPECT_EQ(badbytes, bytes);
    EXPECT_EQ(messages.sink.messages.size(), 1u);
}

// The palette file is read as a load reads a file: a tape of more one-byte
// blocks than a load may make is refused with the load's own message, and a
// read that runs past the display's delay shows the window's bar with its
// stop button; stopped, it changes nothing and says nothing.
TEST(ComposerCells, APaletteFileIsReadUnderTheLimitsAndStopOfALoad)
{
    // Mended: a 30 MB tape of one-byte blocks took seven minutes and 2.4 GB
    // before "File must contain a Basic program block!"; the file window
    // refuses the same file at once.
    TTempFolder folder;
    const Tulaplusdata palette = testpalette();
    const std::string good = folder.write("palette.tap", palettetap(makeulaplusloader(palette)));
    std::string flood;
    for (int i = 0; i <= TSpectrumFile::defaultloadrecordlimit; ++i)
        flood += std::string("\x01\x00\xFF", 3);
    const std::string floodfile = folder.write("flood.tap", flood);
    std::string longtape;
    for (int i = 0; i < 3000; ++i)
        longtape += tapcode("part", 32768, std::string("\x3E\x01\xC9", 3));
    const std::string longfile = folder.write("long.tap", longtape + palettetap(makeulaplusloader(palette)));

    TRecordedMessages messages;
    std::vector<std::string> said;
    std::pair<std::string, std::string> read, flooded, stopped;  // the row's cell and the bytes
    bool shown = false;
    Tcomposerrun run;
    run.run(ulapluspalette, nullptr, [&](Tdatablockcomposerform& form) {
        // The palette row's cell and the memory editor's bytes once the file is chosen.
        const auto choose = [&form](const std::string& name) {
            const int row = rowoflabel(form, "read from palette file");
            form.OnChooseOpenFile = [name](const Tfiledialogsetup&) { return name; };
            gotovalue(form, row);
            form.searchfilebutton->click();
            return std::make_pair(form.composer().valueofrow(row), form.ByteEditor->DataBlock());
        };
        read = choose(good);
        flooded = choose(floodfile);
        for (const auto& message : messages.sink.messages)
            said.push_back(message.text);
        messages.sink.messages.clear();
        form.composer().loadprogress.setdelay(0);
        QTimer::singleShot(0, &form, [&] {
            shown = form.LoadProgressBar->isVisible();
            form.LoadStopButton->click();
        });
        stopped = choose(longfile);
    });
    EXPECT_EQ(read.first, good);
    EXPECT_EQ(read.second, std::string(palette.begin(), palette.end()));
    EXPECT_EQ(flooded, read);
    // The words a load says of the same file, naming it as every failed read does.
    TSpectrumFile loaded;
    TMemoryStream stream{std::string(flood)};
    {
        TRecordedMessages load;
        EXPECT_EQ(loaded.loadfromstream(stream, "flood.tap", 0, 0, nullptr, true, true, false, nullptr), 0);
        ASSERT_EQ(load.sink.messages.size(), 1u);
        EXPECT_EQ(said, std::vector<std::string>{loadfailuretext(floodfile, load.sink.messages[0].text)});
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(stopped, read);
    EXPECT_TRUE(messages.sink.messages.empty());
}

TEST(ComposerCells, ThePaletteBytesAreEditedInThePaletteEditor)
{
    const Tulaplusdata palette = testpalette();
    std::string bytes;
    Tcomposerrun run;
    run.answers.push_back([&](QDialog& dialog) {
        auto& editor = dynamic_cast<TULAPlusPaletteEditorForm&>(dialog);
        editor.selectentry(5);
        editor.setentrycolour(0xAB);
        editor.okbutton->click();
        return dialog.result();
    });
    run.run(ulapluspalette, nullptr, [&](Tdatablockcomposerform& form) {
        form.composer().setmemory(std::string(palette.begin(), palette.end()));
        gotovalue(form, rowoflabel(form, "data length"));
        form.searchfilebutton->click();
        bytes = form.ByteEditor->DataBlock();
    });
    EXPECT_EQ(run.dialogs, 1);
    std::string expected(palette.begin(), palette.end());
    expected[5] = char(0xAB);
    EXPECT_EQ(bytes, expected);
}

TEST(ComposerCells, AReadRowLoadsTheFileWithItsTypesFilterAndNamesIt)
{
    TTempFolder folder;
    const std::string content = "snapshot bytes";
    const std::string path = folder.write("game.sna", content);
    std::string filter, cell, bytes, length, cancelled;
    Tcomposerrun run;
    run.run(tzxsnapshotblock, nullptr, [&](Tdatablockcomposerform& form) {
        form.ByteEditor->OnChooseOpenFile = [&] {
            filter = fromqstring(form.ByteEditor->OpenFilter);
            return path;
        };
        const int row = rowoflabel(form, "read from file");
        gotovalue(form, row);
        form.searchfilebutton->click();
        cell = form.composer().valueofrow(row);
        bytes = form.ByteEditor->DataBlock();
        length = valueoflabel(form, "data length");
        form.ByteEditor->OnChooseOpenFile = [] { return std::string(); };
        form.searchfilebutton->click();
        cancelled = form.composer().valueofrow(row);
        EXPECT_FALSE(form.readingcsw);
    });
    EXPECT_EQ(fromqstring(qtfilterstring(blockfilefilters[2].filter)), filter);
    EXPECT_EQ(cell, path);
    EXPECT_EQ(bytes, content);
    EXPECT_EQ(length, std::to_string(content.size()));
    EXPECT_EQ(cancelled, path);
}

}  // namespace
