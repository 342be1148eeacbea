// The directive keywords: every directive id (1..95) with its spellings, and
// the lookup that turns a statement's first word into an id. The id is the
// key of the directive handlers, of the keyword help and of the decisions of
// the statement list and the pass driver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum : uint8_t {
    di_none = 0,
    di_macro = 1, di_endmacro = 2, di_struct = 3, di_endstruct = 4, di_whiledirective = 5, di_endwhile = 6,
    di_org = 7, di_equ = 8, di_var = 9, di_assign = 10,
    di_byte = 11, di_bytec = 12, di_bytez = 13, di_abyte = 14, di_abytec = 15, di_abytez = 16,
    di_word = 17, di_triple = 18, di_dword = 19, di_block = 20, di_assert = 21, di_module = 22,
    di_define = 23, di_idefine = 24, di_xdefine = 25, di_xidefine = 26, di_align = 27, di_mapalign = 28,
    di_display = 29, di_displayclear = 30, di_repeatdirective = 31, di_linerepeater = 32,
    di_linerepeatercount = 33, di_endmodule = 34, di_endrepeat = 35, di_rotate = 36, di_break = 37,
    di_continue = 38, di_if = 39, di_ifexists = 52, di_ifnexists = 53, di_else = 54, di_elseif = 55,
    di_endif = 70, di_incbin = 71, di_length = 74, di_hash = 81, di_doublehash = 82, di_include = 86,
    di_defpage = 87, di_page = 88, di_code = 89, di_end = 92, di_macrocall = 93, di_structcall = 94,
    di_blockstart = 95,
};
constexpr int directivecount = 95;

// The first up to eight characters as two integers, four characters each,
// the first character in the lowest byte; false for an empty text.
bool packkeyword(std::string_view text, int32_t& first, int32_t& second);
// The directive id of a keyword in any letter case; 0 when it is none.
uint8_t finddirective(std::string_view keyword);
// The upper-case spellings of an id ("DB", "DEFB", ...), in table order.
std::string directivekeywords(uint8_t id);
