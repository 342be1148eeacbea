// The calculator's scanner, tokenizer, bracket rules and evaluation order: an
// expression text becomes a token list, bracket contents are evaluated first,
// then the operators are applied priority by priority, left to right, until
// only values remain. Number texts are read without the locale ("." is always
// the decimal point) and nesting is bounded, so no input can exhaust the stack.
#include "assembler/calculator.h"
#include "assembler/sourcelexing.h"
#include "common/utility.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

const char* const messages[calculatormessagecount] = {
    "Illegal decimal point!",
    "Integers cannot have decimal points!",
    "Invalid integer format!",
    "Illegal digits in integer!",
    "Integer too big!",
    "Invalid number format!",
    "Floating point number must have base 10!",
    "Illegal symbol!",
    "Bracket error!",
    "Bracket type error!",
    "Illegal parameter!",
    "Missing parameter!",
    "Calculation overflow!",
    "List expected!",
    "Internal error!",
    "Missing string delimiter!",
    "String too long!",
    "Evaluation error!",
    "Syntax error!",
    "Unknown identifier!",
    "Not fully solved!",
    "Calculation aborted!",
};

constexpr uint32_t kindbit(uint8_t kind)
{
    return 1u << kind;
}

bool isbuiltinsign(const Toperator* op)
{
    return op && op->kind == ok_prefix && (op->unarycode() == uc_negate || op->unarycode() == uc_plus);
}

// Reads a whole decimal floating-point literal; 6 when it is not one, 13 when
// its value lies beyond the extended range.
uint8_t readfloat(std::string_view literal, long double& value, bool overflowfault)
{
    long double v = 0;
    auto r = std::from_chars(literal.data(), literal.data() + literal.size(), v, std::chars_format::general);
    if (r.ptr != literal.data() + literal.size())
        return ce_numberformat;
    if (r.ec == std::errc::result_out_of_range)
        return overflowfault ? ce_overflow : ce_numberformat;
    if (r.ec != std::errc() || !std::isfinite(v))
        return ce_numberformat;
    value = v;
    return ce_ok;
}

} // namespace

std::string calculatormessage(uint8_t code)
{
    if (code >= 1 && code <= calculatormessagecount)
        return messages[code - 1];
    return std::string();
}

std::string readidentifier(std::string& text)
{
    size_t n = 0;
    while (n < text.size() && isidentifierchar(text[n]))
        ++n;
    std::string name = text.substr(0, n);
    text.erase(0, n);
    return name;
}

std::string_view readidentifier(std::string_view& text)
{
    size_t n = 0;
    while (n < text.size() && isidentifierchar(text[n]))
        ++n;
    std::string_view name = text.substr(0, n);
    text.remove_prefix(n);
    return name;
}

// ---------------------------------------------------------------------------
// Token list and text pool

Tcalculator::Tcalculator() = default;
Tcalculator::~Tcalculator() = default;

int Tcalculator::indexof(const Ttoken* token) const
{
    // A handler asks for the token it was handed or its neighbours: the
    // sweep's place and the places beside it are tried first, so a long
    // expression is not walked for each of its names and operators.
    // A walk token by token (next, previous) finds each beside the last.
    for (int near = placehint_ - 1; near <= placehint_ + 1; ++near)
        if (near >= 0 && static_cast<size_t>(near) < list_.size() && list_[static_cast<size_t>(near)] == token)
            return placehint_ = near;
    for (size_t i = 0; i < list_.size(); ++i)
        if (list_[i] == token)
            return placehint_ = static_cast<int>(i);
    return -1;
}

Tcommontype Tcalculator::commontype(const Ttoken& a, const Ttoken& b)
{
    if (a.kind() == tk_integer && b.kind() == tk_integer)
        return ct_integers;
    if (a.isnumber() && b.isnumber())
        return ct_numbers;
    if (a.kind() == tk_string && b.kind() == tk_string)
        return ct_strings;
    return ct_mixed;
}

void Tcalculator::reportwork()
{
    const int64_t tokens = work_;
    work_ = 0;
    if (OnWork && OnWork(tokens))
        broken_ = true;
}

