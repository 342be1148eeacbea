// The SZX reader's chunk readers as the chunk table calls them: each gets the
// reading state and a cursor over exactly its own payload, whose fixed part
// the table has already checked is there. Shared by the two halves of the
// module (machine chunks in szxfile.cpp, media and interface chunks in
// szxmedia.cpp).
#pragma once

#include "common/bytereader.h"
#include "formats/snapshots/szxfile.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TSpectrumFile;

struct Tszxreading {
    TSpectrumFile& file;
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t machine = 0;
    // The last paging port values an SPCR chunk gave.
    uint8_t port7ffd = 0;
    uint8_t port1ffd = 0;
    // The first record of the file: its memory is built from its own pages,
    // not from those of a snapshot read before into the same document.
    int first = 0;
    // The record of each RAM page read, -1 for none yet.
    std::array<int, 256> pagerecords = [] {
        std::array<int, 256> none;
        none.fill(-1);
        return none;
    }();
    // What the file's packed chunks are unpacked with.
    Tszxinflater inflater{};
};

using Tszxchunkreader = bool (*)(Tszxreading& reading, TByteReader& payload);

// Sizes of the fixed parts of the media and interface chunks.
enum Tszxmediafixed : uint32_t {
    szf_tape = 28,
    szf_microdrive = 12,
    szf_dsk = 7,
    szf_interface1 = 40,
    szf_interface2 = 4,
    szf_rom = 6,
    szf_multiface = 2,
    szf_beta128 = 10,
    szf_disk = 7,  // BDSK and PDSK
    szf_generalsound = 46,
    szf_page = 3,  // GSRP, ATRP, CFRP and DOCK
    szf_plusd = 19,
    szf_zxatasp = 8,
    szf_compactflash = 4,
};

// Data stored as they are, or inflated: to exactly size (mode im_exact), or
// to whatever they give up to size as a cap (im_any). What is inflated
// counts against the load's budget; false when the data do not inflate so
// or the load is past its budget (it halts then).
enum Tinflatemode { im_stored, im_exact, im_any };
bool szxunpack(Tszxreading& reading, std::string_view data, Tinflatemode mode, size_t size, std::string& out);

// Helpers the readers share.
// The fixed part (which the table has checked is there) and the rest.
std::string_view szxfixedpart(TByteReader& payload, size_t size);
std::string_view szxrest(TByteReader& payload);
std::string szxname(int index);
void addszxswitch(TSpectrumFile& file, std::string_view label, std::string value);
// A medium's file name: the bytes as text without leading and trailing blanks
// and control characters, ended at the first NUL when asked.
std::string szxmediumname(std::string_view bytes, bool endatnul);
// The register layout of Z80R, which the General Sound chunk repeats for its
// own processor eleven bytes in.
bool readszxregisters(std::string_view payload, size_t base, TSpectrumFile& file);

// Media and interface chunks.
bool readszxtape(Tszxreading& reading, TByteReader& payload);
bool readszxmicrodrive(Tszxreading& reading, TByteReader& payload);
bool readszxdsk(Tszxreading& reading, TByteReader& payload);
bool readszxinterface1(Tszxreading& reading, TByteReader& payload);
bool readszxinterface2(Tszxreading& reading, TByteReader& payload);
bool readszxrom(Tszxreading& reading, TByteReader& payload);
bool readszxmultiface(Tszxreading& reading, TByteReader& payload);
bool readszxbeta128(Tszxreading& reading, TByteReader& payload);
bool readszxgeneralsound(Tszxreading& reading, TByteReader& payload);
bool readszxplusd(Tszxreading& reading, TByteReader& payload);
bool readszxzxatasp(Tszxreading& reading, TByteReader& payload);
bool readszxcompactflash(Tszxreading& reading, TByteReader& payload);
bool readszxdock(Tszxreading& reading, TByteReader& payload);

// BDSK and PDSK share their layout; only the names of the disk kinds (from
// namebase in szxnames) and the record types differ.
bool readszxdiskchunk(Tszxreading& reading, TByteReader& payload, int namebase, int linkedtype,
                      int embeddedtype);
template <int namebase, int linkedtype, int embeddedtype>
bool readszxdisk(Tszxreading& reading, TByteReader& payload)
{
    return readszxdiskchunk(reading, payload, namebase, linkedtype, embeddedtype);
}
// GSRP, ATRP and CFRP: flags (bit 0 compressed), a page number, the page.
bool readszxpagechunk(Tszxreading& reading, TByteReader& payload, int type);
template <int type>
bool readszxpage(Tszxreading& reading, TByteReader& payload)
{
    return readszxpagechunk(reading, payload, type);
}
