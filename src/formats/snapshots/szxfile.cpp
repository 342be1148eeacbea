// SZX snapshots: framing, the chunk table and the machine chunks (reader only).
#include "formats/snapshots/szxfile.h"

#include "common/memorystream.h"
#include "common/progress.h"
#include "common/utility.h"
#include "formats/snapshots/snapshotlayout.h"
#include "formats/snapshots/szxchunks.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/machinestate.h"
#include "model/spectrumfile.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <memory>

// Names are looked up through szxname at a group base plus a kind, for example szn_machine +
// machine. The groups run in order: machines, Multiface, joysticks, mice, directions, disk
// formats, General Sound, +D and disk kinds, then dock banks.
const std::array<std::string_view, szxnamecount> szxnames = {
    "Spectrum 16k", "Spectrum 48k", "Spectrum 128k", "Spectrum +2", "Spectrum +2A", "Spectrum +3",
    "Spectrm +3E", "Pentagon 128k", "Timex Sinclair TC2048", "Timex Sinclair TC2068", "Scorpion ZS-256",
    "Spectrum SE", "Timex Sinclair TS2068", "Pentagon 512k", "Pentagon 1024k", "Spectrum 48k (NTSC)",
    "Spectrum 128Ke",
    "Multiface 1", "Multiface 128",
    "Kempston", "Fuller", "Cursor", "Sinclair 1", "Sinclair 2", "Spectrum +/ComCom", "Timex 1", "Timex 2",
    "Disabled",
    "None", "AMX", "Kempston",
    "Towards lower cylinders", "Towards higher cylinders",
    "TRD", "SCL", "FDI", "UDI",
    "General Sound 128KB", "General Sound 512KB",
    "G+ DOS", "Uni-DOS", "Custom ROM",
    "MGT", "IMG", "Real disk floppy A:", "Real disk floppy B:",
    "EXROM bank", "DOCK bank",
};

// One entry per machine id from 0 to szxmaxmachine, giving the paging kind that getpagedbanks is
// called with when addmachinememory builds the memory image.
const std::array<uint8_t, szxmaxmachine + 1> szxpagingkinds = {0, 0, 1, 1, 2, 2, 2, 5, 3, 3, 4, 8, 3, 6, 7, 0, 1};

// ---------------------------------------------------------------- inflating

namespace {

// The most a deflate stream gives per byte of it (a match of 258 bytes in
// two bits): a stream cannot fill room beyond that.
constexpr size_t deflatemostratio = 1032;

}  // namespace

// If the allocation fails, decompressor_ stays null and every inflate call returns false.
Tszxinflater::Tszxinflater() : decompressor_(libdeflate_alloc_decompressor()) {}

Tszxinflater::~Tszxinflater()
{
    libdeflate_free_decompressor(decompressor_);
}

