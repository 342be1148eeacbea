// The value grid without a window: rows laid out from a template with the
// group a count row repeats (labels, colours, defaults), every keyword's
// normalisation of what is typed, the masks, the rows that follow the memory
// editor, the reading of the values, and the range check a build makes first.
#include "blockwindows/composer/composer.h"
#include "common/utility.h"
#include "controls/databasegridmodel.h"

#include <QAbstractItemModelTester>

#include <set>

#include <gtest/gtest.h>

namespace {

class ComposerValues : public ::testing::Test {
protected:
    void select(int type)
    {
        composer.currentblocktype = uint16_t(type);
        ASSERT_TRUE(composer.selectblocktype());
    }
    // Types into a row as the grid's editor does: the text through the
    // model's check into the cell, then the row's normalisation; a text
    // refused leaves the cell as it was.
    std::string type(int row, const std::string& text)
    {
        if (model.setData(model.index(row - 1, 1), QString::fromLatin1(text.data(), int(text.size()))))
            composer.setparametervalue(1, row, text);
        return composer.valueofrow(row);
    }

    TDatabaseGridModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
    Tcomposerbuffer memory;
    Tdatablockcomposer composer{&model, &memory};
};

}  // namespace

TEST_F(ComposerValues, CountRowRepeatsTheGroupWithLabelsAndColours)
{
    select(tzxselectionblock);  // count, block no, title: group of two
    ASSERT_EQ(composer.rowcount(), 3);
    EXPECT_EQ(composer.labelofrow(1), "count:");
    EXPECT_EQ(composer.labelofrow(2), "block no #1:");
    Tcomposercolour colour;
    ASSERT_TRUE(composer.cellcolour(1, 1, colour));
    EXPECT_EQ(colour, sequencerowcolour);
    ASSERT_TRUE(composer.cellcolour(1, 2, colour));
    EXPECT_EQ(colour, oddgroupcolour);
    type(2, "42");
    EXPECT_EQ(type(1, "3"), "3");
    ASSERT_EQ(composer.rowcount(), 7);
    EXPECT_EQ(model.recordcount(), 7);
    EXPECT_EQ(composer.valueofrow(2), "0042") << "rows already there keep their values";
    EXPECT_EQ(composer.labelofrow(4), "block no #2:");
    EXPECT_EQ(composer.labelofrow(7), "title #3:");
    EXPECT_EQ(composer.valueofrow(4), "0001");
    ASSERT_TRUE(composer.cellcolour(1, 4, colour));
    EXPECT_EQ(colour, evengroupcolour);
    ASSERT_TRUE(composer.cellcolour(1, 6, colour));
    EXPECT_EQ(colour, oddgroupcolour);
    EXPECT_EQ(composer.templatefieldofrow(7), 3);
    EXPECT_EQ(composer.groupofrow(7), 3);
    EXPECT_EQ(type(1, "1"), "1");
    EXPECT_EQ(composer.rowcount(), 3);
    // Beyond the count's range: refused, the groups stay (was cut to 30).
    EXPECT_EQ(type(1, "300"), "1");
    EXPECT_EQ(composer.rowcount(), 3);
    EXPECT_EQ(type(1, "255"), "255");
    EXPECT_EQ(composer.rowcount(), 511);
}

TEST_F(ComposerValues, CountRowWithoutGroupSizeMakesTheRestAGroup)
{
    select(tzxpokeblock);  // count row first, group size 0 in the table
    EXPECT_EQ(composer.fixedrowcount(), 1);
    EXPECT_EQ(composer.rowgroupsize(), 4);
    EXPECT_EQ(composer.labelofrow(2), "POKE address #1:");
    type(1, "2");
    EXPECT_EQ(composer.rowcount(), 9);
}

TEST_F(ComposerValues, EmptyTemplateHasNoRows)
{
    select(tzxstopblock);
    EXPECT_EQ(composer.rowcount(), 0);
    EXPECT_EQ(composer.getvalues(1), "");
    composer.currentblocktype = mdrprintheader;
    EXPECT_FALSE(composer.selectblocktype());
}

