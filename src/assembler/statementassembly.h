// Text helpers of the statement level: splitting a statement into keyword and
// operands, normalising the blanks of a source line, and recognising the line
// repeaters written "[n]" and ".n" in front of a row's statements. The
// ":"- and ","-splitters themselves live with the lexing (sourcelexing.h).
#pragma once

#include "assembler/directives.h"
#include "assembler/sourcelexing.h"

#include <cstdint>
#include <string>

// Keyword and operand text of a statement; "=" and ":=" are keywords of their own.
void splitmnemonic(const std::string& statement, std::string& keyword, std::string& operands);
// Trims the text and turns every run of blanks outside string literals into
// one blank; a CR or LF outside a literal counts as a blank.
std::string normalizestatement(const std::string& statement);
// Each statement of the line normalised, joined with ": ".
std::string normalizeline(const std::string& line);
// A line repeater at the start of the text: "[count]" (kind di_linerepeat),
// ".count " or ".(count)" (kind di_linerepeatcount). endposition is the place (from 1) of the closing
// bracket or of the blank after the count.
bool parselinerepeater(const std::string& text, std::string& countexpression, int32_t& endposition,
                       Tdirectiveid& kind);
