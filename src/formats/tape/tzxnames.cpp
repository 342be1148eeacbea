// TZX name tables and helpers (TZX 1.20 and the 1.1x revisions).
#include "formats/tape/tzxnames.h"

#include "common/bytereader.h"
#include "common/utility.h"
#include "formats/tape/tzxfile.h"
#include "model/spectrumfile.h"

#include <array>

// The 1.20 hardware table. "DK\xB4Tronics" holds the Windows-1252 acute accent.
const hardwarearrayelement tzxhardwaretypes[tzxhardwaretypecount120] = {
    {"Computer",
     "ZX Spectrum 16k|ZX Spectrum 48k, Plus|ZX Spectrum 48k Issue 1|ZX Spectrum 128k (Sinclair)|"
     "ZX Spectrum 128k +2 (Grey case)|ZX Spectrum 128k +2A, +3|Timex Sinclair TC-2048|"
     "Timex Sinclair TS-2068|Pentagon 128|Sam Coupe|Didaktik M|Didaktik Gama|ZX-81 with  1k RAM|"
     "ZX-81 with 16k RAM or more|ZX Spectrum 128k, Spanish version|ZX Spectrum, Arabic version|"
     "TK 90-X|TK 95|Byte|Elwro|ZS Scorpion|Amstrad CPC 464|Amstrad CPC 664|Amstrad CPC 6128|"
     "Amstrad CPC 464+|Amstrad CPC 6128+|Jupiter ACE|Enterprise|Commodore 64|Commodore 128|"
     "Inves Spectrum+|Profi|GrandRomMax|Kay 1024|Ice Felix HC 91|Ice Felix HC 2000|"
     "Amaterske RADIO Mistrum|Quorum 128|MicroART ATM|MicroART ATM Turbo 2|Chrome|ZX Badaloc|"
     "TS-1500|Lambda|TK-65|ZX-97"},
    {"External storage",
     "Microdrive|Opus Discovery|Disciple|Plus-D|Rotronics Wafadrive|TR-DOS (BetaDisk)|Byte Drive|"
     "Watsford|FIZ|Radofin|Didaktik disk drives|BS-DOS (MB-02)|ZX Spectrum +3 disk drive|"
     "JLO (Oliger) disk interface|FDD3000|Zebra disk drive|Ramex Millenia|Larken|"
     "Kempston disk interface|Sandy|ZX Spectrum +3e hard disk|ZXATASP|DivIDE|ZXCF"},
    {"ROM/RAM type add-on",
     "Sam Ram|Multiface|Multiface 128k|Multiface +3|MultiPrint|MB-02 ROM/RAM expansion|SoftROM|1k|"
     "16k|48k|Memory in 8-16k used"},
    {"Sound device",
     "Classic AY hardware (compatible with 128k ZXs)|Fuller Box AY sound hardware|"
     "Currah microSpeech|SpecDrum|AY ACB stereo (A+C=left, B+C=right); Melodik|"
     "AY ABC stereo (A+B=left, B+C=right)|RAM Music Machine|Covox|General Sound|"
     "Intec Electronics Digital Interface B8001|Zon-X AY|QuickSilva AY|Jupiter ACE"},
    {"Joystick", "Kempston|Cursor, Protek, AGF|Sinclair 2 Left (12345)|Sinclair 1 Right (67890)|Fuller"},
    {"Mouse", "AMX mouse|Kempston mouse"},
    {"Other controller", "Trickstick|ZX Light Gun|Zebra Graphics Tablet|Defender Light Gun"},
    {"Serial port", "ZX Interface 1|ZX Spectrum 128k"},
    {"Parallel port",
     "Kempston S|Kempston E|ZX Spectrum +3|Tasman|DK\xB4Tronics|Hilderbay|INES Printerface|"
     "ZX LPrint Interface 3|MultiPrint|Opus Discovery|Standard 8255 chip with ports 31, 63, 95"},
    {"Printer", "ZX Printer, Alphacom 32 & compatibles|Generic Printer|EPSON Compatible"},
    {"Modem", "VTX 5000|T/S 2050 or Westridge 2050"},
    {"Digitizer",
     "RD Digital Tracer|DK\xB4Tronics Light Pen|British MicroGraph Pad|Romantic Robot Videoface"},
    {"Network adapter", "ZX Interface 1"},
    {"Keyboard/keypad", "Keypad for ZX Spectrum 128k"},
    {"AD/DA converter", "Harley Systems ADC 8.2|Blackboard Electronics"},
    {"EPROM programmer", "Orme Electronics"},
    {"Graphics", "WRX Hi-Res|G007|Memotech|Lambda Colour"},
};

