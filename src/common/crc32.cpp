// CRC-32 with the usual table of 256 entries, built once at compile time.
#include "common/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> makecrctable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crctable = makecrctable();

}  // namespace

void crc32update(const void* buffer, size_t count, uint32_t& crc)
{
    if (!buffer)
        return;
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    uint32_t value = crc;
    for (size_t i = 0; i < count; ++i)
        value = crctable[(value ^ p[i]) & 255] ^ (value >> 8);
    crc = value;
}

uint32_t calculatecrc32(const void* buffer, int64_t length)
{
    if (!buffer || length <= 0)
        return 0;
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    uint32_t crc = 0xFFFFFFFFu;
    // Folded in chunks, as a caller reading a stream piece by piece would.
    const int64_t chunk = 8192;
    while (length > 0) {
        int64_t n = length < chunk ? length : chunk;
        crc32update(p, static_cast<size_t>(n), crc);
        p += n;
        length -= n;
    }
    return ~crc;
}
