// libFuzzer target: the SZX reader, chunk table, zlib pages and all, on
// arbitrary bytes, read with the block list's caches and without them alike.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/snapshots/szxfile.h"
#include "model/spectrumfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    const std::string_view input = fuzzbytes(data, size);
    comparecaching(input, [&](TSpectrumFile& file) {
        TMemoryStream stream{std::string(input)};
        readszxfile(file, stream, "", nullptr, int64_t(size));
    });
    return 0;
}
