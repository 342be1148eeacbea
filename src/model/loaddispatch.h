// The load dispatch's table of readers. Every file type that can be read has
// one row, filled by its format module through registerformatreaders (which
// lists all readers in one place under src/formats/); the document's
// loadfromstream picks the row by the file's type. A type without a row is
// not supported and loads nothing.
#pragma once

#include "model/filetypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TSpectrumFile;
class TMemoryStream;
class TProgress;

// The one argument record every reader gets.
struct Treaderarguments {
    TSpectrumFile& file;
    TMemoryStream& stream;  // the reader's: it may take the bytes (see loadfromstream)
    std::string crctext;   // eight upper-case hex digits, or empty
    int64_t size = 0;      // the file's size (the stream's when the caller passed 0)
    bool showmessages = false;
    TProgress* progress = nullptr;
    bool conversion = true;                       // PZX and Warajevo
    bool groupflag = false;                       // TZX: pack groups into meta blocks
    std::vector<std::string>* messages = nullptr; // TZX and PZX text lines
    std::string filename;                         // BASIC text: its name part
    filetype type = ft_none;                      // the refined type being read
    // The caller asked for the file's CRC-32 and crctext is empty: a reader
    // registered as working it out puts it into its file information
    // record, from the CRCs of the file's pieces it works out anyway.
    bool workoutcrc = false;
};

// A reader answers whether it succeeded (a code 0, a true result or an empty
// error text, each reader's own way of saying so).
using Treaderfunction = bool (*)(Treaderarguments& arguments);

class Treadertable {
public:
    // A second row for a type replaces the first. With workscrcout the
    // reader works the file's CRC-32 out itself when asked (workoutcrc).
    void add(filetype type, Treaderfunction reader, bool workscrcout = false);
    bool workscrcout(int type) const;
    Treaderfunction find(int type) const;
    int count() const;

private:
    std::array<Treaderfunction, filetypecount> rows_{};
    std::array<bool, filetypecount> workscrcout_{};
};

// Runs one reader; running out of memory on a hostile size (bad_alloc,
// length_error) is a failed load. Other exceptions are faults and pass on.
bool runreader(Treaderfunction reader, Treaderarguments& arguments);

// Fills the table with every format module's rows; defined under src/formats/.
void registerformatreaders(Treadertable& table);
// The table, filled on first use.
const Treadertable& readertable();

// A cartridge image: whole sectors of 543 bytes, 254 at most, and perhaps
// the write-protection byte after them.
constexpr int mdrfilesize = 137923;
constexpr int mdrfilesectorsize = 543;
constexpr int imgfilesize = 819200;

// 37 (Warajevo tape) when the 12 bytes at the position hold two offsets inside
// the stream and the end marker FFFFFFFFh, else 1 (TAP). The position stays.
int gettapfiletype(TMemoryStream& stream);
// The type a file of that extension type is read as, for the two ambiguous
// extensions (a Warajevo tape behind ".tap", an IMG image behind ".dsk") and
// the microdrive size check; 0 when it is not read at all. A size of 0 or
// less means the caller does not know it: the stream's size is used.
int refinefiletype(int type, TMemoryStream& stream, int64_t size);
// The CRC as eight upper-case hex digits, empty for 0.
std::string crctotext(uint32_t crc);
