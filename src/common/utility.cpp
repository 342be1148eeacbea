// The shared toolbox: separated fields, lists, numbers, paths and byte texts.
#include "common/utility.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

bool isblankorcontrol(char c)
{
    // The byte is compared as unsigned char, so bytes 128..255 are not taken as blanks.
    return static_cast<unsigned char>(c) <= 32;
}

bool isdigitchar(char c)
{
    return c >= '0' && c <= '9';
}

// The integer syntax of texttointeger; false for anything that is not one.
bool parseinteger(std::string_view text, int32_t& value)
{
    // Plain digits, the form numbers are kept in, read at once.
    if (!text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), isdigitchar)) {
        // At most nine digits are read here, so the largest, 999999999, fits int32 without an
        // overflow check. Blanks, signs and prefixes go on to the full parse below.
        int32_t plain = 0;
        for (char c : text)
            plain = plain * 10 + (c - '0');
        value = plain;
        return true;
    }
    // The text is trimmed, then the sign and then the prefix are taken off in that order. So
    // "-$FF" and " +0x10 " are read, but "$-FF" is refused.
    std::string_view s = trimview(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return false;
    bool hex = false;
    if (s[0] == '$' || s[0] == 'x' || s[0] == 'X') {
        hex = true;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    }
    if (s.empty())
        return false;
    if (hex) {
        uint32_t v = 0;
        // Leading zeros are not counted, so "$000000001" is accepted while a ninth significant
        // digit is refused; eight digits fill the 32 bits exactly.
        int significant = 0;
        for (char c : s) {
            int d = hexdigitvalue(c);
            if (d < 0)
                return false;
            if (significant > 0 || d != 0)
                ++significant;
            if (significant > 8)
                return false;
            v = (v << 4) | static_cast<uint32_t>(d);
        }
        if (negative)
            v = 0u - v;
        value = static_cast<int32_t>(v);
        return true;
    }
    uint64_t magnitude = 0;
    for (char c : s) {
        if (!isdigitchar(c))
            return false;
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
        // The magnitude may reach 2147483648 because that value is valid when negative (the int32
        // minimum). The check stops the loop at the first digit beyond that, long before uint64
        // could overflow.
        if (magnitude > 2147483648ull)
            return false;
    }
    if (negative) {
        value = static_cast<int32_t>(-static_cast<int64_t>(magnitude));
        return true;
    }
    // The positive side ends at 2147483647, so "2147483648" is refused though "-2147483648" is
    // accepted.
    if (magnitude > 2147483647ull)
        return false;
    value = static_cast<int32_t>(magnitude);
    return true;
}

}  // namespace

// ---- Separated fields -------------------------------------------------------

int getfieldcount(std::string_view text, char sep)
{
    if (text.empty())
        return 0;
    // "a,b," counts 3 fields, the last one empty.
    int count = 1;
    for (char c : text)
        if (c == sep)
            ++count;
    return count;
}

void getfieldposition(std::string_view text, int n, char sep, int& position, int& length)
{
    position = 0;
    length = 0;
    if (n < 1 || text.empty())
        return;
    size_t start = 0;
    int field = 1;
    // The loop skips n-1 separators; running out before field n leaves position and length 0. For
    // "ab,,cd", field 2 gives position 4 and length 0, and field 3 gives position 5 and length 2.
    while (field < n) {
        size_t next = text.find(sep, start);
        if (next == std::string_view::npos)
            return;
        start = next + 1;
        ++field;
    }
    size_t end = text.find(sep, start);
    if (end == std::string_view::npos)
        end = text.size();
    position = static_cast<int>(start) + 1;
    length = static_cast<int>(end - start);
}

std::string getfield(std::string_view text, int n, char sep)
{
    return std::string(getfieldview(text, n, sep));
}

std::string_view getfieldview(std::string_view text, int n, char sep)
{
    int position, length;
    getfieldposition(text, n, sep, position, length);
    // Position 0 means out of range and length 0 means an empty field; both give an empty view.
    if (position == 0 || length == 0)
        return {};
    return text.substr(static_cast<size_t>(position - 1), static_cast<size_t>(length));
}

int getfieldlength(std::string_view text, int n, char sep)
{
    int position, length;
    getfieldposition(text, n, sep, position, length);
    return length;
}

