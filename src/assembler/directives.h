// The directives: every directive id (1..95) with its spellings, and the
// table whose rows say, one row per spelling, which handler of the list
// assembler runs the directive, which one runs it inside a STRUCT body and
// how (the flags). The lookup turns a statement's first word into an id; the
// id is also the key of the keyword help and of the decisions of the
// statement list and the pass driver.
#pragma once

#include "assembler/asmerrors.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum Tdirectiveid : uint8_t {
    di_none = 0,
    di_macro = 1, di_endmacro = 2, di_struct = 3, di_endstruct = 4, di_while = 5, di_endwhile = 6,
    di_org = 7, di_equ = 8, di_var = 9, di_assign = 10,
    di_byte = 11, di_bytec = 12, di_bytez = 13, di_abyte = 14, di_abytec = 15, di_abytez = 16,
    di_word = 17, di_triple = 18, di_dword = 19, di_block = 20, di_assert = 21, di_module = 22,
    di_define = 23, di_idefine = 24, di_xdefine = 25, di_xidefine = 26, di_align = 27, di_mapalign = 28,
    di_display = 29, di_displayclear = 30,
    di_repeat = 31,
    di_linerepeat = 32,      // written "[n]" before a row's statements
    di_linerepeatcount = 33, // written ".n" or ".(n)"
    di_endmodule = 34, di_endrepeat = 35, di_rotate = 36, di_break = 37, di_continue = 38,
    // The IF family and the ELSE forms, each test in the same order.
    di_if = 39, di_ifdef = 40, di_ifndef = 41, di_ifb = 42, di_ifnb = 43, di_ifdif = 44, di_ifdifi = 45,
    di_ifidn = 46, di_ifidni = 47, di_ifnum = 48, di_ifnnum = 49, di_ifstr = 50, di_ifnstr = 51,
    di_ifexists = 52, di_ifnexists = 53,
    di_else = 54,
    di_elseif = 55, di_elseifdef = 56, di_elseifndef = 57, di_elseifb = 58, di_elseifnb = 59,
    di_elseifdif = 60, di_elseifdifi = 61, di_elseifidn = 62, di_elseifidni = 63, di_elseifnum = 64,
    di_elseifnnum = 65, di_elseifstr = 66, di_elseifnstr = 67, di_elseifexists = 68, di_elseifnexists = 69,
    di_endif = 70, di_incbin = 71, di_inchob = 72, di_inctrd = 73, di_length = 74, di_phase = 75,
    di_dephase = 76, di_export = 77, di_map = 78, di_endmap = 79, di_field = 80, di_hash = 81,
    di_doublehash = 82, di_fpos = 83, di_output = 84, di_execute = 85, di_include = 86, di_defpage = 87,
    di_page = 88, di_code = 89, di_size = 90, di_undefine = 91, di_end = 92,
    di_macrocall = 93,  // a statement that called a macro (no keyword)
    di_structcall = 94, // one that made a structure instance (no keyword)
    di_blockstart = 95,
};
constexpr int directivecount = 95;

// How a row's directive runs.
enum Tdirectiveflag : uint16_t {
    df_unexpanded = 1 << 0,      // the statement is not DEFINE-expanded before it runs
    df_offset = 1 << 1,          // data: the first value is added to every byte (ABYTE)
    df_zeroterminated = 1 << 2,  // data: a string ends in a zero byte (BYTEZ)
    df_lastbitset = 1 << 3,      // data: a string's last byte gets bit 7 (BYTEC)
    df_word = 1 << 4,            // data: elements of two bytes (else one)
    df_triple = 1 << 5,          // data: of three
    df_dword = 1 << 6,           // data: of four
    df_expanding = 1 << 7,       // DEFINE: the replacement is expanded when defined (XDEFINE)
    df_caseinsensitive = 1 << 8, // DEFINE: the name matches in any letter case (IDEFINE)
    df_evaluated = 1 << 9,       // DEFINE: the replacement is its expression's value (ASSIGN)
    df_break = 1 << 10,          // BREAK leaves the loop, CONTINUE goes on with it
};

class Tz80listassembler;
struct Tdirectiverow;

// What a handler is given: its row, the statement, its label and operands,
// and the statement's directive id, which the call of a macro or structure
// sets to di_macrocall or di_structcall.
struct Tdirectivecall {
    const Tdirectiverow& row;
    const std::string& statement;
    const std::string& label;
    const std::string& operands;
    uint8_t& id;
};
using Tdirectivehandler = Tasmerror (Tz80listassembler::*)(const Tdirectivecall& call);

struct Tdirectiverow {
    const char* spelling;      // upper case; "" for the ids written without a keyword
    Tdirectiveid id;
    Tdirectivehandler handler; // the directive outside a STRUCT body
    Tdirectivehandler field;   // inside one; null: not allowed there
    uint16_t flags;            // Tdirectiveflag
};

// Every row: one per spelling, then one per id written without a keyword.
std::span<const Tdirectiverow> directivetable();
// The first row of an id; null for a number that is no id.
const Tdirectiverow* directiverow(uint8_t id);
// The flags of an id's rows (0 for a number that is no id).
uint16_t directiveflags(uint8_t id);

// The first up to eight characters as two integers, four characters each,
// the first character in the lowest byte; false for an empty text.
bool packkeyword(std::string_view text, int32_t& first, int32_t& second);
// The directive id of a keyword in any letter case; di_none when it is none.
Tdirectiveid finddirective(std::string_view keyword);
// The upper-case spellings of an id ("DB", "DEFB", ...), in table order.
std::string directivekeywords(uint8_t id);
