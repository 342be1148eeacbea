// BASIC text files, BASin code and data files (reader and writer side by side).
#include "formats/basic/bastextfile.h"

#include "common/bytereader.h"
#include "common/cp1252.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "formats/basic/basickeywords.h"
#include "formats/basic/basiclister.h"
#include "formats/basic/basictokeniser.h"
#include "formats/basic/basicvariables.h"
#include "formats/basic/spectrumnumber.h"
#include "formats/tape/tapfile.h"
#include "model/blockfields.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

const std::string_view basresultmessages[21] = {
    "",
    "Unexpected end of file!",
    "File read error!",
    "Unmatching data length!",
    "Missing array indicator in header!",
    "Basic header mismatch!",
    "Missing Basic body!",
    "Wrong header size!",
    "Internal error!",
    "Basic program too big!",
    "There are bodies without headers!",
    "Byte header mismatch!",
    "Missing CODE or SCREEN$ body!",
    "File write error!",
    "Bad CODE address or length!",
    "Too many Basic programs (max. 1 allowed)!",
    "Too many CODE sections (max. 1 allowed)!",
    "Basic line numbers above 9999 cannot be written as text!",
    "Basic line numbers out of order cannot be written as text!",
    "Basic program cannot be written as text that reads back!",
    "Basic program has no whole line and no variables: nothing of it can be written as text!",
};
static_assert(std::size(basresultmessages) == bas_nolines + 1);

namespace {

constexpr int tapeheadersize = 17;
constexpr int tapenamesize = 10;
constexpr int linenumberstep = 10;
constexpr int32_t noautostart = 32768;
constexpr int32_t maxprogramdata = 65535;

// The reader's messages.
enum Tbastextmessage : int {
    bm_integerrange,
    bm_nolabel,
    bm_integerorlabel,
    bm_labelsandnumbers,
    bm_invalidlinenumber,
    bm_linenotgreater,
    bm_missinglabel,
    bm_duplicatelabel,
    bm_labeltoobig,
    bm_missingbrace,
    bm_generating,
    bm_datatoobig,
    bm_readingerror,
    bm_memoryerror,
    bm_missingcolon,
    bm_missingname,
    bm_missingequal,
    bm_missingtype,
    bm_invalidtype,
    bm_illegalname,
    bm_missingcommanumber,
    bm_numberorlabel,
    bm_invalidnumber,
    bm_missingstringmarker,
    bm_missingcommastring,
    bm_missingquote,
    bm_wronglength,
    bm_forvariable,
    bm_missingdimensions,
    bm_missingparenthesis,
    bm_nodimension,
    bm_toomanydimensions,
    bm_missingcommadimension,
    bm_illegaldimension,
    bm_dimensionstoobig,
    bm_toomanyvalues,
    bm_variabletoobig,
};
constexpr std::string_view bastextmessages[] = {
    "Integer must be between %d and %d!",
    "No reference for label found (%s)!",
    "Integer or a label expected!",
    "Labels and line numbers cannot be used together!",
    "Invalid line number (%d)!",
    "Line number must be greater than %d (%d)!",
    "Missing label after label indicator (@)!",
    "Duplicate label (%s)!",
    "Line number too big (%d)!",
    "Missing } after color attributes!",
    "Error generating BASIC block!",
    "BASIC/variables Data too big!",
    "BAS reading error!",
    "Memory error!",
    "Missing colon after variable name!",
    "Missing variable name!",
    "Missing equal sign after variable type!",
    "Missing variable type!",
    "Invalid variable type (%s)!",
    "Illegal variable name (%s)!",
    "Missing comma after number!",
    "Number or label expected!",
    "Invalid number!",
    "Missing string marker (\")!",
    "Missing comma after string!",
    "Missing \" after string expression!",
    "Wrong string length of %s (%d instead of %d)!",
    "Error in FOR variable!",
    "Missing dimension list!",
    "Missing ) after dimension(s)!",
    "At least one dimension needed!",
    "Too many dimensions (%d)!",
    "Missing comma after dimension!",
    "Illegal or missing dimension!",
    "Dimensions too big!",
    "Too many values!",
    "Variable too big for the variables area!",
};
static_assert(std::size(bastextmessages) == bm_variabletoobig + 1);

std::string basmessage(Tbastextmessage code, const Ttemplatevalues& values = {})
{
    std::string text;
    formattemplate(bastextmessages[code], values, text);
    return text;
}

bool startswithtext(std::string_view text, std::string_view start)
{
    return text.size() >= start.size() && sametext(text.substr(0, start.size()), start);
}

bool isnamechar(char c)
{
    return isasciiletter(uint8_t(c)) || isasciidigit(uint8_t(c));
}

size_t skipblanks(std::string_view text, size_t i)
{
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return i;
}

// A decimal number of at most 255 at position; false (nothing taken) when
// there is no digit or the value is bigger.
bool readbyte(std::string_view text, size_t& i, int& value)
{
    size_t j = i;
    value = 0;
    while (j < text.size() && isasciidigit(uint8_t(text[j])) && value <= 255)
        value = value * 10 + (text[j++] - '0');
    if (j == i || value > 255)
        return false;
    i = j;
    return true;
}

// The lines of a text one by one, as the reader takes them: a line whose
// text ends in an odd number of backslashes goes on in the next line (the
// last backslash goes and the next line is appended), every line is
// trimmed, and empty ones are passed over. A line is a view into the text,
// or into the source's own buffer when it was joined (then valid until the
// next line is taken), so that no line is held longer than it is read.
class Tjoinedlines {
public:
    explicit Tjoinedlines(std::string_view text) : cutter_(text) {}

