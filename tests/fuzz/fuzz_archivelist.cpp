// The archive member lister and extractor over archives from outside. The
// first byte picks the name the archive comes under (its extension decides
// whether it is read as an archive or as one file compressed whole); the
// listing runs with small caps, so that no input unpacks to more than a few
// megabytes. Every listed member has six fields and a safe name, and the
// first one, extracted, gives the bytes whose size and CRC the listing showed.
#include "fuzzsupport.h"

#include "common/crc32.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "platform/archives.h"

#include <cstdlib>

namespace {

const char* const names[] = {"fuzz.zip",     "fuzz.tgz",    "fuzz.tar",    "fuzz.tbz",    "fuzz.rar",
                             "fuzz.lzh",     "fuzz.cab",    "fuzz.tap.gz", "fuzz.tap.bz2", "fuzz.tap.uue",
                             "fuzz.tap.z",   "fuzz.jar",    "fuzz.tar.gz", "fuzz.tar.xz", "fuzz.uue",
                             "fuzz.tap.xz"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    std::string_view bytes = fuzzbytes(data, size);
    if (bytes.empty())
        return 0;
    const std::string name = names[uint8_t(bytes[0]) % (sizeof names / sizeof names[0])];
    bytes.remove_prefix(1);
    Tarchivelimits limits;
    limits.membersize = 256 * 1024;
    limits.totalsize = 4 * 1024 * 1024;
    limits.entries = 4096;
    Tcompressedfile archive;
    archive.setlimits(limits);
    const Tarchivelistresult listed = archive.readdirectorybytes(bytes, name, true, "", false);
    if (listed >= archivelistresultcount || ((listed == arl_unreadable || listed == arl_nomember) && archive.count() != 0))
        std::abort();
    for (const std::string& line : archive.members())
        if (getfieldcount(line, memberfieldseparator) != 6 ||
            !issafemembername(getfield(line, mf_name, memberfieldseparator)))
            std::abort();
    if (archive.count() == 0)
        return 0;
    const std::string first = archive.members()[0];
    const std::string member = getfield(first, mf_name, memberfieldseparator);
    TMemoryStream stream;
    uint32_t crc = 0;
    int64_t extracted = 0;
    const Tarchiveextractresult result = archive.extractbytes(bytes, name, member, true, crc, extracted, stream);
    if (result >= archiveextractresultcount)
        std::abort();
    // Two members of one name: the first is extracted, as it was listed first.
    if (result == are_extracted) {
        const std::string listedcrc = getfield(first, mf_crc, memberfieldseparator);
        if (int64_t(stream.size()) != extracted || extracted > limits.membersize ||
            crc != calculatecrc32(stream.bytes().data(), int64_t(stream.size())) ||
            (!listedcrc.empty() && listedcrc != inttohex(crc, 8)))
            std::abort();
    }
    return 0;
}
