// Spectrum BASIC keyword tables and the sorted keyword list.
#include "formats/basic/basickeywords.h"

#include <algorithm>
#include <vector>

// The ZX Spectrum character set, codes 165..255.
const std::array<std::string_view, 91> basickeywords = {
    "RND",       "INKEY$",  "PI",      "FN ",      "POINT ",  "SCREEN$ ", "ATTR ",   "AT ",
    "TAB ",      "VAL$ ",   "CODE ",   "VAL ",     "LEN ",    "SIN ",     "COS ",    "TAN ",
    "ASN ",      "ACS ",    "ATN ",    "LN ",      "EXP ",    "INT ",     "SQR ",    "SGN ",
    "ABS ",      "PEEK ",   "IN ",     "USR ",     "STR$ ",   "CHR$ ",    "NOT ",    "BIN ",
    "OR ",       "AND ",    "<=",      ">=",       "<>",      "LINE ",    "THEN ",   "TO ",
    "STEP ",     "DEF FN ", "CAT ",    "FORMAT ",  "MOVE ",   "ERASE ",   "OPEN #",  "CLOSE #",
    "MERGE ",    "VERIFY ", "BEEP ",   "CIRCLE ",  "INK ",    "PAPER ",   "FLASH ",  "BRIGHT ",
    "INVERSE ",  "OVER ",   "OUT ",    "LPRINT ",  "LLIST ",  "STOP ",    "READ ",   "DATA ",
    "RESTORE ",  "NEW ",    "BORDER ", "CONTINUE ", "DIM ",   "REM ",     "FOR ",    "GO TO ",
    "GO SUB ",   "INPUT ",  "LOAD ",   "LIST ",    "LET ",    "PAUSE ",   "NEXT ",   "POKE ",
    "PRINT ",    "PLOT ",   "RUN ",    "SAVE ",    "RANDOMIZE ", "IF ",   "CLS ",    "DRAW ",
    "CLEAR ",    "RETURN ", "COPY ",
};

const std::array<std::string_view, 2> basic128keywords = {"SPECTRUM ", "PLAY "};

const std::array<std::string_view, 37> betabasickeywords = {
    "KEYWORDS ", "DEF PROC ", "PROC ",    "END PROC ", "RENUM ",   "WINDOW ", "AUTO ",
    "DELETE ",   "REF ",      "JOIN ",    "EDIT ",     "KEYIN ",   "LOCAL ",  "DEFAULT ",
    "DEF KEY ",  "CSIZE ",    "ALTER ",   "BLANK ",    "CLOCK ",   "DO ",     "ELSE ",
    "FILL ",     "GET ",      "BLANK ",   "EXIT IF ",  "WHILE ",   "UNTIL ",  "LOOP ",
    "SORT ",     "ON ERROR ", "ON ",      "DPOKE ",    "POP ",     "ROLL ",   "SCROLL ",
    "TRACE ",    "USING ",
};

const std::array<Tbetafunction, 17> betabasicfunctions = {{
    {'A', "AND("},   {'C', "COSE("},    {'D', "DEC("},    {'E', "EOF("},     {'F', "FILLED("},
    {'I', "INSTRING("}, {'L', "LENGTH("}, {'M', "MEM("},   {'N', "NUMBER("},  {'O', "OR("},
    {'P', "DPEEK("}, {'R', "RNDM("},    {'S', "SINE("},   {'T', "ITEM("},    {'U', "INARRAY("},
    {'V', "MOD("},   {'X', "XOR("},
}};

const std::array<Tbetafunction, 9> betabasicstrfunctions = {{
    {'B', "BIN$"}, {'C', "CHAR$"}, {'H', "HEX$"}, {'K', "SCRN$"}, {'M', "MEMORY$"},
    {'S', "STRING$"}, {'T', "TIME$"}, {'U', "USING$"}, {'Z', "SHIFT$"},
}};

const std::array<Tbetafunction, 12> betabasicstrfunctions4 = {{
    {'B', "BIN$"}, {'C', "CHAR$"}, {'F', "FP$"}, {'H', "HEX$"}, {'K', "SCRN$"}, {'M', "MEMORY$"},
    {'S', "STRING$"}, {'T', "TIME$"}, {'U', "USING$"}, {'X', "MDP$"}, {'Y', "CAT$"},
    {'Z', "SHIFT$"},
}};

