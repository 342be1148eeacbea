// TZX files: whatever the bytes, the reader ends with a code and leaves a list
// whose records read back; a list it read whole is written as a TZX that our
// own reader takes whole, whose blocks the writer finds by their lengths
// (what its jump distances count), and written again gives the same bytes.
// The input taken as a text goes through the list's escaped form and back
// unchanged. A file of up to a kilobyte is read with the block list's caches
// and without them alike. What was read is saved as PZX (loops, calls and
// jumps played out) with each record's text parsed once per save and at
// every use alike.
#include "common/memorystream.h"
#include "formats/tape/tzxblocks.h"
#include "formats/tape/tzxfile.h"
#include "formats/tape/tzxnames.h"
#include "model/spectrumfile.h"
#include "tapefuzz.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

int readfile(TSpectrumFile& file, const std::string& bytes, bool collect)
{
    TMemoryStream stream(bytes);
    std::vector<std::string> info;
    return readtzxfile(file, stream, "", &info, nullptr, collect, false, int64_t(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    if (size == 0)
        return 0;
    // The first byte picks whether groups are packed into meta blocks.
    const bool collect = data[0] & 1;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (input.size() <= comparecachinglimit)
        comparecaching(input, [&](TSpectrumFile& file) { readfile(file, input, collect); });
    // Documents are kept from run to run: making one draws its block icons.
    static TSpectrumFile file, again;
    file.clear();
    again.clear();
    const std::string escaped = tzxtexttorecord(input);
    if (tzxtextfromrecord(escaped) != input ||
        std::any_of(escaped.begin(), escaped.end(), [](char c) { return uint8_t(c) < 32 && c != '\r'; }))
        std::abort();  // every byte kept, and no control character in the list
    const int code = readfile(file, input, collect);
    tapefuzz::walk(file);
    tapefuzz::comparepzxparsing(file);
    TMemoryStream out;
    Ttzxwriteflags flags;
    const int written = writetzxfile(file, out, flags, nullptr, tzxw_auto);
    if (code != tzx_ok || written != tzx_ok)
        return 0;
    std::vector<size_t> starts;
    if (!tzxblockstarts(std::string_view(out.bytes()).substr(tzxheadersize), starts))
        std::abort();  // the blocks written are the blocks the distances count
    if (readfile(again, out.bytes(), false) != tzx_ok)
        std::abort();  // what we write, we read
    TMemoryStream second;
    Ttzxwriteflags secondflags;
    if (writetzxfile(again, second, secondflags, nullptr, tzxw_auto) != tzx_ok ||
        second.bytes() != out.bytes())
        std::abort();  // and it comes out the same
    return 0;
}
