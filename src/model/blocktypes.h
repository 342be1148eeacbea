// Block types of a Spectrum file and their description templates. Every record
// of a document carries one of the 288 block types; the type's template gives
// the record its name and information texts and lets the values be read back
// from them. Besides the templates this module holds the sets of block types
// that callers pass around, the constant type sets and text tables shared by
// the formats and the block windows, and a few small routines they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum blocktypes : uint16_t {
    noblock = 0,
    tapeprogramheader = 1,
    tapeprogramlineheader = 2,
    tapenumheader = 3,
    tapealphaheader = 4,
    tapebyteheader = 5,
    tapescreensheader = 6,
    mdrprintheader = 7,
    tapebrokenheader = 8,
    romblock = 9,
    screensblock = 10,
    sysvarblock = 11,
    channelblock = 12,
    programblock = 13,
    varsblock = 14,
    stacksblock = 15,
    mcodeblock = 16,
    udgblock = 17,
    standardblock = 18,
    customblock = 19,
    brokenblock = 20,
    brokencustomblock = 21,
    fragmentblock = 22,
    tzxpuredata = 23,
    rampage0block = 24,
    rampage1block = 25,
    rampage2block = 26,
    rampage3block = 27,
    rampage4block = 28,
    rampage5block = 29,
    rampage6block = 30,
    rampage7block = 31,
    warajevotonesampleblock = 32,
    sltlevelblock = 33,
    sltborderblock = 34,
    tzxpauseblock = 35,
    tzxstopblock = 36,
    tzxpuretone = 37,
    tzxpulsesequence = 38,
    tzxdirectrecording = 39,
    tzxc64block = 40,
    tzxc64turboblock = 41,
    tzxgroupstartblock = 42,
    tzxgroupendblock = 43,
    tzxjumpblock = 44,
    tzxloopstartblock = 45,
    tzxloopendblock = 46,
    tzxcallblock = 47,
    tzxreturnblock = 48,
    tzxselectionblock = 49,
    tzxstoptape48kblock = 50,
    tzxtextblock = 51,
    tzxmessageblock = 52,
    tzxarchiveblock = 53,
    tzxhardwareblock = 54,
    tzxemulationblock = 55,
    tzxcustominfoblock = 56,
    tzxsnapshotblock = 57,
    tzxskipblock = 58,
    tzxpoketrainerlist = 59,
    tzxtrainerblock = 60,
    tzxpokeblock = 61,
    tzxasciiblock = 62,
    tzxdrovanblock = 63,
    tzxpictureblock = 64,
    tzxseparatescreensblock = 65,
    tzxturbodata = 66,
    szxcreatorblock = 67,
    szxmultifaceblock = 68,
    szxembeddedtapeblock = 69,
    szxlinkedtapeblock = 70,
    szxinterface2block = 71,
    szxinterface1block = 72,
    szxlinkedcartridgeblock = 73,
    szxlinkeddskblock = 74,
    tapecustomheader = 75,
    standardloader = 76,
    standardscreenloader = 77,
    turboloader = 78,
    turboscreenloader = 79,
    betabasicloader = 80,
    szxbeta128block = 81,
    szxembeddedbeta128diskblock = 82,
    szxlinkedbeta128diskblock = 83,
    szxgeneralsoundblock = 84,
    szxgeneralsoundrampage = 85,
    reg1info = 86,
    reg2info = 87,
    reg3info = 88,
    pcinfo = 89,
    iminfo = 90,
    iff1info = 91,
    iff2info = 92,
    borderinfo = 93,
    rreginfo = 94,
    ldirinfo = 95,
    videosyncinfo = 96,
    z80switch = 97,
    joystickmap = 98,
    joystickinfo = 99,
    out7ffdinfo = 100,
    outfffdinfo = 101,
    ayregsinfo = 102,
    hardwaretype = 103,
    writeprotection = 104,
    volumelabel = 105,
    sempokeinfo = 106,
    semswitch = 107,
    snaswitch = 108,
    spswitch = 109,
    zxswitch = 110,
    rawswitch = 111,
    commonversioninfo = 112,
    szxswitch = 113,
    szxoutfeinfo = 114,
    szxmicrospeechinfo = 115,
    szxspecdruminfo = 116,
    szxkeyboardspecialinfo = 117,
    szxjoystickspecialinfo = 118,
    szxmouseinfo = 119,
    szxplus3info = 120,
    szxtimexCLDregsinfo = 121,
    szxgschannelvolumes = 122,
    szxgschanneloutputs = 123,
    szxcovoxinfo = 124,
    commonfiletypeinfo = 125,
    commonfileinfo = 126,
    mdrprogramheader = 127,
    mdrprogramlineheader = 128,
    mdrnumheader = 129,
    mdralphaheader = 130,
    mdrbyteheader = 131,
    mdrscreensheader = 132,
    dskprogramheader = 133,
    dskprogramlineheader = 134,
    dsknumheader = 135,
    dskalphaheader = 136,
    dskbyteheader = 137,
    dskscreensheader = 138,
    dskcustomheader = 139,
    dskbrokenheader = 140,
    dskheaderless = 141,
    extendeddatablock = 142,
    extendedfragmentblock = 143,
    commondiskcreatorinfo = 144,
    commondisktypeinfo = 145,
    commondisksidesinfo = 146,
    commondisktracksinfo = 147,
    commondisksectorinfo = 148,
    commondiskblocksinfo = 149,
    commondiskreservedinfo = 150,
    commondiskfatinfo = 151,
    dskformat_180k_plus3 = 152,
    dskformat_720k_plus3 = 153,
    imageformatdescription = 154,
    colouredcharmap = 155,
    transparentcharmap = 156,
    dskformat_180k_CPCdata = 157,
    dskformat_180k_CPCsystem = 158,
    metablock = 159,
    trdprogramheader = 160,
    trdprogramlineheader = 161,
    trdnumheader = 162,
    trdalphaheader = 163,
    trdbyteheader = 164,
    trdscreensheader = 165,
    trdcustomheader = 166,
    trdprintheader = 167,
    trdformat_ds80tracks = 168,
    trdformat_ds40tracks = 169,
    trdformat_ss80tracks = 170,
    trdformat_ss40tracks = 171,
    out1ffdinfo = 172,
    outeff7info = 173,
    rampage8block = 174,
    rampage9block = 175,
    rampage10block = 176,
    rampage11block = 177,
    rampage12block = 178,
    rampage13block = 179,
    rampage14block = 180,
    rampage15block = 181,
    rampage16block = 182,
    rampage17block = 183,
    rampage18block = 184,
    rampage19block = 185,
    rampage20block = 186,
    rampage21block = 187,
    rampage22block = 188,
    rampage23block = 189,
    rampage24block = 190,
    rampage25block = 191,
    rampage26block = 192,
    rampage27block = 193,
    rampage28block = 194,
    rampage29block = 195,
    rampage30block = 196,
    rampage31block = 197,
    rampage32block = 198,
    rampage33block = 199,
    rampage34block = 200,
    rampage35block = 201,
    rampage36block = 202,
    rampage37block = 203,
    rampage38block = 204,
    rampage39block = 205,
    rampage40block = 206,
    rampage41block = 207,
    rampage42block = 208,
    rampage43block = 209,
    rampage44block = 210,
    rampage45block = 211,
    rampage46block = 212,
    rampage47block = 213,
    rampage48block = 214,
    rampage49block = 215,
    rampage50block = 216,
    rampage51block = 217,
    rampage52block = 218,
    rampage53block = 219,
    rampage54block = 220,
    rampage55block = 221,
    rampage56block = 222,
    rampage57block = 223,
    rampage58block = 224,
    rampage59block = 225,
    rampage60block = 226,
    rampage61block = 227,
    rampage62block = 228,
    rampage63block = 229,
    commonrambankinfo = 230,
    state74ls259info = 231,
    szxplusdinfo = 232,
    szxplusdromblock = 233,
    szxsimpleideinfo = 234,
    szxembeddedplusdiskblock = 235,
    szxlinkedplusdiskblock = 236,
    szxZXATASPrampage = 237,
    szxZXATASPblock = 238,
    szxcompactflash = 239,
    szxcompactflashrampage = 240,
    szxtimexrampage = 241,
    cswrecordingblock = 242,
    tzxgeneralizedsync = 243,
    tzxpilotsyncsymbols = 244,
    tzxpilotsyncdatastream = 245,
    tzxgeneralizeddata = 246,
    tzxdatasymbols = 247,
    tzxdatastream = 248,
    cswsetsignallevel = 249,
    commondescription = 250,
    drovandocument = 251,
    tzxgenericpulses = 252,
    pzxpauseblock = 253,
    pzxdatablock = 254,
    browsepoint = 255,
    tzxgeneralizeddatablock = 256,
    mgtprogramheader = 257,
    mgtprogramlineheader = 258,
    mgtnumheader = 259,
    mgtalphaheader = 260,
    mgtbyteheader = 261,
    mgtbyteautostartheader = 262,
    mgtscreensheader = 263,
    mgtcustomheader = 264,
    mgt48ksnapshotheader = 265,
    mgt128ksnapshotheader = 266,
    mgtopentypeheader = 267,
    mgtformat = 268,
    imgformat = 269,
    mgtscreensautostartheader = 270,
    mgtexecuteheader = 271,
    mgtunidossubdir = 272,
    mgtcreateheader = 273,
    mgtsamfile = 274,
    remlinecode = 275,
    datalinecode = 276,
    ulapluspalette = 277,
    ulaplusreginfo = 278,
    timexhicolorscreensblock = 279,
    timexhiresscreensblock = 280,
    outffinfo = 281,
    ctileblock = 282,
    mltscreensblock = 283,
    btileblock = 284,
    pixelsscreenblock = 285,
    filecontent = 286,
    mappositiondata = 287,
    // A new type takes the next number before this one; every table of
    // types (descriptions, images, snapshot record kinds) is checked against
    // the count at compile time.
    blocktypesend
};

