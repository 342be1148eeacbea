// ZX snapshots (reader only).
#include "formats/snapshots/snpfile.h"

#include "common/memorystream.h"
#include "formats/snapshots/snapshotlayout.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

namespace {

// Offsets count from the 31-byte tail that follows the RAM. F and A are single bytes at 0 and 1.
// Offsets 18 and 19 hold the flip-flops, which are read apart below.
constexpr Tregisterfield snpregisterlayout[] = {
    {&Tsnapshotregisters::f, 0, 1},    {&Tsnapshotregisters::a, 1, 1},
    {&Tsnapshotregisters::bc, 4, 2},   {&Tsnapshotregisters::de, 6, 2},
    {&Tsnapshotregisters::hl, 8, 2},   {&Tsnapshotregisters::pc, 10, 2},
    {&Tsnapshotregisters::sp, 12, 2},  {&Tsnapshotregisters::ix, 14, 2},
    {&Tsnapshotregisters::iy, 16, 2},  {&Tsnapshotregisters::im, 20, 1},
    {&Tsnapshotregisters::r, 21, 1},   {&Tsnapshotregisters::i, 22, 1},
    {&Tsnapshotregisters::f_, 23, 1},  {&Tsnapshotregisters::a_, 24, 1},
    {&Tsnapshotregisters::bc_, 25, 2}, {&Tsnapshotregisters::de_, 27, 2},
    {&Tsnapshotregisters::hl_, 29, 2},
};
// Both flip-flops are stored inverted: 0 means enabled.
constexpr size_t iff2offset = 18;
constexpr size_t iff1offset = 19;

Tplainsnapshotresult readsnp(TSpectrumFile& file, TMemoryStream& stream)
{
    const std::string_view bytes = stream.remaining();
    // The file must be exactly 49152 + 31 = 49183 bytes; fewer bytes is end of file, more is a bad
    // size.
    if (const Tplainsnapshotresult code = checkfilesize(bytes.size(), snpfilesize, ps_endoffile, ps_badsize))
        return code;
    const std::string_view tail = bytes.substr(ram48size);
    const Trecordview t(tail);
    Tsnapshotregisters r;
    // The result is ignored because the size check leaves room for every field: the last one, HL'
    // at 29, ends at 31.
    readregisterfields(tail, 0, snpregisterlayout, r);
    // Inverted: a stored 0 gives 1, and any nonzero byte gives 0.
    r.iff2 = t.u8(iff2offset) == 0 ? 1 : 0;
    r.iff1 = t.u8(iff1offset) == 0 ? 1 : 0;
    file.addregisterblocks(r, false);
    // The first 49152 bytes are the RAM from 4000h on.
    addsnapshotmemory(file, std::string(bytes.substr(0, ram48size)), ramstart);
    // Marks the whole stream as consumed.
    stream.seek(stream.size());
    return ps_ok;
}

}  // namespace

// The file type record is added before reading, so it is there even when the read fails.
Tplainsnapshotresult readsnpfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size)
{
    file.addfiletypeinfo(ft_snp, crctext, true, size);
    return reportsnapshotcode(readsnp(file, stream), plainsnapshotmessages, showmessages);
}

void registersnpreaders(Treadertable& table)
{
    // codesnapshotrow treats only ps_ok (0) as success.
    table.add(ft_snp, codesnapshotrow<readsnpfile>);
}
