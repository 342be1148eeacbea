// The operand matchers and the per-mnemonic encoders of the assembler's
// calculator. Each encoder looks at the number of tokens the operand text
// evaluated to and tries that count's patterns in a fixed order; the first
// pattern that fits and uses every token decides the instruction form.
#include "assembler/z80calculator.h"

#include "assembler/z80assembler.h"
#include "assembler/z80encoder.h"

#include <cmath>

namespace {

// Whether an operator has that name; the names asked are upper case, so
// the operator's upper-case name answers in any letter case.
bool named(const Toperator* op, const char* name)
{
    // Walks the operator's upper-case name against the asked name one character at a time. A
    // mismatch, or the asked name ending first, answers false. Equality is true only when both
    // names end at the same position, so "IX" never matches "IXH" and "IXH" never matches "IX".
    const std::string& upper = op->uppername();
    size_t i = 0;
    for (; i < upper.size(); ++i)
        if (name[i] == 0 || upper[i] != name[i])
            return false;
    return name[i] == 0;
}

// One named operand of a lookup table: the spelling, the code that goes into an opcode field, and
// the index kind, which is 0 for plain names, 1 for the IX halves and pair and 2 for the IY ones.
struct Tnamedcode {
    const char* name;
    int32_t code;
    uint8_t kind; // index kind for the halves and index pairs
};

// Register codes as they go into the y and z fields. Code 6 is left out because the encoders give
// that slot to (HL), (IX+d) and (IY+d) through SETY(6) and SETZ(6).
const Tnamedcode registers[] = {{"B", 0, 0}, {"C", 1, 0}, {"D", 2, 0}, {"E", 3, 0},
                                {"H", 4, 0}, {"L", 5, 0}, {"A", 7, 0}};

// 8-bit operands where an index half may stand. H and L are absent, so a pattern built on this
// table never pairs H or L with an index half. Each half has several accepted spellings, and all
// of them carry codes 4 and 5 together with their index kind.
const Tnamedcode registerhalves[] = {
    {"B", 0, 0},   {"C", 1, 0},   {"D", 2, 0},   {"E", 3, 0},   {"A", 7, 0},   {"IXH", 4, 1},
    {"IXL", 5, 1}, {"IYH", 4, 2}, {"IYL", 5, 2}, {"XH", 4, 1},  {"HX", 4, 1},  {"XL", 5, 1},
    {"LX", 5, 1},  {"YH", 4, 2},  {"HY", 4, 2},  {"YL", 5, 2},  {"LY", 5, 2},
};

// Pair codes for the p field. The AF table puts AF in the slot that SP takes elsewhere, for PUSH
// and POP.
const Tnamedcode pairs[] = {{"BC", 0, 0}, {"DE", 1, 0}, {"HL", 2, 0}, {"SP", 3, 0}};
const Tnamedcode pairsaf[] = {{"BC", 0, 0}, {"DE", 1, 0}, {"HL", 2, 0}, {"AF", 3, 0}};
// Pairs that may follow ADD IX or ADD IY. HL is absent, and IX and IY take code 2 with their kind,
// so combineindex can reject a mixed pair such as IX with IY.
const Tnamedcode indexpairs[] = {{"BC", 0, 0}, {"DE", 1, 0}, {"SP", 3, 0}, {"IX", 2, 1}, {"IY", 2, 2}};
// Condition codes 0 to 7. Each condition and its opposite differ only in the lowest bit (NZ 0 and
// Z 1, PO 4 and PE 5), and matchconditioncode relies on that to negate.
const Tnamedcode conditions[] = {{"NZ", 0, 0}, {"Z", 1, 0},  {"NC", 2, 0}, {"C", 3, 0},
                                 {"PO", 4, 0}, {"PE", 5, 0}, {"P", 6, 0},  {"M", 7, 0}};

// The position of the register code in the order A B C D E H L of the LDI
// and LDD pseudo forms.
int32_t blockregisterindex(int32_t code) { return code == 7 ? 0 : code + 1; }

} // namespace

// --- primitives -----------------------------------------------------------------

bool Tz80calculator::resetoperands()
{
    // Clears every field that a pattern may set, including a range error raised by an earlier
    // failed attempt. It also sets the cursor back to the first token, so each attempt reads the
    // operands from the start. It returns true so that it can stand inside a pattern's && chain.
    error = ae_ok;
    yoverride = zoverride = poverride = 0;
    indexkind = 0;
    targetkind = tm_none;
    // -1 stands for no address operand to mark.
    target = -1;
    immediatebytes.clear();
    immediatevalue = 0;
    displacement = 0;
    displacementpresent = false;
    cursor = 0;
    return true;
}

void Tz80calculator::seterror(Tasmerror code) { error = code; }

// A pattern fits only when its whole chain succeeds and leaves no token unread. For that reason
// "A,B" never matches a pattern that reads just "A". The error field of a fitting attempt
// survives, so a value that is out of range still chooses the form and then reports its error.
template <typename Tpattern> bool Tz80calculator::attempt(Tpattern pattern)
{
    resetoperands();
    return pattern() && atend();
}

// Register and condition names arrive as operator tokens, so any other token kind never matches.
// The cursor moves only on success.
bool Tz80calculator::matchname(const char* name)
{
    const Ttoken* token = current();
    if (!token || token->kind() != tk_operator || !named(token->getoperator(), name))
        return false;
    ++cursor;
    return true;
}