constexpr int blocktypecount = blocktypesend;

inline bool isvalidblocktype(int type) { return type >= 0 && type < blocktypecount; }
// The types whose records name a block by its number: TZX jumps, calls and
// selections (see TSpectrumFile::gettarget).
constexpr bool isblocktargettype(int type)
{
    return type == tzxjumpblock || type == tzxcallblock || type == tzxselectionblock;
}

// The description template of a block type: a name part, optionally followed
// by a NUL and an information part. Empty for a value outside 0..287.
std::string_view getblockdescription(int type);
// The part before the first NUL, the part after it (empty when there is none).
std::string_view gettemplatenamepart(std::string_view templ);
std::string_view gettemplateinfopart(std::string_view templ);

// One value for a template placeholder: an integer for %d and %x, a text for %s.
using Ttemplatevalue = std::variant<int64_t, std::string>;
using Ttemplatevalues = std::vector<Ttemplatevalue>;

// The character that joins template values in their text form.
constexpr char templatevalueseparator = '\x01';

// Formats a template with typed values: %s a text, %d a decimal integer, %x
// upper-case hexadecimal; a width and a precision ("%4.4d", "%2.2x") give at
// least that many digits with leading zeros. False (and out empty) when the
// values do not match the placeholders in number and kind or a placeholder is
// malformed.
bool formattemplate(std::string_view templ, const Ttemplatevalues& values, std::string& out);
// The same appended to out; out as it was when the values do not match.
bool appendtemplate(std::string_view templ, const Ttemplatevalues& values, std::string& out);

