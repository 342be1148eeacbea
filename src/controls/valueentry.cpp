// What a field says of a text typed into it (see valueentry.h).
#include "controls/valueentry.h"

#include "common/cp1252.h"
#include "common/utility.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

bool ishexdigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return hexdigitvalue(c) >= 0; });
}

// A whole number in the syntax of the program's number texts (texttointeger:
// decimal with a sign, or "$"/"0x" and hexadecimal digits); one beyond 32
// bits stands as the farthest value on its side.
bool integertext(std::string_view text, int64_t& value)
{
    bool negative = false;
    if (isintegeroutofrange(text, negative)) {
        value = negative ? INT64_MIN : INT64_MAX;
        return true;
    }
    const int32_t a = texttointeger(text, -1), b = texttointeger(text, -2);
    if (trim(text).empty() || a != b)
        return false;
    value = a;
    return true;
}

} // namespace

std::string quotedvalue(std::string_view text)
{
    constexpr size_t shown = 40;
    std::string quoted = "\"";
    size_t i = 0;
    for (size_t characters = 0; i < text.size() && characters < shown; ++characters) {
        // A character Windows-1252 lacks, as filenametext keeps it (1Bh and
        // its UTF-8 form), stays whole.
        const uint8_t lead = i + 1 < text.size() ? uint8_t(text[i + 1]) : 0;
        if (text[i] == '\x1B' && lead >= 0xC2 && lead <= 0xF4) {
            const size_t length = 1 + (lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2);
            quoted.append(text.substr(i, length));
            i += length;
            continue;
        }
        quoted += uint8_t(text[i]) < 32 ? '\xB6' : text[i];
        ++i;
    }
    if (i < text.size())
        quoted += "...";
    return quoted + "\"";
}

bool readnumbercell(std::string_view text, int64_t& value)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    if (text.empty())
        return false;
    int64_t number = 0;
    bool overflow = false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const int digit = c - '0';
        if (number > (INT64_MAX - digit) / 10)
            overflow = true;
        else if (!overflow)
            number = number * 10 + digit;
    }
    if (overflow)
        value = negative ? INT64_MIN : INT64_MAX;
    else
        value = negative ? -number : number;
    return true;
}

std::string takestext(std::string_view fieldname, int64_t minimum, int64_t maximum, bool emptyallowed)
{
    return "\"" + std::string(fieldname) + "\" takes " + std::to_string(minimum) + " to " + std::to_string(maximum) +
           (emptyallowed ? " or nothing." : ".");
}

std::string outofrangetext(std::string_view subject, std::string_view text, int64_t value, int64_t maximum,
                           std::string_view takes)
{
    return std::string(subject) + " " + quotedvalue(trim(text)) +
           (value > maximum ? " is too large: " : " is out of range: ") + std::string(takes);
}

std::string numbertexterror(std::string_view subject, std::string_view text, int64_t minimum, int64_t maximum,
                            bool emptyallowed, std::string_view takes)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; }))
        return emptyallowed ? std::string() : std::string(subject) + " cannot be empty: " + std::string(takes);
    int64_t value;
    if (!readnumbercell(text, value))
        return std::string(subject) + " " + quotedvalue(text) + " is no decimal number: " + std::string(takes);
    if (value < minimum || value > maximum)
        return outofrangetext(subject, text, value, maximum, takes);
    return {};
}

bool readbytetext(std::string_view text, Tbyteradix radix, uint8_t& byte, std::string& message)
{
    const std::string typed = trim(text);
    int64_t value = -1;
    bool number;
    if (radix == br_hexadecimal) {
        number = ishexdigits(typed);
        if (number) {
            value = hextovalue(typed);
            if (value < 0)
                value = INT64_MAX;  // more digits than 64 bits hold
        }
    } else {
        number = integertext(typed, value);
    }
    if (number && value >= 0 && value <= 255) {
        byte = uint8_t(value);
        message.clear();
        return true;
    }
    const bool hexadecimal = radix == br_hexadecimal;
    if (number) {
        message = outofrangetext("The value", typed, value, 255,
                                 hexadecimal ? "a byte holds 00 to FF." : "a byte holds 0 to 255.");
    } else if (hexadecimal) {
        // A prefix other notations of the program write is no digit here.
        const bool prefixed = (typed.size() > 1 && typed[0] == '$' && ishexdigits(typed.substr(1))) ||
                              (typed.size() > 2 && typed[0] == '0' && (typed[1] == 'x' || typed[1] == 'X') &&
                               ishexdigits(typed.substr(2)));
        message = quotedvalue(typed) + " is no byte: type a hexadecimal number from 00 to FF" +
                  (prefixed ? ", its digits without \"$\" or \"0x\"." : ".");
    } else {
        message = quotedvalue(typed) + " is no byte: type a decimal number from 0 to 255.";
    }
    return false;
}

std::string cp1252texterror(std::string_view subject, std::string_view utf8)
{
    std::vector<char32_t> lacking;
    const QList<uint> characters = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUcs4();
    for (uint code : characters) {
        const char32_t c = code;
        unsigned char byte;
        if (!unicodetocp1252(uint32_t(c), byte) && std::find(lacking.begin(), lacking.end(), c) == lacking.end())
            lacking.push_back(c);
    }
    if (lacking.empty())
        return {};
    std::string named;
    for (size_t i = 0; i < lacking.size() && i < 8; ++i) {
        if (i > 0)
            named += ", ";
        named += "\"" + filenametext(QString::fromUcs4(&lacking[i], 1).toStdString()) + "\"";
    }
    if (lacking.size() > 8)
        named += "...";
    return std::string(subject) + " " + quotedvalue(filenametext(std::string(utf8))) +
           " is not taken: Windows-1252, the text of Spectrum files, has no " + named + ".";
}
