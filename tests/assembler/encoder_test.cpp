// The instruction encoder and the opcode timing table it shares with the
// disassembler: bytes and T-state pairs of every instruction form, the
// pseudo instructions and the error codes.
#include "assembler/z80opcodes.h"

#include <gtest/gtest.h>

#include <string>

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
    std::string bytes;
    int normal;
    int alternative;
};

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
        const Tz80timing t = z80instructiontiming(c.bytes);
        EXPECT_EQ(t.normal, c.normal);
        EXPECT_EQ(t.alternative, c.alternative);
    }
}

TEST(Z80OpcodeTiming, OpcodesThatAreNoInstructionHaveNoTiming)
{
    const std::string cases[] = {
        bytesof({0xDD, 0x00}), // a prefix before an opcode that does not use it
        bytesof({0xFD, 0x76}), // no indexed HALT
        bytesof({0xDD, 0x40}), // LD B,B does not use IX
        bytesof({0xED, 0x00}), bytesof({0xED, 0x80}), bytesof({0xED, 0xA4}), bytesof({0xED, 0xFF}),
        bytesof({0xDD}),       // cut off
        bytesof({0xDD, 0xCB, 0x05}), bytesof({0xCB}), std::string(),
    };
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
            const Tz80timing t = z80opcodetiming(space, static_cast<uint8_t>(op));
            valid += t.valid();
            if (t.valid() && t.alternative) {
                EXPECT_GT(t.alternative, t.normal) << int(space) << " " << op;
            }
        }
        EXPECT_EQ(valid, count) << int(space);
    }
}

} // namespace
