// libFuzzer target: the SNA reader on arbitrary bytes, and the writer on
// whatever the reader made of them: a document read from an SNA file must
// write back, and that file must read again.
#include "common/memorystream.h"
#include "formats/snapshots/snafile.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TSpectrumFile file;
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    if (readsnafile(file, stream, "", false, int64_t(size)) != sna_ok)
        return 0;
    TMemoryStream out;
    bool skipped;
    if (writesnafile(file, out, skipped, false) != sna_ok)
        abort();
    TSpectrumFile again;
    out.seek(0);
    if (readsnafile(again, out, "", false, int64_t(out.size())) != sna_ok)
        abort();
    return 0;
}
