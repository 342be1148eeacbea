// The instruction encoder and the opcode timing table it shares with the
// disassembler: bytes and T-state pairs of every instruction form, the
// pseudo instructions and the error codes.
#include "assembler/z80opcodes.h"

#include "assembler/z80disassembler.h"
#include "common/memorystream.h"
#include "z80testing.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace z80testing;

namespace {

std::string bytesof(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

// Counts from the Z80 CPU User Manual and, for the undocumented opcodes, from
// "The Undocumented Z80 Documented", written out by hand.
struct Ttimingcase {
    const char* instruction;
    // These are the full instruction bytes, operands included, so the length matches a complete
    // instruction. The operand values themselves are arbitrary.
    std::string bytes;
    // The shorter count: a conditional branch that is not taken, or a block instruction on its
    // last step. For example, JR NZ,e gives 7 here.
    int normal;
    // Zero when the instruction has a single count. Otherwise it is the longer count: a taken
    // branch, a RET or CALL whose condition holds, or a repeating block step. For example, JR NZ,e
    // gives 7 normally and 12 when taken, and LDIR gives 16 and then 21 for each repeat.
    int alternative;
};

// Each row is decoded from its bytes alone, so the prefix and the opcode are found inside the
// string. For DD CB d op the opcode is the fourth byte, after the displacement.
TEST(Z80OpcodeTiming, KnownCountsFromTheManual)
{
    const Ttimingcase cases[] = {
        {"NOP", bytesof({0x00}), 4, 0},
        {"LD BC,nn", bytesof({0x01, 0x34, 0x12}), 10, 0},
        {"DJNZ e", bytesof({0x10, 0xFE}), 8, 13},
        {"JR e", bytesof({0x18, 0x00}), 12, 0},
        {"JR NZ,e", bytesof({0x20, 0x00}), 7, 12},
        {"JR C,e", bytesof({0x38, 0x00}), 7, 12},
        {"LD (nn),HL", bytesof({0x22, 0, 0}), 16, 0},
        {"LD HL,(nn)", bytesof({0x2A, 0, 0}), 16, 0},
        {"LD (nn),A", bytesof({0x32, 0, 0}), 13, 0},
        {"INC (HL)", bytesof({0x34}), 11, 0},
        {"LD (HL),n", bytesof({0x36, 0}), 10, 0},
        {"ADD HL,SP", bytesof({0x39}), 11, 0},
        {"INC BC", bytesof({0x03}), 6, 0},
        {"LD A,(HL)", bytesof({0x7E}), 7, 0},
        {"HALT", bytesof({0x76}), 4, 0},
        {"ADD A,(HL)", bytesof({0x86}), 7, 0},
        {"RET NZ", bytesof({0xC0}), 5, 11},
        {"RET", bytesof({0xC9}), 10, 0},
        {"JP NZ,nn", bytesof({0xC2, 0, 0}), 10, 0},
        {"JP nn", bytesof({0xC3, 0, 0}), 10, 0},
        {"CALL Z,nn", bytesof({0xCC, 0, 0}), 10, 17},
        {"CALL nn", bytesof({0xCD, 0, 0}), 17, 0},
        {"PUSH BC", bytesof({0xC5}), 11, 0},
        {"POP AF", bytesof({0xF1}), 10, 0},
        {"RST 38h", bytesof({0xFF}), 11, 0},
        {"EX (SP),HL", bytesof({0xE3}), 19, 0},
        {"JP (HL)", bytesof({0xE9}), 4, 0},
        {"LD SP,HL", bytesof({0xF9}), 6, 0},
        {"OUT (n),A", bytesof({0xD3, 0xFE}), 11, 0},
        {"RLC B", bytesof({0xCB, 0x00}), 8, 0},
        {"RLC (HL)", bytesof({0xCB, 0x06}), 15, 0},
        {"BIT 0,(HL)", bytesof({0xCB, 0x46}), 12, 0},
        {"SET 7,(HL)", bytesof({0xCB, 0xFE}), 15, 0},
        {"SLL A", bytesof({0xCB, 0x37}), 8, 0},
        {"IN B,(C)", bytesof({0xED, 0x40}), 12, 0},
        {"IN F,(C)", bytesof({0xED, 0x70}), 12, 0},
        {"OUT (C),0", bytesof({0xED, 0x71}), 12, 0},
        {"SBC HL,BC", bytesof({0xED, 0x42}), 15, 0},
        {"LD (nn),BC", bytesof({0xED, 0x43, 0, 0}), 20, 0},
        {"LD SP,(nn)", bytesof({0xED, 0x7B, 0, 0}), 20, 0},
        {"NEG", bytesof({0xED, 0x44}), 8, 0},
        {"RETN", bytesof({0xED, 0x45}), 14, 0},
        {"RETI", bytesof({0xED, 0x4D}), 14, 0},
        {"IM 2", bytesof({0xED, 0x5E}), 8, 0},
        {"LD A,I", bytesof({0xED, 0x57}), 9, 0},
        {"RRD", bytesof({0xED, 0x67}), 18, 0},
        {"NOP (ED 77)", bytesof({0xED, 0x77}), 8, 0},
        {"LDI", bytesof({0xED, 0xA0}), 16, 0},
        {"LDIR", bytesof({0xED, 0xB0}), 16, 21},
        {"CPDR", bytesof({0xED, 0xB9}), 16, 21},
        {"INIR", bytesof({0xED, 0xB2}), 16, 21},
        {"OTDR", bytesof({0xED, 0xBB}), 16, 21},
        {"LD IX,nn", bytesof({0xDD, 0x21, 0, 0}), 14, 0},
        {"LD (nn),IX", bytesof({0xDD, 0x22, 0, 0}), 20, 0},
        {"INC IX", bytesof({0xDD, 0x23}), 10, 0},
        {"ADD IX,BC", bytesof({0xDD, 0x09}), 15, 0},
        {"INC (IX+d)", bytesof({0xDD, 0x34, 5}), 23, 0},
        {"LD (IX+d),n", bytesof({0xDD, 0x36, 2, 5}), 19, 0},
        {"LD A,(IX+5)", bytesof({0xDD, 0x7E, 0x05}), 19, 0},
        {"LD (IY+d),B", bytesof({0xFD, 0x70, 0}), 19, 0},
        {"ADD A,(IX+d)", bytesof({0xDD, 0x86, 0}), 19, 0},
        {"LD A,IXH", bytesof({0xDD, 0x7C}), 8, 0},
        {"LD IXH,n", bytesof({0xDD, 0x26, 0}), 11, 0},
        {"ADD A,IXH", bytesof({0xDD, 0x84}), 8, 0},
        {"INC IXH", bytesof({0xDD, 0x24}), 8, 0},
        {"EX (SP),IX", bytesof({0xDD, 0xE3}), 23, 0},
        {"PUSH IX", bytesof({0xDD, 0xE5}), 15, 0},
        {"POP IY", bytesof({0xFD, 0xE1}), 14, 0},
        {"JP (IX)", bytesof({0xDD, 0xE9}), 8, 0},
        {"LD SP,IY", bytesof({0xFD, 0xF9}), 10, 0},
        {"RLC (IX+1),B", bytesof({0xDD, 0xCB, 0x01, 0x00}), 23, 0},
        {"BIT 7,(IX)", bytesof({0xDD, 0xCB, 0x00, 0x7E}), 20, 0},
        {"SET 3,(IY-2),A", bytesof({0xFD, 0xCB, 0xFE, 0xDF}), 23, 0},
        {"RES 0,(IX+d)", bytesof({0xDD, 0xCB, 0x00, 0x86}), 23, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instruction);
        // z80instructiontiming reads the prefix bytes from the string itself, so the same call
        // covers all five opcode spaces.
        const Tz80timing t = z80instructiontiming(c.bytes);
        EXPECT_EQ(t.normal, c.normal);
        EXPECT_EQ(t.alternative, c.alternative);
    }
}

TEST(Z80OpcodeTiming, OpcodesThatAreNoInstructionHaveNoTiming)
{
    // These rows cover prefixes in front of opcodes that ignore them, gaps in the ED space, byte
    // strings cut off before the opcode, and the empty string.
    const std::string cases[] = {
        bytesof({0xDD, 0x00}), // a prefix before an opcode that does not use it
        bytesof({0xFD, 0x76}), // no indexed HALT
        bytesof({0xDD, 0x40}), // LD B,B does not use IX
        bytesof({0xED, 0x00}), bytesof({0xED, 0x80}), bytesof({0xED, 0xA4}), bytesof({0xED, 0xFF}),
        bytesof({0xDD}),       // cut off
        bytesof({0xDD, 0xCB, 0x05}), bytesof({0xCB}), std::string(),
    };
    // The size is printed only to tell rows apart when one fails, since the raw bytes are not
    // readable in the output.
    for (const auto& bytes : cases)
        EXPECT_FALSE(z80instructiontiming(bytes).valid()) << bytes.size();
}

TEST(Z80OpcodeTiming, EverySpaceHoldsTheExpectedNumberOfInstructions)
{
    // Unprefixed: every opcode but the four prefixes; CB and DD CB: all 256;
    // ED: x = 1 (64) and the 16 block instructions; DD/FD: the 85 that use
    // IX or IY.
    const std::pair<Tz80opcodespace, int> expected[] = {
        {os_main, 252}, {os_cb, 256}, {os_ed, 80}, {os_index, 85}, {os_indexcb, 256}};
    for (const auto& [space, count] : expected) {
        int valid = 0;
        for (int op = 0; op < 256; ++op) {
            // Unlike z80instructiontiming, this takes the space and a bare opcode with no prefix
            // or displacement bytes.
            const Tz80timing t = z80opcodetiming(space, static_cast<uint8_t>(op));
            // valid() is a bool, so each defined opcode adds exactly one to the count.
            valid += t.valid();
            // For every opcode that has two counts, the alternative must exceed the normal count.
            // addtstates and the conditional rows both rely on this order.
            if (t.valid() && t.alternative) {
                EXPECT_GT(t.alternative, t.normal) << int(space) << " " << op;
            }
        }
        EXPECT_EQ(valid, count) << int(space);
    }
}

struct Tformcase {
    const char* statement;
    // The expected bytes are written the way hexbytes prints them: two uppercase hex digits per
    // byte, separated by single spaces.
    const char* bytes;
    int normal;
    int alternative;
};

// Each statement encodes at 8000h without error into those bytes and T-states.
template <size_t N>
void expectforms(const Tformcase (&cases)[N])
{
    // One bench encodes every row of the table.
    Tz80bench bench;
    for (const Tformcase& c : cases) {
        SCOPED_TRACE(c.statement);
        // The address matters only to relative jumps. The offset is the target minus (address +
        // 2), so DJNZ 8000h at 8000h gives FE, which is -2.
        const Tencoded e = bench.encode(c.statement, 0x8000);
        EXPECT_EQ(e.error, ae_ok);
        EXPECT_EQ(hexbytes(e.bytes), c.bytes);
        // The extra parentheses keep the brace-initialiser comma from splitting the macro
        // arguments.
        EXPECT_EQ(e.tstates, (Ttstatepair{c.normal, c.alternative}));
    }
}

// One row per instruction form with representative operands, checked
// against the bytes of the Z80 CPU User Manual written out by hand. The
// instructions are encoded at 8000h.
TEST(Z80Encoder, EveryInstructionFormGivesItsBytesAndTStates)
{
    // Worked examples: JR 8010h is 8010h - 8002h = 0Eh, and JR C,7F82h is 7F82h - 8002h = -128,
    // written 80. LD SP,-2 stores FFFEh low byte first. IN (C) is the same instruction as IN
    // F,(C). The syntax variants show several things: !cond encodes the opposite condition (JR !NZ
    // becomes JR Z, 28), extra operands on fixed forms such as NOP 5 or LDIR XYZ are ignored, and
    // mnemonics are not case-sensitive.
    const Tformcase cases[] = {
        {"NOP", "00", 4, 0},
        {"LD BC,1234h", "01 34 12", 10, 0},
        {"LD SP,-2", "31 FE FF", 10, 0},
        {"ADD HL,DE", "19", 11, 0},
        {"LD (BC),A", "02", 7, 0},
        {"LD (DE),A", "12", 7, 0},
        {"LD (4000h),HL", "22 00 40", 16, 0},
        {"LD (4000h),A", "32 00 40", 13, 0},
        {"LD A,(BC)", "0A", 7, 0},
        {"LD A,(DE)", "1A", 7, 0},
        {"LD HL,(1234h)", "2A 34 12", 16, 0},
        {"LD A,(5C3Ah)", "3A 3A 5C", 13, 0},
        {"INC SP", "33", 6, 0},
        {"DEC BC", "0B", 6, 0},
        {"INC A", "3C", 4, 0},
        {"DEC (HL)", "35", 11, 0},
        {"LD E,0FFh", "1E FF", 7, 0},
        {"LD (HL),7", "36 07", 10, 0},
        {"RLCA", "07", 4, 0},
        {"RRCA", "0F", 4, 0},
        {"RLA", "17", 4, 0},
        {"RRA", "1F", 4, 0},
        {"DAA", "27", 4, 0},
        {"CPL", "2F", 4, 0},
        {"SCF", "37", 4, 0},
        {"CCF", "3F", 4, 0},
        {"EX AF,AF\xB4", "08", 4, 0},
        {"DJNZ 8000h", "10 FE", 8, 13},
        {"JR 8010h", "18 0E", 12, 0},
        {"JR NZ,8010h", "20 0E", 7, 12},
        {"JR C,7F82h", "38 80", 7, 12},
        {"HALT", "76", 4, 0},
        {"LD B,C", "41", 4, 0},
        {"LD A,A", "7F", 4, 0},
        {"LD L,(HL)", "6E", 7, 0},
        {"LD (HL),A", "77", 7, 0},
        {"ADD A,B", "80", 4, 0},
        {"ADC A,(HL)", "8E", 7, 0},
        {"SUB L", "95", 4, 0},
        {"SBC A,A", "9F", 4, 0},
        {"AND (HL)", "A6", 7, 0},
        {"XOR A", "AF", 4, 0},
        {"OR C", "B1", 4, 0},
        {"CP E", "BB", 4, 0},
        {"RET M", "F8", 5, 11},
        {"POP AF", "F1", 10, 0},
        {"RET", "C9", 10, 0},
        {"EXX", "D9", 4, 0},
        {"JP (HL)", "E9", 4, 0},
        {"LD SP,HL", "F9", 6, 0},
        {"JP PE,1234h", "EA 34 12", 10, 0},
        {"JP 0", "C3 00 00", 10, 0},
        {"OUT (254),A", "D3 FE", 11, 0},
        {"IN A,(0FEh)", "DB FE", 11, 0},
        {"EX (SP),HL", "E3", 19, 0},
        {"EX DE,HL", "EB", 4, 0},
        {"DI", "F3", 4, 0},
        {"EI", "FB", 4, 0},
        {"CALL NC,1234h", "D4 34 12", 10, 17},
        {"PUSH DE", "D5", 11, 0},
        {"CALL 0C000h", "CD 00 C0", 17, 0},
        {"ADD A,5", "C6 05", 7, 0},
        {"ADC A,-1", "CE FF", 7, 0},
        {"SUB 10", "D6 0A", 7, 0},
        {"SBC A,1", "DE 01", 7, 0},
        {"AND 0Fh", "E6 0F", 7, 0},
        {"XOR 80h", "EE 80", 7, 0},
        {"OR 1", "F6 01", 7, 0},
        {"CP 'a'", "FE 61", 7, 0},
        {"RST 38h", "FF", 11, 0},
        {"RST 0", "C7", 11, 0},
        {"RLC B", "CB 00", 8, 0},
        {"RRC (HL)", "CB 0E", 15, 0},
        {"RL C", "CB 11", 8, 0},
        {"RR D", "CB 1A", 8, 0},
        {"SLA E", "CB 23", 8, 0},
        {"SRA H", "CB 2C", 8, 0},
        {"SLL L", "CB 35", 8, 0},
        {"SLI A", "CB 37", 8, 0},
        {"SRL A", "CB 3F", 8, 0},
        {"BIT 7,A", "CB 7F", 8, 0},
        {"BIT 0,(HL)", "CB 46", 12, 0},
        {"RES 1,B", "CB 88", 8, 0},
        {"SET 7,(HL)", "CB FE", 15, 0},
        {"IN B,(C)", "ED 40", 12, 0},
        {"IN F,(C)", "ED 70", 12, 0},
        {"IN (C)", "ED 70", 12, 0},
        {"OUT (C),E", "ED 59", 12, 0},
        {"OUT (C),0", "ED 71", 12, 0},
        {"SBC HL,SP", "ED 72", 15, 0},
        {"ADC HL,BC", "ED 4A", 15, 0},
        {"LD (1234h),DE", "ED 53 34 12", 20, 0},
        {"LD SP,(1234h)", "ED 7B 34 12", 20, 0},
        {"LD BC,(1234h)", "ED 4B 34 12", 20, 0},
        {"NEG", "ED 44", 8, 0},
        {"RETN", "ED 45", 14, 0},
        {"RETI", "ED 4D", 14, 0},
        {"IM 0", "ED 46", 8, 0},
        {"IM 1", "ED 56", 8, 0},
        {"IM 2", "ED 5E", 8, 0},
        {"LD I,A", "ED 47", 9, 0},
        {"LD R,A", "ED 4F", 9, 0},
        {"LD A,I", "ED 57", 9, 0},
        {"LD A,R", "ED 5F", 9, 0},
        {"RRD", "ED 67", 18, 0},
        {"RLD", "ED 6F", 18, 0},
        {"LDI", "ED A0", 16, 0},
        {"LDD", "ED A8", 16, 0},
        {"LDIR", "ED B0", 16, 21},
        {"LDDR", "ED B8", 16, 21},
        {"CPI", "ED A1", 16, 0},
        {"CPD", "ED A9", 16, 0},
        {"CPIR", "ED B1", 16, 21},
        {"CPDR", "ED B9", 16, 21},
        {"INI", "ED A2", 16, 0},
        {"IND", "ED AA", 16, 0},
        {"INIR", "ED B2", 16, 21},
        {"INDR", "ED BA", 16, 21},
        {"OUTI", "ED A3", 16, 0},
        {"OUTD", "ED AB", 16, 0},
        {"OTIR", "ED B3", 16, 21},
        {"OTDR", "ED BB", 16, 21},
        // Index registers.
        {"LD IX,1234h", "DD 21 34 12", 14, 0},
        {"LD IY,(1234h)", "FD 2A 34 12", 20, 0},
        {"LD (1234h),IX", "DD 22 34 12", 20, 0},
        {"ADD IX,BC", "DD 09", 15, 0},
        {"ADD IX,IX", "DD 29", 15, 0},
        {"ADD IY,SP", "FD 39", 15, 0},
        {"INC IX", "DD 23", 10, 0},
        {"DEC IY", "FD 2B", 10, 0},
        {"INC (IX+5)", "DD 34 05", 23, 0},
        {"DEC (IY-1)", "FD 35 FF", 23, 0},
        {"INC (IX)", "DD 34 00", 23, 0},
        {"LD (IX+2),5", "DD 36 02 05", 19, 0},
        {"LD (IX),5", "DD 36 00 05", 19, 0},
        {"LD A,(IX+5)", "DD 7E 05", 19, 0},
        {"LD H,(IX+2)", "DD 66 02", 19, 0},
        {"LD (IY-2),L", "FD 75 FE", 19, 0},
        {"LD B,(IX)", "DD 46 00", 19, 0},
        {"LD (IX),C", "DD 71 00", 19, 0},
        {"ADD A,(IX+5)", "DD 86 05", 19, 0},
        {"ADC A,(IX)", "DD 8E 00", 19, 0},
        {"SUB (IY+1)", "FD 96 01", 19, 0},
        {"SBC A,(IX-3)", "DD 9E FD", 19, 0},
        {"AND (IX)", "DD A6 00", 19, 0},
        {"XOR (IY+127)", "FD AE 7F", 19, 0},
        {"OR (IX-128)", "DD B6 80", 19, 0},
        {"CP (IX+0)", "DD BE 00", 19, 0},
        {"PUSH IX", "DD E5", 15, 0},
        {"POP IY", "FD E1", 14, 0},
        {"JP (IX)", "DD E9", 8, 0},
        {"JP IY", "FD E9", 8, 0},
        {"JP HL", "E9", 4, 0},
        {"LD SP,IX", "DD F9", 10, 0},
        {"EX (SP),IY", "FD E3", 23, 0},
        {"RLC (IX+1)", "DD CB 01 06", 23, 0},
        {"RLC (IX+1),B", "DD CB 01 00", 23, 0},
        {"SRL (IY),A", "FD CB 00 3F", 23, 0},
        {"SLL (IX+3)", "DD CB 03 36", 23, 0},
        {"RR (HL)", "CB 1E", 15, 0},
        {"BIT 7,(IX)", "DD CB 00 7E", 20, 0},
        {"BIT 1,(IY+4)", "FD CB 04 4E", 20, 0},
        {"SET 3,(IY-2),A", "FD CB FE DF", 23, 0},
        {"RES 0,(IX),B", "DD CB 00 80", 23, 0},
        {"RES 6,(IX+9)", "DD CB 09 B6", 23, 0},
        // Index halves.
        {"LD B,IXL", "DD 45", 8, 0},
        {"LD IXH,IXL", "DD 65", 8, 0},
        {"LD A,IYH", "FD 7C", 8, 0},
        {"LD XL,A", "DD 6F", 8, 0},
        {"LD IXH,5", "DD 26 05", 11, 0},
        {"LD LY,0", "FD 2E 00", 11, 0},
        {"ADD A,IXH", "DD 84", 8, 0},
        {"SUB IYL", "FD 95", 8, 0},
        {"CP HX", "DD BC", 8, 0},
        {"INC IXH", "DD 24", 8, 0},
        {"DEC YL", "FD 2D", 8, 0},
        // Syntax variants.
        {"EX AF,AF", "08", 4, 0},
        {"EX AF", "08", 4, 0},
        {"EXA", "08", 4, 0},
        {"JP !Z,1234h", "C2 34 12", 10, 0},
        {"CALL !C,1234h", "D4 34 12", 10, 17},
        {"JR !NZ,8000h", "28 FE", 7, 12},
        {"RET !PE", "E0", 5, 11},
        {"NOP 5", "00", 4, 0},
        {"LDIR XYZ", "ED B0", 16, 21},
        {"ld a,(ix+5)", "DD 7E 05", 19, 0},
    };
    // Every row must encode without error; a failing row is named through SCOPED_TRACE.
    expectforms(cases);
}

// The pseudo instructions expand into real ones; their T-states are those of
// their pieces added up.
TEST(Z80Encoder, PseudoInstructionsExpandIntoTheirPieces)
{
    // The T-states of a pseudo instruction are the sum of its pieces. LD HL,IX is PUSH IX 15 + POP
    // HL 10 = 25. LD BC,(HL) is 7 + 6 + 7 + 6 = 26, because HL is stepped back afterwards. LD
    // BC,(IX+5) reads the high byte at displacement d+1, giving 19 + 19 = 38. LDI DE,(IX+1) keeps
    // d and increments IX instead: 19 + 10 + 19 + 10 = 58. SUB HL,DE clears carry with OR A,
    // giving 4 + 15 = 19. SLA HL is a single ADD HL,HL.
    const Tformcase cases[] = {
        {"LD BC,DE", "42 4B", 8, 0},
        {"LD HL,IX", "DD E5 E1", 25, 0},
        {"LD IY,HL", "E5 FD E1", 25, 0},
        {"LD BC,IY", "FD 44 FD 4D", 16, 0},
        {"LD IX,DE", "DD 62 DD 6B", 16, 0},
        {"LD IX,IX", "DD 64 DD 6D", 16, 0},
        {"LD IY,IX", "DD E5 FD E1", 29, 0},
        {"LD BC,(HL)", "4E 23 46 2B", 26, 0},
        {"LD (HL),DE", "73 23 72 2B", 26, 0},
        {"LD BC,(IX+5)", "DD 4E 05 DD 46 06", 38, 0},
        {"LD BC,(IX-1)", "DD 4E FF DD 46 00", 38, 0},
        {"LD HL,(IY)", "FD 6E 00 FD 66 01", 38, 0},
        {"LD (IX+2),DE", "DD 73 02 DD 72 03", 38, 0},
        {"LDI BC,(HL)", "4E 23 46 23", 26, 0},
        {"LDI DE,(IX+1)", "DD 5E 01 DD 23 DD 56 01 DD 23", 58, 0},
        {"LDI (HL),BC", "71 23 70 23", 26, 0},
        {"LDI (IY+2),HL", "FD 75 02 FD 23 FD 74 02 FD 23", 58, 0},
        {"LDI A,(BC)", "0A 03", 13, 0},
        {"LDI A,(DE)", "1A 13", 13, 0},
        {"LDI L,(HL)", "6E 23", 13, 0},
        {"LDI A,(IX+3)", "DD 7E 03 DD 23", 29, 0},
        {"LDI (BC),A", "02 03", 13, 0},
        {"LDI (HL),E", "73 23", 13, 0},
        {"LDI (IX-4),B", "DD 70 FC DD 23", 29, 0},
        {"LDI (HL),200", "36 C8 23", 16, 0},
        {"LDI (IX+2),5", "DD 36 02 05 DD 23", 29, 0},
        {"LDD A,(DE)", "1A 1B", 13, 0},
        {"LDD H,(HL)", "66 2B", 13, 0},
        {"LDD C,(IY)", "FD 4E 00 FD 2B", 29, 0},
        {"LDD (DE),A", "12 1B", 13, 0},
        {"LDD (HL),A", "77 2B", 13, 0},
        {"LDD (IX+1),D", "DD 72 01 DD 2B", 29, 0},
        {"LDD (HL),-1", "36 FF 2B", 16, 0},
        {"LDD (IY+1),'x'", "FD 36 01 78 FD 2B", 29, 0},
        {"SUB HL,DE", "B7 ED 52", 19, 0},
        {"RL BC", "CB 11 CB 10", 16, 0},
        {"RR HL", "CB 1C CB 1D", 16, 0},
        {"SLA DE", "CB 23 CB 12", 16, 0},
        {"SLA HL", "29", 11, 0},
        {"SLL BC", "CB 31 CB 10", 16, 0},
        {"SRA DE", "CB 2A CB 1B", 16, 0},
        {"SRL HL", "CB 3C CB 1D", 16, 0},
    };
    expectforms(cases);
}

struct Terrorcase {
    // The statement is assembler source text, encoded at 8000h like the rows above.
    const char* statement;
    Tasmerror error;
};

TEST(Z80Encoder, ErrorCodes)
{
    // Worked: JR 8082h is 8082h - 8002h = 128, one past the largest offset of 127. DJNZ 7F81h is
    // 7F81h - 8002h = -129.
    const Terrorcase cases[] = {
        {"IM 3", ae_interruptmode},
        {"IM -1", ae_interruptmode},
        {"BIT 8,A", ae_bitnumber},
        {"SET -1,(HL)", ae_bitnumber},
        {"OUT (C),1", ae_invalidnumber},
        {"RST 1", ae_restart},
        {"RST 64", ae_restart},
        {"RST -8", ae_restart},
        {"LD H,IXL", ae_syntax},
        {"LD IXH,L", ae_syntax},
        {"LD IXH,IYL", ae_syntax},
        {"SUB A,B", ae_syntax},
        {"AND A,B", ae_syntax},
        {"ADD B", ae_syntax},
        {"ADD IX,HL", ae_syntax},
        {"ADD IX,IY", ae_syntax},
        {"EX AF,AF'", ae_syntax}, // the apostrophe opens a character literal that never closes
        {"LD A,", ae_syntax},
        {"LD A,(IX+5", ae_syntax},
        {"JP (BC)", ae_syntax},
        {"LD (HL),(HL)", ae_syntax},
        {"PUSH SP", ae_syntax},
        {"LDD BC,(HL)", ae_syntax}, // LDD has no register-pair forms
        {"JR PO,8000h", ae_syntax},
        {"LD BC,(IX+127)", ae_displacementrange}, // the second piece reads (IX+128)
        {"LD A,(IX+128)", ae_displacementrange},
        {"JR 8082h", ae_relativejump},
        {"DJNZ 7F81h", ae_relativejump},
        {"XYZ A", ae_unknowncommand},
    };
    // The same bench is used again after the loop, so the later checks see the state left by their
    // own encode calls.
    Tz80bench bench;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const Tencoded e = bench.encode(c.statement, 0x8000);
        EXPECT_EQ(e.error, c.error);
    }
    // A relative jump out of range leaves one zero offset byte in the operands.
    EXPECT_EQ(bench.encode("JR 8082h", 0x8000).error, ae_relativejump);
    // This reads the bench's state after the failed jump: the operand buffer holds exactly one
    // offset byte, and that byte is zero.
    EXPECT_EQ(bench.assembler.calculator->immediatebytes, std::string(1, '\0'));
    // A pseudo instruction that fails keeps the pieces before the failing one.
    const Tencoded e = bench.encode("LD BC,(IX+127)", 0x8000);
    // The first piece, LD C,(IX+127), was encoded before the second piece failed, so its bytes and
    // its 19 T-states stay in the result.
    EXPECT_EQ(hexbytes(e.bytes), "DD 4E 7F");
    EXPECT_EQ(e.tstates, (Ttstatepair{19, 0}));
}

// One table holds the texts of the encoder's codes and the directives'.
TEST(AssemblerMessages, EveryCodeButSuccessAndAssertHasItsText)
{
    // The texts are compared character for character, so any change to the message table must be
    // matched here.
    EXPECT_EQ(assemblermessage(ae_relativejump), "Illegal relativ jump!");
    EXPECT_EQ(assemblermessage(ae_displacementrange), "Invalid number range (must be in the range -128..127)!");
    EXPECT_EQ(assemblermessage(ae_interruptmode), "Illegal IM value (0,1 or 2 expected)!");
    EXPECT_EQ(assemblermessage(ae_sequence), "Error in sequence!");
    EXPECT_EQ(assemblermessage(ae_toomanyloopsteps), "Too many loop steps!");
    // Every code strictly between ae_ok and ae_count must have a text, except ae_assertion, which
    // must have none.
    for (int code = ae_ok + 1; code < ae_count; ++code)
        EXPECT_EQ(assemblermessage(static_cast<Tasmerror>(code)).empty(), code == ae_assertion) << code;
    // Both ends of the range give an empty text rather than a table entry.
    EXPECT_EQ(assemblermessage(ae_ok), "");
    EXPECT_EQ(assemblermessage(ae_count), "");
}

// A relative target is taken as written, not modulo 65536: a jump that
// reaches its target only across the top of memory is out of range (it
// wrapped without a word: JR 5 at FFF0h gave 18 13), and a target below 0
// is in range where its offset is (the disassembler writes 10 80 at 0040h
// as DJNZ $-126). A target past FFFFh is no 16-bit value at all.
TEST(Z80Encoder, RelativeTargetsAreNotReducedModulo65536)
{
    struct Tcase {
        const char* statement;
        // The start address is an int32_t, while the targets may fall below 0 or above FFFFh.
        int32_t address;
        Tasmerror error;
        // The expected bytes are empty whenever the row expects an error.
        const char* bytes;
    };
    // Worked: JR 5 at FFF0h is 5 - FFF2h = -65517, out of range. JR 0FFFFh at FFF0h is FFFFh -
    // FFF2h = 0Dh. JR $+129 at FF7Eh is an offset of 127 to FFFFh, but at FF90h the target is
    // 10011h, a word-range error. DJNZ $-126 at 0040h targets -62, but its offset is -128, so it
    // is accepted as 80. JR NC,-2 at 0 is -2 - 2 = -4, written FC.
    const Tcase cases[] = {
        {"JR 5", 0xFFF0, ae_relativejump, ""},
        {"JR 0010h", 0xFFF0, ae_relativejump, ""},
        {"JR 0FFF0h", 0x0005, ae_relativejump, ""},
        {"DJNZ 0", 0xFFFE, ae_relativejump, ""},
        {"DJNZ $+65410", 0x0040, ae_relativejump, ""},
        {"DJNZ $-126", 0x0040, ae_ok, "10 80"},
        {"DJNZ $-127", 0x0040, ae_relativejump, ""},
        {"JR NC,-2", 0x0000, ae_ok, "30 FC"},
        {"JR C,-126", 0x0000, ae_ok, "38 80"},
        {"JR 0FFFFh", 0xFFF0, ae_ok, "18 0D"},
        {"JR $+129", 0xFF7E, ae_ok, "18 7F"},
        {"JR $+129", 0xFF90, ae_wordrange, ""},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.statement + std::string(" at ") + inttohex(static_cast<uint32_t>(c.address), 4));
        // Each row gets a fresh bench, so no row sees state left by an earlier one.
        Tz80bench bench;
        const Tencoded e = bench.encode(c.statement, c.address);
        EXPECT_EQ(e.error, c.error);
        EXPECT_EQ(hexbytes(e.bytes), c.bytes);
    }
}

