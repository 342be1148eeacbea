// SCL archives of TR-DOS files: the reader ends with a code and a list the
// file window can show, whatever the bytes.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/disks/trdosfiles.h"
#include "model/spectrumfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream stream{std::string(fuzzbytes(data, size))};
    readsclfile(file, stream, "", int64_t(size), false, nullptr);
    walkrecords(file);
    return 0;
}
