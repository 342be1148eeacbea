// The operator table of the calculator, its tokens with their value
// conversions, and what every built-in operator, function and constant
// computes. Floating-point faults are checked explicitly (a non-finite result,
// a zero divisor, a logarithm of a non-positive number) and give error 13, so
// nothing depends on the floating-point unit raising exceptions.
#include "assembler/calculator.h"
#include "common/namehash.h"

#include "common/utility.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr long double pi = 3.141592653589793238462643383279502884L;
constexpr int64_t int32min = std::numeric_limits<int32_t>::min();
constexpr int64_t int32max = std::numeric_limits<int32_t>::max();

bool fitsint32(long double value)
{
    // A NaN fails both comparisons, so it never counts as fitting. This is what routes NaN to the
    // -1 or 0 fallbacks in the callers.
    return value >= static_cast<long double>(int32min) && value <= static_cast<long double>(int32max);
}

// Stores a computed float, refusing what the arithmetic could not represent.
uint8_t storefloat(Ttoken& token, long double value)
{
    // A NaN or infinity is refused before it reaches the token, so no later operation sees one.
    // Otherwise setfloat decides the kind: a whole result such as 2.0 becomes the integer token 2.
    if (!std::isfinite(value))
        return ce_overflow;
    token.setfloat(value);
    return ce_ok;
}

// The operand of the bitwise and logical operations: a float is rounded, and
// one outside the signed 32-bit range counts as -1.
int64_t bitwiseoperand(const Ttoken& token)
{
    // An integer token passes through unchanged. A float is rounded with nearbyint under the
    // current rounding mode, so 3.7 gives 4. A float such as 3e10 or a NaN does not fit and gives
    // -1, the all-ones pattern.
    if (token.kind() == tk_integer)
        return token.integervalue();
    long double r = std::nearbyint(token.floatvalue());
    return fitsint32(r) ? static_cast<int64_t>(r) : -1;
}

// A number argument taken as an index or condition: a float rounded, -1 when
// it does not fit the signed 32-bit range.
int64_t roundedargument(const Ttoken& token)
{
    // Shares the rule of bitwiseoperand: with IF and CASE, a condition of 0.4 rounds to 0 and
    // counts as false.
    return bitwiseoperand(token);
}

std::string integertext(int64_t value)
{
    // The 24-byte buffer holds any int64_t, whose longest text is 20 characters with the sign.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string digitstext(uint64_t value, unsigned bits)
{
    // bits is 4 for hex or 1 for binary, so the mask is 15 or 1 and each loop step emits one digit
    // from the low end. The loop is do-while, so zero still gives one digit. 64 bytes hold the
    // longest case, 64 binary digits. Example: 0x1F with bits 4 gives two digits, 1 then F.
    const unsigned mask = (1u << bits) - 1;
    char buf[64];
    int n = 64;
    do {
        buf[--n] = hexdigitchars[value & mask];
        value >>= bits;
    } while (value != 0);
    return std::string(buf + n, buf + 64);
}

// Substring with clamping: a start below 1 counts as 1, a count past the end
// stops there, a start past the end or a negative count gives nothing.
std::string substring(const std::string& text, int64_t start, int64_t count)
{
    // Example with "HELLO": start 0 and count 2 become start 1 and give "HE". Start 4 and count 10
    // leave left = 5 - 3 = 2 and give "LO". Start 6 gives an empty string.
    if (start < 1)
        start = 1;
    if (count < 0 || start > static_cast<int64_t>(text.size()))
        return std::string();
    int64_t left = static_cast<int64_t>(text.size()) - (start - 1);
    return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(std::min(count, left)));
}

// The comparison operations on two values of one type.
template <class T>
bool compares(Tinfixcode code, const T& a, const T& b)
{
    // The default branch serves ic_notequal. Any other code reaching here would also be treated as
    // not-equal, so callers pass only the comparison range.
    switch (code) {
    case ic_greater: return a > b;
    case ic_less: return a < b;
    case ic_greaterorequal: return a >= b;
    case ic_lessorequal: return a <= b;
    case ic_equal: return a == b;
    default: return a != b;
    }
}

