// The hash of the assembler's short names (labels, operators): eight bytes
// at a time, each step multiplied and folded. Names are a few characters
// long, and a general-purpose hash costs more than the look-up it serves.
// With it a map for texts that are looked up on every statement.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A map from texts to values for look-ups on every statement: the entries
// in a vector, found through a power-of-two array of (hash, place) slots at
// most half full, so a look-up mostly reads one slot and compares one text.
// Entries are only added, and all of them cleared at once.
template <class T>
class Ttextmap {
public:
    size_t size() const { return entries_.size(); }

    void clear()
    {
        entries_.clear();
        slots_.clear();
    }

    // The value of the text; null when there is none.
    T* find(std::string_view text) { return find(text, tag(text)); }

    // Adds the text with the value unless it is there; false when it was.
    bool add(std::string_view text, T value)
    {
        const uint32_t hash = tag(text);
        if (find(text, hash))
            return false;
        if ((entries_.size() + 1) * 2 > slots_.size())
            grow();
        entries_.emplace_back(std::string(text), std::move(value));
        place(hash, static_cast<uint32_t>(entries_.size() - 1));
        return true;
    }

private:
    static constexpr uint32_t free = UINT32_MAX;
    struct Tslot {
        uint32_t hash = 0;
        uint32_t place = free;
    };
    std::vector<std::pair<std::string, T>> entries_;
    std::vector<Tslot> slots_;

    static uint32_t tag(std::string_view text) { return static_cast<uint32_t>(hashname(text, false) >> 32); }

    T* find(std::string_view text, uint32_t hash)
    {
        if (slots_.empty())
            return nullptr;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Tslot& slot = slots_[i];
            if (slot.place == free)
                return nullptr;
            if (slot.hash == hash && entries_[slot.place].first == text)
                return &entries_[slot.place].second;
        }
    }

    void place(uint32_t hash, uint32_t where)
    {
        const size_t mask = slots_.size() - 1;
        size_t i = hash & mask;
        while (slots_[i].place != free)
            i = (i + 1) & mask;
        slots_[i] = {hash, where};
    }

    void grow()
    {
        slots_.assign(std::max<size_t>(16, slots_.size() * 2), Tslot{});
        for (size_t k = 0; k < entries_.size(); ++k)
            place(tag(entries_[k].first), static_cast<uint32_t>(k));
    }
};
