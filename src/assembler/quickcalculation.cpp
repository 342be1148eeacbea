// The assembler calculator's quick way. Most operand texts of a source are
// a few numbers, strings, label names and register names joined by
// arithmetic ("hl,table+2*3", "nz,.loop", "1,2,\"text\""; "(ix+5)" is
// already too much). For them the general calculation (a token list swept
// once per operator priority, every name through two handlers) costs
// several times what the work needs. The quick way reads such a text once:
// numbers and strings as the tokenizer reads them, register names as the
// symbols they are, label names (with their "." joins) straight to their
// values, and applies the operators tightest first, left to right, as the
// sweeps would. It leaves the very tokens the general way leaves. Anything
// else in the text (functions, prefix signs, "$", "@", a label that is not
// there) sends the text the general way from its start; the label look-ups
// it made on the way only noted what the general way notes again.
#include "assembler/sourcelexing.h"
#include "assembler/z80assembler.h"
#include "assembler/z80calculator.h"

#include <algorithm>
#include <climits>

namespace {

// A letter the tokenizer first tries as the start of a number ("ABh").
bool hexletter(char c)
{
    return !isdigitchar(c) && hexdigitvalue(c) >= 0;
}

} // namespace

Tz80calculator::Tz80calculator(Tz80assembler* owner) : owner(owner), quickprobe_(this)
{
    // After a value: where the tokenizer takes "." for the joining operator.
    quickprobe_.setinteger(0);
}

bool Tz80calculator::quickcalculate(const Toperatorlist& operators, std::string_view text, uint8_t& result)
{
    if (!quickway || !owner || &operators != owner->operators.get() || radix != -1 || basedepth() != 0 ||
        OnTokenized || !owner->quicklabels())
        return false;
    const std::vector<int32_t>& priorities = operators.priorities();
    const int32_t floor = priorities.empty() ? INT32_MIN : priorities.front();
    clear();
    clearpool();
    // Broken off, the text goes no other way.
    const bool tokens = quicktokens(operators, text, floor);
    if (broken()) {
        result = ce_aborted;
        return true;
    }
    if (!tokens)
        return false;
    int removed = 0;
    const bool evaluated = quickrange(wholelist(), removed, 0, floor);
    if (broken()) {
        result = ce_aborted;
        return true;
    }
    if (!evaluated)
        return false;
    result = finishcalculation();
    ++quicktaken;
    return true;
}

bool Tz80calculator::quicktokens(const Toperatorlist& operators, std::string_view text, int32_t floor)
{
    int level = 0;
    while (!text.empty() && !broken()) {
        const char c = text[0];
        const Ttoken* previous = count() > 0 ? gettoken(count() - 1) : nullptr;
        if (c == ' ') {
            text.remove_prefix(1);
        } else if (isdigitchar(c) || (c == '$' && text.size() > 1 && hexdigitvalue(text[1]) >= 0) ||
                   (c == '.' && text.size() > 1 && isdigitchar(text[1]))) {
            if (scannumber(text) != ce_ok)
                return false;
        } else if (c == '.') {
            // A local label: the "." that makes its name, then the name.
            const Toperator* dot = operators.findincontext(text.substr(0, 1), previous, followclass(text.substr(1)));
            if (!dot || dot->tag != ot_localprefix)
                return false;
            text.remove_prefix(1);
            quickname_.assign(1, '.');
            if (!quickcomponent(operators, text) || !quickqualifiers(operators, text) || !quickvalue())
                return false;
        } else if (isidentifierstart(c)) {
            // A-F: a number when the run of name characters reads as one.
            int64_t value = 0;
            if (const size_t n = hexletter(c) ? letternumber(text, value) : 0) {
                addinteger(value);
                text.remove_prefix(n);
                continue;
            }
            const std::string_view name = identifierrun(text, 0);
            text.remove_prefix(name.size());
            Toperator* op = operators.mayname(name) ? operators.findincontext(name, previous, followclass(text)) : nullptr;
            if (op) {
                // Register names stay as they are; any other named operator
                // (a function, AND, MOD) is the general way's, and so is a
                // register name that begins a name made with "." ("m.x").
                if (!op->inert() || (text.size() >= 2 && text[0] == '.' && isidentifierstart(text[1])))
                    return false;
                addoperator(op);
            } else {
                quickname_.assign(name);
                if (!quickqualifiers(operators, text) || !quickvalue())
                    return false;
            }
        } else if (c == '(') {
            if (++level > calculatormaxdepth)
                return false;
            addbracket(tk_open, c, level);
            text.remove_prefix(1);
        } else if (c == ')') {
            if (level == 0)
                return false;
            addbracket(tk_close, c, level--);
            text.remove_prefix(1);
        } else if (c == ',') {
            addseparator(c);
            text.remove_prefix(1);
        } else if (c == '"' || c == '\'') {
            // A string, with its escapes; a short one in single quotes is
            // a number.
            if (scanstring(text) != ce_ok)
                return false;
        } else if (c == '$' || c == '#' || c == '%' || c == '@' || c == ';' || c == '[' || c == ']' || c == '{' ||
                   c == '}') {
            return false;
        } else {
            Toperator* op = nullptr;
            if (matchoperator(operators, text, op, previous) != ce_ok || !quickinfix(op, floor))
                return false;
            addoperator(op);
        }
    }
    return level == 0;
}

