// Meta files (".vrm"): whatever the bytes, the reader ends with a code and a
// list the file window can show, the same with the block list's caches and
// without them; a list it read is written and read back the same; its meta
// blocks explode as the file window explodes them after a load, never past
// the record limit; a disk image it carried goes on with a meta file saved
// from the list.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/meta/metafile.h"
#include "model/diskimagecarrier.h"
#include "model/spectrumfile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    comparecaching(fuzzbytes(data, size), [&](TSpectrumFile& file) {
        TMemoryStream stream{std::string(fuzzbytes(data, size))};
        readmetafile(file, stream, "", int64_t(size), false, nullptr);
    });
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream stream{std::string(fuzzbytes(data, size))};
    const int code = readmetafile(file, stream, "", int64_t(size), false, nullptr);
    const std::string first = walkrecords(file);
    {
        // A document of the records read, exploded under a limit a little
        // above them: a split makes a dozen records at most, the records of
        // a meta block only as many as the limit leaves.
        TSpectrumFile& exploded = fuzzdocument(2);
        TMemoryStream again{std::string(fuzzbytes(data, size))};
        readmetafile(exploded, again, "", int64_t(size), false, nullptr);
        const int limit = exploded.getblockcount() + 64;
        exploded.setloadrecordlimit(limit);
        exploded.explodeall(true);
        if (exploded.getblockcount() > limit + 12)
            std::abort();
        walkrecords(exploded);
        exploded.setloadrecordlimit(0);
    }
    if (code != meta_ok)
        return 0;
    // A disk image the meta file carried goes on with the meta file saved
    // from the document, the same image, while a record can carry it.
    std::string imagebytes;
    if (diskimagecarrier(file) >= 0 && diskimagefile(file, imagebytes)) {
        TMemoryStream saved;
        if (writemetafile(file, saved, false, nullptr) != meta_ok)
            std::abort();
        TSpectrumFile& carried = fuzzdocument(3);
        saved.seek(0);
        std::string againbytes;
        if (readmetafile(carried, saved, "", int64_t(saved.size()), false, nullptr) != meta_ok ||
            !diskimagefile(carried, againbytes) || againbytes != imagebytes)
            std::abort();
    }
    TMemoryStream out;
    if (writemetafile(file, out, true, nullptr) != meta_ok)
        std::abort();
    TSpectrumFile& again = fuzzdocument(1);
    out.seek(0);
    if (readmetafile(again, out, "", int64_t(out.size()), false, nullptr) != meta_ok || walkrecords(again) != first)
        std::abort();
    return 0;
}
