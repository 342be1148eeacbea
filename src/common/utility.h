// The shared toolbox of the program: separated-field texts (fields numbered
// from 1, any byte as separator), joining and splitting of string lists,
// fixed-width texts, integer texts read with a default, hexadecimal and binary
// number texts, identifier forms, path texts, and the three text forms in
// which a byte string is shown and typed (hexadecimal pairs, decimal numbers,
// quoted text). Texts are std::string holding bytes (Windows-1252 where they
// are text); the character with code 0 is an ordinary character except where
// a routine says otherwise. Everything here is locale-free and never throws
// on bad input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using TStringList = std::vector<std::string>;

struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TPoint&) const = default;
};
using TPointArray = std::vector<TPoint>;

// ---- Separated fields -------------------------------------------------------

// 0 for an empty text, else the number of separators + 1.
int getfieldcount(std::string_view text, char sep);
// Field n (from 1); empty when n is out of range or the field is empty.
std::string getfield(std::string_view text, int n, char sep);
// The same as a view into the text, for reading a field without a copy.
std::string_view getfieldview(std::string_view text, int n, char sep);
// Position (from 1) and length of field n; both 0 when n is out of range. An
// empty field gives the position where it would begin and length 0.
void getfieldposition(std::string_view text, int n, char sep, int& position, int& length);
int getfieldlength(std::string_view text, int n, char sep);
// Replaces field n by value (which may hold separators); false and the text
// unchanged when n is out of range, so it never adds a field.
bool setfield(std::string& text, int n, char sep, std::string_view value);
std::string replacefield(std::string_view text, int n, char sep, std::string_view value);
// The number of the first field equal to value (exactly, or ignoring the case
// of A-Z); n is written only when found.
bool findfield(std::string_view text, std::string_view value, int& n, bool casesensitive, char sep);

// ---- Lists and texts --------------------------------------------------------

std::string joinstrings(const TStringList& list, std::string_view separator);
std::string joinstringswithchar(const TStringList& list, char separator);
size_t getjoinedlength(const TStringList& list, size_t separatorlength);
// Clears the list and adds the fields of the text, which is read as far as its
// end or its first character with code 0. Every separator ends the item before
// it (even an empty one); the piece after the last separator is added only
// when it is not empty.
void splitstrings(TStringList& list, std::string_view text, char sep);
TStringList splitstrings(std::string_view text, char sep);
// The same with CR (taken with one LF that directly follows it) as the line
// end; an LF alone stays inside the line. For text files see common/cp1252.h.
void splitlines(TStringList& list, std::string_view text);
TStringList splitlines(std::string_view text);

// Alignment of fitstring: fit_left fills on the right, fit_right on the left,
// fit_centre on both sides (any value other than 1 and 2 acts as fit_left).
enum Tfitalignment { fit_left = 0, fit_right = 1, fit_centre = 2 };
// Cuts the text to width characters or fills it to width with fill.
void fitstring(std::string& text, int width, char fill, int alignment);
std::string fittedstring(std::string_view text, int width, char fill, int alignment);

// A copy in which every character strictly between a matching pair of double
// quotes or apostrophes becomes code 0 (same length, so positions found in it
// are valid in the text); with uppercaseflag, a-z are then upper-cased.
std::string blankquotedtext(std::string_view text, bool uppercaseflag);
// Reduces every run of c to one, then takes one c off each end.
void collapsechar(std::string& text, char c);
// Position (from 1) of the last occurrence of sub in text; 0 when none.
int lastpos(std::string_view sub, std::string_view text);
// A blank becomes "_", 0-9, A-Z and a-z stay, everything else is dropped.
std::string makeidentifier(std::string_view text);