// The code is the position of the matched name in the list. For example, {"BC","DE","HL"} with HL
// answers 2.
bool Tz80calculator::matchnamelist(std::initializer_list<const char*> names, int32_t& code)
{
    const Ttoken* token = current();
    if (!token || token->kind() != tk_operator)
        return false;
    int32_t found = -1, position = 0;
    for (const char* name : names) {
        if (named(token->getoperator(), name))
            found = position;
        ++position;
    }
    if (found < 0)
        return false;
    code = found;
    ++cursor;
    return true;
}

namespace {
// Looks the token up in the table without moving the cursor. The first entry in table order that
// matches wins.
template <size_t N>
const Tnamedcode* findnamed(const Ttoken* token, const Tnamedcode (&table)[N])
{
    if (!token || token->kind() != tk_operator)
        return nullptr;
    for (const Tnamedcode& entry : table)
        if (named(token->getoperator(), entry.name))
            return &entry;
    return nullptr;
}
} // namespace

namespace {
// The entry named by the token at the cursor, which then moves past it.
template <size_t N>
const Tnamedcode* takenamed(const Ttoken* token, int32_t& cursor, const Tnamedcode (&table)[N])
{
    // The same lookup, except that the cursor moves past the token when it is found.
    const Tnamedcode* entry = findnamed(token, table);
    if (entry)
        ++cursor;
    return entry;
}
} // namespace

bool Tz80calculator::matchregister(int32_t& code)
{
    const Tnamedcode* entry = takenamed(current(), cursor, registers);
    if (entry)
        code = entry->code;
    return entry != nullptr;
}

bool Tz80calculator::matchregisterhalf(int32_t& code, uint8_t& kind)
{
    const Tnamedcode* entry = takenamed(current(), cursor, registerhalves);
    if (entry) {
        code = entry->code;
        kind = entry->kind;
    }
    return entry != nullptr;
}

bool Tz80calculator::matchpair(int32_t& code)
{
    const Tnamedcode* entry = takenamed(current(), cursor, pairs);
    if (entry)
        code = entry->code;
    return entry != nullptr;
}

bool Tz80calculator::matchpairaf(int32_t& code)
{
    const Tnamedcode* entry = takenamed(current(), cursor, pairsaf);
    if (entry)
        code = entry->code;
    return entry != nullptr;
}

// An optional "!" before the condition negates it by flipping the low bit. For example, "!Z" gives
// 1^1 = 0, which is NZ, and "!PE" gives 4, which is PO. The highest code is checked before the
// negation. Because opposite conditions share all bits but the lowest, a negated code stays within
// the same limit. On failure the cursor goes back, so a "!" that was read is given back.
bool Tz80calculator::matchconditioncode(int32_t& code, int32_t highest)
{
    const int32_t start = cursor;
    const bool negate = matchname("!");
    const Tnamedcode* entry = findnamed(current(), conditions);
    if (!entry || entry->code > highest) {
        cursor = start;
        return false;
    }
    code = negate ? entry->code ^ 1 : entry->code;
    ++cursor;
    return true;
}

bool Tz80calculator::matchcondition(int32_t& code)
{
    return matchconditioncode(code, 7);
}

// JR only knows NZ, Z, NC and C, so the highest allowed code is 3. The y field of JR cc is the
// condition plus 4; for example, JR NC gives 2 + 4 = 6.
bool Tz80calculator::matchjrcondition(int32_t& code)
{
    if (!matchconditioncode(code, 3))
        return false;
    code += 4;
    return true;
}

bool Tz80calculator::matchindexpair(int32_t& code, uint8_t& kind)
{
    const Tnamedcode* entry = takenamed(current(), cursor, indexpairs);
    if (entry) {
        code = entry->code;
        kind = entry->kind;
    }
    return entry != nullptr;
}

// Kind 1 stands for IX and kind 2 for IY. The same values appear in indexkind and in the tables'
// kind column.
bool Tz80calculator::matchindex(uint8_t& kind)
{
    if (matchname("IX"))
        kind = 1;
    else if (matchname("IY"))
        kind = 2;
    else
        return false;
    return true;
}

// Succeeds only when the token at the cursor has exactly that token kind, and then moves past it.
bool Tz80calculator::matchkind(uint8_t kind)
{
    const Ttoken* token = current();
    if (!token || token->kind() != kind)
        return false;
    ++cursor;
    return true;
}

bool Tz80calculator::matchcomma() { return matchkind(tk_separator); }
bool Tz80calculator::matchopen() { return matchkind(tk_open); }
bool Tz80calculator::matchclose() { return matchkind(tk_close); }

// Answers true for any value token, even one that is out of range. A range failure only records
// errorcode and consumes the token, so the pattern still fits and the instruction form is still
// chosen. Only a token that is not a value answers false, and it leaves the cursor unmoved.
bool Tz80calculator::matchvalue(int32_t& value, int32_t low, int32_t high, Tasmerror errorcode)
{
    const Ttoken* token = current();
    if (!token)
        return false;
    value = 0;
    switch (token->kind()) {
    case tk_integer:
        // Integers keep just their low 32 bits, read as a signed number.
        value = static_cast<int32_t>(static_cast<uint32_t>(token->integervalue() & 0xFFFFFFFF));
        break;
    case tk_float: {
        const long double f = token->getfloat();
        // The negated comparison also catches a NaN, which fails both bounds.
        if (!(f >= -32768 && f <= 65535)) {
            seterror(errorcode);
            ++cursor;
            return true;
        }
        value = static_cast<int32_t>(std::nearbyint(f)); // halves to the even neighbour
        break;
    }
    case tk_string: {
        const std::string& text = token->gettext();
        // A one-character string is its character code. A two-character string puts the first
        // character in the low byte and the second in the high byte. Any other length, including
        // empty, is a range error.
        if (text.size() == 1)
            value = static_cast<uint8_t>(text[0]);
        else if (text.size() == 2)
            value = static_cast<uint8_t>(text[0]) + 256 * static_cast<uint8_t>(text[1]);
        else {
            seterror(errorcode);
            ++cursor;
            return true;
        }
        break;
    }
    default:
        return false;
    }
    // Floats that pass the first check and strings of one or two characters still have to fit the
    // range the caller asked for.
    if (value < low || value > high)
        seterror(errorcode);
    ++cursor;
    return true;
}

