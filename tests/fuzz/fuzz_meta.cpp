// Meta files (".vrm"): whatever the bytes, the reader ends with a code and a
// list the file window can show, the same with the block list's caches and
// without them; a list it read is written and read back the same.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/meta/metafile.h"
#include "model/spectrumfile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    comparecaching(fuzzbytes(data, size), [&](TSpectrumFile& file) {
        TMemoryStream stream{std::string(fuzzbytes(data, size))};
        readmetafile(file, stream, "", int64_t(size), false, nullptr);
    });
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream stream{std::string(fuzzbytes(data, size))};
    const int code = readmetafile(file, stream, "", int64_t(size), false, nullptr);
    const std::string first = walkrecords(file);
    if (code != meta_ok)
        return 0;
    TMemoryStream out;
    if (writemetafile(file, out, true, nullptr) != meta_ok)
        std::abort();
    TSpectrumFile& again = fuzzdocument(1);
    out.seek(0);
    if (readmetafile(again, out, "", int64_t(out.size()), false, nullptr) != meta_ok || walkrecords(again) != first)
        std::abort();
    return 0;
}
