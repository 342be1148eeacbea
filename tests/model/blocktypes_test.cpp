// Block types and description templates: the table as the program's text
// defines it, formatting, parsing and filling of templates for every type,
// the type sets and the small shared routines.
#include "model/blocktypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

using namespace std::string_literals;

namespace {

// The placeholders of a template, as "%4.4x" style texts.
std::vector<std::string> placeholders(std::string_view templ)
{
    std::vector<std::string> list;
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] != '%')
            continue;
        size_t j = i + 1;
        while (j < templ.size() && std::string_view(".0123456789dsx").find(templ[j]) != std::string_view::npos)
            ++j;
        list.emplace_back(templ.substr(i, j - i));
        i = j - 1;
    }
    return list;
}

// Typed values for a template, and the texts a parse must give back for them.
void makevalues(int type, std::string_view templ, Ttemplatevalues& values, std::string& expected)
{
    values.clear();
    expected.clear();
    int k = 0;
    for (const std::string& p : placeholders(templ)) {
        std::string text;
        if (p.back() == 's') {
            text = "Val" + std::to_string(type) + "_" + std::to_string(k);
            values.emplace_back(text);
        } else if (p.back() == 'd') {
            int64_t v = 1000 + type * 7 + k;
            values.emplace_back(v);
            text = std::to_string(v);
        } else if (p == "%1x") {
            values.emplace_back(int64_t(9));
            text = "9";
        } else if (p == "%2.2x") {
            values.emplace_back(int64_t(0xA0 + k));
            text = "A" + std::string(1, "0123456789ABCDEF"[k & 15]);
        } else {
            ASSERT_EQ(p, "%4.4x");
            values.emplace_back(int64_t(0xBE00 + k));
            text = "BE0" + std::string(1, "0123456789ABCDEF"[k & 15]);
        }
        if (k > 0)
            expected.push_back(templatevalueseparator);
        expected += text;
        ++k;
    }
}

std::string parsetext(const std::string& formatted)
{
    // A record keeps the name and, when there is one, a NUL and the info.
    size_t nul = formatted.find('\0');
    if (nul != std::string::npos && nul + 1 == formatted.size())
        return formatted.substr(0, nul);
    return formatted;
}

}  // namespace

TEST(BlockTypes, TableHasEveryValueAndTheEmptyTemplatesWhereTheyBelong)
{
    const std::set<int> empty = {0,   76,  77,  78,  79,  80,  152, 153, 157, 158,
                                 168, 169, 170, 171, 256, 268, 269, 275, 276};
    for (int type = 0; type < blocktypecount; ++type) {
        std::string_view templ = getblockdescription(type);
        EXPECT_EQ(templ.empty(), empty.count(type) == 1) << type;
        // At most one NUL: name part and information part.
        EXPECT_LE(std::count(templ.begin(), templ.end(), '\0'), 1) << type;
        for (const std::string& p : placeholders(templ))
            EXPECT_TRUE(p == "%s" || p == "%d" || p == "%1x" || p == "%2.2x" || p == "%4.4x" ||
                        p == "%4.4d")
                << type << " " << p;
    }
    EXPECT_TRUE(getblockdescription(-1).empty());
    EXPECT_TRUE(getblockdescription(blocktypecount).empty());
    // Files and settings store the numbers: a type added never moves one.
    EXPECT_EQ(mappositiondata, 287);
    EXPECT_EQ(rampage63block, 229);
    EXPECT_EQ(pzxdatablock, 254);
}

