// The archive member lister and extractor over archives from outside. The
// first byte picks the name the archive comes under (its extension decides
// whether it is read as an archive or as one file compressed whole); the
// listing runs with small caps, so that no input unpacks to more than a few
// megabytes. Every listed member has its seven fields, a safe name and a
// place after the one before it; the first and the last, extracted by their
// places, give the bytes whose size and CRC the listing showed (two members
// of one name each their own). Every refusal says why after its colon, and
// the notes hold no character that would break their lines, nor a name as
// long as it came.
#include "fuzzsupport.h"

#include "common/crc32.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "platform/archives.h"

#include <algorithm>
#include <cstdlib>

namespace {

const char* const names[] = {"fuzz.zip",     "fuzz.tgz",    "fuzz.tar",    "fuzz.tbz",    "fuzz.rar",
                             "fuzz.lzh",     "fuzz.cab",    "fuzz.tap.gz", "fuzz.tap.bz2", "fuzz.tap.uue",
                             "fuzz.tap.z",   "fuzz.jar",    "fuzz.tar.gz", "fuzz.tar.xz", "fuzz.uue",
                             "fuzz.tap.xz"};

// A note line is never longer: eight names of at most 60 characters, each
// control character of them as "[n]", and the words around them.
constexpr size_t longestnoteline = 8 * (60 * 5 + 8) + 200;

// A reason that ends at its colon says nothing.
void checkreason(const std::string& reason)
{
    const size_t end = reason.find_last_not_of(" .");
    if (reason.empty() || (end != std::string::npos && reason[end] == ':'))
        std::abort();
}

void checkextraction(Tcompressedfile& archive, std::string_view bytes, const std::string& name,
                     const std::string& line, const Tarchivelimits& limits)
{
    TMemoryStream stream;
    uint32_t crc = 0;
    int64_t extracted = 0;
    const Tarchiveextractresult result =
        archive.extractbytes(bytes, name, memberofline(line), true, crc, extracted, stream);
    if (result >= archiveextractresultcount)
        std::abort();
    if (result != are_extracted) {
        checkreason(archive.lasterror());
        return;
    }
    const std::string listedcrc = getfield(line, mf_crc, memberfieldseparator);
    if (int64_t(stream.size()) != extracted || extracted > limits.membersize ||
        crc != calculatecrc32(stream.bytes().data(), int64_t(stream.size())) ||
        (!listedcrc.empty() && listedcrc != inttohex(crc, 8)) ||
        getfield(line, mf_size, memberfieldseparator) != std::to_string(extracted))
        std::abort();
}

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
    // Only an archive with nothing to say holds nothing without a reason.
    if (listed != arl_listed && (!archive.lasterror().empty() || !archive.listingnotes().empty()))
        checkreason(archive.lasterror());
    for (const std::string& line : splitstrings(archive.listingnotes(), '\n'))
        if (line.size() > longestnoteline ||
            std::any_of(line.begin(), line.end(), [](char c) { return uint8_t(c) < 32 && c != '\x1B'; }))
            std::abort();
    int32_t lastplace = -1;
    for (const std::string& line : archive.members()) {
        const Tarchivemember member = memberofline(line);
        if (getfieldcount(line, memberfieldseparator) != memberfieldcount || !issafemembername(member.name) ||
            member.place <= lastplace)
            std::abort();
        lastplace = member.place;
    }
    if (archive.count() == 0)
        return 0;
    const std::string first = archive.members().front();
    const std::string last = archive.members().back();
    checkextraction(archive, bytes, name, first, limits);
    if (archive.count() > 1)
        checkextraction(archive, bytes, name, last, limits);
    return 0;
}
