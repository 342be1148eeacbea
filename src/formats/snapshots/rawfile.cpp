// Spectrum raw code files (reader only).
#include "formats/snapshots/rawfile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "formats/snapshots/snapshotlayout.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

namespace {

// The registers as the ROM's LOAD leaves them after a code block.
Tsnapshotregisters rawregisters()
{
    // Every raw file gets these same values; none of them come from its header.
    Tsnapshotregisters r;
    r.a = 95, r.f = 153, r.bc = 8176, r.de = 23820, r.hl = 23822;
    r.a_ = 0, r.f_ = 68, r.bc_ = 6176, r.de_ = 7, r.hl_ = 23793;
    r.ix = 980, r.iy = 23610, r.sp = 23730, r.pc = 7156;
    r.i = 63, r.r = 0, r.im = 1, r.iff1 = 1, r.iff2 = 1;
    return r;
}

}  // namespace

bool readrawfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size)
{
    file.addfiletypeinfo(ft_raw, crctext, true, size);
    TByteReader reader(stream.remaining());
    std::string_view header;
    if (!reader.view(rawheadersize, header))
        return false;
    const Trecordview h(header);
    // Header bytes 1-2 hold the code length and bytes 3-4 the start address, both little-endian.
    // Bytes 5 to 8 are never read.
    const uint16_t length = h.u16le(1), start = h.u16le(3);
    file.addinfoblock(rawswitch, {std::string("Save type"), std::to_string(h.u8(0))}, false);
    std::string code;
    // The sum is taken in 32 bits. Start FFF0h with length 20h gives 10010h and is compared with
    // ram64size as that, instead of wrapping to 10h.
    if (uint32_t(start) + length > ram64size || !reader.bytes(length, code))
        return false;
    // Only the header and the code are consumed; any bytes after the code stay in the stream.
    stream.seek(stream.position() + reader.position());
    addsnapshotmemory(file, std::move(code), start);
    file.addregisterblocks(rawregisters(), false);
    return true;
}

void registerrawreaders(Treadertable& table)
{
    table.add(ft_raw, flagsnapshotrow<readrawfile>);
}
