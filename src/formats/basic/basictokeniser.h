// The BASIC tokeniser: lines of program text become the program lines a
// Spectrum keeps in memory and on tape (line number big-endian, length
// little-endian, the statement bytes, 13), keywords replaced by their tokens
// and every number followed by its hidden five-byte form. Works in the
// dialects of basickeywords.h; a first pass over each text line replaces the
// keywords, a second one builds the line's bytes.
#pragma once

#include "common/utility.h"

#include <cstdint>
#include <string>
#include <string_view>

class TMemoryStream;

// Result codes; code n shows tokeniseresultmessages[n] (a template with the
// values the failing line gives).
enum Ttokeniseresult : int {
    bt_ok = 0,
    bt_linetoolong = 1,    // line number, length
    bt_linenumber = 2,     // line number
    bt_nolinenumber = 3,   // text line (from 1)
    bt_numbertoobig = 4,   // number text, line number
};
extern const std::string_view tokeniseresultmessages[5];

// The longest program line the editor can hold, its final 13 included.
constexpr int maxbasiclinelength = 48152;
constexpr int maxbasiclinenumber = 9999;
constexpr uint8_t lineend = 13;

// How far one byte of program text reaches: 6 for a hidden number, 2 for a
// literal prefix or a colour code with its value, 1 otherwise.
int tokenwidth(uint8_t code);

// The keyword pass over one text line: keywords outside strings and REM text
// become their tokens (one blank before a keyword goes, one after it is part
// of it); keywords are sought only where a run of letters begins, and not in
// the letters after a "%".
void replacekeywords(std::string& line, int dialect);

// Tokenises the lines (rewritten in place by the keyword pass) into program
// lines appended to out. A line that starts with a number begins a program
// line; one without continues the program line before it as a further
// statement; blank lines are passed over. On failure the lines before the
// failing one stay in out and message holds the message.
Ttokeniseresult tokenisebasic(TStringList& lines, std::string& out, int dialect,
                              std::string& message);
// The same into a stream, showing a failure's message; false on failure.
bool tokenisebasictext(TStringList& lines, TMemoryStream& stream, int dialect);
// The same into a byte string, which is empty after a failure.
bool tokenisebasictostring(TStringList& lines, std::string& bytes, int dialect);