bool setfield(std::string& text, int n, char sep, std::string_view value)
{
    // Checking n against the count first keeps replace from ever getting position 0. An empty text
    // has no fields, so it is never written.
    if (n < 1 || n > getfieldcount(text, sep))
        return false;
    int position, length;
    getfieldposition(text, n, sep, position, length);
    // For an empty field the length is 0, so value is inserted where that field begins.
    text.replace(static_cast<size_t>(position - 1), static_cast<size_t>(length), value);
    return true;
}

std::string replacefield(std::string_view text, int n, char sep, std::string_view value)
{
    std::string result(text);
    setfield(result, n, sep, value);
    return result;
}

bool findfield(std::string_view text, std::string_view value, int& n, bool casesensitive, char sep)
{
    int count = getfieldcount(text, sep);
    size_t start = 0;
    // Fields are cut in one pass with find. An empty text has count 0 and so matches nothing, not
    // even an empty value.
    for (int i = 1; i <= count; ++i) {
        size_t end = text.find(sep, start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view field = text.substr(start, end - start);
        if (casesensitive ? field == value : sametext(field, value)) {
            n = i;
            return true;
        }
        start = end + 1;
    }
    return false;
}

// ---- Lists and texts --------------------------------------------------------

size_t getjoinedlength(const TStringList& list, size_t separatorlength)
{
    if (list.empty())
        return 0;
    // There are list.size() - 1 separators; the empty check above keeps that subtraction from
    // wrapping below zero.
    size_t total = separatorlength * (list.size() - 1);
    for (const std::string& s : list)
        total += s.size();
    return total;
}

std::string joinstrings(const TStringList& list, std::string_view separator)
{
    std::string result;
    try {
        // Reserving the exact total means one allocation. If that or an append fails, the result
        // is cleared and an empty string returned instead of an exception.
        result.reserve(getjoinedlength(list, separator.size()));
        for (size_t i = 0; i < list.size(); ++i) {
            if (i > 0)
                result.append(separator);
            result.append(list[i]);
        }
    } catch (const std::bad_alloc&) {
        result.clear();
    } catch (const std::length_error&) {
        result.clear();
    }
    return result;
}

std::string joinstringswithchar(const TStringList& list, char separator)
{
    // The view points at the parameter, which lives until joinstrings returns.
    return joinstrings(list, std::string_view(&separator, 1));
}

namespace {

// Splits the text up to its first zero byte at every separator; with
// crlf, a line feed right after the separator belongs to it.
void splitat(TStringList& list, std::string_view text, char sep, bool crlf)
{
    list.clear();
    // Without a zero byte, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // For "a,,b," with ',' the items are "a", "" and "b"; the empty piece after the last comma
        // is not added.
        if (text[i] == sep) {
            list.emplace_back(text.substr(start, i - start));
            // With crlf, "x\r\ny" gives "x" and "y", while "x\n\ry" keeps the LF inside "x\n".
            if (crlf && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        list.emplace_back(text.substr(start));
}

}  // namespace

void splitstrings(TStringList& list, std::string_view text, char sep)
{
    splitat(list, text, sep, false);
}

TStringList splitstrings(std::string_view text, char sep)
{
    TStringList list;
    splitstrings(list, text, sep);
    return list;
}

void splitlines(TStringList& list, std::string_view text)
{
    splitat(list, text, '\r', true);
}

TStringList splitlines(std::string_view text)
{
    TStringList list;
    splitlines(list, text);
    return list;
}

void fitstring(std::string& text, int width, char fill, int alignment)
{
    if (width <= 0) {
        text.clear();
        return;
    }
    size_t w = static_cast<size_t>(width);
    // A text that is too long is cut from the right, whatever the alignment.
    if (text.size() >= w) {
        text.resize(w);
        return;
    }
    size_t missing = w - text.size();
    if (alignment == fit_right) {
        text.insert(0, missing, fill);
    } else if (alignment == fit_centre) {
        // The odd fill goes to the right: 5 missing gives 2 before and 3 after.
        size_t before = missing / 2;
        text.insert(0, before, fill);
        text.append(missing - before, fill);
    } else {
        text.append(missing, fill);
    }
}

std::string fittedstring(std::string_view text, int width, char fill, int alignment)
{
    std::string result(text);
    fitstring(result, width, fill, alignment);
    return result;
}

std::string blankquotedtext(std::string_view text, bool uppercaseflag)
{
    std::string result(text);
    size_t i = 0;
    while (i < result.size()) {
        char c = result[i];
        // A quote with no match after it is passed over as an ordinary character. A quote of the
        // other kind inside a pair is zeroed with the rest.
        if (c == '"' || c == '\'') {
            size_t close = result.find(c, i + 1);
            if (close != std::string::npos) {
                for (size_t k = i + 1; k < close; ++k)
                    result[k] = '\0';
                // Scanning resumes after the closing quote, so that quote cannot open a new pair.
                i = close + 1;
                continue;
            }
        }
        ++i;
    }
    // Zeroed positions are unaffected by upcasechar, so only text outside quotes changes case.
    if (uppercaseflag)
        for (char& ch : result)
            ch = upcasechar(ch);
    return result;
}

void collapsechar(std::string& text, char c)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A c is dropped when the kept text already ends in c. "//a//b//" with '/' becomes "/a/b/"
        // here and "a/b" once the ends are cut.
        if (text[i] == c && !result.empty() && result.back() == c)
            continue;
        result.push_back(text[i]);
    }
    if (!result.empty() && result.front() == c)
        result.erase(0, 1);
    if (!result.empty() && result.back() == c)
        result.pop_back();
    text = std::move(result);
}

int lastpos(std::string_view sub, std::string_view text)
{
    // lastpos("ab", "abcab") finds rfind 3 and answers 4.
    if (sub.empty() || text.empty())
        return 0;
    size_t p = text.rfind(sub);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::string makeidentifier(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == ' ')
            result.push_back('_');
        else if (isdigitchar(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            result.push_back(c);
    }
    return result;
}

std::string uppercase(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = upcasechar(c);
    return result;
}

std::string lowercase(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = lowcasechar(c);
    return result;
}

bool sametext(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upcasechar(a[i]) != upcasechar(b[i]))
            return false;
    return true;
}

std::string trimleft(std::string_view text)
{
    size_t b = 0;
    while (b < text.size() && isblankorcontrol(text[b]))
        ++b;
    return std::string(text.substr(b));
}

std::string trimright(std::string_view text)
{
    size_t e = text.size();
    while (e > 0 && isblankorcontrol(text[e - 1]))
        --e;
    return std::string(text.substr(0, e));
}

std::string trim(std::string_view text)
{
    return std::string(trimview(text));
}

// ---- Numbers ----------------------------------------------------------------

int32_t texttointeger(std::string_view text, int32_t defaultvalue)
{
    int32_t value;
    return parseinteger(text, value) ? value : defaultvalue;
}

bool isintegeroutofrange(std::string_view text, bool& negative)
{
    negative = false;
    int32_t value;
    // A text that parses is within range; only a failed parse is looked at further.
    if (parseinteger(text, value))
        return false;
    std::string_view s = trimview(text);
    // The sign and prefix are taken off as in parseinteger. So "3000000000" gives true,
    // "-2147483649" true with negative set, "$123456789" true (nine significant digits), and "12a"
    // false.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    bool hex = false;
    if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X')) {
        hex = true;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    }
    // The syntax of a number whose digits are too many for the range.
    return !s.empty() && std::all_of(s.begin(), s.end(), [hex](char c) {
        return hex ? hexdigitvalue(c) >= 0 : isdigitchar(c);
    });
}

