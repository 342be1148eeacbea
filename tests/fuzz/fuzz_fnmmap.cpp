// Paint-program maps: read into records, drawn composed, written back.
#include "common/memorystream.h"
#include "formats/pictures/fnmformat.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TSpectrumFile file;
    TMemoryStream stream(bytes);
    readfnmfile(file, stream, "", int64_t(size), false);
    TRgbaImage image;
    int rowheight;
    drawfnmpicture(splitfnplines(bytes), image, false, nullptr, rowheight);
    TMemoryStream out;
    bool skipped;
    writefnmfile(file, out, skipped, false);
    return 0;
}
