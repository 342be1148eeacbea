// The generated source the assembler is measured on, and the rows an editor
// would make of a source text. Shared by the benchmark and the file driver.
#pragma once

#include "assembler/listassembler.h"
#include "assembler/sourcelexing.h"
#include "common/cp1252.h"
#include "common/utility.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct Tbenchrow {
    std::string label;
    std::string commands;
};
using Tbenchrows = std::vector<Tbenchrow>;

// Hands the rows to the assembler as the editor does: each row's label and
// commands, no address, no stored bytes or lengths. The rows must outlive
// the assembler's run.
inline void feedbenchrows(Tz80listassembler& a, const Tbenchrows& rows)
{
    a.OnLineCount = [&rows] { return static_cast<int32_t>(rows.size()); };
    a.OnGetLine = [&rows](int32_t line, std::string& label, int32_t& address, std::string& bytes,
                          std::string& commands, Tlengtharray& lengths) {
        if (line < 1 || line > static_cast<int32_t>(rows.size()))
            return false;
        label = rows[static_cast<size_t>(line - 1)].label;
        commands = rows[static_cast<size_t>(line - 1)].commands;
        address = -1;
        bytes.clear();
        lengths.clear();
        return true;
    };
}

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

// A source of about count lines shaped like a large project: the blocks of
// the plain source above, and with them DEFINEs (one every 300 lines, with
// and without parameters) and STRUCTs with their instances (one every 300
// lines, the newest used by every block), MACROs with arguments and local
// labels in their body called from each block, a MODULE every 100 blocks,
// IF/ELSE and REPEAT in every block, "@" labels, several statements on one
// line, and a DEFB list of 64 values every 20 blocks. The address starts
// again at 8000h every 150 blocks so the code never wraps across 64K.
// common: the same source written only in what other Z80 assemblers read the
// same way, to time them on one text and compare their bytes: STRUCT closed
// by ENDS, REPT for REPEAT, plain DEFINEs (no parameters), macros without
// default arguments, a BLOCK field without values (one assembler repeats a
// value, the other pads it with zeros), and every expression bracketed where
// the order of its operators could be read two ways.
inline std::string generateprojectbenchsource(int count, bool common)
{
    std::string text;
    text.reserve(static_cast<size_t>(count) * 32);
    int lines = 0;
    auto line = [&](const std::string& s) {
        text += s;
        text += '\n';
        ++lines;
    };
    auto spelt = [&](const std::string& ours, const std::string& shared) { line(common ? shared : ours); };
    const std::string endstruct = common ? " ENDS" : " ENDSTRUCT";
    line(" ORG 8000h");
    spelt(" MACRO addto p, q=1", " MACRO addto p, q");
    line(" ld a,p");
    line(".again add a,q");
    line(" jr c,.again");
    line(" ENDM");
    line(" MACRO pair first, second");
    line(" ld b,first : ld c,second");
    line(" ENDM");
    line(" DEFINE SIZE0 3");
    spelt(" DEFINE PICK0(x,y) (x)+(y)*2", " DEFINE SCALE0 2");
    line(" STRUCT rec0, 0");
    line("x BYTE 1");
    line("y WORD 2");
    line(endstruct);
    int define = 0;
    int block = 0;
    while (lines < count) {
        const std::string n = std::to_string(block), next = std::to_string(block + 1);
        if (block % 150 == 149)
            line(" ORG 8000h");
        if (block % 30 == 29) {
            define = block;
            const std::string m = std::to_string(define), scale = std::to_string(block % 5 + 1);
            spelt(" DEFINE SIZE" + m + " " + m + "&63+1", " DEFINE SIZE" + m + " 1+(" + m + "&63)");
            spelt(" DEFINE PICK" + m + "(x,y) (x)+(y)*" + scale, " DEFINE SCALE" + m + " " + scale);
            line(" STRUCT rec" + m + ", 0");
            line("x BYTE " + std::to_string(block % 200));
            line("y WORD " + std::to_string(block % 60000));
            spelt("z BLOCK 2, 0AAh", "z BLOCK 2");
            line(endstruct);
        }
        const std::string r = std::to_string(define);
        line("K" + n + " EQU " + n + "*3+1");
        line("sub" + n + ": ld hl,table" + n + "+2*3 ; the table's fourth byte");
        spelt(" ld b,SIZE" + r + " : ld c,PICK" + r + "(K" + n + ",2)&0FFh",
              " ld b,SIZE" + r + " : ld c,0FFh&(K" + n + "+2*SCALE" + r + ")");
        line(".loop ld a,(hl) : inc hl");
        spelt(" add a,(K" + n + "+10h) & 0FFh", " add a,0FFh&(K" + n + "+10h)");
        line(" djnz .loop");
        spelt(" addto K" + n + "&7, 3", " addto 7&K" + n + ", 3");
        line(" pair 1, SIZE" + r);
        spelt(" IF K" + n + " & 1", " IF 1&K" + n);
        line(" rlca");
        line(" ELSE");
        line(" rrca : nop");
        line(" ENDIF");
        spelt(" REPEAT 2", " REPT 2");
        line(" inc de");
        line(" ENDR");
        if (block % 100 == 50) {
            line(" MODULE mod" + n);
            spelt("entry ld a,K" + n + "&0FFh", "entry ld a,0FFh&K" + n);
            line(".wait dec a : jr nz,.wait");
            line(" ret");
            line(" ENDMODULE");
            line(" call mod" + n + ".entry");
        }
        line("@shared" + n + " jp nz,sub" + next);
        line("inst" + n + " rec" + r + " " + std::to_string(block % 100) + ",sub" + n);
        spelt("table" + n + " DEFB 1,2,3,K" + n + " & 255,\"ok\"", "table" + n + " DEFB 1,2,3,255&K" + n + ",\"ok\"");
        line("var" + n + " DEFW table" + n + ",sub" + n + "+1,inst" + n + ".y");
        if (block % 20 == 10) {
            std::string values = "data" + n + " DEFB 0";
            for (int v = 1; v < 64; ++v)
                values += "," + std::to_string((v * 7 + block) & 0xFF);
            line(values);
        }
        ++block;
    }
    line("sub" + std::to_string(block) + " ret");
    return text;
}

