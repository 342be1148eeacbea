// TR-DOS disk images (".trd") through the reader the program opens them with:
// the image, its catalogue, joined multi-part files and the records made of
// them, whatever the bytes.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/disks/trdosfiles.h"
#include "model/spectrumfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream stream{std::string(fuzzbytes(data, size))};
    readtrdimage(file, stream, "", int64_t(size), false, nullptr);
    walkrecords(file);
    return 0;
}
