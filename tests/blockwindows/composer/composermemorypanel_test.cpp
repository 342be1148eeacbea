// The composer window's memory-editor panel on the offscreen platform, the
// window run as the file window runs it and worked from inside: the size
// rules of the data rows (the truncation question, the palette of exactly 64
// bytes), CSW recordings decoded on their way in, the byte search, the
// display mode and start address, the file and buffer actions' enabling,
// the panel shown and hidden, and closing refused while a cell is edited.
#include "blockwindows/composer/composerform.h"
#include "composertesting.h"
#include "blockwindows/composer/composertable.h"
#include "blockwindows/editors/byteeditor.h"
#include "common/cp1252.h"
#include "controls/databasegrid.h"
#include "controls/databasegridmodel.h"
#include "controls/filedialogfilters.h"
#include "controls/modalrun.h"
#include "controls/valueentry.h"
#include "formats/pictures/ulapalette.h"
#include "formats/tape/cswfile.h"
#include "model/spectrumfile.h"
#include "support/testsupport.h"
#include "support/windowtesting.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>

#include <deque>
#include <functional>

#include <gtest/gtest.h>

namespace {

using composertesting::byte;
using composertesting::csw2file;
using composertesting::le16;
using composertesting::le32;
using composertesting::pattern;

// RLE pulses: short ones of 1..200 samples and one long pulse of 10000.
std::string rlepulses(int& count)
{
    std::string rle;
    count = 0;
    for (int i = 0; i < 300; ++i, ++count)
        rle += byte(1 + i % 200);
    rle += byte(0) + le32(10000);
    ++count;
    return rle;
}

std::string csw1file(unsigned rate, const std::string& rle)
{
    return std::string("Compressed Square Wave\x1A", 23) + byte(1) + byte(1) + le16(rate) + byte(cswrle) +
           byte(1) + std::string(3, '\0') + rle;
}

std::string rowvalue(Tdatablockcomposerform& form, const std::string& label)
{
    int row;
    std::string value;
    EXPECT_TRUE(form.composer().findrowbylabel(label, row, value)) << label;
    return value;
}

class ComposerMemoryPanelTest : public ::testing::Test {
protected:
    // Runs the window for the type as Compose does, with memory-editor mode
    // 2 (panel as designed) unless told; the steps work inside the window,
    // other dialogs go to dialoganswer.
    void run(uint16_t type, const std::function<void(Tdatablockcomposerform&)>& steps, uint8_t mode = 2)
    {
        TScopedModalHandler handler([&](QDialog& dialog) {
            if (&dialog == &form) {
                EXPECT_EQ(form.currentblocktype(), type);
                steps(form);
                if (form.isVisible())
                    form.done(QDialog::Rejected);
                return int(QDialog::Rejected);
            }
            const int result = dialoganswer ? dialoganswer(dialog) : int(QDialog::Rejected);
            dialog.done(result);
            return result;
        });
        uint8_t action = 0;
        form.execute(ics_small, false, 0, nullptr, "Compose", output, getallblocktypes(), false, action, mode,
                     type, 0);
    }

    TRecordedMessages recorded;
    TTempFolder folder;
    TSpectrumFile output;
    Tdatablockcomposerform form;
    std::function<int(QDialog&)> dialoganswer;
};

} // namespace