namespace {

// The old table keeps the first 16 rows, each with its first N names.
constexpr int oldtypecount = 16;
// How many ID names each of the old table's 16 type rows keeps, in row order. For example, type 0
// keeps the first 30 computer names.
constexpr std::array<int, oldtypecount> oldidcounts = {30, 18, 6, 6, 5, 2, 3, 2,
                                                       11, 3, 2, 3, 1, 1, 2, 1};

int namecount(std::string_view ids)
{
    // An empty list has no names; otherwise the count is the number of '|'-separated fields.
    return ids.empty() ? 0 : getfieldcount(ids, '|');
}

// The position of the first name equal to the text, -1 when none.
int findname(std::string_view ids, int count, std::string_view name)
{
    int n = 0;
    // findfield gives a 1-based position. A match past the table's count for that row, such as a
    // 1.20-only name in the old table, counts as none.
    if (!findfield(ids, name, n, false, '|') || n > count)
        return -1;
    return n - 1;
}

}  // namespace

Ttzxhardwaretable tzxhardwaretablefor(int version)
{
    // Files of tzxversion120 or later use the 1.20 table; older files use the old one.
    return version >= tzxversion120 ? tzxhw_120 : tzxhw_old;
}

int tzxhardwaretypecount(Ttzxhardwaretable table)
{
    return table == tzxhw_120 ? tzxhardwaretypecount120 : oldtypecount;
}

int tzxhardwareidcount(Ttzxhardwaretable table, int type)
{
    if (type < 0 || type >= tzxhardwaretypecount(table))
        return 0;
    // The old table uses fixed counts instead of counting names, so names added later stay hidden
    // from it.
    return table == tzxhw_120 ? namecount(tzxhardwaretypes[type].ids) : oldidcounts[size_t(type)];
}

std::string_view tzxhardwaretypename(Ttzxhardwaretable table, int type)
{
    if (type < 0 || type >= tzxhardwaretypecount(table))
        return {};
    // Both tables share the row texts; they differ only in how many rows and names they let
    // through.
    return tzxhardwaretypes[type].type;
}

std::string_view tzxhardwareidname(Ttzxhardwaretable table, int type, int id)
{
    if (id < 0 || id >= tzxhardwareidcount(table, type))
        return {};
    int position = 0, length = 0;
    // Fields are numbered from 1 and getfieldposition returns a 1-based position, hence id + 1 and
    // position - 1. For example, type 5 with id 1 gives "Kempston mouse".
    getfieldposition(tzxhardwaretypes[type].ids, id + 1, '|', position, length);
    return tzxhardwaretypes[type].ids.substr(size_t(position - 1), size_t(length));
}

// Indexed by the usage byte, 0 to 3.
const std::string_view tzxhardwareusagenames[4] = {"runs & could use", "runs & uses",
                                                   "runs & doesn't use", "doesn't run on"};

