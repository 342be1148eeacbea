// The expression calculator of the assembler. Tcalculator turns one expression
// text into a list of value tokens; what an operator, function or symbol is
// comes from the operator table (Toperatorlist) that the caller passes to each
// calculation, and whatever only the caller can decide (the value of a name,
// escapes in strings, whether a bracket pair may go) is asked through
// callbacks. The assembler extends the table with its own operators and
// symbols and derives its instruction matcher from Tcalculator.
//
// Integers are signed 64-bit values that normally stay in the signed 32-bit
// range; a computed integer outside it is held as an extended float. True is
// -1 and false 0. Every operation returns a one-byte error code, 0 for success
// (texts: calculatormessage); nothing throws.
#pragma once

#include "common/namehash.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Tcalculator;
class Toperatorlist;
class Ttoken;

// Token kinds.
enum Ttokenkind : uint8_t {
    tk_consumed = 0,
    tk_integer = 1,
    tk_float = 2,
    tk_string = 3,
    tk_open = 4,
    tk_close = 5,
    tk_operator = 6,
    tk_identifier = 7,
    tk_separator = 8,
};

// Operator kinds.
enum Toperatorkind : uint8_t {
    ok_symbol = 0,
    ok_postfix = 1,
    ok_prefix = 2,
    ok_infix = 3,
    ok_list = 4,
};

// What follows a name in the text; decides between operators of one name.
enum Tfollowclass : uint8_t {
    fc_end,
    fc_opening,
    fc_closing,
    fc_other,
};

// The built-in operations. Each kind of operator numbers its own: the code
// of a symbol is a constant, of a prefix or postfix operator a unary
// operation, of an infix operator a binary one, of a list function a list
// operation; 0 in each means the operator's callback does the work.
enum Tconstantcode : uint8_t { cc_none = 0, cc_pi = 1, cc_rnd = 2 };
enum Tunarycode : uint8_t {
    uc_none = 0,
    uc_negate = 1,
    uc_plus = 2,
    uc_reciprocal = 3,
    uc_sin = 4,
    uc_cos = 5,
    uc_tan = 6,
    uc_arcsin = 7,
    uc_arccos = 8,
    uc_arctan = 9,
    uc_squareroot = 10,
    uc_square = 11,
    uc_cube = 12,
    uc_cuberoot = 13,
    uc_exp = 14,
    uc_ln = 15,
    uc_log = 16,
    uc_tentothe = 17,
    uc_radians = 18,
    uc_sign = 19,
    uc_int = 20,
    uc_abs = 21,
    uc_length = 22,
    uc_value = 23,
    uc_ascii = 24,
    uc_character = 25,
    uc_text = 26,
    uc_not = 27,        // every bit turned round
    uc_logicalnot = 28, // true for 0, else false
    uc_ceil = 29,
    uc_floor = 30,
    uc_fraction = 31,
    uc_factorial = 32,
    uc_unhex = 33,
    uc_unbin = 34,
    uc_hex = 35,
    uc_bin = 36,
};
enum Tinfixcode : uint8_t {
    ic_none = 0,
    ic_add = 1,
    ic_subtract = 2,
    ic_multiply = 3,
    ic_divide = 4,
    ic_power = 5,
    ic_greater = 6,
    ic_less = 7,
    ic_greaterorequal = 8,
    ic_lessorequal = 9,
    ic_equal = 10,
    ic_notequal = 11,
    ic_and = 12,
    ic_or = 13,
    ic_xor = 14,
    ic_logicaland = 15,
    ic_logicalor = 16,
    ic_logicalxor = 17,
    ic_div = 18,
    ic_mod = 19,
    ic_shiftleft = 20,
    ic_shiftright = 21,
};
enum Tlistcode : uint8_t {
    lc_none = 0,
    lc_average = 1,
    lc_minimum = 2,
    lc_maximum = 3,
    lc_sum = 4,
    lc_left = 5,
    lc_right = 6,
    lc_mid = 7,
    lc_if = 8,
    lc_case = 9,
    lc_interval = 10,
    lc_text = 11,
    lc_bits = 12,
};

// How two operands are typed for an infix operation.
enum Tcommontype : uint8_t { ct_integers, ct_numbers, ct_strings, ct_mixed };