// Bytes beyond a data row's reach are cut only when the user agrees; No and
// Cancel leave the memory editor as it was, and a length typed into the row
// is lowered without asking.
TEST_F(ComposerMemoryPanelTest, TooManyBytesForADataWordRowAreCutOnlyWhenTheUserAgrees)
{
    struct Tcase {
        Tquestionanswer answer;
        size_t size;
    };
    const Tcase cases[] = {{qa_no, 10}, {qa_cancel, 10}, {qa_yes, 65535}};
    const std::string big = pattern(70000, 3);
    for (const Tcase& c : cases) {
        run(customblock, [&](Tdatablockcomposerform& f) {
            f.ByteEditor->setDataBlock(pattern(10, 1));
            recorded.sink.questions.clear();
            recorded.sink.answers = {c.answer};
            f.ByteEditor->setDataBlock(big);
            ASSERT_EQ(recorded.sink.questions.size(), 1u);
            EXPECT_EQ(recorded.sink.questions[0], "The new block size 70000 exceeds the maximum\nvalue of 65535 bytes. "
                                                  "Do you want to truncate the new data block?");
            EXPECT_EQ(f.ByteEditor->DataBlock(), c.size == 10 ? pattern(10, 1) : big.substr(0, 65535));
            EXPECT_EQ(rowvalue(f, "data length"), std::to_string(c.size));
        });
    }
    run(customblock, [&](Tdatablockcomposerform& f) {
        recorded.sink.questions.clear();
        TDatabaseGridModel* model = f.valuelist->gridmodel();
        int row;
        std::string value;
        ASSERT_TRUE(f.composer().findrowbylabel("data length", row, value));
        // A typed length beyond the row is refused with its range; the
        // limit itself is taken, without a question.
        const int size = f.ByteEditor->DataSize();
        EXPECT_FALSE(model->setData(model->index(row - 1, 1), "99999", Qt::EditRole));
        EXPECT_EQ(model->lasterror(), "The value \"99999\" is too large: \"data length\" takes 0 to 65535.");
        EXPECT_EQ(f.ByteEditor->DataSize(), size);
        ASSERT_TRUE(model->setData(model->index(row - 1, 1), "65535", Qt::EditRole));
        EXPECT_EQ(f.ByteEditor->DataSize(), 65535);
        EXPECT_EQ(rowvalue(f, "data length"), "65535");
        EXPECT_TRUE(recorded.sink.questions.empty());
    });
}

// A palette row takes exactly 64 bytes: fewer become the palette in use,
// more are cut after the question, and no size but 64 is taken.
TEST_F(ComposerMemoryPanelTest, APaletteRowTakesExactly64BytesAndFillsShortOnesFromThePaletteInUse)
{
    TULAColorPaletteKeeper keeper;
    Tulaplusdata inuse;
    for (size_t i = 0; i < inuse.size(); ++i)
        inuse[i] = uint8_t(255 - i * 3);
    ulacolorpalette.setulaplusdata(inuse);
    Tulaplusdata rounded;
    ulacolorpalette.getulaplusdata(rounded);
    const std::string current(rounded.begin(), rounded.end());
    ASSERT_NE(current, std::string(64, '\0'));

    run(ulapluspalette, [&](Tdatablockcomposerform& f) {
        // A new palette starts as the one in use.
        EXPECT_EQ(f.ByteEditor->DataBlock(), current);
        const std::string own = pattern(64, 9);
        f.ByteEditor->setDataBlock(own);
        EXPECT_EQ(f.ByteEditor->DataBlock(), own);
        f.ByteEditor->setDataBlock(pattern(10, 2));
        EXPECT_EQ(f.ByteEditor->DataBlock(), current);
        EXPECT_TRUE(recorded.sink.questions.empty());

        recorded.sink.answers = {qa_no, qa_yes};
        f.ByteEditor->setDataBlock(pattern(70, 5));
        EXPECT_EQ(f.ByteEditor->DataBlock(), current);
        f.ByteEditor->setDataBlock(pattern(70, 5));
        EXPECT_EQ(f.ByteEditor->DataBlock(), pattern(64, 5));
        EXPECT_EQ(recorded.sink.questions.size(), 2u);

        f.ByteEditor->setDataSize(10);
        EXPECT_EQ(f.ByteEditor->DataSize(), 64);
        f.ByteEditor->setDataSize(100);
        EXPECT_EQ(f.ByteEditor->DataSize(), 64);
        EXPECT_EQ(rowvalue(f, "data length"), "64");
    });
}

// The palette's rule ends with its type: another type starts empty.
TEST_F(ComposerMemoryPanelTest, SwitchingFromAPaletteToAnotherTypeEmptiesTheMemoryEditor)
{
    run(ulapluspalette, [&](Tdatablockcomposerform& f) {
        ASSERT_EQ(f.ByteEditor->DataSize(), 64);
        for (int item = 0; item < f.blocktype_ComboBox->count(); ++item)
            if (!f.blocktype_ComboBox->itemData(item).toString().startsWith(QString::number(ulapluspalette) + "|")) {
                f.blocktype_ComboBox->setCurrentIndex(item);
                break;
            }
        ASSERT_NE(f.currentblocktype(), ulapluspalette);
        EXPECT_EQ(f.ByteEditor->DataSize(), 0);
    });
}