    // The next line and the number of its first line in the text (from 1).
    bool next(std::string_view& line, int& fileline)
    {
        std::string_view raw;
        while (cutter_.next(raw)) {
            fileline = ++taken_;
            std::string_view t = trimview(raw);
            if (size_t run = backslashes(t, 0, t.size()); run % 2 != 0) {
                // run is kept as the backslashes the joined text ends in, so
                // that lines of backslashes going on and on are not counted
                // again and again: each join costs what it adds.
                joined_.assign(t.substr(0, t.size() - 1));
                --run;
                std::string_view more;
                while (cutter_.next(more)) {
                    ++taken_;
                    const size_t base = joined_.size();
                    joined_ += more;
                    size_t end = joined_.size();
                    while (end > base && uint8_t(joined_[end - 1]) <= 32)
                        --end;
                    if (end > base) {
                        const size_t added = backslashes(joined_, base, end);
                        run = added + (added == end - base ? run : 0);
                    } else if (run == 0) {
                        // A blank line after text that ends in blanks: what
                        // is scanned here goes with the next backslash taken
                        // off, or the join ends.
                        while (end > 0 && uint8_t(joined_[end - 1]) <= 32)
                            --end;
                        run = backslashes(joined_, 0, end);
                    }
                    if (run % 2 == 0)
                        break;
                    joined_.resize(end - 1);
                    --run;
                }
                t = trimview(joined_);
            }
            if (!t.empty()) {
                line = t;
                return true;
            }
        }
        return false;
    }

private:
    // The backslashes that text[from, end) ends in.
    static size_t backslashes(std::string_view text, size_t from, size_t end)
    {
        size_t count = 0;
        while (end - count > from && text[end - 1 - count] == '\\')
            ++count;
        return count;
    }

    Tlinecutter cutter_;
    int taken_ = 0;
    std::string joined_;
};

// The labels of a file by name, in a hash table of slots: a slot holds
// where the label's name is (in the file's text, or for a name read from a
// joined line in a copy apart), a few bits of its hash, so that a search
// seldom looks at a name that is not the one sought, and its number. A file
// of millions of labels costs twelve bytes a label besides its text. The
// text and the names apart are below 2 GiB (the reader takes no bigger
// text).
class Tlabeltable {
public:
    // The top bit of a place: the name lies in names_, not in the text.
    static constexpr uint32_t apart = uint32_t(1) << 31;

    explicit Tlabeltable(std::string_view text) : text_(text) {}

    // Room for count labels, so that the table does not grow while it fills.
    void reserve(size_t count) { rehash(count); }

    // False (nothing added) when a label of the name is there already.
    bool add(std::string_view name, int number)
    {
        if (3 * (count_ + 1) > 2 * places_.size())
            rehash(2 * count_ + 16);
        const size_t hash = hashof(name);
        const size_t slot = slotof(name, hash);
        if (places_[slot] != 0)
            return false;
        const uintptr_t at = uintptr_t(name.data()), textstart = uintptr_t(text_.data());
        uint32_t place = uint32_t(at - textstart);
        if (at < textstart || at + name.size() > textstart + text_.size()) {
            place = apart | uint32_t(names_.size());
            names_.append(name);
            names_ += '\0';
        }
        places_[slot] = place;
        prints_[slot] = printof(hash);
        numbers_[slot] = uint16_t(number);
        ++count_;
        return true;
    }

    // The label's number; false when there is no label of the name.
    bool find(std::string_view name, int& number) const
    {
        if (places_.empty())
            return false;
        const size_t slot = slotof(name, hashof(name));
        if (places_[slot] == 0)
            return false;
        number = numbers_[slot];
        return true;
    }

private:
    static size_t hashof(std::string_view name) { return std::hash<std::string_view>()(name); }
    static uint16_t printof(size_t hash) { return uint16_t(hash >> (8 * sizeof(size_t) - 16)); }

    std::string_view nameof(uint32_t place) const
    {
        const std::string_view source = (place & apart) ? std::string_view(names_) : text_;
        const size_t start = place & ~apart;
        size_t end = start;
        while (end < source.size() && isnamechar(source[end]))
            ++end;
        return source.substr(start, end - start);
    }

    // The slot that holds the name, or the empty one where it would go. A
    // name in the text never begins at its first byte (an "@" is before
    // it), nor is a name apart at place 0 without its top bit: place 0 is
    // the empty slot.
    size_t slotof(std::string_view name, size_t hash) const
    {
        const uint16_t print = printof(hash);
        size_t slot = hash % places_.size();
        while (places_[slot] != 0 && (prints_[slot] != print || nameof(places_[slot]) != name))
            slot = slot + 1 < places_.size() ? slot + 1 : 0;
        return slot;
    }

    // Slots for count labels at two thirds full at most.
    void rehash(size_t count)
    {
        const size_t size = std::max(count, count_) * 3 / 2 + 1;
        if (size <= places_.size())
            return;
        std::vector<uint32_t> places(size, 0);
        std::vector<uint16_t> prints(size, 0), numbers(size, 0);
        places.swap(places_);
        prints.swap(prints_);
        numbers.swap(numbers_);
        for (size_t old = 0; old < places.size(); ++old)
            if (places[old] != 0) {
                const std::string_view name = nameof(places[old]);
                const size_t hash = hashof(name);
                const size_t slot = slotof(name, hash);
                places_[slot] = places[old];
                prints_[slot] = prints[old];
                numbers_[slot] = numbers[old];
            }
    }