// The calculator's error codes; calculatormessage gives their texts.
enum : uint8_t {
    ce_ok = 0,
    ce_decimalpoint = 1,
    ce_integerpoint = 2,
    ce_integerformat = 3,
    ce_integerdigits = 4,
    ce_integertoobig = 5,
    ce_numberformat = 6,
    ce_floatbase = 7,
    ce_illegalsymbol = 8,
    ce_bracket = 9,
    ce_brackettype = 10,
    ce_parameter = 11,
    ce_missingparameter = 12,
    ce_overflow = 13,
    ce_listexpected = 14,
    ce_internal = 15,
    ce_stringdelimiter = 16,
    ce_stringtoolong = 17,
    ce_evaluation = 18,
    ce_syntax = 19,
    ce_unknownidentifier = 20,
    ce_notsolved = 21,
    ce_aborted = 22,
};
constexpr int calculatormessagecount = 22;
// The text of an error code 1..22; empty for 0 and unknown codes.
std::string calculatormessage(uint8_t code);

// Bracket pairs and VAL nest at most this deep together (error 19 beyond).
constexpr int calculatormaxdepth = 256;
// The longest string that concatenation builds (error 17 beyond).
constexpr size_t calculatormaxstring = 65535;

// Operator callbacks, used when an operator's code is 0.
using Tsymbolevent = std::function<uint8_t(Ttoken& token, bool& repeat)>;
using Tunaryevent = std::function<uint8_t(Ttoken& operand)>;
using Tinfixevent = std::function<uint8_t(Ttoken& left, Ttoken& right)>;
// first and last are the token indexes of the first and last argument; the
// result goes into the first argument's token. The handler must not add or
// remove tokens (the evaluation answers 15 if it does).
using Tlistevent = std::function<uint8_t(Tcalculator& calculator, int first, int last)>;

class Toperator {
public:
    Toperatorlist* owner = nullptr;
    std::string name;
    int32_t priority = 0;      // smaller binds tighter
    uint8_t kind = ok_symbol;  // Toperatorkind
    uint8_t code = 0;          // built-in operation in the numbering of its kind; 0: the callback
    uint8_t tag = 0;           // the table owner's own mark, to know its operators again; copies keep it
    Tconstantcode constantcode() const { return static_cast<Tconstantcode>(code); }
    Tunarycode unarycode() const { return static_cast<Tunarycode>(code); }
    Tinfixcode infixcode() const { return static_cast<Tinfixcode>(code); }
    Tlistcode listcode() const { return static_cast<Tlistcode>(code); }
    Tsymbolevent onsymbol;
    Tunaryevent onunary;       // postfix and prefix
    Tinfixevent oninfix;
    Tlistevent onlist;

    const std::string& uppername() const { return upper_; }
    // A symbol without a value or handler of its own (a register name): the
    // evaluation leaves its token as it is.
    bool inert() const { return kind == ok_symbol && code == 0 && !onsymbol; }

private:
    friend class Toperatorlist;
    std::string upper_;
};

// The operator table: operators in insertion order with a name index (upper-case
// name ascending, kind descending) and a priority index. At most one operator
// per (name, kind); adding one replaces the old.
class Toperatorlist {
public:
    Toperatorlist() = default;
    Toperatorlist(const Toperatorlist&) = delete;
    Toperatorlist& operator=(const Toperatorlist&) = delete;

    // Registers the built-in operators, functions and constants.
    void adddefaults();
    // Makes an empty table hold the operators of another, with its indexes:
    // the operators themselves are shared, not copied (no table changes an
    // operator it holds; adding one of the same name and kind replaces it in
    // that table alone). A table of hundreds of operators is made for every
    // assembler, and again with the register names: shared, a short source's
    // run no longer costs mostly that.
    void shareoperators(const Toperatorlist& other);
    // Adds the operators of another table, shared, each replacing one of the
    // same name and kind, and makes the indexes once.
    void addshared(const Toperatorlist& other);
    // The built-in operators, functions and constants (adddefaults), made once.
    static const Toperatorlist& defaults();
    void beginupdate();
    void endupdate();

