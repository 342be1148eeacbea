// The assembler on a source: the input is a source file's bytes, decoded and
// cut into rows as the editor opens a file, assembled by the list assembler
// through all passes with an empty dropbox and no ROM labels. Every pass must
// end, with or without errors. The disk is closed (fuzzsupport.cpp), so
// INCLUDE, INCBIN and OUTPUT of a folder name fail as on an empty machine.
#include "fuzzsupport.h"

#include "assembler/filedropbox.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "assembler/sourcelexing.h"
#include "common/cp1252.h"

#include <vector>

namespace {

struct Trow {
    std::string label;
    std::string commands;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Sources beyond this only repeat what shorter ones reach, slower.
    if (size > 64 * 1024)
        return 0;
    quietmessages();
    std::string text(fuzzbytes(data, size));
    decodetextinplace(text);
    std::vector<Trow> rows;
    Tlinestate state;
    std::string comment;
    Tlinecutter cutter(text);
    std::string_view line;
    while (cutter.next(line)) {
        Trow& row = rows.emplace_back();
        splitsourceline(line, row.label, row.commands, state, comment);
    }
    TLabelList labels;
    Tfiledropbox dropbox;
    Tz80listassembler assembler(&labels, true, 0, &dropbox);
    assembler.OnLineCount = [&] { return static_cast<int32_t>(rows.size()); };
    assembler.OnGetLine = [&](int32_t number, std::string& label, int32_t& address, std::string& bytes,
                              std::string& commands, Tlengtharray& lengths) {
        if (number < 1 || number > static_cast<int32_t>(rows.size()))
            return false;
        label = rows[size_t(number - 1)].label;
        commands = rows[size_t(number - 1)].commands;
        address = -1;
        bytes.clear();
        lengths.clear();
        return true;
    };
    assembler.OnPutLine = [](int32_t, int32_t, const std::string&, const std::string&, const Ttstatepair&,
                             const Tlengtharray&) {};
    assembler.OnMessage = [](Tz80listassembler&, const std::string&) {};
    assembler.OnDisplay = [](const std::string&) {};
    assembler.OnDisplayClear = [] {};
    int32_t firsterror = -1;
    assembler.assemble(false, firsterror, "");
    return 0;
}
