// Description templates of the block types: a small typed formatter of our
// own (values are never handed to printf), the parser that reads the values
// back out of a record's texts, and the block-type sets and small routines
// shared by the formats and the block windows.
#include "model/blocktypes.h"

#include "common/utility.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

struct Ttemplatetoken {
    std::string_view text;
    bool placeholder;
};

bool isplaceholderchar(char c)
{
    return c == '.' || (c >= '0' && c <= '9') || c == 'd' || c == 's' || c == 'x';
}

bool isdigitchar(char c) { return c >= '0' && c <= '9'; }

bool ishexchar(char c)
{
    return hexdigitvalue(c) >= 0;
}

// The tokens of a template. The templates of the block types hold a few
// dozen at most: those stay in place, built for every record made or read
// without going to the heap; a longer template's tokens go on in a vector.
class Ttemplatetokens {
public:
    void push_back(const Ttemplatetoken& token)
    {
        if (count_ < inlinecount)
            inline_[count_] = token;
        else
            overflow_.push_back(token);
        ++count_;
    }
    size_t size() const { return count_; }
    const Ttemplatetoken& operator[](size_t k) const { return k < inlinecount ? inline_[k] : overflow_[k - inlinecount]; }

    class iterator {
    public:
        iterator(const Ttemplatetokens& list, size_t k) : list_(list), k_(k) {}
        const Ttemplatetoken& operator*() const { return list_[k_]; }
        iterator& operator++()
        {
            ++k_;
            return *this;
        }
        bool operator!=(const iterator& other) const { return k_ != other.k_; }

    private:
        const Ttemplatetokens& list_;
        size_t k_;
    };
    iterator begin() const { return {*this, 0}; }
    iterator end() const { return {*this, count_}; }

private:
    static constexpr size_t inlinecount = 48;
    std::array<Ttemplatetoken, inlinecount> inline_;
    std::vector<Ttemplatetoken> overflow_;
    size_t count_ = 0;
};

// A placeholder is "%" and the longest run of ".", digits, "d", "s" and "x"
// after it; everything between placeholders is literal text. A lone "%"
// becomes a placeholder of its own that no value can fill. Takes the token
// at i and moves i past it; false at the end.
bool nexttoken(std::string_view templ, size_t& i, Ttemplatetoken& token)
{
    if (i >= templ.size())
        return false;
    size_t j = i + 1;
    if (templ[i] == '%') {
        while (j < templ.size() && isplaceholderchar(templ[j]))
            ++j;
        token = {templ.substr(i, j - i), true};
    } else {
        const size_t next = templ.find('%', j);
        j = next == std::string_view::npos ? templ.size() : next;
        token = {templ.substr(i, j - i), false};
    }
    i = j;
    return true;
}

Ttemplatetokens tokenize(std::string_view templ)
{
    Ttemplatetokens tokens;
    Ttemplatetoken token;
    for (size_t i = 0; nexttoken(templ, i, token);)
        tokens.push_back(token);
    return tokens;
}

char placeholderkind(std::string_view token) { return token.size() > 1 ? token.back() : '\0'; }

struct Tplaceholderformat {
    int width = 0;
    int precision = -1;
    char kind = '\0';
};

// Reads "%[width][.precision]kind"; false for anything else.
bool parseplaceholder(std::string_view token, Tplaceholderformat& format)
{
    if (token.size() < 2 || token[0] != '%')
        return false;
    format = {};
    format.kind = token.back();
    if (format.kind != 'd' && format.kind != 's' && format.kind != 'x')
        return false;
    std::string_view body = token.substr(1, token.size() - 2);
    size_t i = 0;
    auto readnumber = [&](int& value) {
        value = 0;
        while (i < body.size() && isdigitchar(body[i])) {
            value = value * 10 + (body[i] - '0');
            if (value > 255)  // no field of ours is wider
                return false;
            ++i;
        }
        return true;
    };
    if (!readnumber(format.width))
        return false;
    if (i < body.size() && body[i] == '.') {
        ++i;
        if (!readnumber(format.precision))
            return false;
    }
    return i == body.size();
}