TEST(BlockTypes, TemplatesMatchTheTextsWrittenOutByHand)
{
    struct Tcase {
        int type;
        std::string templ;
    };
    const Tcase cases[] = {
        {tapeprogramheader, "PROGR \"%s\"\0Prog:%d;  Vars:%d"s},
        {tapebyteheader, "BYTES \"%s\" CODE %d,%d"s},
        {romblock, "  ROM data"s},
        {rampage0block, "  RAM page 0"s},
        {rampage63block, "  RAM page 63"s},
        {rampage8block, "  RAM page 8"s},
        {tzxgroupendblock, "Group End"s},
        {tzxjumpblock, "  Jump to block %4.4d"s},
        {tzxpokeblock, "    - POKE %d,%s\0RAM page:%s;  Old value:%s"s},
        // The prime of the alternate registers is the byte B4h.
        {reg2info, "  Registers\0A\xB4:%2.2x  F\xB4:%2.2x  BC\xB4:%4.4x  DE\xB4:%4.4x  HL\xB4:%4.4x"s},
        {szxmouseinfo, "  Mouse\0Type:%s;  CTRLA Regs:%d, %d, %d; CTRLB Regs:%d, %d, %d"s},
        {commondiskblocksinfo, "  Disk specification (blocks)\0Block size:%d; Max blocks:%d"s},
        {pzxdatablock,
         "  Data stream (Last bits:%d;  Extra pulse:%d)\0"
         "0-Bit pulses:%s;  1-Bit pulses:%s;  Initial signal level:%s"s},
        {mltscreensblock, "  Timex hi-color screen date (MLT)"s},
        {szxlinkedcartridgeblock,
         "  Linked cartidge data\0File:\"%s\";  Cartridge no:%d;  Drive running:%s;  "
         "Drive position:%d;  Preamble:%d"s},
        {mappositiondata, "map position list\0%s"s},
    };
    for (const Tcase& c : cases)
        EXPECT_EQ(getblockdescription(c.type), c.templ) << c.type;
}

TEST(BlockTypes, EveryTypeFormatsFillsAndParsesBackTheSameValues)
{
    for (int type = 0; type < blocktypecount; ++type) {
        const std::string_view templ = getblockdescription(type);
        Ttemplatevalues values;
        std::string expected;
        makevalues(type, templ, values, expected);

        std::string formatted;
        ASSERT_TRUE(formattemplate(templ, values, formatted)) << type;
        std::string parsed;
        EXPECT_TRUE(parsetemplate(templ, parsetext(formatted), parsed)) << type;
        EXPECT_EQ(parsed, expected) << type;

        // Filling with the parsed texts gives the formatted text again.
        std::string filled;
        EXPECT_TRUE(filltemplate(templ, parsed, filled)) << type;
        EXPECT_EQ(filled, formatted) << type;
    }
}

// A record's description is made from its type's template read once;
// whatever the values, it must come out as formatting the template gives
// (appended after what the text holds, or the text as it was).
TEST(BlockTypes, DescriptionsFormatAsTheirTemplates)
{
    const int64_t numbers[] = {0, 7, -1, 65535, -2147483648LL, 4294967296LL, INT64_MIN, INT64_MAX};
    const std::string texts[] = {"", "a", "ten chars!", std::string(300, 'x'), "with \"quotes\" and %d"};
    auto both = [](int type, const Ttemplatevalues& values) {
        std::string expected = "prefix", described = "prefix";
        const bool formatted = appendtemplate(getblockdescription(type), values, expected);
        EXPECT_EQ(appenddescription(type, values, described), formatted) << type;
        EXPECT_EQ(described, expected) << type;
    };
    for (int type = -1; type <= blocktypecount; ++type) {
        Ttemplatevalues values;
        std::string unused;
        makevalues(type < 0 || type >= blocktypecount ? 0 : type, getblockdescription(type), values, unused);
        both(type, values);
        both(type, {});
        // Every value in turn taken away, doubled and swapped for each of
        // the other kind's values, and each kind's values for every value.
        for (size_t k = 0; k < values.size(); ++k) {
            Ttemplatevalues fewer = values, more = values;
            fewer.erase(fewer.begin() + std::ptrdiff_t(k));
            more.insert(more.begin() + std::ptrdiff_t(k), values[k]);
            both(type, fewer);
            both(type, more);
            for (const int64_t number : numbers) {
                Ttemplatevalues changed = values;
                changed[k] = number;
                both(type, changed);
            }
            for (const std::string& text : texts) {
                Ttemplatevalues changed = values;
                changed[k] = text;
                both(type, changed);
            }
        }
    }
}

