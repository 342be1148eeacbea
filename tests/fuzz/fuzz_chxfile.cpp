// Big character files: read, written back, and the written file read again.
#include "common/memorystream.h"
#include "formats/pictures/blockpreview.h"
#include "formats/pictures/chxformat.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TSpectrumFile file;
    TMemoryStream stream(bytes);
    readchxfile(file, stream, "", false, int64_t(size));
    for (int i = 0; i < file.getblockcount(); ++i) {
        TRgbaImage target(16, 16);
        drawblockpreview(target, file, i, nullptr, false);
    }
    TMemoryStream out;
    bool skipped;
    if (writechxfile(file, out, skipped) == chx_ok) {
        TSpectrumFile back;
        TMemoryStream again(out.bytes());
        if (readchxfile(back, again, "", false, int64_t(out.size())) != chx_ok)
            __builtin_trap();
    }
    return 0;
}
