// Specci snapshots (.snx): a 43-byte header (the signature "XSNA" and the SNA
// register layout six bytes in), then the 48K RAM in a coding of literal runs
// and repeats that must decode to exactly 48K. PC is on the stack. There is
// no writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;

// Result codes; code n shows snxresultmessages[n].
enum Tsnxresult : int {
    snx_ok = 0,
    snx_badstackpointer = 1,
    snx_badsize = 2,
    snx_endoffile = 3,
    snx_readerror = 4,
    snx_badheader = 5,
    snx_resultcount
};
extern const std::string_view snxresultmessages[snx_resultcount];

constexpr size_t snxheadersize = 43;

// Decodes SNX memory: E0h..EFh n literal bytes, F0h..FFh one byte n times
// (n = low nibble + 1), any other code byte and the next a big-endian count
// followed by a flag (FFh: one byte repeated, else that many literal bytes).
// False for data that end inside a code or would decode past limit.
bool snxunpack(std::string_view data, size_t limit, std::string& out);

Tsnxresult readsnxfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size);

void registersnxreaders(Treadertable& table);