// Accepts -128 to 255, so both signed and unsigned bytes pass. Only the low 8 bits are stored; for
// example, -1 becomes 0FFh.
bool Tz80calculator::matchbyte()
{
    int32_t value = 0;
    if (!matchvalue(value, -128, 255, ae_byterange))
        return false;
    immediatebytes = std::string(1, static_cast<char>(value & 0xFF));
    immediatevalue = value;
    return true;
}

// Stores the word low byte first; for example, -2 becomes FE FF. The value also becomes the
// target, with the caller's mark kind, so the owner can note what the operand points at.
bool Tz80calculator::matchword(Tmarkkind kind)
{
    int32_t value = 0;
    if (!matchvalue(value, -32768, 65535, ae_wordrange))
        return false;
    immediatebytes.clear();
    immediatebytes += static_cast<char>(value & 0xFF);
    immediatebytes += static_cast<char>((value >> 8) & 0xFF);
    target = value;
    immediatevalue = value;
    targetkind = kind;
    return true;
}

// The operand is an absolute target, and the stored byte is its distance from the end of the
// two-byte instruction. For example, JR 8010h at 8000h gives 8010h - 8002h = 14, stored as 0Eh.
bool Tz80calculator::matchrelative()
{
    int32_t value = 0;
    // The error is noted before matchvalue, so that a range error raised by this operand can be
    // told apart from one raised by an earlier operand.
    const uint8_t before = error;
    if (!matchvalue(value, -32768, 65535, ae_wordrange))
        return false;
    if (error != before) {
        // An operand that is out of the word range still yields one zero byte, so the instruction
        // keeps its length of two bytes.
        immediatebytes = std::string(1, '\0');
        return true;
    }
    // The target is taken as written, not reduced modulo 65536: a jump
    // whose offset fits only across the top of memory (JR 5 at FFF0h) is
    // out of range. A negative target stands below 0000h (DJNZ $-126 at
    // 0040h), as the disassembler writes it.
    if (owner)
        owner->addressread = true;
    // Without an owner the distance is measured from address 0.
    const int64_t from = (owner ? int64_t(owner->address) : 0) + 2;
    const int64_t offset = int64_t(value) - from;
    if (offset >= -128 && offset <= 127) {
        immediatebytes = std::string(1, static_cast<char>(offset & 0xFF));
        target = value;
        targetkind = tm_jump;
    } else {
        // When the distance does not fit in -128..127, the instruction still gets a zero byte,
        // ae_relativejump is set, and no target is recorded.
        immediatebytes = std::string(1, '\0');
        seterror(ae_relativejump);
    }
    return true;
}

// A displacement needs an explicit sign token. The negative side allows 128 so that (IX-128) fits,
// while the positive side stops at 127. On failure the cursor goes back to before the sign. "(IX)"
// without any displacement is left to matchindexedzero.
bool Tz80calculator::matchdisplacement()
{
    const int32_t start = cursor;
    bool negative = false;
    if (matchname("-"))
        negative = true;
    else if (!matchname("+"))
        return false;
    int32_t value = 0;
    if (!matchvalue(value, 0, negative ? 128 : 127, ae_displacementrange)) {
        cursor = start;
        return false;
    }
    // When matchvalue recorded a range error, the value is stored anyway, and the error stays to
    // be reported.
    displacement = negative ? -value : value;
    displacementpresent = true;
    return true;
}

// Decides the one index prefix an instruction may carry. Two plain kinds answer false, because the
// plain-register patterns earlier in the list already cover them. IX mixed with IY also answers
// false. For example, LD IXH,B gives the kinds 1 and 0, so indexkind becomes 1.
bool Tz80calculator::combineindex(uint8_t first, uint8_t second)
{
    if (first == 0 && second == 0)
        return false;
    if (first != 0 && second != 0 && first != second)
        return false;
    indexkind = first ? first : second;
    return true;
}

// --- composite matchers ---------------------------------------------------------

bool Tz80calculator::matchindexed()
{
    // Reads the five tokens "(", IX or IY, a sign, a value and ")". That is why LD A,(IX+5) has
    // seven tokens where LD A,B has three.
    uint8_t kind = 0;
    if (!(matchopen() && matchindex(kind) && matchdisplacement() && matchclose()))
        return false;
    indexkind = kind;
    return true;
}

// Treats "(IX)" as "(IX+0)". It marks a displacement of 0 as present, exactly as if "+0" had been
// written. This takes three tokens, so such forms sit in the same count as (HL).
bool Tz80calculator::matchindexedzero()
{
    uint8_t kind = 0;
    if (!(matchopen() && matchindex(kind) && matchclose()))
        return false;
    indexkind = kind;
    displacement = 0;
    displacementpresent = true;
    return true;
}

