// What the disk-image tests build their images from: little-endian words and
// recognisable data that differs from sector to sector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string le16(uint32_t v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// n bytes that repeat neither within a sector (the step is 13) nor from one
// 256- or 512-byte sector to the next (the drift every 251 bytes).
inline std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 13 + seed + i / 251) & 0xFF);
    return s;
}