    std::string_view text_;
    std::string names_;  // names from joined lines, each ended by a zero byte
    size_t count_ = 0;
    std::vector<uint32_t> places_;  // where the label's name begins; 0: an empty slot
    std::vector<uint16_t> prints_;  // the top 16 bits of its hash
    std::vector<uint16_t> numbers_;
};

// The most characters of statement text that one byte of a program can
// stand for: the longest keyword and the blank before it that goes with it.
// A program whose text needs more bytes than a program may hold at this
// rate is refused before it is built.
size_t textperbyte()
{
    static const size_t most = keywordlist.empty() ? 1 : keywordlist.front().size() - 2 + 1;
    return most;
}

// A variable line's values: where it stands and what was read.
struct Tvaluecursor {
    std::string_view text;
    size_t i = 0;
    bool atend() { return (i = skipblanks(text, i)) >= text.size(); }
};

// Reads the text of a file, which it does not own and which must outlive
// it, in passes over its lines: what it holds besides is bounded by what a
// program may hold, and its labels.
class Tbastextreader {
public:
    explicit Tbastextreader(std::string_view text) : text_(text), labels_(text)
    {
        Tjoinedlines lines(text_);
        std::string_view line;
        size_t labellines = 0;
        while (lines.next(line, fileline_))
            labellines += line[0] == '@';
        labelmode_ = labellines > 0;
        labels_.reserve(labellines);
    }

    // The two passes: pass 0 checks and collects the labels, pass 1 builds.
    bool run(std::string& program, std::string& variables, int32_t& autostart)
    {
        for (pass_ = 0; pass_ < 2; ++pass_)
            if (!runpass())
                return false;
        std::string message;
        if (tokenisebasic(programtext_, program, dl_basic128, message) != bt_ok) {
            error_ = basmessage(bm_generating) + " " + message;
            return false;
        }
        variables = variables_;
        autostart = autostart_;
        return true;
    }

    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& message)
    {
        error_ = "Text line " + std::to_string(fileline_) + ": " + message;
        return false;
    }

    bool runpass()
    {
        last_ = labelmode_ ? 0 : -1;
        lastprogramnumber_ = -1;
        programlines_ = 0;
        autostart_ = noautostart;
        programtext_.clear();
        variables_.clear();
        statementlines_ = statementbytes_ = variablebytes_ = 0;
        Tjoinedlines lines(text_);
        std::string_view line;
        while (lines.next(line, fileline_))
            if (!readline(line))
                return false;
        return true;
    }

    // A file is refused as soon as what was read of it needs more bytes than
    // program and variables may hold together: a line that goes on with the
    // one before at least its ":", a line of its own with text at least its
    // end, the text at most textperbyte() characters a byte, and the
    // variables' records what they are. Pass 0 refuses before anything is
    // built; pass 1, whose label references are numbers, holds what it
    // builds to the same bound.
    bool countstatements(const std::string& converted, bool continuation)
    {
        if (continuation || !converted.empty())
            ++statementlines_;
        statementbytes_ += converted.size();
        return withinprogramdata();
    }

    bool countvariable(size_t bytes)
    {
        variablebytes_ += bytes;
        return withinprogramdata();
    }

    bool withinprogramdata()
    {
        if (statementlines_ + statementbytes_ / textperbyte() + variablebytes_ <= uint64_t(maxprogramdata))
            return true;
        error_ = basmessage(bm_datatoobig);
        return false;
    }

    bool readline(std::string_view text)
    {
        if (startswithtext(text, "check") || text[0] == '#')
            return true;
        if (startswithtext(text, "auto"))
            return readauto(trimview(text.substr(4)));
        if (startswithtext(text, "var"))
            return readvariable(text.substr(3));
        std::string_view statements;
        bool numbered = false;
        if (isasciidigit(uint8_t(text[0]))) {
            if (labelmode_)
                return fail(basmessage(bm_labelsandnumbers));
            size_t i = 0;
            int64_t number = 0;
            while (i < text.size() && isasciidigit(uint8_t(text[i]))) {
                if (number < 100000000)
                    number = number * 10 + (text[i] - '0');
                ++i;
            }
            if (number > maxbasiclinenumber)
                return fail(basmessage(bm_invalidlinenumber, {number}));
            if (number <= last_)
                return fail(basmessage(bm_linenotgreater, {std::max<int64_t>(last_, 0), number}));
            last_ = number;
            numbered = true;
            statements = text.substr(i);
        } else if (text[0] == '@') {
            size_t i = 1;
            while (i < text.size() && isnamechar(text[i]))
                ++i;
            if (i == 1)
                return fail(basmessage(bm_missinglabel));
            const std::string_view name = text.substr(1, i - 1);
            i = skipblanks(text, i);
            if (i < text.size() && text[i] == ':')
                ++i;
            if (pass_ == 0) {
                const int64_t number = last_ + linenumberstep;
                if (!labels_.add(name, int(number)))
                    return fail(basmessage(bm_duplicatelabel, {"@" + std::string(name)}));
                if (number > maxbasiclinenumber)
                    return fail(basmessage(bm_labeltoobig, {number}));
            }
            statements = text.substr(i);
        } else {
            statements = text;
        }
        statements = trimview(statements);
        if (statements.empty())
            return true;
        if (labelmode_)
            last_ += linenumberstep;
        std::string converted;
        if (!convertstatements(statements, converted))
            return false;
        const bool continuation = !numbered && !labelmode_ && programlines_ > 0 && lastprogramnumber_ == last_;
        if (!countstatements(converted, continuation))
            return false;
        addprogramtext(converted, continuation);
        return true;
    }

