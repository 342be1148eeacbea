// SpecEm snapshots (reader only).
#include "formats/snapshots/prgfile.h"

#include "common/memorystream.h"
#include "formats/snapshots/snapshotlayout.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <iterator>

// Said where the reader refused a file, which it said nothing of before: a
// load of a cut or extended PRG file ended without a reason of its own.
const std::string_view prgresultmessages[prg_resultcount] = {
    "",
    "Unexpected end of file!",
    "Invalid file size: a SpecEm snapshot holds 49408 bytes (a 256-byte header and the 48K RAM)!",
    "Invalid stack pointer: R, F, A and PC lie on the stack, which must be in the RAM (SP 4000h to FFF8h)!",
};
// Keeps the message table in step with Tprgresult, so a code added to the enum without its message
// stops the build.
static_assert(std::size(prgresultmessages) == prg_resultcount);

namespace {

// Each entry gives a register, its offset in the header and its width in bytes, and
// readregisterfields fills r from them. R, F, A and PC are left out here because readprg takes
// them from the stack.
constexpr Tregisterfield prgregisterlayout[] = {
    {&Tsnapshotregisters::iy, 220, 2},  {&Tsnapshotregisters::ix, 222, 2},
    {&Tsnapshotregisters::de_, 224, 2}, {&Tsnapshotregisters::bc_, 226, 2},
    {&Tsnapshotregisters::hl_, 228, 2}, {&Tsnapshotregisters::f_, 230, 1},
    {&Tsnapshotregisters::a_, 231, 1},  {&Tsnapshotregisters::de, 232, 2},
    {&Tsnapshotregisters::bc, 234, 2},  {&Tsnapshotregisters::hl, 236, 2},
    {&Tsnapshotregisters::i, 239, 1},   {&Tsnapshotregisters::sp, 240, 2},
};
// Only bit 0 of this byte is used, as IFF2.
constexpr size_t iff2offset = 238;
// The stack holds R, F, A and PC above SP; all six bytes must be RAM.
constexpr int32_t lowestsp = 0x4000;
// With SP at FFF8h, the stack reads in readprg reach RAM offsets BFF9h to BFFDh, which lie inside
// the 48K image (C000h bytes).
constexpr int32_t highestsp = 0xFFF8;

Tprgresult readprg(TSpectrumFile& file, TMemoryStream& stream)
{
    // Nothing is read before this check. After it, every header offset and stack index below falls
    // inside the view.
    if (const Tprgresult code = checkfilesize(stream.left(), prgfilesize, prg_endoffile, prg_badsize))
        return code;
    const std::string_view bytes = stream.remaining();
    const Trecordview header(bytes.substr(0, prgheadersize));
    const std::string_view ram = bytes.substr(prgheadersize);
    Tsnapshotregisters r;
    readregisterfields(header.bytes(0, prgheadersize), 0, prgregisterlayout, r);
    // This check runs before the stack is read. An SP below ramstart would make top wrap around as
    // a size_t.
    if (r.sp < lowestsp || r.sp > highestsp)
        return prg_badstack;
    const Trecordview stack(ram);
    // The RAM image begins at ramstart, so top is SP's position within the image.
    const size_t top = size_t(r.sp - ramstart);
    // The byte at top itself is not read. R, F and A are the three bytes after it, and PC is the
    // word at top+4.
    r.r = stack.u8(top + 1);
    r.f = stack.u8(top + 2);
    r.a = stack.u8(top + 3);
    r.pc = stack.u16le(top + 4);
    // SP is moved past the six bytes as if they had been popped: SP 8000h becomes 8006h.
    r.sp += 6;
    r.iff2 = header.u8(iff2offset) & 1;
    file.addregisterblocks(r, false);
    addsnapshotmemory(file, std::string(ram), ramstart);
    stream.seek(stream.size());
    return prg_ok;
}

}  // namespace

Tprgresult readprgfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, bool showmessages,
                       int64_t size)
{
    // The file-type record is added first, before readprg runs and whatever it returns.
    file.addfiletypeinfo(ft_prg, crctext, true, size);
    return reportsnapshotcode(readprg(file, stream), prgresultmessages, showmessages);
}

void registerprgreaders(Treadertable& table)
{
    table.add(ft_prg, codesnapshotrow<readprgfile>);
}
