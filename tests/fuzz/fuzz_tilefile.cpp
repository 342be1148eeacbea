// Tile files of 48 and 64 bytes: read, drawn, and the 64-byte ones written.
#include "common/memorystream.h"
#include "formats/pictures/blockpreview.h"
#include "formats/pictures/tileformats.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (bool btile : {false, true}) {
        TSpectrumFile file;
        TMemoryStream stream(bytes);
        // A size beyond the stream now and then: the reading must stop.
        const int64_t claimed = int64_t(size) + (size % 3 == 0 ? 64 : 0);
        if (btile)
            readbtilefile(file, stream, "", false, claimed);
        else
            readctilefile(file, stream, "", false, claimed);
        for (int i = 0; i < file.getblockcount() && i < 64; ++i) {
            TRgbaImage target(32, 32);
            drawblockpreview(target, file, i, nullptr, false);
        }
        TMemoryStream out;
        bool skipped;
        writectilefile(file, out, skipped);
    }
    return 0;
}