bool Tszxinflater::inflate(std::string_view compressed, size_t cap, std::string& out, bool* toolarge, bool exact)
{
    out.clear();
    if (toolarge)
        *toolarge = false;
    // libdeflate unpacks a whole stream at once, several times as fast as
    // zlib's inflate, into room made for it and not cleared first: room for
    // the cap and one byte more (so that output past the cap shows), at
    // once where the data should reach the cap and the stream can give that
    // much, else for a guess from the packed size where that is less,
    // growing fourfold while the stream does not fit. What it made is then
    // copied into a string of its own size.
    if (!decompressor_)
        return false;
    // One byte beyond the cap lets a stream that is too long show itself as made == cap+1 instead
    // of as a silent fit. At SIZE_MAX there is no room for that extra byte.
    const size_t most = cap < SIZE_MAX ? cap + 1 : cap;
    // With exact set, 10 packed bytes give 11*1032 = 11352. Otherwise they give max(40, 65536) =
    // 65536. The size test keeps (size+1)*1032 from overflowing.
    const size_t guess = exact && compressed.size() < SIZE_MAX / deflatemostratio - 1
                             ? (compressed.size() + 1) * deflatemostratio
                             : std::max<size_t>(compressed.size() * 4, 65536);
    // For a 16K page inflated exactly from 100 bytes, most is 16385 and guess is 104232, so room
    // starts at 16385 and one pass is enough.
    size_t room = std::min(most, guess);
    for (;;) {
        // The buffer only grows and is reused by later calls on the same inflater, which saves
        // reallocating for every page.
        if (roomsize_ < room) {
            room_ = std::make_unique_for_overwrite<char[]>(room);
            roomsize_ = room;
        }
        size_t used = 0, made = 0;
        const libdeflate_result result = libdeflate_zlib_decompress_ex(
            decompressor_, compressed.data(), compressed.size(), room_.get(), room, &used, &made);
        // made can exceed cap only when room is most, where it is cap+1. That case falls through
        // to the too-large branch.
        if (result == LIBDEFLATE_SUCCESS && made <= cap) {
            out.assign(room_.get(), made);
            return true;
        }
        if (result != LIBDEFLATE_SUCCESS && result != LIBDEFLATE_INSUFFICIENT_SPACE)
            return false;  // damaged or cut off
        // A stream that ends past the cap, or one that still does not fit in cap+1 bytes, counts
        // as too large rather than damaged.
        if (result == LIBDEFLATE_SUCCESS || room == most) {
            if (toolarge)
                *toolarge = true;
            return false;
        }
        // The room grows fourfold but is clamped to most, and the test keeps room*4 from
        // overflowing. With most 1000001: 65536 becomes 262144, and since 262144 > 250000 the next
        // step goes to most.
        room = room > most / 4 ? most : room * 4;
    }
}

// Allocates and frees a decompressor on every call, so its buffer is not reused.
bool szxinflate(std::string_view compressed, size_t cap, std::string& out, bool* toolarge)
{
    return Tszxinflater().inflate(compressed, cap, out, toolarge);
}

// Stored data are copied as they are, with no budget charge and no size check. im_stored callers
// check the size themselves.
bool szxunpack(Tszxreading& z, std::string_view data, Tinflatemode mode, size_t size, std::string& out)
{
    switch (mode) {
    case im_stored:
        out.assign(data);
        return true;
    case im_exact:
        // The budget is charged the full size before anything is inflated. If the load cannot
        // afford it, the data are not inflated at all.
        return z.file.loadunpacked(size) && z.inflater.inflateexact(data, size, out);
    default: {
        // Stopped by the load's budget, the load halts; past the chunk's own
        // cap, the chunk is damaged.
        const size_t limit = std::min(size, z.file.loadunpacklimit());
        bool toolarge = false;
        // On success only the bytes actually produced are charged.
        if (z.inflater.inflate(data, limit, out, &toolarge))
            return z.file.loadunpacked(out.size());
        // When the budget cut the inflation short, charging limit+1 pushes the load past its
        // budget so that it halts. When the chunk's own cap was hit, only the chunk fails.
        if (toolarge && limit < size)
            z.file.loadunpacked(limit + 1);
        return false;
    }
    }
}

// The exact flag makes the first guess larger. A stream that ends short of size also fails.
bool Tszxinflater::inflateexact(std::string_view compressed, size_t size, std::string& out)
{
    return inflate(compressed, size, out, nullptr, true) && out.size() == size;
}

bool szxinflateexact(std::string_view compressed, size_t size, std::string& out)
{
    return Tszxinflater().inflateexact(compressed, size, out);
}

// ---------------------------------------------------------------- shared helpers

std::string szxname(int index)
{
    // An index outside the table gives an empty string, not an error.
    return index >= 0 && index < szxnamecount ? std::string(szxnames[size_t(index)]) : std::string();
}

void addszxswitch(TSpectrumFile& file, std::string_view label, std::string value)
{
    file.addinfoblock(szxswitch, {std::string(label), std::move(value)}, false);
}