inline std::string generaterealbenchsource(int count)
{
    return generateprojectbenchsource(count, false);
}

inline std::string generatecommonbenchsource(int count)
{
    return generateprojectbenchsource(count, true);
}

// The sources of the nesting benchmarks, each beside its equivalent: the
// same statements without the nesting, or with the definitions made before
// the loop. A source and its equivalent should cost alike at every size.

// Nested (depth IF 1 inside each other, then as many ENDIF) or flat (depth
// IF 1/ENDIF pairs) IFs in the body of a loop of rounds.
inline std::string generateloopedifs(int rounds, int depth, bool nested)
{
    std::string text = " dup " + std::to_string(rounds) + "\n";
    for (int k = 0; k < depth; ++k)
        text += nested ? " if 1\n" : " if 1\n endif\n";
    if (nested)
        for (int k = 0; k < depth; ++k)
            text += " endif\n";
    text += " edup\n";
    return text;
}

// A loop of two rounds defining count DEFINEs and using each in a DB; with
// before, the DEFINEs are made before the loop as well, so that the loop's
// DEFINEs only give them their replacements again.
inline std::string generateloopeddefines(int count, bool before)
{
    std::string text;
    if (before)
        for (int k = 0; k < count; ++k)
            text += " define D" + std::to_string(k) + " " + std::to_string(k % 256) + "\n";
    text += " dup 2\n";
    for (int k = 0; k < count; ++k) {
        const std::string n = std::to_string(k);
        text += " define D" + n + " " + std::to_string(k % 256) + "\n db D" + n + "\n";
    }
    text += " edup\n";
    return text;
}

