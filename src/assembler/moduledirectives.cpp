// Directives that manage names and counters rather than bytes: MODULE,
// PHASE, MAP and FIELD, the DEFINE family with ASSIGN and UNDEFINE, EXPORT
// and BLOCKSTART. Their state lives on the context stack, which every pass
// rebuilds in source order.
#include "assembler/calculator.h"
#include "assembler/directivearguments.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "assembler/sourcelexing.h"
#include "assembler/structurelist.h"
#include "assembler/z80calculator.h"
#include "assembler/z80encoder.h"
#include "common/utility.h"

namespace {

// Name and parameter text of a DEFINE operand, both taken off the text.
Tasmerror parsedefinename(std::string& text, std::string& name, std::string& parameters)
{
    text = trim(text);
    parameters.clear();
    if (text.empty() || !isidentifierstart(text[0]))
        return ae_syntax;
    name = leadingidentifier(text);
    text.erase(0, name.size());
    if (!text.empty() && text[0] == '(') {
        int depth = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '(')
                ++depth;
            else if (text[i] == ')' && --depth == 0) {
                parameters = text.substr(1, i - 1);
                text.erase(0, i + 1);
                return ae_ok;
            }
        }
        return ae_invalidparameters;
    }
    return ae_ok;
}

} // namespace

Tasmerror Tz80listassembler::domodule(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    const std::string t = trim(text);
    if (!t.empty() && !isidentifiertext(t))
        return ae_invalidlabel;
    return structures->pushmodule(t) ? ae_ok : ae_toomanyopen;
}

Tasmerror Tz80listassembler::doendmodule(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    const std::string t = trim(text);
    if (!t.empty() && !isidentifiertext(t))
        return ae_invalidlabel;
    return structures->popmodule(t) ? ae_ok : ae_endmodulewithoutmodule;
}

Tasmerror Tz80listassembler::doexport(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    return labels && labels->indexofname(trim(text)) >= 0 ? ae_notsupported : ae_labelnotfound;
}

Tasmerror Tz80listassembler::dophase(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    int32_t value = 0;
    if (const Tasmerror error = evaluatedword(text, value))
        return error;
    if (!structures->pushphase(address, value))
        return ae_toomanyopen;
    setaddress(value);
    attop_ = false;
    return ae_ok;
}

Tasmerror Tz80listassembler::dodephase(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    if (!trim(text).empty())
        return ae_syntax;
    int32_t saved = 0, phased = 0;
    if (!structures->popphase(saved, phased))
        return ae_dephasewithoutphase;
    setaddress(static_cast<int32_t>(((static_cast<int64_t>(address) + saved - phased) % 65536 + 65536) % 65536));
    attop_ = false;
    return ae_ok;
}

Tasmerror Tz80listassembler::domap(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    int32_t value = 0;
    if (const Tasmerror error = evaluatedword(text, value))
        return error;
    return structures->pushmap(value) ? ae_ok : ae_toomanyopen;
}

Tasmerror Tz80listassembler::doendmap(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    if (!trim(text).empty())
        return ae_syntax;
    return structures->popmap() ? ae_ok : ae_endmapwithoutmap;
}

Tasmerror Tz80listassembler::dofield(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    const std::string& label = call.label;
    if (label.empty())
        return ae_missinglabel;
    int32_t increment = 0;
    if (!trim(text).empty())
        if (const Tasmerror error = evaluatedword(text, increment))
            return error;
    Tmapentry* map = structures->findmap();
    if (!map)
        return ae_missingmap;
    if (!labels)
        return ae_internal;
    labels->setlabelvalue(label, map->counter, true, sourcefile);
    map->counter = static_cast<int32_t>(static_cast<int64_t>(map->counter) + increment);
    return ae_ok;
}

Tasmerror Tz80listassembler::domapalign(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    Tmapentry* map = structures->findmap();
    if (!map)
        return ae_missingmap;
    if (calculator->calculate(*operators, text) != 0)
        return ae_calculation;
    int64_t alignment = 4;
    if (calculator->count() > 1)
        return ae_syntax;
    if (calculator->count() == 1) {
        if (calculator->gettoken(0)->kind() != tk_integer)
            return ae_syntax;
        alignment = calculator->gettoken(0)->getinteger();
        if (alignment < 2 || alignment > 32768)
            return ae_invalidnumber;
    }
    map->counter += alignmentgap(map->counter, static_cast<int32_t>(alignment));
    return ae_ok;
}

