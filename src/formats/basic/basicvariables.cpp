// The BASIC variables area, listed and built.
#include "formats/basic/basicvariables.h"

#include "common/bytereader.h"
#include "formats/basic/basickeywords.h"
#include "formats/basic/basiclister.h"
#include "formats/basic/spectrumnumber.h"

#include <charconv>

const std::string_view variablesresultmessages[5] = {
    "",
    "Unknown record in the variables area!",
    "Incomplete record in the variables area!",
    "Illegal variable name in the variables area!",
    "Array dimensions do not fit the variables area!",
};
static_assert(std::size(variablesresultmessages) == vr_dimensions + 1);

namespace {

constexpr uint8_t kindmask = 0xE0, lettermask = 0x1F;
constexpr uint8_t lastcharacterbit = 0x80;
constexpr uint8_t variableattribute = 56;
constexpr size_t maxdimensions = 255;
constexpr int64_t maxrecordrest = 65535;

// The statement words of the listing: the token bytes (index 0) and the text
// (index 1).
enum Tvariablekeyword { vw_let, vw_dim, vw_for, vw_to, vw_step, vw_inline };
constexpr std::string_view variablekeywords[6][2] = {
    {"\xF1", "LET "},   {"\xE9", "DIM "},   {"\xEB", "FOR "},
    {"\xCC", " TO "},   {"\xCD", " STEP "}, {" \xBF\xCA", " IN LINE "},
};

char letterof(uint8_t first)
{
    return char('a' + (first & lettermask) - 1);
}

class Tvariableslister {
public:
    Tvariableslister(int dialect, int style, int index)
        : dialect_(dialect), style_(style), index_(index == 0 ? 0 : 1)
    {
    }

    Tvariablesresult listrecord(TByteReader& r, std::string& text)
    {
        uint8_t first;
        r.u8(first);
        const std::string a(1, letterof(first));
        switch (first & kindmask) {
        case vk_string: {
            uint16_t length;
            std::string_view chars;
            if (!r.u16le(length) || !r.view(length, chars))
                return vr_truncated;
            text = style_ == variablesstyletext ? "Var " + a + "$: Str = " + quoted(chars)
                                                : keyword(vw_let) + a + "$ = " + quoted(chars);
            return vr_ok;
        }
        case vk_number:
        case vk_longnumber: {
            std::string name = a;
            if ((first & kindmask) == vk_longnumber)
                if (Tvariablesresult code = readlongname(r, name))
                    return code;
            if (r.left() < spectrumnumbersize)
                return vr_truncated;
            const std::string number = numbertotext(r);
            text = style_ == variablesstyletext ? "Var " + name + ": Num = " + number
                                                : keyword(vw_let) + name + " = " + number;
            return vr_ok;
        }
        case vk_numberarray:
        case vk_chararray: {
            const bool numbers = (first & kindmask) == vk_numberarray;
            std::vector<uint16_t> sizes;
            uint64_t count;
            if (Tvariablesresult code =
                    readdimensions(r, numbers ? spectrumnumbersize : 1, sizes, count))
                return code;
            std::string dims;
            for (uint16_t s : sizes)
                dims += (dims.empty() ? "" : ",") + std::to_string(s);
            if (numbers) {
                std::string values;
                for (uint64_t k = 0; k < count; ++k)
                    values += (k ? "," : "") + numbertotext(r);
                text = style_ == variablesstyletext
                           ? "Var " + a + ": NumArray(" + dims + ") = " + values
                           : keyword(vw_dim) + a + "(" + dims + ") = " + values;
                return vr_ok;
            }
            std::string_view chars;
            r.view(size_t(count), chars);
            if (style_ == variablesstyletext) {
                text = "Var " + a + "$: StrArray(" + dims + ") = " + quoted(chars);
                return vr_ok;
            }
            text = keyword(vw_dim) + a + "$(" + dims + ") = ";
            const size_t row = sizes.back();
            for (size_t k = 0; k < chars.size(); k += row)
                text += (k ? ", " : "") + quoted(chars.substr(k, row));
            return vr_ok;
        }
        default: {  // vk_forloop
            if (r.left() < 3 * spectrumnumbersize + 3)
                return vr_truncated;
            const std::string value = numbertotext(r), limit = numbertotext(r),
                              step = numbertotext(r);
            uint16_t line;
            uint8_t statement;
            r.u16le(line);
            r.u8(statement);
            const std::string l = std::to_string(line), s = std::to_string(statement);
            if (style_ == variablesstyletext)
                text = "Var " + a + ": NumFOR = " + value + ", " + limit + ", " + step + ", " + l +
                       ", " + s;
            else
                text = keyword(vw_for) + a + " = " + value + " (" + keyword(vw_to) + limit +
                       keyword(vw_step) + step + keyword(vw_inline) + l + ":" + s + ")";
            return vr_ok;
        }
        }
    }

private:
    std::string keyword(Tvariablekeyword k) const { return std::string(variablekeywords[k][index_]); }