TEST_F(ComposerValues, TypedValuesAreNormalisedByTheirKeyword)
{
    struct Tcase {
        int blocktype;
        int row;
        std::string typed;
        std::string stored;
    };
    const Tcase cases[] = {
        // A text that is no number of the row is refused, the cell keeps
        // its value (the digits that fitted were kept: 7000, 123).
        {tapebyteheader, 2, "70000", "0"},
        {tapebyteheader, 2, "12a3", "0"},
        {tapebyteheader, 2, "123", "123"},
        {tapebyteheader, 2, "", "0"},
        {tapebyteheader, 4, "", ""},            // no pause
        {tapebyteheader, 4, "-1", ""},
        {tapebyteheader, 4, "x", ""},
        {tapebyteheader, 4, "250", "250"},
        {tapebyteheader, 1, "GAME", "GAME      "},
        {tapebyteheader, 1, "AVERYLONGNAME", "AVERYLONGN"},
        {tzxpuredata, 3, "", "8"},              // FINALBITS: refused, it cannot be empty
        {tzxpuredata, 3, "9", "8"},             // refused (the 9 was skipped, giving 1)
        {tzxpuredata, 3, "1", "1"},
        {tapenumheader, 2, "1X()", "AX()"},
        {tapealphaheader, 2, "q$()", "Q$()"},
        {tzxjumpblock, 1, "5", "0005"},
        {tzxjumpblock, 1, "0", "0001"},
        {trdcustomheader, 2, "\"C\"", "67"},
        {trdcustomheader, 2, "#200", "200"},
        {trdcustomheader, 2, "300", "0"},
        {trdcustomheader, 2, "", "-1"},
        {trdprintheader, 2, "Connected", "-1"},
        {dskbyteheader, 1, "myfile.txt", "MYFILE  .TXT"},
        {dskbyteheader, 1, "readme", "README  .   "},
        {dskbyteheader, 1, "a.b.c", "A       .BC "},
        {dskbyteheader, 4, "ar", "R.A"},       // DSKATTR in the disk module's form
        {dskbyteheader, 4, "s u3", ".H. U3"},
        {dskbyteheader, 4, "U99", "U99"},      // a bad user area stays for the writer to refuse
        {mgtbyteheader, 4, "hr", "RH"},        // MGTATTR
        {tzxc64block, 10, "", ""},              // XORBIT may stay empty
        {tzxc64block, 10, "7", "1"},            // refused: 0 or 1
        {tzxpokeblock, 3, "", ""},              // POKEBYTE
        {tzxpokeblock, 4, "9", ""},             // RAMPAGE 0..7: refused (the 9 was skipped)
        {tzxpokeblock, 4, "7", "7"},
        {pzxpauseblock, 1, "999999", "0"},      // INTDIV3500 0..613566: refused (was 99999)
        {pzxpauseblock, 1, "613566", "613566"},
        {tzxhardwareblock, 4, "0", "1"},        // RUNABILITY 1..4: refused
        {tzxhardwareblock, 4, "4", "4"},
        {mgtcustomheader, 2, "Snapshot 48k", "5"},
        {mgtcustomheader, 2, "unknown", "unknown"},
        {tzxemulationblock, 10, "0", "1"},      // SCREENREFRESH 1..255: refused
        {tzxemulationblock, 10, "255", "255"},
    };
    for (const Tcase& c : cases) {
        select(c.blocktype);
        EXPECT_EQ(type(c.row, c.typed), c.stored) << "type " << c.blocktype << " row " << c.row << ": " << c.typed;
    }
}

TEST_F(ComposerValues, NameRowsFillTheMemoryEditor)
{
    select(tapeprogramheader);
    EXPECT_EQ(memory.bytes(), std::string(10, ' '));
    type(1, "hello");
    EXPECT_EQ(memory.bytes(), "hello     ");
    select(trdbyteheader);
    type(1, "abc");
    EXPECT_EQ(memory.bytes(), "abc     ");
    select(dskscreensheader);
    type(1, "screen.scr");
    EXPECT_EQ(memory.bytes(), "SCREEN  .SCR");
}

