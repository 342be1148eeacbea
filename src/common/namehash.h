// The hash of the assembler's short names (labels, operators): eight bytes
// at a time, each step multiplied and folded. Names are a few characters
// long, and a general-purpose hash costs more than the look-up it serves.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// Eight bytes with a-z made A-Z, all at once: a byte of a-z has bit 7 set
// in the first sum and clear in the second, and loses 20h.
inline uint64_t upcaseword(uint64_t word)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    const uint64_t low = word & (0x7F * ones);
    const uint64_t atleasta = low + (0x80 - 'a') * ones;
    const uint64_t abovez = low + (0x80 - 'z' - 1) * ones;
    const uint64_t lower = atleasta & ~abovez & ~word & (0x80 * ones);
    return word - (lower >> 2);
}

// The mixed 64-bit state; upcase hashes the name as if it were in capitals.
inline uint64_t hashname(std::string_view name, bool upcase)
{
    auto step = [upcase](uint64_t h, uint64_t word) {
        h = (h ^ (upcase ? upcaseword(word) : word)) * 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 31);
    };
    uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, name.data() + i, 8);
        h = step(h, word);
    }
    if (i < name.size()) {
        uint64_t word = 0;
        for (size_t k = name.size(); k-- > i;)
            word = (word << 8) | static_cast<unsigned char>(name[k]);
        h = step(h, word);
    }
    return h * 0x94D049BB133111EBull;
}

// A hash for maps keyed by std::string that are searched with views.
struct Ttexthash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return static_cast<size_t>(hashname(text, false)); }
};