// A READ row of a CSW recording loads the file's pulses, not its bytes, and
// the sampling rate comes with them; a file that does not decode empties
// the memory editor with the reader's message.
TEST_F(ComposerMemoryPanelTest, ACswFileLoadedThroughAReadRowGivesItsPulsesAndSamplingRate)
{
    int count;
    const std::string rle = rlepulses(count);
    const std::string good2 = csw2file(22050, rle, -1);
    std::string cut = good2;
    cut.resize(cut.size() - 6);
    struct Tcase {
        const char* name;
        std::string file;
        std::deque<Tquestionanswer> answers;
        std::string pulses;  // empty: the memory editor is emptied
        std::string rate;
        std::string message;
    };
    const Tcase cases[] = {
        {"2.00 Z-RLE", good2, {}, rle, "22050", ""},
        {"1.01 RLE", csw1file(44100, rle), {}, rle, "44100", ""},
        // Was asked whether to load: the header's count is only advice.
        {"pulse count off", csw2file(15000, rle, count + 5), {}, rle, "15000", ""},
        {"bad signature", "Compressed Square Wavf" + good2.substr(22), {}, "", "44100", "Bad signature!"},
        {"cut packed data", cut, {}, "", "44100", "Uncompressing error!"},
        {"header only", good2.substr(0, 30), {}, "", "44100", "Unexpected end of file!"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("tape.csw", c.file);
        run(cswrecordingblock, [&](Tdatablockcomposerform& f) {
            f.ByteEditor->setDataBlock("old bytes");
            recorded.sink.messages.clear();
            recorded.sink.answers = c.answers;
            f.ByteEditor->OnChooseOpenFile = [&] { return path; };
            f.readingcsw = true;
            f.ByteEditor->loadfile(false);
            f.readingcsw = false;
            EXPECT_EQ(f.ByteEditor->DataBlock(), c.pulses);
            EXPECT_EQ(rowvalue(f, "sampling rate"), c.rate);
            EXPECT_EQ(rowvalue(f, "data length"), std::to_string(c.pulses.size()));
            EXPECT_TRUE(recorded.sink.questions.empty());
            if (c.message.empty()) {
                EXPECT_TRUE(recorded.sink.messages.empty());
            } else {
                // Said as every failed read is, naming the file.
                ASSERT_EQ(recorded.sink.messages.size(), 1u);
                EXPECT_EQ(recorded.sink.messages[0].text, "File \"" + path + "\" could not be read: " + c.message);
            }
            // Without the flag the same file is taken as bytes.
            f.ByteEditor->loadfile(false);
            EXPECT_EQ(f.ByteEditor->DataBlock(), c.file);
        });
    }
}

// Find bytes seeks the selected bytes from one byte after the selection's
// start, so it finds the next occurrence, not the selection itself; the
// dialog shows the sequence in the memory editor's notation and may change it.
TEST_F(ComposerMemoryPanelTest, FindBytesWithASelectionFindsTheNextOccurrence)
{
    const std::string bytes = "ABCxxABCyABC";
    run(customblock, [&](Tdatablockcomposerform& f) {
        f.ByteEditor->setDataBlock(bytes);
        f.HexadecimalActionExecute();
        f.ByteEditor->setSelStart(0);
        f.ByteEditor->setSelStop(2);
        QString title, shown;
        bool hexchecked = false;
        dialoganswer = [&](QDialog& dialog) {
            title = dialog.windowTitle();
            shown = dialog.findChild<QPlainTextEdit*>("BytesMemo")->toPlainText();
            hexchecked = dialog.findChild<QAction*>("hexaction")->isChecked();
            return int(QDialog::Accepted);
        };
        f.FindBytesActionExecute();
        EXPECT_EQ(title, "Find bytes ...");
        EXPECT_EQ(shown.simplified().remove(' ').toUpper(), "414243");
        EXPECT_TRUE(hexchecked);
        EXPECT_EQ(f.searchsequence, "ABC");
        EXPECT_EQ(f.ByteEditor->SelStart(), 5);
        EXPECT_EQ(f.ByteEditor->SelStop(), 7);
        EXPECT_TRUE(recorded.sink.messages.empty());

        // A sequence typed into the dialog, searched from the first byte.
        f.DecimalActionExecute();
        f.ByteEditor->setSelStart(-1);
        f.ByteEditor->setSelStop(-1);
        dialoganswer = [&](QDialog& dialog) {
            dialog.findChild<QPlainTextEdit*>("BytesMemo")->setPlainText("120 65");
            return int(QDialog::Accepted);
        };
        f.FindBytesActionExecute();
        EXPECT_EQ(f.searchsequence, "xA");
        EXPECT_EQ(f.ByteEditor->SelStart(), 4);
        EXPECT_EQ(f.ByteEditor->SelStop(), 5);

        // Cancel searches nothing; a sequence that is not there is said so,
        // and so is an empty one.
        dialoganswer = [](QDialog&) { return int(QDialog::Rejected); };
        f.FindBytesActionExecute();
        EXPECT_EQ(f.ByteEditor->SelStart(), 4);
        EXPECT_TRUE(recorded.sink.messages.empty());
        for (const char* typed : {"90", ""}) {
            recorded.sink.messages.clear();
            dialoganswer = [&](QDialog& dialog) {
                dialog.findChild<QPlainTextEdit*>("BytesMemo")->setPlainText(typed);
                return int(QDialog::Accepted);
            };
            f.ByteEditor->setSelStart(-1);
            f.FindBytesActionExecute();
            ASSERT_EQ(recorded.sink.messages.size(), 1u) << typed;
            EXPECT_EQ(recorded.sink.messages[0].text, "Sequence not found!");
        }
    });
}

// Find next walks the occurrences of the last sequence and says when there
// are no more; it is offered only with bytes and a sequence.
TEST_F(ComposerMemoryPanelTest, FindNextWalksTheOccurrencesAndSaysWhenThereAreNoMore)
{
    run(customblock, [&](Tdatablockcomposerform& f) {
        EXPECT_FALSE(f.FindNextAction->isEnabled());
        f.ByteEditor->setDataBlock("ABCxxABCyABC");
        EXPECT_FALSE(f.FindNextAction->isEnabled());
        f.ByteEditor->setSelStart(0);
        f.ByteEditor->setSelStop(2);
        dialoganswer = [](QDialog&) { return int(QDialog::Accepted); };
        f.FindBytesActionExecute();
        ASSERT_EQ(f.ByteEditor->SelStart(), 5);
        EXPECT_TRUE(f.FindNextAction->isEnabled());
        f.FindNextActionExecute();
        EXPECT_EQ(f.ByteEditor->SelStart(), 9);
        EXPECT_EQ(f.ByteEditor->SelStop(), 11);
        EXPECT_TRUE(recorded.sink.messages.empty());
        f.FindNextActionExecute();
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text, "No further occurrences found!");
        EXPECT_EQ(f.ByteEditor->SelStart(), 9);
        // Without a selection the search starts at the first byte.
        f.ByteEditor->setSelStart(-1);
        f.ByteEditor->setSelStop(-1);
        f.FindNextActionExecute();
        EXPECT_EQ(f.ByteEditor->SelStart(), 0);
        f.ByteEditor->setDataBlock({});
        EXPECT_FALSE(f.FindNextAction->isEnabled());
    });
}

