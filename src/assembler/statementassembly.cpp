// The statement level of the assembler object: one statement (a ":"-separated
// piece of a row, without label and comment) becomes a directive, a macro or
// structure call, or an instruction; the stored bytes of a row under block
// editing are kept when the row still says what they disassemble to; and the
// names of labels are qualified with the major label, the module and the
// loop or macro instance they stand in.
#include "assembler/statementassembly.h"

#include "assembler/calculator.h"
#include "assembler/structurelist.h"
#include "assembler/z80assembler.h"
#include "assembler/z80calculator.h"
#include "assembler/z80encoder.h"
#include "common/utility.h"

#include <vector>

// Splits a statement into keyword and operands. A leading "=" or ":=" is the keyword by itself,
// with the rest as operands. Otherwise the keyword runs to the first blank and the operands start
// after it: "ld a,1" gives "ld" and "a,1", and "ret" gives "ret" and no operands.
void splitmnemonic(const std::string& statement, std::string& keyword, std::string& operands)
{
    if (!statement.empty() && statement[0] == '=') {
        keyword = "=";
        operands = statement.substr(1);
        return;
    }
    if (statement.size() >= 2 && statement[0] == ':' && statement[1] == '=') {
        keyword = ":=";
        operands = statement.substr(2);
        return;
    }
    const size_t blank = statement.find(' ');
    if (blank == std::string::npos) {
        keyword = statement;
        operands.clear();
    } else {
        keyword.assign(statement, 0, blank);
        operands.assign(statement, blank + 1);
    }
}

// Trims every character up to code 32 from both ends. Inside, each run of blanks, tabs, CR or LF
// becomes one blank, and closed quoted runs are copied whole. So "  ld   a , 'x  y' " becomes "ld
// a , 'x  y'".
std::string normalizestatement(const std::string& statement)
{
    // Trimmed in place: every statement of a source comes through here.
    std::string_view text = statement;
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    std::string result;
    result.reserve(text.size());
    bool blank = false;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // A tab separates words as a blank does.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = true;
            ++i;
            continue;
        }
        if (blank) {
            result += ' ';
            blank = false;
        }
        // A quoted run keeps its own blanks. The prime of AF' opens no run, so the text after it
        // is still normalized.
        if (opensquote(text, i)) {
            const size_t close = text.find(c, i + 1);
            if (close != std::string_view::npos) {
                result.append(text.substr(i, close - i + 1));
                i = close + 1;
                continue;
            }
        }
        result += c;
        ++i;
    }
    return result;
}

// Statements are split where getstatementtexts finds a ":" outside quotes and ":=". Each is
// normalized and they are joined by ": ", so "ld a,1:ret" gives "ld a,1: ret". A line with one
// statement is normalized whole, its ":=" left as it stands.
std::string normalizeline(const std::string& line)
{
    if (line.find(':') == std::string::npos)
        return normalizestatement(line);
    const std::vector<std::string> statements = getstatementtexts(line);
    if (statements.size() <= 1)
        return normalizestatement(line);
    std::string result;
    for (size_t i = 0; i < statements.size(); ++i) {
        if (i > 0)
            result += ": ";
        result += normalizestatement(statements[i]);
    }
    return result;
}

// Reads a line-repeat prefix. "[n]" gives di_linerepeat, while ".(n)" and ".n " give
// di_linerepeatcount; quotes inside "[...]" are stepped over. The outputs are reset first, and an
// empty count is false. endposition is the index where the rest starts: "[3] nop" gives 3, ".(2+1)
// nop" gives 6 (the blank), ".4 nop" gives 3.
bool parselinerepeater(const std::string& text, std::string& countexpression, int32_t& endposition,
                       Tdirectiveid& kind)
{
    countexpression.clear();
    endposition = 0;
    kind = di_none;
    if (text.size() < 2)
        return false;
    if (text[0] == '[') {
        char quote = 0;
        for (size_t i = 1; i < text.size(); ++i) {
            const char c = text[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == ']') {
                countexpression = trim(text.substr(1, i - 1));
                if (countexpression.empty())
                    return false;
                endposition = static_cast<int32_t>(i + 1);
                kind = di_linerepeat;
                return true;
            }
        }
        return false;
    }
    if (text[0] != '.')
        return false;
    if (text[1] == '(') {
        // Position 2 counted from 1 is the "(" at index 1. The returned position of ")", used as
        // an index, is the one just after it.
        const size_t close = findclosingbracket(text, 2);
        if (close == 0)
            return false;
        countexpression = trim(text.substr(2, close - 3));
        if (countexpression.empty())
            return false;
        endposition = static_cast<int32_t>(close);
        kind = di_linerepeatcount;
        return true;
    }
    const size_t blank = text.find_first_of(" \t");
    if (blank == std::string::npos)
        return false;
    countexpression = trim(text.substr(1, blank - 1));
    if (countexpression.empty())
        return false;
    endposition = static_cast<int32_t>(blank + 1);
    kind = di_linerepeatcount;
    return true;
}

