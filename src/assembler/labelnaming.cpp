// Small handlers of the list assembler: naming the targets the disassembler
// meets, marking the labels that CALL and JP aim at (the label the code
// names; for a number, the label of the row at the address before an EQU or
// a ROM label of the same value), and turning
// backslash escapes of double-quoted strings into their bytes.
#include "assembler/calculator.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "common/utility.h"

void Tz80listassembler::namelabel(Tz80assembler& sender, TLabelList* table, uint8_t kind, int32_t instructionaddress,
                                  int32_t value, std::string& text)
{
    text.clear();
    if (!table)
        return;
    const bool rom = instructionaddress < 0x4000;
    switch (labelmode) {
    case lm_makelabels:
        if (kind == 1)
            text = table->getsublabel(value, rom, sourcefile);
        else if (kind == 2 || kind == 3)
            text = table->getjumplabel(value, rom, sourcefile);
        else if (kind == 4 && value >= 33 && value <= 126)
            text = std::string("\"") + static_cast<char>(value) + "\"";
        break;
    case lm_numbered:
        if (kind >= 1 && kind <= 3) {
            text = "<" + std::to_string(value) + ">";
            if (kind == 1)
                table->getsublabel(value, rom, sourcefile);
            else
                table->getjumplabel(value, rom, sourcefile);
        }
        break;
    case lm_knownlabels:
    case lm_placeless:
        if (kind >= 1 && kind <= 3) {
            const int32_t n = kind == 3 && labelmode == lm_placeless ? -1 : table->indexofvalue(value);
            if (n >= 0)
                text = table->getentry(n)->name();
            else if (kind == 3) {
                const int64_t d = static_cast<int64_t>(value) - instructionaddress;
                if (sender.hexmode)
                    text = (d >= 0 ? "$+" : "$-") + inttohex(static_cast<uint64_t>(d >= 0 ? d : -d), 2) + "h";
                else
                    text = (d >= 0 ? "$+" : "$") + std::to_string(d);
            }
        }
        break;
    default:
        break;
    }
}

int32_t Tz80listassembler::namedtarget(int32_t target) const
{
    const int32_t read[2] = {takenmarklabel_ >= 0 ? takenmarklabel_ : readlabels_[0],
                             takenmarklabel_ >= 0 ? -1 : readlabels_[1]};
    for (const int32_t index : read) {
        const Tlabelentry* entry = index >= 0 && labels ? labels->getentry(index) : nullptr;
        if (entry && entry->value() == target)
            return index;
    }
    return -1;
}

void Tz80listassembler::marktarget(Tz80assembler&, TLabelList* table, Tmarkkind kind, int32_t& target)
{
    if (!table || (kind != tm_call && kind != tm_jump))
        return;
    // A label the code names is marked by its name, whatever other labels
    // share its address: "call entry" and "jp body" with "entry:" and
    // "body:" on one address mark one each, "jp tgt" after "tgt = first"
    // marks tgt, and "jp START" the ROM's label.
    const int32_t named = table == labels ? namedtarget(target) : -1;
    int32_t n = named >= 0 ? named : table->indexofvalue(target);
    if (n < 0)
        return;
    // A number marks the first label of the address, unless it is no row's
    // address (a ROM label, "buffer EQU 32768" before "start:" at 32768):
    // the code aims at the row that stands there, and that row is coloured
    // by its label. Without such a row a label of the source goes before a
    // ROM label.
    if (named < 0 && table == labels && !rowaddresslabel(n)) {
        int32_t own = table->indexofvalue(target, romlabelcount_,
                                          [this](int32_t index) { return rowaddresslabel(index); });
        if (own < 0 && n < romlabelcount_)
            own = table->indexofvalue(target, romlabelcount_);
        if (own >= 0)
            n = own;
    }
    // A label both called and jumped to (a tail call ends in "jp sub")
    // stays a call target, in whichever order the two come.
    Tlabelentry& entry = *table->getentry(n);
    if (kind == tm_jump && (entry.kind == lk_call || entry.kind == lk_romcall))
        return;
    const bool rom = target <= 0x4000;
    entry.kind = kind == tm_call ? (rom ? lk_romcall : lk_call) : (rom ? lk_romjump : lk_jump);
}

uint8_t Tz80listassembler::unescapestring(Tz80assembler&, std::string& text, char delimiter)
{
    if (!escapesenabled || delimiter != '"' || text.find('\\') == std::string::npos)
        return ce_ok;
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        char byte = 0;
        switch (upcasechar(text[i + 1])) {
        case '"': byte = 0x22; break;
        case '\'': byte = 0x27; break;
        case '?': byte = 0x3F; break;
        case 'A': byte = 0x07; break;
        case 'B': byte = 0x08; break;
        case 'D': byte = 0x7F; break;
        case 'E': byte = 0x1B; break;
        case 'F': byte = 0x0C; break;
        case 'N': byte = 0x0A; break;
        case 'R': byte = 0x0D; break;
        case 'T': byte = 0x09; break;
        case 'V': byte = 0x0B; break;
        case '\\': byte = 0x5C; break;
        default: return ce_illegalsymbol;
        }
        result += byte;
        ++i;
    }
    text = std::move(result);
    return ce_ok;
}