int32_t texttointegervalue(std::string text, int32_t defaultvalue)
{
    return texttointeger(text, defaultvalue);
}

std::string floattotext(double value, char decimalseparator)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // The comparison with 0 also catches -0.0, so "-0" is never produced.
    if (value == 0)
        return "0";
    // Ten significant digits, rounded once, then laid out by hand so that no
    // locale can touch the result.
    char buf[64];
    // Scientific format with precision 9 gives 10 significant digits as "d.ddddddddde+XX". The
    // exponent is read after this rounding, so 9999999999.6 becomes "1.000000000e+10" and is laid
    // out with exponent 10.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 9);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    std::string result;
    if (s[0] == '-') {
        result.push_back('-');
        s.remove_prefix(1);
    }
    size_t epos = s.find('e');
    std::string digits;
    for (char c : s.substr(0, epos))
        if (isdigitchar(c))
            digits.push_back(c);
    int exponent = 0;
    std::string_view es = s.substr(epos + 1);
    // from_chars does not accept a leading plus, so it is taken off; a minus it reads itself.
    if (!es.empty() && es[0] == '+')
        es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exponent);
    // Trailing zeros are dropped, but one digit is always kept.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    // For 1.5e20 the digits are "15" and the exponent is 20, giving "1.5E20".
    if (exponent >= 10 || exponent < -5) {
        result.push_back(digits[0]);
        if (digits.size() > 1) {
            result.push_back(decimalseparator);
            result.append(digits, 1);
        }
        result.push_back('E');
        result.append(std::to_string(exponent));
        return result;
    }
    if (exponent >= 0) {
        // For 1234.5 the digits are "12345" and the exponent 3, so four integer digits give
        // "1234.5". For 1e9 the single "1" is padded to ten integer digits.
        size_t intdigits = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= intdigits) {
            result.append(digits);
            result.append(intdigits - digits.size(), '0');
        } else {
            result.append(digits, 0, intdigits);
            result.push_back(decimalseparator);
            result.append(digits, intdigits);
        }
        return result;
    }
    result.push_back('0');
    result.push_back(decimalseparator);
    // For 0.00001 the exponent is -5, giving "0." followed by four zeros and "1".
    result.append(static_cast<size_t>(-exponent - 1), '0');
    result.append(digits);
    return result;
}

