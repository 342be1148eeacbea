// SPECTRUM snapshots (.sp): a 38-byte header with the signature "SP", the
// memory length (16K or 48K) and start address, the registers, border and
// flags, then the memory. There is no writer.
#pragma once

#include <cstdint>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;

// Result codes; code n shows spresultmessages[n].
enum Tspresult : int {
    sp_ok = 0,
    sp_readerror = 1,
    sp_endoffile = 2,
    sp_badpagesize = 3,
    sp_badsignature = 4,
    sp_badfilesize = 5,  // the file is not the header and its 16K or 48K
    sp_resultcount
};
extern const std::string_view spresultmessages[sp_resultcount];

constexpr size_t spheadersize = 38;

Tspresult readspfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
               bool showmessages, int64_t size);

void registerspreaders(Treadertable& table);
