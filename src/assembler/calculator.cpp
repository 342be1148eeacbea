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
    if (!token || token->owner_ != this || !token->listed_)
        return -1;
    if (compact_)
        return token->slot_;
    // Walked from where the last look-up stood: a handler asks for the token
    // it was handed or one beside it, a sweep for the places it goes on to.
    if (!cursor_) {
        cursor_ = head_;
        cursorindex_ = 0;
    }
    Ttoken* at = cursor_;
    int i = cursorindex_;
    if (token->slot_ >= at->slot_)
        for (; at != token; at = at->next_)
            ++i;
    else
        for (; at != token; at = at->prev_)
            --i;
    cursor_ = at;
    cursorindex_ = i;
    return i;
}

Tcalculator::Trange Tcalculator::wholelist() const
{
    return {0, static_cast<int32_t>(list_.size()) - 1, nullptr};
}

Ttoken* Tcalculator::locate(int n) const
{
    if (!cursor_) {
        cursor_ = head_;
        cursorindex_ = 0;
    }
    Ttoken* at = cursor_;
    int i = cursorindex_;
    if (n < std::abs(n - i)) {
        at = head_;
        i = 0;
    } else if (linkedcount_ - 1 - n < std::abs(n - i)) {
        at = tail_;
        i = linkedcount_ - 1;
    }
    for (; i < n; ++i)
        at = at->next_;
    for (; i > n; --i)
        at = at->prev_;
    cursor_ = at;
    cursorindex_ = i;
    return at;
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
    // The evaluation's marks need no start: the sweeps' numbers only grow,
    // and the counts and partners are set before they are read.
    t->listed_ = true;
    t->slot_ = static_cast<int32_t>(list_.size());
    t->prev_ = tail_;
    t->next_ = nullptr;
    (tail_ ? tail_->next_ : head_) = t;
    tail_ = t;
    ++linkedcount_;
    list_.push_back(t);
    if (kind == tk_open || kind == tk_close)
        partnersvalid_ = false;
    return *t;
}

void Tcalculator::clear()
{
    for (Ttoken* t : list_)
        t->listed_ = false;
    free_.insert(free_.end(), list_.begin(), list_.end());
    list_.clear();
    head_ = tail_ = cursor_ = nullptr;
    linkedcount_ = 0;
    compact_ = true;
    partnersvalid_ = false;
    consumed_ = false;
    consumedtokens_.clear();
}

void Tcalculator::noteconsumed(Ttoken* token)
{
    consumed_ = true;
    if (evaluating_ && token->listed_)
        consumedtokens_.push_back(token);
}

void Tcalculator::unlink(Ttoken* t)
{
    if (!t->listed_)
        return;
    if (cursor_) {
        if (cursor_ == t) {
            if (t->next_) {
                cursor_ = t->next_;
            } else {
                cursor_ = t->prev_;
                --cursorindex_;
            }
        } else if (t->slot_ < cursor_->slot_) {
            --cursorindex_;
        }
    }
    (t->prev_ ? t->prev_->next_ : head_) = t->next_;
    (t->next_ ? t->next_->prev_ : tail_) = t->prev_;
    // Its own links stay as they were: where it stood is found from them.
    t->listed_ = false;
    --linkedcount_;
    compact_ = false;
    if (sweeping_ && inside(t, swept_)) {
        if (counting_ && t->counted_ >= 0)
            --rankcounts_[static_cast<size_t>(t->counted_)];
        --sweptsize_;
        changes_.push_back(t);
    }
}

void Tcalculator::erasenow(int n)
{
    Ttoken* t = list_[static_cast<size_t>(n)];
    if (t->kind_ == tk_open || t->kind_ == tk_close)
        partnersvalid_ = false;
    unlink(t);
    free_.push_back(t);
    list_.erase(list_.begin() + n);
    for (size_t k = static_cast<size_t>(n); k < list_.size(); ++k)
        list_[k]->slot_ = static_cast<int32_t>(k);
    compact_ = true;
    // The tokens after it move: in a long list that is the cost.
    worked(1 + static_cast<int64_t>(list_.size() - static_cast<size_t>(n)) / 64);
}

