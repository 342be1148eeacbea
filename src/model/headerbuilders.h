// The header records the header builders (headertables.h) lay out from plain
// values: the 17-byte ZX Spectrum tape header (without flag and parity), the +3DOS
// file header behind the file's dotted name, the 15-byte TR-DOS record (a
// catalogue entry's name, type, start and length and one extra word) and the
// 59-byte M.G.T. record (the parts of a +D/DISCiPLE directory entry a header
// block keeps). Readers of tapes and disk images produce the same records, so
// a built header reads back through the format it is written to. All words
// are little-endian and take the low 16 bits of the value given. The disk
// records are laid out by the disk model's definitions, which the disk
// formats read them by: Tplus3headerrecord (model/disks/plus3header.h),
// Ttrdosrecord (trdimage.h) and Tmgtheaderrecord (mgtimage.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Tape header: type, name (10), length, parameter 1, parameter 2.
struct Ttapeheaderrecord {
    static constexpr size_t typeoffset = 0;
    static constexpr size_t nameoffset = 1;
    static constexpr size_t namesize = 10;
    static constexpr size_t lengthoffset = 11;
    static constexpr size_t param1offset = 13;
    static constexpr size_t param2offset = 15;
    static constexpr size_t size = 17;
};

// The tape header types, which +3DOS headers share.
enum Ttapeheadertype : uint8_t { tht_program = 0, tht_numarray = 1, tht_chararray = 2, tht_bytes = 3 };

constexpr int32_t noautostart = 32768;  // parameter 1 of a program without autostart line
constexpr int32_t mgtnoautostart = 65535;

// A name cut to the field and filled with blanks.
std::string fitheadername(std::string_view name, size_t size);
// The name a description shows: the field without trailing blanks.
std::string shownheadername(std::string_view field);
// The byte that names an array variable: the lower-cased first letter c gives
// c - 61h + 81h for a number array and c - 61h + C1h for a character array;
// false for a name that does not begin with a letter.
bool arrayvariableletter(std::string_view variable, bool characterarray, uint8_t& letter);