// JP (IX) takes no displacement, so nothing is marked as present here.
bool Tz80calculator::matchindexjump()
{
    uint8_t kind = 0;
    if (!(matchopen() && matchindex(kind) && matchclose()))
        return false;
    indexkind = kind;
    return true;
}

bool Tz80calculator::matchhlindirect() { return matchopen() && matchname("HL") && matchclose(); }

// "(nn)" is a memory operand, and its word is marked as a data word target.
bool Tz80calculator::matchaddress() { return matchopen() && matchword(tm_dataword) && matchclose(); }

bool Tz80calculator::matchindirect(const char* name) { return matchopen() && matchname(name) && matchclose(); }

// Starts the BIT, SET and RES patterns. It clears the state itself, puts the bit number into the y
// field and requires the comma that follows the number.
bool Tz80calculator::matchbitnumber()
{
    resetoperands();
    int32_t value = 0;
    if (!matchvalue(value, 0, 7, ae_bitnumber))
        return false;
    yoverride = value & 7;
    return matchcomma();
}

// Reads a fixed leading name and its comma from a fresh state.
bool Tz80calculator::matchleading(const char* name)
{
    resetoperands();
    return matchname(name) && matchcomma();
}

// Reads a leading register and its comma, keeping the register's code in the y field.
bool Tz80calculator::matchleadingregister()
{
    resetoperands();
    int32_t code = 0;
    if (!matchregister(code))
        return false;
    yoverride = code;
    return matchcomma();
}

// Reads a leading IX or IY and takes its kind as the prefix, with no comma after it.
bool Tz80calculator::matchleadingindex()
{
    resetoperands();
    uint8_t kind = 0;
    if (!matchindex(kind))
        return false;
    indexkind = kind;
    return true;
}

// Reads ", name", the operand that closes a pattern.
bool Tz80calculator::matchtrailing(const char* name) { return matchcomma() && matchname(name); }

// --- encoders -------------------------------------------------------------------

// Helpers inside the patterns: each stores a field and lets the pattern go on.
#define SETY(v) (yoverride = (v), true)
// Each field setter is a comma expression that answers true. It is placed after the matches it
// depends on, so it runs only once those have succeeded.
#define SETZ(v) (zoverride = (v), true)
#define SETP(v) (poverride = (v), true)
#define SETI(v) (indexkind = (v), true)
// Wraps the pattern in a lambda so that attempt can reset the state before the pattern is
// evaluated. The first pattern that fits sets the form and returns from the encoder, so the
// earlier lines of each case take precedence. When nothing fits, the form is left untouched.
#define TRY(pattern, result)                                                                                      \
    if (attempt([&] { return (pattern); })) {                                                                     \
        form = (result);                                                                                          \
        return;                                                                                                   \
    }