// IDs 1 and 7 each appear twice. archiveinfotexts takes the first entry, so reading gives
// "Publisher" and "Protection", while archiveinfoid also accepts "Software house" and "Loader" on
// writing.
const Ttzxarchiveinfoid tzxarchiveinfoids[tzxarchiveinfocount] = {
    {0, "Title", 0, "Game Name"},
    {1, "Publisher", 0, "Publisher"},
    {1, "Software house", -1, ""},
    {2, "Author", 0, "Author(s)"},
    {3, "Year", 0, "Year"},
    {4, "Language", 0, "Language"},
    {5, "Type", 0, "Genre"},
    {6, "Price", 0, ""},
    {7, "Protection", 0, "Loader"},
    {7, "Loader", -1, "Loader"},
    {8, "Origin", 0, ""},
    {255, "Comment", 0, ""},
};

// Each row is a name, a first bit and a mask. Video sync is the only two-bit field, covering bits
// 3 and 4.
const bitmaskdescriptor tzxemulationflags[tzxemulationflagcount] = {
    {"R register emulation", 0, 1},
    {"LDIR emulation", 1, 1},
    {"Hi-res color emulation", 2, 1},
    {"Video synchronisation", 3, 3},
    {"Fast loading at ROM loader", 5, 1},
    {"Border emulation", 6, 1},
    {"Screen refresh mode", 7, 1},
    {"Playing tape immediately", 8, 1},
    {"Autoload enabled", 9, 1},
};

const std::string_view* const tzxpolaritynames = &tzxresultmessages[tzxresultcount];
const std::string_view tzxbitordernames[2] = {"LS bit first", "MS bit first"};
const std::string_view tzxbytepositionnames[2] = {"before the byte", "after the byte"};
const std::string_view tzxpicturekinds[3] = {"GIF", "JPG", "BMP"};

namespace {

// The index of the first entry equal to the text, -1 when none.
int firstindex(const std::string_view* texts, int count, std::string_view text)
{
    for (int i = 0; i < count; ++i)
        if (sametext(texts[i], text))
            return i;
    return -1;
}

}  // namespace

bool emulationflagindex(std::string_view name, int& row)
{
    for (int i = 0; i < tzxemulationflagcount; ++i)
        if (sametext(tzxemulationflags[i].name, name)) {
            // Rows are numbered from 1, as setemulationflag and readtzxemulationinfo expect.
            row = i + 1;
            return true;
        }
    return false;
}

void setemulationflag(int row, int value, uint16_t& word)
{
    // A row out of range leaves the word unchanged.
    if (row < 1 || row > tzxemulationflagcount)
        return;
    const bitmaskdescriptor& flag = tzxemulationflags[row - 1];
    // Bits are ORed in without clearing, so callers start the word at 0. For example, row 4 with
    // value 2 sets 0x0010.
    word = uint16_t(word | ((uint32_t(value) & flag.mask) << flag.firstbit));
}

int bitorderindex(std::string_view text) { return firstindex(tzxbitordernames, 2, text); }
int bytepositionindex(std::string_view text) { return firstindex(tzxbytepositionnames, 2, text); }
int signallevelindex(std::string_view text) { return firstindex(signalleveltexts, 2, text); }
int polarityindex(std::string_view text) { return firstindex(tzxpolaritynames, 4, text); }

int hardwareusageindex(std::string_view text)
{
    const int index = firstindex(tzxhardwareusagenames, 4, text);
    // Unknown usage text maps to 0, the first usage name.
    return index < 0 ? 0 : index;
}

uint8_t tzxidbyte(std::string_view text)
{
    // "(hh)" is how an id without a name is shown; it stands for that id.
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
        text = text.substr(1, text.size() - 2);
    uint8_t low = 0;
    for (char c : text) {
        const int digit = hexdigitvalue(c);
        // Any character that isn't a hex digit makes the result 255.
        if (digit < 0)
            return 255;
        // Only the low byte is kept, e.g. "123" gives 0x23. Empty text gives 0.
        low = uint8_t((low << 4) | digit);  // the low byte of the number
    }
    return low;
}

std::string tzxidtext(int value)
{
    // For example, 274 gives "(12)".
    return "(" + inttohex(uint64_t(value & 0xFF), 2) + ")";
}

