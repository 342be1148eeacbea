// The assembler's calculator: the expression calculator with an operand
// matcher on top. After an instruction's operand text has been evaluated with
// the register names reserved, the token list holds registers, separators,
// brackets, signs and values; the matchers walk it with a cursor and leave
// what they found in the operand fields below, from which the encoder builds
// the instruction's bytes.
#pragma once

#include "assembler/calculator.h"

#include <cstdint>
#include <string>

class Tz80assembler;
class Tz80calculator;

// One per-mnemonic encoder: sets form to the instruction form it matched,
// leaves it at 0 when no pattern fits.
using Tz80encoder = void (Tz80calculator::*)(int32_t& form);

class Tz80calculator : public Tcalculator {
public:
    explicit Tz80calculator(Tz80assembler* owner) : owner(owner) {}

    uint8_t error = 0;          // assembler error code of the operand being matched
    int32_t yoverride = 0;      // opcode bits 5-3 when the form leaves them open; 0 = none
    int32_t zoverride = 0;      // bits 2-0
    int32_t poverride = 0;      // bits 5-4 (register pair)
    int32_t immediatevalue = 0; // the last byte or word operand matched
    int32_t cursor = 0;         // index of the next token to match
    int32_t target = -1;        // address operand to report to OnMarkTarget; -1 = none
    uint8_t indexkind = 0;      // 0 none, 1 IX (DDh), 2 IY (FDh)
    uint8_t targetkind = 0;     // 0 none, 1 data word, 2 CALL target, 3 jump target
    std::string immediatebytes; // the bytes after the opcode
    int32_t displacement = 0;   // d of (IX+d) / (IY+d)
    bool displacementpresent = false;
    Tz80assembler* owner;       // its address is the instruction's address
};