// Mended: Find bytes was offered with an empty memory editor and did
// nothing. It follows the bytes: with every type, when they come and when
// they go, also when another type is chosen.
TEST_F(ComposerMemoryPanelTest, FindBytesIsOfferedOnlyWhileThereAreBytes)
{
    for (uint16_t type : {customblock, standardblock, tzxcustominfoblock}) {
        SCOPED_TRACE(type);
        run(type, [&](Tdatablockcomposerform& f) {
            ASSERT_TRUE(f.ByteEditor->DataBlock().empty());
            EXPECT_FALSE(f.FindBytesAction->isEnabled());
            f.ByteEditor->setDataBlock("ABC");
            EXPECT_TRUE(f.FindBytesAction->isEnabled());
            // Emptied, there is nothing to seek again.
            f.ByteEditor->setDataBlock({});
            EXPECT_FALSE(f.FindBytesAction->isEnabled());
            // Another type empties the memory editor.
            f.ByteEditor->setDataBlock("ABC");
            ASSERT_TRUE(selectcomposertype(f, type == customblock ? standardblock : customblock));
            EXPECT_EQ(f.FindBytesAction->isEnabled(), !f.ByteEditor->DataBlock().empty());
        });
    }
}

TEST_F(ComposerMemoryPanelTest, DisplayModeActionsSwitchTheMemoryEditor)
{
    run(customblock, [&](Tdatablockcomposerform& f) {
        QMenu* popped = nullptr;
        f.OnPopupMenu = [&](QMenu& menu, const QPoint&) { popped = &menu; };
        f.DisplayModeAction->trigger();
        ASSERT_EQ(popped, f.DisplaymodePopupMenu);
        ASSERT_EQ(popped->actions().size(), 3);
        EXPECT_EQ(f.ByteEditor->DisplayMode(), bd_decimal);
        const struct {
            QAction* action;
            TByteDisplayMode mode;
            const char* caption;
        } cases[] = {{f.HexadecimalAction, bd_hexadecimal, "Hexadecimal"},
                     {f.ASCIIAction, bd_ascii, "ASCII"},
                     {f.DecimalAction, bd_decimal, "Decimal"}};
        for (const auto& c : cases) {
            c.action->trigger();
            EXPECT_EQ(f.ByteEditor->DisplayMode(), c.mode) << c.caption;
            EXPECT_EQ(f.DisplayModeAction->text(), c.caption);
            EXPECT_TRUE(c.action->isChecked()) << c.caption;
        }
    });
}

