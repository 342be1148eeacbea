// SEV pictures: read (with and without the image format record), written back.
#include "common/memorystream.h"
#include "formats/pictures/sevformat.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (bool format : {true, false}) {
        TSpectrumFile file;
        TMemoryStream stream(bytes);
        readsevfile(file, stream, "", int64_t(size), true, format, false);
        TMemoryStream out;
        bool skipped;
        if (writesevfile(file, out, skipped) == sev_ok) {
            // What was written reads back.
            TSpectrumFile back;
            TMemoryStream again(out.bytes());
            if (readsevfile(back, again, "", int64_t(out.size()), false, true, false) != sev_ok)
                __builtin_trap();
        }
    }
    return 0;
}