// A number as a placeholder shows it: digits padded with zeros to the
// precision, the sign in front, all padded with blanks to the width. A
// negative value shows in hex as its 32-bit pattern, as the Z80 code sees it.
struct Tformattednumber {
    char digits[24];
    size_t count = 0;   // the digits, at the end of the array
    size_t zeros = 0;   // zeros before them
    size_t blanks = 0;  // blanks before the sign
    bool negative = false;
    std::string_view text() const { return {digits + sizeof digits - count, count}; }
};

Tformattednumber formatnumber(const Tplaceholderformat& format, int64_t number)
{
    Tformattednumber out;
    out.negative = format.kind == 'd' && number < 0;
    uint64_t magnitude = uint64_t(number);
    if (out.negative)
        magnitude = 0 - uint64_t(number);
    else if (format.kind == 'x' && number < 0)
        magnitude = uint64_t(uint32_t(number));
    // Each base written with its own constant: a division by a base held in
    // a variable costs many times as much.
    if (format.kind == 'd') {
        do {
            out.digits[sizeof out.digits - ++out.count] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
    } else {
        do {
            out.digits[sizeof out.digits - ++out.count] = hexdigitchars[magnitude & 15];
            magnitude >>= 4;
        } while (magnitude != 0);
    }
    if (format.precision > 0 && size_t(format.precision) > out.count)
        out.zeros = size_t(format.precision) - out.count;
    const size_t total = out.count + out.zeros + (out.negative ? 1 : 0);
    if (total < size_t(format.width))
        out.blanks = size_t(format.width) - total;
    return out;
}

std::string_view trimblanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::string unsignedtotext(uint64_t value, unsigned base)
{
    char buffer[24];
    size_t n = 0;
    do {
        buffer[n++] = hexdigitchars[value % base];
        value /= base;
    } while (value != 0);
    std::string text(n, '0');
    for (size_t i = 0; i < n; ++i)
        text[i] = buffer[n - 1 - i];
    return text;
}

// Splits the joined value text; an empty text holds no values.
std::vector<std::string_view> splitvalues(std::string_view values)
{
    std::vector<std::string_view> list;
    if (values.empty())
        return list;
    size_t start = 0;
    for (;;) {
        size_t pos = values.find(templatevalueseparator, start);
        if (pos == std::string_view::npos) {
            list.push_back(values.substr(start));
            return list;
        }
        list.push_back(values.substr(start, pos - start));
        start = pos + 1;
    }
}

}  // namespace

std::string_view gettemplatenamepart(std::string_view templ)
{
    return templ.substr(0, templ.find('\0'));
}

std::string_view gettemplateinfopart(std::string_view templ)
{
    size_t pos = templ.find('\0');
    return pos == std::string_view::npos ? std::string_view() : templ.substr(pos + 1);
}

bool formattemplate(std::string_view templ, const Ttemplatevalues& values, std::string& out)
{
    out.clear();
    return appendtemplate(templ, values, out);
}

namespace {

// What a template makes, gathered on the stack and handed to the string in
// large pieces: a description is made for every record read, and most are
// short.
class Tgatheredtext {
public:
    explicit Tgatheredtext(std::string& out) : out_(out) {}
    void put(char c)
    {
        if (used_ == sizeof buffer_)
            flush();
        buffer_[used_++] = c;
    }
    void put(std::string_view text)
    {
        if (text.size() > sizeof buffer_ - used_) {
            flush();
            if (text.size() > sizeof buffer_) {
                out_.append(text);
                return;
            }
        }
        std::memcpy(buffer_ + used_, text.data(), text.size());
        used_ += text.size();
    }
    void fill(char c, size_t count)
    {
        for (; count > 0; --count)
            put(c);
    }
    void flush()
    {
        out_.append(buffer_, used_);
        used_ = 0;
    }

private:
    std::string& out_;
    char buffer_[256];
    size_t used_ = 0;
};

}  // namespace

