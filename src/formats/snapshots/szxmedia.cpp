// SZX chunks that carry media or an interface's memory: tape, microdrive and
// disk references or images, interface ROMs, the Multiface, Beta 128,
// General Sound, Plus D, ZXATASP and CompactFlash interfaces and the Timex
// DOCK and EXROM banks. Each reader gets a cursor over exactly its payload;
// the chunk table has checked that the fixed part is there.
#include "formats/snapshots/snapshotlayout.h"
#include "formats/snapshots/szxchunks.h"
#include "model/spectrumfile.h"

namespace {

// Adds a record whose length field comes from the data's own size, so the record and its data
// agree.
void adddatablock(TSpectrumFile& file, int type, const Ttemplatevalues& values, std::string data)
{
    const int32_t length = int32_t(data.size());
    file.addblockparams(type, values, std::move(data), length, -1, false);
}

// Counts of name groups in szxnames: four disk kinds, two Multiface models, two General Sound
// models and three Plus D ROM kinds. A chunk's model or kind byte is checked against its count
// before it is added to the group's base.
constexpr int diskkinds = 4;
constexpr int multifacemodels = 2;
constexpr int gsmodels = 2;
constexpr int plusdromkinds = 3;
// Plus D ROM kind 2 is the only kind whose ROM becomes a record of its own.
constexpr int customplusdrom = 2;
// Fixed sizes that the Beta 128 and Interface 2 ROMs and the Plus D RAM and ROM are inflated to or
// capped at.
constexpr size_t beta128romsize = 16384;
constexpr size_t interface2romsize = 16384;
constexpr size_t plusdmemorysize = 8192;

}  // namespace

// Shared by disk chunks whose names start at namebase. Byte 4 is the drive, byte 5 the cylinder
// and byte 6 the disk kind. In the flags word, bit 0 marks an embedded image, bit 1 a compressed
// one and bit 2 write protection. A linked disk becomes an info record of linkedtype, named by the
// rest of the payload; an embedded one becomes a data record of embeddedtype.
bool readszxdiskchunk(Tszxreading& z, TByteReader& payload, int namebase, int linkedtype, int embeddedtype)
{
    const Trecordview v(szxfixedpart(payload, szf_disk));
    const uint32_t flags = v.u32le(0);
    // A kind of 4 or more would pick a name from the next group (kind 4 with base 33 gives 37, a
    // General Sound model), so the chunk is refused.
    if (v.u8(6) >= diskkinds)
        return false;
    const std::string kind = szxname(namebase + v.u8(6));
    const int64_t drive = v.u8(4), cylinder = v.u8(5);
    const std::string writeprotected = yesno(flags & 4);
    if (!(flags & 1)) {
        z.file.addinfoblock(linkedtype, {szxmediumname(szxrest(payload), true), drive, cylinder, kind, writeprotected},
                            false);
        return true;
    }
    std::string image;
    // A compressed image may inflate to any size up to the 64 MiB media cap; a stored one is taken
    // as it stands.
    if (!szxunpack(z, szxrest(payload), (flags & 2) ? im_any : im_stored, szxmediacap, image))
        return false;
    adddatablock(z.file, embeddedtype, {drive, cylinder, kind, writeprotected}, std::move(image));
    return true;
}

// Bit 0 of the flags word marks compressed data and byte 2 numbers the page. The page is kept as
// data of the given record type, at most 1 MiB once inflated.
bool readszxpagechunk(Tszxreading& z, TByteReader& payload, int type)
{
    const Trecordview v(szxfixedpart(payload, szf_page));
    std::string page;
    if (!szxunpack(z, szxrest(payload), (v.u16le(0) & 1) ? im_any : im_stored, szxmemorycap, page))
        return false;
    adddatablock(z.file, type, {int64_t(v.u8(2))}, std::move(page));
    return true;
}

