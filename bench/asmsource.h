// The generated source the assembler is measured on, and the rows an editor
// would make of a source text. Shared by the benchmark and the file driver.
#pragma once

#include "assembler/sourcelexing.h"
#include "common/cp1252.h"
#include "common/utility.h"

#include <string>
#include <string_view>
#include <vector>

struct Tbenchrow {
    std::string label;
    std::string commands;
};
using Tbenchrows = std::vector<Tbenchrow>;

// A source of about count lines in blocks of ten: a routine with a local
// loop, arithmetic on EQUs, a forward jump to the next routine, a table and
// two words of data. Every 5,000 lines the address starts again at 8000h so
// the code never wraps across 64K.
// plain: global loop labels and explicit brackets, for assemblers that know
// no local labels (to compare with them on the same code).
inline std::string generatebenchsource(int count, bool plain = false)
{
    std::string text;
    text.reserve(static_cast<size_t>(count) * 28);
    text += " ORG 8000h\n";
    int lines = 1;
    int block = 0;
    for (; lines < count; ++block) {
        const std::string n = std::to_string(block), next = std::to_string(block + 1);
        if (block % 500 == 499) {
            text += " ORG 8000h\n";
            ++lines;
        }
        text += "K" + n + " EQU " + n + "*3+1\n";
        text += "sub" + n + ": ld hl,table" + n + "+2*3 ; the table's fourth byte\n";
        text += plain ? " ld b,(K" + n + " & 7)+1\n" : " ld b,K" + n + " & 7+1\n";
        text += plain ? "loop" + n + ": ld a,(hl)\n" : ".loop ld a,(hl)\n";
        text += " add a,(K" + n + "+10h) & 0FFh\n";
        text += " inc hl\n";
        text += plain ? " djnz loop" + n + "\n" : " djnz .loop\n";
        text += " jp nz,sub" + next + "\n";
        text += "table" + n + (plain ? ":" : "") + " DEFB 1,2,3,K" + n + " & 255,\"ok\"\n";
        text += "var" + n + (plain ? ":" : "") + " DEFW table" + n + ",sub" + n + "+1\n";
        lines += 10;
    }
    text += "sub" + std::to_string(block) + " ret\n";
    return text;
}

// The rows of a source text, cut as the editor cuts a file it opens.
inline Tbenchrows splitbenchrows(const TStringList& lines)
{
    Tbenchrows rows;
    rows.reserve(lines.size());
    Tlinestate state;
    std::string comment;
    for (const std::string& line : lines) {
        Tbenchrow& row = rows.emplace_back();
        splitsourceline(line, row.label, row.commands, state, comment);
    }
    return rows;
}

// The same from the decoded text of a file (readtextfile), as the editor
// opens one: the lines are cut from it in place.
inline Tbenchrows splitbenchrows(std::string_view text)
{
    Tbenchrows rows;
    rows.reserve(countlines(text));
    Tlinestate state;
    std::string comment;
    Tlinecutter cutter(text);
    std::string_view line;
    while (cutter.next(line)) {
        Tbenchrow& row = rows.emplace_back();
        splitsourceline(line, row.label, row.commands, state, comment);
    }
    return rows;
}