int64_t hextovalue(std::string_view text)
{
    uint64_t value = 0;
    int significant = 0;
    for (char c : text) {
        int d = hexdigitvalue(c);
        if (d < 0)
            return -1;
        // Leading zeros are not counted, so at most 16 significant digits fill the 64 bits and no
        // bit is shifted out.
        if (significant > 0 || d != 0)
            ++significant;
        if (significant > 16)
            return -1;
        value = (value << 4) | static_cast<uint64_t>(d);
    }
    return static_cast<int64_t>(value);
}

int64_t binarytovalue(std::string_view text)
{
    uint64_t value = 0;
    int significant = 0;
    for (char c : text) {
        if (c != '0' && c != '1')
            return -1;
        // In the same way, binary digits are counted from the first 1, up to 64.
        if (significant > 0 || c == '1')
            ++significant;
        if (significant > 64)
            return -1;
        value = (value << 1) | static_cast<uint64_t>(c - '0');
    }
    return static_cast<int64_t>(value);
}

std::string inttohex(uint64_t value, int digits)
{
    char buffer[16];
    size_t n = 0;
    do {
        // Digits are written from the buffer's end, least significant first. Sixteen places cover
        // all 64 bits, and the do-while gives "0" for the value 0.
        buffer[sizeof buffer - ++n] = hexdigitchars[value & 15];
        value >>= 4;
    } while (value != 0);
    std::string result;
    // inttohex(255, 4) has n = 2, so two zeros are added to give "00FF". A digits value at or
    // below n adds no padding.
    if (digits > 0 && static_cast<size_t>(digits) > n)
        result.assign(static_cast<size_t>(digits) - n, '0');
    result.append(buffer + sizeof buffer - n, n);
    return result;
}

// ---- Path texts -------------------------------------------------------------

std::string removefileextension(std::string_view filename)
{
    // "a.tar.gz" gives "a.tar", while "dir.x/name" and ".hidden" come back unchanged.
    size_t slash = filename.rfind('/');
    size_t namestart = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = filename.rfind('.');
    // A dot in a folder name, or the leading dot of a hidden file, is no extension.
    if (dot == std::string_view::npos || dot <= namestart)
        return std::string(filename);
    return std::string(filename.substr(0, dot));
}

std::string removetrailingbackslashes(std::string_view path)
{
    size_t e = path.size();
    // The condition e > 1 keeps the first character, so "/" and "///" both end as "/".
    while (e > 1 && path[e - 1] == '/')
        --e;
    return std::string(path.substr(0, e));
}

std::string shortenpath(std::string_view path, const std::function<int(const std::string&)>& textwidth, int width)
{
    std::string p(path);
    bool trailing = false;
    if (p.size() > 1 && p.back() == '/') {
        p.pop_back();
        trailing = true;
    }
    // Without a measuring function the path is returned as given.
    if (!textwidth)
        return trailing ? p + "/" : p;
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    std::string result = dir + name;
    // Folders are cut from the front, one by one: "/a/b/c/" -> "/.../b/c/" ->
    // "/.../c/" -> "/.../" -> "" (only the name is left).
    while (!dir.empty() && textwidth(result) > width) {
        // A leading "/" is kept in front of "...", while a relative "a/b/" becomes ".../b/".
        std::string lead = dir[0] == '/' ? "/" : "";
        std::string_view rest(dir);
        rest.remove_prefix(lead.size());
        // A "..." left by an earlier round is taken off before the next folder goes, so the result
        // holds at most one "...".
        if (rest.substr(0, 4) == ".../")
            rest.remove_prefix(4);
        if (rest.empty()) {
            dir.clear();
        } else {
            rest.remove_prefix(rest.find('/') + 1);  // dir always ends in "/"
            dir = lead + ".../" + std::string(rest);
        }
        result = dir + name;
    }
    if (trailing)
        result.push_back('/');
    return result;
}

