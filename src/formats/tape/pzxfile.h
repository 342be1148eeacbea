// PZX tape files, revision 1.0 of the published format: a tape held as the
// pulses of its signal, in chunks of a 4-character tag, a 32-bit size and a
// payload (PZXT header and information, PULS pulse runs, DATA bits told
// through two pulse sequences, PAUS pauses, BRWS browse points, STOP). The
// reader turns a file into block records: in compatibility mode into the kinds
// the TAP and TZX formats carry (standard, turbo and pure-data tape blocks,
// direct recordings, generalized data, pure tones, pulse lists of at most 255
// pulses, pauses), in native mode into the PZX kinds (data, pause and long
// pulse lists). The writer (pzxwriter.cpp) turns every tape kind of the block
// list into pulses through the pulse list of pzxpulselist.h. The chunk
// readers and writers live side by side in pzxfile.cpp.
#pragma once

#include "formats/tape/pzxpulselist.h"
#include "model/blocktypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TMemoryStream;
class TProgress;
class TSpectrumFile;
struct Trefusedrecord;

// Result codes of reading and writing; code n shows pzxresultmessages[n]
// (0 and 1 show nothing: 1 means the user declined to save).
enum Tpzxresult : int {
    pzx_ok = 0,
    pzx_cancelled = 1,
    pzx_readerror = 2,
    pzx_endoffile = 3,
    pzx_noversion = 4,
    pzx_version = 5,
    pzx_badpause = 6,
    pzx_badstop = 7,
    pzx_badpulses = 8,
    pzx_internalerror = 9,
    pzx_baddata = 10,
    pzx_symbolnotfound = 11,
    pzx_toomanysymbols = 12,
    pzx_invalidtype = 13,
    pzx_invalidheaderlength = 14,
    pzx_invalidlength = 15,
    pzx_writeerror = 16,
    pzx_additionalinfo = 17,
    pzx_signallevel = 18,
    pzx_toomanyarchiveinfo = 19,
    pzx_datatoolarge = 20,
    pzx_lastbits = 21,
    pzx_tailpulse = 22,
    pzx_pulsecount = 23,
    pzx_pulsevalue = 24,
    pzx_browsetoolarge = 25,
    pzx_polarity = 26,
    pzx_toomanypulses = 27,
    pzx_illegalpulse = 28,
    pzx_notenoughsymbols = 29,
    pzx_emptysymbol = 30,
    pzx_generalizedblock = 31,
    pzx_toomanysyncsymbols = 32,
    pzx_toomanysyncdefinitions = 33,
    pzx_onedatastream = 34,
    pzx_toomanydatasymbols = 35,
    pzx_toomanydatadefinitions = 36,
    pzx_onesyncstream = 37,
    pzx_symbolindex = 38,
    pzx_symbolstring = 39,
    pzx_missingsymbol = 40,
    pzx_emptystream = 41,
    pzx_cswpulses = 42,
    pzx_cswrate = 43,
    pzx_cswcount = 44,
    pzx_toolong = 45,
    pzx_emptyrun = 46,
    pzx_losttarget = 47,
    pzx_noheader = 48,
    pzx_idlerun = 49,
    pzx_toomuchplay = 50,
    pzx_endless = 51,
};
constexpr int pzxresultcount = 52;
// PZX has no loops, calls or jumps: the writer plays them out. It refuses a
// tape that a jump takes back to where it was before, with every loop and
// call as they were, so that it plays for ever (pzx_endless); and a tape
// whose replayed parts add more than this many bytes to the file
// (pzx_toolong); whose loops, calls and jumps pass more than this many
// blocks in a row that play nothing (pzx_idlerun: a call sequence calling
// its own block plays nothing for ever); or whose replayed parts play more
// than this many blocks and pulses (pzx_toomuchplay: a tone played over and
// over, which the file holds as a few runs of pulses, costs the time of
// every block and every pulse the writer adds). Each message names its
// number.
constexpr size_t pzxmaxreplayed = size_t(64) * 1024 * 1024;
constexpr uint64_t pzxmaxidleblocks = uint64_t(1) << 20;
constexpr uint64_t pzxmaxplayed = uint64_t(1) << 24;
// The limits a save uses: the program's always (the messages name them);
// the tests and fuzz targets try smaller ones, to reach each quickly.
struct Tpzxlimits {
    uint64_t replayedbytes = pzxmaxreplayed;
    uint64_t idleblocks = pzxmaxidleblocks;
    uint64_t played = pzxmaxplayed;
};
extern const std::string_view pzxresultmessages[pzxresultcount];

