// Z80 snapshots (.z80), versions 1, 2 and 3 of the published emulator format:
// a 30-byte register header, for versions 2 and 3 an extra header of 23, 54
// or 55 bytes with the machine model, the paging ports and the sound chip,
// then either a 48K memory image (version 1) or a list of 16K pages, each
// optionally run-length coded (ED ED nn bb). The reader turns a file into a
// version record, register and hardware records, RAM page records and a
// memory image of the paged banks. There is no writer. The SLT reader reads
// the snapshot at the start of its files through readz80v2 and readz80v3,
// stopping after the model's complete page set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;

// Result codes; code n shows z80resultmessages[n].
enum Tz80result : int {
    z80_ok = 0,
    z80_readerror = 1,
    z80_endoffile = 2,
    z80_unpackerror = 3,
    z80_decodeerror = 4,  // not this version's header, or a page the model cannot hold
    z80_resultcount
};
extern const std::string_view z80resultmessages[z80_resultcount];

// The machine models a version 2 or 3 header names, with the paging kind of
// their memory.
struct Tz80model {
    std::string_view name;
    uint8_t pagingkind;
};
constexpr int z80modelcount = 26;
extern const std::array<Tz80model, z80modelcount> z80models;
// The model of a hardware mode byte in a version 2 or 3 header; 0 ("Invalid")
// for an unknown mode.
int z80hardwaremodel(uint8_t mode, int version, bool modify);

// The run-length coding of Z80 memory: ED ED nn bb is nn copies of bb, other
// bytes stand for themselves, and with the end-marker flag 00 ED ED 00 ends
// the data; a code is taken only while four bytes remain. The size the data
// decode to (counted, nothing is written).
size_t z80unpackedsize(bool endmarker, std::string_view data);
// Decodes into out; false when the output would pass limit (0: no limit),
// so a hostile run can never write past a page.
bool z80unpack(bool endmarker, std::string_view data, size_t limit, std::string& out);

// The whole file: the file type, then versions 3, 2 and 1 tried in turn.
Tz80result readz80file(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, bool stop, int64_t size);
Tz80result readz80v1(TSpectrumFile& file, TMemoryStream& stream);
// With stop, reading ends after the model's complete page set, leaving the
// stream just behind it.
Tz80result readz80v2(TSpectrumFile& file, TMemoryStream& stream, bool stop);
Tz80result readz80v3(TSpectrumFile& file, TMemoryStream& stream, bool stop);

// The load dispatch's row for Z80 snapshots.
void registerz80readers(Treadertable& table);
