// CRC-32 by libdeflate, which folds the bytes with the processor's carry-less
// multiply where there is one (PCLMULQDQ on x86-64, PMULL on ARM) and with
// tables elsewhere; its CRC-32 is zlib's (the same polynomial, start and
// complement). A running value here is the register before the complement,
// libdeflate's the finished CRC: the two differ by a complement.
#include "common/crc32.h"

#include <libdeflate.h>

#include <array>

namespace {

// The reflected polynomial.
constexpr uint32_t polynomial = 0xEDB88320u;

// a times b modulo the polynomial, both as reflected polynomials over GF(2)
// (bit 31 the coefficient of x^0).
constexpr uint32_t multiplymodp(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (uint32_t m = uint32_t(1) << 31; m != 0; m >>= 1) {
        if (a & m)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ polynomial : b >> 1;
    }
    return product;
}

// x^(2^k) modulo the polynomial for k = 0..63: x^(8n) is the product of
// those of n's bits (times 8).
constexpr std::array<uint32_t, 64> powersoftwo = [] {
    std::array<uint32_t, 64> table{};
    uint32_t p = uint32_t(1) << 30;  // x^1
    for (uint32_t& entry : table) {
        entry = p;
        p = multiplymodp(p, p);
    }
    return table;
}();

}  // namespace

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
    // Appending n bytes multiplies the first CRC by x^(8n); the complements
    // at the start and the end cancel in the sum.
    uint32_t shift = uint32_t(1) << 31;  // x^0
    uint64_t bits = secondlength;
    for (unsigned k = 3; bits != 0 && k < powersoftwo.size(); bits >>= 1, ++k)
        if (bits & 1)
            shift = multiplymodp(powersoftwo[k], shift);
    return multiplymodp(shift, first) ^ second;
}
