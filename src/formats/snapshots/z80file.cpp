// Z80 snapshots, versions 1 to 3 (reader only).
#include "formats/snapshots/z80file.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "formats/snapshots/snapshotlayout.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/machinestate.h"
#include "model/spectrumfile.h"

#include <bitset>
#include <utility>
#include <vector>

// Message for each Tz80result, in the enum's order; the empty first text goes with success, and
// the static_assert keeps the count in step with z80_resultcount.
const std::string_view z80resultmessages[z80_resultcount] = {
    "",
    "File read error!",
    "Unexpected end of file!",
    "Unpacking error!",
    "File decoding error!",
};
static_assert(std::size(z80resultmessages) == z80_resultcount);

// Name and paging kind for each model index 0 to 25, as returned by z80hardwaremodel; index 0
// stands for a hardware mode the table does not know. The paging kind chooses the bank layout for
// every model not handled as 48K.
const std::array<Tz80model, z80modelcount> z80models = {{
    {"Invalid", pk_48k},
    {"Spectrum 16k", pk_48k},
    {"Spectrum 48k", pk_48k},
    {"Spectrum 128k", pk_128k},
    {"Spectrum +2", pk_128k},
    {"Spectrum +2A", pk_plus3},
    {"Spectrum +3", pk_plus3},
    {"Pentagon 128k", pk_pentagon128},
    {"Scorpion 256k", pk_scorpion},
    {"Spectrum 16k + IF1", pk_48k},
    {"Spectrum 48k + IF1", pk_48k},
    {"Spectrum 128k + IF1", pk_128k},
    {"Spectrum +2 + IF1", pk_128k},
    {"Spectrum +2A + IF1", pk_plus3},
    {"Spectrum +3 + IF1", pk_plus3},
    {"Spectrum 16k + M.G.T.", pk_48k},
    {"Spectrum 48k + M.G.T.", pk_48k},
    {"Spectrum 128k + M.G.T.", pk_128k},
    {"Spectrum +2 + M.G.T.", pk_128k},
    {"Spectrum 2A + M.G.T.", pk_plus3},
    {"Spectrum 3 + M.G.T.", pk_plus3},
    {"Didaktik+Kompakt", pk_48k},
    {"SamRam", pk_48k},
    {"Timex TC2048", pk_timex},
    {"Timex TC2068", pk_timex},
    {"Timex TS2068", pk_timex},
}};

