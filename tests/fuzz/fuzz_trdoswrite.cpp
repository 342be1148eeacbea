// The TR-DOS writers on the records of any TR-DOS file: the first byte picks
// what the rest is read as (0 a TRD image, 1 an SCL archive, 2 a Hobeta
// file), the records are written as a TRD image, an SCL archive and a Hobeta
// file, and each that the writers accept must read back.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/disks/trdosfiles.h"
#include "model/disks/commondisk.h"
#include "model/spectrumfile.h"

namespace {

using Twriter = uint8_t (*)(const TSpectrumFile&, TMemoryStream&, bool&);
using Treader = uint8_t (*)(TSpectrumFile&, TMemoryStream&);

uint8_t writetrd(const TSpectrumFile& f, TMemoryStream& s, bool& k) { return writetrdimage(f, s, k, false, nullptr); }
uint8_t writescl(const TSpectrumFile& f, TMemoryStream& s, bool& k) { return writesclfile(f, s, k, false, nullptr); }
uint8_t writehob(const TSpectrumFile& f, TMemoryStream& s, bool& k) { return writehobetafile(f, s, k, false); }
uint8_t readtrd(TSpectrumFile& f, TMemoryStream& s) { return readtrdimage(f, s, "", int64_t(s.size()), false, nullptr); }
uint8_t readscl(TSpectrumFile& f, TMemoryStream& s) { return readsclfile(f, s, "", int64_t(s.size()), false, nullptr); }
uint8_t readhob(TSpectrumFile& f, TMemoryStream& s)
{
    return readhobetafile(false, "$C", f, s, "", int64_t(s.size()), false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    quietmessages();
    const Treader readers[3] = {readtrd, readscl, readhob};
    const Twriter writers[3] = {writetrd, writescl, writehob};
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream stream{std::string(fuzzbytes(data + 1, size - 1))};
    readers[data[0] % 3](file, stream);
    walkrecords(file);
    for (int k = 0; k < 3; ++k) {
        TMemoryStream out;
        bool skipped = false;
        if (writers[k](file, out, skipped) != dr_ok)
            continue;
        TSpectrumFile& back = fuzzdocument(1);
        out.seek(0);
        if (readers[k](back, out) != dr_ok)
            __builtin_trap();
        walkrecords(back);
    }
    return 0;
}
