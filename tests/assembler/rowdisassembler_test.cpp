// Machine code disassembled into rows as the editor does it (the ROM labels
// loaded, label names looked up, the DEFB fallback on) and the rows
// assembled again as the editor assembles them: every row gives its own
// bytes back. Every opcode of every prefix space, with operand bytes of
// several kinds after it or cut short, at several addresses, in both number
// formats; and blocks of random bytes.
#include "assembler/rowdisassembler.h"

#include "asmhost.h"
#include "z80testing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace z80testing;

namespace {

const std::string romlabels = std::string(TAMSEL_SOURCE_DIR) + "/resources/ZX-Spectrum ROM labels.asm";

// The opcode spaces: the bytes before the opcode.
const std::vector<std::string>& spaces()
{
    static const std::vector<std::string> list = {"", "\xCB", "\xED", "\xDD", "\xFD", "\xDD\xCB", "\xFD\xCB"};
    return list;
}

// What follows the opcode: operand bytes of every kind (zero, small,
// negative displacements, a quote and an apostrophe that a character
// operand would show, a ROM address), two bytes each; and none or one, so
// that every instruction also stands cut short at the end of a block.
const std::vector<std::string>& fills()
{
    static const std::vector<std::string> list = {std::string("\0\0", 2), "\x05\x80", "\xFB\xFF", "\x22\x27",
                                                  "\x7F\x3A", "\x10\x0D", "", "\x05"};
    return list;
}

struct Tslice {
    size_t space;
    int32_t address;
    bool hexmode;
};

// "DDCB_8000_hex": the space, the address and the number format.
std::string slicetext(const Tslice& slice)
{
    static const char* const names[] = {"plain", "CB", "ED", "DD", "FD", "DDCB", "FDCB"};
    return std::string(names[slice.space]) + "_" + inttohex(static_cast<uint64_t>(slice.address), 4) +
           (slice.hexmode ? "_hex" : "_decimal");
}

void PrintTo(const Tslice& slice, std::ostream* out) { *out << slicetext(slice); }

std::vector<Tslice> slices()
{
    std::vector<Tslice> list;
    for (size_t space = 0; space < spaces().size(); ++space)
        for (const int32_t address : {0x0000, 0x8000, 0xFFF0})
            for (const bool hexmode : {true, false})
                list.push_back({space, address, hexmode});
    return list;
}

class RowDisassembly : public ::testing::TestWithParam<Tslice> {};

// One slice: the 256 opcodes of a space, each with every fill, each pattern
// disassembled on its own after an ORG of the slice's address; all patterns
// of the slice then assembled as one source.
TEST_P(RowDisassembly, EveryRowAssemblesBackToItsBytes)
{
    const Tslice slice = GetParam();
    TRecordedMessages recorded;
    TLabelList labels;
    loadromlabels(&labels, romlabels);
    Tz80listassembler disassembler(&labels, slice.hexmode, slice.address, nullptr);
    disassembler.labelmode = 2;
    Tz80rowdisassembler rows(disassembler);
    std::vector<std::pair<std::string, std::string>> source;
    std::vector<std::string> expected; // the bytes of each row of the source
    std::vector<std::string> pattern;  // the pattern a row came from
    const std::string org = "ORG " + std::to_string(slice.address);
    for (int opcode = 0; opcode < 256; ++opcode)
        for (const std::string& fill : fills()) {
            std::string bytes = spaces()[slice.space];
            // DD CB and FD CB: the displacement stands before the opcode.
            if (bytes.size() == 2 && !fill.empty())
                bytes += fill[0];
            bytes += static_cast<char>(opcode);
            bytes += fill;
            source.push_back({"", org});
            expected.push_back({});
            pattern.push_back(hexbytes(bytes));
            disassembler.setaddress(slice.address);
            disassembler.setdisassemblydata(bytes);
            std::string text, comment;
            Ttstatepair tstates;
            std::string all;
            while (rows.next(text, tstates, comment)) {
                source.push_back({"", text});
                expected.push_back(disassembler.codebytes);
                pattern.push_back(hexbytes(bytes));
                all += disassembler.codebytes;
                disassembler.advanceaddress();
            }
            ASSERT_EQ(all, bytes) << "the rows hold the pattern's bytes";
        }
    Ttesthost host;
    host.romlabelsfile = romlabels;
    host.setsource(source);
    EXPECT_TRUE(host.assemble());
    EXPECT_EQ(host.messages, std::vector<std::string>());
    int failures = 0;
    for (size_t i = 0; i < source.size() && failures < 10; ++i)
        if (host.rows[i].out != expected[i]) {
            ++failures;
            ADD_FAILURE() << pattern[i] << ": \"" << source[i].second << "\" gives " << hexbytes(host.rows[i].out)
                          << ", not " << hexbytes(expected[i]);
        }
}

std::string slicename(const ::testing::TestParamInfo<Tslice>& info) { return slicetext(info.param); }

INSTANTIATE_TEST_SUITE_P(Patterns, RowDisassembly, ::testing::ValuesIn(slices()), slicename);

// The rows that cannot keep their text: the ED forms of LD HL,(nn) and
// LD (nn),HL (the text assembles to the three-byte form), a mirror of NEG
// and a relative jump whose target lies past FFFFh (reached only by the
// program counter wrapping) become DEFB with the text as comment; a plain
// instruction keeps its text, a jump to below 0000h too (its offset is in
// range).
TEST(RowDisassembler, RowsThatWouldLoseTheirBytesBecomeDefb)
{
    struct Tcase {
        const char* bytes;
        int32_t address;
        bool hexmode;
        const char* text;
        const char* comment;
    };
    const Tcase cases[] = {
        {"ED 6B 34 12", 0x8000, true, "DEFB EDh,6Bh,34h,12h", "LD HL,(1234h)"},
        {"ED 63 00 C0", 0x8000, true, "DEFB EDh,63h,0h,C0h", "LD (C000h),HL"},
        {"ED 4C", 0x8000, true, "DEFB EDh,4Ch", "NEG"},
        {"2A 34 12", 0x8000, true, "LD HL,(1234h)", ""},
        {"ED 5B 34 12", 0x8000, true, "LD DE,(1234h)", ""},
        {"08", 0x8000, true, "EX AF,AF\xB4", ""},
        {"10 80", 0x0040, false, "DJNZ $-126", ""},
        {"10 80", 0x0040, true, "DJNZ $-7Eh", ""},
        {"18 13", 0xFFF0, true, "DEFB 18h,13h", "JR $+15h"},
        {"38 02", 0xFFFE, false, "DEFB 56,2", "JR C,$+4"},
        {"18 FE", 0xFFFE, false, "JR $+0", ""},
    };
    for (const Tcase& c : cases) {
        TLabelList labels;
        Tz80listassembler disassembler(&labels, c.hexmode, c.address, nullptr);
        disassembler.labelmode = 2;
        disassembler.setdisassemblydata(frombytes(c.bytes));
        Tz80rowdisassembler rows(disassembler);
        std::string text, comment;
        Ttstatepair tstates;
        ASSERT_TRUE(rows.next(text, tstates, comment)) << c.bytes;
        EXPECT_EQ(text, c.text) << c.bytes;
        EXPECT_EQ(comment, c.comment) << c.bytes;
        EXPECT_EQ(hexbytes(disassembler.codebytes), c.bytes);
    }
}

// Rows that go where their address is not known yet (the bytes of a row
// edited, a binary inserted into a source) write every relative jump as an
// offset from "$", also where the target counted from the address they
// were read at is a label; absolute targets keep their labels' names.
// Mended: "10 FE" read at 0 became "DJNZ START", which at 40000 is no
// relative jump at all.
TEST(RowDisassembler, PlacelessRowsWriteRelativeJumpsFromTheirOwnAddress)
{
    struct Tcase {
        const char* bytes;
        bool hexmode;
        const char* knownlabels; // the text with lm_knownlabels at 0
        const char* placeless;
    };
    const Tcase cases[] = {
        {"10 FE", false, "DJNZ START", "DJNZ $+0"},
        {"18 0E", false, "JR PRINT_A_1", "JR $+16"},
        {"10 36", true, "DJNZ MASK_INT", "DJNZ $+38h"},
        {"38 80", false, "JR C,$-126", "JR C,$-126"},
        {"20 80", true, "JR NZ,$-7Eh", "JR NZ,$-7Eh"},
        {"CD 6B 0D", false, "CALL CLS", "CALL CLS"},
        {"C3 00 00", true, "JP START", "JP START"},
        {"10", true, "DEFB 10h", "DEFB 10h"},
    };
    TLabelList labels;
    loadromlabels(&labels, romlabels);
    for (const Tcase& c : cases)
        for (const uint8_t mode : {lm_knownlabels, lm_placeless}) {
            Tz80listassembler disassembler(&labels, c.hexmode, 0, nullptr);
            disassembler.labelmode = mode;
            disassembler.setdisassemblydata(frombytes(c.bytes));
            Tz80rowdisassembler rows(disassembler);
            std::string text, comment;
            Ttstatepair tstates;
            ASSERT_TRUE(rows.next(text, tstates, comment)) << c.bytes;
            EXPECT_EQ(text, mode == lm_placeless ? c.placeless : c.knownlabels) << c.bytes;
            EXPECT_EQ(comment, "") << c.bytes;
        }
}

// Blocks of random bytes, disassembled into rows as the editor opens a
// binary file and assembled again as one source after an ORG: the rows
// together give the block back byte for byte, each row its own bytes, and
// the source assembles without a message.
TEST(RowDisassembler, RandomBlocksAssembleBackToTheirBytes)
{
    TRecordedMessages recorded;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::string block(3000, '\0');
        for (char& c : block)
            c = static_cast<char>(random() & 0xFF);
        const int32_t address = static_cast<int32_t>(random() % (0x10000 - block.size()));
        const bool hexmode = seed % 2 == 0;
        TLabelList labels;
        loadromlabels(&labels, romlabels);
        Tz80listassembler disassembler(&labels, hexmode, address, nullptr);
        disassembler.labelmode = 2;
        disassembler.setdisassemblydata(block);
        Tz80rowdisassembler rows(disassembler);
        std::vector<std::pair<std::string, std::string>> source = {{"", "ORG " + std::to_string(address)}};
        std::vector<std::string> expected = {{}};
        std::string text, comment;
        Ttstatepair tstates;
        while (rows.next(text, tstates, comment)) {
            source.push_back({"", text});
            expected.push_back(disassembler.codebytes);
            disassembler.advanceaddress();
        }
        Ttesthost host;
        host.romlabelsfile = romlabels;
        host.setsource(source);
        EXPECT_TRUE(host.assemble());
        EXPECT_EQ(host.messages, std::vector<std::string>());
        EXPECT_EQ(host.allbytes(), block);
        int failures = 0;
        for (size_t i = 0; i < source.size() && failures < 10; ++i)
            if (host.rows[i].out != expected[i]) {
                ++failures;
                ADD_FAILURE() << "\"" << source[i].second << "\" gives " << hexbytes(host.rows[i].out) << ", not "
                              << hexbytes(expected[i]);
            }
    }
}

} // namespace
