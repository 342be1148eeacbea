// SPECTRUM snapshots (reader only).
#include "formats/snapshots/spfile.h"

#include "common/memorystream.h"
#include "formats/snapshots/snapshotlayout.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

// Indexed by Tspresult: entry n is the message for code n, and the empty first entry goes with
// sp_ok.
const std::string_view spresultmessages[sp_resultcount] = {
    "",
    "File read error!",
    "Unexpected end of file!",
    "Bad RAM page size (must be 16k or 48k)!",
    "Bad signature!",
    "Invalid file size!",
};
// Keeps the table and the enum the same length, so adding a code without its message fails to
// compile.
static_assert(std::size(spresultmessages) == sp_resultcount);

namespace {

// Each row gives a register, its byte offset in the header and its width in bytes.
constexpr Tregisterfield spregisterlayout[] = {
    {&Tsnapshotregisters::bc, 6, 2},   {&Tsnapshotregisters::de, 8, 2},
    {&Tsnapshotregisters::hl, 10, 2},  {&Tsnapshotregisters::f, 12, 1},
    {&Tsnapshotregisters::a, 13, 1},   {&Tsnapshotregisters::ix, 14, 2},
    {&Tsnapshotregisters::iy, 16, 2},  {&Tsnapshotregisters::bc_, 18, 2},
    {&Tsnapshotregisters::de_, 20, 2}, {&Tsnapshotregisters::hl_, 22, 2},
    {&Tsnapshotregisters::f_, 24, 1},  {&Tsnapshotregisters::a_, 25, 1},
    {&Tsnapshotregisters::r, 26, 1},   {&Tsnapshotregisters::i, 27, 1},
    {&Tsnapshotregisters::sp, 28, 2},  {&Tsnapshotregisters::pc, 30, 2},
};
constexpr size_t lengthoffset = 2;
constexpr size_t startoffset = 4;
constexpr size_t borderoffset = 34;
constexpr size_t flagsoffset = 36;
constexpr std::string_view spsignature = "SP";

Tspresult readsp(TSpectrumFile& file, TMemoryStream& stream)
{
    const std::string_view bytes = stream.remaining();
    // The file is the header and 16K or 48K, nothing else.
    if (bytes.size() < spheadersize + rampagesize)
        return sp_endoffile;
    // The size checks run in order. Anything shorter than a 16K file is reported as an early end
    // of file. Any other size that is neither header+16K nor header+48K is a bad file size.
    if (bytes.size() != spheadersize + rampagesize && bytes.size() != spheadersize + ram48size)
        return sp_badfilesize;
    const Trecordview h(bytes.substr(0, spheadersize));
    if (h.bytes(0, 2) != spsignature)
        return sp_badsignature;
    const uint16_t length = h.u16le(lengthoffset);
    if (length != rampagesize && length != ram48size)
        return sp_badpagesize;
    // The length field must match the real size: a 48K file whose header says 16K passes the size
    // and length checks above but fails here.
    if (bytes.size() != spheadersize + length)
        return sp_badfilesize;
    Tsnapshotregisters r;
    readregisterfields(bytes, 0, spregisterlayout, r);
    const uint16_t flags = h.u16le(flagsoffset);
    r.iff1 = flags & 1;
    r.iff2 = (flags >> 2) & 1;
    // Bit 3 overrides bit 1: flags 0Ah give IM 0, flags 02h give IM 2, and flags 00h give IM 1.
    r.im = (flags & 8) ? 0 : (flags & 2) ? 2 : 1;
    file.addregisterblocks(r, false);
    file.addinfoblock(hardwaretype, {std::to_string(length / 1024) + "k"}, false);
    file.addinfoblock(borderinfo, {int64_t(h.u8(borderoffset))}, false);
    file.addinfoblock(spswitch, {std::string("Flashing?"), yesno(flags & 0x20)}, false);
    // The memory after the header is placed at the start address stored at header offset 4.
    addsnapshotmemory(file, std::string(bytes.substr(spheadersize)), h.u16le(startoffset));
    // The whole stream is consumed, so nothing is left over for a later reader.
    stream.seek(stream.size());
    return sp_ok;
}

}  // namespace

Tspresult readspfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
               bool showmessages, int64_t size)
{
    file.addfiletypeinfo(ft_sp, crctext, true, size);
    return reportsnapshotcode(readsp(file, stream), spresultmessages, showmessages);
}

void registerspreaders(Treadertable& table)
{
    table.add(ft_sp, codesnapshotrow<readspfile>);
}
