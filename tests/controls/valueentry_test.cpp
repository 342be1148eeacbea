// What every field that takes a value says of a text: the decimal reading of
// a number field, the quote of a typed text, the refusals of a number field
// and of a byte in each radix, the characters Windows-1252 lacks; and the
// program's spin box, given the texts of the report typed, pasted, ended by
// Enter, by leaving the field and by a step, on the offscreen platform.
#include "common/cp1252.h"
#include "controls/numberspinbox.h"
#include "controls/valueentry.h"
#include "support/testsupport.h"
#include "support/windowtesting.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(ValueEntry, ANumberFieldReadsDecimalDigitsOnly)
{
    struct Row {
        const char* text;
        bool number;
        int64_t value;
    };
    const Row rows[] = {
        {"0", true, 0},
        {" 42 ", true, 42},
        {"-5", true, -5},
        {"007", true, 7},
        {"99999999999999999999999", true, INT64_MAX},  // too large, not no number
        {"-99999999999999999999999", true, INT64_MIN},
        {"", false, 0},
        {"-", false, 0},
        {"1,000", false, 0},  // no group separator: numbers are locale-free
        {"1 2", false, 0},
        {"0x10", false, 0},
        {"$FF", false, 0},
        {"+5", false, 0},
        {"1e3", false, 0},
        {"12\n34", false, 0},
    };
    for (const Row& row : rows) {
        int64_t value = 0;
        EXPECT_EQ(readnumbercell(row.text, value), row.number) << row.text;
        if (row.number) {
            EXPECT_EQ(value, row.value) << row.text;
        }
    }
}