void Tz80calculator::encodeld(int32_t& form)
{
    int32_t a = 0, b = 0;
    uint8_t ka = 0, kb = 0;
    switch (count()) {
    case 3:
        // The plain-register pattern comes before the index-half pattern. As a result, LD B,C
        // never reaches combineindex, which would reject two plain kinds anyway.
        TRY(matchregister(a) && matchcomma() && matchregister(b) && SETY(a) && SETZ(b), fm_ldrr);
        TRY(matchregisterhalf(a, ka) && matchcomma() && matchregisterhalf(b, kb) && combineindex(ka, kb) &&
                SETY(a) && SETZ(b),
            fm_ldrr);
        TRY(matchregister(a) && matchcomma() && matchbyte() && SETY(a), fm_ldrn);
        // LD IXH,n needs a real index half; B, C, D, E and A are left to the plain pattern above.
        TRY(matchregisterhalf(a, ka) && ka != 0 && SETI(ka) && matchcomma() && matchbyte() && SETY(a), fm_ldrn);
        TRY(matchpair(a) && matchcomma() && matchword(tm_dataword) && SETP(a), fm_ldrrnn);
        // LD IX,nn reuses the LD HL,nn form: the p field is 2, the HL slot, and the index prefix
        // is set.
        TRY(matchindex(ka) && SETI(ka) && matchcomma() && matchword(tm_dataword) && SETP(2), fm_ldrrnn);
        TRY(matchname("SP") && matchtrailing("HL"), fm_ldsphl);
        // LD SP,IX reuses the LD SP,HL form with the index prefix.
        TRY(matchname("SP") && matchcomma() && matchindex(ka) && SETI(ka), fm_ldsphl);
        TRY(matchname("A") && matchtrailing("I"), fm_ldai);
        TRY(matchname("A") && matchtrailing("R"), fm_ldar);
        TRY(matchname("I") && matchtrailing("A"), fm_ldia);
        TRY(matchname("R") && matchtrailing("A"), fm_ldra);
        // The pair-to-pair pseudo forms are numbered as 4 × destination + source. For example, LD
        // DE,HL gives 4·1 + 2 = 6. An index register as the source takes slot 3, so LD BC,IX gives
        // 3.
        TRY(matchnamelist({"BC", "DE", "HL"}, a) && matchcomma() && matchnamelist({"BC", "DE", "HL"}, b),
            fm_pseudo + ps_ldpair + 4 * a + b);
        TRY(matchnamelist({"BC", "DE", "HL"}, a) && matchcomma() && matchindex(kb) && SETI(kb),
            fm_pseudo + ps_ldpair + 4 * a + 3);
        TRY(matchindex(ka) && SETI(ka) && matchcomma() && matchnamelist({"BC", "DE", "HL"}, b),
            fm_pseudo + ps_ldindexpair + b);
        // Copying an index register to itself needs the same register on both sides; IX to IY and
        // IY to IX have their own forms below.
        TRY(matchindex(ka) && matchcomma() && matchindex(kb) && ka == kb && SETI(ka), fm_pseudo + ps_ldindexsame);
        TRY(matchname("IX") && matchtrailing("IY"), fm_pseudo + ps_ldixiy);
        TRY(matchname("IY") && matchtrailing("IX"), fm_pseudo + ps_ldiyix);
        break;
    case 5:
        TRY(matchregister(a) && matchcomma() && matchhlindirect() && SETY(a) && SETZ(6), fm_ldrr);
        TRY(matchhlindirect() && matchcomma() && matchregister(b) && SETY(6) && SETZ(b), fm_ldrr);
        TRY(matchhlindirect() && matchcomma() && matchbyte() && SETY(6), fm_ldrn);
        TRY(matchname("A") && matchcomma() && matchindirect("BC"), fm_ldabc);
        TRY(matchname("A") && matchcomma() && matchindirect("DE"), fm_ldade);
        TRY(matchname("A") && matchcomma() && matchaddress(), fm_ldann);
        // The HL pattern comes before the general pair pattern, which would also match HL. This
        // way LD HL,(nn) gets the form kept for HL and never the one for the other pairs.
        TRY(matchname("HL") && matchcomma() && matchaddress(), fm_ldhlnn);
        TRY(matchpair(a) && matchcomma() && matchaddress() && SETP(a), fm_ldrrnnind);
        // LD IX,(nn) and LD (nn),IX reuse the HL forms with the index prefix.
        TRY(matchindex(ka) && SETI(ka) && matchcomma() && matchaddress(), fm_ldhlnn);
        // For the same reason, (nn),HL is tried before the general (nn),rr pattern.
        TRY(matchaddress() && matchtrailing("HL"), fm_ldnnhl);
        TRY(matchaddress() && matchcomma() && matchpair(a) && SETP(a), fm_ldnnrr);
        TRY(matchaddress() && matchcomma() && matchindex(ka) && SETI(ka), fm_ldnnhl);
        TRY(matchindirect("BC") && matchtrailing("A"), fm_ldbca);
        TRY(matchindirect("DE") && matchtrailing("A"), fm_lddea);
        TRY(matchaddress() && matchtrailing("A"), fm_ldnna);
        TRY(matchnamelist({"BC", "DE"}, a) && matchcomma() && matchhlindirect(), fm_pseudo + ps_ldpairhl + a);
        TRY(matchhlindirect() && matchcomma() && matchnamelist({"BC", "DE"}, b), fm_pseudo + ps_ldhlpair + b);
        // "(IX)" without a displacement takes the same forms as (IX+d), with code 6 in the field
        // for the memory operand.
        TRY(matchregister(a) && matchcomma() && matchindexedzero() && SETY(a) && SETZ(6), fm_ldrr);
        TRY(matchindexedzero() && matchcomma() && matchregister(b) && SETY(6) && SETZ(b), fm_ldrr);
        TRY(matchindexedzero() && matchcomma() && matchbyte() && SETY(6), fm_ldrn);
        TRY(matchnamelist({"BC", "DE", "HL"}, a) && matchcomma() && matchindexedzero(),
            fm_pseudo + ps_ldpairindex + a);
        TRY(matchindexedzero() && matchcomma() && matchnamelist({"BC", "DE", "HL"}, b),
            fm_pseudo + ps_ldindexpair2 + b);
        break;
    case 7:
        // The seven-token cases are the ones where (IX+d) or (IY+d) appears with an explicit
        // displacement.
        TRY(matchregister(a) && matchcomma() && matchindexed() && SETY(a) && SETZ(6), fm_ldrr);
        TRY(matchindexed() && matchcomma() && matchregister(b) && SETY(6) && SETZ(b), fm_ldrr);
        TRY(matchindexed() && matchcomma() && matchbyte() && SETY(6), fm_ldrn);
        TRY(matchnamelist({"BC", "DE", "HL"}, a) && matchcomma() && matchindexed(), fm_pseudo + ps_ldpairindex + a);
        TRY(matchindexed() && matchcomma() && matchnamelist({"BC", "DE", "HL"}, b),
            fm_pseudo + ps_ldindexpair2 + b);
        break;
    }
}