// The signal levels of block parameters: "low" (0) and "high" (1).
extern const std::string_view* const pzxlevelnames;

constexpr int pzxtstatespermillisecond = 3500;
// The tail pulse the writer plays after a tape block's bits when a pause
// follows them, in T-states.
constexpr uint16_t pzxtapetail = 945;

// One run of a PULS chunk: count pulses of one duration.
struct Tpzxpulse {
    uint16_t count = 0;
    uint32_t duration = 0;
    bool operator==(const Tpzxpulse&) const = default;
};
using Tpulsearray = std::vector<Tpzxpulse>;

// A DATA chunk's fields; data views into the payload read.
struct Tpzxdata {
    uint32_t bits = 0;
    bool high = false;  // the initial level
    uint16_t tail = 0;
    Twordarray s0, s1;
    int lastbits = 8;   // bits used in the last data byte, 1..8
    std::string_view data;
};

// The signal level as the PZX writer plays the records and as the PZX reader
// foresees it: the level of the next pulse in the PZX file, and how the
// levels the file plays stand against those a TZX player gives the same
// records (libspectrum's, which plays the first pulse high, turns the level
// before every pulse and every pause and at a stop, sets it for the next
// pulse on a 2Bh block or a forced symbol, and plays samples at the levels
// they name).
// Everything that sets a level goes through one place: a TZX block that
// sets the level of the next pulse (2Bh, a symbol forced low or high) sets
// it here where it keeps the edge the TZX plays against what was played
// last; samples play turned over where what was played last stands turned
// over. The writer turns the whole signal over (its first pulse is low),
// unless a level is set before anything is played, which then stands as it
// is; and it plays a pause as TZX 1.20 tells it: low, after a millisecond
// that ends a high level (a tail pulse after a tape block), with the pulse
// after it low again; so the levels stand anew after each pause.
class Tpzxtzxlevels {
public:
    // The PZX level of the next pulse (the pulse list turns it after each).
    uint8_t level = 0;

    // Pulses or data were played at the pulses' levels.
    void played()
    {
        lastinverted_ = nextinverted_;
        played_ = true;
    }
    // A pause of that many milliseconds at the level given (the next pulse
    // is low after it). started: the level of the next pulse where the
    // pause begins (before a tail pulse or a millisecond that ends a high
    // level, which TZX players do not play). A pause longer than a TZX
    // block holds takes several, and a TZX player turns the level at each.
    void pause(uint8_t started, uint8_t pauselevel, int64_t milliseconds);
    // The tape stops: a TZX player turns its level there, the PZX does not.
    void stopped()
    {
        nextinverted_ = !nextinverted_;
        lastinverted_ = !lastinverted_;
    }
    // A TZX block sets the level of the next pulse: the PZX level for it.
    uint8_t settzx(uint8_t tzxlevel)
    {
        if (!played_)
            lastinverted_ = false;
        nextinverted_ = lastinverted_;
        level = tzxlevel ^ uint8_t(lastinverted_);
        return level;
    }
    // The samples of a direct recording are played next: whether they are
    // turned over.
    bool recording()
    {
        if (!played_)
            lastinverted_ = false;
        nextinverted_ = lastinverted_;
        played_ = true;
        return lastinverted_;
    }

private:
    bool played_ = false;       // nothing played yet: a level set chooses the turn
    bool nextinverted_ = true;  // the next pulse
    bool lastinverted_ = true;  // what was played last
};