namespace {

// Model indexes by hardware mode 0..15: version 2, version 2 with the modify
// bit, version 3, version 3 with the modify bit.
constexpr uint8_t z80hardwaremodes[16][4] = {
    {2, 1, 2, 1},     {10, 9, 10, 9},   {22, 22, 22, 22}, {3, 4, 16, 15},
    {11, 12, 3, 4},   {11, 12, 11, 12}, {17, 18, 17, 18}, {6, 5, 6, 5},
    {6, 5, 6, 5},     {7, 7, 7, 7},     {8, 8, 8, 8},     {21, 21, 21, 21},
    {4, 4, 4, 4},     {5, 5, 5, 5},     {23, 23, 23, 23}, {24, 24, 24, 24},
};
// Mode 128 lies outside the 16-row table and maps straight to model 25. Models 23 to 25 are the
// Timex machines, whose port bytes are shown as registers of their own.
constexpr uint8_t ts2068mode = 128;
constexpr int ts2068model = 25;
constexpr int samrammodel = 22;
constexpr int firsttimexmodel = 23;
constexpr int lasttimexmodel = 25;

enum Tz80modelgroup { mg_none, mg_48k, mg_128k, mg_samram, mg_scorpion };

// Sorts models by the page set a full snapshot of them holds. Models 0 and 21 fall in no group, so
// no page set is ever complete for them and their pages are read to the end of the data.
Tz80modelgroup modelgroup(int model)
{
    switch (model) {
    case 1: case 2: case 9: case 10: case 15: case 16: case 23: case 24: case 25:
        return mg_48k;
    case 3: case 4: case 5: case 6: case 7: case 11: case 12: case 13: case 14:
    case 17: case 18: case 19: case 20:
        return mg_128k;
    case samrammodel:
        return mg_samram;
    case 8:
        return mg_scorpion;
    default:
        return mg_none;
    }
}

// Page numbers go up to RAM page 63 stored as page 66.
constexpr int maxpagenumber = 66;
// Highest RAM page number a record may carry once page numbers are shifted.
constexpr int maxrampage = 63;
using Tpageset = std::bitset<maxpagenumber + 1>;

// Sets every page from first to last, both included.
Tpageset pagerange(int first, int last)
{
    Tpageset set;
    for (int p = first; p <= last; ++p)
        set.set(size_t(p));
    return set;
}

// The model's complete page sets; reading stops after one of them.
bool completepageset(int model, const Tpageset& read)
{
    // The pages read must equal one set exactly: a 48K file holding pages 4, 5 and 8 plus page 3
    // never counts as complete.
    switch (modelgroup(model)) {
    case mg_48k:
        return read == (Tpageset().set(4).set(5).set(8));
    case mg_128k:
        return read == pagerange(3, 10) || read == pagerange(0, 7);
    case mg_samram:
        return read == pagerange(4, 8);
    case mg_scorpion:
        return read == pagerange(3, 18) || read == pagerange(0, 15);
    default:
        return false;
    }
}

// The common 30-byte header; PC stands at 6 in version 1 and is 0 in the others.
constexpr size_t headersize = 30;
// Field, offset and width of each register in the 30-byte header. Byte 12 (flags) and byte 29
// (second flags) hold no register and are read separately.
constexpr Tregisterfield z80registerlayout[] = {
    {&Tsnapshotregisters::a, 0, 1},   {&Tsnapshotregisters::f, 1, 1},
    {&Tsnapshotregisters::bc, 2, 2},  {&Tsnapshotregisters::hl, 4, 2},
    {&Tsnapshotregisters::pc, 6, 2},  {&Tsnapshotregisters::sp, 8, 2},
    {&Tsnapshotregisters::i, 10, 1},  {&Tsnapshotregisters::r, 11, 1},
    {&Tsnapshotregisters::de, 13, 2}, {&Tsnapshotregisters::bc_, 15, 2},
    {&Tsnapshotregisters::de_, 17, 2}, {&Tsnapshotregisters::hl_, 19, 2},
    {&Tsnapshotregisters::a_, 21, 1}, {&Tsnapshotregisters::f_, 22, 1},
    {&Tsnapshotregisters::iy, 23, 2}, {&Tsnapshotregisters::ix, 25, 2},
    {&Tsnapshotregisters::iff1, 27, 1}, {&Tsnapshotregisters::iff2, 28, 1},
};
constexpr size_t pcoffset = 6;
constexpr size_t flagsoffset = 12;
constexpr size_t flags2offset = 29;

// Offsets of the extra header, counted from the start of the file.
enum Tz80extra : size_t {
    // x_pc, at 32, is the first byte after the 30-byte header and its 2-byte length word, so an
    // offset minus x_pc indexes the extra bytes. Version 2 uses offsets up to 54 (index 22 of 23
    // bytes), and version 3 up to 85 (index 53 of 54).
    x_pc = 32,
    x_hardware = 34,
    x_port7ffd = 35,
    x_if1paged = 36,
    x_emulation = 37,
    x_portfffd = 38,
    x_ayregisters = 39,
    x_tstateslow = 55,
    x_tstateshigh = 57,
    x_mgtpaged = 59,
    x_multifacepaged = 60,
    x_rom0000 = 61,
    x_rom2000 = 62,
    x_joystickmap = 63,
    x_joystickkeys = 73,
    x_mgttype = 83,
    x_inhibitor = 84,
    x_pageable = 85,
    x_port1ffd = 86,
};
// The only accepted extra lengths; 55 adds the port 1FFDh byte at offset 86, index 54.
constexpr uint16_t v2extralength = 23;
constexpr uint16_t v3extralength = 54;
constexpr uint16_t v3extralengthwith1ffd = 55;

// A page length of FFFFh means the 16K page is stored uncoded.
constexpr uint16_t uncompressedpage = 0xFFFF;

// Joystick names by bits 6 and 7 of the second flags byte; in version 3, value 2 is shown as user
// defined instead.
const std::string_view joysticknames[4] = {"Cursor/Protek/AGF", "Kempston", "Sinclair 2 left",
                                           "Sinclair 2 right"};
constexpr std::string_view userdefinedjoystick = "User defined";

struct Tmgttypename {
    uint8_t value;
    std::string_view name;
};
// An M.G.T. type byte not in this list adds no record.
constexpr Tmgttypename mgttypenames[] = {{0, "Disciple + Epson"}, {1, "Disciple + HP"}, {16, "Plus D"}};

// Walks the coded data once; out null only counts. The bytes between two
// EDh go over as one piece: a run (ED ED count value) and the end marker
// (00 ED ED 00) both begin at or just before an EDh.
bool z80decode(bool endmarker, std::string_view data, size_t limit, std::string* out, size_t& produced)
{
    // A limit of 0 means no limit; produced counts the bytes emitted even when out is null.
    produced = 0;
    TByteReader reader(data);
    auto emit = [&](size_t count, uint8_t value) {
        // A run that would pass the limit emits nothing and fails.
        if (limit != 0 && count > limit - produced)
            return false;
        if (out)
            out->append(count, char(value));
        produced += count;
        return true;
    };
    // The next count bytes as they stand; past the limit, those up to it.
    auto literals = [&](size_t count) {
        std::string_view bytes;
        reader.view(count, bytes);
        // Where literals cross the limit, the bytes up to it are still counted and appended before
        // the call fails.
        const bool fits = limit == 0 || count <= limit - produced;
        if (!fits)
            bytes = bytes.substr(0, limit - produced);
        if (out)
            out->append(bytes);
        produced += bytes.size();
        return fits;
    };
    while (!reader.atend()) {
        const size_t ed = reader.rest().find('\xED');
        if (ed == std::string_view::npos)
            return literals(reader.left());
        uint8_t b0 = 0, b2 = 0, b3 = 0;
        // The end marker is looked for only where the byte before this EDh is in the rest. With 41
        // 00 ED ED 00, the 41h is emitted and decoding stops, leaving anything after the marker
        // unread.
        if (endmarker && ed > 0 && reader.peek(ed - 1, b0) && reader.peek(ed + 1, b2) && reader.peek(ed + 2, b3) &&
            b0 == 0x00 && b2 == 0xED && b3 == 0x00)
            return literals(ed - 1);
        if (!literals(ed))
            return false;
        uint8_t b1 = 0;
        // ED ED count value emits count copies of value: 41 ED ED 05 42 gives one 41h and five
        // 42h, 6 bytes in all. An EDh not followed by another, or too near the end for a full run,
        // is copied as a literal.
        if (reader.peek(1, b1) && reader.peek(2, b2) && reader.peek(3, b3) && b1 == 0xED) {
            reader.skip(4);
            if (!emit(b2, b3))
                return false;
        } else if (!literals(1)) {
            return false;
        }
    }
    return true;
}

// Moves the stream past what a reader over its remaining bytes consumed,
// whichever way the read ends.
class Tstreamadvance {
public:
    // The reader must be declared before this object, so it still exists when the destructor reads
    // its position; the stream then moves on by the bytes consumed, on every return path.
    Tstreamadvance(TMemoryStream& stream, const TByteReader& reader) : stream_(stream), reader_(reader) {}
    ~Tstreamadvance() { stream_.seek(stream_.position() + reader_.position()); }
    Tstreamadvance(const Tstreamadvance&) = delete;
    Tstreamadvance& operator=(const Tstreamadvance&) = delete;

private:
    TMemoryStream& stream_;
    const TByteReader& reader_;
};

// The register set of a header: flags 255 counts as 1, bit 7 of R from the
// flags, IM from flags 2, IFFs as 0 or 1.
Tsnapshotregisters headerregisters(const Trecordview& header, uint8_t flags)
{
    Tsnapshotregisters r;
    readregisterfields(header.bytes(0, headersize), 0, z80registerlayout, r);
    // Bit 0 of the flags byte is bit 7 of R.
    r.r = (r.r & 0x7F) | ((flags & 1) << 7);
    r.iff1 = r.iff1 != 0;
    r.iff2 = r.iff2 != 0;
    // The interrupt mode is bits 0 and 1 of the second flags byte.
    r.im = header.u8(flags2offset) & 3;
    return r;
}

// A flags byte of 255 is read as 1: border 0, data not compressed, bit 7 of R set.
uint8_t headerflags(const Trecordview& header)
{
    const uint8_t flags = header.u8(flagsoffset);
    return flags == 255 ? 1 : flags;
}

void addswitch(TSpectrumFile& file, std::string_view label, std::string value)
{
    file.addinfoblock(z80switch, {std::string(label), std::move(value)}, false);
}

void addsyncandjoystick(TSpectrumFile& file, uint8_t flags2, bool version3)
{
    // Video sync is bits 4 and 5 of the second flags byte.
    file.addinfoblock(videosyncinfo, {std::string(videosynctexts[(flags2 >> 4) & 3])}, false);
    const int joystick = (flags2 >> 6) & 3;
    const std::string_view name = version3 && joystick == 2 ? userdefinedjoystick : joysticknames[joystick];
    file.addinfoblock(joystickinfo, {std::string(name)}, false);
}

// Version 1 memory: 48K coded up to the end marker, or stored as it is.
Tz80result readz80v1memory(TByteReader& reader, bool compressed, std::string& memory)
{
    if (!compressed) {
        // Stored as it is, the memory is 48K exactly: less is a file cut short.
        if (reader.left() < ram48size)
            return z80_endoffile;
        if (reader.left() > ram48size)
            return z80_decodeerror;
        reader.bytes(ram48size, memory);
        return z80_ok;
    }
    // A compressed block needs at least one byte. The end marker stops decoding and data past 48K
    // fails at the limit, so the result must come to exactly 48K.
    if (reader.atend())
        return z80_endoffile;
    std::string_view data;
    reader.view(reader.left(), data);
    memory.clear();
    memory.reserve(ram48size);
    if (!z80unpack(true, data, ram48size, memory) || memory.size() != ram48size)
        return z80_unpackerror;
    return z80_ok;
}

// One page: stored whole (length FFFFh) or coded to exactly 16K.
Tz80result readz80page(TByteReader& reader, uint16_t storedlength, std::string& page)
{
    // A page that runs past the end of the file: the file is cut short.
    if (storedlength == uncompressedpage) {
        if (!reader.bytes(rampagesize, page))
            return z80_endoffile;
        return z80_ok;
    }
    // A coded page must fill exactly 16K; a shorter result, or one that passes the limit, is an
    // unpack error.
    std::string_view data;
    if (!reader.view(storedlength, data))
        return z80_endoffile;
    page.clear();
    page.reserve(rampagesize);
    if (!z80unpack(true, data, rampagesize, page) || page.size() != rampagesize)
        return z80_unpackerror;
    return z80_ok;
}

// Reads pages to the end of the data, or with stop up to the first complete page set, leaving
// later bytes unconsumed. Every page is checked before any record is added, so a bad number adds
// no pages at all.
Tz80result readz80pages(TSpectrumFile& file, TByteReader& reader, int model, bool stop, uint8_t port1ffd,
                 uint8_t port7ffd)
{
    std::vector<std::pair<int, std::string>> pages;
    Tpageset read;
    // Starts above any page number, so the first page read sets it.
    int lowest = maxpagenumber + 1;
    while (!reader.atend()) {
        // Each page starts with a 3-byte header: its stored length (a word) and its page number.
        if (reader.left() < 3)
            return z80_endoffile;
        uint16_t storedlength;
        uint8_t number;
        reader.u16le(storedlength);
        reader.u8(number);
        std::string page;
        if (const Tz80result code = readz80page(reader, storedlength, page); code != z80_ok)
            return code;
        // A page number no RAM page can take, or a page given twice, would
        // make records of no type or hide a page behind another.
        if (number > maxpagenumber || read.test(number))
            return z80_decodeerror;
        read.set(number);
        lowest = std::min<int>(lowest, number);
        pages.emplace_back(number, std::move(page));
        // With stop, the first exact match of a complete set ends reading, and the stream is
        // advanced only to there.
        if (stop && completepageset(model, read))
            break;
    }
    // Files that number their RAM pages from 3 (the usual form) are shifted
    // down; a file holding pages 0..2 keeps its numbers.
    const int shift = lowest > 2 ? 3 : 0;
    // With pages 4, 5 and 8 the lowest is 4, so they become RAM pages 1, 2 and 5; pages 0 to 7
    // keep their numbers. Page 66 becomes 63, but with a page from 0 to 2 also present it stays 66
    // and is refused.
    for (const auto& [number, bytes] : pages)
        if (number - shift > maxrampage)
            return z80_decodeerror;
    // The memory is built from these pages alone, not from those of a
    // snapshot read before into the same document.
    const int first = file.getblockcount();
    for (auto& [number, bytes] : pages)
        file.addrampage(number - shift, std::move(bytes));

    // Models of the 48K group and SamRam get a 48K image from the shifted pages 5, 1 and 2. Other
    // models, those of no group included, get paged banks from the ports, and no image is added
    // when getpagedbanks returns false.
    if (modelgroup(model) == mg_48k || model == samrammodel) {
        file.make48kmemory(5, 1, 2, true, first);
    } else {
        Tpagedbanks banks;
        if (getpagedbanks(z80models[size_t(model)].pagingkind, port7ffd, port1ffd, banks))
            file.addpagedmemory(banks, first);
    }
    return z80_ok;
}

// Adds the records common to versions 2 and 3; x turns a file offset into an index of the extra
// bytes.
void addz80hardwareblocks(TSpectrumFile& file, const Trecordview& header, const Trecordview& extra,
                          int model)
{
    const uint8_t flags = headerflags(header);
    const uint8_t flags2 = header.u8(flags2offset);
    auto x = [&](size_t offset) { return extra.u8(offset - x_pc); };
    Tsnapshotregisters r = headerregisters(header, flags);
    // PC comes from the first word of the extra bytes, because the header's PC is 0.
    r.pc = extra.u16le(0);
    file.addregisterblocks(r, false);
    file.addinfoblock(borderinfo, {int64_t((flags >> 1) & 7)}, false);
    addswitch(file, "Issue2 on?", yesno(flags2 & 4));
    addswitch(file, "Double int. freq?", yesno(flags2 & 8));
    // Version 3 is recognised by an extra length over 23.
    addsyncandjoystick(file, flags2, extra.size() > v2extralength);
    file.addinfoblock(hardwaretype, {std::string(z80models[size_t(model)].name)}, false);
    // SamRam shows the 7FFDh byte as the 74LS259 state, and the Timex models show bytes 35 and 36
    // as their own registers. All other models show port 7FFDh and the Interface 1 paging, where
    // 255 means paged.
    if (model == samrammodel) {
        file.addinfoblock(state74ls259info, {int64_t(x(x_port7ffd))}, false);
        addswitch(file, "Interface 1 ROM paged?", yesno(x(x_if1paged) == 255));
    } else if (model >= firsttimexmodel && model <= lasttimexmodel) {
        file.addinfoblock(szxtimexCLDregsinfo, {int64_t(x(x_port7ffd)), int64_t(x(x_if1paged))}, false);
    } else {
        file.addinfoblock(out7ffdinfo, {int64_t(x(x_port7ffd))}, false);
        addswitch(file, "Interface 1 ROM paged?", yesno(x(x_if1paged) == 255));
    }
    file.addinfoblock(outfffdinfo, {int64_t(x(x_portfffd))}, false);
    const uint8_t emulation = x(x_emulation);
    file.addinfoblock(rreginfo, {yesno(emulation & 1)}, false);
    file.addinfoblock(ldirinfo, {yesno(emulation & 2)}, false);
    addswitch(file, "AY sound in use", yesno(emulation & 4));
    // The Fuller audio box needs bits 2 and 6 both set, so 44h shows it and 04h alone does not.
    addswitch(file, "Fuller audio box", yesno((emulation & 0x44) == 0x44));
    Ttemplatevalues ay;
    // Sixteen AY registers, from offset 39 to 54.
    for (size_t i = 0; i < 16; ++i)
        ay.emplace_back(int64_t(x(x_ayregisters + i)));
    file.addinfoblock(ayregsinfo, ay, false);
}

void addz80version3blocks(TSpectrumFile& file, const Trecordview& extra)
{
    auto x = [&](size_t offset) { return extra.u8(offset - x_pc); };
    // The T-state count is the high byte times 65536 plus the low word: a high byte of 2 and a low
    // word of 1000h give 135168.
    const uint32_t tstates = uint32_t(x(x_tstateshigh)) * 65536 + extra.u16le(x_tstateslow - x_pc);
    addswitch(file, "Time state", std::to_string(tstates));
    addswitch(file, "M.G.T. ROM paged?", yesno(x(x_mgtpaged) == 255));
    addswitch(file, "Multiface ROM paged?", yesno(x(x_multifacepaged) == 255));
    addswitch(file, "is 0000..1FFF ROM?", yesno(x(x_rom0000) == 255));
    addswitch(file, "is 2000..3FFF ROM?", yesno(x(x_rom2000) == 255));
    for (const auto& [label, offset] : {std::pair<std::string_view, size_t>{"Joystick mappings", x_joystickmap},
                                        std::pair<std::string_view, size_t>{"Joystick keys", x_joystickkeys}}) {
        Ttemplatevalues words{std::string(label)};
        for (size_t i = 0; i < 5; ++i)
            words.emplace_back(int64_t(extra.u16le(offset - x_pc + 2 * i)));
        file.addinfoblock(joystickmap, words, false);
    }
    for (const Tmgttypename& row : mgttypenames)
        if (row.value == x(x_mgttype))
            addswitch(file, "M.G.T. type", std::string(row.name));
    addswitch(file, "Disciple inhibitor in?", yesno(x(x_inhibitor) == 255));
    // Unlike the other paging bytes, this one reads yes when it is 0.
    addswitch(file, "Disciple pageable?", yesno(x(x_pageable) == 0));
    if (extra.size() == v3extralengthwith1ffd)
        file.addinfoblock(out1ffdinfo, {int64_t(x(x_port1ffd))}, false);
}

// Checks the 30-byte header and the extra header before adding any record, so an attempt at the
// wrong version is turned away with nothing added.
Tz80result readz80v23(TSpectrumFile& file, TMemoryStream& stream, int version, bool stop)
{
    TByteReader reader(stream.remaining());
    Tstreamadvance advance(stream, reader);
    std::string_view headerbytes, extrabytes;
    if (reader.left() < headersize)
        return z80_endoffile;
    reader.view(headersize, headerbytes);
    const Trecordview header(headerbytes);
    // A non-zero PC in the header marks version 1.
    if (header.u16le(pcoffset) != 0)
        return z80_decodeerror;
    uint16_t extralength;
    if (!reader.u16le(extralength))
        return z80_endoffile;
    // Version 2 accepts only 23; version 3 accepts 54 or 55.
    const bool lengthfits = version == 2 ? extralength == v2extralength
                                         : extralength == v3extralength || extralength == v3extralengthwith1ffd;
    if (!lengthfits)
        return z80_decodeerror;
    if (!reader.view(extralength, extrabytes))
        return z80_endoffile;
    const Trecordview extra(extrabytes);

    file.addinfoblock(commonversioninfo, {std::to_string(version)}, false);
    const uint8_t mode = extra.u8(x_hardware - x_pc);
    // Bit 7 of the emulation byte is the modify bit, which picks the second or fourth column of
    // the mode table.
    const bool modify = extra.u8(x_emulation - x_pc) & 0x80;
    const int model = z80hardwaremodel(mode, version, modify);
    addz80hardwareblocks(file, header, extra, model);
    if (version == 3)
        addz80version3blocks(file, extra);
    // Without the 55th byte, port 1FFDh is taken as 0.
    const uint8_t port1ffd = extralength == v3extralengthwith1ffd ? extra.u8(x_port1ffd - x_pc) : 0;
    return readz80pages(file, reader, model, stop, port1ffd, extra.u8(x_port7ffd - x_pc));
}

}  // namespace

