// The header records the builders of TSpectrumFile lay out from plain values:
// the 17-byte ZX Spectrum tape header (without flag and parity), the +3DOS
// file header behind the file's dotted name, the 15-byte TR-DOS record (a
// catalogue entry's name, type, start and length and one extra word) and the
// 59-byte M.G.T. record (the parts of a +D/DISCiPLE directory entry a header
// block keeps). Readers of tapes and disk images produce the same records, so
// a built header reads back through the format it is written to. All words
// are little-endian and take the low 16 bits of the value given.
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

// +3DOS header record: the dotted name, then the 128-byte header +3DOS puts
// in front of a file ("PLUS3DOS", 1Ah, issue, version, file size, the +3
// BASIC header, zeros, the checksum of the 127 bytes before it).
struct Tplus3headerrecord {
    static constexpr size_t dottednamesize = 12;
    static constexpr size_t signatureoffset = 12;
    static constexpr size_t eofoffset = 20;  // 1Ah
    static constexpr size_t issueoffset = 21;
    static constexpr size_t versionoffset = 22;
    static constexpr size_t filesizeoffset = 23;  // 32 bits: data + 128
    static constexpr size_t typeoffset = 27;
    static constexpr size_t lengthoffset = 28;
    static constexpr size_t param1offset = 30;
    static constexpr size_t param2offset = 32;
    static constexpr size_t checksumoffset = 139;
    static constexpr size_t size = 140;
    static constexpr size_t headerlessize = dottednamesize;
};
constexpr std::string_view plus3dossignature = "PLUS3DOS";
constexpr int32_t plus3dosheadersize = 128;

// TR-DOS record: name (8), type letter, start, length, extra word.
struct Ttrdheaderrecord {
    static constexpr size_t namesize = 8;
    static constexpr size_t typeoffset = 8;
    static constexpr size_t startoffset = 9;
    static constexpr size_t lengthoffset = 11;
    static constexpr size_t extraoffset = 13;
    static constexpr size_t size = 15;
};

// M.G.T. record: name (10), file type, protected, hidden, entry byte 210,
// the file header of entry bytes 211..219, the snapshot registers of entry
// bytes 220..241 and 14 zero bytes.
struct Tmgtheaderrecord {
    static constexpr size_t namesize = 10;
    static constexpr size_t filetypeoffset = 10;
    static constexpr size_t protectedoffset = 11;
    static constexpr size_t hiddenoffset = 12;
    static constexpr size_t lengthhighoffset = 13;  // bits 16-23 of an OPENTYPE file's length
    static constexpr size_t typeoffset = 14;
    static constexpr size_t lengthoffset = 15;
    static constexpr size_t startoffset = 17;
    static constexpr size_t paramoffset = 19;
    static constexpr size_t autostartoffset = 21;
    static constexpr size_t registersoffset = 23;  // IY IX DE' BC' HL' AF' DE BC HL, 0, I, SP
    static constexpr size_t ioffset = 42;
    static constexpr size_t spoffset = 43;
    static constexpr size_t size = 59;
};

// M.G.T. file types the builders write.
enum Tmgtfiletype : uint8_t {
    mft_basic = 1,
    mft_numarray = 2,
    mft_stringarray = 3,
    mft_code = 4,
    mft_snapshot48k = 5,
    mft_screen = 7,
    mft_snapshot128k = 9,
    mft_opentype = 10,
    mft_execute = 11,
    mft_subdirectory = 12,
    mft_create = 13,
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
// false for an empty name.
bool arrayvariableletter(std::string_view variable, bool characterarray, uint8_t& letter);
// The sum modulo 256 of record bytes 12..138 (the +3DOS header's checksum).
uint8_t plus3recordchecksum(std::string_view record);
