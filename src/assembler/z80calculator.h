// The assembler's calculator: the expression calculator with an operand
// matcher on top. After an instruction's operand text has been evaluated with
// the register names reserved, the token list holds registers, separators,
// brackets, signs and values; the matchers walk it with a cursor and leave
// what they found in the operand fields below, from which the encoder builds
// the instruction's bytes. A matcher that succeeds moves the cursor past what
// it consumed; a range error inside a value is recorded in error and still
// counts as success, so that the form is chosen and the range is reported.
#pragma once

#include "assembler/asmerrors.h"
#include "assembler/calculator.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class Tz80assembler;
class Tz80calculator;
enum Tmarkkind : uint8_t; // z80assembler.h

// One per-mnemonic encoder: sets form to the instruction form it matched,
// leaves it at 0 when no pattern fits.
using Tz80encoder = void (Tz80calculator::*)(int32_t& form);

class Tz80calculator : public Tcalculator {
public:
    explicit Tz80calculator(Tz80assembler* owner);

    Tasmerror error = ae_ok;    // assembler error code of the operand being matched
    int32_t yoverride = 0;      // opcode bits 5-3 when the form leaves them open; 0 = none
    int32_t zoverride = 0;      // bits 2-0
    int32_t poverride = 0;      // bits 5-4 (register pair)
    int32_t immediatevalue = 0; // the last byte or word operand matched
    int32_t cursor = 0;         // index of the next token to match
    int32_t target = -1;        // address operand to report to OnMarkTarget; -1 = none
    uint8_t indexkind = 0;      // 0 none, 1 IX (DDh), 2 IY (FDh)
    Tmarkkind targetkind{};     // what target is to the label it hits (none: no target)
    std::string immediatebytes; // the bytes after the opcode
    int32_t displacement = 0;   // d of (IX+d) / (IY+d)
    bool displacementpresent = false;
    Tz80assembler* owner;       // its address is the instruction's address
    // Whether a text the quick way can read takes it (quickcalculation.cpp);
    // off, every calculation is made in full.
    bool quickway = true;
    size_t quicktaken = 0; // calculations that took it

    // Primitives.
    bool resetoperands();
    void seterror(Tasmerror code);
    bool matchname(const char* name);
    bool matchnamelist(std::initializer_list<const char*> names, int32_t& code);
    bool matchregister(int32_t& code);
    bool matchregisterhalf(int32_t& code, uint8_t& kind);
    bool matchpair(int32_t& code);
    bool matchpairaf(int32_t& code);
    bool matchcondition(int32_t& code);
    bool matchjrcondition(int32_t& code);
    // A condition up to the given code, "!" before it negating it.
    bool matchconditioncode(int32_t& code, int32_t highest);
    bool matchindexpair(int32_t& code, uint8_t& kind);
    bool matchindex(uint8_t& kind);
    // Takes the next token when it is of that kind.
    bool matchkind(uint8_t kind);
    bool matchcomma();
    bool matchopen();
    bool matchclose();
    bool matchvalue(int32_t& value, int32_t low, int32_t high, Tasmerror errorcode);
    bool matchbyte();
    bool matchword(Tmarkkind kind);
    bool matchrelative();
    bool matchdisplacement();
    bool combineindex(uint8_t first, uint8_t second);

    // Composite matchers.
    bool matchindexed();
    bool matchindexedzero();
    bool matchindexjump();
    bool matchhlindirect();
    bool matchaddress();
    bool matchindirect(const char* name);
    bool matchbitnumber();
    bool matchleading(const char* name);   // reset, the name, a separator
    bool matchleadingregister();            // reset, r into the y override, a separator
    bool matchleadingindex();               // reset, IX or IY into the index kind
    bool matchtrailing(const char* name);  // a separator, the name

    // The encoders, one per mnemonic with operands.
    void encodeld(int32_t& form);
    void encodeldi(int32_t& form);
    void encodeldd(int32_t& form);
    void encodepush(int32_t& form);
    void encodepop(int32_t& form);
    void encodeex(int32_t& form);
    void encodeadd(int32_t& form);
    void encodeadc(int32_t& form);
    void encodesub(int32_t& form);
    void encodesbc(int32_t& form);
    void encodeand(int32_t& form);
    void encodeor(int32_t& form);
    void encodexor(int32_t& form);
    void encodecp(int32_t& form);
    void encodeinc(int32_t& form);
    void encodedec(int32_t& form);
    void encodeim(int32_t& form);
    void encoderlc(int32_t& form);
    void encoderl(int32_t& form);
    void encoderrc(int32_t& form);
    void encoderr(int32_t& form);
    void encodesla(int32_t& form);
    void encodesll(int32_t& form);
    void encodesra(int32_t& form);
    void encodesrl(int32_t& form);
    void encodebit(int32_t& form);
    void encodeset(int32_t& form);
    void encoderes(int32_t& form);
    void encodejp(int32_t& form);
    void encodejr(int32_t& form);
    void encodedjnz(int32_t& form);
    void encodecall(int32_t& form);
    void encoderet(int32_t& form);
    void encoderst(int32_t& form);
    void encodein(int32_t& form);
    void encodeout(int32_t& form);

    // The bytes of a real form with the current operand fields; raises the
    // owner's OnMarkTarget for a target operand.
    void emitopcode(int32_t form, std::string& bytes);

protected:
    bool quickcalculate(const Toperatorlist& operators, std::string_view text, uint8_t& result) override;

private:
    // The quick way's steps: the tokens, label names already replaced by
    // their values; one name after a "." of a joined name; the "."-joined
    // names after one; the value of the name read; whether an operator is
    // one it applies; the brackets and operators of a range.
    bool quicktokens(const Toperatorlist& operators, std::string_view text, int32_t floor);
    bool quickcomponent(const Toperatorlist& operators, std::string_view& text);
    bool quickqualifiers(const Toperatorlist& operators, std::string_view& text);
    bool quickvalue();
    static bool quickinfix(const Toperator* op, int32_t floor);
    bool quickrange(const Trange& range, int& removed, int depth, int32_t floor);
    std::string quickname_; // the label name being read
    Ttoken quickprobe_;     // a value: the token before a joining "."

    const Ttoken* current() const { return gettoken(cursor); }
    bool atend() const { return cursor >= count(); }
    // Resets, runs the pattern and accepts it only when it used every token.
    template <typename Tpattern> bool attempt(Tpattern pattern);
    void encodealu(int32_t& form, int32_t registerform, int32_t immediateform, bool leadinga);
    void encodeincdec(int32_t& form, int32_t registerform, int32_t pairform);
    void encodeshift(int32_t& form, int32_t shiftform, int32_t pseudobase);
    void encodebitop(int32_t& form, int32_t bitform, bool copyforms);
    void encodeblockpseudo(int32_t& form, bool increment);
};