// A user macro named like a mnemonic must not take over the pieces of a
// pseudo instruction: they are assembled as instructions, never through the
// directive and macro dispatch.
TEST(Z80Encoder, PseudoPiecesAreInstructionsEvenWhenAMacroSharesTheirName)
{
    Tz80bench bench;
    int dispatched = 0;
    // The hook counts every directive or macro dispatch. It answers ae_ok, the same as a macro
    // that accepts the statement would.
    bench.assembler.OnDirective = [&](const std::string&, const std::string&, uint8_t&, const std::string&,
                                      const std::string&) {
        ++dispatched; // a macro LD would claim every LD statement here
        return ae_ok;
    };
    // The pieces are LD E,(IX+4) and LD D,(IX+5). The high byte uses displacement d+1.
    const Tencoded e = bench.encode("LD DE,(IX+4)", 0);
    EXPECT_EQ(e.error, ae_ok);
    EXPECT_EQ(hexbytes(e.bytes), "DD 5E 04 DD 56 05");
    EXPECT_EQ(dispatched, 0);
}

TEST(Z80Encoder, TargetsAreReportedWithTheirKind)
{
    Tz80bench bench;
    std::vector<std::pair<Tmarkkind, int32_t>> marked;
    // The hook receives the kind of reference and the address as a reference. Only statements that
    // name an address report one.
    bench.assembler.OnMarkTarget = [&](Tz80assembler&, TLabelList*, Tmarkkind kind, int32_t& address) {
        marked.push_back({kind, address});
    };
    bench.encode("LD HL,1234h", 0);
    bench.encode("LD (4000h),A", 0);
    bench.encode("CALL NZ,5000h", 0);
    bench.encode("JP 6000h", 0);
    bench.encode("JR 0010h", 0);
    bench.encode("LD A,5", 0);
    const std::vector<std::pair<Tmarkkind, int32_t>> expected = {
        {tm_dataword, 0x1234}, {tm_dataword, 0x4000}, {tm_call, 0x5000}, {tm_jump, 0x6000}, {tm_jump, 0x10}};
    EXPECT_EQ(marked, expected);
}

