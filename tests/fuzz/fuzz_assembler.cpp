// The assembler on a source: the input is a source file's bytes, decoded and
// cut into rows as the editor opens a file, assembled by the list assembler
// through all passes with an empty dropbox and no ROM labels. Every pass must
// end, with or without errors. The disk is closed (fuzzsupport.cpp), so
// INCLUDE, INCBIN and OUTPUT of a folder name fail as on an empty machine.
// The dropbox holds a short input itself as "self.asm", so that INCLUDE
// SELF.ASM nests it in itself, as often on each level as the input names
// it: every input must end however it branches (a copy of itself at most
// once a level; twenty copies of a long input would only repeat its work).
//
// Each input is assembled twice, with every shortcut on (bytes taken over
// from an earlier pass, texts a DEFINE changed among them while they
// expand alike and relative jumps moved with their target, constant
// instructions kept, DEFINE scans skipped, the calculator's quick way) and
// with all of them off: the two runs must agree in result, first error
// line, messages, display lines, labels and every row's address, bytes,
// command text, T-states, lengths and the full name of its label. A
// difference stops the fuzzer with the input and the first difference. The
// run with the shortcuts keeps its statements and labels in large-page
// regions from the first block on, the other on the heap, so the regions'
// handing out and taking back is checked on every input too.
#include "fuzzsupport.h"

#include "assembler/asmrun.h"
#include "assembler/filedropbox.h"
#include "common/memorystream.h"
#include "common/largepages.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Sources beyond this only repeat what shorter ones reach, slower.
    if (size > 64 * 1024)
        return 0;
    quietmessages();
    const std::string text(fuzzbytes(data, size));
    // Each run gets its own dropbox: OUTPUT writes into it and INCBIN reads it.
    Tfiledropbox on, off;
    if (size <= 4096) {
        const TMemoryStream self{std::string(reinterpret_cast<const char*>(data), size)};
        on.addstream("self.asm", self, false);
        off.addstream("self.asm", self, false);
    }
    largepages::setthreshold(0);
    const Tasmrun fast = assemblerun(text, &on, true);
    largepages::setthreshold(largepages::defaultthreshold);
    const Tasmrun slow = assemblerun(text, &off, false);
    if (const std::string difference = firstdifference(fast, slow); !difference.empty()) {
        std::fprintf(stderr, "shortcuts on / off differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
