// The BASIC palette loader read from a TAP file's bytes.
#include "formats/pictures/ulapalette.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tulaplusdata palette;
    readulaplusloader(std::string_view(reinterpret_cast<const char*>(data), size), palette);
    return 0;
}