    // A statement line: a line of its own, or without a number and labels
    // the continuation of the program line before it. Pass 0 keeps count of
    // the lines alone.
    void addprogramtext(const std::string& converted, bool continuation)
    {
        if (continuation) {
            if (pass_ == 1)
                programtext_.back() += ":" + converted;
            return;
        }
        // A line numbered from labels whose text makes no byte gives no
        // program line; nothing goes on with it.
        if (labelmode_ && converted.empty())
            return;
        // Statements before any numbered line become line 0.
        if (pass_ == 1) {
            if (last_ < 0)
                last_ = 0;
            programtext_.push_back(std::to_string(last_) + " " + converted);
        }
        ++programlines_;
        lastprogramnumber_ = last_;
    }

    bool readauto(std::string_view value)
    {
        if (value.empty()) {
            autostart_ = 0;
            return true;
        }
        if (isasciidigit(uint8_t(value[0])) || value[0] == '-') {
            const int32_t number = texttointeger(value, -1);
            bool digits = true;
            for (char c : value.substr(value[0] == '-'))
                digits = digits && isasciidigit(uint8_t(c));
            if (!digits || number < 0 || number > maxbasiclinenumber)
                return fail(basmessage(bm_integerrange, {int64_t(0), int64_t(maxbasiclinenumber)}));
            autostart_ = number;
            return true;
        }
        if (value[0] == '@') {
            int number;
            if (!labelreference(value, number))
                return false;
            autostart_ = number;
            return true;
        }
        return fail(basmessage(bm_integerorlabel));
    }

    // "@" and a label's name: its number (0 in pass 0, which knows not all).
    bool labelreference(std::string_view text, int& number)
    {
        number = 0;
        if (pass_ == 0)
            return true;
        if (!labels_.find(text.substr(1), number))
            return fail(basmessage(bm_nolabel, {std::string(text)}));
        return true;
    }

    // In label mode "@name" of a known label becomes its number. With
    // dropunknown a name no label has yet goes (pass 0 counts the bytes
    // statements take at least: the label may be defined further on).
    bool substitutelabel(std::string_view text, size_t& i, std::string& out, bool dropunknown = false)
    {
        if (!labelmode_ || text[i] != '@')
            return false;
        size_t j = i + 1;
        while (j < text.size() && isnamechar(text[j]))
            ++j;
        int number;
        if (j == i + 1)
            return false;
        if (labels_.find(text.substr(i + 1, j - i - 1), number)) {
            out += std::to_string(number);
        } else {
            unknownlabel_ = true;
            if (!dropunknown)
                return false;
        }
        i = j;
        return true;
    }

    // One byte of the text that the tokeniser must take as it stands.
    static void putliteral(std::string& out, uint8_t byte, bool literal)
    {
        if (literal)
            out += char(literalprefix);
        out += char(byte);
    }

    // The escape after a backslash at i - 1; literal puts the prefix before
    // bytes that statements must not have interpreted.
    bool readescape(std::string_view text, size_t& i, std::string& out, bool literal)
    {
        if (i >= text.size())
            return true;
        const char c = text[i];
        if (c == ' ' || c == '\'' || c == '.' || c == ':') {
            const int graphic = i + 1 < text.size() ? blockgraphicofcode(c, text[i + 1]) : -1;
            if (graphic >= 0) {
                out += char(graphic);
                i += 2;
            } else {
                ++i;  // the first character goes, the other one stays
            }
            return true;
        }
        const char lower = lowcasechar(c);
        if (lower >= 'a' && lower <= 'u') {
            out += char(firstudg + (lower - 'a'));
            ++i;
            return true;
        }
        ++i;
        switch (c) {
        case '#': readcharcode(text, i, out, literal); return true;
        case '*': out += char(127); return true;
        case '`': out += char(96); return true;
        case '{': return readcontrols(text, i, out, literal);
        default:
            if (uint8_t(c) < 32)
                putliteral(out, uint8_t(c), literal);
            else
                out += c;
            return true;
        }
    }