bool appendtemplate(std::string_view templ, const Ttemplatevalues& values, std::string& out)
{
    const size_t start = out.size();
    auto fail = [&out, start] {
        out.resize(start);
        return false;
    };
    Tgatheredtext text(out);
    size_t next = 0;
    for (size_t i = 0; i < templ.size();) {
        if (templ[i] != '%') {
            const size_t percent = std::min(templ.find('%', i), templ.size());
            text.put(templ.substr(i, percent - i));
            i = percent;
            continue;
        }
        size_t j = i + 1;
        while (j < templ.size() && isplaceholderchar(templ[j]))
            ++j;
        Tplaceholderformat format;
        if (!parseplaceholder(templ.substr(i, j - i), format) || next >= values.size())
            return fail();
        i = j;
        const Ttemplatevalue& value = values[next++];
        if (format.kind == 's') {
            const std::string* string = std::get_if<std::string>(&value);
            if (!string)
                return fail();
            std::string_view piece = *string;
            if (format.precision >= 0 && piece.size() > size_t(format.precision))
                piece = piece.substr(0, size_t(format.precision));
            if (piece.size() < size_t(format.width))
                text.fill(' ', size_t(format.width) - piece.size());
            text.put(piece);
            continue;
        }
        const int64_t* number = std::get_if<int64_t>(&value);
        if (!number)
            return fail();
        const Tformattednumber shown = formatnumber(format, *number);
        text.fill(' ', shown.blanks);
        if (shown.negative)
            text.put('-');
        text.fill('0', shown.zeros);
        text.put(shown.text());
    }
    if (next != values.size())
        return fail();
    text.flush();
    return true;
}

namespace {

// A description template read once: its literal pieces and its placeholders
// in order, each placeholder with its format.
struct Ttemplatepiece {
    std::string_view literal;  // empty for a placeholder
    Tplaceholderformat format;
};

struct Tparsedtemplate {
    std::vector<Ttemplatepiece> pieces;
    // False when a placeholder is malformed: no values fit the template.
    bool valid = true;
};

Tparsedtemplate parsedescription(std::string_view templ)
{
    Tparsedtemplate parsed;
    Ttemplatetoken token;
    for (size_t i = 0; nexttoken(templ, i, token);) {
        Ttemplatepiece piece;
        if (!token.placeholder)
            piece.literal = token.text;
        else if (!parseplaceholder(token.text, piece.format))
            parsed.valid = false;
        parsed.pieces.push_back(piece);
    }
    return parsed;
}

const std::array<Tparsedtemplate, blocktypecount>& parseddescriptions()
{
    static const std::array<Tparsedtemplate, blocktypecount> table = [] {
        std::array<Tparsedtemplate, blocktypecount> parsed;
        for (int type = 0; type < blocktypecount; ++type)
            parsed[size_t(type)] = parsedescription(getblockdescription(type));
        return parsed;
    }();
    return table;
}

}  // namespace

namespace {

// Where a description is written: the end of a string, or room of a fixed
// size that refuses what does not fit.
class Tstringsink {
public:
    explicit Tstringsink(std::string& out) : out_(out) {}
    bool put(std::string_view text)
    {
        out_.append(text);
        return true;
    }
    bool fill(char c, size_t count)
    {
        out_.append(count, c);
        return true;
    }

private:
    std::string& out_;
};

class Troomsink {
public:
    Troomsink(char* at, size_t room) : at_(at), end_(at + room) {}
    bool put(std::string_view text)
    {
        if (text.size() > size_t(end_ - at_))
            return false;
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
        return true;
    }
    bool fill(char c, size_t count)
    {
        if (count > size_t(end_ - at_))
            return false;
        std::memset(at_, c, count);
        at_ += count;
        return true;
    }
    char* at() const { return at_; }

private:
    char* at_;
    char* end_;
};

// The description of the type with the values; false when they do not fit
// the template or the sink refuses what it is given.
template <class Tsink>
bool writedescription(int type, std::span<const Ttemplatevalue> values, Tsink& out)
{
    if (!isvalidblocktype(type))
        return values.empty();
    const Tparsedtemplate& parsed = parseddescriptions()[size_t(type)];
    if (!parsed.valid)
        return false;
    size_t next = 0;
    for (const Ttemplatepiece& piece : parsed.pieces) {
        if (piece.format.kind == '\0') {
            if (!out.put(piece.literal))
                return false;
            continue;
        }
        const Tplaceholderformat& format = piece.format;
        if (next >= values.size())
            return false;
        const Ttemplatevalue& value = values[next++];
        if (format.kind == 's') {
            const std::string* string = std::get_if<std::string>(&value);
            if (!string)
                return false;
            std::string_view text = *string;
            if (format.precision >= 0 && text.size() > size_t(format.precision))
                text = text.substr(0, size_t(format.precision));
            if (text.size() < size_t(format.width) && !out.fill(' ', size_t(format.width) - text.size()))
                return false;
            if (!out.put(text))
                return false;
            continue;
        }
        const int64_t* number = std::get_if<int64_t>(&value);
        if (!number)
            return false;
        const Tformattednumber shown = formatnumber(format, *number);
        if (!out.fill(' ', shown.blanks) || (shown.negative && !out.put("-")) || !out.fill('0', shown.zeros) ||
            !out.put(shown.text()))
            return false;
    }
    return next == values.size();
}

}  // namespace