TEST(Z80Encoder, AddTStates)
{
    struct Tcase {
        Ttstatepair sum, addend, expected;
    };
    const Tcase cases[] = {
        {{0, 0}, {10, 17}, {10, 17}}, {{10, 17}, {10, 17}, {20, 34}}, {{7, 0}, {7, 12}, {14, 19}},
        {{7, 12}, {4, 0}, {11, 16}},  {{4, 0}, {4, 0}, {8, 0}},       {{0, 0}, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        Ttstatepair sum = c.sum;
        addtstates(sum, c.addend);
        EXPECT_EQ(sum, c.expected) << c.sum.normal << "/" << c.sum.alternative;
    }
}

TEST(Z80Encoder, MnemonicsAndForms)
{
    // The empty name packs to zero, the same value as an unknown mnemonic id.
    EXPECT_EQ(packmnemonic(""), 0);
    EXPECT_EQ(packmnemonic("LD"), 0x444C);
    // Characters past the fourth do not change the packed value. Even so, findmnemonic rejects
    // LDIRX below, so the lookup checks more than the packed value.
    EXPECT_EQ(packmnemonic("LDIRX"), packmnemonic("LDIR"));
    EXPECT_EQ(findmnemonic("ld"), mn_ld);
    // Lookup ignores case, and SLI resolves to the same id as SLL. EXA has an id of its own.
    EXPECT_EQ(findmnemonic("Sli"), mn_sll);
    EXPECT_EQ(findmnemonic("EXA"), mn_exa);
    // These ids are pinned, so reordering the mnemonic table fails these checks.
    EXPECT_EQ(findmnemonic("OTDR"), 69);
    EXPECT_EQ(findmnemonic("LDIRX"), 0);
    EXPECT_EQ(findmnemonic(""), 0);
    // Directives such as ORG are not mnemonics, so their lookup gives 0.
    EXPECT_EQ(findmnemonic("ORG"), 0);
    EXPECT_EQ(mn_djnz, 6);
    EXPECT_EQ(mn_jr, 7);
    int fixed = 0, encoders = 0;
    // Ids run from 1 to z80mnemoniccount. Each name must look up to its own id.
    for (int id = 1; id <= z80mnemoniccount; ++id) {
        EXPECT_EQ(findmnemonic(mnemonicname(id)), id);
        fixed += mnemonicform(id) != 0;
        encoders += mnemonicencoder(id) != nullptr;
        // Each mnemonic has exactly one of a fixed form or an encoder function, never both and
        // never neither. That is why the counts, 33 and 36, add up to the id range.
        EXPECT_NE(mnemonicform(id) != 0, mnemonicencoder(id) != nullptr) << id;
    }
    EXPECT_EQ(fixed, 33);
    EXPECT_EQ(encoders, 36);
    // Every pseudo form has a name and an expansion of real instructions.
    int pseudo = 0;
    // Form numbers run from 0 to z80formcount. Only the pseudo forms among them are counted and
    // checked.
    for (int32_t form = 0; form < z80formcount; ++form) {
        if (!ispseudoform(form))
            continue;
        ++pseudo;
        EXPECT_FALSE(pseudoformname(form).empty());
        EXPECT_NE(instructionform(form).expansion, nullptr);
    }
    EXPECT_EQ(pseudo, 128);
    // The group offsets the encoders use point at the rows they name.
    const std::pair<int32_t, const char*> groups[] = {
        {ps_rl + 2, "RL HL"},          {ps_srl, "SRL BC"},          {ps_ldpair + 4 * 1 + 3, "LD DE,IX"},
        {ps_ldindexpair, "LD IX,BC"},  {ps_ldindexsame, "LD IX,IX"}, {ps_ldiyix, "LD IY,IX"},
        {ps_ldpairhl + 1, "LD DE,(HL)"}, {ps_ldhlpair, "LD (HL),BC"}, {ps_ldpairindex + 2, "LD HL,(IX+d)"},
        {ps_ldindexpair2, "LD (IX+d),BC"}, {ps_ldipairhl, "LDI BC,(HL)"}, {ps_ldipairindex, "LDI BC,(IX+d)"},
        {ps_ldihlpair + 1, "LDI (HL),DE"}, {ps_ldiindexpair + 2, "LDI (IX+d),HL"},
        {ps_ldi + pb_abc, "LDI A,(BC)"}, {ps_ldi + pb_rhl + 6, "LDI L,(HL)"}, {ps_ldi + pb_rindex, "LDI A,(IX+d)"},
        {ps_ldi + pb_bca, "LDI (BC),A"}, {ps_ldi + pb_hlr + 1, "LDI (HL),B"}, {ps_ldi + pb_indexr, "LDI (IX+d),A"},
        {ps_ldi + pb_hln, "LDI (HL),n"}, {ps_ldd + pb_ade, "LDD A,(DE)"}, {ps_ldd + pb_indexn, "LDD (IX+d),n"},
        {ps_ldd + pb_dea, "LDD (DE),A"}, {ps_subhl + 3, "SUB HL,SP"},
    };
    for (const auto& [offset, name] : groups)
        EXPECT_EQ(pseudoformname(fm_pseudo + offset), name);
}

TEST(Z80Encoder, PlaceholderReplacement)
{
    std::string text = "LD C,(XX$):LD B,(XX$$):LD (HL),N$";
    // With false, the value goes in as written, giving -3.
    replaceplaceholder("N$", text, -3, false);
    // "$$" must be replaced before "$", because replacing "$" first would also hit both halves of
    // "$$".
    replaceplaceholder("$$", text, 6, true);
    // With true, the value gets an explicit sign, giving +5, and -1 keeps its minus.
    replaceplaceholder("$", text, 5, true);
    // Only after this call is each XX placeholder replaced by the named index register.
    replaceindexregister("IY", text);
    EXPECT_EQ(text, "LD C,(IY+5):LD B,(IY+6):LD (HL),-3");
    text = "(XX$)";
    replaceplaceholder("$", text, -1, true);
    EXPECT_EQ(text, "(XX-1)");
}

// pasmo, an independent assembler, as the oracle: every documented opcode of
// every prefix space is disassembled into one program, pasmo assembles that
// program, and both pasmo's bytes and ours must be the original bytes.
TEST(Z80Encoder, AgreesWithPasmoOnEveryDocumentedInstruction)
{
    // The check needs the external assembler, so the test is skipped rather than failed when it is
    // not installed.
    if (!toolavailable("pasmo"))
        GTEST_SKIP() << "pasmo is not installed";
    std::string program;
    for (int space = 0; space < 5; ++space) {
        for (int op = 0; op < 256; ++op) {
            // The bytes 05 80 follow each opcode that may take operands, giving displacements and
            // immediates. Opcodes without operands leave these bytes to be decoded as the next
            // lines.
            const std::string more = frombytes("05 80");
            switch (space) {
            case 0:
                // The four prefix bytes are skipped in the main space; their own spaces are
                // covered by the other cases.
                if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD)
                    continue;
                program += std::string(1, char(op)) + more;
                break;
            case 1: program += frombytes("CB") + char(op); break;
            case 2: program += frombytes("ED") + char(op) + more; break;
            // The index prefix alternates with opcode parity, so both IX and IY forms are covered
            // in one pass over 256 opcodes.
            case 3: program += frombytes(op & 1 ? "FD" : "DD") + char(op) + more; break;
            // DD rows use displacement FBh and FD rows use 05h, so both negative and positive
            // displacements are tried.
            case 4: program += frombytes(op & 1 ? "FD CB 05" : "DD CB FB") + char(op); break;
            }
        }
    }
    // The documented instructions as text, in decimal (pasmo reads C000h as a
    // name); everything else as DEFB of its bytes, so that every line keeps
    // its address.
    Tz80bench bench(false);
    const auto lines = bench.disassembleall(program, 0x8000, true, true);
    std::string source = "\tORG 32768\n";
    std::string expected;
    int documented = 0;
    // ED 63 and ED 6B are the longer spellings of LD (nn),HL and LD HL,(nn),
    // which every assembler writes in the short form.
    auto written = [](const Tdecoded& line) {
        // Three kinds of line are left out of the written set: DEFB lines, lines the disassembler
        // ends with an asterisk, and the two-byte-longer ED 63 and ED 6B forms.
        return line.text.rfind("DEFB", 0) != 0 && line.text.back() != '*' &&
               !(line.bytes.size() > 1 && line.bytes[0] == '\xED' && (line.bytes[1] == 0x63 || line.bytes[1] == 0x6B));
    };
    for (const auto& line : lines) {
        std::string text = line.text;
        if (!written(line)) {
            // Each line that is not written as an instruction becomes a DEFB of its own bytes.
            // Every line therefore keeps its length, and all later addresses stay in place.
            text = z80defbtext(line.bytes, false);
        } else {
            ++documented;
            // The disassembler's prime byte in EX AF,AF' becomes an apostrophe for the external
            // assembler. The encoder itself rejects the apostrophe, so line.text is encoded
            // unchanged below.
            if (const size_t prime = text.find('\xB4'); prime != std::string::npos)
                text[prime] = '\'';
        }
        source += "\t" + text + "\n";
        expected += line.bytes;
    }
    // This proves that the disassembly covered the program byte for byte before anything is
    // assembled.
    ASSERT_EQ(expected, program);
    // Guards against a disassembly that falls back to DEFB for most lines and so checks nearly
    // nothing.
    ASSERT_GT(documented, 1000);
    TTempFolder folder;
    ASSERT_TRUE(writewholefile(folder.file("all.asm"), source));
    std::string error;
    // A nonzero exit fails the test and prints the tool's error output.
    ASSERT_EQ(runtool({"pasmo", folder.file("all.asm"), folder.file("all.bin")}, {}, nullptr, &error), 0) << error;
    std::string assembled;
    ASSERT_TRUE(readwholefile(folder.file("all.bin"), assembled));
    ASSERT_EQ(assembled.size(), program.size());
    // On a mismatch, the message gives the first differing offset and the next four program bytes.
    const auto mismatch = std::mismatch(assembled.begin(), assembled.end(), program.begin());
    EXPECT_EQ(mismatch.first, assembled.end())
        << "first difference at " << (mismatch.first - assembled.begin()) << ": "
        << hexbytes(program.substr(mismatch.second - program.begin(), 4));
    // Ours, line by line at the same addresses.
    int32_t address = 0x8000;
    for (const auto& line : lines) {
        if (written(line)) {
            // Each instruction is encoded at the address it had in the program, so relative jumps
            // produce the same offsets as the disassembled bytes.
            const Tencoded e = bench.encode(line.text, address);
            EXPECT_EQ(e.error, ae_ok) << line.text;
            EXPECT_EQ(hexbytes(e.bytes), hexbytes(line.bytes)) << line.text;
        }
        // The address also advances over DEFB lines, keeping it in step with the program.
        address += static_cast<int32_t>(line.bytes.size());
    }
}

} // namespace
