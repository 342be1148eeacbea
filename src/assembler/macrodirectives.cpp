// MACRO and STRUCT: definitions recorded on the context stack as ranges of
// the statement list, calls that move the cursor into the body and back, the
// argument splitting they share with the macro-argument tests, and the field
// directives that give a structure's labels their offsets.
#include "assembler/calculator.h"
#include "assembler/datavalues.h"
#include "assembler/directivearguments.h"
#include "assembler/directives.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "assembler/sourcelexing.h"
#include "assembler/structurelist.h"
#include "assembler/z80calculator.h"
#include "assembler/z80encoder.h"
#include "common/utility.h"

namespace {

// Positions of the top-level commas of a text, the first most of them.
std::vector<size_t> topcommas(std::string_view text, size_t most = SIZE_MAX)
{
    // Inside quotes every character is skipped until the same quote character comes back. All
    // three bracket kinds share one depth that never drops below zero, so only commas at depth
    // zero outside quotes count. Example: "a,(b,c),d" gives {1, 7}, and with most = 1 the scan
    // stops after the comma at 1.
    std::vector<size_t> commas;
    char quote = 0;
    int depth = 0;
    for (size_t i = 0; i < text.size() && commas.size() < most; ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        switch (c) {
        case '"': case '\'': quote = c; break;
        case '(': case '[': case '{': ++depth; break;
        case ')': case ']': case '}': if (depth > 0) --depth; break;
        case ',': if (depth == 0) commas.push_back(i); break;
        default: break;
        }
    }
    return commas;
}

// True when the statement's index lies between the entry's start and end statements, both
// included; any null pointer gives false. The call directives use it to refuse a call made from
// inside the body of the macro or structure it names.
bool insidebody(const Tstatementlist* list, const Tcommonmacroentry* entry, const Tstatement* statement)
{
    if (!list || !entry || !entry->startstatement || !entry->endstatement)
        return false;
    const int32_t at = list->indexofstatement(statement);
    return at >= list->indexofstatement(entry->startstatement) && at <= list->indexofstatement(entry->endstatement);
}

// The name a definition or call starts with and the text after it.
Tasmerror splitname(const std::string& text, std::string& name, std::string& rest)
{
    // Example: "  NAME a, b" gives name "NAME" and rest "a, b". Blank text is a syntax error, and
    // text that does not start with an identifier is an invalid label.
    const std::string_view t = trimview(text);
    if (t.empty())
        return ae_syntax;
    if (!isidentifierstart(t[0]))
        return ae_invalidlabel;
    const std::string_view leading = identifierrun(t, 0);
    name.assign(leading);
    rest.assign(trimview(t.substr(leading.size())));
    return ae_ok;
}

} // namespace

// Trims the text and removes one pair of braces or parentheses, only when that pair both opens and
// closes it; inner pairs stay, so "((a))" gives "(a)" and "{x,y}" gives "x,y".
std::string unwrapargument(const std::string& text)
{
    std::string t = trim(text);
    if (t.size() > 1 && ((t.front() == '{' && t.back() == '}') || (t.front() == '(' && t.back() == ')'))) {
        // Only a pair that encloses the whole text: "(a)+(b)" keeps its brackets.
        int depth = 0;
        char quote = 0;
        // A closer that brings the depth back to zero before the last character shows that the
        // first opener closes early, so the trimmed text is returned unchanged.
        for (size_t i = 0; i < t.size(); ++i) {
            const char c = t[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '(' || c == '{' || c == '[')
                ++depth;
            else if ((c == ')' || c == '}' || c == ']') && --depth == 0 && i + 1 < t.size())
                return t;
        }
        // The outer pair encloses everything, so the text between them is trimmed and returned.
        return trim(std::string_view(t).substr(1, t.size() - 2));
    }
    return t;
}

// Blank text skips the split, so a call with nothing after its name is not counted as one empty
// argument. Otherwise n top-level commas give n + 1 arguments, and "a,,b" has three with an empty
// middle one.
Targumentlist::Targumentlist(const std::string& text) : text_(text)
{
    if (trimview(text).empty())
        return;
    commas_ = topcommas(text);
    count_ = static_cast<int>(commas_.size()) + 1;
}

