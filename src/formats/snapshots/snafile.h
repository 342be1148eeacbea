// SNA snapshots (.sna), 48K and 128K: a 27-byte register header, the RAM at
// 4000h..FFFFh, and for 128K a 4-byte extension (PC, port 7FFDh, TR-DOS
// paging) with the RAM banks not already stored. A 48K snapshot keeps PC on
// the stack. The reader makes register, hardware and RAM page records and a
// memory image; the writer builds a file from the register records and the
// memory records of any document that has them (one read from a Z80 or SZX
// snapshot, for example).
#pragma once

#include "formats/snapshots/snapshotlayout.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
class TMemoryStream;
class Treadertable;
class Twritertable;

// Result codes; code n shows snaresultmessages[n]. The reader gives 1 to 7,
// the writer 8 to 20.
enum Tsnaresult : int {
    sna_ok = 0,
    sna_readerror = 1,
    sna_endoffile = 2,
    sna_no48kblock = 3,
    sna_badstackpointer = 4,
    sna_badpagecount = 5,
    sna_badfilesize = 6,
    sna_badpage = 7,
    sna_nostandardregisters = 8,
    sna_nospecialregisters = 9,
    sna_no48kram = 10,
    sna_cannotpushpc = 11,
    sna_internalerror = 12,
    sna_writeerror = 13,
    sna_missingbank = 14,
    sna_badbanksize = 15,
    sna_undetermined = 16,
    sna_doubled = 17,
    sna_mixed = 18,          // its records were read with more than one file (the message names them)
    sna_pagesdiffer = 19,    // a 128K memory image that does not hold the banks it pages
    sna_stray = 20,          // records of a snapshot stand outside the files they were read with (named)
    sna_resultcount
};
extern const std::string_view snaresultmessages[sna_resultcount];

constexpr size_t snaheadersize = 27;
constexpr size_t sna48ksize = snaheadersize + ram48size;
constexpr size_t snaextensionsize = 4;
// The registers of the 27-byte header (the SNX header holds the same layout
// six bytes in); the interrupt byte and the border colour stand beside them.
extern const std::array<Tregisterfield, 16> snaregisterlayout;
constexpr size_t snainterruptoffset = 19;
constexpr size_t snaborderoffset = 26;

// The interrupt byte defines only bit 2, IFF2: the machine resumes through
// RETN, which copies IFF2 into IFF1, and the field's writers set bit 2
// alone. Both flags are read from it; the writer sets bit 0 from IFF1 too.
void readsnainterrupts(uint8_t value, Tsnapshotregisters& registers);
uint8_t snainterruptbyte(const Tsnapshotregisters& registers);

// Every byte of the file passes through CRC-32 once: each RAM page's CRC is
// worked out as the file's pieces are, and the memory image's and (with
// workoutcrc and no crctext) the file's follow from them.
Tsnaresult readsnafile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size, bool workoutcrc = false);
// A snapshot takes the machine state it needs from the document and
// nothing else. Its registers, memory and pages are taken from its own
// records alone (model/snapshotranges.h), never from the files around it (a
// disk image holding snapshot and CODE files, files read one after another
// or read back from a meta file). A document of several snapshots is
// written as the one that holds the focused record, else the first, and
// note names it; one whose records cannot be told from its neighbour's is
// refused, and so are the records of a file without registers, as that
// file alone is. The records outside the snapshot written set skipped (their
// indexes in skippedrecords), and so do records of a snapshot that its file
// holds but another file was read with, which it leaves (note names them).
// A refusal that names records gives its text in message (shown by the
// caller); without message it is shown here, as every other.
Tsnaresult writesnafile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showmessages,
                        std::vector<int>* skippedrecords = nullptr, std::string* note = nullptr,
                        std::string* message = nullptr);

// The load and save dispatch rows for SNA snapshots.
void registersnareaders(Treadertable& table);
void registersnawriters(Twritertable& table);