    // "\#" and up to three decimal digits, or "0x" and up to two hexadecimal
    // digits; "#" alone otherwise.
    static void readcharcode(std::string_view text, size_t& i, std::string& out, bool literal)
    {
        if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
            hexdigitvalue(text[i + 2]) >= 0) {
            i += 2;
            int value = 0;
            for (int k = 0; k < 2 && i < text.size() && hexdigitvalue(text[i]) >= 0; ++k)
                value = value * 16 + hexdigitvalue(text[i++]);
            putliteral(out, uint8_t(value), literal);
            return;
        }
        int value = 0, digits = 0;
        while (digits < 3 && i < text.size() && isasciidigit(uint8_t(text[i])) &&
               value * 10 + (text[i] - '0') <= 255) {
            value = value * 10 + (text[i++] - '0');
            ++digits;
        }
        if (digits == 0)
            out += '#';
        else
            putliteral(out, uint8_t(value), literal);
    }

    // "\{" ... "}": colour items i p f b o v with a digit (v also vi, vn),
    // "a" row "," column and "t" number.
    bool readcontrols(std::string_view text, size_t& i, std::string& out, bool literal)
    {
        for (;;) {
            i = skipblanks(text, i);
            if (i >= text.size())
                return fail(basmessage(bm_missingbrace));
            const char item = lowcasechar(text[i++]);
            constexpr std::string_view colouritems = "ipfbvo";
            if (item == '}')
                return true;
            if (item == 'v' && i < text.size() && (lowcasechar(text[i]) == 'i' || lowcasechar(text[i]) == 'n')) {
                out += char(20);
                out += char(lowcasechar(text[i++]) == 'i' ? 1 : 0);
            } else if (colouritems.find(item) != std::string_view::npos) {
                i = skipblanks(text, i);
                if (i < text.size() && isasciidigit(uint8_t(text[i]))) {
                    out += char(16 + colouritems.find(item));
                    out += char(text[i++] - '0');
                }
            } else if (item == 'a') {
                int row, column;
                size_t j = skipblanks(text, i);
                if (readbyte(text, j, row) && (j = skipblanks(text, j)) < text.size() &&
                    text[j] == ',' && readbyte(text, j = skipblanks(text, j + 1), column)) {
                    putliteral(out, 22, literal);
                    putliteral(out, uint8_t(row), literal);
                    putliteral(out, uint8_t(column), literal);
                    i = j;
                }
            } else if (item == 't') {
                int column;
                size_t j = skipblanks(text, i);
                if (readbyte(text, j, column)) {
                    putliteral(out, 23, literal);
                    putliteral(out, uint8_t(column), literal);
                    i = j;
                }
            }
        }
    }

    bool convertstatements(std::string_view text, std::string& out)
    {
        size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '\t') {
                ++i;
            } else if (c == '\\') {
                ++i;
                if (!readescape(text, i, out, true))
                    return false;
            } else if (!substitutelabel(text, i, out, pass_ == 0)) {
                putliteral(out, uint8_t(c), uint8_t(c) < 32);
                ++i;
            }
        }
        return true;
    }

    // A quoted string of a variable line.
    bool readstring(Tvaluecursor& v, std::string& out)
    {
        unknownlabel_ = false;
        if (v.atend() || v.text[v.i] != '"')
            return fail(basmessage(bm_missingstringmarker));
        ++v.i;
        for (;;) {
            if (v.i >= v.text.size())
                return fail(basmessage(bm_missingquote));
            const char c = v.text[v.i];
            if (c == '"') {
                ++v.i;
                if (v.i < v.text.size() && v.text[v.i] == '"') {
                    out += '"';
                    ++v.i;
                    continue;
                }
                return true;
            }
            if (c == '\\') {
                ++v.i;
                if (!readescape(v.text, v.i, out, false))
                    return false;
            } else if (c == '\t') {
                ++v.i;
            } else if (!substitutelabel(v.text, v.i, out)) {
                out += c;
                ++v.i;
            }
        }
    }

    // A number or "@" and a label: its five bytes.
    bool readnumber(Tvaluecursor& v, std::string& bytes)
    {
        if (v.atend())
            return fail(basmessage(bm_numberorlabel));
        const char c = v.text[v.i];
        if (c == '@') {
            size_t j = v.i + 1;
            while (j < v.text.size() && isnamechar(v.text[j]))
                ++j;
            if (j == v.i + 1)
                return fail(basmessage(bm_numberorlabel));
            int number;
            if (!labelreference(v.text.substr(v.i, j - v.i), number))
                return false;
            v.i = j;
            bytes = encodespectrumfloat(number);
            return true;
        }
        if (!(isasciidigit(uint8_t(c)) || c == '.' || c == '-'))
            return fail(basmessage(bm_numberorlabel));
        // Only the literal is copied: an array line holds thousands of them.
        const size_t end = scannumberliteral(v.text, v.i + (c == '-'));
        std::string literal(v.text.substr(v.i, end - v.i));
        const bool ok = numbertexttobytes(literal, bytes, true);
        v.i = end;
        if (!ok)
            return fail(basmessage(bm_invalidnumber));
        return true;
    }

    // After a value: the end, or a comma before the next one.
    bool nextvalue(Tvaluecursor& v, bool& more, Tbastextmessage missingcomma)
    {
        more = false;
        if (v.atend())
            return true;
        if (v.text[v.i] != ',')
            return fail(basmessage(missingcomma));
        ++v.i;
        more = true;
        return true;
    }

    // Exactly count numbers separated by commas.
    bool readnumbers(Tvaluecursor& v, int64_t count, std::string& bytes)
    {
        for (int64_t k = 0; k < count; ++k) {
            std::string number;
            bool more;
            if (!readnumber(v, number) || !nextvalue(v, more, bm_missingcommanumber))
                return false;
            bytes += number;
            if (more != (k + 1 < count))
                return fail(basmessage(more ? bm_toomanyvalues : bm_numberorlabel));
        }
        return true;
    }

    // "NUMARRAY(" or "STRARRAY(" dims ")": the dimension text and the product.
    bool readdimensions(std::string_view type, std::string& dims, int64_t& product)
    {
        const size_t open = type.find_first_not_of(' ', 8);
        if (open == std::string_view::npos || type[open] != '(')
            return fail(basmessage(bm_missingdimensions));
        const size_t close = type.find(')', open);
        if (close == std::string_view::npos)
            return fail(basmessage(bm_missingparenthesis));
        dims = std::string(type.substr(open + 1, close - open - 1));
        std::vector<uint16_t> sizes;
        switch (parsedimensions(dims, sizes)) {
        case dim_ok: break;
        case dim_none: return fail(basmessage(bm_nodimension));
        case dim_toomany:
            return fail(basmessage(bm_toomanydimensions,
                                   {int64_t(std::count(dims.begin(), dims.end(), ',') + 1)}));
        case dim_missingcomma: return fail(basmessage(bm_missingcommadimension));
        default: return fail(basmessage(bm_illegaldimension));
        }
        product = 1;
        for (uint16_t s : sizes)
            if ((product *= s) > 65535)
                return fail(basmessage(bm_dimensionstoobig));
        return true;
    }

    // "Var" name ":" type "=" values.
    bool readvariable(std::string_view text)
    {
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos)
            return fail(basmessage(bm_missingcolon));
        const std::string name = trim(text.substr(0, colon));
        if (name.empty())
            return fail(basmessage(bm_missingname));
        const size_t equal = text.find('=', colon);
        if (equal == std::string_view::npos)
            return fail(basmessage(bm_missingequal));
        const std::string type = uppercase(trim(text.substr(colon + 1, equal - colon - 1)));
        if (type.empty())
            return fail(basmessage(bm_missingtype));
        Tvaluecursor v{text.substr(equal + 1)};
        bool oneletter;
        const bool numbername = isvariablename(name, oneletter);
        const bool stringname = isstringvariablename(name);
        std::string record;
        size_t lengthofunknown = 0;
        auto illegalname = [&] { return fail(basmessage(bm_illegalname, {name})); };
        if (type == "NUM") {
            std::string number;
            if (!numbername)
                return illegalname();
            if (!readnumbers(v, 1, number))
                return false;
            record = oneletter ? encodenumvariable(name, number) : encodelongnumvariable(name, number);
        } else if (type == "STR") {
            std::string chars;
            bool more;
            if (!stringname)
                return illegalname();
            if (!readstring(v, chars) || !nextvalue(v, more, bm_missingcommastring))
                return false;
            if (more)
                return fail(basmessage(bm_toomanyvalues));
            record = encodestringvariable(name, chars);
            // In pass 0 a label defined further on is not yet a number: such
            // a string's length is known only in pass 1. (A character
            // array's length is that of its dimensions.)
            if (unknownlabel_)
                lengthofunknown = chars.size();
        } else if (type == "NUMFOR") {
            std::string numbers;
            if (!numbername || !oneletter)
                return illegalname();
            if (!readnumbers(v, 5, numbers))
                return false;
            record = encodeforvariable(name, numbers);
            if (record.empty())
                return fail(basmessage(bm_forvariable));
        } else if (type.rfind("NUMARRAY", 0) == 0) {
            std::string dims, numbers;
            int64_t product;
            if (!numbername || !oneletter)
                return illegalname();
            if (!readdimensions(type, dims, product) || !readnumbers(v, product, numbers))
                return false;
            record = encodenumberarray(name, dims, product, numbers);
        } else if (type.rfind("STRARRAY", 0) == 0) {
            std::string dims, chars;
            int64_t product;
            if (!stringname)
                return illegalname();
            if (!readdimensions(type, dims, product))
                return false;
            for (bool more = true; more;)
                if (!readstring(v, chars) || !nextvalue(v, more, bm_missingcommastring))
                    return false;
            if (int64_t(chars.size()) != product)
                return fail(basmessage(bm_wronglength,
                                       {name, int64_t(chars.size()), product}));
            record = encodechararray(name, dims, product, chars);
        } else {
            return fail(basmessage(bm_invalidtype, {type}));
        }
        // A value every check let through that still makes no record (a
        // string longer than 65535 characters) is reported, not dropped.
        if (record.empty())
            return fail(basmessage(bm_variabletoobig));
        if (pass_ == 0)
            return countvariable(record.size() - lengthofunknown);
        // What pass 0 could not count (strings that name labels defined
        // further on) is held to the limit here.
        variables_ += record;
        if (variables_.size() > size_t(maxprogramdata)) {
            error_ = basmessage(bm_datatoobig);
            return false;
        }
        return true;
    }

    std::string_view text_;
    bool labelmode_ = false;
    Tlabeltable labels_;
    // What pass 0 counted: statement lines, their converted bytes and the
    // bytes of the variables' records.
    uint64_t statementlines_ = 0, statementbytes_ = 0, variablebytes_ = 0;
    // Set when a name of no label yet was met since readstring began.
    bool unknownlabel_ = false;
    int pass_ = 0;
    int fileline_ = 0;
    // In label mode every statement line counts on by 10, also one whose
    // text makes no byte: a file of millions of them goes past any int.
    int64_t last_ = -1;
    int64_t lastprogramnumber_ = -1;
    size_t programlines_ = 0;  // program lines of the pass so far
    int32_t autostart_ = noautostart;
    TStringList programtext_;
    std::string variables_;
    std::string error_;
};

