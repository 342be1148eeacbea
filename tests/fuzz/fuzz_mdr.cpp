// Microdrive cartridges: whatever the sectors hold, the reader ends with a
// code and leaves a list the file window can show. The input is told
// compactly: the first byte gives the write-protection byte and whether the
// image is cut short; then chunks of a position byte (0..253), a flag byte
// and up to 543 sector bytes, placed into an empty image. A flag byte with
// bit 0 set has the sector's three checksums made right, so that the
// sectors reach the file table.
#include "fuzzsupport.h"

#include "common/memorystream.h"
#include "formats/tape/mdrfile.h"
#include "model/spectrumfile.h"

#include <cstdlib>

namespace {

uint8_t checksum(std::string_view bytes)
{
    unsigned sum = 0;
    for (char c : bytes)
        sum = (sum + uint8_t(c)) % 255;
    return uint8_t(sum);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    if (size == 0)
        return 0;
    const std::string_view input = fuzzbytes(data, size);
    std::string image(size_t(mdrimagesize), '\0');
    image.back() = char(input[0] & 1);
    for (size_t at = 1; at + 1 < input.size(); at += 2 + mdrsectorsize) {
        const size_t offset = size_t(uint8_t(input[at])) % mdrsectorcount * mdrsectorsize;
        std::string sector(input.substr(at + 2, mdrsectorsize));
        sector.resize(mdrsectorsize, '\0');
        if (input[at + 1] & 1) {
            sector[14] = char(checksum(std::string_view(sector).substr(0, 14)));
            sector[29] = char(checksum(std::string_view(sector).substr(15, 14)));
            sector[542] = char(checksum(std::string_view(sector).substr(30, 512)));
        }
        image.replace(offset, mdrsectorsize, sector);
    }
    // Short cartridges: whole sectors from the first byte's upper bits, with
    // or without the write-protection byte, now and then a part sector.
    if (input[0] & 2)
        image.resize(size_t(uint8_t(input[0]) >> 2) * 4 * mdrsectorsize + (input[0] & 1) +
                     (input.size() > 1 ? size_t(uint8_t(input[1])) % 3 * 200 : 0));
    TSpectrumFile& file = fuzzdocument();
    TMemoryStream stream(image);
    const int code = readmdrfile(file, stream, "", nullptr, int64_t(image.size()), false);
    walkrecords(file);
    if ((code == mdr_endoffile) != (image.size() < size_t(mdrsectorsize)))
        std::abort();  // every image of a whole sector or more is read
    return 0;
}
