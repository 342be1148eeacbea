// The directive table and its lookup. One row per spelling; a hash index over
// the upper-case words answers a keyword in one step, and every word
// beginning with ELSE that is none of the ELSE forms is ELSE itself.
#include "assembler/directives.h"

#include "assembler/listassembler.h"
#include "assembler/sourcelexing.h"
#include "common/utility.h"

#include <array>
#include <string_view>
#include <unordered_map>

namespace {

using L = Tz80listassembler;

constexpr Tdirectiverow table[] = {
    {"MACRO", di_macro, &L::domacro, nullptr, df_unexpanded},
    {"ENDM", di_endmacro, &L::doendmacro, nullptr, 0},
    {"ENDMACRO", di_endmacro, &L::doendmacro, nullptr, 0},
    {"STRUCT", di_struct, &L::dostruct, &L::dostruct, df_unexpanded},
    {"ENDS", di_endstruct, &L::doendstruct, &L::doendstruct, 0},
    {"ENDSTRUCT", di_endstruct, &L::doendstruct, &L::doendstruct, 0},
    {"WHILE", di_while, &L::dowhile, nullptr, 0},
    {"ENDW", di_endwhile, &L::doendwhile, nullptr, 0},
    {"ENDWHILE", di_endwhile, &L::doendwhile, nullptr, 0},
    {"ORG", di_org, &L::doorg, nullptr, 0},
    {"=", di_equ, &L::doequ, nullptr, 0},
    {"EQU", di_equ, &L::doequ, nullptr, 0},
    {":=", di_var, &L::dovar, nullptr, 0},
    {"VAR", di_var, &L::dovar, nullptr, 0},
    {"ASSIGN", di_assign, &L::dodefine, nullptr, df_unexpanded | df_expanding | df_evaluated},
    {"BYTE", di_byte, &L::dodata, &L::datafield, 0},
    {"DB", di_byte, &L::dodata, &L::datafield, 0},
    {"DM", di_byte, &L::dodata, &L::datafield, 0},
    {"DEFB", di_byte, &L::dodata, &L::datafield, 0},
    {"DEFM", di_byte, &L::dodata, &L::datafield, 0},
    {"BYTEC", di_bytec, &L::dodata, nullptr, df_lastbitset},
    {"DC", di_bytec, &L::dodata, nullptr, df_lastbitset},
    {"DEFC", di_bytec, &L::dodata, nullptr, df_lastbitset},
    {"BYTEZ", di_bytez, &L::dodata, nullptr, df_zeroterminated},
    {"DZ", di_bytez, &L::dodata, nullptr, df_zeroterminated},
    {"DEFZ", di_bytez, &L::dodata, nullptr, df_zeroterminated},
    {"ABYTE", di_abyte, &L::dodata, nullptr, df_offset},
    {"ABYTEC", di_abytec, &L::dodata, nullptr, df_offset | df_lastbitset},
    {"ABYTEZ", di_abytez, &L::dodata, nullptr, df_offset | df_zeroterminated},
    {"WORD", di_word, &L::dodata, &L::datafield, df_word},
    {"DW", di_word, &L::dodata, &L::datafield, df_word},
    {"DEFW", di_word, &L::dodata, &L::datafield, df_word},
    {"TRIPLE", di_triple, &L::dodata, &L::datafield, df_triple},
    {"DT", di_triple, &L::dodata, &L::datafield, df_triple},
    {"D24", di_triple, &L::dodata, &L::datafield, df_triple},
    {"DEF24", di_triple, &L::dodata, &L::datafield, df_triple},
    {"DEFT", di_triple, &L::dodata, &L::datafield, df_triple},
    {"DWORD", di_dword, &L::dodata, &L::datafield, df_dword},
    {"DD", di_dword, &L::dodata, &L::datafield, df_dword},
    {"DEFD", di_dword, &L::dodata, &L::datafield, df_dword},
    {"BLOCK", di_block, &L::doblock, &L::blockfield, 0},
    {"DS", di_block, &L::doblock, &L::blockfield, 0},
    {"DEFS", di_block, &L::doblock, &L::blockfield, 0},
    {"ASSERT", di_assert, &L::doassert, nullptr, 0},
    {"MODULE", di_module, &L::domodule, nullptr, 0},
    {"DEFINE", di_define, &L::dodefine, nullptr, df_unexpanded},
    {"IDEFINE", di_idefine, &L::dodefine, nullptr, df_unexpanded | df_caseinsensitive},
    {"XDEFINE", di_xdefine, &L::dodefine, nullptr, df_unexpanded | df_expanding},
    {"XIDEFINE", di_xidefine, &L::dodefine, nullptr, df_unexpanded | df_expanding | df_caseinsensitive},
    {"ALIGN", di_align, &L::doalign, &L::alignfield, 0},
    {"MAPALIGN", di_mapalign, &L::domapalign, nullptr, 0},
    {"DISPLAY", di_display, &L::dodisplay, nullptr, 0},
    {"DISPLAY.CLEAR", di_displayclear, &L::dodisplayclear, nullptr, 0},
    {"REPEAT", di_repeat, &L::dorepeat, nullptr, 0},
    {"REPT", di_repeat, &L::dorepeat, nullptr, 0},
    {"DUP", di_repeat, &L::dorepeat, nullptr, 0},
    {"ENDMOD", di_endmodule, &L::doendmodule, nullptr, 0},
    {"ENDMODULE", di_endmodule, &L::doendmodule, nullptr, 0},
    {"ENDR", di_endrepeat, &L::doendrepeat, nullptr, 0},
    {"ENDREPEAT", di_endrepeat, &L::doendrepeat, nullptr, 0},
    {"EDUP", di_endrepeat, &L::doendrepeat, nullptr, 0},
    {"ENDDUP", di_endrepeat, &L::doendrepeat, nullptr, 0},
    {"EREPT", di_endrepeat, &L::doendrepeat, nullptr, 0},
    {"ROTATE", di_rotate, &L::dorotate, nullptr, 0},
    {"BREAK", di_break, &L::dobreak, nullptr, df_break},
    {"CONT", di_continue, &L::dobreak, nullptr, 0},
    {"CONTINUE", di_continue, &L::dobreak, nullptr, 0},
    {"IF", di_if, &L::doif, nullptr, 0},
    {"IFDEF", di_ifdef, &L::doif, nullptr, df_unexpanded},
    {"IFNDEF", di_ifndef, &L::doif, nullptr, df_unexpanded},
    {"IFB", di_ifb, &L::doif, nullptr, df_unexpanded},
    {"IFNB", di_ifnb, &L::doif, nullptr, df_unexpanded},
    {"IFDIF", di_ifdif, &L::doif, nullptr, df_unexpanded},
    {"IFNIDN", di_ifdif, &L::doif, nullptr, df_unexpanded},
    {"IFDIFI", di_ifdifi, &L::doif, nullptr, df_unexpanded},
    {"IFNIDNI", di_ifdifi, &L::doif, nullptr, df_unexpanded},
    {"IFIDN", di_ifidn, &L::doif, nullptr, df_unexpanded},
    {"IFNDIF", di_ifidn, &L::doif, nullptr, df_unexpanded},
    {"IFIDNI", di_ifidni, &L::doif, nullptr, df_unexpanded},
    {"IFNDIFI", di_ifidni, &L::doif, nullptr, df_unexpanded},
    {"IFNUM", di_ifnum, &L::doif, nullptr, df_unexpanded},
    {"IFNNUM", di_ifnnum, &L::doif, nullptr, df_unexpanded},
    {"IFSTR", di_ifstr, &L::doif, nullptr, df_unexpanded},
    {"IFNSTR", di_ifnstr, &L::doif, nullptr, df_unexpanded},
    {"IFEXISTS", di_ifexists, &L::doif, nullptr, 0},
    {"IFNEXISTS", di_ifnexists, &L::doif, nullptr, 0},
    {"ELSE", di_else, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIF", di_elseif, &L::doelse, nullptr, 0},
    {"ELSEIFDEF", di_elseifdef, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFNDEF", di_elseifndef, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFB", di_elseifb, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFNB", di_elseifnb, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFDIF", di_elseifdif, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFNIDN", di_elseifdif, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFDIFI", di_elseifdifi, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFNIDNI", di_elseifdifi, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFIDN", di_elseifidn, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFNDIF", di_elseifidn, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFIDNI", di_elseifidni, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFNDIFI", di_elseifidni, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFNUM", di_elseifnum, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFNNUM", di_elseifnnum, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFSTR", di_elseifstr, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFNSTR", di_elseifnstr, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFEXISTS", di_elseifexists, &L::doelse, nullptr, df_unexpanded},
    {"ELSEIFNEXISTS", di_elseifnexists, &L::doelse, nullptr, df_unexpanded},
    {"ENDIF", di_endif, &L::doendif, nullptr, 0},
    {"INCBIN", di_incbin, &L::doincbin, nullptr, 0},
    {"BINARY", di_incbin, &L::doincbin, nullptr, 0},
    {"INSERT", di_incbin, &L::doincbin, nullptr, 0},
    {"INCHOB", di_inchob, &L::doincbin, nullptr, 0},
    {"INCTRD", di_inctrd, &L::doincbin, nullptr, 0},
    {"LENGTH", di_length, &L::nodirective, &L::lengthfield, 0},
    {"PHASE", di_phase, &L::dophase, nullptr, 0},
    {"DISP", di_phase, &L::dophase, nullptr, 0},
    {"TEXTAREA", di_phase, &L::dophase, nullptr, 0},
    {"DEPHASE", di_dephase, &L::dodephase, nullptr, 0},
    {"UNPHASE", di_dephase, &L::dodephase, nullptr, 0},
    {"ENT", di_dephase, &L::dodephase, nullptr, 0},
    {"ENDT", di_dephase, &L::dodephase, nullptr, 0},
    {"EXPORT", di_export, &L::doexport, nullptr, 0},
    {"MAP", di_map, &L::domap, nullptr, 0},
    {"ENDMAP", di_endmap, &L::doendmap, nullptr, 0},
    {"FIELD", di_field, &L::dofield, nullptr, 0},
    {"#", di_hash, &L::dofield, &L::lengthfield, 0},
    {"##", di_doublehash, &L::domapalign, &L::alignfield, 0},
    {"FPOS", di_fpos, &L::dofpos, nullptr, 0},
    {"OUTPUT", di_output, &L::dooutput, nullptr, 0},
    {"EXECUTE", di_execute, &L::doexecute, nullptr, 0},
    {"INCLUDE", di_include, &L::doinclude, nullptr, 0},
    {"DEFPAGE", di_defpage, &L::dounsupported, nullptr, 0},
    {"PAGE", di_page, &L::dounsupported, nullptr, 0},
    {"CODE", di_code, &L::dounsupported, nullptr, 0},
    {"SIZE", di_size, &L::dosize, nullptr, 0},
    {"UNDEF", di_undefine, &L::doundefine, nullptr, df_unexpanded},
    {"UNDEFINE", di_undefine, &L::doundefine, nullptr, df_unexpanded},
    {"END", di_end, &L::doend, nullptr, 0},
    {"BLOCKSTART", di_blockstart, &L::doblockstart, nullptr, 0},
    // Written without a keyword.
    {"", di_none, &L::callmacroorstruct, &L::namefield, 0},
    {"", di_linerepeat, &L::dorepeat, nullptr, 0},
    {"", di_linerepeatcount, &L::dorepeat, nullptr, 0},
    {"", di_macrocall, &L::callmacro, nullptr, 0},
    {"", di_structcall, &L::callstruct, nullptr, 0},
};

// The words are short: a few rounds of FNV-1a beat the general string hash.
struct Tkeywordhash {
    size_t operator()(std::string_view word) const
    {
        uint32_t hash = 2166136261u;
        for (char c : word)
            hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
        return hash;
    }
};

const std::unordered_map<std::string_view, Tdirectiveid, Tkeywordhash>& keywordindex()
{
    static const std::unordered_map<std::string_view, Tdirectiveid, Tkeywordhash> index = [] {
        std::unordered_map<std::string_view, Tdirectiveid, Tkeywordhash> map;
        for (const Tdirectiverow& row : table)
            if (*row.spelling)
                map.emplace(row.spelling, row.id);
        return map;
    }();
    return index;
}

// Most words asked about are instructions: the shapes of the directive words
// turn them away before the keyword is looked up.
const Tnameshapes& keywordshapes()
{
    static const Tnameshapes shapes = [] {
        Tnameshapes noted(true);
        for (const Tdirectiverow& row : table)
            noted.note(row.spelling);
        return noted;
    }();
    return shapes;
}

// The first row of each id.
const std::array<const Tdirectiverow*, directivecount + 1>& rowsbyid()
{
    static const std::array<const Tdirectiverow*, directivecount + 1> rows = [] {
        std::array<const Tdirectiverow*, directivecount + 1> byid{};
        for (const Tdirectiverow& row : table)
            if (!byid[row.id])
                byid[row.id] = &row;
        return byid;
    }();
    return rows;
}

} // namespace

std::span<const Tdirectiverow> directivetable()
{
    return table;
}

const Tdirectiverow* directiverow(uint8_t id)
{
    return id <= directivecount ? rowsbyid()[id] : nullptr;
}

uint16_t directiveflags(uint8_t id)
{
    const Tdirectiverow* row = directiverow(id);
    return row ? row->flags : 0;
}

bool packkeyword(std::string_view text, int32_t& first, int32_t& second)
{
    uint32_t words[2] = {0, 0};
    for (size_t i = 0; i < 8 && i < text.size(); ++i)
        words[i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * (i % 4));
    first = static_cast<int32_t>(words[0]);
    second = static_cast<int32_t>(words[1]);
    return !text.empty();
}

Tdirectiveid finddirective(std::string_view keyword)
{
    if (keyword.empty())
        return di_none;
    if (keyword.size() > 16 || !keywordshapes().may(keyword))
        return keyword.size() >= 4 && sametext(keyword.substr(0, 4), "ELSE") ? di_else : di_none;
    char buffer[16];
    for (size_t i = 0; i < keyword.size(); ++i)
        buffer[i] = upcasechar(keyword[i]);
    const std::string_view upper(buffer, keyword.size());
    const auto& index = keywordindex();
    const auto found = index.find(upper);
    if (found != index.end())
        return found->second;
    if (upper.size() >= 4 && upper.substr(0, 4) == "ELSE")
        return di_else;
    return di_none;
}

std::string directivekeywords(uint8_t id)
{
    std::string words;
    for (const Tdirectiverow& row : table)
        if (row.id == id && *row.spelling) {
            if (!words.empty())
                words += ", ";
            words += row.spelling;
        }
    return words;
}