    Toperator* addconstant(std::string_view name, Tconstantcode code, int32_t priority);
    Toperator* addsymbol(std::string_view name, int32_t priority, Tsymbolevent event);
    // A prefix or postfix operator (kind) with a built-in unary operation.
    Toperator* addoperator(std::string_view name, Tunarycode code, int32_t priority, uint8_t kind);
    // The same name, kind, code, priority and callbacks as another table's.
    Toperator* addcopy(const Toperator& other);
    Toperator* addoperatorevent(std::string_view name, uint8_t kind, int32_t priority, Tsymbolevent event);
    Toperator* addoperatorevent(std::string_view name, uint8_t kind, int32_t priority, Tunaryevent event);
    Toperator* addoperatorevent(std::string_view name, uint8_t kind, int32_t priority, Tinfixevent event);
    Toperator* addoperatorevent(std::string_view name, uint8_t kind, int32_t priority, Tlistevent event);
    Toperator* addinfix(std::string_view name, Tinfixcode code, int32_t priority);
    Toperator* addinfixevent(std::string_view name, int32_t priority, Tinfixevent event);
    Toperator* addlistfunction(std::string_view name, Tlistcode code, int32_t priority);

    bool removeoperator(std::string_view name, uint8_t kind);
    Toperator* findoperator(std::string_view name, uint8_t kind) const;

    int count() const { return static_cast<int>(items_.size()); }
    Toperator* getoperator(int n) const;
    Toperator* getbyname(int n) const;
    Toperator* getbypriority(int n) const;

    // The tokenizer's exact-name lookup: the first operator of that name that
    // fits after the previous token and before what follows.
    Toperator* findincontext(std::string_view name, const Ttoken* previous, Tfollowclass follow) const;

    // False when no operator can have that name (a cheap test on its first
    // letter and length): the tokenizer then need not look further.
    bool mayname(std::string_view name) const
    {
        if (stale_)
            rebuild();
        if (name.empty())
            return true;
        auto u = static_cast<unsigned char>(name[0]);
        if (u >= 'a' && u <= 'z')
            u = static_cast<unsigned char>(u - 'a' + 'A');
        return (namelengths_[u] >> (name.size() < 31 ? name.size() : 31)) & 1u;
    }

    // The distinct priorities in ascending order (the evaluation's steps).
    const std::vector<int32_t>& priorities() const
    {
        if (stale_)
            rebuild();
        return priorities_;
    }

private:
    friend uint8_t matchoperator(const Toperatorlist& operators, std::string_view& text,
                                 Toperator*& op, const Ttoken* previous);
    Toperator* append(std::string_view name, uint8_t kind, uint8_t code, int32_t priority);
    void changed();
    void rebuild() const;

    std::vector<std::shared_ptr<Toperator>> items_;
    int32_t updating_ = 0; // open beginupdate calls
    // Indexes are rebuilt after any change, never by comparing lengths: a
    // removal followed by an addition keeps the length but moves entries.
    mutable bool stale_ = true;
    mutable std::vector<Toperator*> byname_;
    // upper-case name -> its first place in byname_: the tokenizer looks up
    // every name it meets. An open-addressing table of (hash of the folded
    // name, place) pairs, a power of two long and at most half full (small,
    // so it stays in the cache), so a look-up reads a slot or two and
    // compares one name at most, mostly.
    struct Tnameslot {
        uint32_t hash = 0;
        uint32_t place = UINT32_MAX; // UINT32_MAX: free
    };
    mutable std::vector<Tnameslot> nameslots_;
    // upper-case first byte -> a bit per name length (31 for 31 and more) that
    // some operator has: most names a source uses are labels, and most of
    // them are turned away here without a hash.
    mutable std::array<uint32_t, 256> namelengths_{};
    // first byte of the upper-case name -> its run [first, last) in byname_
    mutable std::array<std::pair<uint32_t, uint32_t>, 256> firstchar_{};
    // The first place in byname_ of that name (any letter case); the size of
    // byname_ when no operator has it.
    size_t firstbyname(std::string_view name) const;
    mutable std::vector<Toperator*> bypriority_;
    mutable std::vector<int32_t> priorities_;
};

// The tokenizer's longest-name lookup for symbol characters: takes the chosen
// name off the front of text; 8 when nothing fits.
uint8_t matchoperator(const Toperatorlist& operators, std::string_view& text, Toperator*& op,
                      const Ttoken* previous);

// The follow class of a text (leading blanks and control characters dropped).
Tfollowclass followclass(std::string_view text);

