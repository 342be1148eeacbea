// The vocabulary of TZX information blocks in the block list: hardware types
// and names (a table for files below TZX 1.20 and one for 1.20), archive
// information names, emulation flags, symbol polarities, the C64 bit-order and
// bit-position words, with lookups both ways. Readers turn a file's numbers
// into these texts, writers turn the texts back; the composer and the PZX
// module use the same tables. Also the length-prefixed TZX string and the
// check of a generalized-data record group. Texts compare without regard to
// the case of A-Z.
#pragma once

#include "model/blocktypes.h"

#include <cstdint>
#include <string>
#include <string_view>

enum Ttzxresult : int;

class TByteReader;
class TSpectrumFile;

// ---------------------------------------------------------------- hardware

// One row of a hardware table: the type name and the names of its ids,
// separated by "|"; an id is the 0-based position of its name.
struct hardwarearrayelement {
    std::string_view type;
    std::string_view ids;
};

// The two tables: files below 1.20 use the old one (the first 16 rows, each
// with fewer names), files of 1.20 or more the 1.20 one (17 rows).
enum Ttzxhardwaretable { tzxhw_old, tzxhw_120 };
constexpr int tzxhardwaretypecount120 = 17;
extern const hardwarearrayelement tzxhardwaretypes[tzxhardwaretypecount120];

Ttzxhardwaretable tzxhardwaretablefor(int version);
int tzxhardwaretypecount(Ttzxhardwaretable table);
int tzxhardwareidcount(Ttzxhardwaretable table, int type);
// Empty for a type or id outside the table.
std::string_view tzxhardwaretypename(Ttzxhardwaretable table, int type);
std::string_view tzxhardwareidname(Ttzxhardwaretable table, int type, int id);

// The usage byte 0..3 of a hardware entry.
extern const std::string_view tzxhardwareusagenames[4];

// ---------------------------------------------------------------- archive information

struct Ttzxarchiveinfoid {
    uint8_t id;
    std::string_view name;
    int rowoffset;  // 0 for a main row, -1 for another name of the row before
    std::string_view listname;
};
constexpr int tzxarchiveinfocount = 12;
extern const Ttzxarchiveinfoid tzxarchiveinfoids[tzxarchiveinfocount];

// ---------------------------------------------------------------- other words

// Rows 1..9 of the emulation flag word (index row - 1).
constexpr int tzxemulationflagcount = 9;
extern const bitmaskdescriptor tzxemulationflags[tzxemulationflagcount];
constexpr int tzxvideosyncrow = 4;
// Polarity 0..3 of a generalized-data symbol (rows 52..55 of the result messages).
extern const std::string_view* const tzxpolaritynames;
extern const std::string_view tzxbitordernames[2];
extern const std::string_view tzxbytepositionnames[2];
// The picture formats of the 35h "Picture" kind, by format byte.
extern const std::string_view tzxpicturekinds[3];

// ---------------------------------------------------------------- lookups

// The row 1..9 of the flag name.
bool emulationflagindex(std::string_view name, int& row);
// ORs the value (masked) into the word at the row's bits; never clears a bit.
void setemulationflag(int row, int value, uint16_t& word);
int bitorderindex(std::string_view text);       // 0, 1, -1 for neither
int bytepositionindex(std::string_view text);   // 0, 1, -1 for neither
int hardwareusageindex(std::string_view text);  // 0..3, 0 for none
int signallevelindex(std::string_view text);    // 0 low, 1 high, -1
int polarityindex(std::string_view text);       // 0..3, -1

// An id byte given as text: hexadecimal digits (the low byte of the number;
// empty gives 0), also in the "(hh)" form the name lookups show for ids
// without a name; any other text gives 255.
uint8_t tzxidbyte(std::string_view text);
// The "(hh)" form of an id without a name: two upper-case hex digits.
std::string tzxidtext(int value);

// The row (-1 when no row has that name) and the id byte of an archive name.
void archiveinfoid(std::string_view text, int& row, uint8_t& id);
// The name and list name of an archive id; an id without a row gives its
// "(hh)" form and an empty list name.
void archiveinfotexts(uint8_t id, std::string& name, std::string& listname);
// The type and id bytes of a hardware entry: true only when both names were
// found in the table; names not found give the bytes of their texts.
bool hardwareinfoid(Ttzxhardwaretable table, std::string_view type, std::string_view id,
                    uint8_t& typebyte, uint8_t& idbyte);
void hardwareinfotexts(Ttzxhardwaretable table, int type, int id, std::string& typetext,
                       std::string& idtext);

// ---------------------------------------------------------------- TZX strings

// A length byte and that many characters: tzx_endoffile when they run past
// the end.
Ttzxresult readtzxstring(TByteReader& reader, std::string& text);
// tzx_stringlength (nothing written) for more than 255 characters.
Ttzxresult writetzxstring(std::string& out, std::string_view text);

// The texts of TZX text, message, archive-information, group-start and
// select blocks (and the PZXT texts and browse points) are data: every byte
// is kept. A record cannot hold control
// characters, so in the block list the bytes below 32 other than CR are
// written \n, \t or \xHH, and a backslash before n, t, x, a backslash or a
// control character is doubled; every other character stands for itself.
std::string tzxtexttorecord(std::string_view bytes);
// The bytes again; a backslash that starts no escape stands for itself.
std::string tzxtextfromrecord(std::string_view text);

// ---------------------------------------------------------------- generalized-data groups

enum Tgeneralizedcheck : int {
    gc_ok = 0,
    gc_badtype = 1,         // a record that is no generalized-data part
    gc_incomplete = 2,      // parts out of order, or symbols or stream without their head
    gc_syncsymbols = 3,     // 0 or more than 256 pilot/sync symbols
    gc_manysync = 4,        // more than one pilot/sync head
    gc_datastreams = 5,     // not exactly one data stream
    gc_datasymbols = 6,     // 0 or more than 256 data symbols
    gc_manydata = 7,        // more than one data head
    gc_syncstreams = 8,     // not exactly one pilot/sync stream
};
constexpr int generalizedpartcount = 6;  // the types tzxgeneralizedsync .. tzxdatastream
struct Tgeneralizedparts {
    int first[generalizedpartcount];
    int count[generalizedpartcount];
};
// Checks that the records first .. first + count - 1 are, in order and
// without gaps, a pilot/sync part (243, 244..., 245) and a data part (246,
// 247..., 248), each complete or absent.
Tgeneralizedcheck checkgeneralizedgroup(const TSpectrumFile& file, int first, int count, Tgeneralizedparts& parts);
// The TZX code of a check result.
Ttzxresult generalizedchecktotzx(int result);