TEST(ValueEntry, ARefusalQuotesTheTextAndSaysWhatTheFieldTakes)
{
    const std::string takes = takestext("start address", 0, 65535);
    EXPECT_EQ(takes, "\"start address\" takes 0 to 65535.");
    EXPECT_EQ(takestext("pause", 0, 65535, true), "\"pause\" takes 0 to 65535 or nothing.");
    struct Row {
        const char* text;
        const char* message;  // empty: taken
    };
    const Row rows[] = {
        {"65535", ""},
        {" 7 ", ""},
        {"70000", "The value \"70000\" is too large: \"start address\" takes 0 to 65535."},
        {"-5", "The value \"-5\" is out of range: \"start address\" takes 0 to 65535."},
        {"1,0", "The value \"1,0\" is no decimal number: \"start address\" takes 0 to 65535."},
        {"12\n34", "The value \"12\xB6" "34\" is no decimal number: \"start address\" takes 0 to 65535."},
        {"", "The value cannot be empty: \"start address\" takes 0 to 65535."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(numbertexterror("The value", row.text, 0, 65535, false, takes), row.message) << row.text;
    EXPECT_EQ(numbertexterror("The value", "  ", 0, 9, true, takes), "");
    // A long text is cut in the quote; a character Windows-1252 lacks, kept
    // as file names keep it in messages, stays whole.
    EXPECT_EQ(quotedvalue(std::string(50, '7')), "\"" + std::string(40, '7') + "...\"");
    const std::string kept = filenametext("\xD0\xB6");
    EXPECT_EQ(quotedvalue(kept + "\t"), "\"" + kept + "\xB6\"");
}

TEST(ValueEntry, AByteReadsAlikeInTheBoxAndTheListsOfEachRadix)
{
    struct Row {
        Tbyteradix radix;
        const char* text;
        int byte;             // -1: refused
        const char* message;  // what a refusal says
    };
    const Row rows[] = {
        {br_decimal, "255", 255, ""},
        {br_decimal, "$1F", 31, ""},  // the program's number texts
        {br_decimal, "0x1F", 31, ""},
        {br_decimal, "300", -1, "The value \"300\" is too large: a byte holds 0 to 255."},
        {br_decimal, "-5", -1, "The value \"-5\" is out of range: a byte holds 0 to 255."},
        {br_decimal, "GG", -1, "\"GG\" is no byte: type a decimal number from 0 to 255."},
        {br_decimal, "12345678901", -1, "The value \"12345678901\" is too large: a byte holds 0 to 255."},
        {br_hexadecimal, "ff", 255, ""},
        {br_hexadecimal, "100", -1, "The value \"100\" is too large: a byte holds 00 to FF."},
        {br_hexadecimal, "GG", -1, "\"GG\" is no byte: type a hexadecimal number from 00 to FF."},
        {br_hexadecimal, "$1F", -1,
         "\"$1F\" is no byte: type a hexadecimal number from 00 to FF, its digits without \"$\" or \"0x\"."},
        {br_hexadecimal, "0x1F", -1,
         "\"0x1F\" is no byte: type a hexadecimal number from 00 to FF, its digits without \"$\" or \"0x\"."},
    };
    for (const Row& row : rows) {
        uint8_t byte = 0;
        std::string message;
        EXPECT_EQ(readbytetext(row.text, row.radix, byte, message), row.byte >= 0) << row.text;
        if (row.byte >= 0) {
            EXPECT_EQ(byte, row.byte) << row.text;
        }
        EXPECT_EQ(message, row.message) << row.text;
    }
}

TEST(ValueEntry, CharactersWindows1252LacksAreNamed)
{
    EXPECT_EQ(cp1252texterror("The value", "na\xC3\xAFve \xE2\x82\xAC"), "");  // ï and the euro sign have a form
    const std::string said = cp1252texterror("The value", "\xD0\x96\xD1\x83\xD0\xBA \xD0\x96");  // Жук Ж
    EXPECT_EQ(messagetoutf8(said), "The value \"\xD0\x96\xD1\x83\xD0\xBA \xD0\x96\" is not taken: Windows-1252, "
                                   "the text of Spectrum files, has no \"\xD0\x96\", \"\xD1\x83\", \"\xD0\xBA\".");
}

namespace {

// A spin box of a field in a window of its own, beside a field the focus can
// go to.
struct Tfield {
    QWidget window;
    TNumberSpinBox* box;
    QLineEdit* other;
    Tfield(int minimum, int maximum, int value)
    {
        box = new TNumberSpinBox(&window);
        box->setObjectName("box");
        box->setfieldname("Red");
        box->setRange(minimum, maximum);
        box->setValue(value);
        other = new QLineEdit(&window);
        other->move(0, 40);
        window.show();
    }
    QLineEdit* line() const { return box->findChild<QLineEdit*>(); }
};

enum Tending { te_enter, te_leave, te_step };

} // namespace

// Mended: the palette editor's spin boxes of 0 to 7 took "70000" as 7 and
// "1,000" as 1 without a word, and the memory editor's start address "1,0"
// as 10: the spin box dropped every key that left its range and read the
// locale's group separator. Every key stays; the entry, however it ends, is
// taken whole or refused with its quote, the box showing the value it kept.
TEST(NumberSpinBox, EveryTextIsTakenWholeOrRefusedWithItsQuoteHoweverTheEntryEnds)
{
    TRecordedMessages recorded;
    std::vector<std::string> texts = reportedtexts();
    texts.insert(texts.end(), {"70000", "1,0", "5", "0", "7", " 6", "abc", ""});
    for (Tending ending : {te_enter, te_leave, te_step})
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::to_string(int(ending)) + " " + text);
            recorded.sink.messages.clear();
            Tfield field(0, 7, 3);
            QSignalSpy changes(field.box, &QSpinBox::valueChanged);
            typeorpaste(field.line(), text);
            // Nothing changes while the text is being typed.
            EXPECT_EQ(field.box->value(), 3);
            EXPECT_EQ(changes.count(), 0);
            EXPECT_EQ(field.line()->text().toStdString(), text);
            if (ending == te_enter) {
                QTest::keyClick(field.line(), Qt::Key_Return);
            } else if (ending == te_leave) {
                QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
                QApplication::sendEvent(field.box, &out);
            } else {
                field.box->stepBy(1);
            }
            int64_t value;
            if (readnumbercell(text, value) && value >= 0 && value <= 7) {
                EXPECT_TRUE(recorded.sink.messages.empty());
                EXPECT_EQ(field.box->value(), std::min<int64_t>(7, value + (ending == te_step ? 1 : 0)));
                continue;
            }
            EXPECT_EQ(field.box->value(), 3);
            EXPECT_EQ(field.line()->text(), "3");
            EXPECT_EQ(changes.count(), 0);
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            const std::string& said = recorded.sink.messages[0].text;
            if (text.empty()) {
                EXPECT_EQ(said, "The value cannot be empty: \"Red\" takes 0 to 7.");
            } else {
                EXPECT_EQ(said.find("The value " + quotedtext(text) + " is "), 0u) << said;
            }
            EXPECT_NE(said.find("\"Red\" takes 0 to 7."), std::string::npos) << said;
        }
}

TEST(NumberSpinBox, TheArrowsStepWithinTheRangeAndTheTextIsLocaleFree)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Tfield field(0, 70000, 69999);
    field.box->stepBy(1);
    EXPECT_EQ(field.box->value(), 70000);
    EXPECT_EQ(field.line()->text(), "70000");  // no group separator
    field.box->stepBy(1);
    EXPECT_EQ(field.box->value(), 70000);
    QLocale::setDefault(QLocale::c());
}