// ---- Byte strings as text ---------------------------------------------------

namespace {

bool isprintablebyte(unsigned char b)
{
    // The double quote is excluded so no quoted run contains it; it is written as [34], and each
    // run's closing quote stays unambiguous when read back.
    return b >= 32 && b <= 126 && b != '"';
}

std::string separatorstoblanks(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        if (c == ',' || c == ';')
            c = ' ';
    return s;
}

}  // namespace

std::string bytestohexstring(std::string_view bytes)
{
    std::string result;
    if (bytes.empty())
        return result;
    // Each byte takes two digits and a blank, with one blank fewer in total.
    result.reserve(bytes.size() * 3);
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (i > 0)
            result.push_back(' ');
        result.push_back(hexdigitchars[b >> 4]);
        result.push_back(hexdigitchars[b & 15]);
    }
    return result;
}

std::string bytestodecimalstring(std::string_view bytes)
{
    std::string result;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            result.push_back(' ');
        result.append(std::to_string(static_cast<unsigned char>(bytes[i])));
    }
    return result;
}

std::string bytestoquotedstring(std::string_view bytes)
{
    std::string result;
    size_t i = 0;
    while (i < bytes.size()) {
        // Items are separated by a blank, with none before the first.
        if (!result.empty())
            result.push_back(' ');
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (isprintablebyte(b)) {
            size_t j = i;
            // A whole run of printable bytes becomes one quoted item.
            while (j < bytes.size() && isprintablebyte(static_cast<unsigned char>(bytes[j])))
                ++j;
            result.push_back('"');
            result.append(bytes.substr(i, j - i));
            result.push_back('"');
            i = j;
        } else {
            result.push_back('[');
            result.append(std::to_string(b));
            result.push_back(']');
            ++i;
        }
    }
    return result;
}

std::string hexstringtobytes(std::string_view text)
{
    std::string result;
    // A trailing separator gives no item, since splitstrings drops an empty last piece. Two
    // separators in a row give an empty item, and hextovalue reads that as 0. Items of more than
    // 16 significant digits give -1 and are dropped.
    for (const std::string& item : splitstrings(separatorstoblanks(text), ' ')) {
        int64_t v = hextovalue(item);
        if (v >= 0 && v <= 255)
            result.push_back(static_cast<char>(v));
    }
    return result;
}

std::string decimalstringtobytes(std::string_view text)
{
    std::string result;
    for (const std::string& item : splitstrings(separatorstoblanks(text), ' ')) {
        int32_t v;
        // parseinteger refuses an empty item, so unlike the hexadecimal form no byte 0 comes from
        // one. Its prefixes are accepted too: "$FF" gives 255.
        if (parseinteger(item, v) && v >= 0 && v <= 255)
            result.push_back(static_cast<char>(v));
    }
    return result;
}

std::string quotedstringtobytes(std::string_view text)
{
    // The zeroed copy has the text's length, so only separators outside quotes become CR in a copy
    // that keeps the quoted characters. For "\"a b\", [13]" the items are "\"a b\"", "" and
    // "[13]", giving "a b" and byte 13; the empty item adds nothing.
    std::string hidden = blankquotedtext(text, false);
    std::string marked(text);
    for (size_t i = 0; i < marked.size(); ++i)
        if (hidden[i] == ' ' || hidden[i] == ',' || hidden[i] == ';')
            marked[i] = '\r';
    std::string result;
    for (const std::string& raw : splitstrings(marked, '\r')) {
        std::string item = trim(raw);
        // A single character or an empty item is appended as it is.
        if (item.size() < 2) {
            result.append(item);
        } else if (item.front() == '"' && item.back() == '"') {
            result.append(item, 1, item.size() - 2);
        } else if (item.front() == '[' && item.back() == ']') {
            // parseinteger trims, so "[ 13 ]" gives byte 13. An invalid or out-of-range number is
            // appended without its brackets: "[300]" gives "300".
            std::string inner = item.substr(1, item.size() - 2);
            int32_t v;
            if (parseinteger(inner, v) && v >= 0 && v <= 255)
                result.push_back(static_cast<char>(v));
            else
                result.append(inner);
        } else {
            // An item in apostrophes reaches here whole, separators and apostrophes included,
            // since only double quotes are stripped.
            result.append(item);
        }
    }
    return result;
}