const std::array<std::string_view, 16> blockgraphicscodes = {
    "  ", " '", "' ", "''", " .", " :", "'.", "':",
    ". ", ".'", ": ", ":'", "..", ".:", ":.", "::",
};

namespace {

// The three sets of spaced tokens as 256-bit masks: 48K, 128K, Beta BASIC.
using Ttokenset = std::array<uint64_t, 4>;

constexpr Ttokenset maketokenset(std::initializer_list<std::pair<int, int>> ranges)
{
    Ttokenset set{};
    for (const auto& [first, last] : ranges)
        for (int c = first; c <= last; ++c)
            set[size_t(c / 64)] |= uint64_t(1) << (c % 64);
    return set;
}

constexpr std::array<Ttokenset, 3> spacedtokens = {
    maketokenset({{197, 198}, {202, 255}}),
    maketokenset({{163, 164}, {197, 198}, {202, 255}}),
    maketokenset({{128, 144}, {146, 150}, {152, 164}, {197, 198}, {202, 255}}),
};

// Every spelling of a keyword with and without the blanks between its words
// and after it: the text split at its blanks gives k gaps, and each of the
// 2^k combinations is one variant (bit i set: gap i + 1 has its blank).
void addkeywordvariants(TStringList& list, uint8_t flag, uint8_t code, std::string_view text)
{
    std::vector<std::string_view> words;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == ' ') {
            words.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    const size_t gaps = words.size() - 1;
    for (uint32_t combination = 0; combination < (uint32_t(1) << gaps); ++combination) {
        std::string entry{char(flag), char(code)};
        entry += words[0];
        for (size_t i = 0; i < gaps; ++i) {
            if (combination & (uint32_t(1) << i))
                entry += ' ';
            entry += words[i + 1];
        }
        if (entry.size() > 2)
            list.push_back(std::move(entry));
    }
}

// Longer texts first; equal lengths in descending byte order; equal texts
// by descending code, so that BLANK gives 151 rather than 145.
bool comparekeywords(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return a.size() > b.size();
    const std::string_view ta = std::string_view(a).substr(2), tb = std::string_view(b).substr(2);
    if (ta != tb)
        return ta > tb;  // std::string_view compares bytes as unsigned char
    return uint8_t(a[1]) > uint8_t(b[1]);
}

TStringList buildkeywordlist()
{
    TStringList list;
    for (size_t i = 0; i < basickeywords.size(); ++i)
        addkeywordvariants(list, kf_basic48, uint8_t(firstbasic48token + i), basickeywords[i]);
    for (size_t i = 0; i < basic128keywords.size(); ++i)
        addkeywordvariants(list, kf_basic128, uint8_t(firstbasic128token + i), basic128keywords[i]);
    for (size_t i = 0; i < betabasickeywords.size(); ++i)
        addkeywordvariants(list, kf_betabasic, uint8_t(firstbetabasictoken + i), betabasickeywords[i]);
    // Beta BASIC text that already holds the ON token followed by ERROR.
    addkeywordvariants(list, kf_betabasic, 157, std::string(1, char(ontoken)) + "ERROR ");
    for (uint8_t flag : {kf_betabasic, kf_betabasic128})
        for (const Tbetafunction& f : betabasicfunctions) {
            std::string name(f.name);
            name.insert(name.size() - 1, 1, ' ');
            addkeywordvariants(list, flag, uint8_t(lowcasechar(f.letter)), name);
        }
    for (const Tbetafunction& f : betabasicstrfunctions)
        addkeywordvariants(list, kf_betabasic, uint8_t(f.letter), std::string(f.name) + " ");
    for (const Tbetafunction& f : betabasicstrfunctions4)
        addkeywordvariants(list, kf_betabasic128, uint8_t(f.letter), std::string(f.name) + " ");
    std::stable_sort(list.begin(), list.end(), comparekeywords);
    return list;
}

bool flagfits(uint8_t flag, int dialect)
{
    switch (dialect) {
    case dl_basic48: return flag == kf_basic48;
    case dl_basic128: return flag == kf_basic48 || flag == kf_basic128;
    case dl_betabasic: return flag == kf_basic48 || flag == kf_betabasic;
    case dl_betabasic128: return flag >= kf_basic48 && flag <= kf_betabasic128;
    default: return false;
    }
}

// The entries of the keyword list by the upper-case form of their first
// byte, each bucket in the list's order: a search looks at the few entries
// that can match instead of walking the whole list.
struct Tkeywordindex {
    std::array<std::vector<uint16_t>, 256> buckets;
    Tkeywordindex()
    {
        for (size_t i = 0; i < keywordlist.size(); ++i)
            if (keywordlist[i].size() > 2)
                buckets[uint8_t(upcasechar(keywordlist[i][2]))].push_back(uint16_t(i));
    }
};

const Tkeywordindex& keywordindex()
{
    static const Tkeywordindex index;
    return index;
}

// The index of the matching entry, -1 when none matches.
int matchkeyword(std::string_view text, size_t position, int dialect)
{
    if (position >= text.size() || dialect < dl_basic48 || dialect > dl_betabasic128)
        return -1;
    for (uint16_t n : keywordindex().buckets[uint8_t(upcasechar(text[position]))]) {
        const std::string& entry = keywordlist[n];
        if (!flagfits(uint8_t(entry[0]), dialect))
            continue;
        const std::string_view variant = std::string_view(entry).substr(2);
        if (variant.size() > text.size() - position)
            continue;
        bool same = true;
        for (size_t i = 0; same && i < variant.size(); ++i)
            same = upcasechar(variant[i]) == upcasechar(text[position + i]);
        if (!same)
            continue;
        const size_t end = position + variant.size();
        if (isasciiletter(uint8_t(variant.back())) && end < text.size() &&
            isasciiletter(uint8_t(text[end])))
            continue;
        return int(n);
    }
    return -1;
}

}  // namespace