// The cursor moves past the fixed part, so szxrest and later reads see what follows it.
std::string_view szxfixedpart(TByteReader& payload, size_t size)
{
    std::string_view bytes;
    payload.view(size, bytes);
    return bytes;
}

std::string_view szxrest(TByteReader& payload)
{
    std::string_view bytes;
    payload.view(payload.left(), bytes);
    return bytes;
}

// A byte at or below 20h counts as blank, NUL included. For an id "AY\0\0" with endatnul false,
// the trailing NULs are trimmed and the result is "AY".
std::string szxmediumname(std::string_view bytes, bool endatnul)
{
    if (endatnul)
        bytes = bytes.substr(0, bytes.find('\0'));
    while (!bytes.empty() && uint8_t(bytes.front()) <= ' ')
        bytes.remove_prefix(1);
    while (!bytes.empty() && uint8_t(bytes.back()) <= ' ')
        bytes.remove_suffix(1);
    return std::string(bytes);
}

namespace {

// Z80R: AF, BC, DE, HL, AF', BC', DE', HL', IX, IY, SP, PC, then I, R, IFF1,
// IFF2 and IM; A and A' in the high bytes of their words.
constexpr Tregisterfield szxregisterlayout[] = {
    {&Tsnapshotregisters::f, 0, 1},    {&Tsnapshotregisters::a, 1, 1},
    {&Tsnapshotregisters::bc, 2, 2},   {&Tsnapshotregisters::de, 4, 2},
    {&Tsnapshotregisters::hl, 6, 2},   {&Tsnapshotregisters::f_, 8, 1},
    {&Tsnapshotregisters::a_, 9, 1},   {&Tsnapshotregisters::bc_, 10, 2},
    {&Tsnapshotregisters::de_, 12, 2}, {&Tsnapshotregisters::hl_, 14, 2},
    {&Tsnapshotregisters::ix, 16, 2},  {&Tsnapshotregisters::iy, 18, 2},
    {&Tsnapshotregisters::sp, 20, 2},  {&Tsnapshotregisters::pc, 22, 2},
    {&Tsnapshotregisters::i, 24, 1},   {&Tsnapshotregisters::r, 25, 1},
    {&Tsnapshotregisters::iff1, 26, 1}, {&Tsnapshotregisters::iff2, 27, 1},
    {&Tsnapshotregisters::im, 28, 1},
};

}  // namespace

// Fails without adding a register record when readregisterfields fails. base lets the General
// Sound chunk read the same layout further into its payload.
bool readszxregisters(std::string_view payload, size_t base, TSpectrumFile& file)
{
    Tsnapshotregisters r;
    if (!readregisterfields(payload, base, szxregisterlayout, r))
        return false;
    file.addregisterblocks(r, false);
    return true;
}

// ---------------------------------------------------------------- machine chunks

namespace {

// The fixed-part sizes of the machine chunks. readchunk rejects any chunk shorter than its size,
// so the readers read these bytes without further checks.
constexpr uint32_t creatorfixed = 36;
constexpr uint32_t registersfixed = 37;
constexpr uint32_t specregsfixed = 8;
constexpr uint32_t rampagefixed = 3;
constexpr uint32_t ayfixed = 18;
constexpr uint32_t keyboardfixed = 4;  // a fifth byte, the joystick, from version 1.1 on
constexpr uint32_t joystickfixed = 6;
constexpr uint32_t mousefixed = 7;
constexpr uint32_t timexfixed = 2;
constexpr uint32_t plus3fixed = 2;
constexpr uint32_t printerfixed = 2;
constexpr uint32_t speechfixed = 1;
constexpr uint32_t drumfixed = 1;
constexpr uint32_t covoxfixed = 4;
constexpr uint32_t simpleidefixed = 0;
constexpr uint32_t palettefixed = 66;
// Valid kind bytes are 0 to 8 for joysticks and 0 to 2 for mice, counted from szn_joystick and
// szn_mouse in szxnames.
constexpr int joystickkinds = 9;
constexpr int mousekinds = 3;
// Machine id 14, Pentagon 1024k in szxnames, labels the SPCR byte at offset 2 as port EFF7 instead
// of 1FFD.
constexpr int pentagon1024machine = 14;

bool readcreator(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, creatorfixed));
    const std::string name = szxmediumname(v.bytes(0, 32), true);
    // Two little-endian words at 32 and 34, for example 1 and 4, give "1.4".
    const std::string version = std::to_string(v.u16le(32)) + "." + std::to_string(v.u16le(34));
    // Whatever follows the fixed part becomes the record's data, and its length is stored with it.
    std::string custom(szxrest(payload));
    const int32_t length = int32_t(custom.size());
    z.file.addblockparams(szxcreatorblock, {name, version}, std::move(custom), length, -1, false);
    return true;
}