std::string Targumentlist::text(int n) const
{
    // Numbers outside 1..count give an empty string, which callers treat as an argument not given.
    if (n < 1 || n > count_)
        return {};
    // Argument n runs from just after comma n - 1 (the start, for n = 1) to comma n (the end, for
    // the last). Example: in "a,(b,c),d" the commas sit at 1 and 7, so n = 2 takes 2..7, "(b,c)",
    // and returns it unwrapped as "b,c".
    const size_t from = n == 1 ? 0 : commas_[static_cast<size_t>(n - 2)] + 1;
    const size_t to = static_cast<size_t>(n - 1) < commas_.size() ? commas_[static_cast<size_t>(n - 1)] : text_.size();
    return unwrapargument(text_.substr(from, to - from));
}

std::string Targumentlist::rest(int n) const
{
    if (n < 1 || n > count_)
        return {};
    const size_t from = n == 1 ? 0 : commas_[static_cast<size_t>(n - 2)] + 1;
    // Everything from argument n to the end, later commas included, for a parameter that takes the
    // rest. In the example above rest(2) is "(b,c),d", kept whole because its first and last
    // characters are not a matching pair.
    return unwrapargument(text_.substr(from));
}

int countarguments(const std::string& text)
{
    return Targumentlist(text).count();
}

std::string leadingidentifier(const std::string& text)
{
    // Only an identifier at the very first character counts; leading blanks give an empty result.
    if (text.empty() || !isidentifierstart(text[0]))
        return {};
    return std::string(identifierrun(text, 0));
}

bool isidentifiertext(const std::string& text)
{
    // True only when the whole text is a single identifier.
    return !text.empty() && leadingidentifier(text).size() == text.size();
}