// Column 0 or 1 is used for version 2 and column 2 or 3 for version 3, plus 1 with the modify bit.
// Mode 3 gives model 3 (Spectrum 128k) in version 2 and model 16 (Spectrum 48k + M.G.T.) in
// version 3; modes 16 to 127, and those above 128, give 0.
int z80hardwaremodel(uint8_t mode, int version, bool modify)
{
    if (mode == ts2068mode)
        return ts2068model;
    if (mode >= std::size(z80hardwaremodes))
        return 0;
    return z80hardwaremodes[mode][(version == 3 ? 2 : 0) + (modify ? 1 : 0)];
}

// Decodes with no limit and no output, and returns how many bytes the data would give.
size_t z80unpackedsize(bool endmarker, std::string_view data)
{
    size_t produced;
    z80decode(endmarker, data, 0, nullptr, produced);
    return produced;
}

// Appends to out without clearing it; on failure, out may hold the bytes emitted up to the limit.
bool z80unpack(bool endmarker, std::string_view data, size_t limit, std::string& out)
{
    size_t produced;
    return z80decode(endmarker, data, limit, &out, produced);
}

// Version 1 has a non-zero PC at offset 6 and 48K of memory straight after the header.
Tz80result readz80v1(TSpectrumFile& file, TMemoryStream& stream)
{
    TByteReader reader(stream.remaining());
    Tstreamadvance advance(stream, reader);
    std::string_view headerbytes;
    if (reader.left() < headersize)
        return z80_endoffile;
    reader.view(headersize, headerbytes);
    const Trecordview header(headerbytes);
    if (header.u16le(pcoffset) == 0)
        return z80_decodeerror;
    const uint8_t flags = headerflags(header);
    const uint8_t flags2 = header.u8(flags2offset);
    // The version record is added before the memory is read, so a file with bad memory still
    // leaves it behind along with the file-type record.
    file.addinfoblock(commonversioninfo, {std::string("1")}, false);
    std::string memory;
    if (const Tz80result code = readz80v1memory(reader, flags & 0x20, memory); code != z80_ok)
        return code;

    file.addregisterblocks(headerregisters(header, flags), false);
    file.addinfoblock(borderinfo, {int64_t((flags >> 1) & 7)}, false);
    addswitch(file, "SamRom on?", yesno(flags & 0x10));
    addswitch(file, "48k block compressed?", yesno(flags & 0x20));
    addswitch(file, "Issue2 on?", yesno(flags2 & 4));
    addswitch(file, "Double int. freq?", yesno(flags2 & 8));
    addsyncandjoystick(file, flags2, false);
    // The 48K image is handed over with ramstart as its address.
    addsnapshotmemory(file, std::move(memory), ramstart);
    return z80_ok;
}