bool readregisters(Tszxreading& z, TByteReader& payload)
{
    const std::string_view bytes = szxfixedpart(payload, registersfixed);
    const Trecordview v(bytes);
    // The result is ignored: the 37-byte fixed part already covers the whole register layout,
    // which ends at byte 28.
    readszxregisters(bytes, 0, z.file);
    addszxswitch(z.file, "Cycles start", std::to_string(v.u32le(29)));
    addszxswitch(z.file, "Hold interrupt req. cycles", std::to_string(v.u8(33)));
    // Byte 34 holds two flags: bit 0 for a last EI and bit 1 for a last HALT.
    addszxswitch(z.file, "Last instruction EI?", yesno(v.u8(34) & 1));
    addszxswitch(z.file, "Last instruction HALT?", yesno(v.u8(34) & 2));
    addszxswitch(z.file, "bit x,(hl) register", std::to_string(v.u8(35)));
    return true;
}

bool readspecregs(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, specregsfixed));
    // Only the last SPCR chunk's ports count, because addmachinememory reads them once every chunk
    // has been read.
    z.port7ffd = v.u8(1);
    z.port1ffd = v.u8(2);
    z.file.addinfoblock(borderinfo, {int64_t(v.u8(0))}, false);
    z.file.addinfoblock(out7ffdinfo, {int64_t(v.u8(1))}, false);
    z.file.addinfoblock(z.machine == pentagon1024machine ? outeff7info : out1ffdinfo, {int64_t(v.u8(2))}, false);
    z.file.addinfoblock(szxoutfeinfo, {int64_t(v.u8(3))}, false);
    return true;
}

bool readrampage(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, rampagefixed));
    const std::string_view data = szxrest(payload);
    // Bit 0 of the flags word marks the page as compressed. The page number is in byte 2.
    const bool compressed = v.u16le(0) & 1;
    // A stored page is a whole page; anything else would leave part of the
    // record undefined.
    if (!compressed && data.size() != rampagesize)
        return false;
    std::string page;
    // A compressed page must inflate to exactly one page, and that page is charged to the load's
    // budget.
    if (!szxunpack(z, data, compressed ? im_exact : im_stored, rampagesize, page))
        return false;
    // A page given again replaces the one read before, as loading the
    // snapshot into a machine does: one record per page.
    const uint8_t number = v.u8(2);
    // The page number is a byte, so it always indexes within the 256 entries of pagerecords.
    if (const int earlier = z.pagerecords[number]; earlier >= 0) {
        z.file.setblockdata(earlier, int32_t(rampagesize), std::move(page));
        return true;
    }
    z.file.addrampage(number, std::move(page));
    // The record addrampage just made is taken to be the last block.
    z.pagerecords[number] = z.file.getblockcount() - 1;
    return true;
}