// What DEFINE and ASSIGN share: the name with its parameters, the definition
// of that name and count already stored (or none), and the replacement text
// after an optional comma, expanded first for the X forms.
Tasmerror Tz80listassembler::readdefinition(const std::string& text, bool expand, std::string& rest, std::string& name,
                                          std::string& parameters, int& n, Tdefinitionentry*& existing)
{
    rest = text;
    if (const Tasmerror error = parsedefinename(rest, name, parameters))
        return error;
    n = countparameters(parameters);
    existing = structures->finddefinition(name, n);
    rest = trim(rest);
    if (!rest.empty() && rest[0] == ',')
        rest = trim(std::string_view(rest).substr(1));
    if (expand) {
        bool changed = false;
        Tmacroentry* macro = runningmacro();
        // A definition that feeds on itself (XDEFINE A A A) stops growing at
        // the expansion limit with an error instead of doubling without end.
        if (!expandtext(*structures, rest, changed, macro) || rest.size() > maxexpansionlength)
            return ae_recursion;
    }
    return ae_ok;
}

// Takes the name of every DEFINE and ASSIGN in the list as known before
// it comes (see Tstructurelist::foreseedefinitionname), once a run.
void Tz80listassembler::foreseedefinitionnames()
{
    namesforeseen_ = true;
    if (!statements)
        return;
    std::string operands, name, parameters;
    for (int32_t i = 0; i < statements->count(); ++i) {
        const Tstatement* s = statements->getstatement(i);
        switch (s->directiveid) {
        case di_define:
        case di_idefine:
        case di_xdefine:
        case di_xidefine:
        case di_assign: break;
        default: continue;
        }
        // The name as the DEFINE reads it when no DEFINE changes its text;
        // one that comes otherwise is a new name when the DEFINE gives it.
        const std::string_view text = s->normalizedtext();
        const size_t blank = text.find(' ');
        if (blank == std::string_view::npos)
            continue;
        operands.assign(text.substr(blank + 1));
        if (parsedefinename(operands, name, parameters) == ae_ok)
            structures->foreseedefinitionname(name);
    }
}

// DEFINE and its forms, and ASSIGN, whose replacement is the value of its
// expression (a number or a string) where it has one.
Tasmerror Tz80listassembler::dodefine(const Tdirectivecall& call)
{
    // A shortcut as skipping the scan is: the same switches.
    if (!namesforeseen_ && pass == 0 && reusebytes && reuseforeseen)
        foreseedefinitionnames();
    std::string rest, name, parameters;
    int n = 0;
    Tdefinitionentry* existing = nullptr;
    if (const Tasmerror error =
            readdefinition(call.operands, call.row.flags & df_expanding, rest, name, parameters, n, existing))
        return error;
    Tasmerror result = ae_ok;
    if ((call.row.flags & df_evaluated) && !rest.empty() && calculator->calculate(*operators, rest) == 0 &&
        calculator->count() == 1) {
        const Ttoken& token = *calculator->gettoken(0);
        switch (token.kind()) {
        case tk_integer: rest = std::to_string(token.getinteger()); break;
        case tk_float: rest = floattotext(static_cast<double>(token.getfloat())); break;
        case tk_string: rest = "\"" + token.gettext() + "\""; break;
        default: result = ae_syntax; break;
        }
    }
    if (rest.empty())
        rest = name;
    if (existing) {
        existing->replacement = rest;
        structures->definitionedited(existing);
        return result;
    }
    Tdefinitionentry* entry = structures->pushdefinition(name, rest, call.row.flags & df_caseinsensitive);
    if (!entry)
        return ae_toomanydefinitions;
    for (int k = 1; k <= n; ++k)
        entry->parameters.push_back(getparameter(parameters, k));
    if (n > 0)
        structures->definitionedited(entry);
    return result;
}

Tasmerror Tz80listassembler::doundefine(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    const std::string t = trim(text);
    if (t == "*") {
        structures->removedefinitions();
        return ae_ok;
    }
    if (t.empty() || !isidentifierstart(t[0]))
        return ae_syntax;
    Tdefinitionentry* entry = structures->finddefinition(leadingidentifier(t), 0);
    if (!entry)
        return ae_unknownidentifier;
    structures->removeentry(entry);
    return ae_ok;
}

Tasmerror Tz80listassembler::doblockstart(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    int32_t value = 0;
    if (const Tasmerror error = evaluateinteger(text, value))
        return error;
    if (value < 0 || value > 65535)
        return ae_wordrange;
    if (blockstart >= 0)
        return ae_duplicateblockstart;
    blockstart = value;
    return setorigin(text);
}