const TStringList keywordlist = buildkeywordlist();

bool isspacedtoken(int dialect, uint8_t code)
{
    size_t set;
    switch (dialect) {
    case dl_basic48: set = 0; break;
    case dl_basic128: set = 1; break;
    case dl_betabasic:
    case dl_betabasic128: set = 2; break;
    default: return false;
    }
    return (spacedtokens[set][code / 64] >> (code % 64)) & 1;
}

int blockgraphicofcode(char left, char right)
{
    for (size_t i = 0; i < blockgraphicscodes.size(); ++i)
        if (blockgraphicscodes[i][0] == left && blockgraphicscodes[i][1] == right)
            return firstblockgraphic + int(i);
    return -1;
}

std::string_view keywordtext(uint8_t code, int dialect)
{
    if (code >= firstbasic48token && dialect >= dl_basic48 && dialect <= dl_betabasic128)
        return basickeywords[code - firstbasic48token];
    if (code >= firstbasic128token && code < firstbasic48token && dialect == dl_basic128)
        return basic128keywords[code - firstbasic128token];
    if (code >= firstbetabasictoken && code < firstbasic48token &&
        (dialect == dl_betabasic || dialect == dl_betabasic128))
        return betabasickeywords[code - firstbetabasictoken];
    return {};
}

size_t keywordtokenat(std::string_view text, size_t position, int dialect, std::string& tokentext)
{
    tokentext.clear();
    const int n = matchkeyword(text, position, dialect);
    if (n < 0)
        return 0;
    const std::string& entry = keywordlist[size_t(n)];
    const uint8_t code = uint8_t(entry[1]);
    if (code >= 128) {
        tokentext.assign(1, char(code));
    } else {
        // A Beta BASIC function: FN, its letter, and "(" for the numeric
        // functions (lower-case letters) or "$" for the string functions.
        tokentext = {char(fntoken), char(code), code >= 'a' ? '(' : '$'};
    }
    return entry.size() - 2;
}

bool findkeywordat(std::string& text, size_t position, int dialect, int& tokenlength, bool replace,
                   std::string& tokentext)
{
    const size_t matched = keywordtokenat(text, position, dialect, tokentext);
    tokenlength = int(tokentext.size());
    if (matched == 0)
        return false;
    if (replace)
        text.replace(position, matched, tokentext);
    return true;
}

bool iskeywordat(std::string_view text, size_t position, int dialect)
{
    return matchkeyword(text, position, dialect) >= 0;
}