void Tcalculator::makecompact()
{
    if (compact_)
        return;
    size_t kept = 0;
    for (Ttoken* t : list_) {
        if (t->listed_) {
            t->slot_ = static_cast<int32_t>(kept);
            list_[kept++] = t;
        } else {
            free_.push_back(t);
        }
    }
    worked(static_cast<int64_t>(list_.size()) / 8);
    list_.resize(kept);
    compact_ = true;
    cursor_ = nullptr;
}

void Tcalculator::removetoken(int n)
{
    if (n < 0 || n >= count())
        return;
    if (compact_) {
        erasenow(n);
        return;
    }
    Ttoken* t = locate(n);
    if (t->kind_ == tk_open || t->kind_ == tk_close)
        invalidatepartners();
    unlink(t);
}

int Tcalculator::removekinds(int first, int last, uint32_t kinds)
{
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    if (first > last)
        return 0;
    int gone = 0;
    if (!compact_) {
        Ttoken* t = locate(first);
        for (int k = first; k <= last; ++k) {
            Ttoken* next = t->next_;
            if (kinds & kindbit(t->kind_)) {
                if (t->kind_ == tk_open || t->kind_ == tk_close)
                    invalidatepartners();
                unlink(t);
                ++gone;
            }
            t = next;
        }
        worked((last - first + 1) / 8);
        return gone;
    }
    // One pass that closes the gaps: erasing token by token would move the
    // rest of the list once per removed token (a long DEFB list).
    const size_t begin = static_cast<size_t>(first), end = static_cast<size_t>(last) + 1;
    const size_t freed = free_.size();
    size_t kept = begin;
    for (size_t i = begin; i < end; ++i) {
        Ttoken* t = list_[i];
        if (kinds & kindbit(t->kind_)) {
            if (t->kind_ == tk_open || t->kind_ == tk_close)
                partnersvalid_ = false;
            t->listed_ = false;
            free_.push_back(t);
        } else {
            list_[kept++] = t;
        }
    }
    // the free list takes them last first, as removing them one by one did
    std::reverse(free_.begin() + static_cast<std::ptrdiff_t>(freed), free_.end());
    gone = static_cast<int>(end - kept);
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(kept), list_.begin() + static_cast<std::ptrdiff_t>(end));
    linkedcount_ -= gone;
    // The links of the kept ones and the one after them, the places of all
    // that moved.
    const size_t relinked = std::min(kept + 1, list_.size());
    Ttoken* before = begin > 0 ? list_[begin - 1] : nullptr;
    for (size_t i = begin; i < relinked; ++i) {
        list_[i]->prev_ = before;
        (before ? before->next_ : head_) = list_[i];
        before = list_[i];
    }
    if (relinked == list_.size()) {
        (before ? before->next_ : head_) = nullptr;
        tail_ = before;
    }
    for (size_t i = begin; i < list_.size(); ++i)
        list_[i]->slot_ = static_cast<int32_t>(i);
    worked(static_cast<int64_t>(end - begin) / 8);
    return gone;
}

void Tcalculator::invalidatepartners()
{
    partnersvalid_ = false;
    // A lone bracket gone or made: a list function's pair may be another now.
    if (sweeping_)
        fullnext_ = fullrest_ = true;
}

Ttoken* Tcalculator::partnerof(Ttoken* bracket)
{
    if (!partnersvalid_) {
        // One walk with a stack of the open brackets pairs them all.
        openbrackets_.clear();
        for (Ttoken* t = head_; t; t = t->next_) {
            if (t->kind_ == tk_open) {
                t->partner_ = nullptr;
                openbrackets_.push_back(t);
            } else if (t->kind_ == tk_close) {
                t->partner_ = nullptr;
                if (!openbrackets_.empty()) {
                    t->partner_ = openbrackets_.back();
                    openbrackets_.back()->partner_ = t;
                    openbrackets_.pop_back();
                }
            }
        }
        worked(linkedcount_ / 8);
        partnersvalid_ = true;
    }
    return bracket->partner_;
}

