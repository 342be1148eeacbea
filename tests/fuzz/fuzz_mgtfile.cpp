// M.G.T. and IMG images read as files (records of every entry kind,
// snapshots, subdirectories) and written back from the records they gave.
// The first byte picks the layout (bit 0: IMG) and whether the rest is the
// image as it stands (bit 1) or its first bytes, the remainder zero, so that
// short inputs reach the directories. What the writer accepts must read
// back.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/disks/mgtfiles.h"
#include "model/disks/commondisk.h"
#include "model/spectrumfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    quietmessages();
    constexpr size_t imagebytes = 819200;
    const uint8_t mode = data[0];
    const int layout = (mode & 1) ? 2 : 1;
    std::string bytes(fuzzbytes(data + 1, size - 1));
    if (!(mode & 2) && bytes.size() < imagebytes)
        bytes.resize(imagebytes, '\0');
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream stream(std::move(bytes));
    if (readmgtimage(layout, file, stream, "", int64_t(size), false, nullptr) != dr_ok)
        return 0;
    walkrecords(file);
    TMemoryStream out;
    bool skipped = false;
    if (writemgtimage(layout == 2, file, out, skipped, false, nullptr) != dr_ok)
        return 0;
    TSpectrumFile& back = fuzzdocument(1);
    out.seek(0);
    if (readmgtimage(layout, back, out, "", int64_t(out.size()), false, nullptr) != dr_ok)
        __builtin_trap();
    walkrecords(back);
    return 0;
}
