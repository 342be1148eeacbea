// What the source grid needs to know about assembler source: splitting a text
// line into label, statements and comment, counting and normalising the
// statements of a row, the keyword help of a statement and the kind of a label.
// The grid takes these as callbacks, and defaultsourcelanguage() plugs in the
// assembler's own routines, so the editor cuts and normalises a line exactly
// as the assembler will read it. Label kinds need the main window's label
// table; the window sets that one.
#pragma once

#include "assembler/sourcelexing.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct Tsourcelanguage {
    std::function<bool(std::string_view line, std::string& label, std::string& statements, Tlinestate& state,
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