// Each parameter is stored as its name, a \x01 separator and its default value (empty when it has
// none). greedy is the 1-based number of the argument that takes the rest of a call, or 0 for
// none. counts receives every number of arguments a call may give.
Tasmerror parsemacroheader(const std::string& header, std::vector<std::string>& parameters, Tacceptedcounts& counts,
                         int32_t& greedy)
{
    parameters.clear();
    counts.reset();
    greedy = 0;
    // The numbers of named arguments a call may give run from namedlow to i
    // (the parameters after the last one without a default may be left
    // out); extra holds the numbers of arguments beyond them.
    Tacceptedcounts extra;
    int32_t namedlow = 0;
    int32_t i = 0;
    bool countgiven = false, lastdefault = false;
    // The header is read as a view moving on, so a header of thousands of
    // parameters is read in one sweep.
    std::string_view rest = trimview(header);
    // Consumes one separating comma. It returns true at the end of the header, or after a comma
    // followed by more text. It returns false when something other than a comma follows an item,
    // or when the header ends in a comma.
    auto takecomma = [&rest]() -> bool {
        rest = trimview(rest);
        if (rest.empty())
            return true;
        if (rest[0] != ',')
            return false;
        rest = trimview(rest.substr(1));
        return !rest.empty();  // a comma must be followed by an item
    };
    while (!rest.empty()) {
        if (isidentifierstart(rest[0])) {
            // Named parameters must come before any count and cannot follow a greedy one.
            if (countgiven || greedy != 0)
                return ae_invalidmacroparameters;
            if (i == maxmacroarguments)
                return ae_invalidmacroparameters;
            const std::string_view name = identifierrun(rest, 0);
            std::string item(name);
            rest = trimview(rest.substr(name.size()));
            ++i;
            bool isgreedy = false;
            if (!rest.empty() && rest[0] == '+') {
                if (greedy != 0)
                    return ae_greedynotlast;
                // The greedy mark records this parameter's number; any second mark is refused.
                greedy = i;
                isgreedy = true;
                rest = trimview(rest.substr(1));
            }
            std::string value;
            lastdefault = false;
            if (!rest.empty() && rest[0] == '=') {
                rest = trimview(rest.substr(1));
                // A greedy parameter's default takes the whole rest of the header, commas
                // included, so nothing can follow it.
                if (isgreedy) {
                    value = rest;
                    rest = {};
                } else {
                    // Only the first top-level comma ends the default. So "x=(1,2), y" gives x the
                    // default "1,2" after unwrapping, and leaves ", y" for takecomma.
                    const std::vector<size_t> comma = topcommas(rest, 1);
                    const size_t end = comma.empty() ? rest.size() : comma[0];
                    value = trimview(rest.substr(0, end));
                    rest = rest.substr(end);
                }
                if (value.empty())
                    return ae_missingdefault;
                value = unwrapargument(value);
                lastdefault = true;
            } else {
                // A parameter without a default raises the least number of named arguments to its
                // own position, so defaults can only be left out after the last parameter that
                // lacks one.
                namedlow = i;
            }
            // Identifiers cannot contain \x01, so callmacro can split the name from the default at
            // its first occurrence.
            item += '\x01';
            item += value;
            parameters.push_back(std::move(item));
            if (!takecomma())
                return ae_invalidmacroparameters;
            continue;
        }
        // A count item is "n", "n..m" or "n..*", each optionally followed by a final "+". It gives
        // how many arguments may follow the named ones.
        if (rest[0] >= '0' && rest[0] <= '9') {
            if (greedy != 0)
                return ae_invalidmacroparameters;
            size_t p = 0;
            // Reads digits at p and stops adding once the value passes maxmacroarguments, capping
            // it at one above that. An overlong number therefore neither overflows nor passes the
            // range checks. It fails when no digit is read or when digits remain.
            auto number = [&rest, &p](int32_t& value) -> bool {
                size_t start = p;
                int64_t v = 0;
                while (p < rest.size() && rest[p] >= '0' && rest[p] <= '9' && v <= maxmacroarguments)
                    v = v * 10 + (rest[p++] - '0');
                value = static_cast<int32_t>(std::min<int64_t>(v, maxmacroarguments + int64_t{1}));
                return p > start && !(p < rest.size() && rest[p] >= '0' && rest[p] <= '9');
            };
            // Counts are bounded by the slots left after the named parameters, so i named
            // parameters plus any count never exceed maxmacroarguments.
            const int32_t most = maxmacroarguments - i;
            int32_t n = 0;
            if (!number(n) || n > most)
                return ae_invalidmacroparameters;
            int32_t m = n;
            std::string_view after = trimview(rest.substr(p));
            if (after.starts_with("..")) {
                rest = trimview(after.substr(2));
                p = 0;
                if (!rest.empty() && rest[0] == '*') {
                    m = most;
                    p = 1;
                } else if (!number(m) || m < n || m > most) {
                    return ae_invalidmacroparameters;
                }
                after = trimview(rest.substr(p));
            }
            extra.set(n, m);
            countgiven = true;
            rest = after;
            if (!rest.empty() && rest[0] == '+') {
                if (greedy != 0)
                    return ae_greedynotlast;
                // Example: "a, 1..2+" has i = 1 and m = 2, so greedy is 3, and the third argument
                // of a call takes everything from there on. The "+" must end the header.
                greedy = i + m;  // the last counted argument takes the rest
                rest = trimview(rest.substr(1));
                if (!rest.empty())
                    return ae_invalidmacroparameters;
                break;
            }
            if (!takecomma())
                return ae_invalidmacroparameters;
            continue;
        }
        if (rest[0] == '*') {
            // "*" allows any number of further arguments, from none up to the slots that remain.
            extra.set(0, maxmacroarguments - i);
            countgiven = true;
            rest = rest.substr(1);
            if (!takecomma())
                return ae_invalidmacroparameters;
            continue;
        }
        return ae_invalidmacroparameters;
    }
    // Further arguments come after all named ones. So when a count item requires at least one of
    // them, no defaulted parameter can be left out, and every named one must be given.
    if (lastdefault && countgiven && !extra.test(0))
        namedlow = i;
    // Without any count item, exactly zero further arguments are allowed.
    if (extra.none())
        extra.set(0);
    // Each run of further counts is shifted by the named range. Example: "a, b=1, 2..3" starts
    // with namedlow 1 and i 2; namedlow becomes 2 because 0 is not in 2..3, so counts is 4..5. "a,
    // b=1" alone gives 1..2.
    for (const Tacceptedcounts::Trun& run : extra.runs())
        counts.set(int64_t{namedlow} + run.low, int64_t{i} + run.high);
    if (counts.none())
        counts.set(0);
    return ae_ok;
}

// ---------------------------------------------------------------- macros

