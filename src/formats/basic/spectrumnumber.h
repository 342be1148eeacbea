// The Spectrum ROM's five-byte numbers, as a BASIC program holds them after
// every number in its text and the variables area holds every numeric value.
// Whole numbers from -65535 to 65535 take the small integer form (0, a sign
// byte 0 or 255, the value's low and high byte, 0); every other value the
// floating form (exponent byte e + 128 for a value 0.1mmm x 2^e, then the
// 32-bit mantissa, most significant byte first, whose always-set top bit
// holds the sign). Also the number literals of BASIC text and their values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TByteReader;

enum Tnumberkind : int {
    nk_none = 0,     // fewer than five bytes
    nk_integer = 1,  // the small integer form
    nk_float = 2,    // the floating form
};

constexpr size_t spectrumnumbersize = 5;
constexpr int32_t smallintegerlimit = 65535;

// The five bytes of a value; empty when its magnitude is too big for the
// floating form (2^127 and above after rounding). A magnitude too small for
// it (below 2^-129) becomes 0, as the ROM's arithmetic makes it.
std::string encodespectrumfloat(double value);
// The value of five bytes (nk_none and 0 for fewer).
double decodespectrumfloat(std::string_view bytes, int& kind);
// Reads five bytes; nk_none and 0 (nothing taken) when fewer remain.
double readspectrumnumber(TByteReader& reader, int& kind);
// Takes five bytes from the front of bytes; nk_none when it holds fewer.
double takespectrumnumber(std::string& bytes, int& kind);

// The text of a number: the small integer form as a plain whole number, the
// floating form in the general format with "." and the fewest significant
// digits that give the same five bytes back; empty for nk_none.
std::string spectrumnumbertext(double value, int kind);
// The text of the five bytes at the reader's position (taken).
std::string numbertotext(TByteReader& reader);

// The end of the number literal that starts at position: digits, one ".",
// one "E" or "e" with a "+" or "-" right after it, no "." after the "E".
size_t scannumberliteral(std::string_view text, size_t position);
// The value of a literal; false when an "E" has neither sign nor digit after
// it or the text is not a number.
bool numberliteralvalue(std::string_view literal, double& value);

// Takes a number literal (with allowminus, after an optional "-") from the
// front of text and gives its five bytes; the first character that belongs
// to no literal stays. False when the literal is invalid or out of range.
bool numbertexttobytes(std::string& text, std::string& bytes, bool allowminus);