bool appenddescription(int type, std::span<const Ttemplatevalue> values, std::string& out)
{
    const size_t start = out.size();
    Tstringsink sink(out);
    if (writedescription(type, values, sink))
        return true;
    out.resize(start);
    return false;
}

size_t writedescription(int type, std::span<const Ttemplatevalue> values, char* out, size_t room)
{
    Troomsink sink(out, room);
    return writedescription(type, values, sink) ? size_t(sink.at() - out) : nodescription;
}

namespace {

// How long the template number at the front of the text is: the run of
// digits and minus signs there, when it holds 1 to templatenumberdigits
// digits and at most one character more (every 32-bit value with its sign,
// and a lone "-" as a record from another program may give it, which reads
// as no number); 0 when there is none.
size_t templatenumberlength(std::string_view text)
{
    size_t n = 0, digits = 0;
    for (; n < text.size() && (text[n] == '-' || isdigitchar(text[n])); ++n)
        digits += text[n] == '-' ? 0 : 1;
    return n >= 1 && digits <= templatenumberdigits && n <= templatenumberdigits + 1 ? n : 0;
}

}  // namespace

bool istemplatenumber(std::string_view text)
{
    return !text.empty() && templatenumberlength(text) == text.size();
}

bool istemplatehex(std::string_view text)
{
    return !text.empty() && text.size() <= templatehexdigits && std::all_of(text.begin(), text.end(), ishexchar);
}

bool parsetemplate(std::string_view templ, std::string_view text, std::string& values)
{
    values.clear();
    const Ttemplatetokens tokens = tokenize(templ);
    size_t k = 0;
    bool ok = true;
    bool first = true;
    std::string_view rest = text;
    while (!rest.empty() && ok && k < tokens.size()) {
        const Ttemplatetoken& token = tokens[k];
        if (!token.placeholder) {
            if (rest.substr(0, token.text.size()) == token.text)
                rest.remove_prefix(token.text.size());
            else
                ok = false;
            ++k;
            continue;
        }
        std::string value;
        switch (placeholderkind(token.text)) {
        case 'd': {
            while (!rest.empty() && rest.front() == ' ')
                rest.remove_prefix(1);
            const size_t n = templatenumberlength(rest);
            if (n > 0) {
                value.assign(rest.substr(0, n));
                rest.remove_prefix(n);
            } else {
                ok = false;
            }
            break;
        }
        case 'x': {
            while (!rest.empty() && rest.front() == ' ')
                rest.remove_prefix(1);
            size_t n = 0;
            while (n < rest.size() && ishexchar(rest[n]))
                ++n;
            if (n >= 1 && n <= templatehexdigits) {
                for (size_t i = 0; i < n; ++i)
                    value.push_back(upcasechar(rest[i]));
                rest.remove_prefix(n);
            } else {
                ok = false;
            }
            break;
        }
        case 's': {
            const bool literalfollows = k + 1 < tokens.size() && !tokens[k + 1].placeholder &&
                                        !tokens[k + 1].text.empty();
            if (literalfollows) {
                // Up to the last occurrence, so that a name may hold its own closing quote.
                size_t pos = rest.rfind(tokens[k + 1].text);
                if (pos == std::string_view::npos) {
                    ok = false;
                } else {
                    value.assign(rest.substr(0, pos));
                    rest.remove_prefix(pos);
                }
            } else {
                value.assign(rest);
                rest = {};
            }
            break;
        }
        default:
            ok = false;
            break;
        }
        if (ok) {
            if (!first)
                values.push_back(templatevalueseparator);
            values.append(value);
            first = false;
        }
        ++k;
    }
    // A text that ends where only a last "%s" is left gives that value empty
    // (a record whose last text is empty); an empty text matches nothing.
    if (ok && rest.empty() && !text.empty() && k + 1 == tokens.size() && tokens[k].placeholder &&
        placeholderkind(tokens[k].text) == 's') {
        if (!first)
            values.push_back(templatevalueseparator);
        ++k;
    }
    return ok && k == tokens.size();
}