// The bitwise and logical infix operations.
int64_t bitwise(Tinfixcode code, int64_t a, int64_t b)
{
    // Logical results are -1 for true and 0 for false, matching the comparisons. The default
    // branch is the logical exclusive or: true when exactly one operand is non-zero.
    switch (code) {
    case ic_and: return a & b;
    case ic_or: return a | b;
    case ic_xor: return a ^ b;
    case ic_logicaland: return a != 0 && b != 0 ? -1 : 0;
    case ic_logicalor: return a != 0 || b != 0 ? -1 : 0;
    default: return (a != 0) != (b != 0) ? -1 : 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Operator table

namespace {

// These are declared ahead because rebuild and firstbyname use them before their definitions
// further down in another anonymous-namespace block.
int compareupper(const std::string& upper, std::string_view name);
unsigned char upcaseascii(char c);

// The bit of a name length in a length mask.
uint32_t lengthbit(size_t length)
{
    // Lengths of 31 and more share bit 31. The per-first-character masks can therefore only rule a
    // name out, never prove it exists.
    return uint32_t(1) << std::min<size_t>(length, 31);
}

// The name folded to upper case, hashed as labels are.
uint32_t foldedhash(std::string_view name)
{
    // The two 64-bit halves are xored into the 32 bits a slot stores. rebuild hashes the stored
    // upper-case name while firstbyname hashes the text as typed, so lookups rely on the folding
    // argument making both agree.
    const uint64_t h = hashname(name, true);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

} // namespace

Toperator* Toperatorlist::append(std::string_view name, uint8_t kind, uint8_t code, int32_t priority)
{
    // An empty name or an unknown kind is refused with nullptr. Callers such as withevent and
    // addcopy pass that null through.
    if (name.empty() || kind > ok_list)
        return nullptr;
    // Removing any entry with the same name (case-insensitively) and kind first keeps every (name,
    // kind) pair unique. A later definition replaces an earlier one, and findoperator depends on
    // this.
    removeoperator(name, kind);
    auto op = std::make_shared<Toperator>();
    op->owner = this;
    op->name = std::string(name);
    op->upper_ = uppercase(name);
    op->kind = kind;
    op->code = code;
    op->priority = priority;
    items_.push_back(std::move(op));
    changed();
    return items_.back().get();
}

void Toperatorlist::changed()
{
    // The indexes are made again when next asked for: an assembler's table
    // changes in its constructor and its subclass's, and is asked only after.
    stale_ = true;
}

void Toperatorlist::shareoperators(const Toperatorlist& other)
{
    // Sharing only fills an empty list. The other list's indexes are made fresh first because they
    // are copied as they stand.
    if (!items_.empty() || &other == this)
        return;
    if (other.stale_)
        other.rebuild();
    // The items are shared_ptr copies, so both lists point at the same Toperator objects. The
    // copied indexes hold raw pointers to those same objects, which is why they stay valid without
    // a rebuild. The owner field of each shared object still names the other list.
    items_ = other.items_;
    byname_ = other.byname_;
    nameslots_ = other.nameslots_;
    namelengths_ = other.namelengths_;
    firstchar_ = other.firstchar_;
    bypriority_ = other.bypriority_;
    priorities_ = other.priorities_;
    stale_ = false;
}

void Toperatorlist::addshared(const Toperatorlist& other)
{
    if (&other == this)
        return;
    // Each shared operator first evicts this list's entry with the same name and kind, then joins
    // the list as the same object. Later entries from other therefore win over earlier ones here.
    beginupdate();
    for (const std::shared_ptr<Toperator>& op : other.items_) {
        removeoperator(op->name, op->kind);
        items_.push_back(op);
        changed();
    }
    endupdate();
}

const Toperatorlist& Toperatorlist::defaults()
{
    // The table is built on the first call only, by a static initialiser that runs once. It is
    // never deleted, so the reference returned stays valid for the rest of the run.
    static const Toperatorlist* const table = [] {
        auto* list = new Toperatorlist;
        list->adddefaults();
        return list;
    }();
    return *table;
}

void Toperatorlist::beginupdate()
{
    // Counts nesting depth. While it is above zero, only the outermost endupdate counts as the end
    // of an update.
    ++updating_;
}

void Toperatorlist::endupdate()
{
    // Updates nest (the defaults are added inside an owner's update): the
    // indexes are made once, when next asked for after the outermost ends.
    if (updating_ > 0 && --updating_ > 0)
        return;
    stale_ = true;
}

void Toperatorlist::rebuild() const
{
    byname_.clear();
    bypriority_.clear();
    for (const auto& op : items_) {
        byname_.push_back(op.get());
        bypriority_.push_back(op.get());
    }
    // The name index is sorted by upper-case name, and equal names are ordered with the larger
    // kind value first. findincontext takes the first accepted entry, so this tie order decides
    // which kind wins when several fit.
    std::sort(byname_.begin(), byname_.end(), [](const Toperator* a, const Toperator* b) {
        int c = a->upper_.compare(b->upper_);
        return c != 0 ? c < 0 : a->kind > b->kind;
    });
    // A stable sort keeps insertion order among operators of equal priority.
    std::stable_sort(bypriority_.begin(), bypriority_.end(),
                     [](const Toperator* a, const Toperator* b) { return a->priority < b->priority; });
    // The slot count is a power of two, at least 64 and at least twice the number of operators.
    // The table is therefore at most half full, and the linear probes in this loop and in
    // firstbyname always reach an empty slot. A place of UINT32_MAX marks an empty slot.
    size_t slots = 64;
    while (slots < byname_.size() * 2)
        slots *= 2;
    nameslots_.assign(slots, Tnameslot{});
    namelengths_.fill(0);
    firstchar_.fill({0, 0});
    for (size_t i = byname_.size(); i-- > 0;) {
        // Walked from the back: the first place of a name is the last written.
        const uint32_t hash = foldedhash(byname_[i]->upper_);
        size_t at = hash & (slots - 1);
        while (nameslots_[at].place != UINT32_MAX && !(nameslots_[at].hash == hash &&
                                                       byname_[nameslots_[at].place]->upper_ == byname_[i]->upper_))
            at = (at + 1) & (slots - 1);
        nameslots_[at] = Tnameslot{hash, static_cast<uint32_t>(i)};
        // Names are never empty, since append refuses empty ones, so upper_[0] always exists.
        namelengths_[static_cast<unsigned char>(byname_[i]->upper_[0])] |= lengthbit(byname_[i]->upper_.size());
        // Names sharing a first character sit together in the sorted index. Walking backwards, the
        // first write sets the end of that group (i + 1) and each later write moves its start
        // down. The pair ends up as the half-open range matchoperator scans.
        auto& run = firstchar_[static_cast<unsigned char>(byname_[i]->upper_[0])];
        if (run.second == 0)
            run.second = static_cast<uint32_t>(i + 1);
        run.first = static_cast<uint32_t>(i);
    }
    priorities_.clear();
    // The result is the distinct priority values in ascending order. With the defaults it is 10,
    // 20, 30 and so on up to 100.
    for (const Toperator* op : bypriority_)
        if (priorities_.empty() || priorities_.back() != op->priority)
            priorities_.push_back(op->priority);
    stale_ = false;
}

namespace {

// An entry whose work an event does: the event goes into its own slot.
template <class Tevent>
Toperator* withevent(Toperator* op, Tevent Toperator::*slot, Tevent&& event)
{
    // A null entry from a refused append is returned untouched, so the add functions report
    // refusal as nullptr.
    if (op)
        op->*slot = std::move(event);
    return op;
}

} // namespace

Toperator* Toperatorlist::addconstant(std::string_view name, Tconstantcode code, int32_t priority)
{
    // A constant is a symbol entry whose code selects the builtinconstant case. addsymbol and the
    // event forms store code 0 and rely on their event instead.
    return append(name, ok_symbol, code, priority);
}

Toperator* Toperatorlist::addsymbol(std::string_view name, int32_t priority, Tsymbolevent event)
{
    return withevent(append(name, ok_symbol, 0, priority), &Toperator::onsymbol, std::move(event));
}

Toperator* Toperatorlist::addoperator(std::string_view name, Tunarycode code, int32_t priority, uint8_t kind)
{
    // Unary codes are accepted only as prefix or postfix operators. Any other kind returns nullptr
    // without touching the table.
    return kind == ok_prefix || kind == ok_postfix ? append(name, kind, code, priority) : nullptr;
}

Toperator* Toperatorlist::addcopy(const Toperator& other)
{
    // The copy belongs to this list, and append has already replaced any entry with the same name
    // and kind. The tag and all four event slots are then copied from the source.
    Toperator* copy = append(other.name, other.kind, other.code, other.priority);
    if (copy) {
        copy->tag = other.tag;
        copy->onsymbol = other.onsymbol;
        copy->onunary = other.onunary;
        copy->oninfix = other.oninfix;
        copy->onlist = other.onlist;
    }
    return copy;
}

Toperator* Toperatorlist::addoperatorevent(std::string_view name, uint8_t kind, int32_t priority,
                                           Tsymbolevent event)
{
    return withevent(append(name, kind, 0, priority), &Toperator::onsymbol, std::move(event));
}

Toperator* Toperatorlist::addoperatorevent(std::string_view name, uint8_t kind, int32_t priority,
                                           Tunaryevent event)
{
    return withevent(append(name, kind, 0, priority), &Toperator::onunary, std::move(event));
}

Toperator* Toperatorlist::addoperatorevent(std::string_view name, uint8_t kind, int32_t priority,
                                           Tinfixevent event)
{
    return withevent(append(name, kind, 0, priority), &Toperator::oninfix, std::move(event));
}

Toperator* Toperatorlist::addoperatorevent(std::string_view name, uint8_t kind, int32_t priority,
                                           Tlistevent event)
{
    return withevent(append(name, kind, 0, priority), &Toperator::onlist, std::move(event));
}

Toperator* Toperatorlist::addinfix(std::string_view name, Tinfixcode code, int32_t priority)
{
    return append(name, ok_infix, code, priority);
}

Toperator* Toperatorlist::addinfixevent(std::string_view name, int32_t priority, Tinfixevent event)
{
    return withevent(append(name, ok_infix, 0, priority), &Toperator::oninfix, std::move(event));
}

Toperator* Toperatorlist::addlistfunction(std::string_view name, Tlistcode code, int32_t priority)
{
    return append(name, ok_list, code, priority);
}

bool Toperatorlist::removeoperator(std::string_view name, uint8_t kind)
{
    // The comparison is against the stored upper-case form, so removal ignores case. Only the
    // first match is erased, which is enough because append keeps each (name, kind) pair unique.
    std::string upper = uppercase(name);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if ((*it)->kind == kind && (*it)->upper_ == upper) {
            items_.erase(it);
            changed();
            return true;
        }
    }
    return false;
}


Toperator* Toperatorlist::findoperator(std::string_view name, uint8_t kind) const
{
    // A (name, kind) pair is held at most once, so the name index answers
    // what a scan of the table would. The assembler asks this for every
    // instruction (are the register names reserved?): no scan, no copy.
    if (stale_)
        rebuild();
    // The walk starts at the name's first place in the index and continues over the run of equal
    // names until one with the requested kind turns up. When the name is absent, firstbyname
    // returns the end and the loop does not run.
    for (auto it = byname_.begin() + static_cast<std::ptrdiff_t>(firstbyname(name));
         it != byname_.end() && compareupper((*it)->upper_, name) == 0; ++it)
        if ((*it)->kind == kind)
            return *it;
    return nullptr;
}

size_t Toperatorlist::firstbyname(std::string_view name) const
{
    // Three cases answer "absent" at once by returning byname_.size(), the end of the index: an
    // index never built, an empty name, or a length no name with this first character has.
    if (nameslots_.empty() || name.empty() || !(namelengths_[upcaseascii(name[0])] & lengthbit(name.size())))
        return byname_.size();
    const uint32_t hash = foldedhash(name);
    const size_t mask = nameslots_.size() - 1;
    // The probe stops at the first empty slot. Because rebuild overwrote each name's slot while
    // walking backwards, a hit gives the first position of that name's run.
    for (size_t at = hash & mask; nameslots_[at].place != UINT32_MAX; at = (at + 1) & mask) {
        const Tnameslot& slot = nameslots_[at];
        if (slot.hash == hash && compareupper(byname_[slot.place]->upper_, name) == 0)
            return slot.place;
    }
    return byname_.size();
}

Toperator* Toperatorlist::getoperator(int n) const
{
    // Uses insertion order straight from items_, so no rebuild is needed. An index out of range
    // gives nullptr.
    return (n >= 0 && n < count()) ? items_[static_cast<size_t>(n)].get() : nullptr;
}

Toperator* Toperatorlist::getbyname(int n) const
{
    // The sorted views are rebuilt lazily here, because any add or remove marks them stale.
    if (stale_)
        rebuild();
    return (n >= 0 && n < count()) ? byname_[static_cast<size_t>(n)] : nullptr;
}

Toperator* Toperatorlist::getbypriority(int n) const
{
    if (stale_)
        rebuild();
    return (n >= 0 && n < count()) ? bypriority_[static_cast<size_t>(n)] : nullptr;
}

Tfollowclass followclass(std::string_view text)
{
    size_t i = 0;
    // Every byte up to 32 counts as blank, so control characters are skipped as well as spaces.
    // Example: "  (x" gives fc_opening, and "   " gives fc_end.
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32)
        ++i;
    if (i == text.size())
        return fc_end;
    char c = text[i];
    if (c == '(' || c == '[' || c == '{')
        return fc_opening;
    if (c == ')' || c == ']' || c == '}')
        return fc_closing;
    return fc_other;
}

namespace {

// After a value, a closing bracket, an identifier or a symbol or postfix
// operator: where a postfix or infix operator may stand.
bool afteroperand(const Ttoken* previous)
{
    // With no previous token the expression is at its start, where no value has appeared yet.
    if (!previous)
        return false;
    switch (previous->kind()) {
    case tk_integer:
    case tk_float:
    case tk_string:
    case tk_close:
    case tk_identifier:
        return true;
    case tk_operator: {
        const Toperator* op = previous->getoperator();
        return op && (op->kind == ok_symbol || op->kind == ok_postfix);
    }
    default:
        return false;
    }
}

// At the start, after an opening bracket, a separator or a prefix or infix
// operator: where a prefix operator or a list function may stand.
bool beforeoperand(const Ttoken* previous)
{
    // The start of the expression counts as a place for an operand, so a leading "-" or "NOT" is
    // read as a prefix.
    if (!previous)
        return true;
    switch (previous->kind()) {
    case tk_open:
    case tk_separator:
        return true;
    case tk_operator: {
        const Toperator* op = previous->getoperator();
        return op && (op->kind == ok_prefix || op->kind == ok_infix);
    }
    default:
        return false;
    }
}

bool accepted(const Toperator* op, const Ttoken* previous, Tfollowclass follow)
{
    // Symbols are accepted anywhere. Prefix and infix operators need something other than the end
    // or a closing bracket to follow. A list function needs an opening bracket right after it.
    // Example: "-" at the start fails as infix, because no value precedes it, but passes as
    // prefix. After "3" it fails as prefix and passes as infix.
    switch (op->kind) {
    case ok_symbol:
        return true;
    case ok_postfix:
        return afteroperand(previous);
    case ok_prefix:
        return (follow == fc_other || follow == fc_opening) && beforeoperand(previous);
    case ok_infix:
        return (follow == fc_other || follow == fc_opening) && afteroperand(previous);
    case ok_list:
        return follow == fc_opening && beforeoperand(previous);
    default:
        return false;
    }
}

// The tokenizer compares every name it meets this way: the ASCII folding of
// upcasechar, written here so the compiler can inline it.
unsigned char upcaseascii(char c)
{
    // Only a to z are changed. Other bytes, including those above 127, are compared exactly as
    // they are.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

int compareupper(const std::string& upper, std::string_view name)
{
    // The first argument is already upper case and only the second is folded. Bytes compare as
    // unsigned values, and a shorter text that is a prefix of the other sorts first. This is the
    // same order std::string::compare gives, so it agrees with the sort in rebuild.
    size_t n = std::min(upper.size(), name.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(upper[i]);
        unsigned char b = upcaseascii(name[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (upper.size() == name.size())
        return 0;
    return upper.size() < name.size() ? -1 : 1;
}

} // namespace

Toperator* Toperatorlist::findincontext(std::string_view name, const Ttoken* previous,
                                        Tfollowclass follow) const
{
    if (stale_)
        rebuild();
    // Among the entries with this name, the first that accepted allows in this context wins, in
    // the tie order set by rebuild.
    for (auto it = byname_.begin() + static_cast<std::ptrdiff_t>(firstbyname(name));
         it != byname_.end() && compareupper((*it)->upper_, name) == 0; ++it)
        if (accepted(*it, previous, follow))
            return *it;
    return nullptr;
}

uint8_t matchoperator(const Toperatorlist& operators, std::string_view& text, Toperator*& op,
                      const Ttoken* previous)
{
    op = nullptr;
    if (text.empty())
        return ce_illegalsymbol;
    // This function reads the private indexes directly, so it must make them fresh itself.
    if (operators.stale_)
        operators.rebuild();
    const auto& index = operators.byname_;
    // Names that can match begin with the text's first character; they sit
    // together in the name index, longest last.
    const auto& run = operators.firstchar_[upcaseascii(text[0])];
    const auto lo = index.begin() + run.first;
    const auto hi = index.begin() + run.second;
    Tfollowclass follow = fc_end;
    bool havelongest = false;
    // In sorted order a name that is a prefix of another comes before it, so walking backwards
    // meets longer matches first. The follow class is computed once, after the longest matching
    // name, and reused for shorter ones. Example: for "<=5" after an integer, "<>" does not match,
    // then "<=" matches with "5" following as fc_other. The infix is accepted and the text is left
    // as "5".
    for (auto it = hi; it != lo;) {
        --it;
        const std::string& upper = (*it)->uppername();
        if (upper.size() > text.size() || compareupper(upper, text.substr(0, upper.size())) != 0)
            continue;
        if (!havelongest) {
            follow = followclass(text.substr(upper.size()));
            havelongest = true;
        }
        if (accepted(*it, previous, follow)) {
            op = *it;
            // Only a successful match consumes text. On failure op stays null and the text is
            // unchanged.
            text.remove_prefix(upper.size());
            return ce_ok;
        }
    }
    return ce_illegalsymbol;
}

void Toperatorlist::adddefaults()
{
    // Wrapping every addition in one update means the indexes are built once, on the next lookup,
    // rather than after each add.
    beginupdate();
    addconstant("PI", cc_pi, 10);
    addconstant("RND", cc_rnd, 10);
    addoperator("!", uc_factorial, 10, ok_postfix);
    addoperator("\xB0", uc_radians, 10, ok_postfix);
    static constexpr struct {
        const char* name;
        Tunarycode code;
    } prefix20[] = {
        {"SQR", uc_squareroot}, {"TEN", uc_tentothe}, {"CUR", uc_cuberoot}, {"RCP", uc_reciprocal},
        {"SIN", uc_sin},        {"COS", uc_cos},      {"TAN", uc_tan},      {"ASN", uc_arcsin},
        {"ACS", uc_arccos},     {"ATN", uc_arctan},   {"EXP", uc_exp},      {"LN", uc_ln},
        {"LOG", uc_log},        {"ABS", uc_abs},      {"INT", uc_int},      {"SGN", uc_sign},
        {"ASC", uc_ascii},      {"CHR", uc_character}, {"LEN", uc_length},  {"SQU", uc_square},
        {"CUB", uc_cube},       {"CEIL", uc_ceil},    {"FLOOR", uc_floor},  {"FRAC", uc_fraction},
        {"FACT", uc_factorial}, {"RAD", uc_radians},  {"STR", uc_text},     {"VAL", uc_value},
        {"UNHEX", uc_unhex},    {"UNBIN", uc_unbin},  {"HEX", uc_hex},      {"BIN", uc_bin},
    };
    // A name may appear with several kinds: "-" is both prefix and infix, and STR is both prefix
    // and list function. accepted and the tie order pick between them at each use.
    for (const auto& e : prefix20)
        addoperator(e.name, e.code, 20, ok_prefix);
    addinfix("<<", ic_shiftleft, 20);
    addinfix(">>", ic_shiftright, 20);
    addinfix("SHL", ic_shiftleft, 20);
    addinfix("SHR", ic_shiftright, 20);
    addinfix("^", ic_power, 30);
    addoperator("\xB2", uc_square, 30, ok_postfix);
    addoperator("\xB3", uc_cube, 30, ok_postfix);
    addoperator("NEG", uc_negate, 40, ok_prefix);
    addoperator("-", uc_negate, 40, ok_prefix);
    addoperator("+", uc_plus, 40, ok_prefix);
    addinfix("DIV", ic_div, 50);
    addinfix("MOD", ic_mod, 50);
    addinfix("/", ic_divide, 50);
    addinfix("*", ic_multiply, 50);
    addinfix("-", ic_subtract, 60);
    addinfix("+", ic_add, 60);
    addinfix(">", ic_greater, 70);
    addinfix("<", ic_less, 70);
    addinfix(">=", ic_greaterorequal, 70);
    addinfix("<=", ic_lessorequal, 70);
    addinfix("=", ic_equal, 70);
    addinfix("<>", ic_notequal, 70);
    addoperator("NOT", uc_not, 80, ok_prefix);
    addinfix("AND", ic_and, 90);
    addinfix("OR", ic_or, 100);
    addinfix("XOR", ic_xor, 100);
    static constexpr struct {
        const char* name;
        Tlistcode code;
    } list20[] = {
        {"MIN", lc_minimum}, {"MAX", lc_maximum}, {"AVG", lc_average}, {"SUM", lc_sum},
        {"STR", lc_text},    {"LEFT", lc_left},   {"RIGHT", lc_right}, {"MID", lc_mid},
        {"IF", lc_if},       {"?", lc_if},        {"CASE", lc_case},   {"INTV", lc_interval},
        {"BIT", lc_bits},
    };
    for (const auto& e : list20)
        addlistfunction(e.name, e.code, 20);
    endupdate();
}

// ---------------------------------------------------------------------------
// Tokens

const std::string& Ttoken::gettext() const
{
    // Text lives in the owning calculator's pool under reference_. Any other kind, or a token with
    // no owner, gets a shared empty string.
    static const std::string empty;
    if ((kind_ == tk_string || kind_ == tk_identifier) && owner_)
        return owner_->pooltext(reference_);
    return empty;
}

int64_t Ttoken::getinteger() const
{
    if (kind_ == tk_integer)
        return ivalue_;
    if (kind_ == tk_float) {
        // A float is rounded, so 2.5 gives 2 under the default rounding mode. A float outside the
        // signed 32-bit range gives 0, unlike bitwiseoperand, which gives -1.
        long double r = std::nearbyint(fvalue_);
        return fitsint32(r) ? static_cast<int64_t>(r) : 0;
    }
    return 0;
}

void Ttoken::setinteger(int64_t value)
{
    const uint8_t before = kind_;
    // An integer token only ever holds a value in the signed 32-bit range; a larger one becomes a
    // float token. Example: 3000000000 is stored as the float 3e9.
    if (value >= int32min && value <= int32max) {
        kind_ = tk_integer;
        ivalue_ = value;
        zerofloat();
    } else {
        kind_ = tk_float;
        fvalue_ = static_cast<long double>(value);
        ivalue_ = 0;
    }
    operator_ = nullptr;
    changed(before);
}

long double Ttoken::getfloat() const
{
    if (kind_ == tk_integer)
        return static_cast<long double>(ivalue_);
    if (kind_ == tk_float)
        return fvalue_;
    return 0;
}

void Ttoken::setfloat(long double value)
{
    const uint8_t before = kind_;
    // A finite whole value in the 32-bit range becomes an integer token. So 4.0 and -0.0 are
    // stored as the integers 4 and 0, while 4.5 or 1e12 stay floats.
    if (std::isfinite(value) && value == std::trunc(value) && fitsint32(value)) {
        kind_ = tk_integer;
        ivalue_ = static_cast<int64_t>(value);
        zerofloat();
    } else {
        kind_ = tk_float;
        fvalue_ = value;
        ivalue_ = 0;
    }
    operator_ = nullptr;
    changed(before);
}

void Ttoken::setstring(std::string_view text)
{
    // A token with no owner has no pool to intern into, so the call leaves it unchanged. The text
    // is interned before the kind is read.
    if (!owner_)
        return;
    int32_t ref = owner_->intern(text);
    const uint8_t before = kind_;
    // The quote character is set to '"' only when the token was not already a string, so an
    // existing string keeps its own quote character.
    if (kind_ != tk_string)
        character_ = '"';
    kind_ = tk_string;
    reference_ = ref;
    operator_ = nullptr;
    changed(before);
}

void Ttoken::setidentifier(std::string_view text)
{
    if (!owner_)
        return;
    reference_ = owner_->intern(text);
    const uint8_t before = kind_;
    kind_ = tk_identifier;
    character_ = 0;
    operator_ = nullptr;
    changed(before);
}

void Ttoken::clear()
{
    const uint8_t before = kind_;
    // The owner is told only when there is one. An ownerless token just changes kind.
    kind_ = tk_consumed;
    operator_ = nullptr;
    if (owner_) {
        changed(before);
        owner_->noteconsumed(this);
    }
}

void Ttoken::assign(const Ttoken& other)
{
    if (&other == this)
        return;
    const uint8_t before = kind_;
    // A reference into another calculator's pool would be meaningless here, so that text is
    // interned into this token's own pool. An ownerless target cannot hold the text and is left as
    // it was.
    if ((other.kind_ == tk_string || other.kind_ == tk_identifier) && other.owner_ != owner_) {
        if (!owner_)
            return;
        // A token of another calculator: its text lives in that pool.
        reference_ = owner_->intern(other.gettext());
    } else {
        reference_ = other.reference_;
    }
    kind_ = other.kind_;
    character_ = other.character_;
    operator_ = other.operator_;
    ivalue_ = other.ivalue_;
    fvalue_ = other.fvalue_;
    changed(before);
    if (kind_ == tk_consumed && owner_)
        owner_->noteconsumed(this);
}

// ---------------------------------------------------------------------------
// Number texts

std::string generalnumbertext(long double value, int digits)
{
    // digits is kept to the range 1 to 30 significant digits, and NaN and infinities get fixed
    // texts before any formatting.
    if (digits < 1)
        digits = 1;
    if (digits > 30)
        digits = 30;
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";
    char buf[96];
    // Scientific form with digits - 1 decimals gives exactly digits significant digits. The sign
    // is dropped here and added back below.
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, digits - 1);
    std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    size_t e = sci.find('e');
    std::string mantissa;
    for (char c : sci.substr(0, e))
        if (c != '.')
            mantissa += c;
    int exponent = 0;
    // The exponent text is parsed without its '+', which from_chars does not accept. A '-' is read
    // by from_chars itself.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    std::string out = value < 0 ? "-" : "";
    // Example with 15 digits: 1234.5 has mantissa 12345 and exponent 3, which give 4 whole digits
    // and "1234.5". 0.00012 has exponent -4 and gives "0.00012". 1e20 has exponent 20, at least
    // 15, and gives "1E20".
    if (exponent >= -5 && exponent < digits) {
        if (exponent >= 0) {
            size_t whole = static_cast<size_t>(exponent) + 1;
            if (mantissa.size() <= whole) {
                out += mantissa;
                out.append(whole - mantissa.size(), '0');
            } else {
                out += mantissa.substr(0, whole);
                out += '.';
                out += mantissa.substr(whole);
            }
        } else {
            out += "0.";
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out += mantissa;
        }
    } else {
        out += mantissa[0];
        if (mantissa.size() > 1) {
            out += '.';
            out += mantissa.substr(1);
        }
        out += 'E';
        out += integertext(exponent);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Built-in operations

uint8_t Tcalculator::builtinconstant(Tconstantcode code, Ttoken& token)
{
    switch (code) {
    case cc_pi:
        token.setfloat(pi);
        return ce_ok;
    case cc_rnd:
        // RND draws afresh each time it is evaluated, a value from 0 up to but not including 1.
        token.setfloat(random());
        return ce_ok;
    default:
        return ce_parameter;
    }
}

uint8_t Tcalculator::builtinunary(const Toperatorlist& operators, Tunarycode code, Ttoken& t)
{
    // For numbers, x is the float view of either kind and i is the integer value, used only when
    // the token is an integer.
    if (t.isnumber()) {
        const bool isint = t.kind() == tk_integer;
        const int64_t i = t.integervalue();
        const long double x = t.getfloat();
        switch (code) {
        case uc_negate:
            if (!isint)
                return storefloat(t, -x);
            // Negating the smallest int64_t would overflow, so that one value goes through the
            // float path.
            if (i == std::numeric_limits<int64_t>::min())
                return storefloat(t, -x);
            t.setinteger(-i);
            return ce_ok;
        case uc_plus:
            return ce_ok;
        case uc_reciprocal:
            if (x == 0)
                return ce_overflow;
            return storefloat(t, 1 / x);
        case uc_sin:
            return storefloat(t, std::sin(x));
        case uc_cos:
            return storefloat(t, std::cos(x));
        case uc_tan:
            return storefloat(t, std::tan(x));
        case uc_arcsin:
            // Inputs outside the function's domain, and a zero for the reciprocal, are refused
            // before the library call and reported as ce_overflow.
            if (x < -1 || x > 1)
                return ce_overflow;
            return storefloat(t, std::asin(x));
        case uc_arccos:
            if (x < -1 || x > 1)
                return ce_overflow;
            return storefloat(t, std::acos(x));
        case uc_arctan:
            return storefloat(t, std::atan(x));
        case uc_squareroot:
            if (x < 0)
                return ce_overflow;
            return storefloat(t, std::sqrt(x));
        case uc_square:
        case uc_cube: {
            if (isint) {
                // Exact while it fits 64 bits; beyond that the float product.
                int64_t r = 0;
                bool overflow = __builtin_mul_overflow(i, i, &r);
                if (!overflow && code == uc_cube)
                    overflow = __builtin_mul_overflow(r, i, &r);
                if (!overflow) {
                    // setinteger still turns a product beyond 32 bits into a float token. Example:
                    // 100000 squared is exact in 64 bits but is stored as the float 1e10.
                    t.setinteger(r);
                    return ce_ok;
                }
            }
            return storefloat(t, code == uc_square ? x * x : x * x * x);
        }
        case uc_cuberoot:
            return storefloat(t, std::pow(x, 1.0L / 3));
        case uc_exp:
            return storefloat(t, std::exp(x));
        case uc_ln:
            if (x <= 0)
                return ce_overflow;
            return storefloat(t, std::log(x));
        case uc_log:
            if (x <= 0)
                return ce_overflow;
            return storefloat(t, std::log10(x));
        case uc_tentothe:
            return storefloat(t, std::pow(10.0L, x));
        case uc_radians:
            return storefloat(t, x * pi / 180);
        case uc_sign:
            // x > 0 and x < 0 are both false for a NaN, so a NaN gives 0.
            t.setinteger(x > 0 ? 1 : (x < 0 ? -1 : 0));
            return ce_ok;
        case uc_int:
            if (isint)
                return ce_ok;
            // Truncation is toward zero, so -2.7 becomes -2, stored as an integer by setfloat.
            return storefloat(t, std::trunc(x));
        case uc_abs:
            if (!isint || i == std::numeric_limits<int64_t>::min())
                return storefloat(t, std::fabs(x));
            t.setinteger(i < 0 ? -i : i);
            return ce_ok;
        case uc_character: {
            // The code is rounded first, so 65.4 gives the one-byte string for 65. Anything
            // outside 0 to 255 is refused.
            long double r = isint ? x : std::nearbyint(x);
            if (r < 0 || r > 255)
                return ce_parameter;
            t.setstring(std::string(1, static_cast<char>(static_cast<int>(r))));
            return ce_ok;
        }
        case uc_text:
            t.setstring(isint ? integertext(i) : generalnumbertext(x, 15));
            return ce_ok;
        case uc_not:
            // The result is the bitwise complement of the rounded operand: NOT 0 gives -1, NOT -1
            // gives 0.
            t.setinteger(~bitwiseoperand(t));
            return ce_ok;
        case uc_logicalnot:
            t.setinteger(bitwiseoperand(t) == 0 ? -1 : 0);
            return ce_ok;
        case uc_ceil:
        case uc_floor:
            // The range is checked before rounding, so the cast below always gets a value that
            // fits. Example: 2.1 has a ceiling of 3 and a floor of 2.
            if (!fitsint32(x))
                return ce_parameter;
            t.setinteger(static_cast<int64_t>(code == uc_ceil ? std::ceil(x) : std::floor(x)));
            return ce_ok;
        case uc_fraction:
            // The fraction keeps the sign of x: -2.75 gives -0.75.
            return storefloat(t, x - std::trunc(x));
        case uc_factorial: {
            // n is rounded. Any n below 2 leaves the product at 1, and 5 gives 120.
            long double n = isint ? x : std::nearbyint(x);
            if (!fitsint32(n))
                return ce_parameter;
            // Stops at the first product the float cannot hold.
            long double product = 1;
            for (int64_t k = 2; k <= static_cast<int64_t>(n); ++k) {
                product *= static_cast<long double>(k);
                if (!std::isfinite(product))
                    return ce_overflow;
            }
            t.setfloat(product);
            return ce_ok;
        }
        case uc_hex:
        case uc_bin:
            // Only integer tokens convert. A negative value goes through uint64_t, so -1 yields
            // sixteen hex digits.
            if (!isint)
                return ce_numberformat;
            t.setstring(digitstext(static_cast<uint64_t>(i), code == uc_hex ? 4 : 1));
            return ce_ok;
        default:
            return ce_parameter;
        }
    }
    // A string given to a numeric-only operator, or a number given to a string-only one, reaches
    // ce_parameter.
    if (t.kind() == tk_string) {
        const std::string text = t.gettext();
        switch (code) {
        case uc_length:
            t.setinteger(static_cast<int64_t>(text.size()));
            return ce_ok;
        case uc_value: {
            Tcalculator inner;
            // The nested calculator counts its depth on top of this one's and sits one level
            // deeper. Past calculatormaxdepth it returns ce_syntax, which bounds chains of VAL
            // inside VAL. It draws random values from this calculator, so RND continues one
            // sequence. An unsolved or non-single result becomes ce_evaluation.
            inner.basedepth_ = basedepth_ + currentdepth_ + 1;
            inner.randomsource_ = this;
            inner.evaluator = evaluator;
            if (inner.basedepth_ > calculatormaxdepth)
                return ce_syntax;
            uint8_t err = inner.calculate(operators, text);
            if (err == ce_notsolved)
                return ce_evaluation;
            if (err)
                return err;
            if (inner.count() != 1 || !inner.gettoken(0)->isvalue())
                return ce_evaluation;
            t.assign(*inner.gettoken(0));
            return ce_ok;
        }
        case uc_ascii:
            if (text.empty())
                return ce_parameter;
            // The first byte as an unsigned value, 0 to 255. An empty string is refused.
            t.setinteger(static_cast<unsigned char>(text[0]));
            return ce_ok;
        case uc_unhex:
        case uc_unbin: {
            int64_t v = code == uc_unhex ? hextovalue(text) : binarytovalue(text);
            // A negative result from the conversion helper is treated as a malformed text.
            if (v < 0)
                return ce_integerformat;
            t.setinteger(v);
            return ce_ok;
        }
        default:
            return ce_parameter;
        }
    }
    return ce_parameter;
}

uint8_t Tcalculator::builtininfix(Tinfixcode code, Ttoken& l, Ttoken& r)
{
    // Every result is written into l. A mixed pair, such as a number with a string, is refused: it
    // skips both blocks below and reaches the default case.
    const Tcommontype type = commontype(l, r);
    // Comparisons for every type, the same way; true is -1.
    if (code >= ic_greater && code <= ic_notequal && type != ct_mixed) {
        // Strings compare as std::string does, byte by byte. Integer and float pairs compare as
        // long double.
        const bool holds = type == ct_integers ? compares(code, l.integervalue(), r.integervalue())
                           : type == ct_numbers ? compares(code, l.getfloat(), r.getfloat())
                                                : compares(code, l.gettext(), r.gettext());
        l.setinteger(holds ? -1 : 0);
        return ce_ok;
    }
    // Bitwise and logical operations on numbers (a float rounded first).
    if (code >= ic_and && code <= ic_logicalxor && (type == ct_integers || type == ct_numbers)) {
        l.setinteger(bitwise(code, bitwiseoperand(l), bitwiseoperand(r)));
        return ce_ok;
    }
    switch (type) {
    case ct_integers: {
        const int64_t a = l.integervalue();
        const int64_t b = r.integervalue();
        int64_t v = 0;
        switch (code) {
        case ic_add:
            // On 64-bit overflow the exact sum is abandoned for the long double sum. storefloat
            // keeps it as a float.
            if (__builtin_add_overflow(a, b, &v))
                return storefloat(l, static_cast<long double>(a) + static_cast<long double>(b));
            l.setinteger(v);
            return ce_ok;
        case ic_subtract:
            if (__builtin_sub_overflow(a, b, &v))
                return storefloat(l, static_cast<long double>(a) - static_cast<long double>(b));
            l.setinteger(v);
            return ce_ok;
        case ic_multiply:
            if (__builtin_mul_overflow(a, b, &v))
                return storefloat(l, static_cast<long double>(a) * static_cast<long double>(b));
            l.setinteger(v);
            return ce_ok;
        case ic_divide:
            if (b == 0)
                return ce_overflow;
            // A whole quotient in the integer range is what the float
            // division would give and keep as an integer.
            if ((b != -1 || a != std::numeric_limits<int64_t>::min()) && a % b == 0 && a / b >= int32min &&
                a / b <= int32max) {
                l.setinteger(a / b);
                return ce_ok;
            }
            return storefloat(l, static_cast<long double>(a) / static_cast<long double>(b));
        case ic_power:
            // Power always goes through pow, but setfloat turns a whole result back into an
            // integer: 2^10 gives 1024.
            return storefloat(l, std::pow(static_cast<long double>(a), static_cast<long double>(b)));
        case ic_div:
            if (b == 0)
                return ce_overflow;
            if (b == -1 && a == std::numeric_limits<int64_t>::min())
                return storefloat(l, -static_cast<long double>(a));
            // Integer division truncates toward zero, so -7 DIV 2 is -3.
            l.setinteger(a / b);
            return ce_ok;
        case ic_mod:
            if (b == 0)
                return ce_overflow;
            // The remainder takes the dividend's sign, so -7 MOD 2 is -1. A divisor of -1 gives 0
            // directly.
            l.setinteger(b == -1 ? 0 : a % b);
            return ce_ok;
        case ic_shiftleft:
        case ic_shiftright: {
            // The count is the low byte; 64 and more shift everything out.
            unsigned count = static_cast<unsigned>(b & 0xFF);
            // The shift works on the unsigned bit pattern, so a right shift brings in zeros.
            // Example: 1 SHL 260 uses count 260 & 255 = 4 and gives 16.
            uint64_t u = static_cast<uint64_t>(a);
            if (count >= 64)
                u = 0;
            else
                u = code == ic_shiftleft ? u << count : u >> count;
            l.setinteger(static_cast<int64_t>(u));
            return ce_ok;
        }
        default:
            // DIV, MOD and the shifts on floats, and any other code, end here as ce_parameter.
            return ce_parameter;
        }
    }
    case ct_numbers: {
        const long double x = l.getfloat();
        const long double y = r.getfloat();
        switch (code) {
        case ic_add: return storefloat(l, x + y);
        case ic_subtract: return storefloat(l, x - y);
        case ic_multiply: return storefloat(l, x * y);
        case ic_divide:
            if (y == 0)
                return ce_overflow;
            return storefloat(l, x / y);
        case ic_power: return storefloat(l, std::pow(x, y));
        default:
            return ce_parameter;
        }
    }
    case ct_strings: {
        const std::string a = l.gettext();
        const std::string& b = r.gettext();
        switch (code) {
        case ic_add:
            if (a.size() + b.size() > calculatormaxstring)
                return ce_stringtoolong;
            // Concatenation is refused once the joined length would pass calculatormaxstring.
            l.setstring(a + b);
            return ce_ok;
        case ic_subtract: {
            // Every non-overlapping occurrence of b is removed, scanning left to right: "ABCABC" -
            // "B" gives "ACAC". An empty b leaves a as it is.
            if (b.empty())
                return ce_ok;
            std::string out;
            size_t pos = 0;
            for (;;) {
                size_t f = a.find(b, pos);
                if (f == std::string::npos)
                    break;
                out.append(a, pos, f - pos);
                pos = f + b.size();
            }
            out.append(a, pos, std::string::npos);
            l.setstring(out);
            return ce_ok;
        }
        default:
            return ce_parameter;
        }
    }
    default:
        return ce_parameter;
    }
}

uint8_t Tcalculator::builtinlist(Tlistcode code, const std::vector<Ttoken*>& arguments)
{
    const int n = static_cast<int>(arguments.size());
    if (n < 1)
        return ce_parameter;
    // The type of the whole list, as commontype types a pair.
    bool allint = true, allnum = true, allstr = true;
    for (const Ttoken* argument : arguments) {
        const Ttoken& a = *argument;
        // Every argument must be a value, and the result overwrites the first argument's token.
        if (!a.isvalue())
            return ce_parameter;
        allint = allint && a.kind() == tk_integer;
        allnum = allnum && a.isnumber();
        allstr = allstr && a.kind() == tk_string;
    }
    const Tcommontype type = allint ? ct_integers : allnum ? ct_numbers : allstr ? ct_strings : ct_mixed;
    Ttoken& result = *arguments[0];
    auto arg = [&](int k) -> Ttoken& { return *arguments[static_cast<size_t>(k)]; };

    switch (code) {
    case lc_average:
    case lc_sum: {
        if (type > ct_numbers)
            return ce_parameter;
        // The float sum is kept alongside the exact one, so an integer overflow can still report
        // the sum, as a float.
        if (code == lc_sum && type == ct_integers) {
            int64_t sum = 0;
            bool overflow = false;
            long double fsum = 0;
            for (int k = 0; k < n; ++k) {
                fsum += arg(k).getfloat();
                overflow = overflow || __builtin_add_overflow(sum, arg(k).integervalue(), &sum);
            }
            if (overflow)
                return storefloat(result, fsum);
            result.setinteger(sum);
            return ce_ok;
        }
        long double sum = 0;
        for (int k = 0; k < n; ++k)
            sum += arg(k).getfloat();
        // The average is always a float division, but setfloat keeps a whole result as an integer:
        // AVG(1,2,3) gives 2.
        return storefloat(result, code == lc_average ? sum / n : sum);
    }
    case lc_minimum:
    case lc_maximum: {
        if (type > ct_numbers)
            return ce_parameter;
        int best = 0;
        for (int k = 1; k < n; ++k) {
            bool better;
            if (type == ct_integers)
                better = code == lc_minimum ? arg(k).integervalue() < arg(best).integervalue()
                                   : arg(k).integervalue() > arg(best).integervalue();
            else
                better = code == lc_minimum ? arg(k).getfloat() < arg(best).getfloat()
                                   : arg(k).getfloat() > arg(best).getfloat();
            // The comparison is strict, so on a tie the earliest argument wins and its token is
            // copied whole.
            if (better)
                best = k;
        }
        result.assign(arg(best));
        return ce_ok;
    }
    case lc_left:
    case lc_right:
        if (n != 2 || arg(0).kind() != tk_string || arg(1).kind() != tk_integer)
            return ce_parameter;
        {
            const std::string text = arg(0).gettext();
            int64_t count = arg(1).integervalue();
            int64_t size = static_cast<int64_t>(text.size());
            // For RIGHT, the start is size - min(count, size) + 1. RIGHT("HELLO",2) starts at 4
            // and gives "LO". A count above the size starts at 1 and gives the whole text, and a
            // negative count gives nothing.
            if (code == lc_left)
                result.setstring(substring(text, 1, count));
            else
                result.setstring(count < 0 ? std::string() : substring(text, size - std::min(count, size) + 1, count));
        }
        return ce_ok;
    case lc_mid:
        if ((n != 2 && n != 3) || arg(0).kind() != tk_string || arg(1).kind() != tk_integer ||
            (n == 3 && arg(2).kind() != tk_integer))
            return ce_parameter;
        {
            const std::string text = arg(0).gettext();
            // The count defaults to 1, so MID("HELLO",2) gives "E" and MID("HELLO",2,3) gives
            // "ELL".
            result.setstring(substring(text, arg(1).integervalue(), n == 3 ? arg(2).integervalue() : 1));
        }
        return ce_ok;
    case lc_if:
        if ((n != 2 && n != 3) || !arg(0).isnumber())
            return ce_parameter;
        // The condition is rounded first, so 0.4 is false. Without a third argument a false
        // condition yields 0.
        if (roundedargument(arg(0)) != 0)
            result.assign(arg(1));
        else if (n == 3)
            result.assign(arg(2));
        else
            result.setinteger(0);
        return ce_ok;
    case lc_case: {
        if (n < 2 || !arg(0).isnumber())
            return ce_parameter;
        int64_t index = roundedargument(arg(0));
        // The index chooses among the arguments after the first, counting from 1.
        // CASE(2,"a","b","c") gives "b", and an index of 0 or past the end is refused.
        if (index < 1 || index > n - 1)
            return ce_parameter;
        result.assign(arg(static_cast<int>(index)));
        return ce_ok;
    }
    case lc_interval: {
        if (n != 3 || type > ct_numbers)
            return ce_parameter;
        // This clamps the first value between the other two. INTV(5,0,3) keeps 5, then finds it
        // above 3 and gives 3. INTV(-1,0,3) gives 0.
        int pick = 0;
        if (arg(0).getfloat() < arg(1).getfloat())
            pick = 1;
        if (arg(pick).getfloat() > arg(2).getfloat())
            pick = 2;
        result.assign(arg(pick));
        return ce_ok;
    }
    case lc_text: {
        if (n > 3 || !arg(0).isnumber())
            return ce_parameter;
        for (int k = 1; k < n; ++k)
            if (arg(k).kind() != tk_integer)
                return ce_parameter;
        if (n == 1) {
            result.setstring(arg(0).kind() == tk_integer ? integertext(arg(0).integervalue())
                                                          : generalnumbertext(arg(0).getfloat(), 15));
            return ce_ok;
        }
        // Decimals as the fixed format allows them: 0 to 18.
        int decimals = static_cast<int>(std::clamp<int64_t>(arg(1).integervalue(), 0, 18));
        // The large buffer leaves room for fixed notation of very large magnitudes. If even that
        // is not enough, to_chars reports an error and the result is ce_overflow.
        std::string text(6000, '\0');
        auto r = std::to_chars(text.data(), text.data() + text.size(), arg(0).getfloat(),
                               std::chars_format::fixed, decimals);
        if (r.ec != std::errc())
            return ce_overflow;
        text.resize(static_cast<size_t>(r.ptr - text.data()));
        if (n == 3) {
            int64_t width = arg(2).integervalue();
            if (width > static_cast<int64_t>(calculatormaxstring))
                return ce_stringtoolong;
            if (width > static_cast<int64_t>(text.size()))
                text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
        }
        result.setstring(text);
        return ce_ok;
    }
    case lc_bits: {
        if (type != ct_integers || (n != 2 && n != 3))
            return ce_parameter;
        uint32_t value = static_cast<uint32_t>(arg(0).integervalue());
        int64_t from = arg(1).integervalue();
        int64_t to = n == 3 ? arg(2).integervalue() : from;
        // Bit positions run from 0 to 30, so the field is at most 31 bits wide and the mask shift
        // never reaches 32. Example: BIT(22,1,2) takes 22 >> 1 = 11, masks with 3 and gives 3.
        if (from < 0 || from > 30 || to < 0 || to > 30)
            return ce_parameter;
        if (from > to)
            std::swap(from, to);
        uint32_t mask = (1u << (to - from + 1)) - 1;
        result.setinteger((value >> from) & mask);
        return ce_ok;
    }
    default:
        return ce_parameter;
    }
}

// A fixed seed makes later RND draws repeat from run to run. A calculator that reads randoms from
// another source ignores its own generator.
void Tcalculator::seedrandom(uint64_t seed) { random_ = std::make_unique<std::mt19937_64>(seed); }

long double Tcalculator::random()
{
    // Nested calculators draw from their source, so one sequence serves a whole evaluation.
    if (randomsource_)
        return randomsource_->random();
    if (!random_) {
        // The generator is seeded on the first draw only. The seed mixes a constant, this object's
        // address and two draws of random_device when one is available.
        uint64_t seed = 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(this);
        try {
            std::random_device device;
            seed ^= (static_cast<uint64_t>(device()) << 32) ^ device();
        } catch (...) {
            // No entropy source: the address-based seed stands.
        }
        random_ = std::make_unique<std::mt19937_64>(seed);
    }
    // Every draw made by this calculator's own generator is counted.
    ++randomdraws_;
    // 64 random bits times 2^-64 is exact in an extended float and below 1.
    return std::ldexp(static_cast<long double>((*random_)()), -64);
}