// Names cross between the families without losing a letter: a ten-letter
// tape name runs on into the +3DOS extension, and a +3DOS name given to a
// tape or TR-DOS header loses its padding and, where it does not fit, its dot.
TEST(ComposerNames, PlusThreeNamesCrossToOtherFamiliesWhole)
{
    const struct {
        std::string_view typed, dsk;
    } todsk[] = {{"hello", "HELLO   .   "}, {"abcdefghij", "ABCDEFGH.IJ "}, {"a.b", "A       .B  "},
                 {"toolongname.basic", "TOOLONGN.BAS"}};
    for (const auto& c : todsk)
        EXPECT_EQ(formatdskname(c.typed), c.dsk) << c.typed;
    const struct {
        std::string_view dsk;
        size_t width;
        std::string_view plain;
    } fromdsk[] = {{"ALPHA   .   ", 10, "ALPHA"}, {"ALPHA   .BAS", 10, "ALPHA.BAS"}, {"ABCDEFGH.IJ ", 10, "ABCDEFGHIJ"},
                   {"ALPHA   .BAS", 8, "ALPHABAS"}, {"", 10, ""}};
    for (const auto& c : fromdsk)
        EXPECT_EQ(plainplus3name(c.dsk, c.width), c.plain) << c.dsk;
}

TEST_F(ComposerValues, LengthRowsAndTheMemoryEditorFollowEachOther)
{
    select(standardblock);
    type(1, "12");
    EXPECT_EQ(memory.bytes(), std::string(12, '\0'));
    composer.setmemory("abcde");
    EXPECT_EQ(composer.valueofrow(1), "5");
    select(colouredcharmap);  // size 9, X and Y 1
    EXPECT_EQ(memory.bytes().size(), 9u);
    type(3, "32");
    type(4, "24");
    EXPECT_EQ(memory.bytes().size(), 6912u);
    EXPECT_EQ(composer.valueofrow(1), "9") << "the character size is fixed";
    select(ulapluspalette);
    EXPECT_EQ(memory.bytes().size(), 64u);
    select(tzxgeneralizeddatablock);
    EXPECT_EQ(composer.valueofrow(4), "{0 total symbols}");
    type(3, "#0: Pol.:Opposite as current; Pulses:855, 855\r#1: Pol.:Opposite as current; Pulses:1710, 1710\r"
            "#2: Pol.:Opposite as current; Pulses:100\r#3: Pol.:Opposite as current; Pulses:200");
    composer.setmemory(std::string(3, '\xAA'));
    EXPECT_EQ(composer.valueofrow(4), "{12 total symbols}") << "four symbols take two bits";
    type(3, "#0: Pol.:Opposite as current; Pulses:855, 855");
    composer.setmemory(std::string(3, '\xAA'));
    EXPECT_EQ(composer.valueofrow(4), "{0 total symbols}") << "one symbol carries no bits";
}

// A character map's size is read from its X and Y rows only where they hold
// a number of their range: a value a loader wrote out of range (kept for the
// build to refuse) sizes nothing. Mended: a Y of twenty digits multiplied
// past 64 bits, and one of 10^12 asked the memory editor for terabytes.
TEST_F(ComposerValues, ACharacterMapIsSizedOnlyByNumbersOfItsRows)
{
    for (const std::string y : {"99999999999999999999", "1000000000000", "-5", "257", "12a"}) {
        SCOPED_TRACE(y);
        select(colouredcharmap);  // size 9, X and Y 1
        composer.setrowvalue(4, y, false, false, false);
        EXPECT_EQ(composer.valueofrow(4), y);
        type(3, "32");
        EXPECT_EQ(memory.bytes().size(), 32u * 9u) << "Y taken as 1";
        std::string message;
        int row = -1;
        EXPECT_FALSE(composer.checkvalues(message, row));
        EXPECT_EQ(row, 4);
    }
}