void archiveinfoid(std::string_view text, int& row, uint8_t& id)
{
    for (int i = 0; i < tzxarchiveinfocount; ++i)
        if (sametext(tzxarchiveinfoids[i].name, text)) {
            row = i;
            id = tzxarchiveinfoids[i].id;
            return;
        }
    // An unknown name gets row -1 and its ID is read from the text as hex.
    row = -1;
    id = tzxidbyte(text);
}

void archiveinfotexts(uint8_t id, std::string& name, std::string& listname)
{
    for (const Ttzxarchiveinfoid& entry : tzxarchiveinfoids)
        if (entry.id == id) {
            name = entry.name;
            listname = entry.listname;
            return;
        }
    // An unknown ID is shown as "(hh)" and has no list name.
    name = tzxidtext(id);
    listname.clear();
}

bool hardwareinfoid(Ttzxhardwaretable table, std::string_view type, std::string_view id,
                    uint8_t& typebyte, uint8_t& idbyte)
{
    for (int t = 0; t < tzxhardwaretypecount(table); ++t) {
        if (!sametext(tzxhardwaretypes[t].type, type))
            continue;
        typebyte = uint8_t(t);
        const int found = findname(tzxhardwaretypes[t].ids, tzxhardwareidcount(table, t), id);
        // If the type matches but the name doesn't, the ID comes from hex text and the call
        // returns false with typebyte already set.
        idbyte = found >= 0 ? uint8_t(found) : tzxidbyte(id);
        return found >= 0;
    }
    // If no type matches, both bytes come from hex text.
    typebyte = tzxidbyte(type);
    idbyte = tzxidbyte(id);
    return false;
}

void hardwareinfotexts(Ttzxhardwaretable table, int type, int id, std::string& typetext,
                       std::string& idtext)
{
    // A type outside the table shows both bytes as "(hh)".
    if (type < 0 || type >= tzxhardwaretypecount(table)) {
        typetext = tzxidtext(type);
        idtext = tzxidtext(id);
        return;
    }
    typetext = tzxhardwaretypes[type].type;
    const std::string_view name = tzxhardwareidname(table, type, id);
    // An ID past the row's names is also shown as "(hh)".
    idtext = name.empty() ? tzxidtext(id) : std::string(name);
}

Ttzxresult readtzxstring(TByteReader& reader, std::string& text)
{
    text.clear();
    uint8_t length;
    if (!reader.u8(length))
        return tzx_endoffile;
    if (!reader.bytes(length, text)) {
        // Steps back over the length byte after a short read.
        reader.seek(reader.position() - 1);
        return tzx_endoffile;
    }
    return tzx_ok;
}

Ttzxresult writetzxstring(std::string& out, std::string_view text)
{
    // Refused before anything is appended, so out is unchanged on failure.
    if (text.size() > 255)
        return tzx_stringlength;
    out.push_back(char(text.size()));
    out.append(text);
    return tzx_ok;
}

namespace {

constexpr char escape = '\\';

bool iscontrol(char c)
{
    // Carriage return is excluded, so it passes through unescaped.
    return uint8_t(c) < 32 && c != '\r';
}

}  // namespace

std::string tzxtexttorecord(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == escape) {
            const char next = i + 1 < bytes.size() ? bytes[i + 1] : '\0';
            text.push_back(escape);
            // A backslash is doubled only when the next byte would otherwise read as an escape: n,
            // t, x, a backslash or a control byte. For example, backslash then "n" becomes two
            // backslashes then "n". A backslash before anything else, or at the end, stays single.
            if (i + 1 < bytes.size() &&
                (next == 'n' || next == 't' || next == 'x' || next == escape || iscontrol(next)))
                text.push_back(escape);
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else if (iscontrol(c)) {
            // For example, byte 0x01 becomes "\x01".
            text += "\\x" + inttohex(uint8_t(c), 2);
        } else {
            text.push_back(c);
        }
    }
    return text;
}