// ---------------------------------------------------------------- chunk readers

// PULS: pzx_badpulses for a count or long duration whose next word is missing.
Tpzxresult readpzxpulses(std::string_view payload, Tpulsearray& pulses);
// DATA: pzx_baddata for a payload that does not hold what its head says.
Tpzxresult readpzxdata(std::string_view payload, Tpzxdata& data);
// PAUS: the T-states and the level; pzx_badpause for other than 4 bytes.
Tpzxresult readpzxpause(std::string_view payload, uint32_t& tstates, bool& high);
// The milliseconds a pause record holds for a PAUS of that many T-states:
// whole milliseconds, and 1 for a pause of less than that, which as 0 would
// be no pause at all (and to a TZX file, a stop).
int32_t pzxpausemilliseconds(uint32_t tstates);

// The level of the next pulse after a DATA chunk played from that level:
// every pulse of the bits and the tail toggles it.
uint8_t pzxlevelafterdata(uint8_t level, std::string_view data, int lastbits, size_t p0, size_t p1,
                          bool tail);
// Whether a DATA chunk plays any time: some bit told by a pulse of some
// length, or a tail. One of pulses of no length only turns the level.
bool pzxdataplays(const Tpzxdata& d);

// ---------------------------------------------------------------- chunk writers

// One DATA chunk (after the pulses collected): bits from the data length and
// the last bits, the two pulse sequences, the tail pulse and the level.
Tpzxresult writepzxdata(std::string_view data, Tpulselist& pulses, Tpzxchunks& chunks, bool high,
                 const Twordarray& s0, const Twordarray& s1, int64_t tail, int64_t lastbits);
// The same with the sequences as comma-separated decimal texts; a value
// outside 0..65535 gives pzx_pulsevalue and no chunk.
Tpzxresult writepzxdatatext(std::string_view data, Tpulselist& pulses, Tpzxchunks& chunks, bool high,
                     std::string_view s0, std::string_view s1, int64_t tail, int64_t lastbits);
// PZXT information: the title and (name, value) pairs; replaces the bare
// header chunk when it is still the last chunk, else appends another PZXT.
Tpzxresult writepzxinfochunk(Tpulselist& pulses, Tpzxchunks& chunks, std::string_view title,
                      const std::vector<std::pair<std::string, std::string>>& entries);
// The PZXT chunk every file starts with: version 1.0 and no text.
std::string pzxheaderchunk();

// ---------------------------------------------------------------- files

// Reads a PZX file from the stream's position, appending records (nothing is
// cleared first; records added before an error stay). infolist collects the
// archive information as list name and value lines (may be null).
Tpzxresult readpzxfile(bool compatibility, TSpectrumFile& file, TMemoryStream& stream,
                std::vector<std::string>* infolist, TProgress* progress, bool showmessages,
                int64_t filesize, std::string_view crctext);
// Writes the whole block list as a PZX file into the stream (nothing is
// written after an error). Loops and calls are played out into the pulses
// they play and jumps followed, as TZX players do; a jump or call out of the
// tape ends it there, as a player stops at it. Records PZX cannot carry
// (selections) set skipped, with their indexes in skippedrecords when one is
// given, each once. A record refused is named in refused. showmessages asks
// the question of a recording whose pulse count is not its own (no message
// is shown: the save dispatch says why a save failed).
// Each record's text is parsed once per save (a loop or a call plays its
// records again and again); with parseonce off, at every use, as the fuzz
// targets compare.
Tpzxresult writepzxfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 bool showmessages, TProgress* progress,
                 std::vector<int>* skippedrecords = nullptr, Trefusedrecord* refused = nullptr,
                 bool parseonce = true, const Tpzxlimits& limits = {});

class Treadertable;
// The load dispatch's row for PZX files.
void registerpzxreaders(Treadertable& table);
class Twritertable;
// The save dispatch's row for PZX files.
void registerpzxwriters(Twritertable& table);