Tasmerror Tz80listassembler::domacro(const Tdirectivecall& call)
{
    // MACRO is handled three ways: as the first line of a running expansion, as a later visit to a
    // recorded definition, or as a new definition. statements->restart names the statement
    // processed next, which is how the body is skipped or entered.
    std::string name, header;
    if (const Tasmerror error = splitname(call.operands, name, header))
        return error;
    Tstatement* s = statements ? statements->currentstatement() : nullptr;
    if (!s)
        return ae_internal;
    std::vector<std::string> parameters;
    Tacceptedcounts counts;
    int32_t greedy = 0;

    if (recordingentry && recordingentry->startstatement == s && recordingentry->kind() == sk_macro) {
        // runinstance sent the cursor here for an expansion. The header was checked when recorded,
        // so this only raises the depth and draws a fresh instance id before the body runs.
        if (recordingentry->active) {
            ++definitiondepth;
            recordingentry->instanceid = structures->drawinstance();
            return ae_ok;
        }
        if (definitiondepth != 0)
            return ae_nestedmacro;
        // A later visit to the definition checks the header again for its error and jumps to the
        // ENDM line, which lowers the depth raised here.
        const Tasmerror error = parsemacroheader(header, parameters, counts, greedy);
        ++definitiondepth;
        statements->restart = recordingentry->endstatement;
        return error;
    }
    if (definitiondepth != 0)
        return ae_nestedmacro;
    // The depth rises before the header checks, so it is raised even when they fail.
    ++definitiondepth;
    if (const Tasmerror error = parsemacroheader(header, parameters, counts, greedy))
        return error;
    // A name may be reused with other argument counts. A definition is refused only when its
    // accepted counts or greedy mark overlap one of the same name.
    if (structures->findmacrooverlap(name, counts, greedy))
        return ae_duplicatemacro;
    Tmacroentry* macro = structures->pushmacro(s, name, greedy, counts, parameters);
    if (!macro)
        return ae_toomanydefinitions;
    // The block end is searched from the statement after MACRO.
    Tstatement* end = statements->findblockend(statements->getstatement(statements->indexof(s) + 1), bf_macro);
    if (!end)
        return ae_macrowithoutend;
    macro->endstatement = end;
    structures->recordingcompleted(macro);
    // Jumping to the ENDM line skips the body during definition; that ENDM then lowers the depth
    // again.
    statements->restart = end;
    return ae_ok;
}

Tasmerror Tz80listassembler::doendmacro(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    Tstatement* s = statements ? statements->currentstatement() : nullptr;
    // Operands after ENDM make the result a syntax error, but the depth, rotation and return are
    // still handled.
    Tasmerror result = trim(text).empty() ? ae_ok : ae_syntax;
    if (definitiondepth > 0)
        --definitiondepth;
    if (recordingentry && recordingentry->kind() == sk_macro) {
        auto* macro = static_cast<Tmacroentry*>(recordingentry);
        // The rotation added by dorotate starts from zero again at each end of the body.
        macro->rotation = 0;
        // In a running expansion the cursor goes back to the calling statement, whose second visit
        // ends the instance in callmacro.
        if (macro->active)
            statements->restart = macro->callerstatement;
        return result;
    }
    // Without a recording entry, the ENDM must close some macro that ends at this statement; one
    // with nothing to close is an error.
    const std::vector<Tcommonmacroentry*> ending = structures->findending(sk_macro, s);
    for (Tcommonmacroentry* e : ending)
        static_cast<Tmacroentry*>(e)->rotation = 0;
    return !ending.empty() ? result : ae_endmacrowithoutmacro;
}

// ---------------------------------------------------------------- instances

void Tz80listassembler::startinstance(Tcommonmacroentry& entry, bool keepdefinitions)
{
    // The parameters of the last call go (unless the caller sets them anew);
    // the list, with the names it has met, serves this one.
    if (!entry.nested)
        entry.nested = std::make_unique<Tstructurelist>();
    else if (!keepdefinitions)
        entry.nested->removedefinitions();
    // Arguments, collected bytes and T-states from an earlier instance are dropped, and the
    // instance remembers the address it starts at.
    entry.arguments.clear();
    entry.collectedbytes.clear();
    entry.tstates = {};
    entry.startaddress = address;
}

// Marks the entry as running and sends the cursor to its first statement. The caller statement is
// kept so the closing directive can send the cursor back, and that second visit ends the instance.
Tasmerror Tz80listassembler::runinstance(Tcommonmacroentry& entry, Tstatement* caller)
{
    entry.active = true;
    entry.callerstatement = caller;
    statements->restart = entry.startstatement;
    return ae_ok;
}

Tasmerror Tz80listassembler::endinstance(Tcommonmacroentry& entry)
{
    entry.active = false;
    entry.callerstatement = nullptr;
    Tasmerror result = ae_ok;
    // The bytes the body produced become the calling statement's code bytes. Beyond collectlimit
    // none are kept, the T-states are zeroed and an error is returned.
    if (entry.collectedbytes.size() > collectlimit)
        result = ae_toomanyloopsteps;
    else
        codebytes = std::move(entry.collectedbytes);
    tstates = result == ae_ok ? entry.tstates : Ttstatepair();
    entry.collectedbytes.clear();
    entry.tstates = {};
    return result;
}