bool readay(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, ayfixed));
    addszxswitch(z.file, "Fuller Box emulation?", yesno(v.u8(0) & 1));
    addszxswitch(z.file, "Melodik Soundbox emulation?", yesno(v.u8(0) & 2));
    Ttemplatevalues registers;
    // Bytes 2 to 17 are the sixteen AY registers. Byte 1, the selected register, is shown after
    // them.
    for (size_t i = 0; i < 16; ++i)
        registers.emplace_back(int64_t(v.u8(2 + i)));
    z.file.addinfoblock(ayregsinfo, registers, false);
    addszxswitch(z.file, "Selected AY register", std::to_string(v.u8(1)));
    return true;
}

bool readkeyboard(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, keyboardfixed));
    std::string emulation = "Default";
    // Version 1.0 files have no joystick byte. Every other version must carry one below 9, or the
    // chunk fails.
    if (!(z.major == 1 && z.minor == 0)) {
        uint8_t kind;
        if (!payload.u8(kind) || kind >= joystickkinds)
            return false;
        emulation = szxname(szn_joystick + kind);
    }
    z.file.addinfoblock(szxkeyboardspecialinfo, {yesno(v.u32le(0) & 1), emulation}, false);
    return true;
}

bool readjoystick(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, joystickfixed));
    // Bytes 4 and 5 hold the two players' joystick kinds. Either one out of range fails the chunk.
    const uint8_t player1 = v.u8(4), player2 = v.u8(5);
    if (player1 >= joystickkinds || player2 >= joystickkinds)
        return false;
    z.file.addinfoblock(szxjoystickspecialinfo, {szxname(szn_joystick + player1), std::string("Player 1")}, false);
    z.file.addinfoblock(szxjoystickspecialinfo, {szxname(szn_joystick + player2), std::string("Player 2")}, false);
    addszxswitch(z.file, "- Always port 31?", yesno(v.u32le(0) & 1));
    return true;
}

bool readmouse(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, mousefixed));
    if (v.u8(0) >= mousekinds)
        return false;
    Ttemplatevalues values{szxname(szn_mouse + v.u8(0))};
    // The six bytes after the mouse kind are copied as they are.
    for (size_t i = 1; i <= 6; ++i)
        values.emplace_back(int64_t(v.u8(i)));
    z.file.addinfoblock(szxmouseinfo, values, false);
    return true;
}

bool readtimex(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, timexfixed));
    z.file.addinfoblock(szxtimexCLDregsinfo, {int64_t(v.u8(0)), int64_t(v.u8(1))}, false);
    return true;
}

bool readplus3(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, plus3fixed));
    z.file.addinfoblock(szxplus3info, {int64_t(v.u8(0)), yesno(v.u8(1) != 0)}, false);
    return true;
}

bool readprinter(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, printerfixed));
    addszxswitch(z.file, "ZX Printer Emulation?", yesno(v.u16le(0) & 1));
    return true;
}

bool readspeech(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, speechfixed));
    // Only 0 and 1 are accepted; any other value fails the chunk.
    if (v.u8(0) > 1)
        return false;
    z.file.addinfoblock(szxmicrospeechinfo, {yesno(v.u8(0) == 1)}, false);
    return true;
}

bool readdrum(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, drumfixed));
    // The byte is signed, so FFh is shown as -1.
    z.file.addinfoblock(szxspecdruminfo, {int64_t(int8_t(v.u8(0)))}, false);
    return true;
}

bool readcovox(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, covoxfixed));
    z.file.addinfoblock(szxcovoxinfo, {int64_t(v.u8(0))}, false);
    return true;
}

// SIDE has no fixed part, and any payload it carries is ignored.
bool readsimpleide(Tszxreading& z, TByteReader&)
{
    z.file.addinfoblock(szxsimpleideinfo, {}, false);
    return true;
}

bool readpalette(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, palettefixed));
    // Byte 0 bit 0 is the enable flag and byte 1 is the register. The 64 palette bytes start at
    // offset 2.
    std::string palette(v.bytes(2, 64));
    z.file.addblock(ulapluspalette, std::move(palette), 64, -1, false);
    z.file.addinfoblock(ulaplusreginfo, {yesno(v.u8(0) & 1), int64_t(v.u8(1))}, false);
    return true;
}