// One token of a calculation, owned by its calculator.
class Ttoken {
public:
    explicit Ttoken(Tcalculator* owner) : owner_(owner) {}

    Tcalculator* owner() const { return owner_; }
    uint8_t kind() const { return kind_; }
    // Bracket or separator character; for strings the quote of the literal.
    char character() const { return character_; }
    char quote() const { return character_; }
    // Brackets: the nesting level (1 for the outermost pair).
    int32_t level() const { return reference_; }
    // Strings and identifiers: the index of the text in the owner's pool.
    int32_t reference() const { return reference_; }

    bool isvalue() const { return kind_ == tk_integer || kind_ == tk_float || kind_ == tk_string; }
    bool isnumber() const { return kind_ == tk_integer || kind_ == tk_float; }
    // Values and identifiers: what the evaluation takes as an operand.
    bool isvaluelike() const { return isvalue() || kind_ == tk_identifier; }

    // Text of a string or identifier token, else empty.
    const std::string& gettext() const;
    // The operator of an operator token, else nullptr.
    Toperator* getoperator() const { return kind_ == tk_operator ? operator_ : nullptr; }
    Ttoken* previous() const { return listed_ ? prev_ : nullptr; }
    Ttoken* next() const { return listed_ ? next_ : nullptr; }

    // An integer's value; a float rounded (halves to even) when it fits the
    // signed 32-bit range, else 0; 0 for other kinds.
    int64_t getinteger() const;
    // An integer when the value fits the signed 32-bit range, else the exact
    // value as a float.
    void setinteger(int64_t value);
    long double getfloat() const;
    // An integer when the value is whole and fits 32 bits, else a float.
    void setfloat(long double value);
    void setstring(std::string_view text);
    void setidentifier(std::string_view text);
    // Marks the token consumed; the calculator removes it after the step.
    void clear();
    // Takes over kind, character, reference and value of another token.
    void assign(const Ttoken& other);

    // Raw values, without conversion.
    int64_t integervalue() const { return ivalue_; }
    long double floatvalue() const { return fvalue_; }

private:
    friend class Tcalculator;
    Tcalculator* owner_;
    uint8_t kind_ = tk_consumed;
    char character_ = 0;
    bool listed_ = false;      // in the owner's list
    int32_t reference_ = 0;
    Toperator* operator_ = nullptr;
    int64_t ivalue_ = 0;
    long double fvalue_ = 0;
    // The owner's list is linked through its tokens, so a token's
    // neighbours are found and a token taken out at once, however long the
    // list; slot_ is the token's place in the owner's token vector, which
    // keeps the order of the text while an evaluation takes tokens out.
    Ttoken* prev_ = nullptr;
    Ttoken* next_ = nullptr;
    int32_t slot_ = 0;
    Ttoken* partner_ = nullptr; // a bracket's matching one
    // The evaluation's own marks: the sweep the token waits for, the sweep
    // for which the signs before it were looked at, and what it counts as.
    uint32_t queued_ = 0;
    uint32_t walked_ = 0;
    int32_t counted_ = -1;
    // Zero as plain stores: the float unit's store of an extended value costs
    // more than the rest of a token's set-up (all bits clear are +0 there).
    void zerofloat() { std::memset(static_cast<void*>(&fvalue_), 0, sizeof fvalue_); }
    // Tells the owner's evaluation that the token changed (it was of the
    // given kind before).
    void changed(uint8_t before);
};

using Tidentifierevent = std::function<uint8_t(Ttoken& token, bool& repeat)>;
using Tstringescapeevent = std::function<uint8_t(std::string& text, char quote)>;
using Ttokenizedevent = std::function<void(Tcalculator& calculator)>;
using Tstringtokenevent = std::function<void(Ttoken& token)>;
using Tremovebracketsevent =
    std::function<uint8_t(Tcalculator& calculator, int open, bool& remove, int close)>;

// Another way to evaluate a token range, which a check compares with the
// calculator's own: evaluate hands the range to it when one is set.
class Tevaluator {
public:
    virtual ~Tevaluator() = default;
    virtual uint8_t evaluate(Tcalculator& calculator, const Toperatorlist& operators, int first, int& removed,
                             int last) const = 0;
};

class Tcalculator {
public:
    Tcalculator();
    virtual ~Tcalculator();
    Tcalculator(const Tcalculator&) = delete;
    Tcalculator& operator=(const Tcalculator&) = delete;

