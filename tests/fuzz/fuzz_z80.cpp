// libFuzzer target: the Z80 snapshot reader (versions 3, 2 and 1 in turn)
// on arbitrary bytes.
#include "common/memorystream.h"
#include "formats/snapshots/z80file.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TSpectrumFile file;
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    readz80file(file, stream, "", false, false, int64_t(size));
    return 0;
}