bool Tz80calculator::quickcomponent(const Toperatorlist& operators, std::string_view& text)
{
    // One name of a joined label name, as the tokenizer would read it after
    // a "." operator: a name that reads as a number or names an operator
    // would not be joined.
    if (text.empty() || !isidentifierstart(text[0]))
        return false;
    int64_t value = 0;
    if (hexletter(text[0]) && letternumber(text, value))
        return false;
    const std::string_view name = identifierrun(text, 0);
    const std::string_view rest = text.substr(name.size());
    if (operators.mayname(name) && operators.findincontext(name, nullptr, followclass(rest)))
        return false;
    quickname_.append(name);
    text = rest;
    return true;
}

bool Tz80calculator::quickqualifiers(const Toperatorlist& operators, std::string_view& text)
{
    // "module.label", "instance.field": the "." straight after a name joins
    // the next name to it.
    while (text.size() >= 2 && text[0] == '.' && isidentifierstart(text[1])) {
        const Toperator* dot = operators.findincontext(text.substr(0, 1), &quickprobe_, followclass(text.substr(1)));
        if (!dot || dot->tag != ot_qualifier)
            return false;
        text.remove_prefix(1);
        quickname_ += '.';
        if (!quickcomponent(operators, text))
            return false;
    }
    return true;
}

bool Tz80calculator::quickvalue()
{
    int64_t value = 0;
    if (!owner->quicklabelvalue(quickname_, value))
        return false;
    addinteger(value);
    return true;
}

bool Tz80calculator::quickinfix(const Toperator* op, int32_t floor)
{
    // A built-in operation between two values, applied after the names.
    return op && op->kind == ok_infix && op->code != ic_none && op->priority > floor;
}

bool Tz80calculator::quickrange(const Trange& range, int& removed, int depth, int32_t floor)
{
    if (depth > calculatormaxdepth)
        return false;
    // Brackets first, as in the general evaluation (any failure inside, the
    // hook's too, sends the text the general way).
    if (bracketsfirst(range, removed, [&](const Trange& inner, int& innerremoved) -> uint8_t {
            return quickrange(inner, innerremoved, depth + 1, floor) ? ce_ok : ce_evaluation;
        }) != ce_ok)
        return false;
    // Then each part between separators: a register name, a kept bracket
    // pair around one token, or values joined by operators.
    bool applied = false;
    Ttoken* start = firstof(range);
    while (inside(start, range) && !broken()) {
        Ttoken* end = start;
        int n = 0;
        for (; inside(end, range) && end->kind() != tk_separator; end = end->next())
            ++n;
        const Ttoken* head = start;
        const auto inert = [](const Ttoken* t) { return t->getoperator() && t->getoperator()->inert(); };
        if (n == 1 && inert(head)) {
            // a register
        } else if (n == 3 && head->kind() == tk_open) {
            const Ttoken* enclosed = head->next();
            if (enclosed->next()->kind() != tk_close || !(enclosed->isvalue() || inert(enclosed)))
                return false;
        } else {
            if (n % 2 == 0)
                return false;
            int k = 0;
            for (const Ttoken* t = start; t != end; t = t->next(), ++k)
                if (k % 2 == 0 ? !t->isvalue() : !quickinfix(t->getoperator(), floor))
                    return false;
            // The priorities the part holds, tightest first, each in one walk
            // from the left: the order of the sweeps. An operator applied
            // and its right value are marked and go with the range's others.
            for (int32_t done = INT32_MIN;;) {
                int32_t priority = INT32_MAX;
                for (const Ttoken* op = start->next(); op != end; op = op->next()->next())
                    if (const Toperator* o = op->getoperator(); o && o->priority > done)
                        priority = std::min(priority, o->priority);
                if (priority == INT32_MAX)
                    break;
                Ttoken* left = start;
                for (Ttoken* op = start->next(); op != end; op = op->next()->next()) {
                    if (!op->getoperator())
                        continue; // applied before: its left value holds the result
                    if (op->getoperator()->priority != priority) {
                        left = op->next();
                        continue;
                    }
                    if (builtininfix(op->getoperator()->infixcode(), *left, *op->next()) != ce_ok)
                        return false;
                    op->clear();
                    op->next()->clear();
                    applied = true;
                }
                done = priority;
            }
        }
        worked(n + 1);
        start = inside(end, range) ? end->next() : end;
    }
    if (applied)
        removeconsumed(range, removed);
    return !broken();
}
