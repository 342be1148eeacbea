/*
 * Builds the assembler's expression support. The constructor creates a calculator whose
 * identifier, string-escape and string-token hooks lead back into this object, then copies the
 * default operators and adds the assembler's own. The added symbols and operators read the
 * assembler's state when an expression is evaluated: the current address, the counters of the
 * loops open on the structure list, and the innermost OUTPUT file. A handler that finds nothing to
 * resolve usually answers ce_ok and leaves the token as it was, so the expression stays unresolved
 * rather than failing.
 */
#include "assembler/z80assembler.h"

#include "assembler/calculator.h"
#include "assembler/datavalues.h"
#include "assembler/labellist.h"
#include "assembler/structurelist.h"
#include "assembler/z80calculator.h"
#include "common/cp1252.h"
#include "platform/system.h"

#include <algorithm>
#include <charconv>

// The alternative count stays 0 only while both sides have none; otherwise a missing alternative
// is taken as the normal count. Example: sum {4,0} plus addend {7,12} gives normal 11 and
// alternative 4+12=16.
void addtstates(Ttstatepair& sum, const Ttstatepair& addend)
{
    int32_t before = sum.normal;
    sum.normal += addend.normal;
    if (sum.alternative == 0 && addend.alternative == 0)
        return;
    int32_t mine = sum.alternative != 0 ? sum.alternative : before;
    int32_t theirs = addend.alternative != 0 ? addend.alternative : addend.normal;
    sum.alternative = mine + theirs;
}

std::string versiontext(const std::string& version)
{
    int32_t parts[4] = {};
    size_t start = 0;
    for (int i = 0; i < 4 && start <= version.size(); ++i) {
        size_t dot = version.find('.', start);
        std::string_view field(version.data() + start,
                               (dot == std::string::npos ? version.size() : dot) - start);
        std::from_chars(field.data(), field.data() + field.size(), parts[i]);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // Checked after the parse because an empty version would otherwise print as "0.0".
    if (version.empty())
        return {};
    int count = parts[3] != 0 ? 4 : (parts[2] != 0 ? 3 : 2);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(parts[i]);
    }
    return text;
}

Tz80assembler::Tz80assembler(TLabelList* labels, bool hexmode, int32_t startaddress)
    : address(startaddress), labels(labels), hexmode(hexmode), structures(std::make_unique<Tstructurelist>())
{
    calculator = std::make_unique<Tz80calculator>(this);
    // Without OnGetLabelValue every name is left unresolved but reported as fine.
    calculator->OnIdentifier = [this](Ttoken& token, bool& repeat) -> uint8_t {
        if (!OnGetLabelValue)
            return ce_ok;
        bool resolved = false;
        uint8_t code = OnGetLabelValue(*this, this->labels, token, resolved);
        // A resolved name may let operators to its left apply: sweep again.
        if (resolved)
            repeat = true;
        return code;
    };
    calculator->OnStringEscape = [this](std::string& text, char quote) -> uint8_t {
        if (!OnEscapeString)
            return ce_ok;
        return OnEscapeString(*this, text, quote);
    };
    calculator->OnStringToken = [this](Ttoken& token) { charconstant(token); };
    // The defaults are shared first. The additions between beginupdate and endupdate are then
    // applied to this assembler's list.
    operators = std::make_unique<Toperatorlist>();
    operators->shareoperators(Toperatorlist::defaults());
    operators->beginupdate();
    addassembleroperators();
    operators->endupdate();
}

Tz80assembler::~Tz80assembler() = default;

