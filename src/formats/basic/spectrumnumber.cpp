// The ROM's five-byte numbers and BASIC number literals.
#include "formats/basic/spectrumnumber.h"

#include "common/bytereader.h"

#include <charconv>
#include <cmath>

namespace {

constexpr int mostdigits = 17;  // a double's value is fixed by 17 significant digits

// The layout of floattotext (common/utility.h), for any number of
// significant digits: scientific from ten integer digits up and
// below 0.00001, plain otherwise.
std::string formatgeneral(double value, int digits)
{
    char buf[64];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
    std::string_view s(buf, size_t(r.ptr - buf));
    std::string result;
    if (!s.empty() && s.front() == '-') {
        result += '-';
        s.remove_prefix(1);
    }
    const size_t epos = s.find('e');
    std::string mantissa;
    for (char c : s.substr(0, epos))
        if (c != '.')
            mantissa += c;
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    std::string_view es = s.substr(epos + 1);
    if (!es.empty() && es.front() == '+')
        es.remove_prefix(1);
    int exponent = 0;
    std::from_chars(es.data(), es.data() + es.size(), exponent);
    if (exponent >= 10 || exponent < -5) {
        result += mantissa.substr(0, 1);
        if (mantissa.size() > 1)
            result += "." + mantissa.substr(1);
        return result + "E" + std::to_string(exponent);
    }
    if (exponent >= 0) {
        const size_t whole = size_t(exponent) + 1;
        if (mantissa.size() <= whole)
            return result + mantissa + std::string(whole - mantissa.size(), '0');
        return result + mantissa.substr(0, whole) + "." + mantissa.substr(whole);
    }
    return result + "0." + std::string(size_t(-exponent - 1), '0') + mantissa;
}

}  // namespace

std::string encodespectrumfloat(double value)
{
    if (!std::isfinite(value))
        return {};
    if (value == std::floor(value) && value >= -smallintegerlimit && value <= smallintegerlimit) {
        const int32_t whole = int32_t(value);
        const uint32_t stored = uint32_t(whole < 0 ? whole + 65536 : whole);
        return {'\0', char(whole < 0 ? 0xFF : 0), char(stored & 0xFF), char(stored >> 8), '\0'};
    }
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    int exponent2;
    std::frexp(magnitude, &exponent2);
    int e = exponent2 - 1;  // magnitude = 1.f x 2^e
    // The 31 bits after the leading 1, rounded half up; a rounding up to 2^31
    // carries into the exponent.
    double mantissa = std::floor((std::ldexp(magnitude, -e) - 1) * 2147483648.0 + 0.5);
    if (mantissa >= 2147483648.0) {
        mantissa = 0;
        ++e;
    }
    if (e < -128)
        return std::string(spectrumnumbersize, '\0');
    if (e > 126)
        return {};
    const uint32_t m = uint32_t(mantissa);
    return {char(e + 129), char((negative ? 0x80 : 0) | ((m >> 24) & 0x7F)), char((m >> 16) & 0xFF),
            char((m >> 8) & 0xFF), char(m & 0xFF)};
}

double decodespectrumfloat(std::string_view bytes, int& kind)
{
    if (bytes.size() < spectrumnumbersize) {
        kind = nk_none;
        return 0;
    }
    uint8_t b[spectrumnumbersize];
    for (size_t i = 0; i < spectrumnumbersize; ++i)
        b[i] = uint8_t(bytes[i]);
    if (b[0] == 0 && b[4] == 0) {
        kind = nk_integer;
        const int32_t stored = b[2] + 256 * b[3];
        if (b[1] == 0)
            return stored;
        if (b[1] == 0xFF)
            return stored - 65536;
        return 0;
    }
    kind = nk_float;
    const uint32_t mantissa = (uint32_t(b[1] | 0x80) << 24) | (uint32_t(b[2]) << 16) |
                              (uint32_t(b[3]) << 8) | b[4];
    const double magnitude = std::ldexp(double(mantissa), int(b[0]) - 128 - 32);
    return (b[1] & 0x80) ? -magnitude : magnitude;
}

double readspectrumnumber(TByteReader& reader, int& kind)
{
    std::string_view bytes;
    if (!reader.view(spectrumnumbersize, bytes)) {
        kind = nk_none;
        return 0;
    }
    return decodespectrumfloat(bytes, kind);
}

double takespectrumnumber(std::string& bytes, int& kind)
{
    const double value = decodespectrumfloat(bytes, kind);
    if (kind != nk_none)
        bytes.erase(0, spectrumnumbersize);
    return value;
}

std::string spectrumnumbertext(double value, int kind)
{
    switch (kind) {
    case nk_integer: return std::to_string(int32_t(value));
    case nk_float: break;
    default: return {};
    }
    // The fewest significant digits that give the same five bytes again:
    // a listing read back is the same number, and a value typed as 1E-38
    // lists as 1E-38 (the ten digits of the general format would show
    // 9.999999999E-39, and for some mantissas not be enough).
    const std::string bytes = encodespectrumfloat(value);
    std::string text;
    for (int digits = 1; digits <= mostdigits; ++digits) {
        text = formatgeneral(value, digits);
        double back;
        const size_t sign = text[0] == '-';
        if (numberliteralvalue(std::string_view(text).substr(sign), back) &&
            encodespectrumfloat(sign ? -back : back) == bytes)
            break;
    }
    return text;
}

std::string numbertotext(TByteReader& reader)
{
    int kind;
    const double value = readspectrumnumber(reader, kind);
    return spectrumnumbertext(value, kind);
}

size_t scannumberliteral(std::string_view text, size_t position)
{
    bool point = false, exponent = false;
    size_t i = position;
    while (i < text.size()) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++i;
        } else if (c == '.' && !point && !exponent) {
            point = true;
            ++i;
        } else if ((c == 'E' || c == 'e') && !exponent) {
            exponent = true;
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-'))
                ++i;
        } else {
            break;
        }
    }
    return i;
}

bool numberliteralvalue(std::string_view literal, double& value)
{
    const size_t e = literal.find_first_of("Ee");
    if (e != std::string_view::npos && e + 1 >= literal.size())
        return false;
    const char* end = literal.data() + literal.size();
    const auto r = std::from_chars(literal.data(), end, value, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == end;
}

bool numbertexttobytes(std::string& text, std::string& bytes, bool allowminus)
{
    bytes.clear();
    size_t start = 0;
    const bool negative = allowminus && !text.empty() && text.front() == '-';
    if (negative)
        start = 1;
    const size_t end = scannumberliteral(text, start);
    const std::string literal = text.substr(start, end - start);
    text.erase(0, end);
    double value;
    if (literal.empty() || !numberliteralvalue(literal, value))
        return false;
    bytes = encodespectrumfloat(negative ? -value : value);
    return !bytes.empty();
}