// The description template of the type formatted as appendtemplate formats
// it, appended to out (out as it was when the values do not match): what a
// record of the type is made with. The 288 templates are read once.
bool appenddescription(int type, std::span<const Ttemplatevalue> values, std::string& out);
// The same written at out, in at most room bytes: how many it wrote, or
// nodescription when the values do not match or the description is longer
// (appenddescription tells the two apart).
constexpr size_t nodescription = SIZE_MAX;
size_t writedescription(int type, std::span<const Ttemplatevalue> values, char* out, size_t room);

// A number as a template value is a run of digits and minus signs with at
// most 10 digits and 11 characters (so every 32-bit value), a hexadecimal one
// 1 to 4 hex digits: what parsetemplate reads for "%d" and "%x" and all
// filltemplate takes for them, so that every record made from values reads
// back and can be written.
constexpr size_t templatenumberdigits = 10;
constexpr size_t templatehexdigits = 4;
bool istemplatenumber(std::string_view text);
bool istemplatehex(std::string_view text);

// Reads back the values that formatting put into a text: the values of the
// placeholders, joined by templatevalueseparator. True only when the whole
// template was matched; the values found before a mismatch are still given.
bool parsetemplate(std::string_view templ, std::string_view text, std::string& values);

// The template with each placeholder replaced by the next of the values
// (joined by templatevalueseparator) as it stands, without width or
// precision. True only when every value fitted its placeholder and all values
// were used; text holds the part built so far. misfit, when given, is the
// value (from 1) that was no number of its placeholder's kind, 0 when the
// values were too few or too many.
bool filltemplate(std::string_view templ, std::string_view values, std::string& text, int* misfit = nullptr);