void Tz80assembler::addassembleroperators()
{
    Toperatorlist& o = *operators;
    // "." is registered twice: as a prefix it makes a local label name, and as an infix it joins
    // two names into a qualified one.
    o.addoperatorevent(".", ok_prefix, 10, Tunaryevent([this](Ttoken& t) { return localprefix(t); }))->tag =
        ot_localprefix;
    o.addinfixevent(".", 10, [this](Ttoken& l, Ttoken& r) { return qualifiedinfix(l, r); })->tag = ot_qualifier;
    o.addoperator("!", uc_logicalnot, 80, ok_prefix);
    o.addoperator("NOT", uc_logicalnot, 80, ok_prefix);
    o.addoperator("~", uc_not, 80, ok_prefix);
    o.addinfix("%", ic_mod, 50);
    o.addinfix("==", ic_equal, 70);
    o.addinfix("!=", ic_notequal, 70);
    o.addinfix("&", ic_and, 90);
    o.addinfix("&&", ic_logicaland, 90);
    o.addinfix("|", ic_or, 100);
    o.addinfix("||", ic_logicalor, 100);
    o.addsymbol("$", 20, [this](Ttoken& t, bool& r) { return addresssymbol(t, r); });
    // The handler changes nothing. Registering the symbol makes "#" an operator token, which
    // atsymbol then recognises after a run of "@".
    o.addsymbol("#", 20, [](Ttoken&, bool&) -> uint8_t { return ce_ok; });
    o.addsymbol("@", 20, [this](Ttoken& t, bool& r) { return atsymbol(t, r); });
    // "%" is both the modulo infix above and a symbol for line-repeater counters; percentsymbol
    // leaves it unchanged when no such counter applies.
    o.addsymbol("%", 20, [this](Ttoken& t, bool& r) { return percentsymbol(t, r); });
    o.addinfixevent("<?", 20, [this](Ttoken& l, Ttoken& r) { return minmaxinfix(l, r, false); });
    o.addinfixevent(">?", 20, [this](Ttoken& l, Ttoken& r) { return minmaxinfix(l, r, true); });
    o.addoperatorevent("HIGH", ok_prefix, 20, Tunaryevent([this](Ttoken& t) { return highlowprefix(t, true); }));
    o.addoperatorevent("LOW", ok_prefix, 20, Tunaryevent([this](Ttoken& t) { return highlowprefix(t, false); }));
    o.addinfix("^", ic_xor, 100);
    o.addinfix("**", ic_power, 30);
    o.addinfixevent("=>", 20, [this](Ttoken& l, Ttoken& r) { return joininfix(l, r); });
    o.addsymbol("_version", 10, [](Ttoken& t, bool&) -> uint8_t {
        t.setstring(versiontext(TAMSEL_VERSION));
        return ce_ok;
    });
    o.addsymbol("_tamselpath", 10, [](Ttoken& t, bool&) -> uint8_t {
        t.setstring(programfolder());
        return ce_ok;
    });
    o.addsymbol("_tmppath", 10, [](Ttoken& t, bool&) -> uint8_t {
        t.setstring(gettempdirectory());
        return ce_ok;
    });
    o.addoperatorevent("_apppath", ok_prefix, 20, Tunaryevent([this](Ttoken& t) { return apppathprefix(t, ap_folder); }));
    o.addoperatorevent("_appfile", ok_prefix, 20, Tunaryevent([this](Ttoken& t) { return apppathprefix(t, ap_file); }));
}

// Only values above 65535 wrap. Example: 70000 becomes 4464. Negative values pass through
// unchanged.
void Tz80assembler::setaddress(int32_t value)
{
    if (value > 65535)
        value %= 65536;
    address = value;
}

void Tz80assembler::advanceaddress()
{
    // The sum is taken in 64 bits so that a large code size cannot overflow before the wrap to 16
    // bits.
    int64_t next = static_cast<int64_t>(address) + static_cast<int64_t>(codebytes.size());
    if (next > 65535)
        next %= 65536;
    setaddress(static_cast<int32_t>(next));
}

void Tz80assembler::setdisassemblydata(const std::string& bytes)
{
    disassemblydata.clear();
    disassemblydata.write(bytes);
    incomplete = false;
    // Rewinds the buffer so that the disassembly reads from the first byte that was just written.
    disassemblydata.seek(0);
}

std::string Tz80assembler::getdisassemblydata() const
{
    return disassemblydata.bytes();
}

// ---------------------------------------------------------------- symbol values

void Tz80assembler::charconstant(Ttoken& token)
{
    // Only single-quoted strings of one to four characters become numbers, with the first
    // character in the lowest byte. Example: 'AB' gives 0x41 | 0x42<<8 = 0x4241.
    if (token.kind() != tk_string || token.quote() != '\'')
        return;
    const std::string text = token.gettext();
    if (text.empty() || text.size() > 4)
        return;
    int64_t value = 0;
    for (size_t i = 0; i < text.size(); ++i)
        value |= static_cast<int64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    token.setinteger(value);
}