    // The whole calculation; on success the tokens are the results.
    uint8_t calculate(const Toperatorlist& operators, std::string_view text);
    uint8_t tokenize(std::string_view text, const Toperatorlist& operators);
    uint8_t checkbrackets() const;
    // Evaluates the tokens first..last in place; removed tells how many went.
    uint8_t evaluate(const Toperatorlist& operators, int first, int& removed, int last);

    int count() const { return linkedcount_; }
    Ttoken* gettoken(int n) const
    {
        if (n < 0 || n >= linkedcount_)
            return nullptr;
        return compact_ ? list_[static_cast<size_t>(n)] : locate(n);
    }
    int indexof(const Ttoken* token) const;
    static Tcommontype commontype(const Ttoken& a, const Ttoken& b);

    // The index of the closing bracket that matches the opening one; -1 if none.
    int matchingbracket(int open) const;
    // Removes the tokens of the given kinds (a bit per kind) from first..last.
    int removekinds(int first, int last, uint32_t kinds);
    void removetoken(int n);
    void clear();

    Ttoken& addinteger(int64_t value);
    Ttoken& addfloat(long double value);
    Ttoken& addstring(std::string_view text, char quote);
    Ttoken& addoperator(Toperator* op);
    Ttoken& addidentifier(std::string_view name);
    Ttoken& addseparator(char c);
    Ttoken& addbracket(uint8_t kind, char c, int32_t level);

    // The text pool: equal texts share one entry. Each tokenize empties it,
    // so a text from it stays valid until the next tokenize.
    int32_t intern(std::string_view text);
    const std::string& pooltext(int32_t index) const;

    Tidentifierevent OnIdentifier;
    Tstringescapeevent OnStringEscape;
    Ttokenizedevent OnTokenized;
    Tstringtokenevent OnStringToken;
    Tremovebracketsevent OnRemoveBrackets;
    // Told of the work of a long calculation (an operand of thousands of
    // values) as it goes, in tokens made, walked or moved since the last
    // call, about every workstep of them; true breaks the calculation off:
    // it ends with ce_aborted where it next can, taking no other way.
    std::function<bool(int64_t tokens)> OnWork;
    static constexpr int64_t workstep = 4096;
    bool removeseparators = true;
    // Base of integer literals without a prefix; -1 reads a base suffix.
    int32_t radix = -1;
    // Evaluates in its stead when set (a check's other way); VAL's
    // calculations take it over.
    const Tevaluator* evaluator = nullptr;
    // RND draws from a generator seeded from the system on first use; a
    // check that compares two runs of one source seeds both alike.
    void seedrandom(uint64_t seed);
    // How many numbers RND drew from this calculator's generator (a VAL's
    // draws count with its creator's).
    uint64_t randomdraws() const { return randomdraws_; }

protected:
    // A stretch of the list: the tokens in it whose slots lie in lo..hi;
    // before is the token before it (none at the list's start), which
    // nothing done inside takes out.
    struct Trange {
        int32_t lo = 0;
        int32_t hi = -1;
        Ttoken* before = nullptr;
    };
    // A derived calculator may take a calculation a shorter way when it
    // knows the meaning of everything the text names: true when it did, with
    // the tokens and the result the whole calculation would have left, false
    // (having asked nothing it could not ask again) to have it made in full.
    virtual bool quickcalculate(const Toperatorlist& operators, std::string_view text, uint8_t& result);
    // The depth of the VAL that created this calculator (0 for the outermost).
    int basedepth() const { return basedepth_; }
    uint8_t scannumber(std::string_view& text);
    uint8_t scanstring(std::string_view& text);
    uint8_t readinteger(std::string_view literal, int64_t& value) const;
    // A text starting with A-F: the length of the run of name characters
    // when it reads as an integer ("ABh", with its value), else 0 (a name).
    size_t letternumber(std::string_view text, int64_t& value) const;
    uint8_t builtininfix(Tinfixcode code, Ttoken& left, Ttoken& right);
    // The end of every calculation: separators go when asked to, and the
    // result tells whether only values are left (else ce_notsolved).
    uint8_t finishcalculation();
    // Empties the text pool (the tokens of the last calculation go with it).
    void clearpool();
    // The range of the whole list, and its first token.
    Trange wholelist() const;
    Ttoken* firstof(const Trange& range) const { return range.before ? range.before->next_ : head_; }
    static bool inside(const Ttoken* token, const Trange& range)
    {
        return token && token->slot_ >= range.lo && token->slot_ <= range.hi;
    }
    // Takes the tokens marked consumed (Ttoken::clear) out of the range at
    // once, counting them in removed.
    void removeconsumed(const Trange& range, int& removed);
    // The brackets of a range first, left to right: evaluate(inner range,
    // removed) makes each inside (its error is the result), then a pair
    // around one token goes, unless a list function owns it or the bracket
    // hook keeps it.
    template <class Tevaluate>
    uint8_t bracketsfirst(const Trange& range, int& removed, Tevaluate&& evaluate);
    // Work of the calculation under way, for OnWork.
    void worked(int64_t tokens)
    {
        work_ += tokens;
        if (work_ >= workstep)
            reportwork();
    }
    // The calculation under way was broken off (OnWork said so).
    bool broken() const { return broken_; }

private:
    friend class Ttoken;
    friend class Treferenceevaluator; // the check's other way (tests)
    void reportwork();
    Ttoken& newtoken(uint8_t kind);
    void noteconsumed(Ttoken* token);
    // Takes a token out of the list's links; the vector keeps it until the
    // list is made compact again.
    void unlink(Ttoken* token);
    // Takes a token out at once: links and vector.
    void erasenow(int n);
    void makecompact();
    Ttoken* locate(int n) const;
    Ttoken* partnerof(Ttoken* bracket);
    uint8_t evaluaterange(const Toperatorlist& operators, Trange& range, int& removed, int depth);

