// libFuzzer target: the Z80 snapshot reader (versions 3, 2 and 1 in turn)
// on arbitrary bytes, read (up to a kilobyte of them) with the block list's
// caches and without them alike; and the bytes decoded as coded memory, with and
// without the end marker, to limits below, at and above what they give,
// compared with a decoder that takes one byte at a time.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/snapshots/z80file.h"
#include "model/spectrumfile.h"
#include "support/z80bytewise.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void samedecoding(std::string_view coded, bool endmarker, size_t limit)
{
    std::string expected, got;
    const bool ok = z80decodebytewise(endmarker, coded, limit, expected);
    if (z80unpack(endmarker, coded, limit, got) != ok || got != expected)
        std::abort();
    if (limit == 0 && z80unpackedsize(endmarker, coded) != expected.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    const std::string_view coded = fuzzbytes(data, size);
    if (coded.size() <= comparecachinglimit)
        comparecaching(coded, [&](TSpectrumFile& file) {
            TMemoryStream stream{std::string(coded)};
            readz80file(file, stream, "", false, false, int64_t(size));
        });
    for (const bool endmarker : {false, true}) {
        std::string whole;
        z80decodebytewise(endmarker, coded, 0, whole);
        for (const size_t limit : {size_t(0), size_t(1), whole.size() / 2, whole.size(), whole.size() + 1})
            samedecoding(coded, endmarker, limit);
    }
    return 0;
}