Tasmerror Tz80listassembler::callmacro(const Tdirectivecall& call)
{
    std::string name, rest;
    if (const Tasmerror error = splitname(call.statement, name, rest))
        return error;
    const Targumentlist arguments(rest);
    // Macros are looked up by name and argument count together, so "M a" and "M a, b" may reach
    // different definitions.
    const int n = arguments.count();
    Tmacroentry* macro = structures->findmacro(name, n);
    if (!macro)
        return ae_nodirective;
    // A body without its end has nowhere to return from.
    if (!macro->complete())
        return ae_macrowithoutend;
    Tstatement* s = statements ? statements->currentstatement() : nullptr;
    // A call from inside the macro's own body is refused as recursion.
    if (!s || insidebody(statements, macro, s))
        return ae_recursion;
    if (macro->active) {
        // Only the statement that started this expansion is its return; any
        // other call of a running macro (A calling B calling A) is recursion.
        if (macro->callerstatement != s)
            return ae_recursion;
        // The caller's second visit after ENDM: the instance ends and its bytes go to this
        // statement.
        return endinstance(*macro);
    }
    // The parameters become the definitions of the call's own list; those
    // of the last call take the new arguments in place.
    startinstance(*macro, true);
    macro->rotation = 0;
    const int parametercount = static_cast<int>(macro->parameters.size());
    bool greedyreached = false;
    size_t used = 0;
    // Binds each named parameter in order, with used counting how many were bound. The name and
    // value buffers grow only when too short and are cut back to used afterwards.
    for (int k = 1; k <= parametercount && !greedyreached; ++k, ++used) {
        const std::string& item = macro->parameters[static_cast<size_t>(k - 1)];
        const size_t mark = item.find('\x01');
        if (used == parameternames_.size()) {
            parameternames_.emplace_back();
            parametervalues_.emplace_back();
        }
        parameternames_[used].assign(item, 0, mark);
        std::string& argument = parametervalues_[used];
        argument.clear();
        // The greedy parameter takes the text from its argument to the end and stops the loop.
        if (k == macro->greedy) {
            argument = arguments.rest(k);
            greedyreached = true;
        } else if (k <= n) {
            argument = arguments.text(k);
        }
        // An empty or missing argument takes the default. Example: parameters "a" and "b=1" called
        // as "M x," bind a = "x" and b = "1", since the second argument is empty.
        if (argument.empty() && mark != std::string::npos)
            argument.assign(item, mark + 1);
    }
    parameternames_.resize(used);
    parametervalues_.resize(used);
    // The bound values become the definitions of the call's own structure list; a failure there is
    // reported as too many definitions.
    if (!macro->nested->setdefinitions(parameternames_, parametervalues_))
        return ae_toomanydefinitions;
    // Arguments beyond the named ones go to macro->arguments in order. Example: header "a, 1..2+"
    // (greedy 3) called as "M p, q, r, s" binds a = "p" and collects "q" and "r, s".
    if (!greedyreached)
        for (int k = parametercount + 1; k <= n; ++k) {
            if (k == macro->greedy) {
                macro->arguments.push_back(arguments.rest(k));
                break;
            }
            macro->arguments.push_back(arguments.text(k));
        }
    return runinstance(*macro, s);
}

Tasmerror Tz80listassembler::dorotate(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    // Only valid while a macro is recorded or running.
    if (!recordingentry || recordingentry->kind() != sk_macro)
        return ae_parameterwithoutmacro;
    int32_t value = 0;
    if (const Tasmerror error = evaluateinteger(text, value))
        return error;
    auto* macro = static_cast<Tmacroentry*>(recordingentry);
    // A 32-bit sum that wraps as such; @n takes it modulo the argument count,
    // which may pass 65,536.
    macro->rotation = static_cast<int32_t>(static_cast<uint32_t>(macro->rotation) + static_cast<uint32_t>(value));
    return ae_ok;
}

// ---------------------------------------------------------------- structures

