// KGB snapshots (reader only).
#include "formats/snapshots/zxfile.h"

#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/snapshots/snapshotlayout.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <iterator>

// Said where the reader refused a file, which it said nothing of before: a
// load of a cut or extended ZX file ended without a reason of its own.
const std::string_view zxresultmessages[zx_resultcount] = {
    "",
    "Unexpected end of file!",
    "Invalid file size: a KGB snapshot holds 49284 bytes of memory and 202 register bytes (194 as WinSpecEm "
    "writes it)!",
};
static_assert(std::size(zxresultmessages) == zx_resultcount);

namespace {

// Each register's offset counts from the start of the register block, with words big-endian; the
// highest field ends at byte 186 and the IM word at 192, so every offset also fits the 194-byte
// WinSpecEm block.
constexpr Tregisterfield zxregisterlayout[] = {
    {&Tsnapshotregisters::iff1, 142, 1},
    {&Tsnapshotregisters::bc, 150, 2, bo_big},  {&Tsnapshotregisters::bc_, 152, 2, bo_big},
    {&Tsnapshotregisters::de, 154, 2, bo_big},  {&Tsnapshotregisters::de_, 156, 2, bo_big},
    {&Tsnapshotregisters::hl, 158, 2, bo_big},  {&Tsnapshotregisters::hl_, 160, 2, bo_big},
    {&Tsnapshotregisters::ix, 162, 2, bo_big},  {&Tsnapshotregisters::iy, 164, 2, bo_big},
    {&Tsnapshotregisters::i, 166, 1},           {&Tsnapshotregisters::r, 167, 1},
    {&Tsnapshotregisters::a_, 171, 1},          {&Tsnapshotregisters::a, 173, 1},
    {&Tsnapshotregisters::f_, 175, 1},          {&Tsnapshotregisters::f, 177, 1},
    {&Tsnapshotregisters::pc, 180, 2, bo_big},  {&Tsnapshotregisters::sp, 184, 2, bo_big},
};
constexpr size_t colouroffset = 145;
constexpr size_t soundoffset = 186;
constexpr size_t haltedoffset = 188;
constexpr size_t imoffset = 190;
constexpr std::string_view soundmodes = "Simple|Pitch|ROM only";

Tzxresult readzx(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size)
{
    const std::string_view bytes = stream.remaining();
    // The shortest file taken is memory plus the smaller register block, 49284 + 194 = 49478
    // bytes; anything shorter is reported as a cut file.
    if (bytes.size() < zxmemorysize + zxwinspecemregisters)
        return zx_endoffile;
    // Whatever follows the memory is the register block, so its length alone tells the writer: 202
    // gives KGB, 194 gives WinSpecEm, and any other length, such as 198, is refused.
    const size_t registersize = bytes.size() - zxmemorysize;
    if (registersize != zxkgbregisters && registersize != zxwinspecemregisters)
        return zx_badsize;
    const std::string_view block = bytes.substr(zxmemorysize);
    const Trecordview v(block);
    const std::string format = registersize == zxkgbregisters ? "KGB" : "WinSpecEm";
    file.addinfoblock(commonfileinfo, {format, std::string(crctext), size}, true);

    Tsnapshotregisters r;
    readregisterfields(block, 0, zxregisterlayout, r);
    const uint16_t imcode = v.u16be(imoffset);
    // The stored word maps to an interrupt mode: 0 gives IM 1, 1 gives IM 2, and any other value
    // gives IM 0.
    r.im = imcode == 0 ? 1 : imcode == 1 ? 2 : 0;
    file.addregisterblocks(r, false);
    file.addinfoblock(zxswitch, {std::string("Colour mode?"), yesno(v.u8(colouroffset) != 0)}, false);
    // The sound word is shifted by one before the field lookup in soundmodes.
    file.addinfoblock(zxswitch, {std::string("Sound mode"), getfield(soundmodes, v.u16be(soundoffset) + 1, '|')},
                      false);
    file.addinfoblock(zxswitch, {std::string("Halted?"), yesno(v.u16be(haltedoffset) != 0)}, false);
    // The memory lands at 3F7Ch, so its first 132 bytes cover the end of the ROM area and the rest
    // covers the 48K RAM.
    addsnapshotmemory(file, std::string(bytes.substr(0, zxmemorysize)), zxmemoryaddress);
    // The whole remainder was consumed, including the register block.
    stream.seek(stream.size());
    return zx_ok;
}

}  // namespace

Tzxresult readzxfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, bool showmessages,
                     int64_t size)
{
    // The file type record is added before parsing, so even a refused file keeps it.
    file.addfiletypeinfo(ft_zx, crctext, false, size);
    return reportsnapshotcode(readzx(file, stream, crctext, size), zxresultmessages, showmessages);
}

void registerzxreaders(Treadertable& table)
{
    table.add(ft_zx, codesnapshotrow<readzxfile>);
}
