// The syntax help that the editor shows for the keyword of the row being
// edited (directives, mnemonics and line repeaters), and the two-character
// form in which the editor grid keeps a row's address.
#pragma once

#include <cstdint>
#include <string>

// The syntax, the character 0 and the description of the line's keyword;
// false (help unchanged) when the line starts with no keyword known here.
bool getkeywordhelp(const std::string& line, std::string& help);
// Syntax and description of a directive id (0..95) and of a mnemonic id
// (0..70, 70 being DEFB); empty outside.
std::string directivesyntax(int id);
std::string directivedescription(int id);
std::string instructionsyntax(int id);
std::string instructiondescription(int id);

// An address as two characters, low byte first; empty below 0.
void wordtostring(int32_t value, std::string& text);
// The address of a two-character text; -1 for any other text.
int32_t stringtoword(const std::string& text);