    // The sweeps of one range at one priority and what they keep up to date
    // as tokens change and go: how many tokens, names and operators of each
    // priority the range holds (so a look at it costs the number of
    // priorities), and which tokens changed or saw a neighbour change since
    // they were last looked at (a later sweep looks only at those and at the
    // names and symbols a handler answers: any other token would do what it
    // did before, which was nothing).
    struct Tlook {
        bool identifier;
        bool current;
        bool any;
        int32_t lowest;
    };
    void startsweeps(const Trange& range);
    void stopsweeps();
    // The count a token goes into: 0 identifiers, 1 + the place of its
    // operator's priority among ranked_; none (-1) or unranked.
    static constexpr int32_t unranked = -2;
    int32_t countkey(const Ttoken* token) const;
    void countrange();
    Tlook look(int32_t current, int32_t floor);
    uint8_t sweep(const Toperatorlist& operators, int32_t priority, int& removed, bool& changed);
    uint8_t step(const Toperatorlist& operators, int32_t priority, Ttoken* t, Ttoken*& next, int& removed,
                 bool& changed);
    uint8_t applysigns(const Toperatorlist& operators, Ttoken* at, int& removed);
    uint8_t applylist(Toperator* op, Ttoken* at, Ttoken*& result, int& removed);
    // After a step at t: where the sweep goes on (next), the counts of the
    // tokens that changed, and the queues of what may act otherwise now.
    void settle(Ttoken* t, int32_t priority, Ttoken* next);
    void queue(Ttoken* token);
    void queueleft(Ttoken* token);
    Ttoken* popqueued();
    static bool laterslot(const Ttoken* a, const Ttoken* b);
    // A name or a symbol its handler answers for: asked in every sweep.
    bool waiting(const Ttoken* token, int32_t priority) const;
    void invalidatepartners();
    long double random();

    // Built-in operations (operators.cpp).
    uint8_t builtinconstant(Tconstantcode code, Ttoken& token);
    uint8_t builtinunary(const Toperatorlist& operators, Tunarycode code, Ttoken& operand);
    uint8_t builtinlist(Tlistcode code, const std::vector<Ttoken*>& arguments);

