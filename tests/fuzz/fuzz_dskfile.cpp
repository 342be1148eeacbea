// +3 DSK images read as files (+3DOS headers, headerless files, user areas)
// and written back from the records they gave; what the writer accepts must
// read back.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/disks/dskfiles.h"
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
    return 0;
}
