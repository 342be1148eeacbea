// The decode tables of the disassembler. Each row maps the opcodes of one
// instruction, by the usual split of a Z80 opcode into x (bits 7-6), y (5-3),
// z (2-0), p (5-4) and q (bit 3), to an output text with up to three operand
// slots; the rows of a table are searched in order and the first match wins.
// The T-states come from the shared opcode timing table (z80opcodes.h), so the
// disassembler and the encoder always give the same counts. The disassembling
// itself is done by the assembler object (Tz80assembler::disassemble).
#pragma once

#include "assembler/z80opcodes.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

// The five tables, in the order in which the disassembler's prefix handling
// picks them (the numbers are the table argument of decodeopcode).
enum Tz80decodetable : int {
    dt_main = 0,    // unprefixed opcodes
    dt_index = 1,   // after DD or FD (written with IX; FD gives IY)
    dt_cb = 2,      // after CB
    dt_indexcb = 3, // after DD CB d or FD CB d
    dt_ed = 4,      // after ED
};

// Operand kinds of the slots.
enum Tz80operandkind : uint8_t {
    dk_none = 0,
    dk_calltarget = 1,   // 16-bit value, offered as a CALL target
    dk_jumptarget = 2,   // 16-bit value, offered as a JP target
    dk_dataword = 3,     // 16-bit value, offered as a data word
    dk_relative = 4,     // signed byte d, target = address + 2 + d
    dk_byte = 5,         // byte value
    dk_condition = 6,    // NZ Z NC C PO PE P M by y
    dk_jrcondition = 7,  // NZ Z NC C by y - 4
    dk_pair = 8,         // BC DE HL SP by p (HL becomes the index register)
    dk_pairaf = 9,       // BC DE HL AF by p (HL becomes the index register)
    dk_registery = 10,   // register by y, H and L become the index halves
    dk_registeryplain = 11, // register by y, never a half
    dk_registerz = 12,   // register by z, H and L become the index halves
    dk_registerzplain = 13, // register by z, never a half
    dk_bitnumber = 14,   // y in decimal
    dk_restart = 15,     // y * 8
    dk_interruptmode = 16, // y through the IM list
    dk_displacement = 17,  // signed byte read now
    dk_displacementread = 18, // the displacement read before the opcode (DD CB d op)
};

struct Tz80decode {
    const char* format; // "%s" for each operand; a trailing "*" marks an undocumented instruction
    uint8_t x;
    uint8_t yset; // bit n: y = n accepted; 0 = any
    uint8_t pset;
    uint8_t qset;
    uint8_t zset;
    uint8_t kinds[3];

    bool matches(uint8_t opcode) const;
};

// The rows of one table.
std::span<const Tz80decode> z80decodetable(int table);
// The opcode space whose timing belongs to a table.
Tz80opcodespace z80decodespace(int table);
// The first row of the table that matches the opcode, or nullptr.
const Tz80decode* findz80decode(int table, uint8_t opcode);

// "DEFB" with the bytes as the disassembler writes them: decimal, or in
// hexadecimal with upper-case digits, no leading zeros and a trailing "h".
std::string z80defbtext(const std::string& bytes, bool hexmode);
