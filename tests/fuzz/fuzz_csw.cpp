// CSW files: whatever the bytes, the reader ends with a code; the data-only
// read (no document, as the composer imports a recording) ends with the same
// code, rate and pulses; the load dispatch's read, which takes RLE pulses
// from the stream instead of copying them, makes the same records; a
// recording it reads is packed by the codec and unpacks to the same pulses.
// Unpacking a zlib stream gives the same with a size hint as without one
// (which only sizes the room), under the limits a file gets and a small one,
// and the same a piece at a time under a progress display (zlib's inflate
// rather than libdeflate's, past what it unpacks at once: none, a little, or
// its own amount) as at once; a display whose stop is pressed after
// some pieces ends the data-only read with csw_stopped or the same result.
#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/progress.h"
#include "formats/tape/cswfile.h"
#include "model/spectrumfile.h"
#include "tapefuzz.h"

#include <cstdlib>
#include <string>

namespace {

// A display whose stop is pressed once it has been set that many times
// (never, for a negative count).
class Tstoppingprogress final : public TProgress {
public:
    explicit Tstoppingprogress(int stopafter) : left_(stopafter) {}
    void start(const std::string&, int64_t, bool) override {}
    void set(int64_t) override
    {
        if (left_ > 0)
            --left_;
    }
    void stop() override {}
    bool userbreak() const override { return left_ == 0; }

private:
    int left_;
};

}  // namespace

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
    for (const int stopafter : {-1, size > 0 ? int(uint8_t(input[0]) % 4) + 1 : 1}) {
        Tstoppingprogress progress(stopafter);
        TMemoryStream shown(input);
        int64_t shownrate = 0;
        std::string shownrle;
        const int showncode =
            readcswfile(nullptr, shown, "", false, shownrate, &shownrle, int64_t(size), false, &progress);
        if (showncode == csw_stopped ? stopafter < 0 : showncode != code || shownrate != rate || shownrle != rle)
            std::abort();  // the display only shows the unpacking and may stop it
    }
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
            std::string hinted, plain, pieces;
            const bool unpacked = inflatelimited(packed, limit, plain);
            if (inflatelimited(packed, limit, hinted, hint) != unpacked || hinted != plain)
                std::abort();  // the hint sizes the room and changes nothing else
            for (const size_t atonce : {size_t(0), size_t(64), inflateatonce}) {
                Tstoppingprogress progress(-1);
                bool stopped = false;
                if (inflatelimited(packed, limit, pieces, progress, stopped, atonce) != unpacked || pieces != plain ||
                    stopped)
                    std::abort();  // at once or a piece at a time, the same stream unpacks to the same bytes
            }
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
