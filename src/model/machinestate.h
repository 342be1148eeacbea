// What snapshot, disk and tape formats share of a machine's state and of the
// kinds of their headers: the paging of the 128K-class machines (which RAM
// bank sits in each quarter of the address space), the table of header kinds
// by which a header of one medium becomes the header of the same kind on
// another, and the screen data layouts known by their size. The operations on
// a document that read and write register, RAM page and disk description
// records are members of TSpectrumFile (machinestate.cpp, diskdescription.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The bank at 0000h, 4000h, 8000h and C000h; -1 at 0000h is a ROM.
struct Tpagedbanks {
    std::array<int32_t, 4> banks{-1, 5, 2, 0};
};

void setpagedbanks(Tpagedbanks& banks, int32_t at0000, int32_t at4000, int32_t at8000, int32_t atc000);

// Paging kinds (the top bit of the byte is ignored).
enum Tpagingkind : uint8_t {
    pk_48k = 0,
    pk_128k = 1,
    pk_plus3 = 2,
    pk_timex = 3,
    pk_scorpion = 4,
    pk_pentagon128 = 5,
    pk_pentagon512 = 6,
    pk_pentagon1024 = 7,
};

// The banks paged in for the kind and the last values written to ports
// 7FFDh and 1FFDh; false (banks untouched) for a kind above 7.
bool getpagedbanks(uint8_t kind, uint8_t port7ffd, uint8_t port1ffd, Tpagedbanks& banks);

// Header kinds and header groups. The kinds from hk_broken on are those the
// header builders make besides (model/headertables.h); the conversion
// between groups and the kind sets know the first seven.
enum Theaderkind : uint8_t {
    hk_program = 0,
    hk_programline = 1,
    hk_numarray = 2,
    hk_chararray = 3,
    hk_bytes = 4,
    hk_screen = 5,
    hk_custom = 6,
    hk_broken = 7,      // a custom header with the parity (+3DOS: the checksum) given
    hk_headerless = 8,  // +3DOS: the dotted name alone
    hk_print = 9,       // TR-DOS: a print file of an extent
};
constexpr int headerkindcount = 10;
enum Theadergroup : uint8_t {
    hg_none = 0,
    hg_tape = 1,
    hg_plus3dos = 2,
    hg_trdos = 3,
    hg_mgt = 4,
    hg_microdrive = 5,
};

struct Theaderkindrow {
    uint16_t blocktype;
    uint8_t kind;
    uint8_t group;
};
extern const std::array<Theaderkindrow, 34> headerkinds;
// Row g-1 lists the file types of header group g; 0 fills the rest.
extern const std::array<std::array<uint8_t, 5>, 5> headergroups;

// A set of header kinds: bit k stands for kind k.
using Theaderkindset = uint8_t;
constexpr Theaderkindset allheaderkinds = 0x7F;
constexpr Theaderkindset standardheaderkinds = 0x3F;  // without custom headers

// The header of the same kind in the target group; 0 when the type has no
// kind in the allowed set or the group has no header of that kind.
uint16_t convertheadertype(uint16_t blocktype, uint8_t targetgroup, Theaderkindset allowed);
// The group whose row lists the file type; 0 for none.
uint8_t getheadergroup(int filetype);

// The screen data layouts, numbered 1..9.
struct Tscreenformat {
    int32_t size;
    int32_t rowheight;  // pixel lines per attribute row: 8 or 1
    bool palette;       // 64 ULAplus palette bytes appended
    bool mlt;           // one attribute byte per pixel line, MLT order
};
constexpr int screenformatcount = 9;
extern const std::array<Tscreenformat, screenformatcount + 1> screenformats;  // row 0 unused

enum Tscreenkind : int {
    sk_none = 0,
    sk_standard = 1,
    sk_standardpalette = 2,
    sk_hicolour = 3,
    sk_hicolourpalette = 4,
    sk_hires = 5,
    sk_hirespalette = 6,
    sk_mlt = 7,
    sk_mltpalette = 8,
    sk_pixels = 9,
};

// The first row with this size and MLT flag; row 0 and false when none.
bool getscreenformat(int64_t size, bool mlt, int& row);

// The DSK kind of a FILE TYPE text: 0 "Standard DSK", 1 "Extended DSK"
// (case ignored); false for any other text.
bool getdskkind(std::string_view text, int& kind);
