// What the data-block composer knows about the block types it builds, in
// constant tables: for every composable type its name, the value rows of its
// parameter template, the tab pages it is listed on, the open-dialog filter
// and file actions of its memory editor, the insertion actions it offers and
// the memory-editor mode used when a block of the type is edited; the 70
// parameter kinds (keywords) the templates name; the open-dialog filters; the
// tab pages; the lookup lists of the lookup keywords; the process-wide list
// of recently composed types; and the composer's help contexts. Everything
// here is plain data and lookups; the value grid, the builders and the
// loaders (composer.h) read it.
#pragma once

#include "model/blocktypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------- parameter kinds

// The parameter kinds, by the code the grid, the masks and the builders
// switch on; parametertypes[code] gives the keyword.
enum Tparametertype : int {
    pt_none = 0,
    pt_name = 1,
    pt_identname = 2,
    pt_dskname = 3,
    pt_adr = 4,
    pt_word = 5,
    pt_quad = 6,
    pt_triple = 7,
    pt_numvar = 8,
    pt_alphavar = 9,
    pt_line = 10,
    pt_byte = 11,
    pt_read = 12,
    pt_dataword = 13,
    pt_datatriple = 14,
    pt_dataquad = 15,
    pt_pause = 16,
    pt_headtype = 17,
    pt_finalbits = 18,
    pt_bit = 19,
    pt_xorbit = 20,
    pt_dataendianess = 21,
    pt_bitplaying = 22,
    pt_archiveclass = 23,
    pt_hardwaretype = 24,
    pt_hardwareid = 25,
    pt_runability = 26,
    pt_polarity = 27,
    pt_videosync = 28,
    pt_yesno = 29,
    pt_colour = 30,
    pt_text = 31,
    pt_textblock = 32,
    pt_asciiblock = 33,
    pt_block = 34,
    pt_sequence255 = 35,
    pt_sequence256 = 36,
    pt_intfreq = 37,
    pt_screenrefresh = 38,
    pt_pokes = 39,
    pt_pokebyte = 40,
    pt_rampage = 41,
    pt_betabasic = 42,
    pt_dskattr = 43,
    pt_fixedvalue = 44,
    pt_fixedcharsize = 45,
    pt_xchars = 46,
    pt_ychars = 47,
    pt_dskimageformat = 48,
    pt_trdname = 49,
    pt_trdheadtype = 50,
    pt_trdextent = 51,
    pt_optword = 52,
    pt_signallevel = 53,
    pt_pulsesequence = 54,
    pt_pulsesequence255 = 55,
    pt_intdiv3500 = 56,
    pt_pulsesymbol = 57,
    pt_pilotsymbolseq = 58,
    pt_datasymbol = 59,
    pt_datasymbolseq = 60,
    pt_mgtname = 61,
    pt_mgtattr = 62,
    pt_mgtfiletype = 63,
    pt_imode = 64,
    pt_z80sna = 65,
    pt_mgtdir = 66,
    pt_ulapalette = 67,
    pt_ulabytes = 68,
    pt_mcodetype = 69,
};
constexpr int parametertypecount = 70;

struct parametertype {
    std::string_view keyword;
    std::string_view defaultvalue;
};
extern const std::array<parametertype, parametertypecount> parametertypes;

// The code of a keyword (letter case ignored), -1 when the table has none; the
// empty keyword of code 0 matches an empty text.
int findparametertype(std::string_view keyword);

// ---------------------------------------------------------------- block descriptors

// Insertion actions a new block of a type offers (0 in the table stands for
// Add and Insert).
enum Tcomposeractionflag : uint8_t {
    caf_add = 0x02,
    caf_insert = 0x04,
    caf_connect = 0x10,
    caf_addfirst = 0x20,
};

// What the memory editor's file actions may do for a type.
enum Tfileactionlimit : uint8_t {
    fal_all = 0,       // open, add and insert files and buffers
    fal_none = 1,      // the data comes from the file a READ row names
    fal_openonly = 2,
};

// The memory editor when a block of the type is edited.
enum Tbyteeditormode : uint8_t {
    bem_hidden = 0,     // the editor and its show/hide toggle hidden
    bem_togglable = 1,  // hidden, the toggle shown (no row uses it)
    bem_unchanged = 2,
};

struct blockdescriptortype {
    uint16_t blocktype;
    std::string_view displayname;
    // Fields "label:KEYWORD[:default[:maximum length]]" joined by "|".
    std::string_view templ;
    // How many fields at the end of the template form the repeatable group.
    int32_t groupsize;
    uint8_t filterindex;      // into blockfilefilters; 0 = no open action
    uint8_t fileactionlimit;  // Tfileactionlimit
    uint16_t tabset;          // bit n = listed on tab page n
    uint8_t actionflags;      // Tcomposeractionflag bits; 0 = Add and Insert
    uint8_t striplinefeeds;   // 1 = a file opened into the memory editor loses its LFs
    uint8_t byteeditormode;   // Tbyteeditormode
};
constexpr int blockdescriptorcount = 129;
extern const std::array<blockdescriptortype, blockdescriptorcount> blockdescriptors;