TEST_F(ComposerValues, MasksFollowTheKeywordAndAReadFileFixesTheLength)
{
    select(tapeprogramlineheader);
    EXPECT_EQ(composer.editmask(1, 1), "CCCCCCCCCC");
    EXPECT_EQ(composer.editmask(1, 4), "9999");
    EXPECT_EQ(composer.editmask(0, 4), "");
    select(dskbyteheader);
    EXPECT_EQ(composer.editmask(1, 1), ">CCCCCCCC.CCC");
    select(metablock);
    EXPECT_EQ(composer.editmask(1, 1), "9999999999");
    composer.setmemory("12345");
    type(2, "/tmp/some.vrm");
    EXPECT_EQ(composer.editmask(1, 1), "\\5");
    EXPECT_EQ(literaleditmask("a\\b"), "\\a\\\\\\b");
}

TEST_F(ComposerValues, TextRowsGrowWithTheirLines)
{
    select(tzxmessageblock);
    std::vector<std::pair<int, int>> heights;
    composer.OnRowHeightChanged = [&heights](int row, int height) { heights.push_back({row, height}); };
    composer.textheight = 10;
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += (i ? "\r" : "") + std::string("line");
    type(1, twenty);
    EXPECT_EQ(composer.rowheight(1), 89) << "8.5 lines of 10 pixels and 4";
    ASSERT_FALSE(heights.empty());
    EXPECT_EQ(heights.back(), std::make_pair(1, 89));
    type(1, "one line");
    EXPECT_EQ(composer.rowheight(1), Tdatablockcomposer::defaultrowheight);
    EXPECT_EQ(textrowheight("a\rb\rc", 10, 22), 34);
}

TEST_F(ComposerValues, ValuesAreReadByRowTypeAndLabel)
{
    select(tzxhardwareblock);
    type(1, "2");
    type(5, "3");
    EXPECT_EQ(composer.getvalues(1), "2\x01" "0\x01" "0\x01" "1\x01" "3\x01" "0\x01" "1");
    EXPECT_EQ(composer.getvalues(6), "0\x01" "1");
    EXPECT_EQ(composer.getvalues(9), "");
    int row, hardwaretype;
    std::string value;
    ASSERT_TRUE(composer.findrowbylabel("HARDWARE ID", row, value));
    EXPECT_EQ(row, 3);
    ASSERT_TRUE(composer.findrowbytype(pt_runability, row, value));
    EXPECT_EQ(row, 4);
    ASSERT_TRUE(composer.findhardwaretype(7, hardwaretype));
    EXPECT_EQ(hardwaretype, 3);
    ASSERT_TRUE(composer.findhardwaretype(4, hardwaretype));
    EXPECT_EQ(hardwaretype, 0);
    EXPECT_FALSE(composer.findrowbylabel("nothing", row, value));
}