// The calculator edit sets the start address; every run starts at 0.
TEST_F(ComposerMemoryPanelTest, TheCalcEditSetsTheStartAddressAndEachRunStartsAtZero)
{
    run(customblock, [&](Tdatablockcomposerform& f) {
        EXPECT_EQ(f.CalcEdit->value(), 0);
        f.CalcEdit->setValue(32768);
        EXPECT_EQ(f.ByteEditor->StartAddress(), 32768);
    });
    run(customblock, [&](Tdatablockcomposerform& f) {
        EXPECT_EQ(f.CalcEdit->value(), 0);
        EXPECT_EQ(f.ByteEditor->StartAddress(), 0);
    });
}

// Mended: the start address took "1,0" as 10 and 70000, the first without a
// word (the spin box read a group separator), the second though no address
// of the Spectrum's memory is beyond 65535. An address is typed whole in
// decimal digits or refused with its quote; the memory editor keeps its
// address.
TEST_F(ComposerMemoryPanelTest, TheStartAddressTakesAnAddressTypedWholeOrRefusesTheTextWithItsQuote)
{
    std::vector<std::string> texts = reportedtexts();
    texts.insert(texts.end(), {"1,0", "70000", "65535", "65536", "0", "32768"});
    run(customblock, [&](Tdatablockcomposerform& f) {
        f.ByteEditor->setDataBlock(std::string(20, 'a'));
        QLineEdit* field = f.CalcEdit->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            f.CalcEdit->setValue(1000);
            recorded.sink.messages.clear();
            typeorpaste(field, text);
            QTest::keyClick(field, Qt::Key_Return);
            int64_t address;
            if (readnumbercell(text, address) && address >= 0 && address <= 65535) {
                EXPECT_TRUE(recorded.sink.messages.empty());
                EXPECT_EQ(f.ByteEditor->StartAddress(), address);
                continue;
            }
            EXPECT_EQ(f.ByteEditor->StartAddress(), 1000);
            EXPECT_EQ(field->text(), "1000");
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            const std::string& said = recorded.sink.messages[0].text;
            EXPECT_EQ(said.find("The value " + quotedtext(text) + " is "), 0u) << said;
            EXPECT_NE(said.find("\"start address\" takes 0 to 65535."), std::string::npos) << said;
        }
    });
}