struct Tszxchunkrow {
    Tszxchunkinfo info;
    Tszxchunkreader reader;
};

// Every chunk id with a reader, in the order of the format's chunk list;
// ids shorter than four characters are NUL-padded in the file.
constexpr Tszxchunkrow chunktable[] = {
    {{"CRTR", creatorfixed}, readcreator},
    {{"Z80R", registersfixed}, readregisters},
    {{"SPCR", specregsfixed}, readspecregs},
    {{"RAMP", rampagefixed}, readrampage},
    {{std::string_view("AY\0\0", 4), ayfixed}, readay},
    {{"KEYB", keyboardfixed}, readkeyboard},
    {{std::string_view("JOY\0", 4), joystickfixed}, readjoystick},
    {{"AMXM", mousefixed}, readmouse},
    {{"SCLD", timexfixed}, readtimex},
    {{std::string_view("+3\0\0", 4), plus3fixed}, readplus3},
    {{"ZXPR", printerfixed}, readprinter},
    {{"USPE", speechfixed}, readspeech},
    {{"DRUM", drumfixed}, readdrum},
    {{"COVX", covoxfixed}, readcovox},
    {{"SIDE", simpleidefixed}, readsimpleide},
    {{"PLTT", palettefixed}, readpalette},
    {{"TAPE", szf_tape}, readszxtape},
    {{"MDRV", szf_microdrive}, readszxmicrodrive},
    {{std::string_view("DSK\0", 4), szf_dsk}, readszxdsk},
    {{std::string_view("IF1\0", 4), szf_interface1}, readszxinterface1},
    {{"IF2R", szf_interface2}, readszxinterface2},
    {{std::string_view("ROM\0", 4), szf_rom}, readszxrom},
    {{"MFCE", szf_multiface}, readszxmultiface},
    {{"B128", szf_beta128}, readszxbeta128},
    {{"BDSK", szf_disk}, readszxdisk<szn_beta128disk, szxlinkedbeta128diskblock, szxembeddedbeta128diskblock>},
    {{std::string_view("GS\0\0", 4), szf_generalsound}, readszxgeneralsound},
    {{"GSRP", szf_page}, readszxpage<szxgeneralsoundrampage>},
    {{"PLSD", szf_plusd}, readszxplusd},
    {{"PDSK", szf_disk}, readszxdisk<szn_plusddisk, szxlinkedplusdiskblock, szxembeddedplusdiskblock>},
    {{"ZXAT", szf_zxatasp}, readszxzxatasp},
    {{"ATRP", szf_page}, readszxpage<szxZXATASPrampage>},
    {{"ZXCF", szf_compactflash}, readszxcompactflash},
    {{"CFRP", szf_page}, readszxpage<szxcompactflashrampage>},
    {{"DOCK", szf_page}, readszxdock},
};
// The table's row count, used to size chunkinfos.
constexpr size_t chunkcount = std::size(chunktable);

// A copy of the table's info column, so szxchunkids can hand out a span without exposing the
// readers.
const std::array<Tszxchunkinfo, chunkcount> chunkinfos = [] {
    std::array<Tszxchunkinfo, chunkcount> infos{};
    for (size_t i = 0; i < chunkcount; ++i)
        infos[i] = chunktable[i].info;
    return infos;
}();

const Tszxchunkrow* findchunk(std::string_view id)
{
    // Ids are compared as four bytes, NUL padding included, and the first match wins.
    for (const Tszxchunkrow& row : chunktable)
        if (row.info.id == id)
            return &row;
    return nullptr;
}

