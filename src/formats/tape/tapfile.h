// TAP tape images and the tape-block core that every tape format shares. A TAP
// file is the blocks the Spectrum ROM saves, one after another, each with a
// length prefix; the core reads and writes one such block (flag, data, XOR
// parity) with a length field of 0, 2 or 3 bytes, writes a tape record of the
// block list back as a block chosen by its type, and turns a flag, data and
// parity triple into block records, decoding the 17-byte tape headers.
#pragma once

#include "model/spectrumfile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TByteReader;
class TMemoryStream;
class TProgress;
struct Trefusedrecord;

// Result codes; code n shows tapresultmessages[n].
enum Ttapresult : int {
    tap_ok = 0,
    tap_invalidtype = 1,
    tap_invalidheaderlength = 2,
    tap_writeerror = 3,
    tap_invalidlength = 4,
    tap_internalerror = 5,
    tap_emptyrun = 6,
};
extern const std::string_view tapresultmessages[7];

// A run of more than this many empty blocks in a row is refused: real tapes
// hold a few at most, and a file of zero bytes would otherwise make a record
// of every two bytes. In a TAP or PZX file such a run is damage; a TZX may
// hold one on purpose (a ring of jumps), and is told the limit.
constexpr int maxemptyblockrun = 4096;

// Length-field kinds: 0 none (PZX), 1 two bytes (TAP, TZX standard speed),
// 2 three bytes (TZX turbo and pure data).
int32_t taplengthfieldmaximum(int kind);

// The XOR of the flag and every data byte.
uint8_t tapeparity(uint8_t flag, std::string_view data);

// Reads one length-prefixed block at the stream's position. Length is -1 when
// the block runs past the end (nothing is consumed then); a length field of 0
// or 1 gives a raw fragment of that many bytes.
Tblockdata readtapblock(TMemoryStream& stream, int kind, uint8_t& flag, uint8_t& parity, bool& raw,
                        int32_t& length);
// The same read from a checked cursor (the TZX readers).
Tblockdata readtapblock(TByteReader& reader, int kind, uint8_t& flag, uint8_t& parity, bool& raw,
                        int32_t& length);
// The same split for a block held in memory (flag, data, parity).
Tblockdata splittapblock(std::string_view block, uint8_t& flag, uint8_t& parity, int32_t& length,
                         bool& raw);

// The record or records of one block as readtapblock gave it: a raw block is a
// fragment, any other goes by its flag (header, standard data, custom data)
// with its parity checked.
void addtaperecord(TSpectrumFile& file, Tblockdata data, int32_t length, uint8_t flag,
                   uint8_t parity, bool raw, int32_t pause);

// The records made from one tape block. A header's bytes pass into its
// record.
void addtapeblock(TSpectrumFile& file, bool paritygood, Tblockdata data, int32_t length,
                  uint8_t flag, uint8_t storedparity, int32_t pause);
void addtapeprogramheader(TSpectrumFile& file, bool paritygood, uint8_t storedparity, int32_t pause,
                          std::string header);
void addtapenumheader(TSpectrumFile& file, bool paritygood, uint8_t storedparity, int32_t pause,
                      std::string header);
void addtapealphaheader(TSpectrumFile& file, bool paritygood, uint8_t storedparity, int32_t pause,
                        std::string header);
void addtapebyteheader(TSpectrumFile& file, bool paritygood, uint8_t storedparity, int32_t pause,
                       std::string header);
void addtapecustomheader(TSpectrumFile& file, bool paritygood, uint8_t storedparity, int32_t pause,
                         std::string header);
void addtapecustomdata(TSpectrumFile& file, bool paritygood, Tblockdata data, int32_t length,
                       uint8_t storedparity, uint8_t flag, int32_t pause);
void addtapestandarddata(TSpectrumFile& file, bool paritygood, Tblockdata data, int32_t length,
                         uint8_t storedparity, int32_t pause);

// The name parameter of a tape header: the 10 name bytes without trailing
// blanks and control characters, others below 32 except CR as "?".
std::string tapeheadername(std::string_view name);

// A record read for writing: its type, template values, data (cut to its
// length) and pause (-1 for none). Shared by the tape writers.
struct Ttaperecord {
    int type = 0;
    std::string params;
    const std::string* data = nullptr;
    int32_t length = 0;
    int32_t pause = -1;

    // False for a bad index or texts that do not fit the record's type.
    bool read(const TSpectrumFile& file, int index);
    std::string_view bytes() const;
    // Template value n (from 1), and the same as a decimal number (the
    // default for an empty text or one that is no number).
    std::string text(int n) const;
    int64_t number(int n, int64_t defaultvalue) const;
};
int64_t tapeparamnumber(std::string_view params, int n, int64_t defaultvalue);

// Writes one block: raw gives the length field and data only.
Ttapresult writetapdata(TMemoryStream& stream, uint8_t flag, uint8_t parity, const std::string* data,
                 int32_t length, int kind, bool raw);
// Writes one tape record by its type.
Ttapresult writetapblock(TMemoryStream& stream, int type, const std::string* data, int32_t length,
                  std::string_view params, int kind);
// Writes a flag-255 block with computed parity.
Ttapresult writetapstandarddata(TMemoryStream& stream, const std::string* data, int32_t length, int kind);
// The value of a record a tape block refuses, for the message that names
// the record (empty for a code that refuses no value): length is the
// record's data length, kind as for writetapdata.
std::string taprefusedvalue(Ttapresult code, int64_t length, int kind);
// Record index written with a two-byte length field.
Ttapresult writetapentry(const TSpectrumFile& file, TMemoryStream& stream, int index);

Ttapresult readtapfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                bool showmessages, TProgress* progress);
// Records TAP cannot carry set the skipped flag; their indexes go into
// skippedrecords when one is given. A record refused is named in refused.
Ttapresult writetapfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 TProgress* progress, std::vector<int>* skippedrecords = nullptr,
                 Trefusedrecord* refused = nullptr);

class Treadertable;
// The load dispatch's row for TAP files.
void registertapreaders(Treadertable& table);
class Twritertable;
// The save dispatch's row for TAP files.
void registertapwriters(Twritertable& table);