TEST(BlockTypes, FormattingAppliesWidthAndPrecisionAndRefusesValuesThatDoNotFit)
{
    struct Tcase {
        const char* templ;
        Ttemplatevalues values;
        bool ok;
        std::string text;
    };
    const Tcase cases[] = {
        {"%4.4d", {int64_t(5)}, true, "0005"},
        {"%4.4d", {int64_t(-5)}, true, "-0005"},
        {"%2.2x", {int64_t(10)}, true, "0A"},
        {"%1x", {int64_t(1)}, true, "1"},
        {"%4.4x", {int64_t(0xbeef)}, true, "BEEF"},
        {"%d", {int64_t(-2147483648LL)}, true, "-2147483648"},
        {"%x", {int64_t(-1)}, true, "FFFFFFFF"},
        {"%5d|", {int64_t(42)}, true, "   42|"},
        {"\"%s\"", {"A\"B"}, true, "\"A\"B\""},
        {"%s %d", {"x"}, false, ""},                    // a value missing
        {"%d", {int64_t(1), int64_t(2)}, false, ""},    // a value left over
        {"%d", {"12"}, false, ""},                      // a text for a number
        {"%s", {int64_t(12)}, false, ""},               // a number for a text
        {"100%", {}, false, ""},                        // a lone percent sign
        {"%.q", {int64_t(1)}, false, ""},
    };
    for (const Tcase& c : cases) {
        std::string text;
        EXPECT_EQ(formattemplate(c.templ, c.values, text), c.ok) << c.templ;
        EXPECT_EQ(text, c.text) << c.templ;
    }
}

TEST(BlockTypes, ParsingFollowsTheTemplateAndKeepsWhatItFoundBeforeAMismatch)
{
    struct Tcase {
        std::string templ;
        std::string text;
        bool ok;
        std::string values;
    };
    const Tcase cases[] = {
        {"%d ms", "500", false, "500"},                       // the literal " ms" is missing
        {"%d ms", "500 ms", true, "500"},
        {"%d ms", "  -12 ms", true, "-12"},                   // blanks before a number skipped
        {"PROGR \"%s\"", "PROGR \"A\"B\"", true, "A\"B"},    // runs to the last quote
        {"A:%2.2x B:%4.4x", "A:ff B:1a2b", true, "FF\x01" "1A2B"},
        {"%4.4x", "12345", false, ""},                        // four hex digits at most
        {"%x", "zz", false, ""},
        {"%d", "12345678901", false, ""},                     // more than ten digits
        {"%d", "-2147483648", true, "-2147483648"},           // ten digits and a sign
        {"%d", "-", true, "-"},                               // no digit: read as no number
        {"%s;%d", "abc", false, ""},                          // the literal after %s is missing
        {"X%d", "Y1", false, ""},
        {"%q", "1", false, ""},
        {"%s", "", false, ""},                                // no text: the placeholder is left unused
        {"Loop %d times", "Loop 3 times and more", true, "3"}, // text after the last token ignored
        {"%d,%d", "1,", false, "1"},                          // the text ran out
        // What went wrong: a last text of no characters (a symbol of no
        // pulses, an empty pulse list) could not be read back.
        {"Lengths:%s", "Lengths:", true, ""},
        {"#%d\0P:%s;  L:%s"s, "#1\0P:low;  L:"s, true, "1\x01low\x01"},
        {"Type:%s", "Type:", true, ""},                       // an empty last text, as written (found by fuzzing)
        {"%d:%s", "5:", true, "5\x01"},
    };
    for (const Tcase& c : cases) {
        std::string values;
        EXPECT_EQ(parsetemplate(c.templ, c.text, values), c.ok) << c.templ << " / " << c.text;
        EXPECT_EQ(values, c.values) << c.templ << " / " << c.text;
    }
    // The registers of template 86 come back in upper case, four digits at most.
    std::string values;
    EXPECT_TRUE(parsetemplate(getblockdescription(reg1info),
                              "  Registers\0A :0a  F :ff  BC :beef  DE :0000  HL :1234"s, values));
    EXPECT_EQ(values, "0A\x01" "FF\x01" "BEEF\x01" "0000\x01" "1234");
}