// One chunk: its size checked against the file once, then its reader on a
// cursor over exactly its payload, or the "Unknown block" record.
bool readchunk(Tszxreading& z, TByteReader& reader)
{
    std::string_view id;
    uint32_t size;
    // A file that ends inside the 4-byte id or the little-endian size word fails the load.
    if (!reader.view(4, id) || !reader.u32le(size))
        return false;
    TByteReader payload;
    // A size larger than what is left of the file fails the load. On success the payload is split
    // off as its own cursor.
    if (!reader.sub(size, payload))
        return false;
    const Tszxchunkrow* row = findchunk(id);
    if (!row) {
        // Unknown chunks are recorded by trimmed id and skipped, so a newer file still loads.
        addszxswitch(z.file, "Unknown block", szxmediumname(id, false));
        return true;
    }
    // Checked once here, so each reader can take its fixed part without testing the length.
    if (size < row->info.fixedsize)
        return false;
    return row->reader(z, payload);
}

// The memory image of the machine: a 16K machine's one page, else the banks
// its paging shows for the last port values.
void addmachinememory(Tszxreading& z)
{
    // Machine 0, Spectrum 16k, gets page 5 as its 16K memory.
    if (z.machine == 0) {
        z.file.make16kmemory(5, true, z.first);
        return;
    }
    Tpagedbanks banks;
    // If getpagedbanks fails, the memory image is left out but the load still succeeds.
    if (getpagedbanks(szxpagingkinds[z.machine], z.port7ffd, z.port1ffd, banks))
        z.file.addpagedmemory(banks, z.first);
}

bool readszx(TSpectrumFile& file, TMemoryStream& stream, TProgress* progress)
{
    TByteReader reader(stream.remaining());
    const size_t start = stream.position();
    std::string_view magic;
    uint8_t major, minor, machine, flags;
    // The 8-byte header is "ZXST", the major and minor version, the machine and a flags byte. A
    // machine id past the table is rejected before any record is added.
    if (!reader.view(4, magic) || !reader.u8(major) || !reader.u8(minor) || !reader.u8(machine) ||
        !reader.u8(flags) || magic != "ZXST" || machine > szxmaxmachine)
        return false;
    file.addinfoblock(commonversioninfo, {std::to_string(major) + "." + std::to_string(minor)}, false);
    file.addinfoblock(hardwaretype, {szxname(szn_machine + machine)}, false);
    Tszxreading z{file, major, minor, machine};
    // Block indices from here on belong to this file. addmachinememory uses this mark to build its
    // memory from this file's pages only.
    z.first = file.getblockcount();
    while (!reader.atend()) {
        // A load that makes too many records, or that the user breaks off,
        // ends here: the load dispatch tells why.
        if (file.loadhalted())
            return false;
        const bool ok = readchunk(z, reader);
        // The stream is moved to the chunk's end even when the chunk failed, so its position and
        // the progress bar show how far reading got.
        stream.seek(start + reader.position());
        if (progress)
            progress->set(int64_t(stream.position()));
        if (!ok)
            return false;
    }
    // Built only after every chunk has been read, so the paging ports and pages are final.
    addmachinememory(z);
    return true;
}

}  // namespace

// The chunk ids and their fixed sizes, in table order.
std::span<const Tszxchunkinfo> szxchunkids()
{
    return chunkinfos;
}

bool readszxfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                 TProgress* progress, int64_t filesize)
{
    file.addfiletypeinfo(ft_szx, crctext, true, filesize);
    // Progress runs over the stream's bytes and is stopped on every path out of readszx.
    if (progress)
        progress->start("", int64_t(stream.size()), false);
    const bool ok = readszx(file, stream, progress);
    if (progress)
        progress->stop();
    return ok;
}

// ---------------------------------------------------------------- load dispatch row

namespace {

bool readszxrow(Treaderarguments& a)
{
    // Unpacks the dispatch arguments into readszxfile.
    return readszxfile(a.file, a.stream, a.crctext, a.progress, a.size);
}

}  // namespace

void registerszxreaders(Treadertable& table)
{
    // Registers the SZX reader under ft_szx in the load dispatch table.
    table.add(ft_szx, readszxrow);
}