// Mended: "Find bytes" refused 300 or GG with "Invalid byte value! The bytes
// are unchanged." without saying which. Each item of the sequence is kept
// as the byte it names (the list's blanks, commas and semicolons, and line
// breaks, part items; the decimal notation reads the program's number texts,
// "$FF" and "0x10" too), or the first that names none is quoted and what the
// notation takes is said; the dialog stays open.
TEST_F(ComposerMemoryPanelTest, FindBytesKeepsEveryItemOrQuotesTheOneThatIsNoByte)
{
    struct Row {
        TByteDisplayMode mode;
        std::string typed;
        std::string bytes;    // what is searched for
        const char* message;  // or what the dialog says
    };
    const Row rows[] = {
        {bd_decimal, "256", "", "The value \"256\" is too large: a byte holds 0 to 255."},
        {bd_decimal, "1,000", std::string("\x01\x00", 2), nullptr},
        {bd_decimal, "12345678901", "", "The value \"12345678901\" is too large: a byte holds 0 to 255."},
        {bd_decimal, "-5", "", "The value \"-5\" is out of range: a byte holds 0 to 255."},
        {bd_decimal, "0x10", "\x10", nullptr},
        {bd_decimal, "$FF", "\xFF", nullptr},
        {bd_decimal, "1 2", "\x01\x02", nullptr},
        {bd_decimal, "12\n34", "\x0C\x22", nullptr},
        {bd_decimal, "1 300", "", "The value \"300\" is too large: a byte holds 0 to 255."},
        {bd_decimal, "GG", "", "\"GG\" is no byte: type a decimal number from 0 to 255."},
        {bd_hexadecimal, "GG", "", "\"GG\" is no byte: type a hexadecimal number from 00 to FF."},
        {bd_hexadecimal, "300", "", "The value \"300\" is too large: a byte holds 00 to FF."},
        {bd_hexadecimal, "$FF", "",
         "\"$FF\" is no byte: type a hexadecimal number from 00 to FF, its digits without \"$\" or \"0x\"."},
        {bd_hexadecimal, "0a 0B", "\x0A\x0B", nullptr},
        {bd_ascii, "\"A\" \xD0\x96", "", nullptr},  // a character Windows-1252 lacks
    };
    run(customblock, [&](Tdatablockcomposerform& f) {
        f.ByteEditor->setDataBlock(std::string("\x01\x00\x10\xFF\x01\x02\x0C\x22\x0A\x0B", 10));
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typed);
            f.ByteEditor->setDisplayMode(row.mode);
            f.ByteEditor->setSelStart(-1);
            f.ByteEditor->setSelStop(-1);
            f.searchsequence = "before";
            recorded.sink.messages.clear();
            bool stayed = false;
            dialoganswer = [&](QDialog& dialog) {
                dialog.findChild<QPlainTextEdit*>("BytesMemo")->setPlainText(QString::fromStdString(row.typed));
                dialog.done(QDialog::Accepted);
                // A refusal keeps the dialog open; the user cancels it then.
                stayed = dialog.result() != QDialog::Accepted;
                return stayed ? int(QDialog::Rejected) : int(QDialog::Accepted);
            };
            f.FindBytesActionExecute();
            if (!row.bytes.empty()) {
                EXPECT_FALSE(stayed);
                EXPECT_EQ(f.searchsequence, row.bytes);
                EXPECT_TRUE(recorded.sink.messages.empty());
                continue;
            }
            EXPECT_TRUE(stayed);
            EXPECT_EQ(f.searchsequence, "before");
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            if (row.message) {
                EXPECT_EQ(recorded.sink.messages[0].text, row.message);
            } else {
                EXPECT_EQ(messagetoutf8(recorded.sink.messages[0].text),
                          "The text \"\"A\" \xD0\x96\" is not taken: Windows-1252, the text of Spectrum files, "
                          "has no \"\xD0\x96\".");
            }
        }
    });
}