std::string le16(uint32_t value)
{
    return {char(value & 0xFF), char((value >> 8) & 0xFF)};
}

// The 17-byte header of a program: type 0, name, data length, autostart
// line, program length.
std::string programheader(std::string_view name, uint32_t length, uint32_t autostart,
                          uint32_t programlength)
{
    return std::string(1, '\0') + fittedstring(name, tapenamesize, ' ', fit_left) + le16(length) +
           le16(autostart) + le16(programlength);
}

bool readbastext(std::string_view filename, TSpectrumFile& file, TMemoryStream& stream,
                 std::string& errortext)
{
    std::string decoded;
    const std::string_view text = decodetextview(stream.remaining(), decoded);
    // The reader keeps places in the text in 31 bits; a program's text is a
    // small part of that.
    if (text.size() >= Tlabeltable::apart) {
        errortext = basmessage(bm_readingerror);
        return false;
    }
    Tbastextreader reader(text);
    std::string program, variables;
    int32_t autostart;
    if (!reader.run(program, variables, autostart)) {
        errortext = reader.error();
        return false;
    }
    const std::string data = program + variables;
    if (data.size() > size_t(maxprogramdata)) {
        errortext = basmessage(bm_datatoobig);
        return false;
    }
    if (data.empty())
        return true;
    const size_t slash = filename.find_last_of("/\\");
    const std::string name =
        removefileextension(slash == filename.npos ? filename : filename.substr(slash + 1));
    const std::string header =
        programheader(name, uint32_t(data.size()), uint32_t(autostart), uint32_t(program.size()));
    addtapeprogramheader(file, true, tapeparity(0, header), -1, header);
    addtapestandarddata(file, true, data, int32_t(data.size()), tapeparity(255, data), -1);
    const int index = file.getblockcount() - 1;
    int count;
    file.explodeblock(index, count);
    if (file.getblockdatastring(index).substr(0, program.size()) != program) {
        errortext = basmessage(bm_memoryerror);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- code and data files

Tbasresult readbasinfile(TSpectrumFile& file, TMemoryStream& stream, int type, std::string_view crctext,
                  bool showerrors, int64_t size)
{
    file.addfiletypeinfo(type, crctext, true, size);
    TByteReader reader(stream.remaining());
    std::string_view header;
    Tbasresult code = bas_ok;
    uint8_t headertype = 0;
    uint16_t length = 0;
    if (!reader.view(tapeheadersize, header)) {
        code = bas_endoffile;
    } else if (!reader.atend()) {
        TByteReader fields(header);
        fields.u8(headertype);
        fields.skip(tapenamesize);
        fields.u16le(length);
        if (type == ft_bsd && headertype != 1 && headertype != 2)
            code = bas_arrayindicator;
        else if (length != reader.left())
            code = bas_datalength;
    }
    if (code == bas_ok && !reader.atend()) {
        const uint8_t parity = tapeparity(0, header);
        if (type == ft_bsc)
            addtapebyteheader(file, true, parity, -1, std::string(header));
        else if (headertype == 1)
            addtapenumheader(file, true, parity, -1, std::string(header));
        else
            addtapealphaheader(file, true, parity, -1, std::string(header));
        const std::string body(reader.rest());
        addtapestandarddata(file, true, body, int32_t(body.size()), tapeparity(255, body), -1);
    }
    stream.seek(stream.size());
    if (showerrors && code != bas_ok)
        showmessage(std::string(basresultmessages[code]), mk_error);
    return code;
}

// ---------------------------------------------------------------- writing

// Checks a program's lines against what a text file can hold.
Tbasresult checkprogramlines(std::string_view program, std::string* message, bool& complete)
{
    TByteReader reader(program);
    Tbasicline line;
    int previous = -1;
    while (readbasicline(reader, line)) {
        if (line.number > maxbasiclinenumber || line.number <= previous) {
            const Tbasresult code = line.number > maxbasiclinenumber ? bas_linenumber : bas_lineorder;
            if (message)
                *message = std::string(basresultmessages[code]) + " (" +
                           std::to_string(line.number) + ")";
            return code;
        }
        previous = line.number;
    }
    complete = reader.atend();
    return bas_ok;
}

bool isfileinformation(int type)
{
    return type == commonversioninfo || type == commonfiletypeinfo || type == commonfileinfo;
}

Tbasresult writebas(const TSpectrumFile& file, bool& skipped, std::vector<int>* skippedrecords,
             std::string* message, TStringList& lines)
{
    auto skip = [&](int index) {
        skipped = true;
        if (skippedrecords)
            skippedrecords->push_back(index);
    };
    bool programfound = false;
    const int count = file.getblockcount();
    for (int i = 0; i < count; ++i) {
        const int type = file.getblocktype(i);
        if (type >= standardblock && type <= fragmentblock)
            return bas_bodywithoutheader;
        if (isfileinformation(type))
            continue;
        if (type != tapeprogramheader && type != tapeprogramlineheader) {
            skip(i);
            continue;
        }
        if (programfound)
            return bas_toomanyprograms;
        programfound = true;
        std::string params;
        if (!file.getparams(i, params))
            return bas_internalerror;
        const bool withline = type == tapeprogramlineheader;
        auto field = [&](int n) {
            return int64_t(texttointeger(getfield(params, n, templatevalueseparator), -1));
        };
        const std::string name = getfield(params, phf_name, templatevalueseparator);
        const int64_t autostart = withline ? field(plf_line) : -1;
        const int64_t programlength = field(withline ? int(plf_program) : int(phf_program));
        const int64_t variableslength = field(withline ? int(plf_variables) : int(phf_variables));
        if (programlength < 0 || programlength > maxprogramdata || variableslength < 0 ||
            variableslength > maxprogramdata || programlength + variableslength > maxprogramdata ||
            (withline && (autostart < 0 || autostart > 65535)))
            return bas_programtoobig;
        if (i + 1 >= count)
            return bas_missingbody;
        if (file.getblocklength(i) != tapeheadersize)
            return bas_headersize;
        const int64_t total = programlength + variableslength;
        std::string data;
        int body = i + 1, first, last;
        bool addition;
        if (file.getsectionrun(body, first, last, addition) && first == body) {
            int32_t pause;
            if (!file.getjoineddata(body, data, pause) || int64_t(data.size()) != total)
                return bas_headermismatch;
            i = last;
        } else {
            const int bodytype = file.getblocktype(body);
            if (bodytype != standardblock && bodytype != fragmentblock &&
                bodytype != programblock && bodytype != varsblock)
                return bas_missingbody;
            if (file.getblocklength(body) != total)
                return bas_headermismatch;
            data = file.getblockdatastring(body);
            if (int64_t(data.size()) != total)
                return bas_headermismatch;
            i = body;
        }
        if (autostart > maxbasiclinenumber) {
            if (message)
                *message = std::string(basresultmessages[bas_linenumber]) + " (auto " +
                           std::to_string(autostart) + ")";
            return bas_linenumber;
        }
        const std::string_view program = std::string_view(data).substr(0, size_t(programlength));
        bool complete = true;
        if (const Tbasresult code = checkprogramlines(program, message, complete))
            return code;
        size_t used;
        const Tvariablesresult variables = listbasicvariables(
            dl_basic128, std::string_view(data).substr(size_t(programlength)), nullptr, nullptr,
            false, variablesstyletext, 1, &used);
        WriteBASText(name, data, int32_t(programlength), int32_t(autostart),
                     int32_t(variableslength), lines);
        // What the listing cannot reach, and what reads back otherwise (a
        // hidden number that is not the value of its digits, a keyword's
        // letters in a string), is not in the text: the body is reported as
        // not stored whole.
        const std::string_view area = std::string_view(data).substr(size_t(programlength));
        const size_t records = used > 0 && used <= area.size() &&
                                       uint8_t(area[used - 1]) == variablesendmarker
                                   ? used - 1
                                   : used;
        std::string backprogram, backvariables;
        int32_t backautostart;
        std::string text;
        for (const std::string& line : lines)
            text.append(line) += '\n';
        Tbastextreader reader(text);
        // A text the reader refuses whole (a line that grows past what a
        // line may hold as its numbers get their hidden forms) is not
        // written: nobody could open it.
        if (!reader.run(backprogram, backvariables, backautostart) ||
            backprogram.size() + backvariables.size() > size_t(maxprogramdata)) {
            if (message)
                *message = std::string(basresultmessages[bas_textunreadable]) + " (" +
                           (reader.error().empty() ? basmessage(bm_datatoobig) : reader.error()) + ")";
            return bas_textunreadable;
        }
        // A program of which the text keeps nothing (none at all, or no whole
        // line, its first running past the program's end, and no variables
        // the listing can reach) would be written, with success, as a file
        // that opens empty: its name and autostart line lost with it.
        if (backprogram.empty() && backvariables.empty())
            return bas_nolines;
        if (!complete || variables != vr_ok || int64_t(used) != variableslength || backprogram != program ||
            backvariables != area.substr(0, records))
            skip(body);
    }
    return bas_ok;
}

}  // namespace

bool readbasfile(std::string_view filename, TSpectrumFile& file, TMemoryStream& stream,
                 std::string& errortext, bool showerrors, std::string_view crctext, int64_t size)
{
    errortext.clear();
    file.addfiletypeinfo(ft_bas, crctext, true, size);
    try {
        readbastext(filename, file, stream, errortext);
    } catch (...) {
        if (errortext.empty())
            errortext = basmessage(bm_readingerror);
    }
    stream.seek(stream.size());
    if (showerrors && !errortext.empty())
        showmessage(errortext, mk_error);
    return errortext.empty();
}

Tbasresult readbscfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showerrors, int64_t size)
{
    return readbasinfile(file, stream, ft_bsc, crctext, showerrors, size);
}

