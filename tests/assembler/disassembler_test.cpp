// The table-driven disassembler: texts, T-states and bytes of single
// instructions, the DEFB fallback, placeholders, label names, the agreement
// of the decode tables with the opcode timing table, and the round trip of
// every opcode of every prefix space through the encoder.
#include "assembler/z80disassembler.h"

#include "z80testing.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

using namespace z80testing;

namespace {

std::string joined(const std::vector<Tdecoded>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty())
            text += " | ";
        text += line.text;
    }
    return text;
}

struct Tdecodecase {
    const char* bytes;
    int32_t address;
    bool hexmode;
    bool keepmarks;
    const char* expected; // the lines joined with " | "
};

TEST(Z80Disassembler, DecodesInstructionsAndFallsBackToDefb)
{
    const Tdecodecase cases[] = {
        {"00", 0, true, false, "NOP"},
        {"08", 0, true, false, "EX AF,AF\xB4"},
        {"10 FE", 0x8000, true, false, "DJNZ 8000h"},
        {"10 FE", 0x8000, false, false, "DJNZ 32768"},
        {"DD 21 34 12", 0, true, false, "LD IX,1234h"},
        {"FD 21 34 12", 0, true, false, "LD IY,1234h"},
        {"FD 7E 05", 0, true, false, "LD A,(IY+05h)"},
        {"FD 7E 05", 0, false, false, "LD A,(IY+5)"},
        {"DD 7E FB", 0, true, false, "LD A,(IX-05h)"},
        {"DD 7E 80", 0, true, false, "LD A,(IX-80h)"},
        {"DD 7E 80", 0, false, false, "LD A,(IX-128)"},
        {"DD 44", 0, true, false, "LD B,IXH"},
        {"DD 44", 0, true, true, "LD B,IXH*"},
        {"FD 6C", 0, true, true, "LD IYL,IYH*"},
        {"DD 66 02", 0, true, false, "LD H,(IX+02h)"},
        {"DD 74 02", 0, true, false, "LD (IX+02h),H"},
        {"DD 36 02 05", 0, true, false, "LD (IX+02h),05h"},
        {"DD 29", 0, true, false, "ADD IX,IX"},
        {"FD 09", 0, true, false, "ADD IY,BC"},
        {"DD E5 FD E1", 0, true, false, "PUSH IX | POP IY"},
        {"DD CB 05 06", 0, true, false, "RLC (IX+05h)"},
        {"DD CB 05 00", 0, true, false, "RLC (IX+05h),B"},
        {"DD CB 05 00", 0, true, true, "RLC (IX+05h),B*"},
        {"FD CB 02 46", 0, true, false, "BIT 0,(IY+02h)"},
        {"FD CB FE DF", 0, true, false, "SET 3,(IY-02h),A"},
        {"DD CB 01 36", 0, true, true, "SLL (IX+01h)*"},
        {"CB 37", 0, true, true, "SLL A*"},
        {"CB 7E CB C7", 0, true, false, "BIT 7,(HL) | SET 0,A"},
        {"ED 70", 0, true, false, "IN F,(C)"},
        {"ED 71", 0, true, false, "OUT (C),0"},
        {"ED 4C", 0, true, false, "NEG"},
        {"ED 4C", 0, true, true, "NEG*"},
        {"ED 4E", 0, true, true, "IM 0*"},
        {"ED 5E", 0, true, true, "IM 2"},
        {"ED 77", 0, true, true, "NOP*"},
        {"ED 43 00 C0", 0, true, false, "LD (C000h),BC"},
        {"ED 6B 00 C0", 0, true, false, "LD HL,(C000h)"},
        {"ED B0", 0, true, false, "LDIR"},
        {"ED 00", 0, false, false, "DEFB 237,0"},
        {"ED 00", 0, true, false, "DEFB EDh,0h"},
        {"DD 00", 0, true, false, "DEFB DDh | NOP"},
        {"FD 40", 0, true, false, "DEFB FDh | LD B,B"},
        {"DD DD 21 00 00", 0, true, false, "DEFB DDh | LD IX,0000h"},
        {"DD", 0, true, false, "DEFB DDh"},
        {"DD CB", 0, true, false, "DEFB DDh,CBh"},
        {"DD CB 05", 0, true, false, "DEFB DDh,CBh,5h"},
        {"CB", 0, true, false, "DEFB CBh"},
        {"ED", 0, true, false, "DEFB EDh"},
        {"3E", 0, true, false, "DEFB 3Eh"},
        {"3E 0A", 0, true, false, "LD A,0Ah"},
        {"21 34", 0, true, false, "DEFB 21h | DEFB 34h"},
        {"DD 21 34", 0, true, false, "DEFB DDh,21h | DEFB 34h"},
        {"C7 FF", 0, true, false, "RST 00h | RST 38h"},
        {"FF", 0, false, false, "RST 56"},
        {"CD 00 C0", 0, true, false, "CALL C000h"},
        {"C2 34 12", 0, true, false, "JP NZ,1234h"},
        {"38 00", 0x100, true, false, "JR C,0102h"},
        {"D3 FE DB FE", 0, true, false, "OUT (FEh),A | IN A,(FEh)"},
        {"F5 E3 E9", 0, true, false, "PUSH AF | EX (SP),HL | JP (HL)"},
        // A relative target is not reduced to 16 bits: near the ends of
        // memory it is written as the number it is (it was written as the
        // address the program counter wraps to, which does not assemble
        // back to the jump).
        {"18 02", 0xFFFE, true, false, "JR 10002h"},
        {"18 02", 0xFFFE, false, false, "JR 65538"},
        {"18 FA", 0x0002, true, false, "JR FFFFFFFEh"},
        {"18 FA", 0x0002, false, false, "JR -2"},
        {"10 80", 0x0040, false, false, "DJNZ -62"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        Tz80bench bench(c.hexmode);
        EXPECT_EQ(joined(bench.disassembleall(frombytes(c.bytes), c.address, true, c.keepmarks)), c.expected);
    }
}

TEST(Z80Disassembler, PlaceholdersStandForMissingOperandsWithoutFallback)
{
    const std::pair<const char*, const char*> cases[] = {
        {"21 34", "LD HL,NN"},
        {"3E", "LD A,N"},
        {"18", "JR DIS"},
        {"DD 7E", "LD A,(IX+d)"},
        {"ED 00", ""},
    };
    for (const auto& [bytes, expected] : cases) {
        Tz80bench bench;
        const auto lines = bench.disassembleall(frombytes(bytes), 0, false);
        ASSERT_FALSE(lines.empty()) << bytes;
        EXPECT_EQ(lines.front().text, expected) << bytes;
    }
    // Once the data has run out inside an instruction, every further byte is
    // DEFB, until the data is set anew.
    Tz80bench bench;
    bench.assembler.setdisassemblydata(frombytes("21 34"));
    std::string text;
    Ttstatepair t;
    ASSERT_TRUE(bench.assembler.disassemble(text, t, false, false, false));
    EXPECT_EQ(text, "LD HL,NN");
    EXPECT_TRUE(bench.assembler.incomplete);
    ASSERT_TRUE(bench.assembler.disassemble(text, t, false, false, false));
    EXPECT_EQ(text, "DEFB 34h");
    EXPECT_FALSE(bench.assembler.disassemble(text, t, false, false, false));
    EXPECT_EQ(text, "");
    EXPECT_EQ(t, (Ttstatepair{0, 0}));
}

TEST(Z80Disassembler, TStatesRepeatTheNormalCountForSingleOutcomes)
{
    const std::pair<const char*, Ttstatepair> cases[] = {
        {"00", {4, 4}},       {"10 FE", {8, 13}},    {"20 00", {7, 12}},   {"18 00", {12, 12}},
        {"C0", {5, 11}},      {"C4 00 00", {10, 17}}, {"C2 00 00", {10, 10}}, {"ED B0", {16, 21}},
        {"DD 7E 05", {19, 19}}, {"FD CB 02 46", {20, 20}}, {"DD 44", {8, 8}}, {"ED 00", {0, 0}},
        {"DD", {0, 0}},
    };
    for (const auto& [bytes, expected] : cases) {
        Tz80bench bench;
        const auto lines = bench.disassembleall(frombytes(bytes), 0);
        ASSERT_FALSE(lines.empty()) << bytes;
        EXPECT_EQ(lines.front().tstates, expected) << bytes;
    }
}

TEST(Z80Disassembler, AsksTheOwnerForLabelNames)
{
    Tz80bench bench;
    std::vector<std::pair<int, int32_t>> asked;
    bench.assembler.OnGetLabelName = [&](Tz80assembler&, TLabelList*, uint8_t kind, int32_t, int32_t value,
                                         std::string& text) {
        asked.push_back({kind, value});
        if (value == 0xC000)
            text = "print";
    };
    const auto lines = bench.disassembleall(frombytes("CD 00 C0 C3 00 C0 21 00 C0 18 FE 3E 05 CD 01 C0"), 0x8000,
                                            true, false, true);
    EXPECT_EQ(joined(lines), "CALL print | JP print | LD HL,print | JR 8009h | LD A,05h | CALL C001h");
    const std::vector<std::pair<int, int32_t>> expected = {{1, 0xC000}, {2, 0xC000}, {5, 0xC000},
                                                           {3, 0x8009}, {4, 5},      {1, 0xC001}};
    EXPECT_EQ(asked, expected);
    // Without use labels the event is not asked.
    asked.clear();
    bench.disassembleall(frombytes("CD 00 C0"), 0, true, false, false);
    EXPECT_TRUE(asked.empty());
}

TEST(Z80Disassembler, IndexRegisterNameInLabelsKeepsItsSpelling)
{
    Tz80bench bench;
    bench.assembler.OnGetLabelName = [&](Tz80assembler&, TLabelList*, uint8_t, int32_t, int32_t, std::string& text) {
        text = "FIX";
    };
    EXPECT_EQ(joined(bench.disassembleall(frombytes("FD 21 00 C0"), 0, true, false, true)), "LD IY,FIX");
}

// Every row of every decode table matches only opcodes that the timing table
// knows in that space, and every opcode the timing table knows has a row: the
// two tables cannot disagree about what is an instruction.
TEST(Z80Disassembler, DecodeTablesAgreeWithTheTimingTable)
{
    const std::pair<int, size_t> tables[] = {{dt_main, 81}, {dt_index, 37}, {dt_cb, 22}, {dt_indexcb, 22}, {dt_ed, 37}};
    for (const auto& [table, rows] : tables) {
        EXPECT_EQ(z80decodetable(table).size(), rows) << table;
        std::vector<bool> used(z80decodetable(table).size());
        for (int op = 0; op < 256; ++op) {
            const Tz80decode* row = findz80decode(table, static_cast<uint8_t>(op));
            const bool prefix = table == dt_main && (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD);
            const bool timed = z80opcodetiming(z80decodespace(table), static_cast<uint8_t>(op)).valid();
            EXPECT_EQ(row != nullptr && !prefix, timed) << table << " " << op;
            if (row)
                used[row - z80decodetable(table).data()] = true;
        }
        for (size_t i = 0; i < used.size(); ++i)
            EXPECT_TRUE(used[i]) << "row " << i << " of table " << table << " is never reached";
    }
}

// The undocumented mirrors decode to the documented instruction, which the
// encoder writes in its canonical bytes.
std::string canonical(const std::string& bytes)
{
    const auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    if (bytes.size() >= 2 && at(0) == 0xED) {
        const uint8_t op = at(1);
        const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
        if (x == 1 && z == 4)
            return frombytes("ED 44");
        if (x == 1 && z == 5 && y != 1)
            return frombytes("ED 45");
        if (x == 1 && z == 6)
            return frombytes(y == 2 || y == 6 ? "ED 56" : y == 3 || y == 7 ? "ED 5E" : "ED 46");
        if (op == 0x77 || op == 0x7F)
            return frombytes("00");
        if (op == 0x63)
            return frombytes("22") + bytes.substr(2);
        if (op == 0x6B)
            return frombytes("2A") + bytes.substr(2);
    }
    if (bytes.size() == 4 && (at(0) == 0xDD || at(0) == 0xFD) && at(1) == 0xCB && (at(3) >> 6) == 1)
        return bytes.substr(0, 3) + static_cast<char>((at(3) & 0xF8) | 6);
    return bytes;
}

// Every opcode of every prefix space, with operand bytes of three kinds, at
// three addresses (one near the top of memory) and in both number formats:
// its disassembly either re-encodes to the same bytes, or to the canonical
// bytes of the documented instruction it mirrors, or is the DEFB fallback.
TEST(Z80Disassembler, EveryOpcodeRoundTripsThroughTheEncoder)
{
    const char* const operandsets[] = {"05 80", "00 00", "FF 7F"};
    const int32_t addresses[] = {0x8000, 0x0010, 0xFFF8};
    int checked = 0, defb = 0;
    for (bool hexmode : {true, false}) {
        Tz80bench bench(hexmode);
        reservez80registers(*bench.assembler.operators);
        for (const char* operands : operandsets) {
            for (int32_t address : addresses) {
                for (int space = 0; space < 5; ++space) {
                    for (int op = 0; op < 256; ++op) {
                        if (space == 0 && (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD))
                            continue; // the prefixes have spaces of their own
                        std::string bytes;
                        const std::string more = frombytes(operands);
                        switch (space) {
                        case 0: bytes = std::string(1, char(op)) + more; break;
                        case 1: bytes = frombytes("CB") + char(op) + more; break;
                        case 2: bytes = frombytes("ED") + char(op) + more; break;
                        case 3: bytes = frombytes(op & 1 ? "FD" : "DD") + char(op) + more; break;
                        case 4: bytes = frombytes(op & 1 ? "FD CB" : "DD CB") + more.substr(0, 1) + char(op); break;
                        }
                        bench.assembler.setaddress(address);
                        bench.assembler.setdisassemblydata(bytes);
                        std::string text;
                        Ttstatepair t;
                        ASSERT_TRUE(bench.assembler.disassemble(text, t, true, false, false));
                        const std::string consumed = bench.assembler.codebytes;
                        SCOPED_TRACE(hexbytes(bytes) + " -> " + text);
                        if (text.rfind("DEFB ", 0) == 0) {
                            ++defb;
                            // Only a prefix before an opcode that does not use it, or an
                            // ED opcode without an instruction, falls back.
                            if (space == 3) {
                                EXPECT_EQ(consumed.size(), 1u);
                                EXPECT_EQ(text, hexmode ? (op & 1 ? "DEFB FDh" : "DEFB DDh")
                                                        : (op & 1 ? "DEFB 253" : "DEFB 221"));
                            } else {
                                EXPECT_EQ(space, 2);
                                EXPECT_EQ(text, z80defbtext(consumed, hexmode));
                                EXPECT_EQ(consumed.size(), 2u);
                            }
                            EXPECT_FALSE(z80instructiontiming(consumed).valid());
                            continue;
                        }
                        const size_t blank = text.find(' ');
                        const std::string mnemonic = text.substr(0, blank);
                        const std::string rest = blank == std::string::npos ? "" : text.substr(blank + 1);
                        bench.assembler.setaddress(address);
                        const Tasmerror error = encodez80instruction(bench.assembler, mnemonic, rest);
                        // A relative target past FFFFh is written as the number it
                        // is, which no 16-bit operand holds (the editor's rows make
                        // DEFB of it).
                        const bool relative = space == 0 && (op == 0x10 || op == 0x18 || (op & 0xE7) == 0x20);
                        if (relative && address + 2 + static_cast<int8_t>(more[0]) > 0xFFFF) {
                            EXPECT_EQ(error, ae_wordrange);
                            ++checked;
                            continue;
                        }
                        EXPECT_EQ(error, ae_ok);
                        EXPECT_EQ(hexbytes(bench.assembler.codebytes), hexbytes(canonical(consumed)));
                        if (canonical(consumed) == consumed) {
                            EXPECT_EQ(bench.assembler.tstates.normal, t.normal);
                            EXPECT_EQ(bench.assembler.tstates.alternative ? bench.assembler.tstates.alternative
                                                                          : bench.assembler.tstates.normal,
                                      t.alternative);
                        }
                        ++checked;
                    }
                }
            }
        }
        releasez80registers(*bench.assembler.operators);
    }
    EXPECT_EQ(checked + defb, 2 * 3 * 3 * (5 * 256 - 4));
}

// Random bytes, as a damaged or hostile block would hold: every call consumes
// at least one byte, nothing is lost or read twice, and every text is an
// instruction or DEFB.
TEST(Z80Disassembler, RandomBytesAreConsumedWhole)
{
    std::mt19937 rng(5);
    std::string data(1 << 16, '\0');
    for (char& c : data)
        c = static_cast<char>(rng());
    for (bool fallback : {true, false}) {
        Tz80bench bench;
        const auto lines = bench.disassembleall(data, 0xC000, fallback, true, false);
        std::string joinedbytes;
        for (const auto& line : lines) {
            ASSERT_FALSE(line.bytes.empty());
            ASSERT_LE(line.bytes.size(), 4u);
            joinedbytes += line.bytes;
            if (fallback) {
                ASSERT_FALSE(line.text.empty());
            }
        }
        EXPECT_EQ(joinedbytes, data);
    }
}

// The address counter keeps a negative value as it is; relative targets
// computed from the lowest one must not overflow. The target lies below any
// 32-bit number (its text is its low 32 bits) and out of every jump's reach.
TEST(Z80Disassembler, RelativeTargetsFromTheLowestAddress)
{
    for (const bool hexmode : {true, false}) {
        Tz80bench bench(hexmode);
        const auto lines = bench.disassembleall(frombytes("18 80"), INT32_MIN);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, hexmode ? "JR 7FFFFF82h" : "JR -2147483774");
        EXPECT_EQ(bench.encode("JR -32768", INT32_MIN).error, ae_relativejump);
        EXPECT_EQ(bench.encode("JR 0FF82h", INT32_MIN).error, ae_relativejump);
    }
}

TEST(Z80Disassembler, DefbTextsInBothFormats)
{
    EXPECT_EQ(z80defbtext(frombytes("05"), true), "DEFB 5h");
    EXPECT_EQ(z80defbtext(frombytes("ED 00"), true), "DEFB EDh,0h");
    EXPECT_EQ(z80defbtext(frombytes("DD CB 05 FF"), false), "DEFB 221,203,5,255");
}

} // namespace