// A loop of two rounds defining count macros, each called after its
// definition; with before, the macros are defined before the loop and
// only called in it.
inline std::string generateloopedmacros(int count, bool before)
{
    std::string text;
    auto define = [&text](int k) { text += " macro m" + std::to_string(k) + "\n nop\n endm\n"; };
    if (before)
        for (int k = 0; k < count; ++k)
            define(k);
    text += " dup 2\n";
    for (int k = 0; k < count; ++k) {
        if (!before)
            define(k);
        text += " m" + std::to_string(k) + "\n";
    }
    text += " edup\n";
    return text;
}

// count IF 1 each followed by a NOP, nested count deep and closed by as
// many ENDIF, or the same as count IF 1/NOP/ENDIF one after the other.
inline std::string generatedeepifs(int count, bool nested)
{
    std::string text;
    for (int k = 0; k < count; ++k)
        text += nested ? " if 1\n nop\n" : " if 1\n nop\n endif\n";
    if (nested)
        for (int k = 0; k < count; ++k)
            text += " endif\n";
    return text;
}

// A source of one row holding an expression of terms terms of one shape, in
// a loop of two rounds, and the bytes it gives (a DEFD of the value each
// round). The shapes: sums of ones ("1+1-1..."), global names ("@g+@g-..."),
// loop counters ("@#+@#-..."), a run of "~" before a name ("~~...~g"),
// bracketed terms ("(g & 255)+(g | 3)-(g ^ 1)..."), and all of them mixed
// behind a "~~" (which binds looser than the sum: it turns the whole sum
// round twice).
enum Texpressionshape { es_sum, es_globalname, es_counter, es_complements, es_brackets, es_mixed, es_shapecount };

inline const char* expressionshapename(int shape)
{
    static const char* const names[es_shapecount] = {"add", "@name", "@#", "~ run", "brackets", "mixed"};
    return shape >= 0 && shape < es_shapecount ? names[shape] : "";
}

struct Texpressionsource {
    std::string text;
    std::string bytes;
};