Tasmerror Tz80listassembler::parsestructheader(const std::string& text, int32_t& offset, int32_t& alignment)
{
    // An empty parameter keeps its default, so an empty first parameter leaves the offset at 0
    // while the second may still set the alignment.
    offset = 0;
    alignment = 1;
    const int n = countparameters(text);
    if (n > 2)
        return ae_syntax;
    if (n >= 1 && !getparameter(text, 1).empty()) {
        if (const Tasmerror error = evaluateinteger(getparameter(text, 1), offset))
            return error;
        if (offset < 0 || offset > 65535)
            return ae_invalidnumber;
    }
    if (n >= 2 && !getparameter(text, 2).empty()) {
        if (const Tasmerror error = evaluateinteger(getparameter(text, 2), alignment))
            return error;
        if (alignment < 1 || alignment > 32767)
            return ae_invalidnumber;
    }
    return ae_ok;
}

Tasmerror Tz80listassembler::dostruct(const Tdirectivecall& call)
{
    std::string name, header;
    if (const Tasmerror error = splitname(call.operands, name, header))
        return error;
    // A comma after the structure name is dropped, so "S, 4" and "S 4" read alike.
    if (!header.empty() && header[0] == ',')
        header = trim(std::string_view(header).substr(1));
    Tstatement* s = statements ? statements->currentstatement() : nullptr;
    if (!s)
        return ae_internal;
    // own is set only when this STRUCT line starts the structure being recorded.
    Tstructentry* own = recordingentry && recordingentry->kind() == sk_struct && recordingentry->startstatement == s
                            ? static_cast<Tstructentry*>(recordingentry) : nullptr;
    // The structure's fields are named inside a module of its name; without
    // room for it, ENDSTRUCT would close the module below.
    if (!structures->pushmodule(own && !own->instanceprefix.empty() ? own->instanceprefix : name))
        return ae_toomanyopen;
    int32_t offset = 0, alignment = 1;
    if (own) {
        // Every visit lays the fields out afresh from the base offset and the default alignment.
        own->fieldcount = 0;
        own->currentoffset = own->baseoffset;
        own->fillposition = 0;
        own->currentalignment = own->defaultalignment;
        // In a running instance the address goes back to where the call stood, so the fields are
        // laid out from there.
        if (own->active) {
            ++definitiondepth;
            setaddress(own->startaddress);
            return ae_ok;
        }
        if (definitiondepth != 0)
            return ae_nestedmacro;
        // A later visit to the definition checks the header again and keeps its values only when
        // they are valid.
        const Tasmerror error = parsestructheader(header, offset, alignment);
        if (error == 0) {
            own->baseoffset = offset;
            own->currentoffset = offset;
            own->setalignment(alignment);
        }
        ++definitiondepth;
        own->startaddress = address;
        return error;
    }
    if (definitiondepth != 0)
        return ae_nestedmacro;
    ++definitiondepth;
    if (const Tasmerror error = parsestructheader(header, offset, alignment))
        return error;
    if (structures->findstruct(name))
        return ae_duplicatestruct;
    Tstructentry* entry = structures->pushstruct(s, name, alignment, offset);
    if (!entry)
        return ae_toomanydefinitions;
    // The structure's name also becomes a data label with value 0, which ENDSTRUCT sets to the
    // size of the fields. A name already taken as a label is reported, but the definition is still
    // recorded.
    entry->startaddress = address;
    entry->currentoffset = offset;
    Tasmerror result = ae_ok;
    if (labels) {
        if (labels->indexofname(name) < 0)
            labels->addlabel(lk_data, name, 0, false, false, sourcefile);
        else
            result = ae_duplicatelabel;
    }
    // No restart is set, so the body follows at once and its field directives give their labels
    // offsets.
    Tstatement* end = statements->findblockend(statements->getstatement(statements->indexof(s) + 1), bf_struct);
    if (!end)
        return ae_structwithoutend;
    entry->endstatement = end;
    structures->recordingcompleted(entry);
    return result;
}

Tasmerror Tz80listassembler::doendstruct(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    Tstatement* s = statements ? statements->currentstatement() : nullptr;
    const Tasmerror result = trim(text).empty() ? ae_ok : ae_syntax;
    // The module pushed by the STRUCT line is closed whatever else happens.
    structures->popmodule("");
    if (definitiondepth > 0)
        --definitiondepth;
    if (recordingentry && recordingentry->kind() == sk_struct) {
        auto* entry = static_cast<Tstructentry*>(recordingentry);
        // A running instance returns to its caller, and the address is taken back by the bytes it
        // collected, counted modulo 65536.
        if (entry->active) {
            statements->restart = entry->callerstatement;
            setaddress(address - static_cast<int32_t>(entry->collectedbytes.size() % 65536));
        } else {
            // At the end of a definition the address returns to where STRUCT stood, undoing the
            // fields' advance, and the name label takes the fill position, the size of the fields.
            setaddress(entry->startaddress);
            if (labels && labels->indexofname(entry->name) >= 0)
                labels->setlabelvalue(entry->name, entry->fillposition, pass != 0, sourcefile);
        }
        return result;
    }
    // Otherwise the ENDSTRUCT must close a structure that ends here, and the address returns to
    // that structure's start.
    const std::vector<Tcommonmacroentry*> ending = structures->findending(sk_struct, s);
    if (ending.empty())
        return ae_endstructwithoutstruct;
    setaddress(ending.front()->startaddress);
    return result;
}

