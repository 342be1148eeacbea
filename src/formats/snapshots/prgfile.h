// SpecEm snapshots (.prg): a 256-byte header holding most registers, then the
// 48K RAM. R, F, A and PC were pushed on the stack when the snapshot was
// taken and are read back from it. There is no writer.
#pragma once

#include <cstdint>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;

constexpr size_t prgheadersize = 256;
constexpr size_t prgfilesize = prgheadersize + 49152;

// Result codes; code n shows prgresultmessages[n].
enum Tprgresult : int {
    prg_ok = 0,
    prg_endoffile = 1,  // shorter than a whole file
    prg_badsize = 2,    // longer than a whole file
    prg_badstack = 3,   // the stack pointer outside 4000h..FFF8h
    prg_resultcount
};
extern const std::string_view prgresultmessages[prg_resultcount];

// A file of another size or a stack outside 4000h..FFF8h is refused with its
// code, its message shown when asked.
Tprgresult readprgfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, bool showmessages,
                       int64_t size);

void registerprgreaders(Treadertable& table);
