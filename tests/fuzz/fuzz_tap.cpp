// TAP files: whatever the bytes, the reader ends with a code and a list the
// file window can show; a file it reads whole is written back byte for byte.
// A file of up to a kilobyte is read with the block list's caches and
// without them alike.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/tape/tapfile.h"
#include "model/spectrumfile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    const std::string_view input = fuzzbytes(data, size);
    if (input.size() <= comparecachinglimit)
        comparecaching(input, [&](TSpectrumFile& file) {
            TMemoryStream stream{std::string(input)};
            readtapfile(file, stream, "", int64_t(size), false, nullptr);
        });
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream stream{std::string(input)};
    const int code = readtapfile(file, stream, "", int64_t(size), false, nullptr);
    walkrecords(file);
    TMemoryStream out;
    bool skipped = false;
    const int written = writetapfile(file, out, skipped, nullptr);
    if (code == tap_ok && (written != tap_ok || skipped || out.bytes() != input))
        std::abort();  // a TAP read whole must come back as it was
    return 0;
}
