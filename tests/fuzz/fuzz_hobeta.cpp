// Hobeta files (one TR-DOS file with its 17-byte header): the first byte
// picks the extension the file is opened under ($B, $C or $D), the rest is
// the file.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/disks/trdosfiles.h"
#include "model/spectrumfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    quietmessages();
    static constexpr std::string_view extensions[] = {"$b", "$c", "$d"};
    const std::string_view extension = extensions[data[0] % 3];
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream stream{std::string(fuzzbytes(data + 1, size - 1))};
    readhobetafile(true, extension, file, stream, "", int64_t(size - 1), false);
    walkrecords(file);
    return 0;
}