void Tz80calculator::encodeblockpseudo(int32_t& form, bool increment)
{
    // The offsets pb_* pick a form within the LDI family or within the LDD family; the choice
    // between the two families is made by base.
    const int32_t base = fm_pseudo + (increment ? ps_ldi : ps_ldd);
    int32_t a = 0, b = 0;
    switch (count()) {
    case 0:
        // LDI and LDD without operands are the plain block instructions.
        TRY(true, increment ? fm_ldi : fm_ldd);
        break;
    case 5:
        if (increment) {
            // The pair forms exist only for LDI, so the patterns for LDD skip them.
            TRY(matchnamelist({"BC", "DE"}, a) && matchcomma() && matchhlindirect(), fm_pseudo + ps_ldipairhl + a);
            TRY(matchhlindirect() && matchcomma() && matchnamelist({"BC", "DE"}, b), fm_pseudo + ps_ldihlpair + b);
            TRY(matchnamelist({"BC", "DE", "HL"}, a) && matchcomma() && matchindexedzero(),
                fm_pseudo + ps_ldipairindex + a);
            TRY(matchindexedzero() && matchcomma() && matchnamelist({"BC", "DE", "HL"}, b),
                fm_pseudo + ps_ldiindexpair + b);
        }
        TRY(matchname("A") && matchcomma() && matchindirect("BC"), base + pb_abc);
        TRY(matchname("A") && matchcomma() && matchindirect("DE"), base + pb_ade);
        // Register forms add the register's position in the order A B C D E H L. For example, LDI
        // A,(HL) adds 0 and LDI E,(HL) adds 4.
        TRY(matchregister(a) && matchcomma() && matchhlindirect(), base + pb_rhl + blockregisterindex(a));
        TRY(matchregister(a) && matchcomma() && matchindexedzero(), base + pb_rindex + blockregisterindex(a));
        TRY(matchindirect("BC") && matchtrailing("A"), base + pb_bca);
        TRY(matchindirect("DE") && matchtrailing("A"), base + pb_dea);
        TRY(matchhlindirect() && matchcomma() && matchregister(b), base + pb_hlr + blockregisterindex(b));
        TRY(matchindexedzero() && matchcomma() && matchregister(b), base + pb_indexr + blockregisterindex(b));
        TRY(matchhlindirect() && matchcomma() && matchbyte(), base + pb_hln);
        TRY(matchindexedzero() && matchcomma() && matchbyte(), base + pb_indexn);
        break;
    case 7:
        if (increment) {
            TRY(matchnamelist({"BC", "DE", "HL"}, a) && matchcomma() && matchindexed(),
                fm_pseudo + ps_ldipairindex + a);
            TRY(matchindexed() && matchcomma() && matchnamelist({"BC", "DE", "HL"}, b),
                fm_pseudo + ps_ldiindexpair + b);
        }
        TRY(matchregister(a) && matchcomma() && matchindexed(), base + pb_rindex + blockregisterindex(a));
        TRY(matchindexed() && matchcomma() && matchregister(b), base + pb_indexr + blockregisterindex(b));
        TRY(matchindexed() && matchcomma() && matchbyte(), base + pb_indexn);
        break;
    }
}

void Tz80calculator::encodeldi(int32_t& form) { encodeblockpseudo(form, true); }
void Tz80calculator::encodeldd(int32_t& form) { encodeblockpseudo(form, false); }

// PUSH and POP take one token. AF is code 3, and IX or IY use code 2, the HL slot, with the
// prefix.
void Tz80calculator::encodepush(int32_t& form)
{
    int32_t a = 0;
    uint8_t k = 0;
    if (count() != 1)
        return;
    TRY(matchpairaf(a) && SETP(a), fm_push);
    TRY(matchindex(k) && SETI(k) && SETP(2), fm_push);
}

void Tz80calculator::encodepop(int32_t& form)
{
    int32_t a = 0;
    uint8_t k = 0;
    if (count() != 1)
        return;
    TRY(matchpairaf(a) && SETP(a), fm_pop);
    TRY(matchindex(k) && SETI(k) && SETP(2), fm_pop);
}

void Tz80calculator::encodeex(int32_t& form)
{
    uint8_t k = 0;
    switch (count()) {
    // "EX AF" alone is accepted as the same instruction as EX AF,AF'.
    case 1: TRY(matchname("AF"), fm_exafaf); break;
    case 3:
        TRY(matchname("DE") && matchtrailing("HL"), fm_exdehl);
        TRY(matchname("AF") && matchtrailing("AF"), fm_exafaf);
        break;
    // The four-token form takes one more operator token after the second AF.
    case 4: TRY(matchname("AF") && matchtrailing("AF") && matchname("\xB4"), fm_exafaf); break;
    case 5:
        TRY(matchindirect("SP") && matchtrailing("HL"), fm_exsphl);
        // EX (SP),IX reuses the (SP),HL form with the index prefix.
        TRY(matchindirect("SP") && matchcomma() && matchindex(k) && SETI(k), fm_exsphl);
        break;
    }
}

// Shares one set of counts between the instructions written with a leading "A," and those without
// it. With leadinga, two tokens are taken off the count, and lead() then requires "A,". For
// example, ADD A,B has three tokens, so n is 1. ADD B gives n = -1 and matches no case.
void Tz80calculator::encodealu(int32_t& form, int32_t registerform, int32_t immediateform, bool leadinga)
{
    int32_t a = 0;
    uint8_t k = 0;
    const int n = count() - (leadinga ? 2 : 0);
    // With leadinga the patterns begin with "A,".
    auto lead = [&] { return !leadinga || (matchname("A") && matchcomma()); };
    switch (n) {
    case 1:
        TRY(lead() && matchregister(a) && SETZ(a), registerform);
        // Only a real index half is accepted here, because the plain registers were already tried.
        TRY(lead() && matchregisterhalf(a, k) && k != 0 && SETI(k) && SETZ(a), registerform);
        TRY(lead() && matchbyte(), immediateform);
        break;
    case 3:
        // "(HL)" and "(IX)" both leave n at 3, and both put code 6 into the z field.
        TRY(lead() && matchhlindirect() && SETZ(6), registerform);
        TRY(lead() && matchindexedzero() && SETZ(6), registerform);
        break;
    case 5: TRY(lead() && matchindexed() && SETZ(6), registerform); break;
    }
}

