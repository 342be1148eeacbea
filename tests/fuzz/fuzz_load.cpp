// The load dispatch on a file of any type: the first byte picks the file
// type (its first extension names the file; in its second round of the 87
// types the TZX groups are packed too), the rest is the file, read as
// the program opens one. Reaches every reader in the table, those added
// later included, and the ".tap" and ".dsk" sniffing; a file that does not
// load is asked why, as the file window asks.
#include "fuzzsupport.h"

#include "common/crc32.h"
#include "common/memorystream.h"
#include "formats/loadfailure.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    quietmessages();
    const std::string_view bytes = fuzzbytes(data + 1, size - 1);
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream stream{std::string(bytes)};
    std::vector<std::string> messages;
    const uint32_t crc = calculatecrc32(bytes.data(), int64_t(bytes.size()));
    const std::string name = fuzzfilename(data[0]);
    if (file.loadfromstream(stream, name, 0, crc, nullptr, false, true, data[0] / filetypecount == 1, &messages) ==
        ft_none)
        (void)loadfailure(stream, 0, name, 0);
    walkrecords(file);
    return 0;
}