Tbasresult readbsdfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showerrors, int64_t size)
{
    return readbasinfile(file, stream, ft_bsd, crctext, showerrors, size);
}

void WriteBASText(std::string_view name, std::string_view data, int32_t programlength,
                  int32_t autostart, int32_t variableslength, TStringList& lines)
{
    std::string shown(name);
    for (char& c : shown)
        if (uint8_t(c) < 32)
            c = '?';  // a line end in the name would start a line of its own
    lines.push_back("");
    lines.push_back("# BAS file \"" + shown + "\" created by Vorrekhaus");
    lines.push_back("");
    if (autostart >= 0) {
        lines.push_back("auto " + std::to_string(autostart));
        lines.push_back("");
    }
    const size_t length = size_t(std::max(0, programlength));
    if (variableslength > 0 && data.size() > length) {
        lines.push_back("# Run-time Variables");
        lines.push_back("");
        listbasicvariables(dl_basic128, data.substr(length, size_t(variableslength)), &lines,
                           nullptr, false, variablesstyletext, 1);
        lines.push_back("");
        lines.push_back("# End Run-time Variables");
        lines.push_back("");
    }
    Tbasiclistoptions options;
    options.dialect = dl_basic128;
    options.escape = es_backslash;
    listbasicprogram(data.substr(0, std::min(length, data.size())), &lines, nullptr, options);
}