void Tz80calculator::encodeadd(int32_t& form)
{
    encodealu(form, fm_addar, fm_addan, true);
    // The 16-bit forms are tried only when the 8-bit part left the form unset, and only for three
    // tokens.
    if (form || count() != 3)
        return;
    int32_t a = 0;
    uint8_t k1 = 0, k2 = 0;
    TRY(matchname("HL") && matchcomma() && matchpair(a) && SETP(a), fm_addhlrr);
    // ADD IX,rr accepts BC, DE, SP and the same index register. combineindex refuses ADD IX,IY,
    // because the kinds 1 and 2 differ.
    TRY(matchindex(k1) && matchcomma() && matchindexpair(a, k2) && combineindex(k1, k2) && SETP(a), fm_addhlrr);
}

void Tz80calculator::encodeadc(int32_t& form)
{
    encodealu(form, fm_adcar, fm_adcan, true);
    if (form || count() != 3)
        return;
    int32_t a = 0;
    TRY(matchname("HL") && matchcomma() && matchpair(a) && SETP(a), fm_adchlrr);
}

void Tz80calculator::encodesbc(int32_t& form)
{
    encodealu(form, fm_sbcar, fm_sbcan, true);
    if (form || count() != 3)
        return;
    int32_t a = 0;
    TRY(matchname("HL") && matchcomma() && matchpair(a) && SETP(a), fm_sbchlrr);
}

void Tz80calculator::encodesub(int32_t& form)
{
    encodealu(form, fm_subr, fm_subn, false);
    if (form || count() != 3)
        return;
    int32_t a = 0;
    // SUB HL,rr is a pseudo form whose offset is the pair's code, without a p field.
    TRY(matchname("HL") && matchcomma() && matchpair(a), fm_pseudo + ps_subhl + a);
}

void Tz80calculator::encodeand(int32_t& form) { encodealu(form, fm_andr, fm_andn, false); }
void Tz80calculator::encodeor(int32_t& form) { encodealu(form, fm_orr, fm_orn, false); }
void Tz80calculator::encodexor(int32_t& form) { encodealu(form, fm_xorr, fm_xorn, false); }
void Tz80calculator::encodecp(int32_t& form) { encodealu(form, fm_cpr, fm_cpn, false); }

void Tz80calculator::encodeincdec(int32_t& form, int32_t registerform, int32_t pairform)
{
    int32_t a = 0;
    uint8_t k = 0;
    switch (count()) {
    case 1:
        // INC and DEC put register codes into y and pair codes into p. An index register takes p =
        // 2 with the prefix.
        TRY(matchregister(a) && SETY(a), registerform);
        TRY(matchregisterhalf(a, k) && k != 0 && SETI(k) && SETY(a), registerform);
        TRY(matchpair(a) && SETP(a), pairform);
        TRY(matchindex(k) && SETI(k) && SETP(2), pairform);
        break;
    case 3:
        TRY(matchhlindirect() && SETY(6), registerform);
        TRY(matchindexedzero() && SETY(6), registerform);
        break;
    case 5: TRY(matchindexed() && SETY(6), registerform); break;
    }
}

void Tz80calculator::encodeinc(int32_t& form) { encodeincdec(form, fm_incr, fm_incrr); }
void Tz80calculator::encodedec(int32_t& form) { encodeincdec(form, fm_decr, fm_decrr); }

void Tz80calculator::encodeim(int32_t& form)
{
    // Maps the modes 0, 1 and 2 to the y values 0, 2 and 3 of IM's opcodes.
    static const int32_t modes[3] = {0, 2, 3};
    int32_t v = 0;
    if (count() != 1)
        return;
    // A mode outside 0..2 still matches with the error set; the guard keeps that value from
    // indexing the table.
    TRY(matchvalue(v, 0, 2, ae_interruptmode) && SETY(v >= 0 && v <= 2 ? modes[v] : 0), fm_im);
}

void Tz80calculator::encodeshift(int32_t& form, int32_t shiftform, int32_t pseudobase)
{
    int32_t a = 0;
    switch (count()) {
    case 1:
        TRY(matchregister(a) && SETZ(a), shiftform);
        // A negative pseudobase, which RLC and RRC pass, means the instruction has no pair pseudo
        // form, so "RL BC" is accepted while "RLC BC" is not.
        if (pseudobase >= 0)
            TRY(matchnamelist({"BC", "DE", "HL"}, a), fm_pseudo + pseudobase + a);
        break;
    case 3:
        TRY(matchhlindirect() && SETZ(6), shiftform);
        TRY(matchindexedzero() && SETZ(6), shiftform);
        break;
    case 5:
        TRY(matchindexed() && SETZ(6), shiftform);
        // The five-token count holds both (IX+d) and the form (IX),r, which copies the result into
        // a register.
        TRY(matchindexedzero() && matchcomma() && matchregister(a) && SETZ(a), shiftform);
        break;
    case 7: TRY(matchindexed() && matchcomma() && matchregister(a) && SETZ(a), shiftform); break;
    }
}

void Tz80calculator::encoderlc(int32_t& form) { encodeshift(form, fm_rlc, -1); }
void Tz80calculator::encoderrc(int32_t& form) { encodeshift(form, fm_rrc, -1); }
void Tz80calculator::encoderl(int32_t& form) { encodeshift(form, fm_rl, ps_rl); }
void Tz80calculator::encoderr(int32_t& form) { encodeshift(form, fm_rr, ps_rr); }
void Tz80calculator::encodesla(int32_t& form) { encodeshift(form, fm_sla, ps_sla); }
void Tz80calculator::encodesll(int32_t& form) { encodeshift(form, fm_sll, ps_sll); }
void Tz80calculator::encodesra(int32_t& form) { encodeshift(form, fm_sra, ps_sra); }
void Tz80calculator::encodesrl(int32_t& form) { encodeshift(form, fm_srl, ps_srl); }

