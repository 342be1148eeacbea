// PZX files: whatever the bytes, the reader ends with a code and leaves a list
// the file window can show. A file read whole is written as a PZX that our
// reader takes whole; written again, it settles: the writer gives the tails
// and pilot tones of tape blocks their standard form once, after which a
// file read and written comes out as it went in. Read in compatibility mode
// (the file window's) and written, it plays the signal it played (the tests'
// tape player on both files' chunks). The first byte picks compatibility or
// native mode. A file of up to a kilobyte is read with the block list's
// caches and without them alike, and what was read is saved with each
// record's text parsed once per save and at every use alike.
#include "fuzzsupport.h"
#include "tapefuzz.h"

#include "common/memorystream.h"
#include "formats/tape/pzxfile.h"
#include "formats/tape/tapeplayer.h"
#include "model/spectrumfile.h"

#include <cstdlib>

namespace {

int readfile(TSpectrumFile& file, std::string_view bytes, bool compatibility)
{
    TMemoryStream stream{std::string(bytes)};
    std::vector<std::string> info;
    return readpzxfile(compatibility, file, stream, &info, nullptr, false, int64_t(bytes.size()), "");
}

std::string writefile(const TSpectrumFile& file, int& code)
{
    TMemoryStream out;
    bool skipped = false;
    code = writepzxfile(file, out, skipped, false, nullptr);
    return out.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    if (size == 0)
        return 0;
    const bool compatibility = (data[0] & 1) == 0;
    const std::string_view input = fuzzbytes(data + 1, size - 1);
    if (input.size() <= comparecachinglimit)
        comparecaching(input, [&](TSpectrumFile& file) { readfile(file, input, compatibility); });
    TSpectrumFile& file = fuzzdocument(0);
    const int code = readfile(file, input, compatibility);
    walkrecords(file);
    tapefuzz::comparepzxparsing(file);
    int written;
    const std::string once = writefile(file, written);
    if (code != pzx_ok || written != pzx_ok)
        return 0;
    if (compatibility) {
        // Signals of a size the check can hold in memory.
        constexpr uint64_t maxpulses = 200000;
        std::string error;
        const tapeplayer::Tsignal before = tapeplayer::playpzx(input, &error, maxpulses);
        if (error.empty() && tapeplayer::playpzx(once, &error, maxpulses) != before && error.empty())
            std::abort();  // a save plays what the tape played
    }
    // Read and written once more: the normal form; and again: no change.
    std::string previous = once;
    for (int round = 0; round < 2; ++round) {
        TSpectrumFile& again = fuzzdocument(1);
        if (readfile(again, previous, compatibility) != pzx_ok)
            std::abort();  // what we write, we read
        const std::string next = writefile(again, written);
        if (written != pzx_ok || (round == 1 && next != previous))
            std::abort();  // and it settles
        previous = next;
    }
    return 0;
}
