// The keywords of Spectrum BASIC in its five dialects: the 48K token set
// (165..255, from the published ZX Spectrum character set), the two tokens
// the 128K editor adds (163 SPECTRUM, 164 PLAY), Beta BASIC's keywords
// 128..164 and its FN functions, the block-graphics drawings, and the sorted
// keyword list the tokeniser searches. The tokeniser (basictokeniser.h) and
// the lister (basiclister.h) share these tables.
#pragma once

#include "common/utility.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum basicdialect : int {
    dl_plaintext = 0,
    dl_basic48 = 1,
    dl_basic128 = 2,
    dl_betabasic = 3,
    dl_betabasic128 = 4,
};
constexpr int basicdialectcount = 5;

// The FN token that Beta BASIC's functions are called through.
constexpr uint8_t fntoken = 168;
constexpr uint8_t bintoken = 196;
constexpr uint8_t deffntoken = 206;
constexpr uint8_t remtoken = 234;
constexpr uint8_t ontoken = 158;
// The hidden number that follows a number in program text: the marker and
// the value's five bytes.
constexpr uint8_t numbermarker = 14;
constexpr int hiddennumbersize = 6;
// The prefix the BASIC text reader puts before a byte the tokeniser must copy
// as it stands.
constexpr uint8_t literalprefix = 15;

// Tokens 165..255 of the 48K ROM, each text ending in one blank except RND,
// INKEY$, PI, <=, >=, <>, OPEN # and CLOSE #.
constexpr int firstbasic48token = 165;
extern const std::array<std::string_view, 91> basickeywords;
// 163 SPECTRUM and 164 PLAY of the 128K editor.
constexpr int firstbasic128token = 163;
extern const std::array<std::string_view, 2> basic128keywords;
// Beta BASIC's keywords 128..164 (145 and 151 are both BLANK).
constexpr int firstbetabasictoken = 128;
extern const std::array<std::string_view, 37> betabasickeywords;

// A Beta BASIC function: FN, its letter and "(" (numeric functions) or "$"
// (string functions).
struct Tbetafunction {
    char letter;
    std::string_view name;
};
extern const std::array<Tbetafunction, 17> betabasicfunctions;
extern const std::array<Tbetafunction, 9> betabasicstrfunctions;
extern const std::array<Tbetafunction, 12> betabasicstrfunctions4;

// The two-character drawings of the block graphics 128..143: the left and
// the right column, each " ", "'", ".", or ":".
extern const std::array<std::string_view, 16> blockgraphicscodes;
constexpr int firstblockgraphic = 128;
constexpr int firstudg = 144;
constexpr int lastudg = 164;

// Tokens listed with a blank in front (unless one is there already).
bool isspacedtoken(int dialect, uint8_t code);
// The block graphic of a drawing, -1 when the two characters draw none.
int blockgraphicofcode(char left, char right);

// The keyword text of a token in a dialect's own table (48K and 128K for
// 163..255, Beta BASIC for 128..164 in dialects 3 and 4); empty when the
// dialect has no keyword of that code.
std::string_view keywordtext(uint8_t code, int dialect);

// One entry a variant: dialect flag (1 48K, 2 128K, 3 Beta BASIC, 4 Beta
// BASIC with 128K keywords only), the code (a token, or a Beta BASIC
// function's letter), then the text. Sorted longest first, equal lengths in
// descending byte order. Built once, read only afterwards.
extern const TStringList keywordlist;
enum Tkeywordflag : uint8_t { kf_basic48 = 1, kf_basic128 = 2, kf_betabasic = 3, kf_betabasic128 = 4 };

// Finds the keyword at a position of the text (from 0) in a dialect: the
// longest variant that matches without regard to case, which is not directly
// followed by a letter when it ends in one. tokenlength is the length of its
// token text (1, or 3 for a Beta BASIC function). With replace, the matched
// characters are replaced by the token text.
bool findkeywordat(std::string& text, size_t position, int dialect, int& tokenlength, bool replace,
                   std::string& tokentext);
// The same on text that is not changed: the number of characters the keyword
// takes in the text (0 when there is none), its token text in tokentext.
size_t keywordtokenat(std::string_view text, size_t position, int dialect, std::string& tokentext);
// The same without replacing, on text that is not changed.
bool iskeywordat(std::string_view text, size_t position, int dialect);

inline bool isasciiletter(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool isasciidigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}
