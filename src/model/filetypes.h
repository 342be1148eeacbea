// The file-type table: every file the program opens or saves is classified by
// its extension into one of the file types. The table knows each type's
// description, extensions and groups; from it come the type of a file name,
// the filter texts and masks of the open and save dialogs, and the set-up of
// a dialog for the document's current name. The dialog itself belongs to the
// windows; here it is the handful of values handed to it.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

class TSpectrumFileName;

// The index of a row of filetypetable; ft_none is no known type.
using filetype = uint8_t;

// The file types by name, each the position of its row in filetypetable (the
// table checks at compile time that row and name agree). Types are stored in
// settings and files as plain numbers, so a type keeps its number and a new
// one goes before ft_count; the names convert to int.
enum Tfiletype : int {
    ft_none = 0,          // no known type
    ft_tap = 1,           // ".tap" or ".blk"
    ft_tzx = 2,
    ft_pzx = 3,
    ft_z80 = 4,
    ft_sna = 5,
    ft_szx = 6,
    ft_zip = 7,
    ft_rar = 8,
    ft_lzh = 9,
    ft_mdr = 10,
    ft_scr = 11,
    ft_mlt = 12,
    ft_sev = 13,
    ft_txt = 14,          // ".txt" or ".asc"
    ft_pok = 15,
    ft_bsc = 16,
    ft_bsd = 17,
    ft_bas = 18,
    ft_chx = 19,
    ft_dsk = 20,
    ft_trd = 21,
    ft_scl = 22,
    ft_mgt = 23,
    ft_img = 24,          // counts only ".img"
    ft_hobetabasic = 25,  // ".$b"
    ft_hobetacode = 26,   // ".$c"
    ft_hobetadata = 27,   // ".$d"
    ft_csw = 28,
    ft_chr = 29,
    ft_ch8 = 30,
    ft_ch6 = 31,
    ft_ch4 = 32,
    ft_bmp = 33,
    ft_gif = 34,
    ft_jpg = 35,          // ".jpg" or ".jpeg"
    ft_png = 36,
    ft_warajevo = 37,     // ".tap" or ".tapw"
    ft_arj = 38,
    ft_cab = 39,
    ft_lha = 40,
    ft_ace = 41,
    ft_arc = 42,
    ft_slt = 43,
    ft_ach = 44,
    ft_sit = 45,
    ft_snp = 46,
    ft_prg = 47,
    ft_zx = 48,
    ft_sp = 49,
    ft_sem = 50,
    ft_raw = 51,
    ft_snx = 52,
    ft_dvo = 53,
    ft_dvl = 54,
    ft_vrm = 55,          // meta files
    ft_dvn = 56,
    ft_fnp = 57,
    ft_fnm = 58,
    ft_hex = 59,
    ft_asm = 60,
    ft_tar = 61,
    ft_tbz = 62,
    ft_tgz = 63,
    ft_bin = 64,
    ft_ctile = 65,
    ft_btile = 66,
    ft_bh = 67,
    ft_bz = 68,
    ft_bz2 = 69,
    ft_enc = 70,
    ft_gz = 71,
    ft_jar = 72,
    ft_mbf = 73,
    ft_mim = 74,
    ft_pak = 75,
    ft_pk3 = 76,
    ft_pk_ = 77,
    ft_uue = 78,
    ft_uu = 79,
    ft_war = 80,
    ft_xxe = 81,
    ft_z = 82,
    ft_zap = 83,
    ft_zoo = 84,
    ft_ztv = 85,
    ft_fzx = 86,
    ft_xz = 87,
    ft_count  // one past the last type
};

// The number of rows of filetypetable, of bits of a filetypeset and of rows of
// every table kept per file type.
constexpr int filetypecount = ft_count;
static_assert(filetypecount - 1 <= std::numeric_limits<filetype>::max(), "a file type fits its byte");

// The disk images: +3, TR-DOS, SCL, M.G.T. and IMG, in that order.
constexpr bool isdiskimagetype(int type) { return type >= ft_dsk && type <= ft_img; }

// Bit numbers of a row's group set. Bits 0 and 13 never occur in a row; they
// serve only as flags of the dialog operations.
enum filegroup : int {
    fg_allsupported = 0,
    fg_snapshots = 1,
    fg_tapes = 2,
    fg_diskimages = 3,
    fg_microdrives = 4,
    fg_pictures = 5,
    fg_screens = 6,
    fg_charsets = 7,
    fg_basic = 8,
    fg_basin = 9,
    fg_texts = 10,
    fg_archives = 11,
    fg_spectrum = 12,
    fg_allfiles = 13,
};

constexpr uint16_t filegroupbit(int group) { return uint16_t(1u << group); }
// The group-flag word of several groups.
template <class... Tgroups>
constexpr uint16_t filegroupbits(Tgroups... groups)
{
    return uint16_t((0u | ... | filegroupbit(groups)));
}

extern const std::string_view filegroupnames[14];

struct filetypedescriptor {
    Tfiletype type;                  // the row's own position
    std::string_view description;
    uint16_t groups;
    int32_t extensioncount;          // only the first extensioncount extensions count
    std::string_view extensions[2];  // lower case, without the dot
};

extern const filetypedescriptor filetypetable[filetypecount];

// A set of file types passed to the dialog operations with a group-flag word;
// a type takes part when it is in the set or shares a group with the flags.
using filetypeset = std::bitset<filetypecount>;

// The set of the named types.
filetypeset makefiletypeset(std::initializer_list<Tfiletype> types);

// The extension of a file name without its dot ("" when it has none); "/" and
// "\" both end a folder.
std::string getfileextension(std::string_view filename);

filetype getfiletype(std::string_view filename);
uint16_t getfilegroups(std::string_view filename);
bool isarchivefile(std::string_view filename);

// The dialog filter: "caption|mask|caption|mask...".
void getfilefilter(const filetypeset& types, uint16_t flags, std::string& filter);
// "*.*" with flag bit 13; else the masks of every taking-part type joined by ";".
void getfilemask(const filetypeset& types, uint16_t flags, std::string& mask);

// What an open or save dialog is given. filterindex counts entries from 1.
struct Tfiledialogsetup {
    std::string filename;
    std::string filter;
    int filterindex = 1;
    std::string defaultext;
};

// Sets the dialog's name and filter; picks the filter entry and default
// extension for the type (the last entry listing one of its extensions wins;
// without a match the dialog's index and extension stay as they were).
void setupfiledialog(Tfiledialogsetup& dialog, std::string_view filename, filetype type,
                     const filetypeset& types, uint16_t flags);
// setupfiledialog with the document's name without its extension (an archive
// member without its folder) and the document's file type.
void preparefiledialog(Tfiledialogsetup& dialog, const TSpectrumFileName& name,
                       const filetypeset& types, uint16_t flags);
