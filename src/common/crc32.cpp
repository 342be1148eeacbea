// CRC-32, table-driven. Eight tables derived from the usual one let the main
// loop fold eight bytes per step ("slicing by eight"); the result is the same
// as folding byte by byte with the first table.
#include "common/crc32.h"

#include <array>

namespace {

using Tcrctables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tcrctables makecrctables()
{
    Tcrctables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 255];
    return t;
}

constexpr Tcrctables crctables = makecrctables();

inline uint32_t load32le(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void crc32update(const void* buffer, size_t count, uint32_t& crc)
{
    if (!buffer)
        return;
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    const auto& t = crctables;
    uint32_t value = crc;
    while (count >= 8) {
        uint32_t one = load32le(p) ^ value;
        uint32_t two = load32le(p + 4);
        value = t[7][one & 255] ^ t[6][(one >> 8) & 255] ^ t[5][(one >> 16) & 255] ^ t[4][one >> 24] ^
                t[3][two & 255] ^ t[2][(two >> 8) & 255] ^ t[1][(two >> 16) & 255] ^ t[0][two >> 24];
        p += 8;
        count -= 8;
    }
    while (count-- > 0)
        value = t[0][(value ^ *p++) & 255] ^ (value >> 8);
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