TEST(BlockTypes, FillingTakesValuesAsTheyStand)
{
    struct Tcase {
        const char* templ;
        std::string values;
        bool ok;
        std::string text;
    };
    const Tcase cases[] = {
        {"%4.4d", "5", true, "5"},                   // no width or precision applied
        {"N:%d", " 7 ", true, "N:7"},
        // A number is what the parser delivers for one: digits and minus
        // signs, at most 10 digits (every 32-bit value). Mended: filling took
        // any number of digits, so a meta file's record of 11 could be read
        // and never written; and refused a "-" the parser read, so a record
        // of another program could be written and never read back.
        {"N:%d", "-5", true, "N:-5"},
        {"N:%d", "-", true, "N:-"},
        {"N:%d", "5-", true, "N:5-"},
        {"N:%d", "-2147483648", true, "N:-2147483648"},
        {"N:%d", "9999999999", true, "N:9999999999"},
        {"N:%d", "12345678901", false, "N:"},
        {"N:%d", "-12345678901", false, "N:"},
        {"N:%d", "99999999999999999999", false, "N:"},
        {"N:%d", "5 5", false, "N:"},
        {"%2.2x", "ab", true, "ab"},
        {"%2.2x", "ag", false, ""},
        {"%2.2x", "12345", false, ""},
        {"[%s]", " a ", true, "[ a ]"},
        {"%s %s", "a", false, "a "},                 // a value missing: the part built so far
        {"%s", "a\x01" "b", false, "a"},             // a value left over
        {"Plain", "", true, "Plain"},
    };
    for (const Tcase& c : cases) {
        std::string text;
        EXPECT_EQ(filltemplate(c.templ, c.values, text), c.ok) << c.templ << " / " << c.values;
        EXPECT_EQ(text, c.text) << c.templ;
    }
}

TEST(BlockTypes, ConstantSetsHoldTheirValuesInOrder)
{
    EXPECT_EQ(headerblocktypes, (Tblockarray{1, 2, 5, 6, 133, 134, 137, 138, 127, 128, 131, 132,
                                             160, 161, 164, 165, 257, 258, 261, 262, 263, 270}));
    EXPECT_EQ(programheadertypes, (Tblockarray{1, 133, 160, 127, 257}));
    EXPECT_EQ(programlineheadertypes, (Tblockarray{2, 134, 161, 128, 258}));
    EXPECT_EQ(bytesheadertypes, (Tblockarray{5, 137, 164, 131, 261, 262}));
    EXPECT_EQ(screenheadertypes, (Tblockarray{6, 138, 165, 132, 263, 270}));
    EXPECT_EQ(additionblocktypes, (Tblockarray{66, 23}));
    EXPECT_EQ(joinableblocktypes,
              (Tblockarray{38, 47, 49, 53, 54, 55, 61, 252, 265, 266, 244, 247}));
    EXPECT_EQ(videosynctexts[3], "Low");
    EXPECT_EQ(noyestexts[1], "Yes");
    EXPECT_EQ(signalleveltexts[0], "low");
}

