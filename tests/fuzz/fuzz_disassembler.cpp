// The disassembler on bytes: the first byte holds the switches (bit 0
// hexadecimal, bit 1 DEFB for what is no instruction, bit 2 undocumented
// marks kept, bit 3 label names), the next two the start address, the rest
// is the code. Every call must consume bytes until the data ends.
#include "fuzzsupport.h"

#include "assembler/labellist.h"
#include "assembler/z80assembler.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 64 * 1024)
        return 0;
    quietmessages();
    const uint8_t switches = data[0];
    // Made once: setting up an assembler costs more than most disassemblies.
    static TLabelList labels;
    static Tz80assembler assembler(&labels, true, 0);
    assembler.hexmode = (switches & 1) != 0;
    assembler.setaddress(data[1] | data[2] << 8);
    const std::string code(fuzzbytes(data + 3, size - 3));
    assembler.setdisassemblydata(code);
    std::string text;
    Ttstatepair tstates;
    size_t lines = 0;
    while (assembler.disassemble(text, tstates, (switches & 2) != 0, (switches & 4) != 0, (switches & 8) != 0)) {
        assembler.advanceaddress();
        if (++lines > code.size())
            std::abort();  // a call that consumed nothing would loop for ever
    }
    return 0;
}
