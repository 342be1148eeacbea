// KGB snapshots (.zx): 49284 bytes of memory from 3F7Ch (the last 132 bytes
// of the ROM area and the 48K RAM), then a register block of 202 bytes (as the
// KGB emulator writes it) or 194 bytes (WinSpecEm), its words big-endian.
// There is no writer.
#pragma once

#include <cstdint>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;

constexpr size_t zxmemorysize = 49284;
constexpr int32_t zxmemoryaddress = 0x3F7C;
constexpr size_t zxkgbregisters = 202;
constexpr size_t zxwinspecemregisters = 194;

// Result codes; code n shows zxresultmessages[n].
enum Tzxresult : int {
    zx_ok = 0,
    zx_endoffile = 1,  // shorter than the memory and the smaller register block
    zx_badsize = 2,    // a register block of neither size
    zx_resultcount
};
extern const std::string_view zxresultmessages[zx_resultcount];

// A file of another size is refused with its code, its message shown when
// asked.
Tzxresult readzxfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, bool showmessages,
                     int64_t size);

void registerzxreaders(Treadertable& table);