std::string tzxtextfromrecord(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // A backslash at the end is kept as it is.
        if (c != escape || i + 1 >= text.size()) {
            bytes.push_back(c);
        } else if (next == escape) {
            bytes.push_back(escape);
            ++i;
        } else if (next == 'n') {
            bytes.push_back('\n');
            ++i;
        } else if (next == 't') {
            bytes.push_back('\t');
            ++i;
        } else if (next == 'x' && i + 3 < text.size() && hexdigitvalue(text[i + 2]) >= 0 &&
                   hexdigitvalue(text[i + 3]) >= 0) {
            bytes.push_back(char(hexdigitvalue(text[i + 2]) * 16 + hexdigitvalue(text[i + 3])));
            i += 3;
        } else {
            bytes.push_back(c);
        }
    }
    return bytes;
}

Tgeneralizedcheck checkgeneralizedgroup(const TSpectrumFile& file, int first, int count, Tgeneralizedparts& parts)
{
    for (int k = 0; k < generalizedpartcount; ++k) {
        parts.first[k] = -1;
        parts.count[k] = 0;
    }
    for (int i = first; i < first + count; ++i) {
        int type;
        // Any record outside the generalized types fails the whole group.
        if (!file.readblocktype(i, type) || type < tzxgeneralizedsync || type > tzxdatastream)
            return gc_badtype;
        // k is the part's offset from tzxgeneralizedsync.
        const int k = type - tzxgeneralizedsync;
        if (parts.count[k]++ == 0)
            parts.first[k] = i;
    }
    int expected = first;
    for (int k = 0; k < generalizedpartcount; ++k) {
        if (parts.count[k] == 0)
            continue;
        // Each part present must start where the previous one ended, so the parts come in order
        // with their records adjacent. For example, a sync head at 0, two symbols at 1–2 and a
        // stream at 3 expect starts 0, 1 and 3.
        if (parts.first[k] != expected)
            return gc_incomplete;
        expected += parts.count[k];
    }
    // The pilot/sync part (k = 0, 1, 2), then the data part (k = 3, 4, 5).
    struct Tpart {
        int head;
        Tgeneralizedcheck manyheads, symbolsbad, streamsbad;
    };
    const Tpart checks[2] = {{0, gc_manysync, gc_syncsymbols, gc_syncstreams},
                             {3, gc_manydata, gc_datasymbols, gc_datastreams}};
    for (const Tpart& p : checks) {
        const int heads = parts.count[p.head];
        const int symbols = parts.count[p.head + 1];
        const int streams = parts.count[p.head + 2];
        // A part may be missing, but only if its symbols and stream are missing too.
        if (heads == 0) {
            if (symbols || streams)
                return gc_incomplete;
            continue;
        }
        if (heads > 1)
            return p.manyheads;
        // Each part needs between 1 and 256 symbol definitions.
        if (symbols < 1 || symbols > 256)
            return p.symbolsbad;
        if (streams != 1)
            return p.streamsbad;
    }
    return gc_ok;
}

Ttzxresult generalizedchecktotzx(int result)
{
    static constexpr Ttzxresult codes[] = {
        tzx_ok,                     // gc_ok
        tzx_internalerror,          // gc_badtype
        tzx_generalizedblock,       // gc_incomplete
        tzx_toomanysyncsymbols,     // gc_syncsymbols
        tzx_toomanysyncdefinitions, // gc_manysync
        tzx_onedatastream,          // gc_datastreams
        tzx_toomanydatasymbols,     // gc_datasymbols
        tzx_toomanydatadefinitions, // gc_manydata
        tzx_onesyncstream,          // gc_syncstreams
    };
    static_assert(std::size(codes) == gc_syncstreams + 1);
    // The table follows the order of the gc values; the static_assert checks only its size.
    return result >= 0 && result <= gc_syncstreams ? codes[result] : tzx_internalerror;
}