// Byte 0 holds the current block, byte 2 the flags, byte 4 the inflated size and byte 8 the stored
// size. Flag bit 0 means the tape is embedded, bit 1 that it is compressed.
bool readszxtape(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, szf_tape));
    const uint16_t flags = v.u16le(2);
    const uint32_t uncompressed = v.u32le(4);
    const std::string_view data = szxrest(payload);
    // The stored size must name exactly the bytes after the fixed part, so neither a linked tape's
    // name nor an embedded image has trailing bytes.
    if (v.u32le(8) != data.size())
        return false;
    const int64_t current = v.u16le(0);
    if (!(flags & 1)) {
        z.file.addinfoblock(szxlinkedtapeblock, {szxmediumname(data, false), current}, false);
        return true;
    }
    std::string tape;
    // A compressed tape must inflate to exactly its declared size, so that size is held to the 64
    // MiB media cap before it becomes the target.
    if ((flags & 2) && uncompressed > szxmediacap)
        return false;
    if (!szxunpack(z, data, (flags & 2) ? im_exact : im_stored, uncompressed, tape))
        return false;
    // An embedded tape's name comes from the 16 bytes at offset 12 of the fixed part, not from the
    // rest of the payload.
    adddatablock(z.file, szxembeddedtapeblock, {szxmediumname(v.bytes(12, 16), true), current}, std::move(tape));
    return true;
}

// A microdrive cartridge is only ever linked: its name is the rest of the payload, and bytes 2 and
// 3 and the words at 4 and 6 are shown as they stand, byte 3 as yes or no.
bool readszxmicrodrive(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, szf_microdrive));
    z.file.addinfoblock(szxlinkedcartridgeblock,
                        {szxmediumname(szxrest(payload), false), int64_t(v.u8(2)), yesno(v.u8(3) != 0),
                         int64_t(v.u16le(4)), int64_t(v.u16le(6))},
                        false);
    return true;
}

// A DSK chunk is linked by name only, with byte 2 shown beside it.
bool readszxdsk(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, szf_dsk));
    z.file.addinfoblock(szxlinkeddskblock, {szxmediumname(szxrest(payload), false), int64_t(v.u8(2))}, false);
    return true;
}

// The ROM size is the word at offset 38. With no bytes after the fixed part, or a size of 0, only
// the settings record is added. Otherwise flag bit 1 picks between inflating to exactly that size
// and taking the bytes as stored.
bool readszxinterface1(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, szf_interface1));
    const uint16_t flags = v.u16le(0);
    const uint16_t romsize = v.u16le(38);
    const Ttemplatevalues values{int64_t(v.u8(2)), yesno(flags & 4), yesno(flags & 1)};
    const std::string_view data = szxrest(payload);
    if (data.empty() || romsize == 0) {
        z.file.addinfoblock(szxinterface1block, values, false);
        return true;
    }
    std::string rom;
    if (!szxunpack(z, data, (flags & 2) ? im_exact : im_stored, romsize, rom))
        return false;
    adddatablock(z.file, szxinterface1block, values, std::move(rom));
    return true;
}

// The first word gives how many bytes after the fixed part hold the ROM; view fails when fewer are
// left. The ROM is always inflated and must come to exactly 16K, and bytes past the given length
// are not read.
bool readszxinterface2(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, szf_interface2));
    std::string_view compressed;
    if (!payload.view(v.u32le(0), compressed))
        return false;
    std::string rom;
    if (!szxunpack(z, compressed, im_exact, interface2romsize, rom))
        return false;
    adddatablock(z.file, szxinterface2block, {}, std::move(rom));
    return true;
}

// Flag bit 0 marks a compressed ROM. Its declared size at offset 2 becomes the exact inflate
// target, so it is held to the 1 MiB memory cap first.
bool readszxrom(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, szf_rom));
    const bool compressed = v.u16le(0) & 1;
    const uint32_t size = v.u32le(2);
    if (compressed && size > szxmemorycap)
        return false;
    std::string rom;
    if (!szxunpack(z, szxrest(payload), compressed ? im_exact : im_stored, size, rom))
        return false;
    adddatablock(z.file, romblock, {}, std::move(rom));
    return true;
}

