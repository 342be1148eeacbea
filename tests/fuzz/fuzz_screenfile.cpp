// Screen files (".scr" and ".mlt"): read, written back, and the records drawn.
#include "common/memorystream.h"
#include "formats/pictures/blockpreview.h"
#include "formats/pictures/scrformat.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (bool mlt : {false, true}) {
        TSpectrumFile file;
        TMemoryStream stream(bytes);
        int kind;
        readscreenfile(file, stream, mlt, "", int64_t(size), true, false, kind);
        TMemoryStream out;
        bool skipped;
        writescreenfile(file, out, mlt, false, skipped);
        for (int i = 0; i < file.getblockcount(); ++i) {
            TRgbaImage target(120, 96);
            TMemoryStream copy;
            drawblockpreview(target, file, i, &copy, false);
        }
    }
    return 0;
}
