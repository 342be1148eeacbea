// Lexing of assembler source text. splitsourceline cuts a plain text line (of
// a source file, an INCLUDE file or the ROM labels file) into label, statement
// text and comment, carrying an open block comment from one line to the next.
// The masking routines hide characters that must not be taken as separators
// (inside quotes, brackets, or the ":" of ":="), so that a search for ":" or
// "," finds only the real ones; the statement and parameter splitters and the
// small scanners built on them serve the statement code and the DEFINE
// expansion alike. Positions are counted from 1, 0 meaning none, as in the
// field routines.
#pragma once

#include "common/utility.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What splitsourceline carries from one line of a file to the next; start
// with a fresh one for the first line.
struct Tlinestate {
    bool blockcomment = false; // the line ended inside "/* ..."
    uint8_t position = 0;      // 0 at the label position, 1 in the statement part
};

// Splits one line; the three texts are emptied first. True when the line gave
// a label, a statement text or a comment.
bool splitsourceline(std::string_view line, std::string& label, std::string& statement, bool& blockcomment,
                     uint8_t& positionstate, std::string& comment);
inline bool splitsourceline(std::string_view line, std::string& label, std::string& statement, Tlinestate& state,
                            std::string& comment)
{
    return splitsourceline(line, label, statement, state.blockcomment, state.position, comment);
}

// Every ":" directly followed by "=" becomes code 0.
std::string maskassignments(const std::string& text);
// The position of the ")" or "}" closing the "(" or "{" at position (from 1),
// counting only brackets of that pair and ignoring quotes; 0 when none.
size_t findclosingbracket(const std::string& text, size_t position);
// Every character strictly inside a pair of quotes or of "(" ")" / "{" "}"
// becomes code 0; the quotes and brackets stay.
std::string maskgroups(const std::string& text);

// ":"-separated statements of a line, outside string literals and ":=";
// 0 for an empty line. getstatementtext gives statement n (from 1) trimmed,
// empty when there is none.
int countstatements(std::string_view line);
std::string getstatementtext(const std::string& line, int n);
// All statements of a line in order (countstatements of them), split in one pass.
std::vector<std::string> getstatementtexts(const std::string& line);
// ","-separated parameters outside string literals and (...) / {...} groups;
// 0 for an empty text. getparameter gives parameter n (from 1) trimmed.
int countparameters(const std::string& text);
std::string getparameter(const std::string& text, int n);

// The run of letters, digits and "_" starting at position (from 1).
std::string readidentifierat(const std::string& text, size_t position);
// The run of digits starting at position (from 1).
std::string readdigitsat(const std::string& text, size_t position);
// At least two characters, starting with first and ending with last.
bool isenclosed(const std::string& text, char first, char last);

// Inline: the DEFINE expansion asks them for every character of a statement.
// One look-up a character: 1 for a character that may begin a name (a
// letter or "_"), 2 for a digit, 0 for the rest.
inline constexpr struct Tnamecharacters {
    uint8_t kind[256] = {};
    constexpr Tnamecharacters()
    {
        for (int c = 'A'; c <= 'Z'; ++c)
            kind[c] = kind[c + 32] = 1;
        kind[static_cast<unsigned char>('_')] = 1;
        for (int c = '0'; c <= '9'; ++c)
            kind[c] = 2;
    }
} namecharacters;
inline bool isidentifierstart(char c)
{
    return namecharacters.kind[static_cast<unsigned char>(c)] == 1;
}
inline bool isidentifierchar(char c)
{
    return namecharacters.kind[static_cast<unsigned char>(c)] != 0;
}
inline bool isdigitchar(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the character at text[i] opens a quoted run: a double quote, or an
// apostrophe other than the prime of AF' (right after the register name AF,
// any case, that is no end of a longer name), as most sources write the
// operand of EX AF,AF'. Every scan of source text that steps over quoted
// runs asks here.
inline bool opensquote(std::string_view text, size_t i)
{
    const char c = text[i];
    if (c != '\'')
        return c == '"';
    if (i < 2 || (text[i - 2] | 0x20) != 'a' || (text[i - 1] | 0x20) != 'f')
        return true;
    return i >= 3 && isidentifierchar(text[i - 3]);
}
// The text with every quoted run's inside set to code 0 (an unclosed quote
// stays as it is), the length kept; the source-text form of blankquotedtext.
std::string blanksourcequotes(std::string_view text);
// The prime of AF' written as an apostrophe becomes the acute accent (B4h)
// that the encoder's register names know, outside quoted runs.
void primestoacute(std::string& text);
// The run of letters, digits and "_" from position from (counted from 0) on,
// a view into the text; empty when there is none.
inline std::string_view identifierrun(std::string_view text, size_t from)
{
    from = std::min(from, text.size());
    size_t end = from;
    while (end < text.size() && isidentifierchar(text[end]))
        ++end;
    return text.substr(from, end - from);
}

// The lengths (a bit each, 31 for longer) of a set of names by a slot of
// their first and last characters: a word of a shape no name has is none of
// them, found without a look-up. A name that went leaves its shape behind.
class Tnameshapes {
public:
    explicit Tnameshapes(bool fold) : fold_(fold) {}
    void note(std::string_view name)
    {
        if (!name.empty())
            bits_[slot(name)] |= bit(name);
    }
    bool may(std::string_view name) const { return name.empty() || (bits_[slot(name)] & bit(name)) != 0; }
    void clear() { bits_.fill(0); }

private:
    size_t slot(std::string_view name) const
    {
        auto code = [this](char c) { return static_cast<unsigned char>(fold_ ? lowcasechar(c) : c); };
        return (code(name.front()) * 7u + code(name.back())) & 63u;
    }
    static uint32_t bit(std::string_view name) { return 1u << (name.size() < 31 ? name.size() : 31); }
    std::array<uint32_t, 64> bits_{};
    bool fold_;
};