int Tcalculator::matchingbracket(int open) const
{
    const Ttoken* t = gettoken(open);
    if (!t || t->kind_ != tk_open)
        return -1;
    int depth = 0;
    for (int i = open; t; t = t->next_, ++i) {
        if (t->kind_ == tk_open)
            ++depth;
        else if (t->kind_ == tk_close && --depth == 0)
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
    // One walk closes the vector up, takes the consumed tokens (and the
    // separators, when asked) out and tells whether only values are left.
    const uint32_t gone = kindbit(tk_consumed) | (removeseparators ? kindbit(tk_separator) : 0);
    bool solved = true;
    size_t kept = 0;
    Ttoken* before = nullptr;
    for (Ttoken* t : list_) {
        if (!t->listed_ || (gone & kindbit(t->kind_))) {
            t->listed_ = false;
            free_.push_back(t);
            continue;
        }
        solved = solved && t->isvalue();
        t->slot_ = static_cast<int32_t>(kept);
        t->prev_ = before;
        (before ? before->next_ : head_) = t;
        before = t;
        list_[kept++] = t;
    }
    (before ? before->next_ : head_) = nullptr;
    tail_ = before;
    worked(static_cast<int64_t>(list_.size()) / 8);
    list_.resize(kept);
    linkedcount_ = static_cast<int>(kept);
    compact_ = true;
    cursor_ = nullptr;
    return solved ? ce_ok : ce_notsolved;
}

void Tcalculator::clearpool()
{
    // Most calculations name no text: an empty pool is left as it is.
    if (!pool_.empty())
        pool_.clear();
    if (!poolindex_.empty())
        poolindex_ = {};
}

void Tcalculator::removeconsumed(const Trange& range, int& removed)
{
    // One walk that links each token it keeps to the one kept before it.
    Ttoken* kept = range.before;
    Ttoken* t = firstof(range);
    int walked = 0, gone = 0;
    for (; inside(t, range); t = t->next_, ++walked) {
        if (t->kind_ == tk_consumed) {
            t->listed_ = false;
            ++gone;
            continue;
        }
        t->prev_ = kept;
        (kept ? kept->next_ : head_) = t;
        kept = t;
    }
    (kept ? kept->next_ : head_) = t;
    (t ? t->prev_ : tail_) = kept;
    if (gone) {
        linkedcount_ -= gone;
        removed += gone;
        compact_ = false;
        cursor_ = nullptr;
    }
    worked(walked / 8);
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
    for (const Ttoken* t = head_; t; t = t->next_) {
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
//
// The order of the evaluation is that of sweeps: at each priority the
// range is swept from left to right, again while a sweep changed something.
// A long range's later sweeps look only at what may do otherwise than it did
// the last time it was looked at: a token that changed, or whose neighbour
// changed or went (for an operator before a run of signs, the run and the
// token after it), and the names and symbols a handler answers for, which
// are asked again in every sweep, as a sweep of every token asks them. Any
// other token did nothing when it was last looked at and would do nothing
// again. So a run of prefix operators, one applied per sweep, costs as many
// sweeps as it is long but not as many walks of the range; tokens go from
// the links at once, and the vector is closed up when the evaluation ends.

namespace {

// Ranges this long and longer keep counts and queues; shorter ones are
// swept whole, which costs less there.
constexpr int32_t queuedlength = 32;

bool signtoken(const Ttoken* t)
{
    return t->kind() == tk_operator && isbuiltinsign(t->getoperator());
}

} // namespace

bool Tcalculator::laterslot(const Ttoken* a, const Ttoken* b)
{
    return a->slot_ > b->slot_;
}

uint8_t Tcalculator::applysigns(const Toperatorlist& operators, Ttoken* at, int& removed)
{
    Ttoken* m = at;
    while (inside(m, swept_) && signtoken(m))
        m = m->next_;
    if (m == at || !inside(m, swept_) || !m->isvaluelike())
        return ce_ok;
    // Innermost sign first: - + - 3 is -(+(-3)).
    for (Ttoken* s = m->prev_;; s = s->prev_) {
        if (const uint8_t err = builtinunary(operators, s->operator_->unarycode(), *m))
            return err;
        if (s == at)
            break;
    }
    for (Ttoken* s = m->prev_;;) {
        Ttoken* before = s->prev_;
        const bool done = s == at;
        unlink(s);
        ++removed;
        if (done)
            break;
        s = before;
    }
    return ce_ok;
}

uint8_t Tcalculator::applylist(Toperator* op, Ttoken* at, Ttoken*& result, int& removed)
{
    result = nullptr;
    Ttoken* open = at->next_;
    if (!inside(open, swept_) || open->kind_ != tk_open)
        return ce_listexpected;
    Ttoken* close = partnerof(open);
    if (!inside(close, swept_))
        return ce_listexpected;
    if (op->code == 0 && !op->onlist)
        return ce_ok;
    for (Ttoken* t = open->next_; t != close;) {
        Ttoken* next = t->next_;
        if (t->kind_ == tk_consumed || t->kind_ == tk_separator) {
            unlink(t);
            ++removed;
        }
        t = next;
    }
    Ttoken* first = open->next_;
    if (first == close)
        return ce_parameter;
    Ttoken* lastargument = close->prev_;
    const int before = count();
    uint8_t err;
    if (op->code) {
        arguments_.clear();
        for (Ttoken* t = first;; t = t->next_) {
            arguments_.push_back(t);
            if (t == lastargument)
                break;
        }
        worked(static_cast<int64_t>(arguments_.size()));
        err = builtinlist(op->listcode(), arguments_);
    } else {
        int n = 1;
        for (const Ttoken* t = first; t != lastargument; t = t->next_)
            ++n;
        const int index = indexof(first);
        err = op->onlist(*this, index, index + n - 1);
    }
    if (err)
        return err;
    if (count() != before)
        return ce_internal;
    unlink(close);
    ++removed;
    for (Ttoken* t = lastargument; t != first;) {
        Ttoken* previous = t->prev_;
        unlink(t);
        ++removed;
        t = previous;
    }
    unlink(open);
    unlink(at);
    removed += 2;
    result = first;
    return ce_ok;
}

bool Tcalculator::waiting(const Ttoken* t, int32_t priority) const
{
    if (t->kind_ == tk_identifier)
        return static_cast<bool>(OnIdentifier);
    const Toperator* op = t->kind_ == tk_operator ? t->operator_ : nullptr;
    return op && op->priority == priority && op->kind == ok_symbol && op->code == 0 && op->onsymbol;
}

void Tcalculator::queue(Ttoken* t)
{
    if (!t || !t->listed_ || !inside(t, swept_))
        return;
    if (t->slot_ >= sweepfrom_) {
        // Still ahead of this sweep: a sweep of every token comes to it anyway.
        if (dirty_ && t->queued_ != sweepno_) {
            t->queued_ = sweepno_;
            heap_.push_back(t);
            std::push_heap(heap_.begin(), heap_.end(), laterslot);
        }
    } else if (t->queued_ != sweepno_ + 1) {
        t->queued_ = sweepno_ + 1;
        nextqueue_.push_back(t);
    }
}

void Tcalculator::queueleft(Ttoken* t)
{
    // The token and, across a run of signs, the operator before the run,
    // which applies them; a sign already passed for the next sweep had the
    // rest of its run queued then.
    const uint32_t next = sweepno_ + 1;
    while (t && t->listed_ && inside(t, swept_)) {
        const bool sign = signtoken(t);
        if (sign && t->walked_ == next && t->slot_ < sweepfrom_)
            return;
        queue(t);
        if (!sign)
            return;
        if (t->slot_ < sweepfrom_)
            t->walked_ = next;
        t = t->prev_;
    }
}

void Tcalculator::settle(Ttoken* t, int32_t priority, Ttoken* next)
{
    sweepfrom_ = inside(next, swept_) ? next->slot_ : std::numeric_limits<int32_t>::max();
    if (!counting_)
        return;
    for (Ttoken* c : touched_) {
        if (!c->listed_ || !inside(c, swept_))
            continue;
        const int32_t key = countkey(c);
        if (key != c->counted_) {
            if (c->counted_ >= 0)
                --rankcounts_[static_cast<size_t>(c->counted_)];
            if (key >= 0)
                ++rankcounts_[static_cast<size_t>(key)];
            c->counted_ = key;
            // An operator of a priority the range had none of: counted anew.
            if (key == unranked)
                rankstale_ = true;
        }
        queue(c);
        queue(c->next_);
        queueleft(c->prev_);
    }
    // A token taken out: the two it stood between are neighbours now (its
    // own links still name them).
    for (Ttoken* c : changes_) {
        queue(c->next_);
        queueleft(c->prev_);
    }
    touched_.clear();
    changes_.clear();
    // A name or symbol a handler left as it was is asked again next sweep.
    if (t->listed_ && waiting(t, priority))
        queue(t);
}

Ttoken* Tcalculator::popqueued()
{
    while (!heap_.empty()) {
        std::pop_heap(heap_.begin(), heap_.end(), laterslot);
        Ttoken* t = heap_.back();
        heap_.pop_back();
        if (t->listed_ && inside(t, swept_) && t->slot_ >= sweepfrom_)
            return t;
    }
    return nullptr;
}

uint8_t Tcalculator::step(const Toperatorlist& operators, int32_t priority, Ttoken* t, Ttoken*& next, int& removed,
                          bool& changed)
{
    const Trange& range = swept_;
    Ttoken* after = nullptr; // where the sweep goes on when an operator applied
    bool moved = false;
    uint8_t err = ce_ok;
    if (t->kind_ == tk_operator && t->operator_ && t->operator_->priority == priority) {
        Toperator* op = t->operator_;
        // A unary operator applied takes the operator's token away.
        auto applyunary = [&](Ttoken& operand) {
            err = op->code ? builtinunary(operators, op->unarycode(), operand) : op->onunary(operand);
            if (!err) {
                unlink(t);
                ++removed;
                moved = true;
                changed = true;
            }
        };
        Ttoken* left = inside(t->prev_, range) ? t->prev_ : nullptr;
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
            if ((op->code || op->onunary) && left && left->isvaluelike() &&
                (!inside(t->next_, range) || !t->next_->isvaluelike())) {
                applyunary(*left);
                after = t->next_;
            }
            break;
        case ok_prefix:
            if (op->code == 0 && !op->onunary)
                break;
            if (inside(t->next_, range))
                err = applysigns(operators, t->next_, removed);
            if (!err && inside(t->next_, range) && t->next_->isvaluelike() && (!left || !left->isvaluelike())) {
                Ttoken* operand = t->next_;
                applyunary(*operand);
                after = operand;
            }
            break;
        case ok_infix:
            if (op->code == 0 && !op->oninfix)
                break;
            if (inside(t->next_, range))
                err = applysigns(operators, t->next_, removed);
            if (!err && left && inside(t->next_, range) && left->isvaluelike() && t->next_->isvaluelike()) {
                Ttoken* right = t->next_;
                err = op->code ? builtininfix(op->infixcode(), *left, *right) : op->oninfix(*left, *right);
                if (!err) {
                    unlink(right);
                    unlink(t);
                    removed += 2;
                    after = right->next_;
                    moved = true;
                    changed = true;
                }
            }
            break;
        case ok_list: {
            Ttoken* result = nullptr;
            err = applylist(op, t, result, removed);
            if (result) {
                after = result;
                moved = true;
                changed = true;
            }
            break;
        }
        default:
            break;
        }
    } else if (t->kind_ == tk_identifier && OnIdentifier) {
        bool repeat = false;
        err = OnIdentifier(*t, repeat);
        if (repeat || t->kind_ != tk_identifier)
            changed = true;
    }
    if (err)
        return err;
    worked(1);
    if (broken_)
        return ce_aborted;
    if (!moved)
        after = t->next_;
    if (consumed_) {
        // Consumed tokens go from the range; the sweep goes on from the
        // first token that stays.
        consumed_ = false;
        while (inside(after, range) && after->kind_ == tk_consumed)
            after = after->next_;
        size_t kept = 0;
        for (Ttoken* c : consumedtokens_) {
            if (!c->listed_ || c->kind_ != tk_consumed)
                continue;
            if (inside(c, range)) {
                unlink(c);
                ++removed;
                changed = true;
            } else {
                consumedtokens_[kept++] = c;
            }
        }
        consumedtokens_.resize(kept);
    }
    next = after;
    settle(t, priority, next);
    return ce_ok;
}

uint8_t Tcalculator::sweep(const Toperatorlist& operators, int32_t priority, int& removed, bool& changed)
{
    ++sweepno_;
    // A short range, the first sweep at a priority, one that starts with
    // consumed tokens about and one after a lone bracket changed look at
    // every token, and so does one for which a good part of the range is
    // queued (a walk costs less than taking them in order); the others look
    // at the tokens queued for them.
    const bool whole = !counting_ || fullnext_ || consumed_ || nextqueue_.size() * 8 > static_cast<size_t>(sweptsize_);
    fullnext_ = fullrest_ = false;
    heap_.clear();
    if (!whole) {
        for (Ttoken* t : nextqueue_)
            if (t->listed_ && inside(t, swept_) && t->queued_ == sweepno_)
                heap_.push_back(t);
        std::make_heap(heap_.begin(), heap_.end(), laterslot);
    }
    nextqueue_.clear();
    dirty_ = !whole;
    sweepfrom_ = swept_.lo;
    Ttoken* t = whole ? firstof(swept_) : popqueued();
    while (inside(t, swept_)) {
        Ttoken* next = nullptr;
        if (const uint8_t err = step(operators, priority, t, next, removed, changed))
            return err;
        if (fullrest_)
            dirty_ = false;
        t = dirty_ ? popqueued() : next;
    }
    return ce_ok;
}

int32_t Tcalculator::countkey(const Ttoken* t) const
{
    if (t->kind_ == tk_identifier)
        return 0;
    if (t->kind_ != tk_operator || !t->operator_ || t->operator_->inert())
        return -1;
    const auto found = std::lower_bound(ranked_.begin(), ranked_.end(), t->operator_->priority);
    if (found == ranked_.end() || *found != t->operator_->priority)
        return unranked;
    return static_cast<int32_t>(found - ranked_.begin()) + 1;
}

void Tcalculator::countrange()
{
    // The priorities the range's operators have, then how many of each and
    // how many identifiers.
    ranked_.clear();
    for (const Ttoken* t = firstof(swept_); inside(t, swept_); t = t->next_)
        if (t->kind_ == tk_operator && t->operator_ && !t->operator_->inert())
            ranked_.push_back(t->operator_->priority);
    std::sort(ranked_.begin(), ranked_.end());
    ranked_.erase(std::unique(ranked_.begin(), ranked_.end()), ranked_.end());
    rankcounts_.assign(ranked_.size() + 1, 0);
    for (Ttoken* t = firstof(swept_); inside(t, swept_); t = t->next_) {
        t->counted_ = countkey(t);
        if (t->counted_ >= 0)
            ++rankcounts_[static_cast<size_t>(t->counted_)];
    }
    worked(sweptsize_ / 4);
    rankstale_ = false;
}

void Tcalculator::startsweeps(const Trange& range)
{
    stopsweeps(); // nothing left queued from another range
    sweeping_ = true;
    swept_ = range;
    sweptsize_ = 0;
    for (const Ttoken* t = firstof(range); inside(t, range); t = t->next_)
        ++sweptsize_;
    worked(sweptsize_ / 8);
    // A long range keeps its counts as its tokens change; a short one is
    // counted again at each look.
    counting_ = sweptsize_ >= queuedlength;
    rankstale_ = true;
}

void Tcalculator::stopsweeps()
{
    sweeping_ = false;
    counting_ = false;
    touched_.clear();
    changes_.clear();
    heap_.clear();
    nextqueue_.clear();
}

Tcalculator::Tlook Tcalculator::look(int32_t current, int32_t floor)
{
    // What the range holds: an identifier, an operator of the current
    // priority, and the lowest operator priority from the floor up.
    if (!counting_ || rankstale_)
        countrange();
    Tlook l{rankcounts_[0] > 0, false, false, std::numeric_limits<int32_t>::max()};
    for (size_t r = 0; r < ranked_.size(); ++r) {
        if (rankcounts_[r + 1] == 0)
            continue;
        l.current |= ranked_[r] == current;
        if (!l.any && ranked_[r] >= floor) {
            l.any = true;
            l.lowest = ranked_[r];
        }
    }
    return l;
}

uint8_t Tcalculator::evaluaterange(const Toperatorlist& operators, Trange& range, int& removed, int depth)
{
    if (depth + basedepth_ > calculatormaxdepth)
        return ce_syntax;
    struct Tdepthguard {
        int& slot;
        int saved;
        ~Tdepthguard() { slot = saved; }
    } guard{currentdepth_, currentdepth_};
    currentdepth_ = depth;

    if (const uint8_t err = bracketsfirst(range, removed, [&](Trange& inner, int& innerremoved) {
            return evaluaterange(operators, inner, innerremoved, depth + 1);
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
    startsweeps(range);
    struct Tsweepguard {
        Tcalculator& calculator;
        ~Tsweepguard() { calculator.stopsweeps(); }
    } sweeps{*this};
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
        const int limit = 1000 + 4 * sweptsize_;
        int count = 0;
        bool changed;
        fullnext_ = true;
        do {
            changed = false;
            if (const uint8_t err = sweep(operators, priority, removed, changed))
                return err;
            if (++count > limit)
                return ce_evaluation;
            if (changed && sweptsize_ > 0 && !consumed_) {
                // A sweep that finds nothing to act on changes nothing: the
                // range is looked at instead, and the limit counts it alike.
                const std::vector<int32_t>& now = operators.priorities();
                const bool more = p + 1 < now.size();
                seen = look(priority, more ? now[p + 1] : std::numeric_limits<int32_t>::max());
                if ((!seen.identifier || !OnIdentifier) && !seen.current) {
                    if (++count > limit)
                        return ce_evaluation;
                    known = more;
                    break;
                }
            }
        } while (changed && sweptsize_ > 0);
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
    if (evaluator)
        return evaluator->evaluate(*this, operators, first, removed, last);
    Ttoken* from = gettoken(first);
    Trange range{from->slot_, gettoken(last)->slot_, from->prev_};
    // Tokens consumed before (a handler's, or a caller's) go with the
    // first ones a step consumes, as those of the evaluation do.
    if (!evaluating_) {
        consumedtokens_.clear();
        for (Ttoken* t = from; inside(t, range); t = t->next_)
            if (t->kind_ == tk_consumed)
                consumedtokens_.push_back(t);
    }
    ++evaluating_;
    const uint8_t err = evaluaterange(operators, range, removed, currentdepth_);
    if (--evaluating_ == 0)
        makecompact();
    return err;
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
