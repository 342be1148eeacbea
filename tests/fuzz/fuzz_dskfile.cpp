// +3 DSK images read as files (+3DOS headers, headerless files, user areas)
// and written back from the records they gave; what the writer accepts must
// read back, and saved through a meta file the document gives the same disk.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/disks/dskfiles.h"
#include "formats/meta/metafile.h"
#include "model/disks/commondisk.h"
#include "model/spectrumfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream stream{std::string(fuzzbytes(data, size))};
    if (readdskimage(file, stream, "", int64_t(size), false, nullptr) != dr_ok)
        return 0;
    walkrecords(file);
    TMemoryStream out;
    bool skipped = false;
    if (writedskimage(file, out, skipped, false, nullptr) != dr_ok)
        return 0;
    TSpectrumFile& back = fuzzdocument(1);
    out.seek(0);
    if (readdskimage(back, out, "", int64_t(out.size()), false, nullptr) != dr_ok)
        __builtin_trap();
    walkrecords(back);

    // The image goes with the meta file: the disk saved from the document
    // read back is the direct save's, byte for byte.
    TMemoryStream meta;
    if (writemetafile(file, meta, false, nullptr) != meta_ok)
        __builtin_trap();
    TSpectrumFile& throughmeta = fuzzdocument(2);
    meta.seek(0);
    if (readmetafile(throughmeta, meta, "", int64_t(meta.size()), false, nullptr) != meta_ok)
        __builtin_trap();
    TMemoryStream again;
    bool skippedagain = false;
    if (writedskimage(throughmeta, again, skippedagain, false, nullptr) != dr_ok || again.bytes() != out.bytes() ||
        skippedagain != skipped)
        __builtin_trap();
    return 0;
}
