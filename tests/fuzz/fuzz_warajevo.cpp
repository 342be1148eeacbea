// Warajevo tape files: whatever the bytes, the chain walk ends with a code
// (a chain that loops included) and leaves a list the file window can show;
// the unpacker, given the same bytes as packed contents, either gives the
// whole length asked for or fails. The first byte picks whether tone samples
// become direct recordings. The chain is read with the block list's caches
// and without them alike.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/tape/warajevofile.h"
#include "model/spectrumfile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    if (size == 0)
        return 0;
    const bool directrecording = (data[0] & 1) != 0;
    const std::string_view input = fuzzbytes(data + 1, size - 1);
    comparecaching(input, [&](TSpectrumFile& file) {
        TMemoryStream stream{std::string(input)};
        readwarajevofile(directrecording, file, stream, int64_t(input.size()), "");
    });
    if (input.size() >= 3) {
        // Bytes 0-1: the unpacked length, byte 2: the split, then the packed bytes.
        const size_t length = uint8_t(input[0]) | size_t(uint8_t(input[1])) << 8;
        std::string out;
        if (warajevouncompress(input.substr(3), length, uint8_t(input[2]), out) &&
            out.size() != length)
            std::abort();
    }
    return 0;
}
