// The BASIC program lister: the tokenised bytes of a Spectrum BASIC program
// back as text lines, one per program line or one per statement, in the
// dialects of basickeywords.h. Characters text cannot hold as they are are
// written in one of three escape styles (as they are, in brackets, or with
// the backslash escapes that BASIC text files use); a parallel line of
// attributes per text line gives the Spectrum colours or syntax classes for a
// coloured display.
#pragma once

#include "common/utility.h"

#include <cstdint>
#include <string>
#include <string_view>

class TByteReader;

enum escapestyle : int {
    es_none = 0,       // characters as they are
    es_brackets = 1,   // "[123]", "[A]", "[:.]", "£", "©"
    es_backslash = 2,  // "\#123", "\a", "\:.", "\`", "\*", "\{i2}"
};

enum Tcolourmode : int {
    cm_none = 0,      // every attribute 0
    cm_spectrum = 1,  // the Spectrum attribute the colour codes set
    cm_syntax = 2,    // the syntax flags below
};

// Flags of the syntax attribute.
enum Tsyntaxflag : uint8_t {
    sy_rem = 1,
    sy_keyword = 2,
    sy_string = 4,
    sy_number = 8,
    sy_name = 16,
    sy_graphic = 32,
    sy_charcode = 64,
};

struct Tbasiclistoptions {
    int dialect = 1;
    int colourmode = cm_none;
    bool everyline = true;   // off: empty lines and lines that begin with REM are left out
    bool split = false;      // every ":" outside strings and REM text starts a text line
    bool indent = false;     // with split: statements indented by loop and condition depth
    bool linezero = true;    // off: lines numbered 0 are left out
    int indentwidth = 0;
    int escape = es_none;
};

// One program line: number, the bytes after the four-byte head (its final
// 13 included).
struct Tbasicline {
    int number = 0;
    std::string_view bytes;
};
// The next program line; false when fewer than four bytes remain or the
// stated length runs past the end (nothing is taken then).
bool readbasicline(TByteReader& reader, Tbasicline& line);

// Lists the program from its start; either list may be absent. Stops at the
// first incomplete line.
void listbasicprogram(std::string_view program, TStringList* lines, TStringList* attributes,
                      const Tbasiclistoptions& options);

// The text of one program byte in a dialect: a character, a keyword, or in
// plain text " CHR$ " and the code. statementstart tells 164 in Beta BASIC
// apart (PLAY at the start of a statement, USING elsewhere); a keyword sets
// it after THEN (and Beta BASIC's ELSE) and clears it after any other.
std::string tokentotext(uint8_t code, int dialect, bool& statementstart);
// The name of a Beta BASIC FN call (FN, letter, "(" or "$"); "FN " with the
// letter and follower for a letter without a function; empty outside
// dialects 3 and 4.
std::string fnfunctiontotext(char letter, char follower, int dialect);
// A character written as its code: itself, "[7]" or "\#007".
std::string formatcharcode(uint8_t code, int style);
// "\#" and the code in three digits.
std::string charcodeescape(uint8_t code);