// Swaps in a table holding the plain operators plus the Z80 register names, parking the plain one
// until releaseregisters. The copy is kept and rebuilt only when the plain table's operator count
// has changed. Nothing happens while a table is parked or when the names are already in the table.
void Tz80assembler::reserveregisters()
{
    if (parkedoperators || z80registersreserved(*operators))
        return;
    if (!reservedoperators || reservedbasecount != operators->count()) {
        // The plain table's operators, events and all, with the names added.
        auto copy = std::make_unique<Toperatorlist>();
        copy->shareoperators(*operators);
        reservez80registers(*copy);
        reservedoperators = std::move(copy);
        reservedbasecount = operators->count();
    }
    parkedoperators = std::move(operators);
    operators = std::move(reservedoperators);
}

// Puts the reserved table back into the cache and restores the parked one. Without a parked table,
// names reserved in the table itself are released there.
void Tz80assembler::releaseregisters()
{
    if (parkedoperators) {
        reservedoperators = std::move(operators);
        operators = std::move(parkedoperators);
    } else if (z80registersreserved(*operators)) {
        releasez80registers(*operators);
    }
}

Tasmerror Tz80assembler::assemblestatement(const std::string& statement, const std::string& storedbytes,
                                         const std::string& label, int32_t& mnemonicid, uint8_t& directiveid)
{
    codebytes.clear();
    tstates = {};
    mnemonicid = 0;

    // Block editing: a row that still reads as the disassembly of its stored
    // bytes keeps them, whatever encoding the encoder would choose.
    if (!storedbytes.empty()) {
        // Disassembly fills codebytes and moves the address on at each instruction, so both are
        // reset before the statement is encoded.
        const int32_t saved = address;
        setdisassemblydata(storedbytes);
        std::string joined;
        Ttstatepair sum;
        bool decoded = true;
        while (disassemblydata.position() < disassemblydata.size()) {
            std::string text;
            Ttstatepair pair;
            // One undecodable or empty row sends the statement to normal assembly.
            if (!disassemble(text, pair, false, false, false) || text.empty()) {
                decoded = false;
                break;
            }
            if (!joined.empty())
                joined += ": ";
            joined += text;
            addtstates(sum, pair);
            advanceaddress();
        }
        address = saved;
        codebytes.clear();
        // Stored bytes that decode to two instructions are compared as "first: second" with the
        // statement.
        if (decoded && sametext(joined, statement)) {
            codebytes = storedbytes;
            tstates = sum;
            return ae_ok;
        }
    }

    // Kept between statements, so that their room is not asked for anew.
    std::string& keyword = keyword_;
    std::string& operands = operands_;
    splitmnemonic(statement, keyword, operands);
    bool forced = false;
    // An "@" forces the instruction route only when the rest names a mnemonic. Otherwise the
    // keyword, "@" removed, still goes to the directive hook.
    if (!keyword.empty() && keyword[0] == '@') {
        keyword.erase(0, 1);
        forced = findmnemonic(keyword) != 0;
    }
    if (!forced && OnDirective) {
        const Tasmerror result = OnDirective(statement, keyword, directiveid, label, operands);
        // ae_nodirective means the hook did not take the keyword; anything it left in codebytes or
        // tstates is cleared.
        if (result != ae_nodirective)
            return result;
        codebytes.clear();
        tstates = {};
    }
    const int32_t id = findmnemonic(keyword);
    if (id == 0)
        return ae_unknowncommand;
    mnemonicid = id;
    // EX AF,AF' as most sources write it: the apostrophe is the prime.
    primestoacute(operands);
    // Register names are operators only while the encoder runs, so the two calls must stay paired
    // around it.
    reserveregisters();
    const Tasmerror result = encodez80mnemonic(*this, id, operands);
    releaseregisters();
    return result;
}