inline Texpressionsource generateexpressionsource(int shape, int terms)
{
    const int64_t g = 0x1234;
    // The terms each shape cycles through, and what each is worth in round r.
    struct Tterm {
        const char* text;
        int64_t value;   // its value
        bool counter;    // plus the round
    };
    static const Tterm sums[] = {{"1", 1, false}};
    static const Tterm names[] = {{"@g", g, false}};
    static const Tterm counters[] = {{"@#", 0, true}};
    static const Tterm brackets[] = {{"(g & 255)", g & 255, false}, {"(g | 3)", g | 3, false}, {"(g ^ 1)", g ^ 1, false}};
    static const Tterm mixed[] = {{"(g & 255)", g & 255, false}, {"@g", g, false},     {"@#", 0, true},
                                  {"1", 1, false},               {"(g | 3)", g | 3, false}};
    std::string expression;
    int64_t values[2] = {0, 0};
    if (shape == es_complements) {
        expression.assign(static_cast<size_t>(terms), '~');
        expression += "g";
        values[0] = values[1] = terms % 2 ? ~g : g;
    } else {
        const Tterm* cycle = sums;
        size_t length = 1;
        switch (shape) {
        case es_globalname: cycle = names; break;
        case es_counter: cycle = counters; break;
        case es_brackets: cycle = brackets; length = 3; break;
        case es_mixed: cycle = mixed; length = 5; expression = "~~"; break;
        default: break;
        }
        for (int k = 0; k < terms; ++k) {
            const Tterm& term = cycle[static_cast<size_t>(k) % length];
            const bool minus = k % 3 == 2;
            if (k)
                expression += minus ? "-" : "+";
            expression += term.text;
            for (int r = 0; r < 2; ++r)
                values[r] += (minus ? -1 : 1) * (term.value + (term.counter ? r : 0));
        }
    }
    Texpressionsource source;
    source.text = "g equ 1234h\n rept 2\n dd " + expression + "\n endr\n";
    for (const int64_t value : values)
        for (int b = 0; b < 4; ++b)
            source.bytes += static_cast<char>((static_cast<uint64_t>(value) >> (8 * b)) & 0xFF);
    return source;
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

// The rows of a source text as the command-line run keeps them: the label
// and command text of every row one after the other in one buffer, each row
// its place in it and the two lengths (8 bytes). Strings of its own for
// every row, as the editor holds them, cost 64 bytes a row and a heap block
// for most command texts: a fifth of the whole run's memory. A row's
// commands set anew go to the end of the buffer (its label with them) when
// they are longer than the ones it holds. A label longer than 254 bytes or
// commands of 16 MiB or more (no source has them) keep their lengths aside.
class Tbenchrowstore {
public:
    // Cuts the decoded text of a file (readtextfile) as the editor cuts a
    // file it opens; false (and no rows) when the text does not fit the
    // 32-bit places (4 GiB of rows, far beyond what a file read may hold).
    bool cut(std::string_view text)
    {
        rows_.clear();
        text_.clear();
        longrows_.clear();
        if (text.size() >= UINT32_MAX / 2)
            return false;
        rows_.reserve(countlines(text));
        text_.reserve(text.size());
        Tlinestate state;
        std::string label, commands, comment;
        Tlinecutter cutter(text);
        std::string_view line;
        while (cutter.next(line)) {
            splitsourceline(line, label, commands, state, comment);
            if (text_.size() + label.size() + commands.size() >= UINT32_MAX) {
                rows_.clear();
                text_.clear();
                longrows_.clear();
                return false;
            }
            rows_.emplace_back();
            place(rows_.size() - 1, label, commands);
        }
        return true;
    }
    size_t size() const { return rows_.size(); }
    std::string_view label(size_t row) const { return {text_.data() + rows_[row].start, labelsize(row)}; }
    std::string_view commands(size_t row) const
    {
        return {text_.data() + rows_[row].start + labelsize(row), commandssize(row)};
    }
    // A text no longer than the row's (the assembler gives them back
    // trimmed) takes its place; a longer one goes to the end of the buffer.
    // False when that would take the buffer past the 32-bit places (the row
    // keeps its old text then).
    bool setcommands(size_t row, std::string_view commands)
    {
        const size_t labelsize = this->labelsize(row);
        if (commands.size() <= commandssize(row)) {
            if (!commands.empty())
                std::memmove(text_.data() + rows_[row].start + labelsize, commands.data(), commands.size());
            setsizes(row, labelsize, commands.size());
            return true;
        }
        if (text_.size() + labelsize + commands.size() >= UINT32_MAX)
            return false;
        // The label comes along: it is read from just before the commands.
        const std::string label(this->label(row));
        place(row, label, commands);
        return true;
    }

private:
    struct Trow {
        uint32_t start;
        uint32_t sizes; // label length (8 bits), commands length (24 bits)
    };
    static constexpr uint32_t longlabel = 0xFF;
    static constexpr uint32_t longcommands = 0xFFFFFF;
    struct Tlongrow {
        uint32_t labelsize;
        uint32_t commandssize;
    };
    void place(size_t row, std::string_view label, std::string_view commands)
    {
        rows_[row].start = static_cast<uint32_t>(text_.size());
        text_.append(label);
        text_.append(commands);
        setsizes(row, label.size(), commands.size());
    }
    void setsizes(size_t row, size_t labelsize, size_t commandssize)
    {
        if (labelsize < longlabel && commandssize < longcommands) {
            if (rows_[row].sizes == UINT32_MAX)
                longrows_.erase(row);
            rows_[row].sizes = static_cast<uint32_t>(labelsize) << 24 | static_cast<uint32_t>(commandssize);
            return;
        }
        rows_[row].sizes = UINT32_MAX;
        longrows_[row] = {static_cast<uint32_t>(labelsize), static_cast<uint32_t>(commandssize)};
    }
    size_t labelsize(size_t row) const
    {
        return rows_[row].sizes != UINT32_MAX ? rows_[row].sizes >> 24 : longrows_.at(row).labelsize;
    }
    size_t commandssize(size_t row) const
    {
        return rows_[row].sizes != UINT32_MAX ? rows_[row].sizes & longcommands : longrows_.at(row).commandssize;
    }
    std::vector<Trow> rows_;
    std::string text_;
    // The rows whose lengths do not fit their 8 bytes (none in any source met).
    std::unordered_map<size_t, Tlongrow> longrows_;
};