    // The further characters of a long name, the last with bit 7 set.
    static Tvariablesresult readlongname(TByteReader& r, std::string& name)
    {
        for (;;) {
            uint8_t b;
            if (!r.u8(b))
                return vr_truncated;
            const uint8_t c = b & ~lastcharacterbit;
            if (!isasciiletter(c) && !isasciidigit(c))
                return vr_badname;
            name += char(c);
            if (b & lastcharacterbit)
                return vr_ok;
        }
    }

    // Dimension count and sizes; the elements they multiply to must lie in
    // the bytes that remain, which is checked before anything is taken.
    static Tvariablesresult readdimensions(TByteReader& r, size_t elementsize,
                                           std::vector<uint16_t>& sizes, uint64_t& count)
    {
        uint16_t rest;
        uint8_t dimensions;
        if (!r.u16le(rest) || !r.u8(dimensions))
            return vr_truncated;
        if (dimensions == 0)
            return vr_dimensions;
        count = 1;
        for (uint8_t d = 0; d < dimensions; ++d) {
            uint16_t size;
            if (!r.u16le(size))
                return vr_truncated;
            if (size == 0)
                return vr_dimensions;
            sizes.push_back(size);
            count *= size;
            // Checked at every step, so the product never overflows.
            if (count * elementsize > r.left())
                return vr_dimensions;
        }
        return vr_ok;
    }

    std::string quoted(std::string_view chars) const
    {
        std::string text = "\"";
        char previous = '"';
        for (char c : chars)
            text += escapestringchar(uint8_t(c), previous);
        return text + "\"";
    }

    std::string escapestringchar(uint8_t c, char& previous) const
    {
        std::string text;
        const bool coded = c < 32 || c >= firstbasic48token;
        if (c == '"') {
            text = "\"\"";
        } else if (style_ == variablesstylebrackets) {
            if (coded)
                text = "[" + std::to_string(c) + "]";
            else if (c == '[')
                text = "[(]";
            else if (c == ']')
                text = "[)]";
            else if (c == 96)
                text = "\xA3";
            else if (c == 127)
                text = "\xA9";
            else if (c >= firstblockgraphic && c < firstudg)
                text = "[" + std::string(blockgraphicscodes[c - firstblockgraphic]) + "]";
            else if (c >= firstudg && c <= lastudg)
                text = std::string{'[', char('a' + c - firstudg), ']'};
            else
                text = std::string(1, char(c));
        } else if (style_ == variablesstyletext) {
            if (coded)
                text = charcodeescape(c);
            else if (c == 96)
                text = "\\`";
            else if (c == 127)
                text = "\\*";
            else if (c == '@' || c == '\\')
                text = std::string{'\\', char(c)};
            else if (c >= firstblockgraphic && c < firstudg)
                text = "\\" + std::string(blockgraphicscodes[c - firstblockgraphic]);
            else if (c >= firstudg && c <= lastudg)
                text = std::string{'\\', char('a' + c - firstudg)};
            else
                text = std::string(1, char(c));
        } else if (index_ == 1) {
            bool statementstart = false;
            text = tokentotext(c, dialect_, statementstart);
            if (text.size() > 1 && isspacedtoken(dialect_, c) && previous != ' ')
                text.insert(0, 1, ' ');
        } else {
            text = std::string(1, char(c));
        }
        if (!text.empty())
            previous = text.back();
        return text;
    }