// Mode 0 hides the panel and its toggle, 1 offers the toggle with the panel
// hidden, 2 leaves the panel as designed; hiding narrows the window by the
// panel and the splitter handle, showing widens it again.
TEST_F(ComposerMemoryPanelTest, TheMemoryEditorModeOfExecuteHidesThePanelAndItsToggle)
{
    const int designed = form.width();
    const int handle = form.findChild<QSplitter*>("byteeditorSplitter")->handleWidth();
    const struct {
        uint8_t mode;
        bool togglevisible, panelhidden;
    } cases[] = {{2, true, false}, {0, false, true}, {1, true, true}};
    for (const auto& c : cases) {
        run(
            customblock,
            [&](Tdatablockcomposerform& f) {
                EXPECT_EQ(f.ShowByteEditorAction->isVisible(), c.togglevisible) << int(c.mode);
                EXPECT_EQ(f.byteeditor_panel->isHidden(), c.panelhidden) << int(c.mode);
                EXPECT_EQ(f.ShowByteEditorAction->isChecked(), !c.panelhidden) << int(c.mode);
                EXPECT_EQ(f.width() < designed, c.panelhidden) << int(c.mode);
            },
            c.mode);
        if (c.panelhidden)
            form.showbyteeditor();
    }
    // On screen: closed, the panel gives back its own width; opened and
    // closed again without a resize between, the window takes the sizes it
    // had.
    form.show();
    ASSERT_TRUE(form.byteeditor_panel->isVisible());
    form.resize(form.width() + 10, form.height());
    QApplication::processEvents();
    const int panel = form.byteeditor_panel->width();
    const int shown = form.width();
    form.ShowByteEditorAction->trigger();
    EXPECT_TRUE(form.byteeditor_panel->isHidden());
    EXPECT_EQ(form.width(), shown - panel - handle);
    const QSize alone = form.size();
    form.ShowByteEditorAction->trigger();
    EXPECT_FALSE(form.byteeditor_panel->isHidden());
    const QSize withpanel = form.size();
    EXPECT_GT(withpanel.width(), alone.width());
    for (int toggle = 0; toggle < 2; ++toggle) {
        form.ShowByteEditorAction->trigger();
        EXPECT_EQ(form.size(), alone);
        form.ShowByteEditorAction->trigger();
        EXPECT_EQ(form.size(), withpanel);
    }
    form.hide();
}

// Open, add and add-buffer follow the type's file-action limit at once;
// insert, delete and save also need a valid selection.
TEST_F(ComposerMemoryPanelTest, FileAndBufferActionsFollowTheTypeAndTheSelection)
{
    const struct {
        uint16_t type;
        bool open, add;
        bool withselection;  // insert, delete, save with a valid selection
    } cases[] = {
        {customblock, true, true, true},
        {cswrecordingblock, false, false, false},  // the READ row brings the data
        {tzxasciiblock, true, false, false},       // open only
        {tapeprogramheader, false, false, false},  // open only, but no file kind
    };
    for (const auto& c : cases) {
        run(c.type, [&](Tdatablockcomposerform& f) {
            EXPECT_EQ(f.OpenFileAction->isEnabled(), c.open) << c.type;
            EXPECT_EQ(f.AddFileAction->isEnabled(), c.add) << c.type;
            EXPECT_EQ(f.AddBufferAction->isEnabled(), c.add) << c.type;
            for (QAction* a : {f.InsertFileAction, f.InsertBufferAction, f.DeleteSelectionAction, f.SaveSelectionAction})
                EXPECT_FALSE(a->isEnabled()) << c.type;
            f.ByteEditor->setDataBlock("bytes");
            f.ByteEditor->setSelStart(1);
            f.ByteEditor->setSelStop(2);
            f.ByteEditor->applicationidle();
            for (QAction* a : {f.InsertFileAction, f.InsertBufferAction, f.DeleteSelectionAction, f.SaveSelectionAction})
                EXPECT_EQ(a->isEnabled(), c.withselection) << c.type;
            f.ByteEditor->setSelStart(-1);
            f.ByteEditor->applicationidle();
            EXPECT_FALSE(f.DeleteSelectionAction->isEnabled()) << c.type;
        });
    }
}

// The open action uses the type's file kind and line-feed rule; insert and
// add take any file, and appending keeps the line feeds.
TEST_F(ComposerMemoryPanelTest, FileActionsUseTheTypesFilterAndLineFeedRule)
{
    const std::string path = folder.write("text.txt", "a\r\nb\n");
    run(tzxasciiblock, [&](Tdatablockcomposerform& f) {
        f.ByteEditor->OnChooseOpenFile = [&] { return path; };
        f.OpenFileAction->trigger();
        EXPECT_EQ(f.ByteEditor->OpenFilter, qtfilterstring(blockfilefilters[3].filter));
        EXPECT_EQ(f.ByteEditor->DataBlock(), "a\rb");
        EXPECT_EQ(rowvalue(f, "data length"), "3");
    });
    run(customblock, [&](Tdatablockcomposerform& f) {
        f.ByteEditor->OnChooseOpenFile = [&] { return path; };
        f.ByteEditor->setDataBlock("XY");
        f.AddFileAction->trigger();
        EXPECT_EQ(f.ByteEditor->OpenFilter, qtfilterstring("All files (*.*)|*.*"));
        EXPECT_EQ(f.ByteEditor->DataBlock(), "XYa\r\nb\n");
        f.ByteEditor->setSelStart(1);
        f.ByteEditor->setSelStop(1);
        f.InsertFileActionExecute();
        EXPECT_EQ(f.ByteEditor->DataBlock(), "Xa\r\nb\nYa\r\nb\n");
        EXPECT_EQ(rowvalue(f, "data length"), "12");
        // Buffers: two bytes twice at the end.
        dialoganswer = [](QDialog& dialog) {
            dialog.findChild<QPlainTextEdit*>()->setPlainText("1 2");
            dialog.findChild<QSpinBox*>()->setValue(2);
            return int(QDialog::Accepted);
        };
        f.AddBufferActionExecute();
        EXPECT_EQ(f.ByteEditor->DataBlock().substr(12), std::string("\x01\x02\x01\x02", 4));
    });
}