// Byte 0 picks one of the two Multiface models and byte 1 holds the flags: bit 1 marks compressed
// RAM, and bits 0, 2, 3, 4 and 5 are shown as yes or no. The RAM is inflated to any size up to 1
// MiB.
bool readszxmultiface(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, szf_multiface));
    const uint8_t model = v.u8(0), flags = v.u8(1);
    if (model >= multifacemodels)
        return false;
    std::string ram;
    if (!szxunpack(z, szxrest(payload), (flags & 2) ? im_any : im_stored, szxmemorycap, ram))
        return false;
    adddatablock(z.file, szxmultifaceblock,
                 {szxname(szn_multiface + model), yesno(flags & 1), yesno(flags & 4), yesno(flags & 8),
                  yesno(flags & 16), yesno(flags & 32)},
                 std::move(ram));
    return true;
}

// Flag bits 0 to 3 are shown as yes or no, and bit 4 picks the seek direction name (31 or 32);
// bytes 4 to 9 follow as numbers. Bit 1 says a ROM follows, and bit 5 that it is compressed and
// must inflate to exactly 16K.
bool readszxbeta128(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, szf_beta128));
    const uint32_t flags = v.u32le(0);
    Ttemplatevalues values{yesno(flags & 1), yesno(flags & 2), yesno(flags & 4), yesno(flags & 8),
                           szxname(szn_seek + ((flags >> 4) & 1))};
    for (size_t i = 4; i <= 9; ++i)
        values.emplace_back(int64_t(v.u8(i)));
    if (!(flags & 2)) {
        z.file.addinfoblock(szxbeta128block, values, false);
        return true;
    }
    std::string rom;
    if (!szxunpack(z, szxrest(payload), (flags & 32) ? im_exact : im_stored, beta128romsize, rom))
        return false;
    adddatablock(z.file, szxbeta128block, values, std::move(rom));
    return true;
}

// Byte 0 is the model (0 or 1) and byte 10 the flags: bits 0 and 1 mark an EI or a HALT as the
// last instruction, bit 6 that memory follows and bit 7 that it is compressed. The volumes at
// bytes 6 to 9 are added before the outputs at bytes 2 to 5.
bool readszxgeneralsound(Tszxreading& z, TByteReader& payload)
{
    const std::string_view bytes = szxfixedpart(payload, szf_generalsound);
    const Trecordview v(bytes);
    if (v.u8(0) >= gsmodels)
        return false;
    const uint8_t flags = v.u8(10);
    addszxswitch(z.file, "GS Model", szxname(szn_gsmodel + v.u8(0)));
    addszxswitch(z.file, "- ROM/RAM page", std::to_string(v.u8(1)));
    addszxswitch(z.file, "- Cycles start", std::to_string(v.u32le(40)));
    addszxswitch(z.file, "- Hold interrupt req. cycles", std::to_string(v.u8(44)));
    addszxswitch(z.file, "- Last instruction EI?", yesno(flags & 1));
    addszxswitch(z.file, "- Last instruction HALT?", yesno(flags & 2));
    addszxswitch(z.file, "- bit x,(hl) register", std::to_string(v.u8(45)));
    z.file.addinfoblock(szxgschannelvolumes,
                        {int64_t(v.u8(6)), int64_t(v.u8(7)), int64_t(v.u8(8)), int64_t(v.u8(9))}, false);
    z.file.addinfoblock(szxgschanneloutputs,
                        {int64_t(v.u8(2)), int64_t(v.u8(3)), int64_t(v.u8(4)), int64_t(v.u8(5))}, false);
    // The fixed part's bytes from offset 11 on are passed on for the register records, after all
    // the switches.
    readszxregisters(bytes, 11, z.file);
    if (!(flags & 0x40))
        return true;
    std::string rom;
    if (!szxunpack(z, szxrest(payload), (flags & 0x80) ? im_any : im_stored, szxmemorycap, rom))
        return false;
    adddatablock(z.file, szxgeneralsoundblock, {}, std::move(rom));
    return true;
}

