// The timing of every Z80 opcode, one row per opcode in each of the five opcode
// spaces (unprefixed, CB, ED, DD/FD, DD CB d/FD CB d). The encoder and the
// disassembler both take their T-states from here, so the counts they give can
// never disagree. Counts are those of Zilog's Z80 CPU User Manual (UM0080); the
// undocumented opcodes (index halves, SLL, the DDCB forms that copy to a
// register, the ED mirrors of NEG, RETN, IM and NOP, IN F,(C), OUT (C),0) take the
// counts of Sean Young's "The Undocumented Z80 Documented" (version 0.91).
#pragma once

#include <cstdint>
#include <string_view>

enum Tz80opcodespace : uint8_t {
    os_main,     // unprefixed
    os_cb,       // after CB
    os_ed,       // after ED
    os_index,    // after DD or FD (the same timing for IX and IY)
    os_indexcb,  // after DD CB d or FD CB d
};

// normal: the count of the instruction, or when it has two outcomes the count
// of the one without the jump, call, return or repetition; alternative: the
// count of the other outcome, 0 when there is none. normal 0 marks an opcode
// that starts no instruction of that space (DD 00, ED 00, ...).
struct Tz80timing {
    uint8_t normal = 0;
    uint8_t alternative = 0;
    bool valid() const { return normal != 0; }
};

Tz80timing z80opcodetiming(Tz80opcodespace space, uint8_t opcode);

// The timing of the instruction whose bytes begin the text: prefixes, the
// displacement of DD CB d op and the opcode are read; the operands are not
// needed. Answers an invalid timing when the bytes are too short or name no
// instruction.
Tz80timing z80instructiontiming(std::string_view bytes);
