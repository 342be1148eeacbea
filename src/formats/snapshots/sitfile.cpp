// Sinclair snapshots (reader only).
#include "formats/snapshots/sitfile.h"

#include "common/memorystream.h"
#include "formats/snapshots/snapshotlayout.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

namespace {

// The fields run from offset 0 without gaps up to im at 26. In the A/F word, F stands before A.
constexpr Tregisterfield sitregisterlayout[] = {
    {&Tsnapshotregisters::bc, 0, 2},   {&Tsnapshotregisters::de, 2, 2},
    {&Tsnapshotregisters::hl, 4, 2},   {&Tsnapshotregisters::f, 6, 1},
    {&Tsnapshotregisters::a, 7, 1},    {&Tsnapshotregisters::ix, 8, 2},
    {&Tsnapshotregisters::iy, 10, 2},  {&Tsnapshotregisters::sp, 12, 2},
    {&Tsnapshotregisters::pc, 14, 2},  {&Tsnapshotregisters::r, 16, 1},
    {&Tsnapshotregisters::i, 17, 1},   {&Tsnapshotregisters::bc_, 18, 2},
    {&Tsnapshotregisters::de_, 20, 2}, {&Tsnapshotregisters::hl_, 22, 2},
    {&Tsnapshotregisters::f_, 24, 1},  {&Tsnapshotregisters::a_, 25, 1},
    {&Tsnapshotregisters::im, 26, 1},
};
// This is the last header byte, after im.
constexpr size_t borderoffset = 27;

Tplainsnapshotresult readsit(TSpectrumFile& file, TMemoryStream& stream)
{
    const std::string_view bytes = stream.remaining();
    // Only a file of exactly sitfilesize gets past this check, so the header and the 65536 bytes
    // of memory below are always whole.
    if (const Tplainsnapshotresult code = checkfilesize(bytes.size(), sitfilesize, ps_endoffile, ps_badsize))
        return code;
    const std::string_view header = bytes.substr(0, sitheadersize);
    Tsnapshotregisters r;
    readregisterfields(header, 0, sitregisterlayout, r);
    file.addregisterblocks(r, false);
    // The border byte is stored as it stands, without masking.
    file.addinfoblock(borderinfo, {int64_t(Trecordview(header).u8(borderoffset))}, false);
    // Memory goes in at address 0 because the file holds the whole address space: file offset 28 +
    // n is address n.
    addsnapshotmemory(file, std::string(bytes.substr(sitheadersize)), 0);
    // Nothing is left after the memory, so the whole stream counts as read.
    stream.seek(stream.size());
    return ps_ok;
}

}  // namespace

Tplainsnapshotresult readsitfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size)
{
    file.addfiletypeinfo(ft_sit, crctext, true, size);
    return reportsnapshotcode(readsit(file, stream), plainsnapshotmessages, showmessages);
}

void registersitreaders(Treadertable& table)
{
    table.add(ft_sit, codesnapshotrow<readsitfile>);
}