bool filltemplate(std::string_view templ, std::string_view values, std::string& text, int* misfit)
{
    text.clear();
    if (misfit)
        *misfit = 0;
    const std::vector<std::string_view> list = splitvalues(values);
    size_t next = 0;
    Ttemplatetoken token;
    for (size_t at = 0; nexttoken(templ, at, token);) {
        if (!token.placeholder) {
            text.append(token.text);
            continue;
        }
        if (next >= list.size())
            return false;
        std::string_view value = list[next++];
        switch (placeholderkind(token.text)) {
        case 'd':
            value = trimblanks(value);
            if (!istemplatenumber(value)) {
                if (misfit)
                    *misfit = int(next);
                return false;
            }
            text.append(value);
            break;
        case 'x':
            value = trimblanks(value);
            if (!istemplatehex(value)) {
                if (misfit)
                    *misfit = int(next);
                return false;
            }
            text.append(value);
            break;
        case 's':
            text.append(value);
            break;
        default:
            return false;
        }
    }
    return next == list.size();
}

Tblockarray makeblockarray(std::initializer_list<uint16_t> types) { return Tblockarray(types); }

Tblockarray joinblockarrays(const Tblockarray& first, const Tblockarray& second)
{
    Tblockarray result(first);
    result.insert(result.end(), second.begin(), second.end());
    return result;
}

Tblockarray singleblockarray(uint16_t type) { return Tblockarray{type}; }

Tblockarray pairblockarray(uint16_t first, uint16_t second) { return Tblockarray{first, second}; }

bool indexofblocktype(uint16_t type, const Tblockarray& list, int& index)
{
    auto it = std::find(list.begin(), list.end(), type);
    if (it == list.end())
        return false;
    index = int(it - list.begin());
    return true;
}

bool isblocktypein(uint16_t type, const Tblockarray& list)
{
    return std::find(list.begin(), list.end(), type) != list.end();
}

bool isblocktypeineither(uint16_t type, const Tblockarray& first, const Tblockarray& second)
{
    return isblocktypein(type, first) || isblocktypein(type, second);
}

void includeblocktype(uint16_t type, Tblockarray& list)
{
    if (!isblocktypein(type, list))
        list.push_back(type);
}

void excludeblocktype(uint16_t type, Tblockarray& list)
{
    auto it = std::find(list.begin(), list.end(), type);
    if (it != list.end())
        list.erase(it);
}

void wordarraytotext(const Twordarray& values, std::string& text)
{
    text.clear();
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text.append(", ");
        text.append(unsignedtotext(values[i], 10));
    }
}

const Tblockarray headerblocktypes = {
    tapeprogramheader, tapeprogramlineheader, tapebyteheader, tapescreensheader,
    dskprogramheader, dskprogramlineheader, dskbyteheader, dskscreensheader,
    mdrprogramheader, mdrprogramlineheader, mdrbyteheader, mdrscreensheader,
    trdprogramheader, trdprogramlineheader, trdbyteheader, trdscreensheader,
    mgtprogramheader, mgtprogramlineheader, mgtbyteheader, mgtbyteautostartheader,
    mgtscreensheader, mgtscreensautostartheader};