uint8_t Tz80assembler::localprefix(Ttoken& operand)
{
    // Only a name is prefixed with "."; any other operand is left unchanged without an error.
    if (operand.kind() == tk_identifier)
        operand.setidentifier(std::string(1, '.').append(operand.gettext()));
    return ce_ok;
}

uint8_t Tz80assembler::qualifiedinfix(Ttoken& left, Ttoken& right)
{
    if (left.kind() == tk_identifier && right.kind() == tk_identifier)
        left.setidentifier(std::string(left.gettext()).append(1, '.').append(right.gettext()));
    return ce_ok;
}

uint8_t Tz80assembler::addresssymbol(Ttoken& token, bool&)
{
    // Records that the expression depended on "$".
    addressread = true;
    token.setinteger(address);
    return ce_ok;
}

namespace {

// Whether the token is the operator of that one-character name.
bool isnamed(const Ttoken* token, char name)
{
    // A missing token, or one that is not an operator, never matches.
    const Toperator* op = token ? token->getoperator() : nullptr;
    return op && op->name.size() == 1 && op->name[0] == name;
}

} // namespace

uint8_t Tz80assembler::atsymbol(Ttoken& token, bool&)
{
    Ttoken* next = token.next();
    // "@name", "@.name", "@..name": a reference to a global label.
    int dots = 0;
    Ttoken* after = next;
    // Counts the dots, so that for "@..name" dots is 2 and the token becomes the identifier
    // "@..name". The dot tokens and the name token are then cleared.
    while (isnamed(after, '.')) {
        ++dots;
        after = after->next();
    }
    if (after && after->kind() == tk_identifier) {
        for (Ttoken* t = next; t != after; t = t->next())
            t->clear();
        std::string name(1, '@');
        name.append(static_cast<size_t>(dots), '.').append(after->gettext());
        token.setidentifier(name);
        after->clear();
        return ce_ok;
    }
    // "@#", "@@#", ...: the counter (from 0) of the n-th WHILE or REPEAT loop.
    // A run longer than the loops open names none whatever ends it, so the
    // walk stops there: every "@" of a long run is asked in every sweep.
    const int32_t loops = structures->openloops();
    int n = 1;
    after = next;
    while (isnamed(after, '@')) {
        // With one loop open, "@@#" stops here at n=2 and stays unresolved.
        if (++n > loops)
            return ce_ok;
        after = after->next();
    }
    if (!isnamed(after, '#'))
        return ce_ok;
    Tdirectiveset kinds;
    kinds.set(di_while).set(di_repeat);
    // Loops are counted from the innermost, and only WHILE and REPEAT loops are asked for. A line
    // repeater in that place gives 0, so the token stays unresolved. Counters start at 1: on a
    // REPEAT's third pass, "@#" gives 2.
    int32_t counter = structures->getloopcounter(n, kinds);
    if (counter <= 0)
        return ce_ok; // no such loop: stays unresolved
    for (Ttoken* t = next; t != after; t = t->next())
        t->clear();
    after->clear();
    token.setinteger(counter - 1);
    return ce_ok;
}

uint8_t Tz80assembler::percentsymbol(Ttoken& token, bool&)
{
    // "%", "%%", ...: the counter (from 0) of the n-th line repeater (the
    // walk stops past the loops open, as for "@").
    const int32_t loops = structures->openloops();
    int n = 1;
    Ttoken* after = token.next();
    while (isnamed(after, '%')) {
        if (++n > loops)
            return ce_ok;
        after = after->next();
    }
    Tdirectiveset kinds;
    kinds.set(di_linerepeat).set(di_linerepeatcount);
    // Only line repeaters are asked for here. With no repeater in place the "%" is left unchanged.
    int32_t counter = structures->getloopcounter(n, kinds);
    if (counter <= 0)
        return ce_ok;
    for (Ttoken* t = token.next(); t != after; t = t->next())
        t->clear();
    token.setinteger(counter - 1);
    return ce_ok;
}

