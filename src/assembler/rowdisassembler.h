// Machine code turned into source rows as the editor shows them: one
// instruction a row, the DEFB fallback on, label names as the disassembler's
// label mode gives them. Every row's text is assembled again at its address:
// a text that would not give the row's own bytes back (a mirror opcode, an
// undocumented form, the ED forms of LD HL,(nn) and LD (nn),HL) is written as
// DEFB of the bytes with the text as the row's comment, so that a block
// opened, edited and assembled again keeps every byte where it was.
#pragma once

#include "assembler/listassembler.h"

#include <string>

class Tz80rowdisassembler {
public:
    // The disassembler with its data, address, label table, hexadecimal
    // mode and label mode set; the rows are checked against the same table.
    explicit Tz80rowdisassembler(Tz80listassembler& disassembler);

    // The next row; false at the end of the data. The row's bytes are the
    // disassembler's codebytes; the caller then advances its address.
    bool next(std::string& text, Ttstatepair& tstates, std::string& comment);

private:
    // Whether the text assembles to exactly these bytes at that address.
    bool reassemblesto(const std::string& text, const std::string& bytes, int32_t address);

    Tz80listassembler& disassembler_;
    Tz80listassembler checker_;
};