// The flags sit at 0, the stored RAM and ROM sizes at 4 and 8, and the ROM kind at 12. Flag bit 1
// marks both parts as compressed, so they share one mode.
bool readszxplusd(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, szf_plusd));
    const uint32_t flags = v.u32le(0);
    const uint64_t ramsize = v.u32le(4), romsize = v.u32le(8);
    const uint8_t romkind = v.u8(12);
    // The sizes are added as 64-bit numbers, so 0xFFFFFFFF plus 1 gives 4294967296 rather than
    // wrapping to 0 and matching an empty rest. Since the sum equals what is left, both views
    // below succeed.
    if (ramsize + romsize != payload.left())
        return false;
    std::string_view ramdata, romdata;
    payload.view(size_t(ramsize), ramdata);
    payload.view(size_t(romsize), romdata);
    const Tinflatemode mode = (flags & 2) ? im_exact : im_stored;
    std::string ram;
    // The RAM is inflated to exactly 8K, or taken as stored with an 8K cap.
    if (!szxunpack(z, ramdata, mode, plusdmemorysize, ram))
        return false;
    // A ROM kind past the known three is shown, not refused: the rest of the
    // chunk reads the same whatever ROM the interface holds.
    const Ttemplatevalues values{yesno(flags & 1),
                                 romkind < plusdromkinds ? szxname(szn_plusdrom + romkind) : std::string("Unknown"),
                                 szxname(szn_seek + ((flags >> 2) & 1)),
                                 int64_t(v.u8(14)),  // drives
                                 int64_t(v.u8(13)),  // control register
                                 int64_t(v.u8(15)),
                                 int64_t(v.u8(16)),
                                 int64_t(v.u8(17)),
                                 int64_t(v.u8(18))};
    adddatablock(z.file, szxplusdinfo, values, std::move(ram));
    // Only a custom ROM (kind 2) with stored bytes gets a ROM record; for other kinds the chunk
    // ends with the RAM record.
    if (romkind != customplusdrom || romsize == 0)
        return true;
    std::string rom;
    if (!szxunpack(z, romdata, mode, plusdmemorysize, rom))
        return false;
    adddatablock(z.file, szxplusdromblock, {}, std::move(rom));
    return true;
}

// Flag bits 0 and 1 are shown as yes or no, then bytes 2 to 7 as numbers; the chunk adds one info
// record and no data.
bool readszxzxatasp(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, szf_zxatasp));
    const uint16_t flags = v.u16le(0);
    Ttemplatevalues values{yesno(flags & 1), yesno(flags & 2)};
    for (size_t i = 2; i <= 7; ++i)
        values.emplace_back(int64_t(v.u8(i)));
    z.file.addinfoblock(szxZXATASPblock, values, false);
    return true;
}

// Flag bit 0 and bytes 2 and 3 make up the chunk's only record.
bool readszxcompactflash(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, szf_compactflash));
    z.file.addinfoblock(szxcompactflash, {yesno(v.u16le(0) & 1), int64_t(v.u8(2)), int64_t(v.u8(3))}, false);
    return true;
}

// Uses the same fixed part as a RAM page. Flag bit 0 marks compression, bit 1 is shown as yes or
// no, bit 2 picks between the two Timex bank names (46 or 47), and byte 2 is the page number.
bool readszxdock(Tszxreading& z, TByteReader& payload)
{
    const Trecordview v(szxfixedpart(payload, szf_page));
    const uint16_t flags = v.u16le(0);
    std::string page;
    if (!szxunpack(z, szxrest(payload), (flags & 1) ? im_any : im_stored, szxmemorycap, page))
        return false;
    adddatablock(z.file, szxtimexrampage,
                 {yesno(flags & 2), szxname(szn_timexbank + ((flags >> 2) & 1)), int64_t(v.u8(2))},
                 std::move(page));
    return true;
}
