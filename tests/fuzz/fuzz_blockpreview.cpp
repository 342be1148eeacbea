// The block preview of a record of any picture-bearing type: the first byte
// picks the type, the next give the record's parameters, skip and expand,
// the rest is its data; a palette record may follow.
#include "common/memorystream.h"
#include "common/bytereader.h"
#include "formats/pictures/blockpreview.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr uint16_t previewtypes[] = {
    screensblock,     tzxseparatescreensblock, timexhicolorscreensblock, mltscreensblock,
    standardblock,    customblock,             brokenblock,              brokencustomblock,
    extendeddatablock, pixelsscreenblock,      tzxpictureblock,          colouredcharmap,
    transparentcharmap, ctileblock,            btileblock,               timexhiresscreensblock,
};
constexpr const char* picturetypes[] = {"GIF", "JPG", "BMP", "FNP", "PNG", "SEV", "FNM", "XYZ"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TByteReader reader(data, size);
    uint8_t select, across, down, flags;
    int8_t skip;
    uint16_t expand;
    if (!reader.u8(select) || !reader.u8(across) || !reader.u8(down) || !reader.u8(flags) ||
        !reader.u8(reinterpret_cast<uint8_t&>(skip)) || !reader.u16le(expand))
        return 0;
    const uint16_t type = previewtypes[select % std::size(previewtypes)];
    const std::string bytes(reader.rest());
    TSpectrumFile file;
    Ttemplatevalues params;
    if (type == tzxpictureblock)
        params = {std::string("picture"), std::string(picturetypes[flags % 8])};
    else if (type == colouredcharmap || type == transparentcharmap)
        params = {std::string("A"), int64_t(across), int64_t(down)};
    else if (type == customblock || type == brokenblock)
        params = {int64_t(flags)};
    else if (type == brokencustomblock)
        params = {int64_t(flags), int64_t(across)};
    file.addblockparams(type, params, bytes, int32_t(bytes.size()), -1, false);
    if (flags & 0x10)
        file.setblockskip(0, skip);
    if (flags & 0x20)
        file.setblockexpand(0, expand % 20000);
    if (flags & 0x40)
        file.addblock(ulapluspalette, std::string(64, char(across)), 64, -1, true);
    TRgbaImage thumbnail(120, 96);
    TMemoryStream copy;
    drawblockpreview(thumbnail, file, 0, &copy, false);
    TRgbaImage full;
    drawblockpreview(full, file, 0, nullptr, true);
    return 0;
}