Tz80result readz80v2(TSpectrumFile& file, TMemoryStream& stream, bool stop)
{
    return readz80v23(file, stream, 2, stop);
}

Tz80result readz80v3(TSpectrumFile& file, TMemoryStream& stream, bool stop)
{
    return readz80v23(file, stream, 3, stop);
}

Tz80result readz80file(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, bool stop, int64_t size)
{
    // The file-type record is added once, before any attempt.
    file.addfiletypeinfo(ft_z80, crctext, true, size);
    const size_t start = stream.position();
    // Each version's header checks turn away the other versions at once; the
    // code shown is that of the version whose header fitted, so a cut-off
    // version 3 file says so rather than that it is no version 1 file.
    Tz80result result = z80_decodeerror;
    using Tattempt = Tz80result (*)(TSpectrumFile&, TMemoryStream&, bool);
    // Tried newest first, each from the same start. A version 3 file cut short in its pages gives
    // end of file; versions 2 and 1 then fail with decoding errors, which do not replace it, so
    // end of file is reported.
    const Tattempt attempts[] = {
        readz80v3,
        readz80v2,
        [](TSpectrumFile& f, TMemoryStream& s, bool) { return readz80v1(f, s); },
    };
    for (Tattempt attempt : attempts) {
        stream.seek(start);
        // Records that a failed attempt added after passing its header checks stay in the file.
        const Tz80result code = attempt(file, stream, stop);
        if (code == z80_ok) {
            result = z80_ok;
            break;
        }
        if (result == z80_decodeerror)
            result = code;
    }
    return reportsnapshotcode(result, z80resultmessages, showmessages);
}

// ---------------------------------------------------------------- load dispatch row

namespace {

// stop is false here, so every page up to the end of the data is read.
bool readz80row(Treaderarguments& a)
{
    return readz80file(a.file, a.stream, a.crctext, a.showmessages, false, a.size) == z80_ok;
}

}  // namespace

void registerz80readers(Treadertable& table)
{
    table.add(ft_z80, readz80row);
}
