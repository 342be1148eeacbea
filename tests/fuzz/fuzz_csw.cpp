// CSW files: whatever the bytes, the reader ends with a code; the data-only
// read (no document, as the composer imports a recording) ends with the same
// code, rate and pulses; the load dispatch's read, which takes RLE pulses
// from the stream instead of copying them, makes the same records; a
// recording it reads is packed by the codec and unpacks to the same pulses.
// Unpacking a zlib stream gives the same with a size hint as without one
// (which only sizes the room), under the limits a file gets and a small one.
#include "common/bytereader.h"
#include "common/memorystream.h"
#include "formats/tape/cswfile.h"
#include "model/spectrumfile.h"
#include "tapefuzz.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    const std::string input(reinterpret_cast<const char*>(data), size);
    static TSpectrumFile file;  // kept: making a document draws its block icons
    file.clear();
    TMemoryStream stream(input);
    int64_t rate = 0;
    std::string rle;
    const int code = readcswfile(&file, stream, "", false, rate, &rle, int64_t(size));
    tapefuzz::walk(file);
    TMemoryStream dataonly(input);
    int64_t onlyrate = 0;
    std::string onlyrle;
    if (readcswfile(nullptr, dataonly, "", false, onlyrate, &onlyrle, int64_t(size)) != code ||
        onlyrate != rate || onlyrle != rle)
        std::abort();  // the document changes nothing of what is read
    TSpectrumFile& taken = fuzzdocument();
    TMemoryStream owned(input);
    if (loadcswfile(taken, owned, "", false, int64_t(size)) != code || walkrecords(taken) != walkrecords(file))
        std::abort();  // taking the stream's bytes changes nothing of what is read
    if (size > 52) {
        // The packed data of a 2.00 file, the header's count as the hint.
        const std::string_view packed = std::string_view(input).substr(52);
        const size_t hint = uint8_t(input[29]) | uint8_t(input[30]) << 8 | uint32_t(uint8_t(input[31])) << 16 |
                            uint32_t(uint8_t(input[32])) << 24;
        for (const size_t limit : {inflatelimitfor(packed.size()), size_t(uint8_t(input[25]) | uint8_t(input[26]) << 8)}) {
            std::string hinted, plain;
            if (inflatelimited(packed, limit, hinted, hint) != inflatelimited(packed, limit, plain) || hinted != plain)
                std::abort();  // the hint sizes the room and changes nothing else
        }
    }
    if (code != csw_ok)
        return 0;
    int compression;
    int64_t pulses;
    std::string packed;
    if (packcswdata(rle, compression, pulses, packed) != csw_ok)
        std::abort();  // pulse data the reader took must pack
    TByteReader reader(packed);
    int64_t again = 0;
    std::string unpacked;
    if (readcswdata(reader, int64_t(packed.size()), compression, again, unpacked) != csw_ok ||
        unpacked != rle || again != pulses)
        std::abort();
    return 0;
}
