// What the source grid needs to know about assembler source: splitting a text
// line into label, statements and comment, counting and normalising the
// statements of a row, the keyword help of a statement and the kind of a label.
// The grid takes these as callbacks so that the assembler's own routines can be
// plugged in; defaultsourcelanguage() gives the plain text rules for the first
// four, and no keyword help or label kinds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// State of a text file being split line by line: a block comment that runs on,
// and whether the next text is in the statement part (1) or at the label (0).
struct Tsplitstate {
    bool blockcomment = false;
    uint8_t position = 0;
};

struct Tsourcelanguage {
    std::function<bool(const std::string& line, std::string& label, std::string& statements, Tsplitstate& state,
                       std::string& comment)>
        splitsourceline;
    std::function<std::string(const std::string& line)> normalizeline;
    std::function<int(const std::string& line)> countstatements;
    std::function<std::string(const std::string& line, int n)> getstatementtext; // n from 1
    // Help for a statement: the syntax, a #0 and the description; empty when none.
    std::function<std::string(const std::string& statement)> getkeywordhelp;
    // Kind of a label of the label table by exact name (1 romcall, 2 romjump,
    // 4 call, 5 jump, ...), -1 when the table has no such label.
    std::function<int(const std::string& name)> labelkind;
};

Tsourcelanguage defaultsourcelanguage();

// Copy of text in which every character strictly between a pair of matching
// double quotes or apostrophes is code 0; the length stays.
std::string maskquotedtext(const std::string& text);

bool splitsourcelinetext(const std::string& line, std::string& label, std::string& statements, Tsplitstate& state,
                         std::string& comment);
std::string normalizestatementtext(const std::string& statement);
std::string normalizelinetext(const std::string& line);
int countstatementtexts(const std::string& line);
std::string statementtext(const std::string& line, int n);