const Tblockarray programheadertypes = {tapeprogramheader, dskprogramheader, trdprogramheader,
                                        mdrprogramheader, mgtprogramheader};
const Tblockarray programlineheadertypes = {tapeprogramlineheader, dskprogramlineheader,
                                            trdprogramlineheader, mdrprogramlineheader,
                                            mgtprogramlineheader};
const Tblockarray bytesheadertypes = {tapebyteheader, dskbyteheader, trdbyteheader,
                                      mdrbyteheader, mgtbyteheader, mgtbyteautostartheader};
const Tblockarray screenheadertypes = {tapescreensheader, dskscreensheader, trdscreensheader,
                                       mdrscreensheader, mgtscreensheader,
                                       mgtscreensautostartheader};
const Tblockarray additionblocktypes = {tzxturbodata, tzxpuredata};
const Tblockarray joinableblocktypes = {
    tzxpulsesequence, tzxcallblock, tzxselectionblock, tzxarchiveblock, tzxhardwareblock,
    tzxemulationblock, tzxpokeblock, tzxgenericpulses, mgt48ksnapshotheader,
    mgt128ksnapshotheader, tzxpilotsyncsymbols, tzxdatasymbols};

const std::string_view noyestexts[2] = {"No", "Yes"};
const std::string_view lowhightexts[2] = {"Low", "High"};
const std::string_view videosynctexts[4] = {"Normal", "High", "Normal", "Low"};
const std::string_view signalleveltexts[2] = {"low", "high"};

int getpicturekind(std::string_view format)
{
    static const std::string_view kinds[] = {"GIF", "JPG", "BMP", "FNP", "PNG", "SEV", "FNM"};
    if (format.size() != 3)
        return 0;
    for (size_t i = 0; i < std::size(kinds); ++i) {
        if (upcasechar(format[0]) == kinds[i][0] && upcasechar(format[1]) == kinds[i][1] &&
            upcasechar(format[2]) == kinds[i][2])
            return int(i) + 1;
    }
    return 0;
}

void deletechar(std::string& text, int code)
{
    if (code < 0 || code > 255)
        return;
    size_t pos = text.find(char(code));
    if (pos != std::string::npos)
        text.erase(pos, 1);
}

bool pushword(std::string& memory, int32_t& sp, int32_t value)
{
    // SP 0 is the empty stack at the top of RAM (SP wraps to 0 after popping
    // the word at 65534), so a push stores at 65535 and 65534.
    const int32_t top = sp == 0 ? 65536 : sp;
    if (top < 16386 || top > 65536 || value < 0 || value > 65535)
        return false;
    // Both target bytes must lie in the image we were given, however short it is.
    if (size_t(top - 1 - 16384) >= memory.size())
        return false;
    memory[size_t(top - 1 - 16384)] = char(value >> 8);
    memory[size_t(top - 2 - 16384)] = char(value & 0xFF);
    sp = top - 2;
    return true;
}

bool popword(const std::string& memory, uint16_t& sp, uint16_t& value)
{
    // 65534 is a valid pop: both bytes, 65534 and 65535, are RAM.
    if (sp < 16384 || sp > 65534)
        return false;
    if (size_t(sp + 1 - 16384) >= memory.size())
        return false;
    value = uint16_t(uint8_t(memory[size_t(sp - 16384)]) |
                     (uint8_t(memory[size_t(sp + 1 - 16384)]) << 8));
    sp = uint16_t(sp + 2);
    return true;
}

uint8_t calcparity(std::string_view buffer)
{
    uint8_t parity = 0;
    for (char c : buffer)
        parity ^= uint8_t(c);
    return parity;
}

void removelinefeeds(std::string& text)
{
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
}

void addlinefeeds(std::string& text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        result.push_back(text[i]);
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            result.push_back('\n');
    }
    text.swap(result);
}