    int dialect_, style_, index_;
};

bool parsewhole(std::string_view text, int64_t& value)
{
    text = trimview(text);
    if (text.empty() || text.size() > 10)
        return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

uint8_t letterbits(char letter)
{
    return uint8_t(lowcasechar(letter) - 'a' + 1);
}

// The head of an array record: kind and letter, length of the rest,
// dimension count and sizes; the element count must be what they multiply to.
bool arrayhead(uint8_t kind, char letter, std::string_view dimensions, int64_t count,
               int64_t elementbytes, std::string& record)
{
    std::vector<uint16_t> sizes;
    if (parsedimensions(dimensions, sizes) != dim_ok || count <= 0)
        return false;
    int64_t product = 1;
    for (uint16_t s : sizes)
        if ((product *= s) > count)
            return false;
    const int64_t rest = elementbytes + 2 * int64_t(sizes.size()) + 1;
    if (product != count || rest > maxrecordrest)
        return false;
    TByteWriter w(record);
    w.u8(kind | letterbits(letter));
    w.u16le(uint64_t(rest));
    w.u8(sizes.size());
    for (uint16_t s : sizes)
        w.u16le(s);
    return true;
}

}  // namespace

Tvariablesresult listbasicvariables(int dialect, std::string_view area, TStringList* lines,
                                    TStringList* attributes, bool colour, int style,
                                    int keywordindex, size_t* used)
{
    Tvariableslister lister(dialect, style, keywordindex);
    TByteReader r(area);
    Tvariablesresult code = vr_ok;
    for (;;) {
        uint8_t first;
        if (!r.peek(0, first))
            break;
        if (first == variablesendmarker) {
            r.skip(1);
            break;
        }
        if ((first & kindmask) < vk_string) {
            code = vr_unknownrecord;
            break;
        }
        if ((first & lettermask) < 1 || (first & lettermask) > 26) {
            code = vr_badname;
            break;
        }
        TByteReader record = r;
        std::string text;
        code = lister.listrecord(record, text);
        if (code != vr_ok)
            break;
        r = record;
        if (lines)
            lines->push_back(text);
        if (attributes)
            attributes->push_back(std::string(text.size(), char(colour ? variableattribute : 0)));
    }
    if (used)
        *used = r.position();
    return code;
}

bool isvariablename(std::string_view name, bool& oneletter)
{
    oneletter = false;
    if (name.empty() || !isasciiletter(uint8_t(name[0])))
        return false;
    for (char c : name.substr(1))
        if (!isasciiletter(uint8_t(c)) && !isasciidigit(uint8_t(c)) && c != ' ')
            return false;
    oneletter = name.size() == 1;
    return true;
}

bool isstringvariablename(std::string_view name)
{
    return name.size() == 2 && isasciiletter(uint8_t(name[0])) && name[1] == '$';
}

Tdimensionsresult parsedimensions(std::string_view text, std::vector<uint16_t>& sizes)
{
    sizes.clear();
    if (trimview(text).empty())
        return dim_none;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string_view item =
            trimview(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        if (sizes.size() == maxdimensions)
            return dim_toomany;
        int64_t value;
        if (!parsewhole(item, value)) {
            // Two numbers with only blanks between them lack their comma.
            const size_t blank = item.find(' ');
            int64_t a, b;
            if (blank != item.npos && parsewhole(item.substr(0, blank), a) &&
                parsewhole(item.substr(blank), b))
                return dim_missingcomma;
            return dim_illegal;
        }
        if (value < 1 || value > 65535)
            return dim_illegal;
        sizes.push_back(uint16_t(value));
        if (comma == std::string_view::npos)
            return dim_ok;
        start = comma + 1;
    }
}

std::string encodestringvariable(std::string_view name, std::string_view text)
{
    if (!isstringvariablename(name) || text.size() > 65535)
        return {};
    std::string record;
    TByteWriter w(record);
    w.u8(vk_string | letterbits(name[0]));
    w.u16le(text.size());
    w.bytes(text);
    return record;
}

std::string encodechararray(std::string_view name, std::string_view dimensions, int64_t count,
                            std::string_view elements)
{
    std::string record;
    if (!isstringvariablename(name) || count != int64_t(elements.size()) ||
        !arrayhead(vk_chararray, name[0], dimensions, count, count, record))
        return {};
    return record + std::string(elements);
}

std::string encodenumberarray(std::string_view name, std::string_view dimensions, int64_t count,
                              std::string_view elements)
{
    bool oneletter;
    std::string record;
    const int64_t bytes = count * int64_t(spectrumnumbersize);
    if (!isvariablename(name, oneletter) || !oneletter || count <= 0 || count > maxrecordrest ||
        bytes != int64_t(elements.size()) ||
        !arrayhead(vk_numberarray, name[0], dimensions, count, bytes, record))
        return {};
    return record + std::string(elements);
}

std::string encodenumvariable(std::string_view name, std::string_view number)
{
    bool oneletter;
    if (!isvariablename(name, oneletter) || !oneletter || number.size() != spectrumnumbersize)
        return {};
    std::string record(1, char(vk_number | letterbits(name[0])));
    return record + std::string(number);
}

std::string encodelongnumvariable(std::string_view name, std::string_view number)
{
    bool oneletter;
    if (!isvariablename(name, oneletter) || number.size() != spectrumnumbersize)
        return {};
    // The ROM keeps no blanks in a name, and the listing reads none back.
    std::string stored;
    for (char c : name)
        if (c != ' ')
            stored += lowcasechar(c);
    if (stored.size() == 1)
        return encodenumvariable(stored, number);
    std::string record(1, char(vk_longnumber | letterbits(stored[0])));
    record.append(stored, 1, stored.size() - 2);
    record += char(uint8_t(stored.back()) | lastcharacterbit);
    return record + std::string(number);
}

std::string encodeforvariable(std::string_view name, std::string_view numbers)
{
    bool oneletter;
    if (!isvariablename(name, oneletter) || !oneletter ||
        numbers.size() != 5 * spectrumnumbersize)
        return {};
    int kindline, kindstatement;
    const double line = decodespectrumfloat(numbers.substr(15, 5), kindline);
    const double statement = decodespectrumfloat(numbers.substr(20, 5), kindstatement);
    if (kindline != nk_integer || kindstatement != nk_integer || line < 0 || line > 65535 ||
        statement < 0 || statement > 255)
        return {};
    std::string record(1, char(vk_forloop | letterbits(name[0])));
    record.append(numbers.substr(0, 15));
    TByteWriter w(record);
    w.u16le(uint64_t(line));
    w.u8(uint64_t(statement));
    return record;
}