Tasmerror Tz80listassembler::callstruct(const Tdirectivecall& call)
{
    std::string name, rest;
    if (const Tasmerror error = splitname(call.statement, name, rest))
        return error;
    Tstructentry* entry = structures->findstruct(name);
    if (!entry)
        return ae_nodirective;
    if (!entry->complete())
        return ae_structwithoutend;
    Tstatement* s = statements ? statements->currentstatement() : nullptr;
    if (!s || insidebody(statements, entry, s))
        return ae_recursion;
    // In pass 0 a structure call does nothing.
    if (pass == 0)
        return ae_ok;
    if (entry->active) {
        if (entry->callerstatement != s)
            return ae_recursion;
        // The return visit drops the prefix and ends the instance.
        entry->instanceprefix.clear();
        return endinstance(*entry);
    }
    startinstance(*entry);
    // The instance label, as qualified by the modules around the call,
    // names the module of the fields.
    entry->instanceprefix = call.label;
    // Call arguments replace the field values in order; the k-th belongs to the k-th field.
    const Targumentlist arguments(rest);
    for (int k = 1; k <= arguments.count(); ++k)
        entry->arguments.push_back(arguments.text(k));
    return runinstance(*entry, s);
}

// ---------------------------------------------------------------- fields

std::string Tz80listassembler::alignmentfill(Tstructentry& entry)
{
    // Zero bytes that move the fill position up to the current alignment; the position advances by
    // the same gap.
    const int32_t gap = alignmentgap(entry.fillposition, entry.currentalignment);
    entry.fillposition += gap;
    return std::string(static_cast<size_t>(gap), '\0');
}

Tasmerror Tz80listassembler::definefield(Tstructentry& entry, const std::string& label, int32_t datalength)
{
    // The offset advances by everything this field emits, fill included.
    entry.currentoffset += static_cast<int32_t>(codebytes.size());
    // The label gets the aligned start of the field: fill position plus base offset, plus the
    // start address for a labelled instance so that its fields become addresses. Example: base
    // offset 4 and fill position 2 give 6 in a definition.
    int32_t value = entry.fillposition + entry.baseoffset;
    if (entry.active && !entry.instanceprefix.empty())
        value += entry.startaddress;
    Tasmerror result = ae_ok;
    if (!labels)
        result = ae_internal;
    else if (!label.empty())
        labels->setlabelvalue(label, value, true, sourcefile);
    // The fill position passes the data only, since alignmentfill already counted the fill. An
    // alignment set for one field then falls back to the default.
    entry.fillposition += datalength;
    entry.currentalignment = entry.defaultalignment;
    return result;
}

namespace {

Tstructentry* fieldstructure(Tcommonmacroentry* entry)
{
    return entry && entry->kind() == sk_struct ? static_cast<Tstructentry*>(entry) : nullptr;
}

// The replacement the running call gave for field n, empty when none.
std::string replacement(const Tstructentry& entry, int32_t n)
{
    // Only a running instance has replacements; a field past the call's arguments keeps its own
    // value.
    if (!entry.active || n < 1 || static_cast<size_t>(n) > entry.arguments.size())
        return {};
    return entry.arguments[static_cast<size_t>(n - 1)];
}

} // namespace

Tasmerror Tz80listassembler::datafield(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    Tstructentry* entry = fieldstructure(recordingentry);
    if (!entry)
        return ae_fieldwithoutstruct;
    // The fill is worked out before the field is counted, so fieldcount is the 1-based number
    // matched against the call's arguments.
    const std::string fill = alignmentfill(*entry);
    ++entry->fieldcount;
    std::string value = text;
    const std::string given = replacement(*entry, entry->fieldcount);
    if (!given.empty())
        value = given;
    // A field with neither a value nor a replacement stores zero.
    if (trim(value).empty())
        value = "0";
    // One value of the row's element size.
    if (const Tasmerror error = encodedatatext(value, Tdataform::ofdirective(call.row.flags), 1))
        return error;
    // The fill goes before the data, but only the data length advances the fill position.
    const std::string data = codebytes;
    codebytes = fill + data;
    return definefield(*entry, call.label, static_cast<int32_t>(data.size()));
}