TEST_F(ComposerValues, NumbersOutOfRangeAreRefusedWithTheirMessage)
{
    struct Tcase {
        int blocktype;
        int row;
        std::string value;
        std::string message;  // empty: accepted
    };
    const Tcase cases[] = {
        {tapebyteheader, 2, "65535", ""},
        {tapebyteheader, 2, "65536", "The value of \"start address\" must be a number from 0 to 65535, not \"65536\"!"},
        {tapebyteheader, 3, "-1", "The value of \"code length\" must be a number from 0 to 65535, not \"-1\"!"},
        {tapebyteheader, 4, "", ""},
        {tapebyteheader, 4, "70000",
         "The value of \"pause in ms\" must be a number from 0 to 65535 or empty, not \"70000\"!"},
        {tapebyteheader, 2, "12a", "The value of \"start address\" must be a number from 0 to 65535, not \"12a\"!"},
        {trdcustomheader, 2, "-1", "The value of \"header type\" must be a number from 0 to 255, not \"-1\"!"},
        {mgtcustomheader, 2, "unknown", "The value of \"file type\" must be a number from 0 to 31, not \"unknown\"!"},
        {colouredcharmap, 3, "300", "The value of \"X-chars\" must be a number from 1 to 256, not \"300\"!"},
        {tzxpuredata, 3, "0", "The value of \"last bits\" must be a number from 1 to 8, not \"0\"!"},
        {tzxselectionblock, 2, "0", "The value of \"block no #1\" must be a number from 1 to 9999, not \"0\"!"},
        // Read as the cell and the builder read them: decimal digits only.
        // Mended: a jump's "$12" was read as 12, a last-bits "$12" as 18.
        {tzxjumpblock, 1, "$12", "The value of \"block no\" must be a number from 1 to 9999, not \"$12\"!"},
        {tzxjumpblock, 1, "0012", ""},
        {tzxpuredata, 3, "$12", "The value of \"last bits\" must be a number from 1 to 8, not \"$12\"!"},
        {pzxpauseblock, 1, "613,567", "The value of \"delay in ms\" must be a number from 0 to 613566, not \"613,567\"!"},
        {tapebyteheader, 2, "1e3", "The value of \"start address\" must be a number from 0 to 65535, not \"1e3\"!"},
    };
    for (const Tcase& c : cases) {
        select(c.blocktype);
        // Written as a loader writes what it does not normalise.
        composer.setrowvalue(c.row, c.value, false, false, false);
        std::string message;
        int row = -1;
        EXPECT_EQ(composer.checkvalues(message, row), c.message.empty()) << c.value;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(row, c.message.empty() ? 0 : c.row);
    }
}

namespace {

// A row of the first type whose template has the keyword in its fixed part
// (or first group); false when no type has it.
bool firstrowofkeyword(int parametertype, int& blocktype, int& row)
{
    for (const blockdescriptortype& descriptor : blockdescriptors) {
        const std::vector<Ttemplatefield> fields = templatefields(descriptor.templ);
        for (size_t f = 0; f < fields.size(); ++f)
            if (fields[f].parametertype == parametertype) {
                blocktype = descriptor.blocktype;
                row = int(f) + 1;
                return true;
            }
    }
    return false;
}

// A text as a number row writes it: decimal, a block number with four digits.
std::string rowtext(int parametertype, int64_t value)
{
    std::string text = std::to_string(value);
    if (parametertype == pt_block)
        text.insert(0, 4 - std::min<size_t>(text.size(), 4), '0');
    return text;
}

}  // namespace

