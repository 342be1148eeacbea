// The picture decoders (GIF, JPEG, BMP, PNG): the first byte picks the kind.
#include "formats/pictures/imagedecoders.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static constexpr int kinds[4] = {pic_gif, pic_jpeg, pic_bmp, pic_png};
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    TRgbaImage image;
    if (decodepicture(bytes, kinds[data[0] % 4], image) == pd_ok)
        flattenimage(image, makergba(255, 255, 255));
    return 0;
}
