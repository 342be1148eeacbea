// libFuzzer target: the SZX reader, chunk table, zlib pages and all, on
// arbitrary bytes.
#include "common/memorystream.h"
#include "formats/snapshots/szxfile.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TSpectrumFile file;
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    readszxfile(file, stream, "", nullptr, int64_t(size));
    return 0;
}