Ttoken& Tcalculator::newtoken(uint8_t kind)
{
    worked(1);
    Ttoken* t;
    if (!free_.empty()) {
        t = free_.back();
        free_.pop_back();
    } else {
        t = &storage_.emplace_back(this);
    }
    t->kind_ = kind;
    t->character_ = 0;
    t->reference_ = 0;
    t->operator_ = nullptr;
    t->ivalue_ = 0;
    t->zerofloat();
    list_.push_back(t);
    return *t;
}

void Tcalculator::clear()
{
    free_.insert(free_.end(), list_.begin(), list_.end());
    list_.clear();
    consumed_ = false;
}

void Tcalculator::removetoken(int n)
{
    if (n < 0 || n >= count())
        return;
    free_.push_back(list_[static_cast<size_t>(n)]);
    list_.erase(list_.begin() + n);
    // The tokens after it move: in a long list that is the cost.
    worked(1 + static_cast<int64_t>(list_.size() - static_cast<size_t>(n)) / 64);
}

int Tcalculator::removekinds(int first, int last, uint32_t kinds)
{
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    if (first > last)
        return 0;
    // One pass that closes the gaps: erasing token by token would move the
    // rest of the list once per removed token (a long DEFB list).
    const size_t begin = static_cast<size_t>(first), end = static_cast<size_t>(last) + 1;
    const size_t freed = free_.size();
    size_t kept = begin;
    for (size_t i = begin; i < end; ++i) {
        if (kinds & kindbit(list_[i]->kind_))
            free_.push_back(list_[i]);
        else
            list_[kept++] = list_[i];
    }
    // the free list takes them last first, as removing them one by one did
    std::reverse(free_.begin() + static_cast<std::ptrdiff_t>(freed), free_.end());
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(kept), list_.begin() + static_cast<std::ptrdiff_t>(end));
    worked(static_cast<int64_t>(end - begin) / 8);
    return static_cast<int>(end - kept);
}

int Tcalculator::matchingbracket(int open) const
{
    if (open < 0 || open >= count() || list_[static_cast<size_t>(open)]->kind_ != tk_open)
        return -1;
    int depth = 0;
    for (int i = open; i < count(); ++i) {
        uint8_t k = list_[static_cast<size_t>(i)]->kind_;
        if (k == tk_open)
            ++depth;
        else if (k == tk_close && --depth == 0)
            return i;
    }
    return -1;
}

Ttoken& Tcalculator::addinteger(int64_t value)
{
    Ttoken& t = newtoken(tk_integer);
    t.ivalue_ = value;
    return t;
}

Ttoken& Tcalculator::addfloat(long double value)
{
    Ttoken& t = newtoken(tk_float);
    t.fvalue_ = value;
    return t;
}

Ttoken& Tcalculator::addstring(std::string_view text, char quote)
{
    int32_t ref = intern(text);
    Ttoken& t = newtoken(tk_string);
    t.reference_ = ref;
    t.character_ = quote;
    return t;
}

Ttoken& Tcalculator::addoperator(Toperator* op)
{
    Ttoken& t = newtoken(tk_operator);
    t.operator_ = op;
    return t;
}

Ttoken& Tcalculator::addidentifier(std::string_view name)
{
    int32_t ref = intern(name);
    Ttoken& t = newtoken(tk_identifier);
    t.reference_ = ref;
    return t;
}

Ttoken& Tcalculator::addseparator(char c)
{
    Ttoken& t = newtoken(tk_separator);
    t.character_ = c;
    return t;
}

Ttoken& Tcalculator::addbracket(uint8_t kind, char c, int32_t level)
{
    Ttoken& t = newtoken(kind == tk_close ? tk_close : tk_open);
    t.character_ = c;
    t.reference_ = level;
    return t;
}

int32_t Tcalculator::intern(std::string_view text)
{
    // An expression has a few texts: they are compared one by one, and only
    // a pool that grows past a handful gets a hash index.
    constexpr size_t linearlimit = 16;
    if (poolindex_.empty()) {
        for (size_t i = 0; i < pool_.size(); ++i)
            if (pool_[i] == text)
                return static_cast<int32_t>(i);
        const auto index = static_cast<int32_t>(pool_.size());
        pool_.emplace_back(text);
        if (pool_.size() > linearlimit)
            for (size_t i = 0; i < pool_.size(); ++i)
                poolindex_.emplace(pool_[i], static_cast<int32_t>(i));
        return index;
    }
    auto it = poolindex_.find(text);
    if (it != poolindex_.end())
        return it->second;
    int32_t index = static_cast<int32_t>(pool_.size());
    pool_.emplace_back(text);
    poolindex_.emplace(pool_.back(), index);
    return index;
}

