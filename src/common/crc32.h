// The standard CRC-32 (IEEE 802.3, as zlib computes it: reflected, polynomial
// EDB88320h, start FFFFFFFFh, result complemented). Every block of a Spectrum
// file carries it as eight hexadecimal digits, and archives are checked with it.
#pragma once

#include <cstddef>
#include <cstdint>

// Folds count bytes into a running value (start with FFFFFFFFh, complement at
// the end). A null buffer changes nothing.
void crc32update(const void* buffer, size_t count, uint32_t& crc);
// The finished CRC-32 of a buffer; 0 for a null buffer or a length of 0 or less.
uint32_t calculatecrc32(const void* buffer, int64_t length);
// The CRC-32 of two buffers one after the other, from the CRC-32 of each
// (finished values, as calculatecrc32 gives them) and the second's length:
// a copy of pieces whose CRCs are known needs no pass over its bytes.
uint32_t crc32combine(uint32_t first, uint32_t second, uint64_t secondlength);