uint8_t Tz80assembler::minmaxinfix(Ttoken& left, Ttoken& right, bool greater)
{
    // "<?" takes the smaller value and ">?" the larger; on a tie the left operand is kept.
    // Example: 3 >? 7 gives 7. Operands of mixed or other types are rejected with ce_parameter.
    switch (Tcalculator::commontype(left, right)) {
    case ct_integers: {
        int64_t a = left.getinteger(), b = right.getinteger();
        left.setinteger(greater ? (a > b ? a : b) : (a < b ? a : b));
        return ce_ok;
    }
    case ct_numbers: {
        long double a = left.getfloat(), b = right.getfloat();
        left.setfloat(greater ? (a > b ? a : b) : (a < b ? a : b));
        return ce_ok;
    }
    case ct_strings: {
        // Byte order, so the comparison is that of unsigned characters.
        std::string a = left.gettext(), b = right.gettext();
        auto less = [](const std::string& x, const std::string& y) {
            return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
                return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
            });
        };
        bool takeright = greater ? less(a, b) : less(b, a);
        if (takeright)
            left.setstring(b);
        return ce_ok;
    }
    default:
        return ce_parameter;
    }
}

uint8_t Tz80assembler::highlowprefix(Ttoken& operand, bool high)
{
    int64_t value = 0;
    // The operand is first converted by wordvalue. HIGH then gives bits 8 to 15 and LOW bits 0 to
    // 7. Example: for 0x1234, HIGH gives 0x12 and LOW gives 0x34.
    if (!(operand.isnumber() || operand.kind() == tk_string) || wordvalue(operand, value) != ae_ok)
        return ce_parameter;
    operand.setinteger(high ? (value >> 8) & 255 : value & 255);
    return ce_ok;
}

uint8_t Tz80assembler::joininfix(Ttoken& left, Ttoken& right)
{
    switch (Tcalculator::commontype(left, right)) {
    case ct_integers:
        // The shift is done in unsigned arithmetic so that a large left operand cannot overflow as
        // a signed value. The right operand is not masked: 0x12 => 0x34 gives 0x1234, but 1 => 300
        // gives 556.
        left.setinteger(static_cast<int64_t>(static_cast<uint64_t>(left.getinteger()) * 256u) +
                        right.getinteger());
        return ce_ok;
    case ct_numbers:
        left.setfloat(left.getfloat() * 256 + right.getfloat());
        return ce_ok;
    default:
        return ce_parameter;
    }
}

uint8_t Tz80assembler::apppathprefix(Ttoken& operand, Tapppathpart part)
{
    if (operand.kind() != tk_string)
        return ce_parameter;
    // With no handler installed the call fails with ce_internal rather than yielding an empty
    // path.
    if (!OnGetAppPath)
        return ce_internal;
    std::string text;
    OnGetAppPath(operand.gettext(), part, text);
    operand.setstring(text);
    return ce_ok;
}

uint8_t Tz80assembler::fsizesymbol(Ttoken& token, bool&)
{
    // Uses the innermost OUTPUT entry; with no OUTPUT open the value is -1.
    Toutputentry* output = structures->findoutput();
    token.setinteger(output ? output->getsize() : -1);
    return ce_ok;
}

uint8_t Tz80assembler::fpossymbol(Ttoken& token, bool&)
{
    Toutputentry* output = structures->findoutput();
    token.setinteger(output ? output->getposition() : -1);
    return ce_ok;
}

uint8_t Tz80assembler::fnamesymbol(Ttoken& token, bool&)
{
    // A disk file's name is held as the file system names it; the source's
    // text holds it as Windows-1252.
    Toutputentry* output = structures->findoutput();
    // With no OUTPUT open the name is an empty string.
    token.setstring(output ? filenamecp1252(output->filename) : std::string());
    return ce_ok;
}

uint8_t Tz80assembler::fbyteoperator(Ttoken& operand)
{
    // Any operand that is not an integer is a syntax error. A position outside the file, or no
    // open OUTPUT, gives -1, and the file position does not move.
    if (operand.kind() != tk_integer)
        return ce_syntax;
    Toutputentry* output = structures->findoutput();
    operand.setinteger(output ? output->readbyte(operand.getinteger()) : -1);
    return ce_ok;
}

uint8_t Tz80assembler::fwordoperator(Ttoken& operand)
{
    // Handled like FBYTE, with readword supplying the value; -1 again means outside the file or no
    // open OUTPUT.
    if (operand.kind() != tk_integer)
        return ce_syntax;
    Toutputentry* output = structures->findoutput();
    operand.setinteger(output ? output->readword(operand.getinteger()) : -1);
    return ce_ok;
}
