// The table-driven disassembler of the assembler object: one instruction per
// call, read from the disassembly data at the read position, written in the
// syntax the encoder accepts. Operands become label names when the owner gives
// them, else numbers in decimal or "XXh"; bytes that form no instruction come
// out as DEFB.
#include "assembler/z80disassembler.h"

#include "assembler/z80assembler.h"
#include "common/utility.h"

#include <array>
#include <charconv>
#include <string_view>

namespace {

// Builds a field set in which bit v is set for each listed value, so S({4, 5}) is 30h and S({0})
// is 01h. A set that holds 0 is therefore never confused with ANY, which is 0.
constexpr uint8_t S(std::initializer_list<int> values)
{
    uint8_t bits = 0;
    for (int v : values)
        bits = static_cast<uint8_t>(bits | (1u << v));
    return bits;
}
// A zero set puts no constraint on its field in Tz80decode::matches.
constexpr uint8_t ANY = 0;
// Bits 0-5 and 7 are set. It is used for both y and z, so a row with NOT6 in both leaves out every
// opcode where either field is 6, such as 76h, which the HALT row takes.
constexpr uint8_t NOT6 = 0xBF; // every y or z but 6

// ALU mnemonics indexed by the opcode's y field. The rows of each ALU group below take them in y
// order, 0 to 7.
constexpr const char* aluformats[8] = {"ADD A,%s", "ADC A,%s", "SUB %s", "SBC A,%s",
                                   "AND %s",   "XOR %s",   "OR %s",  "CP %s"};

// Rows for unprefixed opcodes. findz80decode takes the first row whose x and field sets fit, so a
// row only decides opcodes that no earlier row takes, and each "%s" is filled from the row's
// operand kinds in order. Example: 28h has x 0, y 5, z 0, so the "JR %s,%s" row takes it and
// dk_jrcondition gives conditionnames[(5 - 4) & 3], which is "Z".
constexpr Tz80decode maintable[] = {
    {"NOP", 0, S({0}), ANY, ANY, S({0}), {}},
    {"EX AF,AF\xB4", 0, S({1}), ANY, ANY, S({0}), {}},
    {"DJNZ %s", 0, S({2}), ANY, ANY, S({0}), {dk_relative}},
    {"JR %s", 0, S({3}), ANY, ANY, S({0}), {dk_relative}},
    {"JR %s,%s", 0, S({4, 5, 6, 7}), ANY, ANY, S({0}), {dk_jrcondition, dk_relative}},
    {"LD %s,%s", 0, ANY, ANY, S({0}), S({1}), {dk_pair, dk_dataword}},
    {"ADD HL,%s", 0, ANY, ANY, S({1}), S({1}), {dk_pair}},
    {"LD (BC),A", 0, S({0}), ANY, ANY, S({2}), {}},
    {"LD (DE),A", 0, S({2}), ANY, ANY, S({2}), {}},
    {"LD (%s),HL", 0, S({4}), ANY, ANY, S({2}), {dk_dataword}},
    {"LD (%s),A", 0, S({6}), ANY, ANY, S({2}), {dk_dataword}},
    {"LD A,(BC)", 0, S({1}), ANY, ANY, S({2}), {}},
    {"LD A,(DE)", 0, S({3}), ANY, ANY, S({2}), {}},
    {"LD HL,(%s)", 0, S({5}), ANY, ANY, S({2}), {dk_dataword}},
    {"LD A,(%s)", 0, S({7}), ANY, ANY, S({2}), {dk_dataword}},
    {"INC %s", 0, ANY, ANY, S({0}), S({3}), {dk_pair}},
    {"DEC %s", 0, ANY, ANY, S({1}), S({3}), {dk_pair}},
    {"INC %s", 0, NOT6, ANY, ANY, S({4}), {dk_registeryplain}},
    {"DEC %s", 0, NOT6, ANY, ANY, S({5}), {dk_registeryplain}},
    {"INC %s", 0, S({6}), ANY, ANY, S({4}), {dk_registeryplain}},
    {"DEC %s", 0, S({6}), ANY, ANY, S({5}), {dk_registeryplain}},
    {"LD %s,%s", 0, NOT6, ANY, ANY, S({6}), {dk_registeryplain, dk_byte}},
    {"LD %s,%s", 0, S({6}), ANY, ANY, S({6}), {dk_registeryplain, dk_byte}},
    {"RLCA", 0, S({0}), ANY, ANY, S({7}), {}},
    {"RRCA", 0, S({1}), ANY, ANY, S({7}), {}},
    {"RLA", 0, S({2}), ANY, ANY, S({7}), {}},
    {"RRA", 0, S({3}), ANY, ANY, S({7}), {}},
    {"DAA", 0, S({4}), ANY, ANY, S({7}), {}},
    {"CPL", 0, S({5}), ANY, ANY, S({7}), {}},
    {"SCF", 0, S({6}), ANY, ANY, S({7}), {}},
    {"CCF", 0, S({7}), ANY, ANY, S({7}), {}},
    {"HALT", 1, S({6}), ANY, ANY, S({6}), {}},
    {"LD %s,%s", 1, NOT6, ANY, ANY, NOT6, {dk_registeryplain, dk_registerzplain}},
    {"LD %s,%s", 1, NOT6, ANY, ANY, S({6}), {dk_registeryplain, dk_registerzplain}},
    {"LD %s,%s", 1, S({6}), ANY, ANY, NOT6, {dk_registeryplain, dk_registerzplain}},
    {aluformats[0], 2, S({0}), ANY, ANY, NOT6, {dk_registerzplain}},
    {aluformats[1], 2, S({1}), ANY, ANY, NOT6, {dk_registerzplain}},
    {aluformats[2], 2, S({2}), ANY, ANY, NOT6, {dk_registerzplain}},
    {aluformats[3], 2, S({3}), ANY, ANY, NOT6, {dk_registerzplain}},
    {aluformats[4], 2, S({4}), ANY, ANY, NOT6, {dk_registerzplain}},
    {aluformats[5], 2, S({5}), ANY, ANY, NOT6, {dk_registerzplain}},
    {aluformats[6], 2, S({6}), ANY, ANY, NOT6, {dk_registerzplain}},
    {aluformats[7], 2, S({7}), ANY, ANY, NOT6, {dk_registerzplain}},
    {aluformats[0], 2, S({0}), ANY, ANY, S({6}), {dk_registerzplain}},
    {aluformats[1], 2, S({1}), ANY, ANY, S({6}), {dk_registerzplain}},
    {aluformats[2], 2, S({2}), ANY, ANY, S({6}), {dk_registerzplain}},
    {aluformats[3], 2, S({3}), ANY, ANY, S({6}), {dk_registerzplain}},
    {aluformats[4], 2, S({4}), ANY, ANY, S({6}), {dk_registerzplain}},
    {aluformats[5], 2, S({5}), ANY, ANY, S({6}), {dk_registerzplain}},
    {aluformats[6], 2, S({6}), ANY, ANY, S({6}), {dk_registerzplain}},
    {aluformats[7], 2, S({7}), ANY, ANY, S({6}), {dk_registerzplain}},
    {"RET %s", 3, ANY, ANY, ANY, S({0}), {dk_condition}},
    {"POP %s", 3, ANY, ANY, S({0}), S({1}), {dk_pairaf}},
    {"RET", 3, ANY, S({0}), S({1}), S({1}), {}},
    {"EXX", 3, ANY, S({1}), S({1}), S({1}), {}},
    {"JP (HL)", 3, ANY, S({2}), S({1}), S({1}), {}},
    {"LD SP,HL", 3, ANY, S({3}), S({1}), S({1}), {}},
    {"JP %s,%s", 3, ANY, ANY, ANY, S({2}), {dk_condition, dk_jumptarget}},
    {"JP %s", 3, S({0}), ANY, ANY, S({3}), {dk_jumptarget}},
    {"", 3, S({1}), ANY, ANY, S({3}), {}}, // CB prefix, handled before the table is searched
    {"OUT (%s),A", 3, S({2}), ANY, ANY, S({3}), {dk_byte}},
    {"IN A,(%s)", 3, S({3}), ANY, ANY, S({3}), {dk_byte}},
    {"EX (SP),HL", 3, S({4}), ANY, ANY, S({3}), {}},
    {"EX DE,HL", 3, S({5}), ANY, ANY, S({3}), {}},
    {"DI", 3, S({6}), ANY, ANY, S({3}), {}},
    {"EI", 3, S({7}), ANY, ANY, S({3}), {}},
    {"CALL %s,%s", 3, ANY, ANY, ANY, S({4}), {dk_condition, dk_calltarget}},
    {"PUSH %s", 3, ANY, ANY, S({0}), S({5}), {dk_pairaf}},
    {"CALL %s", 3, ANY, S({0}), S({1}), S({5}), {dk_calltarget}},
    {"", 3, ANY, S({1}), S({1}), S({5}), {}}, // DD prefix
    {"", 3, ANY, S({2}), S({1}), S({5}), {}}, // ED prefix
    {"", 3, ANY, S({3}), S({1}), S({5}), {}}, // FD prefix
    {aluformats[0], 3, S({0}), ANY, ANY, S({6}), {dk_byte}},
    {aluformats[1], 3, S({1}), ANY, ANY, S({6}), {dk_byte}},
    {aluformats[2], 3, S({2}), ANY, ANY, S({6}), {dk_byte}},
    {aluformats[3], 3, S({3}), ANY, ANY, S({6}), {dk_byte}},
    {aluformats[4], 3, S({4}), ANY, ANY, S({6}), {dk_byte}},
    {aluformats[5], 3, S({5}), ANY, ANY, S({6}), {dk_byte}},
    {aluformats[6], 3, S({6}), ANY, ANY, S({6}), {dk_byte}},
    {aluformats[7], 3, S({7}), ANY, ANY, S({6}), {dk_byte}},
    {"RST %s", 3, ANY, ANY, ANY, S({7}), {dk_restart}},
};

// The ALU group on (IX+d). decodeopcode turns "IX" into "IY" for an FD prefix, and the "%s" after
// IX takes a signed displacement such as "+5".
constexpr const char* aluindexformats[8] = {"ADD A,(IX%s)", "ADC A,(IX%s)", "SUB (IX%s)", "SBC A,(IX%s)",
                                        "AND (IX%s)",   "XOR (IX%s)",   "OR (IX%s)",  "CP (IX%s)"};

// Rows for the opcode after DD or FD; an opcode no row matches makes decodeopcode return false,
// and disassemble then writes the prefix alone as DEFB. dk_registery and dk_registerz turn H and L
// into index halves and mark the text undocumented, while the plain kinds keep them. So DD 66 d is
// "LD H,(IX+d)", DD 65 is "LD IXH,IXL*", and DD 29 is "ADD IX,IX" because dk_pair puts the index
// name in place of HL.
constexpr Tz80decode indextable[] = {
    {"LD IX,%s", 0, S({4}), ANY, ANY, S({1}), {dk_dataword}},
    {"ADD IX,%s", 0, ANY, ANY, S({1}), S({1}), {dk_pair}},
    {"LD (%s),IX", 0, S({4}), ANY, ANY, S({2}), {dk_dataword}},
    {"LD IX,(%s)", 0, S({5}), ANY, ANY, S({2}), {dk_dataword}},
    {"INC IX", 0, S({4}), ANY, ANY, S({3}), {}},
    {"DEC IX", 0, S({5}), ANY, ANY, S({3}), {}},
    {"INC (IX%s)", 0, S({6}), ANY, ANY, S({4}), {dk_displacement}},
    {"DEC (IX%s)", 0, S({6}), ANY, ANY, S({5}), {dk_displacement}},
    {"INC %s", 0, S({4, 5}), ANY, ANY, S({4}), {dk_registery}},
    {"DEC %s", 0, S({4, 5}), ANY, ANY, S({5}), {dk_registery}},
    {"LD (IX%s),%s", 0, S({6}), ANY, ANY, S({6}), {dk_displacement, dk_byte}},
    {"LD %s,%s", 0, S({4, 5}), ANY, ANY, S({6}), {dk_registery, dk_byte}},
    {"LD %s,(IX%s)", 1, NOT6, ANY, ANY, S({6}), {dk_registeryplain, dk_displacement}},
    {"LD (IX%s),%s", 1, S({6}), ANY, ANY, NOT6, {dk_displacement, dk_registerzplain}},
    {"LD %s,%s", 1, S({4, 5}), ANY, ANY, NOT6, {dk_registery, dk_registerz}},
    {"LD %s,%s", 1, S({0, 1, 2, 3, 7}), ANY, ANY, S({4, 5}), {dk_registery, dk_registerz}},
    {aluindexformats[0], 2, S({0}), ANY, ANY, S({6}), {dk_displacement}},
    {aluindexformats[1], 2, S({1}), ANY, ANY, S({6}), {dk_displacement}},
    {aluindexformats[2], 2, S({2}), ANY, ANY, S({6}), {dk_displacement}},
    {aluindexformats[3], 2, S({3}), ANY, ANY, S({6}), {dk_displacement}},
    {aluindexformats[4], 2, S({4}), ANY, ANY, S({6}), {dk_displacement}},
    {aluindexformats[5], 2, S({5}), ANY, ANY, S({6}), {dk_displacement}},
    {aluindexformats[6], 2, S({6}), ANY, ANY, S({6}), {dk_displacement}},
    {aluindexformats[7], 2, S({7}), ANY, ANY, S({6}), {dk_displacement}},
    {aluformats[0], 2, S({0}), ANY, ANY, S({4, 5}), {dk_registerz}},
    {aluformats[1], 2, S({1}), ANY, ANY, S({4, 5}), {dk_registerz}},
    {aluformats[2], 2, S({2}), ANY, ANY, S({4, 5}), {dk_registerz}},
    {aluformats[3], 2, S({3}), ANY, ANY, S({4, 5}), {dk_registerz}},
    {aluformats[4], 2, S({4}), ANY, ANY, S({4, 5}), {dk_registerz}},
    {aluformats[5], 2, S({5}), ANY, ANY, S({4, 5}), {dk_registerz}},
    {aluformats[6], 2, S({6}), ANY, ANY, S({4, 5}), {dk_registerz}},
    {aluformats[7], 2, S({7}), ANY, ANY, S({4, 5}), {dk_registerz}},
    {"POP IX", 3, S({4}), ANY, ANY, S({1}), {}},
    {"PUSH IX", 3, S({4}), ANY, ANY, S({5}), {}},
    {"JP (IX)", 3, S({5}), ANY, ANY, S({1}), {}},
    {"LD SP,IX", 3, S({7}), ANY, ANY, S({1}), {}},
    {"EX (SP),IX", 3, S({4}), ANY, ANY, S({3}), {}},
};

// Shift mnemonics indexed by y. The y 6 entry carries its own "*", the same undocumented mark that
// decodeopcode appends for index halves.
constexpr const char* shiftformats[8] = {"RLC %s", "RRC %s", "RL %s",   "RR %s",
                                     "SLA %s", "SRA %s", "SLL %s*", "SRL %s"};

// Rows for the byte after CB, covering every opcode. x 0 is the shift group chosen by y, and x 1-3
// are BIT, RES and SET with y as the bit number, so CB 7E is "BIT 7,(HL)" through
// registernames[6].
constexpr Tz80decode cbtable[] = {
    {shiftformats[0], 0, S({0}), ANY, ANY, NOT6, {dk_registerzplain}},
    {shiftformats[1], 0, S({1}), ANY, ANY, NOT6, {dk_registerzplain}},
    {shiftformats[2], 0, S({2}), ANY, ANY, NOT6, {dk_registerzplain}},
    {shiftformats[3], 0, S({3}), ANY, ANY, NOT6, {dk_registerzplain}},
    {shiftformats[4], 0, S({4}), ANY, ANY, NOT6, {dk_registerzplain}},
    {shiftformats[5], 0, S({5}), ANY, ANY, NOT6, {dk_registerzplain}},
    {shiftformats[6], 0, S({6}), ANY, ANY, NOT6, {dk_registerzplain}},
    {shiftformats[7], 0, S({7}), ANY, ANY, NOT6, {dk_registerzplain}},
    {shiftformats[0], 0, S({0}), ANY, ANY, S({6}), {dk_registerzplain}},
    {shiftformats[1], 0, S({1}), ANY, ANY, S({6}), {dk_registerzplain}},
    {shiftformats[2], 0, S({2}), ANY, ANY, S({6}), {dk_registerzplain}},
    {shiftformats[3], 0, S({3}), ANY, ANY, S({6}), {dk_registerzplain}},
    {shiftformats[4], 0, S({4}), ANY, ANY, S({6}), {dk_registerzplain}},
    {shiftformats[5], 0, S({5}), ANY, ANY, S({6}), {dk_registerzplain}},
    {shiftformats[6], 0, S({6}), ANY, ANY, S({6}), {dk_registerzplain}},
    {shiftformats[7], 0, S({7}), ANY, ANY, S({6}), {dk_registerzplain}},
    {"BIT %s,%s", 1, ANY, ANY, ANY, NOT6, {dk_bitnumber, dk_registerzplain}},
    {"RES %s,%s", 2, ANY, ANY, ANY, NOT6, {dk_bitnumber, dk_registerzplain}},
    {"SET %s,%s", 3, ANY, ANY, ANY, NOT6, {dk_bitnumber, dk_registerzplain}},
    {"BIT %s,%s", 1, ANY, ANY, ANY, S({6}), {dk_bitnumber, dk_registerzplain}},
    {"RES %s,%s", 2, ANY, ANY, ANY, S({6}), {dk_bitnumber, dk_registerzplain}},
    {"SET %s,%s", 3, ANY, ANY, ANY, S({6}), {dk_bitnumber, dk_registerzplain}},
};

// In DD CB d op the displacement comes before the opcode, so these rows use dk_displacementread,
// which prints the value disassemble has already read.
constexpr const char* shiftindexformats[8] = {"RLC (IX%s)", "RRC (IX%s)", "RL (IX%s)",   "RR (IX%s)",
                                          "SLA (IX%s)", "SRA (IX%s)", "SLL (IX%s)*", "SRL (IX%s)"};
// The forms with z other than 6, which also name register z; each is marked "*".
constexpr const char* shiftcopyformats[8] = {"RLC (IX%s),%s*", "RRC (IX%s),%s*", "RL (IX%s),%s*",  "RR (IX%s),%s*",
                                         "SLA (IX%s),%s*", "SRA (IX%s),%s*", "SLL (IX%s),%s*", "SRL (IX%s),%s*"};

// Example: FD CB 05 C6 has x 3, y 0, z 6, so it is taken by "SET %s,(IX%s)" and written "SET
// 0,(IY+5)" in decimal mode.
constexpr Tz80decode indexcbtable[] = {
    {shiftindexformats[0], 0, S({0}), ANY, ANY, S({6}), {dk_displacementread}},
    {shiftindexformats[1], 0, S({1}), ANY, ANY, S({6}), {dk_displacementread}},
    {shiftindexformats[2], 0, S({2}), ANY, ANY, S({6}), {dk_displacementread}},
    {shiftindexformats[3], 0, S({3}), ANY, ANY, S({6}), {dk_displacementread}},
    {shiftindexformats[4], 0, S({4}), ANY, ANY, S({6}), {dk_displacementread}},
    {shiftindexformats[5], 0, S({5}), ANY, ANY, S({6}), {dk_displacementread}},
    {shiftindexformats[6], 0, S({6}), ANY, ANY, S({6}), {dk_displacementread}},
    {shiftindexformats[7], 0, S({7}), ANY, ANY, S({6}), {dk_displacementread}},
    {shiftcopyformats[0], 0, S({0}), ANY, ANY, NOT6, {dk_displacementread, dk_registerzplain}},
    {shiftcopyformats[1], 0, S({1}), ANY, ANY, NOT6, {dk_displacementread, dk_registerzplain}},
    {shiftcopyformats[2], 0, S({2}), ANY, ANY, NOT6, {dk_displacementread, dk_registerzplain}},
    {shiftcopyformats[3], 0, S({3}), ANY, ANY, NOT6, {dk_displacementread, dk_registerzplain}},
    {shiftcopyformats[4], 0, S({4}), ANY, ANY, NOT6, {dk_displacementread, dk_registerzplain}},
    {shiftcopyformats[5], 0, S({5}), ANY, ANY, NOT6, {dk_displacementread, dk_registerzplain}},
    {shiftcopyformats[6], 0, S({6}), ANY, ANY, NOT6, {dk_displacementread, dk_registerzplain}},
    {shiftcopyformats[7], 0, S({7}), ANY, ANY, NOT6, {dk_displacementread, dk_registerzplain}},
    {"BIT %s,(IX%s)*", 1, ANY, ANY, ANY, NOT6, {dk_bitnumber, dk_displacementread}},
    {"BIT %s,(IX%s)", 1, ANY, ANY, ANY, S({6}), {dk_bitnumber, dk_displacementread}},
    {"RES %s,(IX%s),%s*", 2, ANY, ANY, ANY, NOT6, {dk_bitnumber, dk_displacementread, dk_registerzplain}},
    {"RES %s,(IX%s)", 2, ANY, ANY, ANY, S({6}), {dk_bitnumber, dk_displacementread}},
    {"SET %s,(IX%s),%s*", 3, ANY, ANY, ANY, NOT6, {dk_bitnumber, dk_displacementread, dk_registerzplain}},
    {"SET %s,(IX%s)", 3, ANY, ANY, ANY, S({6}), {dk_bitnumber, dk_displacementread}},
};

// Rows for the byte after ED. They cover x 1 fully, but x 2 only for y 4-7 with z 0-3. Any other
// opcode has no row, decodeopcode returns false, and the two bytes become DEFB when defbfallback
// is set.
constexpr Tz80decode edtable[] = {
    {"IN %s,(C)", 1, NOT6, ANY, ANY, S({0}), {dk_registeryplain}},
    {"IN F,(C)*", 1, S({6}), ANY, ANY, S({0}), {}},
    {"OUT (C),%s", 1, NOT6, ANY, ANY, S({1}), {dk_registeryplain}},
    {"OUT (C),0*", 1, S({6}), ANY, ANY, S({1}), {}},
    {"SBC HL,%s", 1, ANY, ANY, S({0}), S({2}), {dk_pair}},
    {"ADC HL,%s", 1, ANY, ANY, S({1}), S({2}), {dk_pair}},
    {"LD (%s),%s", 1, ANY, ANY, S({0}), S({3}), {dk_dataword, dk_pair}},
    {"LD %s,(%s)", 1, ANY, ANY, S({1}), S({3}), {dk_pair, dk_dataword}},
    {"NEG", 1, S({0}), ANY, ANY, S({4}), {}},
    {"NEG*", 1, S({1, 2, 3, 4, 5, 6, 7}), ANY, ANY, S({4}), {}},
    {"RETN", 1, S({0}), ANY, ANY, S({5}), {}},
    {"RETN*", 1, S({2, 3, 4, 5, 6, 7}), ANY, ANY, S({5}), {}},
    {"RETI", 1, S({1}), ANY, ANY, S({5}), {}},
    {"IM %s", 1, ANY, ANY, ANY, S({6}), {dk_interruptmode}},
    {"LD I,A", 1, S({0}), ANY, ANY, S({7}), {}},
    {"LD R,A", 1, S({1}), ANY, ANY, S({7}), {}},
    {"LD A,I", 1, S({2}), ANY, ANY, S({7}), {}},
    {"LD A,R", 1, S({3}), ANY, ANY, S({7}), {}},
    {"RRD", 1, S({4}), ANY, ANY, S({7}), {}},
    {"RLD", 1, S({5}), ANY, ANY, S({7}), {}},
    {"NOP*", 1, S({6, 7}), ANY, ANY, S({7}), {}},
    {"LDI", 2, S({4}), ANY, ANY, S({0}), {}},
    {"LDD", 2, S({5}), ANY, ANY, S({0}), {}},
    {"LDIR", 2, S({6}), ANY, ANY, S({0}), {}},
    {"LDDR", 2, S({7}), ANY, ANY, S({0}), {}},
    {"CPI", 2, S({4}), ANY, ANY, S({1}), {}},
    {"CPD", 2, S({5}), ANY, ANY, S({1}), {}},
    {"CPIR", 2, S({6}), ANY, ANY, S({1}), {}},
    {"CPDR", 2, S({7}), ANY, ANY, S({1}), {}},
    {"INI", 2, S({4}), ANY, ANY, S({2}), {}},
    {"IND", 2, S({5}), ANY, ANY, S({2}), {}},
    {"INIR", 2, S({6}), ANY, ANY, S({2}), {}},
    {"INDR", 2, S({7}), ANY, ANY, S({2}), {}},
    {"OUTI", 2, S({4}), ANY, ANY, S({3}), {}},
    {"OUTD", 2, S({5}), ANY, ANY, S({3}), {}},
    {"OTIR", 2, S({6}), ANY, ANY, S({3}), {}},
    {"OTDR", 2, S({7}), ANY, ANY, S({3}), {}},
};

// Register names by a 3-bit field; code 6 is the memory operand, so the plain register kinds print
// "(HL)" for it.
const char* const registernames[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
// Pair names by the p field, with SP as pair 3.
const char* const pairnames[4] = {"BC", "DE", "HL", "SP"};
// The PUSH and POP pair names, where pair 3 is AF instead of SP.
const char* const pairafnames[4] = {"BC", "DE", "HL", "AF"};
// Condition names by y; dk_jrcondition only reaches the first four.
const char* const conditionnames[8] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
// IM's mode by the y of the ED opcode: y 0 gives "0", y 2 gives "1" and y 3 gives "2". The other y
// values repeat a mode with a "*" mark.
const char* const interruptmodes[8] = {"0", "0*", "1", "2", "0*", "0*", "1*", "2*"};

// Any int64_t takes at most 20 characters, so the 24-byte buffer always holds it and to_chars does
// not fail here.
std::string decimal(int64_t value)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}


// Only 2 gives IY; every other kind, 0 included, gives IX.
std::string indexname(uint8_t indexkind) { return indexkind == 2 ? "IY" : "IX"; }

void replaceall(std::string& text, const std::string& from, const std::string& to)
{
    // The next search starts after the inserted text, so a replacement that contains from cannot
    // loop. "LD (IX%s),IX" becomes "LD (IY%s),IY".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

bool Tz80decode::matches(uint8_t opcode) const
{
    // x is bits 7-6, y bits 5-3 and z bits 2-0; p is the upper two bits of y and q its lowest.
    // Example: 21h gives x 0, y 4, z 1, p 2, q 0, which the main table reads as "LD HL,nn".
    const int ox = opcode >> 6, oy = (opcode >> 3) & 7, oz = opcode & 7;
    const int op = oy >> 1, oq = oy & 1;
    // x must be equal; every set that is zero admits all values of its field.
    return ox == x && (yset == 0 || (yset >> oy) & 1) && (zset == 0 || (zset >> oz) & 1) &&
           (pset == 0 || (pset >> op) & 1) && (qset == 0 || (qset >> oq) & 1);
}

std::span<const Tz80decode> z80decodetable(int table)
{
    switch (table) {
    case dt_main: return maintable;
    case dt_index: return indextable;
    case dt_cb: return cbtable;
    case dt_indexcb: return indexcbtable;
    case dt_ed: return edtable;
    }
    // An unknown table gives an empty span, which the search in findz80decode passes over with no
    // match.
    return {};
}

// The opcode space handed to z80opcodetiming. Any table not listed, dt_main included, maps to the
// main space.
Tz80opcodespace z80decodespace(int table)
{
    switch (table) {
    case dt_index: return os_index;
    case dt_cb: return os_cb;
    case dt_indexcb: return os_indexcb;
    case dt_ed: return os_ed;
    default: return os_main;
    }
}

// Returns the first matching row of the table, or nullptr when no row matches or table is outside
// 0-4.
const Tz80decode* findz80decode(int table, uint8_t opcode)
{
    // The first matching row of every opcode, found once by searching the
    // rows in order.
    static const auto lookup = [] {
        // Value-initialised to nullptr, so an opcode that no row matches stays null and
        // decodeopcode returns false for it.
        std::array<std::array<const Tz80decode*, 256>, 5> found{};
        // Built on the first call and kept in the function-local static, for the table numbers 0
        // to 4 as z80decodetable takes them.
        for (int t = 0; t < 5; ++t)
            for (int op = 0; op < 256; ++op)
                for (const Tz80decode& row : z80decodetable(t))
                    if (row.matches(static_cast<uint8_t>(op))) {
                        found[t][op] = &row;
                        // Stopping at the first match makes row order decide: a later row only
                        // gets opcodes that the earlier ones leave.
                        break;
                    }
        return found;
    }();
    return table >= 0 && table < 5 ? lookup[table][opcode] : nullptr;
}

// Lists the bytes comma-separated; DD 00 gives "DEFB 221,0" in decimal mode. No bytes leave just
// "DEFB ".
std::string z80defbtext(const std::string& bytes, bool hexmode)
{
    std::string text = "DEFB ";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            text += ',';
        const auto value = static_cast<uint8_t>(bytes[i]);
        text += hexmode ? inttohex(value, 1) + "h" : decimal(value);
    }
    return text;
}

// --- the assembler object's disassembler -------------------------------------

bool Tz80assembler::readbyte(uint8_t& value)
{
    // Each byte read is also appended to codebytes, which the DEFB fallbacks print.
    if (disassemblydata.left() < 1)
        return false;
    disassemblydata.read(&value, 1);
    codebytes += static_cast<char>(value);
    return true;
}

bool Tz80assembler::readsignedbyte(int32_t& value)
{
    uint8_t byte = 0;
    if (!readbyte(byte))
        return false;
    // The byte as two's complement: FEh gives -2 and 80h gives -128.
    value = static_cast<int8_t>(byte);
    return true;
}

bool Tz80assembler::readword(int32_t& value)
{
    // With one byte left nothing is read, so that byte stays out of codebytes and the operand
    // counts as missing.
    if (disassemblydata.left() < 2)
        return false;
    uint8_t bytes[2];
    disassemblydata.read(bytes, 2);
    codebytes.append(reinterpret_cast<const char*>(bytes), 2);
    // Little-endian: the bytes 34h 12h give 1234h.
    value = bytes[0] | (bytes[1] << 8);
    return true;
}

// Writes one operand of kind operandkind into text, taking any bytes it needs from the read
// position in the order the format names them. A missing byte or word sets incomplete and writes a
// placeholder; an index half sets undocumented.
void Tz80assembler::formatoperand(uint8_t indexkind, uint8_t operandkind, std::string& text, bool& undocumented,
                                  int32_t displacement)
{
    text.clear();
    // Offers a number to the owner; true when it gave a text for it.
    auto labelname = [&](uint8_t labelkind, int32_t value) {
        // Labels are tried only when they are on for this call and the owner handles
        // OnGetLabelName; an empty name falls back to the number. The kind passed is 1 for call
        // targets, 2 for jump targets, 3 for relative targets, 4 for bytes and 5 for data words.
        if (!uselabels || !OnGetLabelName)
            return false;
        std::string name;
        OnGetLabelName(*this, labels, labelkind, address, value, name);
        if (name.empty())
            return false;
        text = name;
        return true;
    };
    auto word = [&](uint8_t labelkind) {
        int32_t value = 0;
        if (!readword(value)) {
            incomplete = true;
            text = wordplaceholder;
            return;
        }
        if (!labelname(labelkind, value))
            text = hexmode ? inttohex(value, 4) + "h" : decimal(value);
    };
    auto signeddisplacement = [&](int32_t d) {
        const std::string sign = d < 0 ? "-" : "+";
        // d comes from a signed byte, so negating -128 gives 128 with no overflow; d -3 gives
        // "-3".
        const int32_t magnitude = d < 0 ? -d : d;
        text = sign + (hexmode ? inttohex(magnitude, 2) + "h" : decimal(magnitude));
    };
    auto registerby = [&](int32_t code, bool halves) {
        // Halves only with an index prefix, only for kinds that allow them, and only for H (4) and
        // L (5). With dk_registerz, DD 44 gives "IXH".
        if (indexkind != 0 && halves && (code == 4 || code == 5)) {
            text = indexname(indexkind) + (code == 4 ? "H" : "L");
            undocumented = true;
        } else {
            text = registernames[code & 7];
        }
    };
    switch (operandkind) {
    case dk_calltarget: word(1); break;
    case dk_jumptarget: word(2); break;
    case dk_dataword: word(5); break;
    // The target counts from the end of the two-byte instruction: at address 100, d -2 (FEh) gives
    // 100, a jump to itself.
    case dk_relative: {
        int32_t d = 0;
        if (!readsignedbyte(d)) {
            incomplete = true;
            text = relativeplaceholder;
            break;
        }
        // The target is not reduced to 16 bits: near the ends of memory it
        // lies below 0 or above FFFFh and is written as that number (in
        // hexadecimal a negative one as its 32-bit two's complement). From
        // the lowest address counter it lies below any 32-bit number, which
        // no label holds.
        const int64_t target = int64_t(address) + 2 + d;
        const bool named = target >= INT32_MIN && labelname(3, static_cast<int32_t>(target));
        if (!named)
            text = hexmode ? inttohex(static_cast<uint32_t>(target), 4) + "h" : decimal(target);
        break;
    }
    case dk_byte: {
        uint8_t value = 0;
        if (!readbyte(value)) {
            incomplete = true;
            text = byteplaceholder;
            break;
        }
        if (!labelname(4, value))
            text = hexmode ? inttohex(value, 2) + "h" : decimal(value);
        break;
    }
    // All eight conditions by y: C8h (y 1) is "RET Z".
    case dk_condition: text = conditionnames[y & 7]; break;
    // JR conditions only use y 4-7, so subtracting 4 maps them to NZ, Z, NC and C.
    case dk_jrcondition: text = conditionnames[(y - 4) & 3]; break;
    // With an index prefix, pair 2 is written as IX or IY instead of HL.
    case dk_pair: text = (p == 2 && indexkind != 0) ? indexname(indexkind) : pairnames[p & 3]; break;
    case dk_pairaf: text = (p == 2 && indexkind != 0) ? indexname(indexkind) : pairafnames[p & 3]; break;
    case dk_registery: registerby(y, true); break;
    case dk_registeryplain: registerby(y, false); break;
    case dk_registerz: registerby(z, true); break;
    case dk_registerzplain: registerby(z, false); break;
    // For BIT, RES and SET, y is the bit number 0-7.
    case dk_bitnumber: text = decimal(y); break;
    // RST's target is y times 8: FFh (y 7) gives 56.
    case dk_restart: text = hexmode ? inttohex(y * 8, 2) + "h" : decimal(y * 8); break;
    case dk_interruptmode: text = interruptmodes[y & 7]; break;
    // The byte is read when this operand comes up in the format, so in "LD (IX%s),%s" d is read
    // before n, the order in which they follow the opcode.
    case dk_displacement: {
        int32_t d = 0;
        if (!readsignedbyte(d)) {
            incomplete = true;
            text = "+d";
            break;
        }
        signeddisplacement(d);
        break;
    }
    // The value disassemble read after DD CB, before the opcode.
    case dk_displacementread: signeddisplacement(displacement); break;
    default: break;
    }
}

bool Tz80assembler::decodeopcode(uint8_t indexkind, int table, uint8_t opcode, int32_t displacement,
                                 uint8_t prefixkind, bool defbfallback, Ttstatepair& tstates, std::string& text)
{
    (void)prefixkind; // the table already says which prefix was read
    // y, z, p and q are members that formatoperand reads, so they must be set before any operand
    // is formatted.
    y = (opcode >> 3) & 7;
    z = opcode & 7;
    p = y >> 1;
    q = y & 1;
    // With no row, false is returned before text or tstates are touched, and the caller chooses
    // between DEFB and empty text.
    const Tz80decode* row = findz80decode(table, opcode);
    if (!row)
        return false;
    const Tz80timing timing = z80opcodetiming(z80decodespace(table), opcode);
    // An alternative of 0 means there is one timing, so both halves get the normal count.
    tstates = {timing.normal, timing.alternative ? timing.alternative : timing.normal};

    std::string iyformat;
    std::string_view format = row->format;
    // The formats are written with IX. For FD they are rewritten into iyformat, which must outlive
    // the view in format.
    if (indexkind == 2 && format.find("IX") != std::string_view::npos) {
        iyformat = format;
        replaceall(iyformat, "IX", "IY");
        format = iyformat;
    }
    bool undocumented = false;
    text.clear();
    size_t slot = 0, start = 0;
    std::string operand;
    // Each "%s" or "%S" becomes the next operand kind of the row and the text between is copied; a
    // '%' before any other character is kept as it is.
    for (size_t at = format.find('%'); at != std::string_view::npos; at = format.find('%', start)) {
        text.append(format.substr(start, at - start));
        start = at + 1;
        if (start < format.size() && (format[start] == 's' || format[start] == 'S')) {
            ++start;
            operand.clear();
            // Only three kinds are read; a fourth "%s" gives an empty operand.
            if (slot < 3)
                formatoperand(indexkind, row->kinds[slot++], operand, undocumented, displacement);
            // Checked after every operand: once a byte is missing, the partial text is dropped,
            // the instruction becomes DEFB of the bytes read so far with no timing, and true is
            // still returned.
            if (incomplete && defbfallback) {
                text = z80defbtext(codebytes, hexmode);
                tstates = {};
                return true;
            }
            text += operand;
        } else {
            text += '%';
        }
    }
    text.append(format.substr(start));
    // One index half anywhere marks the whole text with a single "*", unless the format already
    // ends in one.
    if (undocumented && (text.empty() || text.back() != '*'))
        text += '*';
    return true;
}

// Returns false only when no byte is left. Otherwise text is an instruction or a DEFB, or it is
// empty when defbfallback is off and no row matched.
bool Tz80assembler::disassemble(std::string& text, Ttstatepair& tstates, bool defbfallback, bool keepmarks,
                                bool uselabels)
{
    codebytes.clear();
    text.clear();
    tstates = {};
    // Kept for the labelname lambda in formatoperand during this call.
    this->uselabels = uselabels;
    uint8_t first = 0;
    if (!readbyte(first))
        return false;
    // With incomplete already set, the first byte is written as DEFB without decoding.
    if (incomplete) {
        text = z80defbtext(codebytes, hexmode);
    } else if (first == 0xCB || first == 0xED) {
        // After CB or ED the second byte picks the row directly, with no index and no
        // displacement.
        const int table = first == 0xCB ? dt_cb : dt_ed;
        uint8_t opcode = 0;
        // A CB or ED prefix as the last byte becomes DEFB even with defbfallback off.
        if (!readbyte(opcode))
            text = z80defbtext(codebytes, hexmode);
        else if (!decodeopcode(0, table, opcode, 0, first == 0xCB ? 2 : 1, defbfallback, tstates, text) &&
                 defbfallback)
            text = z80defbtext(codebytes, hexmode);
    } else if (first == 0xDD || first == 0xFD) {
        const uint8_t indexkind = first == 0xDD ? 1 : 2;
        // Saved so that reading can go back to just after the prefix when the next byte is not an
        // indexed opcode.
        const size_t afterprefix = disassemblydata.position();
        uint8_t second = 0;
        if (!readbyte(second)) {
            text = z80defbtext(codebytes, hexmode);
        } else if (second == 0xCB) {
            // In DD CB d op the displacement comes before the opcode, so it is read first and
            // handed to decodeopcode for dk_displacementread.
            int32_t d = 0;
            uint8_t opcode = 0;
            if (!readsignedbyte(d) || !readbyte(opcode))
                text = z80defbtext(codebytes, hexmode);
            else if (!decodeopcode(indexkind, dt_indexcb, opcode, d, 2, defbfallback, tstates, text) &&
                     defbfallback)
                text = z80defbtext(codebytes, hexmode);
        } else if (!decodeopcode(indexkind, dt_index, second, 0, 0, defbfallback, tstates, text)) {
            // A prefix before an opcode that does not use it: the prefix alone
            // is DEFB and the opcode is decoded on the next call.
            disassemblydata.seek(afterprefix);
            // Keeps only the prefix byte: DD 00 gives "DEFB 221" now and "NOP" on the next call.
            codebytes.resize(1);
            tstates = {};
            // With defbfallback off the prefix still counts as read, but the text is empty.
            text = defbfallback ? z80defbtext(codebytes, hexmode) : std::string();
        }
    } else if (!decodeopcode(0, dt_main, first, 0, 0, defbfallback, tstates, text) && defbfallback) {
        text = z80defbtext(codebytes, hexmode);
    }
    // With keepmarks off one trailing "*" is removed, so "SLL B*" is written "SLL B".
    if (!keepmarks && !text.empty() && text.back() == '*')
        text.pop_back();
    return true;
}