    std::vector<Ttoken*> list_; // in the order of the text; while not compact_ some are out of the links
    std::deque<Ttoken> storage_; // a deque: tokens made in blocks, never moved
    std::vector<Ttoken*> free_;
    Ttoken* head_ = nullptr;
    Ttoken* tail_ = nullptr;
    int linkedcount_ = 0;
    bool compact_ = true;        // list_ holds the linked tokens alone, each at its slot
    bool partnersvalid_ = false; // the brackets' partners are those of the list as it stands
    mutable Ttoken* cursor_ = nullptr; // locate and indexof walk from here (not compact_)
    mutable int cursorindex_ = 0;
    std::deque<std::string> pool_;  // a deque: texts handed out stay where they are
    std::unordered_map<std::string, int32_t, Ttexthash, std::equal_to<>> poolindex_;
    bool consumed_ = false;
    int evaluating_ = 0;      // nested evaluate calls under way
    int basedepth_ = 0;      // depth of the VAL that created this calculator
    int currentdepth_ = 0;   // bracket depth of the evaluation under way
    std::unique_ptr<std::mt19937_64> random_;
    Tcalculator* randomsource_ = nullptr; // VAL's calculator draws from its creator's generator
    uint64_t randomdraws_ = 0;
    int64_t work_ = 0;    // tokens of work not yet told
    bool broken_ = false; // since the calculation began
    std::vector<Ttoken*> consumedtokens_; // made consumed, maybe still linked
    std::vector<Ttoken*> arguments_;      // of a list function
    std::vector<Ttoken*> openbrackets_;   // pairing the brackets

    // The sweeps' state (sweeping_ while a range is swept; one at a time:
    // a range's brackets are made before it is swept).
    bool sweeping_ = false;
    Trange swept_;
    int32_t sweptsize_ = 0;
    bool counting_ = false;  // the counts below are kept (a long range)
    bool dirty_ = false;     // this sweep looks only at the queued tokens
    bool fullnext_ = false;  // the next sweep looks at every token
    bool fullrest_ = false;  // and the rest of this one
    bool rankstale_ = true;  // the counts are to be made again
    std::vector<int32_t> rankcounts_; // identifiers, then operators by the place of their priority
    std::vector<int32_t> ranked_;     // the priorities of the range's operators, ascending
    uint32_t sweepno_ = 0;   // the sweep under way (marks of the tokens)
    int32_t sweepfrom_ = 0;  // slot from which the sweep under way still goes
    std::vector<Ttoken*> touched_; // changed during the step
    std::vector<Ttoken*> changes_; // tokens whose neighbourhood changed during the step
    std::vector<Ttoken*> heap_;    // queued for this sweep (a heap by slot)
    std::vector<Ttoken*> nextqueue_; // queued for the next sweep
};

template <class Tevaluate>
uint8_t Tcalculator::bracketsfirst(const Trange& range, int& removed, Tevaluate&& evaluate)
{
    Ttoken* t = firstof(range);
    while (inside(t, range)) {
        if (t->kind_ != tk_open) {
            t = t->next_;
            continue;
        }
        Ttoken* close = partnerof(t);
        if (!inside(close, range))
            return ce_bracket;
        Trange inner{t->slot_ + 1, close->slot_ - 1, t};
        int innerremoved = 0;
        if (const uint8_t err = evaluate(inner, innerremoved))
            return err;
        removed += innerremoved;
        const int enclosed = t->next_ == close ? 0 : t->next_->next_ == close ? 1 : 2;
        if (enclosed <= 1) {
            const Ttoken* before = t->prev_;
            bool remove = !(before && before->kind_ == tk_operator && before->operator_ &&
                            before->operator_->kind == ok_list);
            if (remove && OnRemoveBrackets) {
                const int open = indexof(t);
                if (const uint8_t err = OnRemoveBrackets(*this, open, remove, open + enclosed + 1))
                    return err;
            }
            if (remove) {
                Ttoken* after = close->next_;
                unlink(close);
                unlink(t);
                removed += 2;
                t = after;
                continue;
            }
        }
        t = close->next_;
    }
    return ce_ok;
}

inline void Ttoken::changed(uint8_t before)
{
    if (!owner_ || !listed_)
        return;
    constexpr unsigned brackets = 1u << tk_open | 1u << tk_close;
    if (((1u << before) | (1u << kind_)) & brackets)
        owner_->invalidatepartners();
    if (owner_->counting_)
        owner_->touched_.push_back(this);
}

// Takes the leading run of letters, digits and "_" off the text and returns it.
std::string readidentifier(std::string& text);
std::string_view readidentifier(std::string_view& text);

// The general text of a number with up to the given significant digits, "." as
// decimal point, E and a minimal exponent in scientific form.
std::string generalnumbertext(long double value, int digits);
