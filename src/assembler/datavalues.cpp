// Range checks and little-endian packing of data values (see datavalues.h).
// Every check works on the token's full 64-bit value, so an integer beyond
// 32 bits is refused rather than cut to its low bits first.
#include "assembler/datavalues.h"

#include "assembler/calculator.h"

#include <cmath>

namespace {

struct Trule {
    int64_t low;   // smallest accepted value
    int64_t high;  // largest accepted value
    int64_t wrap;  // added to a negative value; 0 keeps it as it is
    Tasmerror error;
    size_t maxchars;
};

constexpr Trule byterule{-256, 255, 256, ae_byterange, 1};
constexpr Trule wordrule{-65536, 65535, 65536, ae_wordrange, 2};
constexpr Trule triplerule{-16777216, 16777215, 0, ae_24bitrange, 3};

Tasmerror applyrule(const Trule& rule, int64_t v, int64_t& value)
{
    if (v < rule.low || v > rule.high)
        return rule.error;
    value = (v < 0 && rule.wrap) ? v + rule.wrap : v;
    return ae_ok;
}

// Characters little-endian, first character lowest; minchars..maxchars long.
bool stringvalue(const std::string& text, size_t minchars, size_t maxchars, int64_t& value)
{
    if (text.size() < minchars || text.size() > maxchars)
        return false;
    int64_t v = 0;
    for (size_t i = text.size(); i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(text[i]);
    value = v;
    return true;
}

Tasmerror checktoken(const Trule& rule, const Ttoken& token, int64_t& value)
{
    switch (token.kind()) {
    case tk_integer:
        return applyrule(rule, token.integervalue(), value);
    case tk_float: {
        long double f = token.floatvalue();
        if (!(f >= rule.low && f <= rule.high))
            return rule.error;
        return applyrule(rule, token.getinteger(), value);
    }
    case tk_string: {
        // A one-character string is its code; longer ones up to the width of
        // the value (a byte takes exactly one character).
        size_t minchars = 1;
        if (!stringvalue(token.gettext(), minchars, rule.maxchars, value))
            return rule.error;
        return ae_ok;
    }
    default:
        return ae_calculation;
    }
}

void appendlittleendian(std::string& bytes, uint64_t value, int count)
{
    bytes.clear();
    for (int i = 0; i < count; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

Tasmerror bytevalue(const Ttoken& token, int64_t& value)
{
    return checktoken(byterule, token, value);
}

Tasmerror wordvalue(const Ttoken& token, int64_t& value)
{
    return checktoken(wordrule, token, value);
}

Tasmerror triplevalue(const Ttoken& token, int64_t& value)
{
    return checktoken(triplerule, token, value);
}

Tasmerror dwordvalue(const Ttoken& token, int64_t& value)
{
    switch (token.kind()) {
    case tk_integer:
        value = token.integervalue();
        return ae_ok;
    case tk_float: {
        long double f = token.floatvalue();
        if (!(f >= -4294967296.0L && f <= 4294967295.0L))
            return ae_32bitrange;
        value = static_cast<int64_t>(std::nearbyint(f));
        return ae_ok;
    }
    case tk_string:
        return stringvalue(token.gettext(), 1, 4, value) ? ae_ok : ae_32bitrange;
    default:
        return ae_calculation;
    }
}

Tasmerror bytetostring(int64_t value, std::string& bytes)
{
    int64_t v = 0;
    Tasmerror err = applyrule(byterule, value, v);
    if (!err)
        appendlittleendian(bytes, static_cast<uint64_t>(v), 1);
    return err;
}

Tasmerror wordtobytes(int64_t value, std::string& bytes)
{
    int64_t v = 0;
    Tasmerror err = applyrule(wordrule, value, v);
    if (!err)
        appendlittleendian(bytes, static_cast<uint64_t>(v), 2);
    return err;
}

Tasmerror tripletobytes(int64_t value, std::string& bytes)
{
    int64_t v = 0;
    Tasmerror err = applyrule(triplerule, value, v);
    if (!err)
        appendlittleendian(bytes, static_cast<uint64_t>(v), 3);
    return err;
}

Tasmerror dwordtobytes(long double value, std::string& bytes)
{
    if (!(value >= -4294967296.0L && value <= 4294967295.0L))
        return ae_32bitrange;
    appendlittleendian(bytes, static_cast<uint64_t>(static_cast<int64_t>(std::nearbyint(value))), 4);
    return ae_ok;
}
