// Archimedes snapshots (reader only).
#include "formats/snapshots/achfile.h"

#include "common/memorystream.h"
#include "formats/snapshots/snapshotlayout.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

namespace {

// B', C', D', E', H' and L' stand side by side, high byte first.
constexpr Tregisterfield achregisterlayout[] = {
    {&Tsnapshotregisters::a, 0, 1},            {&Tsnapshotregisters::f, 4, 1},
    {&Tsnapshotregisters::pc, 32, 2},          {&Tsnapshotregisters::sp, 40, 2},
    {&Tsnapshotregisters::r, 148, 1},          {&Tsnapshotregisters::i, 190, 1},
    {&Tsnapshotregisters::iff2, 191, 1},       {&Tsnapshotregisters::a_, 236, 1},
    {&Tsnapshotregisters::f_, 237, 1},         {&Tsnapshotregisters::bc_, 240, 2, bo_big},
    {&Tsnapshotregisters::de_, 244, 2, bo_big}, {&Tsnapshotregisters::hl_, 246, 2, bo_big},
    {&Tsnapshotregisters::ix, 248, 2},         {&Tsnapshotregisters::iy, 252, 2},
};
constexpr size_t borderoffset = 156;
constexpr size_t imoffset = 164;

// B and C (D and E, H and L) each in a word slot of their own.
int32_t splitpair(const Trecordview& header, size_t high, size_t low)
{
    return int32_t((uint32_t(header.u16le(high)) * 256 + header.u16le(low)) & 0xFFFF);
}

Tplainsnapshotresult readach(TSpectrumFile& file, TMemoryStream& stream)
{
    const std::string_view bytes = stream.remaining();
    if (const Tplainsnapshotresult code = checkfilesize(bytes.size(), achfilesize, ps_endoffile, ps_badsize))
        return code;
    const std::string_view header = bytes.substr(0, achheadersize);
    const Trecordview h(header);
    Tsnapshotregisters r;
    readregisterfields(header, 0, achregisterlayout, r);
    r.bc = splitpair(h, 8, 12);
    r.de = splitpair(h, 16, 20);
    r.hl = splitpair(h, 24, 28);
    // Border and interrupt mode fill 4-byte slots; their value is the low byte.
    r.im = h.u8(imoffset);
    file.addregisterblocks(r, false);
    file.addinfoblock(borderinfo, {int64_t(h.u8(borderoffset))}, false);
    addsnapshotmemory(file, std::string(bytes.substr(achheadersize)), 0);
    stream.seek(stream.size());
    return ps_ok;
}

}  // namespace

Tplainsnapshotresult readachfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size)
{
    file.addfiletypeinfo(ft_ach, crctext, true, size);
    return reportsnapshotcode(readach(file, stream), plainsnapshotmessages, showmessages);
}

void registerachreaders(Treadertable& table)
{
    table.add(ft_ach, codesnapshotrow<readachfile>);
}