Tbasresult writebasfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showerrors,
                 std::vector<int>* skippedrecords, std::string* message)
{
    skipped = false;
    TStringList lines;
    std::string text;
    const Tbasresult code = writebas(file, skipped, skippedrecords, &text, lines);
    if (code == bas_ok) {
        // The format comes from a Windows tool: lines end in CR LF.
        Ttextformat format;
        format.lineending = le_crlf;
        stream.write(encodetext(lines, format));
    } else {
        if (text.empty())
            text = basresultmessages[code];
        if (message)
            *message = text;
        if (showerrors)
            showmessage(text, mk_error);
    }
    return code;
}

// ---------------------------------------------------------------- dispatch rows

namespace {

bool readbasrow(Treaderarguments& a)
{
    std::string error;
    return readbasfile(a.filename, a.file, a.stream, error, a.showmessages, a.crctext, a.size);
}

bool readbscrow(Treaderarguments& a)
{
    return readbscfile(a.file, a.stream, a.crctext, a.showmessages, a.size) == bas_ok;
}

bool readbsdrow(Treaderarguments& a)
{
    return readbsdfile(a.file, a.stream, a.crctext, a.showmessages, a.size) == bas_ok;
}

int writebasrow(Twriterarguments& a)
{
    return writebasfile(a.file, a.stream, a.skipped, a.showmessages, &a.skippedrecords, &a.message);
}

}  // namespace

void registerbasicreaders(Treadertable& table)
{
    table.add(ft_bsc, readbscrow);
    table.add(ft_bsd, readbsdrow);
    table.add(ft_bas, readbasrow);
}

void registerbasicwriters(Twritertable& table)
{
    table.add(ft_bas, writebasrow, basresultmessages);
}