const std::string& Tcalculator::pooltext(int32_t index) const
{
    static const std::string empty;
    if (index < 0 || static_cast<size_t>(index) >= pool_.size())
        return empty;
    return pool_[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// Scanner and tokenizer

uint8_t Tcalculator::readinteger(std::string_view s, int64_t& value) const
{
    if (s.empty())
        return ce_integerformat;
    int base;
    if (s[0] == '#' || s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s[0] == '%') {
        base = 2;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (radix == -1) {
        // The last character names the base and is dropped; any other leaves 10.
        base = 0;
        switch (s.back()) {
        case 'B': case 'b': base = 2; break;
        case 'D': case 'd': base = 10; break;
        case 'H': case 'h': base = 16; break;
        case 'O': case 'o': case 'Q': case 'q': base = 8; break;
        default: break;
        }
        if (base)
            s.remove_suffix(1);
        else
            base = 10;
    } else {
        base = (radix >= 2 && radix <= 16) ? radix : 10;
    }
    if (s.empty())
        return ce_integerformat;
    int64_t v = 0;
    for (char c : s) {
        int d = hexdigitvalue(c);
        if (d < 0)
            return ce_integerformat;
        if (d >= base)
            return ce_integerdigits;
        v = v * base + d;
        if (v > std::numeric_limits<int32_t>::max())
            return ce_integertoobig;
    }
    value = v;
    return ce_ok;
}

uint8_t Tcalculator::scannumber(std::string_view& text)
{
    const size_t n = text.size();
    const char c = text[0];
    // Most numbers of a source are a few decimal digits standing alone.
    if (radix == -1 && isdigitchar(c)) {
        size_t j = 0;
        int64_t v = 0;
        while (j < n && j < 9 && isdigitchar(text[j]))
            v = v * 10 + (text[j++] - '0');
        if (j == n || (!isidentifierchar(text[j]) && text[j] != '.')) {
            addinteger(v);
            text.remove_prefix(j);
            return ce_ok;
        }
    }
    bool prefixed = false;
    size_t i = 0;
    if ((c == '#' || c == '$') && n > 1 && hexdigitvalue(text[1]) >= 0) {
        prefixed = true;
        i = 1;
    } else if (c == '%' && n > 1 && (text[1] == '0' || text[1] == '1')) {
        prefixed = true;
        i = 1;
    } else if (c == '0' && n > 2 && (text[1] == 'x' || text[1] == 'X') && hexdigitvalue(text[2]) >= 0) {
        prefixed = true;
    }
    bool dot = false;
    while (i < n) {
        char d = text[i];
        if (isidentifierchar(d)) {
            ++i;
        } else if ((d == '+' || d == '-') && i > 0 && (text[i - 1] == 'E' || text[i - 1] == 'e') && !prefixed) {
            // An exponent sign; a prefixed (hexadecimal) literal has none, so
            // $1E+2 is 1Eh plus 2.
            ++i;
        } else if (d == '.') {
            if (dot)
                return ce_decimalpoint;
            if (prefixed)
                return ce_integerpoint;
            dot = true;
            ++i;
        } else {
            break;
        }
    }
    std::string_view literal = text.substr(0, i);
    if (!dot) {
        int64_t v = 0;
        if (readinteger(literal, v) == ce_ok) {
            addinteger(v);
            text.remove_prefix(i);
            return ce_ok;
        }
        if (literal[0] == 'E' || literal[0] == 'e')
            return ce_numberformat;
    }
    long double f = 0;
    uint8_t err = readfloat(literal, f, !dot);
    if (err)
        return err;
    addfloat(f);
    text.remove_prefix(i);
    return ce_ok;
}

uint8_t Tcalculator::scanstring(std::string_view& text)
{
    const char q = text[0];
    std::string value;
    bool firstpiece = true;
    while (!text.empty() && text[0] == q) {
        text.remove_prefix(1);
        size_t p = text.find(q);
        if (p == std::string_view::npos)
            return ce_stringdelimiter;
        if (!firstpiece)
            value += q;
        value.append(text.substr(0, p));
        text.remove_prefix(p + 1);
        firstpiece = false;
    }
    if (OnStringEscape) {
        uint8_t err = OnStringEscape(value, q);
        if (err)
            return err;
    }
    Ttoken& t = addstring(value, q);
    if (OnStringToken)
        OnStringToken(t);
    return ce_ok;
}

size_t Tcalculator::letternumber(std::string_view text, int64_t& value) const
{
    // A literal that begins with a letter never reads as a float, and one
    // that runs on into a point or an exponent sign never as an integer, so
    // the run of name characters alone decides; register names (A, B, DE)
    // and many labels come this way.
    size_t n = 1;
    while (n < text.size() && isidentifierchar(text[n]))
        ++n;
    const bool runson = n < text.size() && (text[n] == '.' || ((text[n] == '+' || text[n] == '-') &&
                                                               (text[n - 1] == 'E' || text[n - 1] == 'e')));
    return !runson && readinteger(text.substr(0, n), value) == ce_ok ? n : 0;
}

uint8_t Tcalculator::finishcalculation()
{
    removekinds(0, count() - 1, kindbit(tk_consumed) | (removeseparators ? kindbit(tk_separator) : 0));
    for (const Ttoken* t : list_)
        if (!t->isvalue())
            return ce_notsolved;
    return ce_ok;
}

void Tcalculator::clearpool()
{
    // Most calculations name no text: an empty pool is left as it is.
    if (!pool_.empty())
        pool_.clear();
    if (!poolindex_.empty())
        poolindex_ = {};
}

void Tcalculator::removeconsumed(int first, int& last, int& removed)
{
    const int gone = removekinds(first, last, kindbit(tk_consumed));
    last -= gone;
    removed += gone;
    consumed_ = false;
}

uint8_t Tcalculator::tokenize(std::string_view text, const Toperatorlist& operators)
{
    clear();
    // No token refers to the pool any more: it starts afresh, so it holds the
    // few texts of one expression, not every name of a long source.
    clearpool();
    int level = 0;
    uint8_t err = ce_ok;
    while (!text.empty() && !err) {
        if (broken_) {
            err = ce_aborted;
            break;
        }
        const char c = text[0];
        const Ttoken* previous = list_.empty() ? nullptr : list_.back();
        bool name = false;
        if (isdigitchar(c)) {
            err = scannumber(text);
        } else if (c == '#' || c == '$' || c == '%' || c == '.') {
            bool number;
            if (c == '%')
                number = text.size() > 1 && (text[1] == '0' || text[1] == '1');
            else if (c == '.')
                number = text.size() > 1 && isdigitchar(text[1]);
            else
                number = text.size() > 1 && hexdigitvalue(text[1]) >= 0;
            if (number) {
                err = scannumber(text);
            } else {
                Toperator* op = operators.findincontext(text.substr(0, 1), previous, followclass(text.substr(1)));
                if (!op) {
                    err = ce_illegalsymbol;
                } else {
                    addoperator(op);
                    text.remove_prefix(1);
                }
            }
        } else if (hexdigitvalue(c) >= 0) {
            // A-F: a number only when it reads as an integer (ABh), else a name (AB).
            int64_t v = 0;
            if (const size_t n = letternumber(text, v)) {
                addinteger(v);
                text.remove_prefix(n);
            } else {
                name = true;
            }
        } else if (isidentifierstart(c)) {
            name = true;
        } else if (c == '"' || c == '\'') {
            err = scanstring(text);
        } else if (c == '(' || c == '[' || c == '{') {
            ++level;
            if (level > calculatormaxdepth - basedepth_) {
                err = ce_syntax;
            } else {
                addbracket(tk_open, c, level);
                text.remove_prefix(1);
            }
        } else if (c == ')' || c == ']' || c == '}') {
            addbracket(tk_close, c, level);
            --level;
            text.remove_prefix(1);
        } else if (c == ',' || c == ';') {
            addseparator(c);
            text.remove_prefix(1);
        } else if (c == ' ') {
            text.remove_prefix(1);
        } else {
            Toperator* op = nullptr;
            err = matchoperator(operators, text, op, previous);
            if (!err)
                addoperator(op);
        }
        if (name) {
            std::string_view id = readidentifier(text);
            Toperator* op =
                operators.mayname(id) ? operators.findincontext(id, previous, followclass(text)) : nullptr;
            // A name without a value of its own (a register or condition
            // name while an instruction is encoded) is a name all the same
            // in a name made with ".": "m.x" of MODULE m, "io.c", ".z".
            if (op && op->inert() &&
                ((text.size() >= 2 && text[0] == '.' && isidentifierstart(text[1])) ||
                 (previous && previous->kind() == tk_operator && previous->getoperator()->name == ".")))
                op = nullptr;
            if (op)
                addoperator(op);
            else
                addidentifier(id);
        }
    }
    if (!err && level != 0)
        err = ce_bracket;
    if (OnTokenized)
        OnTokenized(*this);
    return err;
}

uint8_t Tcalculator::checkbrackets() const
{
    // The open brackets wait on a stack that lives on the machine stack while
    // it is shallow (every expression comes here; a heap block each cost).
    char shallow[64];
    std::vector<char> deep;
    size_t depth = 0;
    for (const Ttoken* t : list_) {
        if (t->kind_ == tk_open) {
            if (depth < sizeof shallow)
                shallow[depth] = t->character_;
            else
                deep.push_back(t->character_);
            ++depth;
        } else if (t->kind_ == tk_close) {
            if (depth == 0)
                return ce_bracket;
            --depth;
            char open;
            if (depth < sizeof shallow) {
                open = shallow[depth];
            } else {
                open = deep.back();
                deep.pop_back();
            }
            const char close = t->character_;
            if ((open == '(' && close != ')') || (open == '[' && close != ']') || (open == '{' && close != '}'))
                return ce_brackettype;
        }
    }
    return depth == 0 ? ce_ok : ce_bracket;
}

// ---------------------------------------------------------------------------
// Evaluation

void Tcalculator::erase(int n, int& last, int& removed)
{
    removetoken(n);
    --last;
    ++removed;
}

uint8_t Tcalculator::applysigns(const Toperatorlist& operators, int at, int& last, int& removed)
{
    int m = at;
    while (m <= last && list_[static_cast<size_t>(m)]->kind_ == tk_operator &&
           isbuiltinsign(list_[static_cast<size_t>(m)]->operator_))
        ++m;
    if (m == at || m > last || !list_[static_cast<size_t>(m)]->isvaluelike())
        return ce_ok;
    // Innermost sign first: - + - 3 is -(+(-3)).
    for (int s = m - 1; s >= at; --s) {
        uint8_t err = builtinunary(operators, list_[static_cast<size_t>(s)]->operator_->unarycode(),
                                   *list_[static_cast<size_t>(m)]);
        if (err)
            return err;
    }
    for (int s = m - 1; s >= at; --s)
        erase(s, last, removed);
    return ce_ok;
}

uint8_t Tcalculator::applylist(Toperator* op, int at, int& last, int& removed, bool& applied)
{
    applied = false;
    const int open = at + 1;
    if (open > last || list_[static_cast<size_t>(open)]->kind_ != tk_open)
        return ce_listexpected;
    int close = matchingbracket(open);
    if (close < 0 || close > last)
        return ce_listexpected;
    if (op->code == 0 && !op->onlist)
        return ce_ok;
    int r = removekinds(open + 1, close - 1, kindbit(tk_consumed) | kindbit(tk_separator));
    close -= r;
    last -= r;
    removed += r;
    const int first = open + 1;
    const int lastarg = close - 1;
    if (lastarg < first)
        return ce_parameter;
    const int before = count();
    uint8_t err = op->code ? builtinlist(op->listcode(), first, lastarg) : op->onlist(*this, first, lastarg);
    if (err)
        return err;
    if (count() != before)
        return ce_internal;
    erase(close, last, removed);
    for (int s = lastarg; s > first; --s)
        erase(s, last, removed);
    erase(open, last, removed);
    erase(at, last, removed);
    applied = true;
    return ce_ok;
}

uint8_t Tcalculator::sweep(const Toperatorlist& operators, int32_t priority, int first, int& last, int& removed,
                           bool& changed)
{
    int i = first;
    while (i <= last) {
        Ttoken* t = list_[static_cast<size_t>(i)];
        int next = i + 1;
        uint8_t err = ce_ok;
        // Operator handlers ask for their operands too: they stand here.
        placehint_ = i;
        if (t->kind_ == tk_operator && t->operator_ && t->operator_->priority == priority) {
            Toperator* op = t->operator_;
            // A unary operator applied takes the operator's token away.
            auto applyunary = [&](Ttoken& operand) {
                err = op->code ? builtinunary(operators, op->unarycode(), operand) : op->onunary(operand);
                if (!err) {
                    erase(i, last, removed);
                    next = i;
                    changed = true;
                }
            };
            switch (op->kind) {
            case ok_symbol:
                if (op->code) {
                    err = builtinconstant(op->constantcode(), *t);
                    changed = true;
                } else if (op->onsymbol) {
                    bool repeat = false;
                    err = op->onsymbol(*t, repeat);
                    // A symbol that keeps its token (a register name) is no change.
                    if (repeat || t->kind_ != tk_operator || t->operator_ != op)
                        changed = true;
                }
                break;
            case ok_postfix:
                if ((op->code || op->onunary) && i > first && list_[static_cast<size_t>(i - 1)]->isvaluelike() &&
                    (i == last || !list_[static_cast<size_t>(i + 1)]->isvaluelike()))
                    applyunary(*list_[static_cast<size_t>(i - 1)]);
                break;
            case ok_prefix:
                if (op->code == 0 && !op->onunary)
                    break;
                if (i < last)
                    err = applysigns(operators, i + 1, last, removed);
                if (!err && i < last && list_[static_cast<size_t>(i + 1)]->isvaluelike() &&
                    (i == first || !list_[static_cast<size_t>(i - 1)]->isvaluelike()))
                    applyunary(*list_[static_cast<size_t>(i + 1)]);
                break;
            case ok_infix:
                if (op->code == 0 && !op->oninfix)
                    break;
                if (i < last)
                    err = applysigns(operators, i + 1, last, removed);
                if (!err && i > first && i < last && list_[static_cast<size_t>(i - 1)]->isvaluelike() &&
                    list_[static_cast<size_t>(i + 1)]->isvaluelike()) {
                    Ttoken& left = *list_[static_cast<size_t>(i - 1)];
                    Ttoken& right = *list_[static_cast<size_t>(i + 1)];
                    err = op->code ? builtininfix(op->infixcode(), left, right) : op->oninfix(left, right);
                    if (!err) {
                        erase(i + 1, last, removed);
                        erase(i, last, removed);
                        next = i;
                        changed = true;
                    }
                }
                break;
            case ok_list: {
                bool applied = false;
                err = applylist(op, i, last, removed, applied);
                if (applied) {
                    next = i;
                    changed = true;
                }
                break;
            }
            default:
                break;
            }
        } else if (t->kind_ == tk_identifier && OnIdentifier) {
            bool repeat = false;
            placehint_ = i;
            err = OnIdentifier(*t, repeat);
            if (repeat || t->kind_ != tk_identifier)
                changed = true;
        }
        if (err)
            return err;
        worked(1);
        if (broken_)
            return ce_aborted;
        if (consumed_) {
            consumed_ = false;
            for (int k = last; k >= first; --k) {
                if (list_[static_cast<size_t>(k)]->kind_ == tk_consumed) {
                    erase(k, last, removed);
                    if (k < next)
                        --next;
                    changed = true;
                }
            }
        }
        i = next;
    }
    return ce_ok;
}

uint8_t Tcalculator::evaluaterange(const Toperatorlist& operators, int first, int& last, int& removed, int depth)
{
    if (depth + basedepth_ > calculatormaxdepth)
        return ce_syntax;
    struct Tdepthguard {
        int& slot;
        int saved;
        ~Tdepthguard() { slot = saved; }
    } guard{currentdepth_, currentdepth_};
    currentdepth_ = depth;

    if (const uint8_t err = bracketsfirst(first, last, removed, [&](int innerfirst, int& innerlast, int& inner) {
            return evaluaterange(operators, innerfirst, innerlast, inner, depth + 1);
        }))
        return err;

    // Then the operators, tightest first. A handler that keeps asking for a
    // repeat without changing anything would sweep forever; it is stopped.
    // A sweep only acts on operators of its priority and on identifiers, so
    // while no identifier waits for its handler the priorities no operator
    // of the range has are passed over: an expression holds a few operators,
    // the table has many priorities. For the same reason a sweep that
    // changed something is repeated only when the range still holds
    // something it would act on; the look that tells also serves the next
    // priority's choice.
    // What a look over the range found: an identifier, an operator of the
    // current priority, and the lowest operator priority from the floor up.
    struct Tlook {
        bool identifier;
        bool current;
        bool any;
        int32_t lowest;
    };
    auto look = [&](int32_t current, int32_t floor) {
        worked((last - first + 1) / 8);
        Tlook l{false, false, false, std::numeric_limits<int32_t>::max()};
        for (int i = first; i <= last; ++i) {
            const Ttoken* t = list_[static_cast<size_t>(i)];
            if (t->kind_ == tk_identifier) {
                l.identifier = true;
            } else if (t->kind_ == tk_operator && t->operator_ && !t->operator_->inert()) {
                const int32_t priority = t->operator_->priority;
                l.current |= priority == current;
                if (priority >= floor) {
                    l.lowest = std::min(l.lowest, priority);
                    l.any = true;
                }
            }
        }
        return l;
    };
    bool known = false; // seen still holds for the current floor
    Tlook seen{};
    for (size_t p = 0; p < operators.priorities().size(); ++p) {
        const std::vector<int32_t>& priorities = operators.priorities();
        if (!consumed_) {
            if (!known)
                seen = look(std::numeric_limits<int32_t>::min(), priorities[p]);
            if (!seen.identifier || !OnIdentifier) {
                if (!seen.any)
                    break;
                while (p < priorities.size() && priorities[p] < seen.lowest)
                    ++p;
                if (p == priorities.size())
                    break;
            }
        }
        known = false;
        const int32_t priority = priorities[p];
        const int limit = 1000 + 4 * (last - first + 1);
        int sweeps = 0;
        bool changed;
        do {
            changed = false;
            uint8_t err = sweep(operators, priority, first, last, removed, changed);
            if (err)
                return err;
            if (++sweeps > limit)
                return ce_evaluation;
            if (changed && first <= last && !consumed_) {
                // A sweep that finds nothing to act on changes nothing: the
                // range is looked at instead, and the limit counts it alike.
                const std::vector<int32_t>& now = operators.priorities();
                const bool more = p + 1 < now.size();
                seen = look(priority, more ? now[p + 1] : std::numeric_limits<int32_t>::max());
                if ((!seen.identifier || !OnIdentifier) && !seen.current) {
                    if (++sweeps > limit)
                        return ce_evaluation;
                    known = more;
                    break;
                }
            }
        } while (changed && first <= last);
    }
    return ce_ok;
}

uint8_t Tcalculator::evaluate(const Toperatorlist& operators, int first, int& removed, int last)
{
    removed = 0;
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    if (first > last)
        return ce_ok;
    return evaluaterange(operators, first, last, removed, currentdepth_);
}

bool Tcalculator::quickcalculate(const Toperatorlist&, std::string_view, uint8_t&)
{
    return false;
}

uint8_t Tcalculator::calculate(const Toperatorlist& operators, std::string_view text)
{
    broken_ = false;
    if (uint8_t quick = ce_ok; quickcalculate(operators, text, quick))
        return quick;
    uint8_t err = tokenize(text, operators);
    if (err)
        return err;
    err = checkbrackets();
    if (err)
        return err;
    int removed = 0;
    err = evaluate(operators, 0, removed, count() - 1);
    if (err)
        return err;
    return broken_ ? uint8_t{ce_aborted} : finishcalculation();
}
