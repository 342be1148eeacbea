// Paint-program pictures: the text read, parsed, drawn and written back.
#include "common/memorystream.h"
#include "formats/pictures/fnpformat.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TSpectrumFile file;
    TMemoryStream stream(bytes);
    readfnpfile(file, stream, "", true, false, int64_t(size));
    const std::vector<std::string_view> lines = splitfnplines(bytes);
    TMonoBitmap bitmap;
    Tfnpcontent content;
    if (parsefnptext(lines, bitmap, content) == fnp_ok) {
        TStringList made;
        makefnptext(bitmap, content.attributes, content.left, true, nullptr, false, made,
                    content.bottom, content.right, content.top);
    }
    TRgbaImage image;
    bool monochrome;
    int rowheight;
    Tulacolors colours;
    drawfnppicture(lines, image, monochrome, &colours, rowheight, false);
    TMemoryStream out;
    bool skipped;
    int index;
    writefnpfile(0, file, out, skipped, index);
    return 0;
}