// A data length that is no number of its row, typed or pasted, is refused
// with a message before the memory editor is resized: the bytes opened from
// a file stay as they were, and so does the row. Mended: "1,000" read as 0
// emptied the memory editor without a word, and only Add complained.
TEST_F(ComposerMemoryPanelTest, ADataLengthThatIsNoNumberLeavesTheOpenedBytes)
{
    const std::string bytes = pattern(12, 5);
    const std::string path = folder.write("twelve.bin", bytes);
    struct Tcase {
        std::string text;
        bool paste;
    };
    const Tcase cases[] = {{"1,000", false}, {"65,536", false}, {"65536", false}, {"1 000", false},
                           {"$C", false},    {"1e3", false},    {"12\n34", true}, {"", false}};
    for (uint16_t type : {standardblock, brokencustomblock, remlinecode})
        for (const Tcase& c : cases) {
            SCOPED_TRACE(std::to_string(type) + ": " + c.text);
            recorded.sink.messages.clear();
            run(type, [&](Tdatablockcomposerform& f) {
                f.ByteEditor->OnChooseOpenFile = [&] { return path; };
                f.OpenFileAction->trigger();
                ASSERT_EQ(f.ByteEditor->DataBlock(), bytes);
                ASSERT_EQ(rowvalue(f, "data length"), "12");
                int row;
                std::string value;
                ASSERT_TRUE(f.composer().findrowbylabel("data length", row, value));
                f.show();
                f.valuelist->setcurrentcell(1, row);
                f.valuelist->seteditormode(true);
                QLineEdit* editor = f.valuelist->celleditor();
                ASSERT_NE(editor, nullptr);
                editor->selectAll();
                if (c.paste) {
                    QApplication::clipboard()->setText(QString::fromLatin1(c.text.data(), int(c.text.size())));
                    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
                } else if (c.text.empty()) {
                    QTest::keyClick(editor, Qt::Key_Delete);
                } else {
                    QTest::keyClicks(editor, QString::fromLatin1(c.text.data(), int(c.text.size())));
                }
                QTest::keyClick(editor, Qt::Key_Return);
                QApplication::processEvents();
                EXPECT_EQ(f.ByteEditor->DataBlock(), bytes);
                EXPECT_EQ(rowvalue(f, "data length"), "12");
                ASSERT_EQ(recorded.sink.messages.size(), 1u);
                EXPECT_NE(recorded.sink.messages[0].text.find("\"data length\" takes 0 to 65535."), std::string::npos)
                    << recorded.sink.messages[0].text;
            });
        }
}

// Closing is refused while a cell of the value grid is being edited.
TEST_F(ComposerMemoryPanelTest, ClosingIsRefusedWhileACellIsEdited)
{
    run(customblock, [&](Tdatablockcomposerform& f) {
        f.show();
        f.valuelist->setCurrentIndex(f.valuelist->model()->index(0, 1));
        f.valuelist->seteditormode(true);
        ASSERT_TRUE(f.valuelist->editormode());
        f.CancelActionExecute();
        EXPECT_TRUE(f.isVisible());
        f.close();
        EXPECT_TRUE(f.isVisible());
        f.valuelist->seteditormode(false);
        f.CancelActionExecute();
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(f.result(), QDialog::Rejected);
    });
}