// The first row of the type (rows 0..128); false and -1 when there is none.
bool findblockdescriptor(int blocktype, int& index);
// The row of the type, null when there is none.
const blockdescriptortype* blockdescriptorof(int blocktype);
// The memory-editor mode of the type; 0 for a type without a row.
uint8_t getbyteeditormode(int blocktype);
// The actions flags with 0 read as Add and Insert.
uint8_t effectiveactionflags(const blockdescriptortype& row);

// All 288 block types but the parts the composer builds inside other blocks
// (POKE records, turbo and pure-data additions, trainers and symbol lists):
// the set the file window's Compose passes.
Tblockarray getallblocktypes();

// One field of a template.
struct Ttemplatefield {
    std::string label;
    std::string keyword;
    int parametertype = -1;  // -1 for a keyword the table does not know
    std::string defaultvalue;  // part 3 (may be empty)
    int maximumlength = -1;    // part 4 of a TEXT field, -1 without one
};
std::vector<Ttemplatefield> templatefields(std::string_view templ);
// The value a new row of the field starts with: the field's own default,
// else its kind's.
std::string initialvalue(const Ttemplatefield& field);

// ---------------------------------------------------------------- open-dialog filters

struct Tblockfilefilter {
    std::string_view filter;
    std::string_view defaultextension;
};
constexpr int blockfilefiltercount = 9;
extern const std::array<Tblockfilefilter, blockfilefiltercount> blockfilefilters;
// The filter whose index selects the CSW decoding of a READ row.
constexpr uint8_t cswfilterindex = 7;

// ---------------------------------------------------------------- tab pages

struct Tcomposertab {
    std::string_view objectname;
    std::string_view caption;
};
constexpr int composertabcount = 16;
extern const std::array<Tcomposertab, composertabcount> composertabs;
constexpr int recenttabindex = 0;

// The types a page lists: every row whose type is allowed, which is listed on
// some page, has a name and is listed on this page, in table order, each id
// once. A page above 15 lists nothing; page 0 lists the recently used types
// instead (see composertypelist).
Tblockarray blocktypesofpage(int page, const Tblockarray& allowedtypes);

// The text of a type-list entry: the id in decimal, "|", the name.
std::string blocktypeentrytext(const blockdescriptortype& row);
// The id before the first "|", -1 when it is not a number.
int blocktypeofentry(std::string_view entry);

// The items of the type list for a page and the one to select: on a page
// other than 0 the rows of the types in table order (both rows of an id that
// has two), the last row of the initial type selected, else the first item;
// on page 0 the first row of each recently used type, the first selected.
struct Tblocktypelist {
    std::vector<std::string> items;
    int selectindex = 0;
};
Tblocktypelist composertypelist(int page, const Tblockarray& types, int initialblocktype);

// ---------------------------------------------------------------- recently used types

constexpr int maxrecentblocktypes = 16;
// The process-wide list, most recent first; every composer shares it and it
// is not stored.
const Tblockarray& recentblocktypes();
// Puts a type with a table row at the front (moving it when listed), keeping
// at most 16 entries; a type without a row is ignored.
void addrecentblocktype(int blocktype);
// Empties the list (at start-up).
void clearrecentblocktypes();

// ---------------------------------------------------------------- lookup lists

// The lists that offer the values of the lookup keywords: each entry an id
// (what the cell holds) and the text shown for it.
enum Tcomposerlookup : int {
    cl_none = -1,
    cl_headtype = 0,
    cl_dataendianess,
    cl_bitplaying,
    cl_archiveclass,
    cl_hardwaretype,
    cl_hardwareid,
    cl_runability,
    cl_polarity,
    cl_dskimageformat,
    cl_videosync,
    cl_yesno,
    cl_signallevel,
    cl_colour,
    cl_betabasic,
    cl_trdheadtype,
    cl_trdextent,
    cl_mgtfiletype,
    cl_mcodetype,
};
constexpr int composerlookupcount = 18;

struct Tlookupentry {
    int id;
    std::string text;
};
using Tlookupentries = std::vector<Tlookupentry>;

// The entries of a list as the window creates them; the hardware-id list is
// empty until it is built for a hardware type.
const Tlookupentries& composerlookupentries(Tcomposerlookup list);
// The list a parameter kind looks its values up in; cl_none for the others.
Tcomposerlookup lookupofparametertype(int parametertype);
// The ids 0..n-1 of the TZX 1.20 hardware table's id names of a type (none
// for a type outside 0..16); true when the id is above the last entry.
bool buildhardwareidlist(int hardwaretype, int id, Tlookupentries& entries);

// ---------------------------------------------------------------- help

// The composer has a help of its own with one page per block type: the
// Windows program's "datablocks.chm" with the type id as the context became
// HTML pages in the folder "datablocks" of the program's help, named
// "<id>.html", with "index.html" as the contents.
constexpr std::string_view composerhelpfolder = "datablocks";
// The help context of a type: its id when the table has the type, else 0 (the contents).
int composerhelpcontext(int blocktype);
// The page of a type beside the program's help file (its folder), e.g.
// ".../help/datablocks/5.html"; the contents page for context 0.
std::string composerhelppage(std::string_view programhelpfile, int blocktype);
// The page of a type as HTML (empty for a type the table does not have),
// the contents page, and the types that have a page (each id once).
std::string composerhelppagehtml(int blocktype);
std::string composerhelpcontentshtml();
std::vector<uint16_t> composerhelptypes();
