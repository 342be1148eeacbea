// The load dispatch on a file of any type: the first byte picks the file
// type (its first extension names the file; in its second round of the 87
// types the TZX groups are packed too), the rest is the file, read as
// the program opens one. Reaches every reader in the table, those added
// later included, and the ".tap" and ".dsk" sniffing; a file that does not
// load is asked why, as the file window asks. The file is then read again
// into the same document, as a second file is added to an open one: the
// records of the first stay as they were (a snapshot read after another once
// renamed, deleted and took the other's RAM pages).
#include "fuzzsupport.h"

#include "common/crc32.h"
#include "common/memorystream.h"
#include "formats/failedread/loadfailure.h"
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
    const bool packed = data[0] / filetypecount == 1;
    if (file.loadfromstream(stream, name, 0, crc, nullptr, false, true, packed, &messages) == ft_none)
        (void)loadfailure(stream, 0, name, 0);
    const std::string first = walkrecords(file);
    TMemoryStream again{std::string(bytes)};
    file.loadfromstream(again, name, 0, crc, nullptr, false, true, packed, &messages);
    if (walkrecords(file).compare(0, first.size(), first) != 0)
        __builtin_trap();
    return 0;
}
