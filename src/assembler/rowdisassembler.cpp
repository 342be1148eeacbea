// The rows of a disassembled block, each checked to assemble back to its bytes.
#include "assembler/rowdisassembler.h"

#include "assembler/z80disassembler.h"

Tz80rowdisassembler::Tz80rowdisassembler(Tz80listassembler& disassembler)
    : disassembler_(disassembler),
      checker_(disassembler.labels, disassembler.hexmode, disassembler.address, disassembler.dropbox)
{
    // The checker reads label names from the table as the last pass of a
    // run does, and marks no target.
    checker_.pass = 2;
    checker_.OnGetLabelValue = [this](Tz80assembler& sender, TLabelList* labels, Ttoken& token, bool& resolved) {
        return checker_.getlabelvalue(sender, labels, token, resolved);
    };
}

bool Tz80rowdisassembler::reassemblesto(const std::string& text, const std::string& bytes, int32_t address)
{
    checker_.setaddress(address);
    int32_t mnemonicid = 0;
    uint8_t directiveid = 0;
    return checker_.assemblestatement(text, {}, {}, mnemonicid, directiveid) == ae_ok && checker_.codebytes == bytes;
}

bool Tz80rowdisassembler::next(std::string& text, Ttstatepair& tstates, std::string& comment)
{
    comment.clear();
    if (!disassembler_.disassemble(text, tstates, true, false, true))
        return false;
    if (!reassemblesto(text, disassembler_.codebytes, disassembler_.address)) {
        comment = text;
        text = z80defbtext(disassembler_.codebytes, disassembler_.hexmode);
    }
    return true;
}
