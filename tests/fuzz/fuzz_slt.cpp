// libFuzzer target: the SLT reader (a Z80 snapshot read up to its model's
// page set, then the level table) on arbitrary bytes.
#include "common/memorystream.h"
#include "formats/snapshots/sltfile.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TSpectrumFile file;
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    readsltfile(file, stream, "", false, int64_t(size));
    return 0;
}
