// TZX tape images, revision 1.20 of the published format and the older 1.1x
// revisions. A TZX file is a 10-byte header and a sequence of blocks, each an
// ID byte and a body whose layout belongs to the ID. This module reads a file
// through one of two block tables (files below 1.20 and files of 1.20 or
// more), optionally packing every top-level group into one meta block, and
// writes a block list back as TZX 1.13 or 1.20. The readers and writers of the
// single block IDs live beside it: tzxdatablocks.cpp (10h-18h),
// tzxgeneralized.cpp (19h), tzxcontrolblocks.cpp (20h-2Bh) and
// tzxinfoblocks.cpp (30h-5Ah); the name tables in tzxnames.h.
#pragma once

#include "model/savedispatch.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
class TMemoryStream;
class TProgress;

// Result codes; code n shows tzxresultmessages[n]. The four rows after the
// codes' are the symbol polarity names (tzxpolaritynames).
enum Ttzxresult : int {
    tzx_ok = 0,
    tzx_readerror = 1,
    tzx_endoffile = 2,
    tzx_nodata = 3,
    tzx_invalidtype = 4,
    tzx_invalidheaderlength = 5,
    tzx_writeerror = 6,
    tzx_invalidlength = 7,
    tzx_internalerror = 8,
    tzx_toomanypulses = 9,
    tzx_pulseduration = 10,
    tzx_pulserepeats = 11,
    tzx_pulsestring = 12,
    tzx_cswreading = 13,
    tzx_cswcompression = 14,
    tzx_cswwriting = 15,
    tzx_stringlength = 16,
    tzx_toomanycalls = 17,
    tzx_signallevel = 18,
    tzx_toomanyarchiveitems = 19,  // never returned: 47 carries the same text
    tzx_nopulses = 20,
    tzx_archivetoobig = 21,
    tzx_toomanyhardwareids = 22,
    tzx_emulationinfo = 23,
    tzx_snapshottype = 24,
    tzx_badsignature = 25,
    tzx_pulsevalue = 26,
    tzx_polarity = 27,
    tzx_missingsymbol = 28,
    tzx_symbolstring = 29,
    tzx_symbolindex = 30,
    tzx_generalizedblock = 31,
    tzx_toomanysyncdefinitions = 32,
    tzx_toomanydatadefinitions = 33,
    tzx_missingpokes = 34,
    tzx_poketrainermismatch = 35,
    tzx_missingtrainer = 36,
    tzx_toomanypokes = 37,
    tzx_picturetype = 38,
    tzx_customid = 39,
    tzx_unknownblock = 40,
    tzx_additionalinfo = 41,
    tzx_toomanysyncsymbols = 42,
    tzx_onesyncstream = 43,
    tzx_toomanydatasymbols = 44,
    tzx_onedatastream = 45,
    tzx_toomanyselections = 46,
    tzx_toomanyarchiveinfo = 47,
    tzx_emptysymbol = 48,
    tzx_emptystream = 49,
    tzx_notenoughsymbols = 50,
    tzx_invalidmetablock = 51,
    tzx_emptyrun = 52,
    tzx_displaytime = 53,
    tzx_samplingrate = 54,
    tzx_c64bits = 55,
    tzx_losttarget = 56,
    tzx_targetfar = 57,
};
constexpr int tzxresultcount = 58;
extern const std::string_view tzxresultmessages[tzxresultcount + 4];

constexpr int tzxheadersize = 10;
// Major * 100 + minor: 113 for 1.13, 120 for 1.20.
constexpr int tzxversion113 = 113;
constexpr int tzxversion120 = 120;

// The revision a file is written in. tzxw_auto writes 1.13 and turns to 1.20
// when a block that exists only from 1.20 on is written; the whole file then
// follows the 1.20 rules. Under the 1.20 rules a block that a 1.20 file may
// not hold (16h, 17h, 34h, 40h) is not written but reported; under the 1.13
// rules the same goes for the 1.20 blocks (18h, 19h, 2Bh).
enum Ttzxwriteversion { tzxw_auto, tzxw_113, tzxw_120 };

// What a writing run reports besides its code.
struct Ttzxwriteflags {
    bool skipped = false;   // a record was not stored as it is (its index in skippedrecords)
    bool oldkinds = false;  // a block was written that a 1.20 file reads as another kind
    bool needs120 = false;  // a block was written that exists only from 1.20 on
    bool pzxpause = false;  // a PZX pause lost its initial signal level
    std::vector<int> skippedrecords;
    Trefusedrecord refused;  // the record a failed run refused
};

// Reads a TZX file from the stream's position. infolist collects archive
// information lines (may be null); collectgroups packs every top-level group
// into one meta block.
Ttzxresult readtzxfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                std::vector<std::string>* infolist, TProgress* progress, bool collectgroups,
                bool showmessages, int64_t size);
// Writes the whole block list as a TZX file into the stream. A record
// refused is named in refused.
Ttzxresult writetzxfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 TProgress* progress, bool& pzxpause, Ttzxwriteversion version = tzxw_auto,
                 std::vector<int>* skippedrecords = nullptr, Trefusedrecord* refused = nullptr);
// The same with every flag of the run.
Ttzxresult writetzxfile(const TSpectrumFile& file, TMemoryStream& stream, Ttzxwriteflags& flags,
                 TProgress* progress, Ttzxwriteversion version);

// The jump, call and selection records (from firstindex on) that lead out
// of the tape (tg_outside): their record indexes. They are kept as the
// distance read and written back with it; the reader reports them with its
// messages.
std::vector<int> tzxtargetsoutside(const TSpectrumFile& file, int firstindex);

class Treadertable;
// The load dispatch's row for TZX files.
void registertzxreaders(Treadertable& table);
class Twritertable;
// The save dispatch's row for TZX files.
void registertzxwriters(Twritertable& table);
