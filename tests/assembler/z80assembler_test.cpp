// The assembler object: the address counter, T-state sums, and the values of
// the assembler's own operators and symbols as the calculator sees them.
#include "assembler/z80assembler.h"

#include "assembler/calculator.h"
#include "assembler/labellist.h"
#include "assembler/structurelist.h"
#include "assembler/z80calculator.h"
#include "assembler/z80encoder.h"

#include <gtest/gtest.h>

namespace {

class Z80Assembler : public ::testing::Test {
protected:
    TLabelList labels;
    Tz80assembler assembler{&labels, false, 0x8000};

    // The single result of an expression, as text: "i:<n>", "f:<x>", "s:<text>",
    // "id:<name>", "e<code>" for an error, "r<count>" for several tokens; a
    // leading "?" when the calculator could not solve everything.
    std::string calc(const std::string& text)
    {
        uint8_t code = assembler.calculator->calculate(*assembler.operators, text);
        if (code != 0 && code != ce_notsolved)
            return "e" + std::to_string(code);
        std::string unsolved = code == ce_notsolved ? "?" : "";
        if (assembler.calculator->count() != 1)
            return unsolved + "r" + std::to_string(assembler.calculator->count());
        return unsolved + single();
    }

    std::string single()
    {
        Ttoken* t = assembler.calculator->gettoken(0);
        switch (t->kind()) {
        case tk_integer:
            return "i:" + std::to_string(t->getinteger());
        case tk_float:
            return "f:" + std::to_string(static_cast<double>(t->getfloat()));
        case tk_string:
            return "s:" + t->gettext();
        case tk_identifier:
            return "id:" + t->gettext();
        default:
            return "k" + std::to_string(t->kind());
        }
    }
};

TEST(Z80AssemblerBasics, SetAddressWrapsAboveTheTopOfMemory)
{
    TLabelList labels;
    Tz80assembler a(&labels, true, 0);
    const std::pair<int32_t, int32_t> cases[] = {
        {65536, 0}, {70000, 4464}, {-1, -1}, {65535, 65535}, {0x7FFFFFFF, 0x7FFFFFFF % 65536}, {0, 0},
    };
    for (auto [given, stored] : cases) {
        a.setaddress(given);
        EXPECT_EQ(a.address, stored) << given;
    }
    a.setaddress(0xFFFE);
    a.codebytes = std::string("\x01\x02\x03", 3);
    a.advanceaddress();
    EXPECT_EQ(a.address, 1);
    EXPECT_EQ(a.labels, &labels);
    EXPECT_TRUE(a.hexmode);
}

TEST(Z80AssemblerBasics, AddTstatesKeepsTheOtherOutcome)
{
    struct Tcase {
        Ttstatepair sum, addend, result;
    };
    const Tcase cases[] = {
        {{7, 0}, {7, 12}, {14, 19}},
        {{7, 12}, {4, 0}, {11, 16}},
        {{4, 0}, {4, 0}, {8, 0}},
        {{0, 0}, {10, 17}, {10, 17}},
        {{10, 17}, {10, 17}, {20, 34}},
        {{0, 0}, {0, 0}, {0, 0}},
    };
    for (const Tcase& c : cases) {
        Ttstatepair sum = c.sum;
        addtstates(sum, c.addend);
        EXPECT_EQ(sum, c.result) << c.sum.normal << "/" << c.sum.alternative << " + " << c.addend.normal << "/"
                                 << c.addend.alternative;
    }
}

TEST(Z80AssemblerBasics, DisassemblyDataIsReplacedWhole)
{
    TLabelList labels;
    Tz80assembler a(&labels, false, 0);
    a.incomplete = true;
    a.setdisassemblydata(std::string("\x00\xFF\x10", 3));
    EXPECT_FALSE(a.incomplete);
    EXPECT_EQ(a.disassemblydata.position(), 0u);
    EXPECT_EQ(a.getdisassemblydata(), std::string("\x00\xFF\x10", 3));
    a.setdisassemblydata("A");
    EXPECT_EQ(a.getdisassemblydata(), "A");
    EXPECT_EQ(a.byteplaceholder, "N");
    EXPECT_EQ(a.wordplaceholder, "NN");
    EXPECT_EQ(a.relativeplaceholder, "DIS");
}

TEST(Z80AssemblerBasics, VersionTextLeavesOutTrailingZeros)
{
    EXPECT_EQ(versiontext("1.2.0.0"), "1.2");
    EXPECT_EQ(versiontext("1.2.3"), "1.2.3");
    EXPECT_EQ(versiontext("1.2.3.4"), "1.2.3.4");
    EXPECT_EQ(versiontext("1.2.0.4"), "1.2.0.4");
    EXPECT_EQ(versiontext("0.1.0"), "0.1");
    EXPECT_EQ(versiontext(""), "");
}

TEST_F(Z80Assembler, OperatorsAndSymbols)
{
    const std::pair<const char*, const char*> cases[] = {
        // Short single-quoted literals are numbers, lowest byte first.
        {"'A'", "i:65"},
        {"'AB'", "i:16961"},
        {"'ABCD'", "i:1145258561"},
        {"'ABCDE'", "s:ABCDE"},
        {"\"A\"", "s:A"},
        {"''", "s:"},
        {"HIGH 1234h", "i:18"},
        {"LOW -1", "i:255"},
        {"HIGH 70000", "e11"},
        {"LOW 'AB'", "i:65"},
        {"HIGH \"AB\"", "i:66"},
        {"2 => 3", "i:515"},
        {"2.5 => 1", "i:641"}, // a whole float is an integer again
        {"2.5 => 0.5", "f:640.500000"},
        {"\"a\" => 1", "e11"},
        {"1 <? 2", "i:1"},
        {"1 >? 2.5", "f:2.500000"},
        {"'b' >? 'a'", "i:98"},
        {"\"b\" >? \"a\"", "s:b"},
        {"\"ab\" <? \"b\"", "s:ab"},
        {"\"\xE9\" >? \"a\"", "s:\xE9"}, // bytes compare unsigned
        {"1 <? \"a\"", "e11"},
        {"$", "i:32768"},
        {"$+2", "i:32770"},
        {"5 ^ 3", "i:6"},
        {"2 ** 10", "i:1024"},
        {"!0", "i:-1"},
        {"!5", "i:0"},
        {"NOT 5", "i:0"},
        {"~0", "i:-1"},
        {"7 % 3", "i:1"},
        {"3 == 3", "i:-1"},
        {"3 != 3", "i:0"},
        {"6 & 3", "i:2"},
        {"6 && 3", "i:-1"},
        {"6 | 3", "i:7"},
        {"0 || 0", "i:0"},
        {"1 | 2 ^ 3 & 4", "i:3"},
        // Names: local, module-qualified and global references stay identifiers.
        {".loop", "?id:.loop"},
        {"mod.loop", "?id:mod.loop"},
        {"@loop", "?id:@loop"},
        {"@.loop", "?id:@.loop"},
        {"@..loop", "?id:@..loop"},
        // Loop counters need their loops.
        {"@#", "?r2"},
        {"%", "?k6"},
        {"_apppath \"x.tap\"", "e15"},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(calc(text), expected) << text;
}

TEST_F(Z80Assembler, LoopCounterSymbols)
{
    Tstructurelist& stack = *assembler.structures;
    Trepeaterentry* repeat = stack.pushrepeater(5, nullptr, di_repeat, nullptr);
    repeat->counter = 2;
    EXPECT_EQ(calc("@#"), "i:1"); // the second pass through a REPEAT
    Twhileentry* loop = stack.pushwhile(nullptr, nullptr, "1");
    loop->counter = 4;
    EXPECT_EQ(calc("@#"), "i:3");
    EXPECT_EQ(calc("@@#"), "i:1"); // the REPEAT around the WHILE
    EXPECT_EQ(calc("@@@#+1"), "?r2"); // no third loop
    // A run longer than the loops open names none, whatever ends it; the
    // last two of one ended by "#" name the REPEAT and leave the others.
    const std::string run(300, '@');
    EXPECT_EQ(calc(run + "#+1"), "?r299");
    EXPECT_EQ(calc(run + "+1"), "?r302");
    EXPECT_EQ(calc(run + "@@#"), "?r301");
    EXPECT_EQ(calc(run + "x"), "?id:" + run + "x");
    Trepeaterentry* line = stack.pushrepeater(3, nullptr, di_linerepeat, nullptr);
    line->counter = 3;
    EXPECT_EQ(calc("%"), "i:2");
    EXPECT_EQ(calc("% * 2"), "i:4");
    EXPECT_EQ(calc("7 % 4"), "i:3"); // after a value "%" is the remainder
    Trepeaterentry* inner = stack.pushrepeater(3, nullptr, di_linerepeatcount, nullptr);
    inner->counter = 1;
    EXPECT_EQ(calc("%"), "i:0");
    EXPECT_EQ(calc("%%"), "i:2");
    EXPECT_EQ(calc("@#"), "?r2"); // the innermost loop is a line repeater
    EXPECT_EQ(calc("%%%%"), "r2"); // the fourth loop is a REPEAT
    EXPECT_EQ(calc(std::string(300, '%') + "+1"), "?r152");
}

TEST_F(Z80Assembler, EventsReachTheOwner)
{
    labels.addlabel(lk_none, "start", 0x4000, false, false, "");
    std::vector<std::string> asked;
    assembler.OnGetLabelValue = [&](Tz80assembler& sender, TLabelList* list, Ttoken& token, bool& resolved) -> uint8_t {
        EXPECT_EQ(&sender, &assembler);
        asked.push_back(token.gettext());
        Tlabelentry* e = list->getentry(list->indexofname(token.gettext()));
        if (!e)
            return ce_unknownidentifier;
        token.setinteger(e->value());
        resolved = true;
        return 0;
    };
    EXPECT_EQ(calc("start+1"), "i:16385");
    EXPECT_EQ(calc("nowhere"), "e20");
    EXPECT_EQ(asked, (std::vector<std::string>{"start", "nowhere"}));

    assembler.OnEscapeString = [](Tz80assembler&, std::string& text, char quote) -> uint8_t {
        if (text == "\\n")
            text = "\n";
        return text == "bad" ? 8 : 0;
    };
    EXPECT_EQ(calc("\"\\n\""), "s:\n");
    EXPECT_EQ(calc("'\\n'"), "i:10"); // escapes come before the character constant
    EXPECT_EQ(calc("\"bad\""), "e8");

    assembler.OnGetAppPath = [](const std::string& application, Tapppathpart part, std::string& text) {
        text = (part == ap_folder ? "/opt/" : "/opt/emu-for-") + application;
    };
    EXPECT_EQ(calc("_apppath \"x.tap\""), "s:/opt/x.tap");
    EXPECT_EQ(calc("_appfile \"x.tap\""), "s:/opt/emu-for-x.tap");
    EXPECT_EQ(calc("_apppath 5"), "e11");
}

TEST_F(Z80Assembler, ProgramSymbols)
{
    std::string version = calc("_version");
    EXPECT_EQ(version, "s:" + versiontext(TAMSEL_VERSION));
    std::string folder = calc("_tamselpath");
    ASSERT_GT(folder.size(), 2u);
    EXPECT_EQ(folder.back(), '/');
    std::string temp = calc("_tmppath");
    ASSERT_GT(temp.size(), 2u);
    EXPECT_EQ(temp.back(), '/');
}

TEST_F(Z80Assembler, OutputFileSymbols)
{
    Toperatorlist& o = *assembler.operators;
    o.addsymbol("fsize", 20, [this](Ttoken& t, bool& r) { return assembler.fsizesymbol(t, r); });
    o.addsymbol("fpos", 20, [this](Ttoken& t, bool& r) { return assembler.fpossymbol(t, r); });
    o.addsymbol("fname", 20, [this](Ttoken& t, bool& r) { return assembler.fnamesymbol(t, r); });
    o.addoperatorevent("fbyte", ok_prefix, 20, Tunaryevent([this](Ttoken& t) { return assembler.fbyteoperator(t); }));
    o.addoperatorevent("fword", ok_prefix, 20, Tunaryevent([this](Ttoken& t) { return assembler.fwordoperator(t); }));
    EXPECT_EQ(calc("fsize"), "i:-1");
    EXPECT_EQ(calc("fpos"), "i:-1");
    EXPECT_EQ(calc("fname"), "s:");
    EXPECT_EQ(calc("fbyte 0"), "i:-1");

    Tfiledropbox box;
    Toutputentry* out = assembler.structures->pushoutput("out.bin", om_truncate, &box);
    EXPECT_EQ(calc("fbyte 0"), "i:-1"); // empty file
    out->write("\x34\x12\x56", 3);
    out->seek(1);
    EXPECT_EQ(calc("fsize"), "i:3");
    EXPECT_EQ(calc("fpos"), "i:1");
    EXPECT_EQ(calc("fname"), "s:out.bin");
    EXPECT_EQ(calc("fword 0"), "i:4660");
    EXPECT_EQ(calc("fword 2"), "i:-1");
    EXPECT_EQ(calc("fbyte 2"), "i:86");
    EXPECT_EQ(calc("fbyte -1"), "i:-1");
    EXPECT_EQ(calc("fbyte 1.5"), "e19");
    EXPECT_EQ(out->getposition(), 1); // reading does not move the write position
}

} // namespace

namespace {

// The assembler object's operators and events work inside instructions too.
TEST_F(Z80Assembler, InstructionsUseTheAssemblersOwnSymbols)
{
    std::vector<std::pair<int, int32_t>> marked;
    assembler.OnMarkTarget = [&](Tz80assembler&, TLabelList* list, uint8_t kind, int32_t& address) {
        EXPECT_EQ(list, &labels);
        marked.emplace_back(kind, address);
    };
    struct Tcase {
        const char* mnemonic;
        const char* operands;
        std::string bytes;
    };
    const Tcase cases[] = {
        {"LD", "A,(IX+5)", std::string("\xDD\x7E\x05", 3)},
        {"LD", "A,HIGH 1234h", std::string("\x3E\x12", 2)},
        {"LD", "A,'A'", std::string("\x3E\x41", 2)},
        {"LD", "HL,2 => 3", std::string("\x21\x03\x02", 3)},
        {"LD", "B,~0 & 0Fh", std::string("\x06\x0F", 2)},
        {"JP", "$", std::string("\xC3\x00\x80", 3)},
    };
    for (const Tcase& c : cases) {
        EXPECT_EQ(encodez80instruction(assembler, c.mnemonic, c.operands), 0) << c.operands;
        EXPECT_EQ(assembler.codebytes, c.bytes) << c.operands;
    }
    ASSERT_FALSE(marked.empty());
    EXPECT_EQ(marked.back(), std::make_pair(3, 0x8000));
    // Outside instructions the register names are plain names again.
    EXPECT_EQ(calc("hl"), "?id:hl");
}

} // namespace
