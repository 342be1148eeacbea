// libFuzzer target: the SZX reader, chunk table, zlib pages and all, on
// arbitrary bytes, read with the block list's caches and without them alike;
// and the bytes unpacked as a chunk's zlib data, to caps below, at and above
// their size, by libdeflate (what the reader unpacks with) and by zlib's
// inflate, which must agree on what they give and what they refuse (the
// reader's own inflater, whose room is kept from chunk to chunk, as well). A
// stream too big for the cap is one whose output passed the cap before a
// fault in it showed; zlib, stopping at the cap, does not look further, so
// a stream it calls too big may be one libdeflate finds damaged.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/snapshots/szxfile.h"
#include "model/spectrumfile.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// zlib's inflate of a whole stream to at most cap bytes, told apart as
// szxinflate tells its results: unpacked, refused as too big, refused.
enum Tinflated { if_unpacked, if_toolarge, if_refused };

Tinflated zlibinflate(std::string_view compressed, size_t cap, std::string& out)
{
    out.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return if_refused;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = uInt(compressed.size());
    bool complete = false;
    while (out.size() <= cap) {
        const size_t have = out.size();
        const size_t room = std::min<size_t>(std::max<size_t>(have, 4096), cap + 1 - have);
        out.resize(have + room);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        zs.avail_out = uInt(room);
        const int result = inflate(&zs, Z_NO_FLUSH);
        out.resize(have + room - zs.avail_out);
        if (result == Z_STREAM_END) {
            complete = true;
            break;
        }
        if ((result != Z_OK && result != Z_BUF_ERROR) || zs.avail_out != 0)
            break;
    }
    inflateEnd(&zs);
    if (out.size() > cap)
        return if_toolarge;
    return complete ? if_unpacked : if_refused;
}

// The reader's inflater, kept from input to input as a file's is kept from
// chunk to chunk, so that its room holds what earlier data left there.
Tszxinflater& keptinflater()
{
    static Tszxinflater inflater;
    return inflater;
}

void sameinflating(std::string_view compressed, size_t cap)
{
    std::string reference, unpacked;
    const Tinflated expected = zlibinflate(compressed, cap, reference);
    const auto check = [&](bool ok, bool toolarge) {
        const Tinflated got = ok ? if_unpacked : toolarge ? if_toolarge : if_refused;
        const bool agree = got == expected || (got == if_refused && expected == if_toolarge);
        if (!agree || (ok && unpacked != reference) || (!ok && !unpacked.empty()))
            std::abort();
    };
    bool toolarge = false;
    check(szxinflate(compressed, cap, unpacked, &toolarge), toolarge);
    // The kept one, with room made for the guess and for the whole cap at once.
    for (const bool exact : {false, true}) {
        unpacked = "left from before";
        toolarge = false;
        check(keptinflater().inflate(compressed, cap, unpacked, &toolarge, exact), toolarge);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    const std::string_view input = fuzzbytes(data, size);
    comparecaching(input, [&](TSpectrumFile& file) {
        TMemoryStream stream{std::string(input)};
        readszxfile(file, stream, "", nullptr, int64_t(size));
    });
    // What zlib unpacks the input to, if anything, and caps about it.
    std::string whole;
    const size_t full = zlibinflate(input, 1 << 20, whole) == if_unpacked ? whole.size() : 16384;
    for (const size_t cap : {size_t(0), full / 2, full > 0 ? full - 1 : 0, full, full + 1, size_t(1) << 20})
        sameinflating(input, cap);
    return 0;
}