// Loop counters come before a macro instance. Loop 4 with counters {2,0} gives id 4 and suffix
// "_2_0". A running instance gives its id and no suffix. When there is neither, the result is
// false with id -1.
bool Tz80assembler::instancesuffix(int32_t& id, std::string& suffix) const
{
    id = -1;
    suffix.clear();
    int32_t loopid = -1;
    std::vector<int32_t> counters;
    structures->getloopcounters(loopid, counters);
    if (!counters.empty()) {
        id = loopid;
        for (int32_t counter : counters)
            suffix += "_" + std::to_string(counter);
        return true;
    }
    int32_t instance = -1;
    if (runninginstance(instance)) {
        id = instance;
        return true;
    }
    return false;
}

bool Tz80assembler::instanceid(int32_t& id) const
{
    std::string suffix;
    return instancesuffix(id, suffix);
}

namespace {

// Puts the module's name before a name, in place: most sources have no
// module, and every label defined or read comes this way.
void withmodule(const Tstructurelist& structures, std::string& name)
{
    // With module "m", "x" becomes "m.x". The result is built in one reserved string and swapped
    // in.
    const std::string_view module = structures.modulename();
    if (module.empty())
        return;
    std::string qualified;
    qualified.reserve(module.size() + 1 + name.size());
    qualified += module;
    qualified += '.';
    qualified += name;
    name.swap(qualified);
}

} // namespace

// Qualifies a label being defined. "!name" is checked as name without updating the major label,
// instancelocal staying false; "!" alone and "!!" fail. ".x" inside a loop gives "id>x" plus the
// suffix, e.g. "4>x_2_0" with instancelocal set; otherwise it gives major+".x", e.g. "main.x",
// with the module added. "@.x" inside an instance skips the instance form; any other "@name" is
// taken without a module and may become the major label. A plain name without "." becomes the
// major label when asked, then gets the module.
bool Tz80assembler::checklabel(std::string& majorlabel, std::string& label, bool& instancelocal, bool updatemajor)
{
    instancelocal = false;
    if (label.empty())
        return false;
    if (label[0] == '!') {
        std::string rest = label.substr(1);
        if (rest.empty() || rest[0] == '!')
            return false;
        bool local = false;
        if (!checklabel(majorlabel, rest, local, false))
            return false;
        label = rest;
        return true;
    }
    if (label[0] == '.') {
        int32_t id = -1;
        std::string suffix;
        if (instancesuffix(id, suffix)) {
            label = std::to_string(id) + ">" + label.substr(1) + suffix;
            instancelocal = true;
        } else {
            label.insert(0, majorlabel);
            withmodule(*structures, label);
        }
        return true;
    }
    if (label[0] == '@') {
        std::string rest = label.substr(1);
        if (rest.empty())
            return false;
        int32_t id = -1;
        if (rest[0] == '.' && instanceid(id)) {
            label = majorlabel + rest;
            withmodule(*structures, label);
            return true;
        }
        label = rest;
        if (updatemajor)
            majorlabel = rest;
        return true;
    }
    if (updatemajor && label.find('.') == std::string::npos)
        majorlabel = label;
    withmodule(*structures, label);
    return true;
}

// The same qualification for a name being read: the major label is never changed and "!" has no
// meaning here. With major "main" and no instance or module, ".x" gives "main.x" and "@y" gives
// "y".
void Tz80assembler::qualifylabel(const std::string& majorlabel, const std::string& name, std::string& qualified)
{
    qualified = name;
    if (name.empty())
        return;
    if (name[0] == '.') {
        int32_t id = -1;
        std::string suffix;
        if (instancesuffix(id, suffix)) {
            qualified = std::to_string(id) + ">" + name.substr(1) + suffix;
        } else {
            qualified.insert(0, majorlabel);
            withmodule(*structures, qualified);
        }
        return;
    }
    if (name[0] == '@') {
        int32_t id = -1;
        if (name.size() > 1 && name[1] == '.' && instanceid(id)) {
            qualified = majorlabel + name.substr(1);
            withmodule(*structures, qualified);
        } else {
            qualified = name.substr(1);
        }
        return;
    }
    withmodule(*structures, qualified);
}
