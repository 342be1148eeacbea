// CRC-32 by libdeflate, which folds the bytes with the processor's carry-less
// multiply where there is one (PCLMULQDQ on x86-64, PMULL on ARM) and with
// tables elsewhere; its CRC-32 is zlib's (the same polynomial, start and
// complement). A running value here is the register before the complement,
// libdeflate's the finished CRC: the two differ by a complement.
#include "common/crc32.h"

#include <libdeflate.h>
#include <zlib.h>

void crc32update(const void* buffer, size_t count, uint32_t& crc)
{
    if (!buffer)
        return;
    crc = ~libdeflate_crc32(~crc, buffer, count);
}

uint32_t calculatecrc32(const void* buffer, int64_t length)
{
    if (!buffer || length <= 0)
        return 0;
    return libdeflate_crc32(0, buffer, static_cast<size_t>(length));
}

uint32_t crc32combine(uint32_t first, uint32_t second, uint64_t secondlength)
{
    // zlib's combination: appending n bytes multiplies the first CRC by x^(8n).
    return uint32_t(crc32_combine(first, second, z_off_t(secondlength)));
}