// ASCII-only case folding and comparison; bytes 128-255 are left alone.
std::string uppercase(std::string_view text);
std::string lowercase(std::string_view text);
bool sametext(std::string_view a, std::string_view b);
// Inline: the assembler folds the letters of every name it looks up.
inline char upcasechar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
// The upper-case hexadecimal digit of each value 0..15.
inline constexpr char hexdigitchars[] = "0123456789ABCDEF";
// Writes a number in decimal at p, a minus sign first for a negative one,
// and answers the end; p needs room for 20 characters. Inline: a record is
// made and listed with several numbers, mostly short ones.
inline char* writedecimal(char* p, int64_t value)
{
    uint64_t magnitude = uint64_t(value);
    if (value < 0) {
        *p++ = '-';
        magnitude = 0 - magnitude;
    }
    char digits[20];
    char* d = digits + sizeof digits;
    do {
        *--d = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (d < digits + sizeof digits)
        *p++ = *d++;
    return p;
}
// The value of a hexadecimal digit of either case; -1 for any other character.
// Inline: the calculator asks it for every character of every number.
inline int hexdigitvalue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
inline char lowcasechar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// Takes blanks and control characters (codes 0..32) off the ends.
std::string trim(std::string_view text);
// The same as a view into text, for a caller that needs no copy (inline:
// the assembler trims every statement and operand).
inline std::string_view trimview(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    return text.substr(b, e - b);
}
std::string trimleft(std::string_view text);
std::string trimright(std::string_view text);

// ---- Numbers ----------------------------------------------------------------

// The value of the trimmed text: an optional sign, then decimal digits (within
// the signed 32-bit range) or a prefix "$", "x", "X", "0x", "0X" and up to eight
// significant hexadecimal digits taken as a 32-bit pattern ("$FFFFFFFF" is -1).
// The default for an empty, blank or invalid text.
int32_t texttointeger(std::string_view text, int32_t defaultvalue);
int32_t texttointegervalue(std::string text, int32_t defaultvalue);
// A whole number written as texttointeger reads them (sign, decimal digits,
// or a hexadecimal prefix and digits) that is too large for it, above the
// range or, with negative set, below it; false for every other text.
bool isintegeroutofrange(std::string_view text, bool& negative);
// General format with at most 10 significant digits, the given character as the
// decimal point; scientific ("1.5E20", "1E-6") when more than 10 integer digits
// are needed or the magnitude is below 0.00001. Locale-free.
std::string floattotext(double value, char decimalseparator = '.');
// Hexadecimal digits without prefix, sign or blanks; -1 for any other character
// or more than 16 significant digits; 0 for an empty text.
int64_t hextovalue(std::string_view text);
// Binary digits; -1 for any other character or more than 64 significant
// digits; 0 for an empty text.
int64_t binarytovalue(std::string_view text);
// The value as upper-case hexadecimal digits, at least digits of them.
std::string inttohex(uint64_t value, int digits);

// ---- Path texts ("/" separates folders) -------------------------------------

// The name without its extension: the text from the last "." of the last path
// component; a dot in a folder name or at the start of a name is no extension.
std::string removefileextension(std::string_view filename);
// The path without trailing "/" (a lone "/" stays: it is the root).
std::string removetrailingbackslashes(std::string_view path);
// Shortens a path for display until textwidth(result) <= width: the folders
// after the first "/" are replaced by "..." one by one, and at last the folder
// part is dropped, leaving the name. A trailing "/" is taken off first and put
// back after. textwidth measures a text
// in the font it is shown in (the windows give it from their font metrics).
std::string shortenpath(std::string_view path, const std::function<int(const std::string&)>& textwidth, int width);

// ---- Byte strings as text ---------------------------------------------------

// "01 AB FF"
std::string bytestohexstring(std::string_view bytes);
// "1 171 255"
std::string bytestodecimalstring(std::string_view bytes);
// Runs of printable characters (32..126 but the double quote) in double
// quotes, every other byte as "[n]": "\"Hi\" [13] [34]".
std::string bytestoquotedstring(std::string_view bytes);
// Items separated by blanks, commas or semicolons. An empty item gives a byte 0;
// an item that is not a hexadecimal value of 0..255 is dropped.
std::string hexstringtobytes(std::string_view text);
// Items in the syntax of texttointeger; empty, invalid or out-of-range items
// are dropped.
std::string decimalstringtobytes(std::string_view text);
// Reads the quoted form back: quoted items give their characters, "[n]" of
// 0..255 one byte, anything else its characters unchanged.
std::string quotedstringtobytes(std::string_view text);