void Tz80calculator::encodebitop(int32_t& form, int32_t bitform, bool copyforms)
{
    int32_t a = 0;
    switch (count()) {
    // matchbitnumber takes the bit number and its comma, so "b,r" is three tokens.
    case 3: TRY(matchbitnumber() && matchregister(a) && SETZ(a), bitform); break;
    case 5:
        TRY(matchbitnumber() && matchhlindirect() && SETZ(6), bitform);
        TRY(matchbitnumber() && matchindexedzero() && SETZ(6), bitform);
        break;
    case 7:
        TRY(matchbitnumber() && matchindexed() && SETZ(6), bitform);
        // The forms that copy the result into a register exist only for SET and RES.
        if (copyforms)
            TRY(matchbitnumber() && matchindexedzero() && matchcomma() && matchregister(a) && SETZ(a), bitform);
        break;
    case 9:
        if (copyforms)
            TRY(matchbitnumber() && matchindexed() && matchcomma() && matchregister(a) && SETZ(a), bitform);
        break;
    }
}

void Tz80calculator::encodebit(int32_t& form) { encodebitop(form, fm_bit, false); }
void Tz80calculator::encodeset(int32_t& form) { encodebitop(form, fm_set, true); }
void Tz80calculator::encoderes(int32_t& form) { encodebitop(form, fm_res, true); }

void Tz80calculator::encodejp(int32_t& form)
{
    int32_t c = 0;
    uint8_t k = 0;
    switch (count()) {
    case 1:
        // A value comes first, so JP nn is chosen whenever the token is a number. HL and the index
        // registers follow.
        TRY(matchword(tm_jump), fm_jp);
        TRY(matchname("HL"), fm_jphl);
        TRY(matchindex(k) && SETI(k), fm_jphl);
        break;
    case 3:
    // Four tokens allow a "!" before the condition, for example "!Z,nn".
    case 4:
        TRY(matchcondition(c) && matchcomma() && matchword(tm_jump) && SETY(c), fm_jpcc);
        // "(HL)" has three tokens, so it sits in the same case as a condition and a comma.
        TRY(matchhlindirect(), fm_jphl);
        TRY(matchindexjump(), fm_jphl);
        break;
    }
}

void Tz80calculator::encodejr(int32_t& form)
{
    int32_t c = 0;
    switch (count()) {
    case 1: TRY(matchrelative(), fm_jr); break;
    case 3:
    // Only the conditions allowed for JR pass, and a negated one arrives as four tokens.
    case 4: TRY(matchjrcondition(c) && matchcomma() && matchrelative() && SETY(c), fm_jrcc); break;
    }
}

void Tz80calculator::encodedjnz(int32_t& form)
{
    if (count() == 1)
        TRY(matchrelative(), fm_djnz);
}

void Tz80calculator::encodecall(int32_t& form)
{
    int32_t c = 0;
    switch (count()) {
    case 1: TRY(matchword(tm_call), fm_call); break;
    case 3:
    case 4: TRY(matchcondition(c) && matchcomma() && matchword(tm_call) && SETY(c), fm_callcc); break;
    }
}

void Tz80calculator::encoderet(int32_t& form)
{
    int32_t c = 0;
    switch (count()) {
    case 0: TRY(true, fm_ret); break;
    case 1:
    // Two tokens are a "!" and its condition.
    case 2: TRY(matchcondition(c) && SETY(c), fm_retcc); break;
    }
}

void Tz80calculator::encoderst(int32_t& form)
{
    int32_t v = 0;
    if (count() != 1)
        return;
    // A value in range that is no multiple of 8 still chooses the form.
    TRY(matchvalue(v, 0, 56, ae_restart) && (v % 8 == 0 || (seterror(ae_restart), true)) &&
            SETY(v >= 0 && v <= 56 ? v / 8 : 0),
        fm_rst);
}

void Tz80calculator::encodein(int32_t& form)
{
    int32_t a = 0;
    switch (count()) {
    // "IN (C)" and "IN F,(C)" give the same form.
    case 3: TRY(matchindirect("C"), fm_infc); break;
    case 5:
        // "(n)" is read as a byte port between brackets.
        TRY(matchname("A") && matchcomma() && matchopen() && matchbyte() && matchclose(), fm_inan);
        TRY(matchregister(a) && matchcomma() && matchindirect("C") && SETY(a), fm_inrc);
        TRY(matchname("F") && matchcomma() && matchindirect("C"), fm_infc);
        break;
    }
}

void Tz80calculator::encodeout(int32_t& form)
{
    int32_t a = 0;
    if (count() != 5)
        return;
    TRY(matchopen() && matchbyte() && matchclose() && matchtrailing("A"), fm_outna);
    TRY(matchindirect("C") && matchcomma() && matchregister(a) && SETY(a), fm_outcr);
    // "OUT (C),0" accepts only the value 0; any other value still chooses the form and reports
    // ae_invalidnumber.
    TRY(matchindirect("C") && matchcomma() && matchvalue(a, 0, 0, ae_invalidnumber), fm_outc0);
}

#undef TRY
#undef SETY
#undef SETZ
#undef SETP
#undef SETI