TEST(BlockTypes, BlockArrays)
{
    Tblockarray list = makeblockarray({5, 6, 5});
    int index = -1;
    EXPECT_TRUE(indexofblocktype(5, list, index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(isblocktypein(1, {}));
    EXPECT_TRUE(isblocktypeineither(7, {1}, {7}));
    includeblocktype(6, list);
    EXPECT_EQ(list, (Tblockarray{5, 6, 5}));
    includeblocktype(9, list);
    EXPECT_EQ(list, (Tblockarray{5, 6, 5, 9}));
    excludeblocktype(5, list);
    EXPECT_EQ(list, (Tblockarray{6, 5, 9}));
    excludeblocktype(100, list);
    EXPECT_EQ(list, (Tblockarray{6, 5, 9}));
    EXPECT_EQ(joinblockarrays({1}, {2, 3}), (Tblockarray{1, 2, 3}));
    EXPECT_EQ(pairblockarray(4, 2), (Tblockarray{4, 2}));
    EXPECT_EQ(singleblockarray(8), (Tblockarray{8}));
    std::string text;
    wordarraytotext({855, 2168, 0}, text);
    EXPECT_EQ(text, "855, 2168, 0");
}

TEST(BlockTypes, StackWordsStayInsideTheMemoryImage)
{
    std::string memory(49152, '\0');
    int32_t sp = 16386;
    EXPECT_TRUE(pushword(memory, sp, 0x1234));
    EXPECT_EQ(sp, 16384);
    EXPECT_EQ(uint8_t(memory[1]), 0x12);
    EXPECT_EQ(uint8_t(memory[0]), 0x34);
    sp = 16385;
    EXPECT_FALSE(pushword(memory, sp, 1));
    sp = 30000;
    EXPECT_FALSE(pushword(memory, sp, 65536));
    EXPECT_FALSE(pushword(memory, sp, -1));
    std::string shortimage(100, '\0');
    sp = 20000;
    EXPECT_FALSE(pushword(shortimage, sp, 1));  // beyond the image it was given
    EXPECT_EQ(sp, 20000);
    // SP 0 (after a pop at 65534) pushes into the top two bytes: a snapshot
    // read with its stack at the top of RAM can be written back.
    sp = 0;
    EXPECT_TRUE(pushword(memory, sp, 0xBEEF));
    EXPECT_EQ(sp, 65534);
    EXPECT_EQ(uint8_t(memory[49151]), 0xBE);
    EXPECT_EQ(uint8_t(memory[49150]), 0xEF);
    sp = 1;  // would push into ROM at 0000h
    EXPECT_FALSE(pushword(memory, sp, 1));

    struct Tcase {
        int sp;
        bool ok;
    };
    // 65534 is a valid pop: both bytes, 65534 and 65535, are RAM.
    const Tcase pops[] = {{16384, true}, {65533, true}, {65534, true}, {16383, false}, {65535, false}};
    memory[49150] = 0x78;
    memory[49151] = 0x56;
    for (const Tcase& c : pops) {
        uint16_t p = uint16_t(c.sp), value = 0;
        EXPECT_EQ(popword(memory, p, value), c.ok) << c.sp;
        if (c.ok && c.sp == 65534) {
            EXPECT_EQ(value, 0x5678);
            EXPECT_EQ(p, 0);
        }
    }
    uint16_t p = 16384, value;
    EXPECT_TRUE(popword(memory, p, value));
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(p, 16386);
}

TEST(BlockTypes, SmallRoutines)
{
    EXPECT_EQ(calcparity(std::string("\x00\x03\xff", 3)), 252);
    std::string text = "\r\r\n\r";
    addlinefeeds(text);
    EXPECT_EQ(text, "\r\n\r\n\r\n");
    removelinefeeds(text);
    EXPECT_EQ(text, "\r\r\r");

    EXPECT_EQ(getpicturekind("gif"), 1);
    EXPECT_EQ(getpicturekind("Jpg"), 2);
    EXPECT_EQ(getpicturekind("JPEG"), 0);
    EXPECT_EQ(getpicturekind("fnm"), 7);
    EXPECT_EQ(getpicturekind(""), 0);

    std::string s = "a|b|c";
    deletechar(s, '|');
    EXPECT_EQ(s, "ab|c");
    deletechar(s, -1);
    EXPECT_EQ(s, "ab|c");

    const std::string_view names[] = {"Low", "High", "low"};
    EXPECT_EQ(indexoftext(names, 2, "LOW"), 2);
    EXPECT_EQ(indexoftext(names, 1, "LOW"), 0);
    EXPECT_EQ(indexoftext(names, 2, "none"), -1);
}

TEST(BlockTypes, SymbolStreamsAsText)
{
    int smallest, largest;
    std::string text;
    // 0xB4 = 10 11 01 00 as 2-bit symbols, most significant first.
    symbolstotext("\xB4", 10, 2, smallest, largest, text);
    EXPECT_EQ(text, "#2, #3, #1, #0");
    EXPECT_EQ(smallest, 0);
    EXPECT_EQ(largest, 3);
    symbolstotext("\xB4", 2, 2, smallest, largest, text);
    EXPECT_EQ(text, "#2, #3");
    symbolstotext("", 10, 2, smallest, largest, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(smallest, -1);
    EXPECT_EQ(largest, -1);

    std::string bytes;
    texttosymbols("#2, #3, #1, #0", 2, bytes);
    EXPECT_EQ(bytes, "\xB4");
    texttosymbols("5,#1", 3, bytes);  // 101 001 -> 1010 0100
    EXPECT_EQ(bytes, "\xA4");
    texttosymbols("", 3, bytes);
    EXPECT_EQ(bytes, "");
}