Tasmerror Tz80listassembler::blockfield(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    const std::string& label = call.label;
    Tstructentry* entry = fieldstructure(recordingentry);
    if (!entry)
        return ae_fieldwithoutstruct;
    const std::string fill = alignmentfill(*entry);
    ++entry->fieldcount;
    // The first operand, the field's length in bytes, is read from the calculator's first token.
    if (calculator->calculate(*operators, text) != 0)
        return ae_calculation;
    if (calculator->count() < 1)
        return ae_syntax;
    int64_t length = 0;
    if (const Tasmerror error = wordvalue(*calculator->gettoken(0), length))
        return error;
    if (length < 0)
        return ae_invalidnumber;
    std::string values;
    const std::string given = replacement(*entry, entry->fieldcount);
    if (!given.empty()) {
        values = given;
    } else if (countarguments(text) > 1) {
        const std::string after = text.substr(text.find(',') + 1);
        values = after;
    }
    std::string data;
    if (!trim(values).empty()) {
        if (calculator->calculate(*operators, values) != 0)
            return ae_calculation;
        if (const Tasmerror error = encodedata(data, Tdataform(), -1))
            return error;
    }
    // Values longer than the field are refused, and shorter ones are padded with zeros. Example:
    // length 4 and two encoded bytes store those two followed by two zero bytes.
    if (data.size() > static_cast<size_t>(length))
        return ae_defaulttoolong;
    data.resize(static_cast<size_t>(length), '\0');
    codebytes = fill + data;
    return definefield(*entry, label, static_cast<int32_t>(length));
}

Tasmerror Tz80listassembler::fieldvalue(const std::string& text, int32_t low, int32_t high, Tstructentry*& entry,
                                        int32_t& value)
{
    // Shared by the alignment and length fields; the operand must lie between low and high
    // inclusive.
    entry = fieldstructure(recordingentry);
    if (!entry)
        return ae_fieldwithoutstruct;
    if (const Tasmerror error = evaluateinteger(text, value))
        return error;
    return value < low || value > high ? ae_invalidnumber : ae_ok;
}

Tasmerror Tz80listassembler::alignfield(const Tdirectivecall& call)
{
    Tstructentry* entry = nullptr;
    int32_t value = 0;
    if (const Tasmerror error = fieldvalue(call.operands, 1, 32768, entry, value))
        return error;
    // An alignment field emits nothing and labels the current position.
    codebytes.clear();
    const Tasmerror result = definefield(*entry, call.label, 0);
    // Set after definefield, which resets the alignment to the default, so the new value holds for
    // the next field only.
    entry->currentalignment = value;
    return result;
}

Tasmerror Tz80listassembler::lengthfield(const Tdirectivecall& call)
{
    Tstructentry* entry = nullptr;
    int32_t value = 0;
    if (const Tasmerror error = fieldvalue(call.operands, 0, 65535, entry, value))
        return error;
    // Zero-filled space of the given length, placed after the alignment fill.
    codebytes = alignmentfill(*entry) + std::string(static_cast<size_t>(value), '\0');
    return definefield(*entry, call.label, value);
}

Tasmerror Tz80listassembler::namefield(const Tdirectivecall& call)
{
    Tstructentry* entry = fieldstructure(recordingentry);
    if (!entry)
        return ae_fieldwithoutstruct;
    const std::string t = trim(call.statement);
    // A bare label just names the aligned current position.
    if (t.empty()) {
        codebytes = alignmentfill(*entry);
        return definefield(*entry, call.label, 0);
    }
    // A macro or structure call is a directive that has no place here;
    // naming the structure being defined is recursion.
    if (isidentifierstart(t[0])) {
        const std::string name = leadingidentifier(t);
        const Tstructentry* called = structures->findstruct(name);
        if (called && called == entry)
            return ae_recursion;
        // A macro is matched by the argument count of the rest of the line, as a call would be.
        if (called || structures->findmacro(name, countarguments(trim(std::string_view(t).substr(name.size())))))
            return ae_structillegal;
    }
    // An instruction falls through to the encoder and is refused by the pass driver.
    return ae_nodirective;
}
