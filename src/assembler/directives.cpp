// The directive keyword table and its lookup. One row per spelling; a hash
// index over the upper-case words answers a keyword in one step, and every
// word beginning with ELSE that is none of the ELSE forms is ELSE itself.
#include "assembler/directives.h"

#include "common/utility.h"

#include <string_view>
#include <unordered_map>

namespace {

struct Tdirectivekeyword {
    const char* word;
    uint8_t id;
};

constexpr Tdirectivekeyword keywordtable[] = {
    {"MACRO", 1}, {"ENDM", 2}, {"ENDMACRO", 2}, {"STRUCT", 3}, {"ENDS", 4}, {"ENDSTRUCT", 4},
    {"WHILE", 5}, {"ENDW", 6}, {"ENDWHILE", 6}, {"ORG", 7}, {"=", 8}, {"EQU", 8}, {":=", 9}, {"VAR", 9},
    {"ASSIGN", 10}, {"BYTE", 11}, {"DB", 11}, {"DM", 11}, {"DEFB", 11}, {"DEFM", 11},
    {"BYTEC", 12}, {"DC", 12}, {"DEFC", 12}, {"BYTEZ", 13}, {"DZ", 13}, {"DEFZ", 13},
    {"ABYTE", 14}, {"ABYTEC", 15}, {"ABYTEZ", 16}, {"WORD", 17}, {"DW", 17}, {"DEFW", 17},
    {"TRIPLE", 18}, {"DT", 18}, {"D24", 18}, {"DEF24", 18}, {"DEFT", 18},
    {"DWORD", 19}, {"DD", 19}, {"DEFD", 19}, {"BLOCK", 20}, {"DS", 20}, {"DEFS", 20},
    {"ASSERT", 21}, {"MODULE", 22}, {"DEFINE", 23}, {"IDEFINE", 24}, {"XDEFINE", 25}, {"XIDEFINE", 26},
    {"ALIGN", 27}, {"MAPALIGN", 28}, {"DISPLAY", 29}, {"DISPLAY.CLEAR", 30},
    {"REPEAT", 31}, {"REPT", 31}, {"DUP", 31}, {"ENDMOD", 34}, {"ENDMODULE", 34},
    {"ENDR", 35}, {"ENDREPEAT", 35}, {"EDUP", 35}, {"ENDDUP", 35}, {"EREPT", 35},
    {"ROTATE", 36}, {"BREAK", 37}, {"CONT", 38}, {"CONTINUE", 38},
    {"IF", 39}, {"IFDEF", 40}, {"IFNDEF", 41}, {"IFB", 42}, {"IFNB", 43},
    {"IFDIF", 44}, {"IFNIDN", 44}, {"IFDIFI", 45}, {"IFNIDNI", 45}, {"IFIDN", 46}, {"IFNDIF", 46},
    {"IFIDNI", 47}, {"IFNDIFI", 47}, {"IFNUM", 48}, {"IFNNUM", 49}, {"IFSTR", 50}, {"IFNSTR", 51},
    {"IFEXISTS", 52}, {"IFNEXISTS", 53}, {"ELSE", 54}, {"ELSEIF", 55}, {"ELSEIFDEF", 56},
    {"ELSEIFNDEF", 57}, {"ELSEIFB", 58}, {"ELSEIFNB", 59}, {"ELSEIFDIF", 60}, {"ELSEIFNIDN", 60},
    {"ELSEIFDIFI", 61}, {"ELSEIFNIDNI", 61}, {"ELSEIFIDN", 62}, {"ELSEIFNDIF", 62},
    {"ELSEIFIDNI", 63}, {"ELSEIFNDIFI", 63}, {"ELSEIFNUM", 64}, {"ELSEIFNNUM", 65},
    {"ELSEIFSTR", 66}, {"ELSEIFNSTR", 67}, {"ELSEIFEXISTS", 68}, {"ELSEIFNEXISTS", 69},
    {"ENDIF", 70}, {"INCBIN", 71}, {"BINARY", 71}, {"INSERT", 71}, {"INCHOB", 72}, {"INCTRD", 73},
    {"LENGTH", 74}, {"PHASE", 75}, {"DISP", 75}, {"TEXTAREA", 75},
    {"DEPHASE", 76}, {"UNPHASE", 76}, {"ENT", 76}, {"ENDT", 76}, {"EXPORT", 77}, {"MAP", 78},
    {"ENDMAP", 79}, {"FIELD", 80}, {"#", 81}, {"##", 82}, {"FPOS", 83}, {"OUTPUT", 84},
    {"EXECUTE", 85}, {"INCLUDE", 86}, {"DEFPAGE", 87}, {"PAGE", 88}, {"CODE", 89}, {"SIZE", 90},
    {"UNDEF", 91}, {"UNDEFINE", 91}, {"END", 92}, {"BLOCKSTART", 95},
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

const std::unordered_map<std::string_view, uint8_t, Tkeywordhash>& keywordindex()
{
    static const std::unordered_map<std::string_view, uint8_t, Tkeywordhash> index = [] {
        std::unordered_map<std::string_view, uint8_t, Tkeywordhash> map;
        for (const auto& row : keywordtable)
            map.emplace(row.word, row.id);
        return map;
    }();
    return index;
}

} // namespace

bool packkeyword(std::string_view text, int32_t& first, int32_t& second)
{
    uint32_t words[2] = {0, 0};
    for (size_t i = 0; i < 8 && i < text.size(); ++i)
        words[i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * (i % 4));
    first = static_cast<int32_t>(words[0]);
    second = static_cast<int32_t>(words[1]);
    return !text.empty();
}

uint8_t finddirective(std::string_view keyword)
{
    if (keyword.empty())
        return 0;
    if (keyword.size() > 16)
        return keyword.size() >= 4 && sametext(keyword.substr(0, 4), "ELSE") ? di_else : 0;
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
    return 0;
}

std::string directivekeywords(uint8_t id)
{
    std::string words;
    for (const auto& row : keywordtable)
        if (row.id == id) {
            if (!words.empty())
                words += ", ";
            words += row.word;
        }
    return words;
}