// Sets of block types and 16-bit value arrays.
using Tblockarray = std::vector<uint16_t>;
using Twordarray = std::vector<uint16_t>;

struct bitmaskdescriptor {
    std::string_view name;
    int firstbit;
    uint32_t mask;
};

Tblockarray makeblockarray(std::initializer_list<uint16_t> types);
Tblockarray joinblockarrays(const Tblockarray& first, const Tblockarray& second);
Tblockarray singleblockarray(uint16_t type);
Tblockarray pairblockarray(uint16_t first, uint16_t second);
bool indexofblocktype(uint16_t type, const Tblockarray& list, int& index);
bool isblocktypein(uint16_t type, const Tblockarray& list);
bool isblocktypeineither(uint16_t type, const Tblockarray& first, const Tblockarray& second);
void includeblocktype(uint16_t type, Tblockarray& list);
void excludeblocktype(uint16_t type, Tblockarray& list);
void wordarraytotext(const Twordarray& values, std::string& text);

// Constant type sets.
extern const Tblockarray headerblocktypes;          // headers a data block can belong to
extern const Tblockarray programheadertypes;
extern const Tblockarray programlineheadertypes;
extern const Tblockarray bytesheadertypes;
extern const Tblockarray screenheadertypes;
extern const Tblockarray additionblocktypes;
extern const Tblockarray joinableblocktypes;        // records that may join a group of their kind

// Constant text tables.
extern const std::string_view noyestexts[2];
extern const std::string_view lowhightexts[2];
extern const std::string_view videosynctexts[4];
extern const std::string_view signalleveltexts[2];

// 1 GIF, 2 JPG, 3 BMP, 4 FNP, 5 PNG, 6 SEV, 7 FNM (any case), else 0.
int getpicturekind(std::string_view format);
// Deletes the first occurrence of the character; nothing for a negative code.
void deletechar(std::string& text, int code);
// Pushes and pops a 16-bit value on the stack of a 48K memory image whose
// byte 0 is address 16384; the stack pointer must keep both bytes in RAM and
// inside the image. A push at SP 0 stores at 65535 and 65534, the mirror of a
// pop at 65534 that leaves SP at 0.
bool pushword(std::string& memory, int32_t& sp, int32_t value);
bool popword(const std::string& memory, uint16_t& sp, uint16_t& value);
// Reads a byte string as symbols of the bit width, most significant bit first,
// at most maxcount of them, as "#n, #n, ..."; smallest and largest -1 when none.
void symbolstotext(std::string_view bytes, int maxcount, int bitwidth, int& smallest, int& largest,
                   std::string& text);
void texttosymbols(std::string_view text, int bitwidth, std::string& bytes);
// Index of the last entry equal to the text ignoring case; -1 when none.
int indexoftext(const std::string_view* texts, int highindex, std::string_view text);
// The exclusive OR of all bytes (the tape parity byte).
uint8_t calcparity(std::string_view buffer);
void removelinefeeds(std::string& text);
void addlinefeeds(std::string& text);