// Every number row takes exactly its own numbers, as its mask of decimal
// digits and its range say, and refuses every other text with a message
// that quotes it and gives the range; a refused text changes neither the
// cell, the rows nor the memory editor. Mended: the digits of any text were
// taken while they fitted ("70,000" became 7000, "$FFFF" 0, "1e3" 13, a
// pasted "12", line break, "34" 1234), and a data length of "1,000" emptied
// the memory editor.
TEST_F(ComposerValues, EveryNumberRowTakesOnlyItsOwnNumbers)
{
    // Rows with a syntax of their own (a character code, an extent, a file
    // type's name), offered as drop-down lists; their names are no slip.
    const std::set<int> ownsyntax = {pt_trdheadtype, pt_trdextent, pt_mgtfiletype};
    std::set<std::string> keywords;
    for (int code = 0; code < parametertypecount; ++code) {
        Tparameterrange range;
        int blocktype, row;
        if (!parameterrange(code, range) || ownsyntax.count(code) || !firstrowofkeyword(code, blocktype, row))
            continue;
        const std::string keyword(parametertypes[size_t(code)].keyword);
        keywords.insert(keyword);
        const bool datarow = code == pt_dataword || code == pt_datatriple || code == pt_dataquad;
        const bool noneasminusone = code == pt_pause || code == pt_optword;
        // A small number of the row, and one made into a non-number by a
        // separator between its digits.
        const int64_t inside = std::min<int64_t>(range.maximum, std::max<int64_t>(range.minimum, 12));

        struct Tprobe {
            std::string text;
            bool taken;
            int64_t value;
        };
        std::vector<Tprobe> probes = {
            {std::to_string(range.minimum), true, range.minimum},
            {std::to_string(inside), true, inside},
            {"  " + std::to_string(inside) + " ", true, inside},
            {"000" + std::to_string(inside), true, inside},
            {std::to_string(range.maximum), true, range.maximum},
            {std::to_string(range.maximum + 1), false, 0},
            {std::to_string(range.minimum - 1), noneasminusone, -1},
            {"99999999999999999999", false, 0},
            {"-99999999999999999999", false, 0},
            {"1,000", false, 0},
            {"613,567", false, 0},
            {"1 0", false, 0},
            {"1.0", false, 0},
            {"1_0", false, 0},
            {"1'0", false, 0},
            {"12a", false, 0},
            {"a", false, 0},
            {"99999x", false, 0},
            {"$12", false, 0},
            {"#12", false, 0},
            {"0x12", false, 0},
            {"x12", false, 0},
            {"12h", false, 0},
            {"%101", false, 0},
            {"1e3", false, 0},
            {"+1", false, 0},
            {"--1", false, 0},
            {"1\n2", false, 0},
            {"12\r\n34", false, 0},
            {"1\n", false, 0},
            {"\t1", false, 0},
            {"", range.emptyallowed, 0},
            {"   ", range.emptyallowed, 0},
        };
        // The rows laid out again only after a text was taken: a refused
        // one changes nothing.
        bool fresh = false;
        for (const Tprobe& p : probes) {
            SCOPED_TRACE(keyword + " in row " + std::to_string(row) + " of type " + std::to_string(blocktype) +
                         ": \"" + p.text + "\"");
            if (!fresh) {
                select(blocktype);
                if (datarow)
                    composer.setmemory("twelve bytes");
                fresh = true;
            }
            const std::string before = composer.valueofrow(row);
            const std::string bytes = memory.bytes();
            const int rows = composer.rowcount();
            // A data length far beyond what a test should hold is checked, not applied.
            if (datarow && p.taken && p.value > 65536) {
                EXPECT_EQ(composer.valueerror(1, row, p.text), "");
                continue;
            }
            const bool stored = model.setData(model.index(row - 1, 1), QString::fromLatin1(p.text.data(), int(p.text.size())));
            if (stored)
                composer.setparametervalue(1, row, composer.valueofrow(row));
            if (p.taken) {
                fresh = false;
                EXPECT_TRUE(stored) << model.lasterror();
                const bool none = p.text.find_first_not_of(' ') == std::string::npos || (noneasminusone && p.value == -1);
                EXPECT_EQ(composer.valueofrow(row), none ? "" : rowtext(code, p.value));
                if (datarow) {
                    EXPECT_EQ(memory.bytes().size(), size_t(p.value));
                }
                continue;
            }
            EXPECT_FALSE(stored);
            const std::string& message = model.lasterror();
            EXPECT_NE(message.find(std::to_string(range.minimum) + " to " + std::to_string(range.maximum)),
                      std::string::npos)
                << message;
            // The text is quoted as typed, a line break shown as a pilcrow.
            std::string quoted;
            for (char c : p.text)
                quoted += uint8_t(c) < 32 ? '\xB6' : c;
            quoted = trim(quoted);
            EXPECT_NE(message.find(quoted), std::string::npos) << message;
            EXPECT_EQ(composer.valueofrow(row), before);
            EXPECT_EQ(memory.bytes(), bytes);
            EXPECT_EQ(composer.rowcount(), rows);
        }
    }
    for (const char* keyword : {"ADR", "WORD", "QUAD", "LINE", "BYTE", "DATAWORD", "DATATRIPLE", "DATAQUAD", "PAUSE",
                                "OPTWORD", "FINALBITS", "BLOCK", "SEQUENCE255", "SEQUENCE256", "XCHARS", "INTDIV3500",
                                "POKEBYTE", "RAMPAGE", "XORBIT", "HEADTYPE", "ULABYTES"})
        EXPECT_TRUE(keywords.count(keyword)) << keyword;
}
