// A map of flags over an index range, kept as a byte string: the disk images
// keep their sector and block allocation maps in it and search it for free
// space, and lists of numbers of a fixed bit width are packed into bytes with
// its element operations. The bit of index i is bit (i - first) mod 8 (value
// 2^k for bit k) of byte (i - first) div 8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Bit order of elements: least significant bit first (any value but 1), or
// most significant bit first, filling each byte from its top bit.
enum Telementorder { eo_lsbfirst = 0, eo_msbfirst = 1 };

class TBinaryArray {
public:
    // All bits clear; no bytes when last < first. A range of more than
    // maxbits bits gives an empty array rather than a huge allocation.
    TBinaryArray(int32_t firstindex, int32_t lastindex);
    TBinaryArray() : TBinaryArray(0, -1) {}
    // First index 0, last 8 * size - 1, the bits a copy of the bytes.
    static TBinaryArray createfromstring(std::string_view bytes);

    static constexpr int64_t maxbits = int64_t(1) << 28;

    int32_t firstindex() const { return first_; }
    int32_t lastindex() const { return last_; }
    const std::string& bytes() const { return bits_; }

    // Out-of-range indexes are ignored (setbit) or read as clear (getbit).
    void setbit(int32_t index, bool value);
    bool getbit(int32_t index) const;

    // Ranges are clipped: a from below the first index or below 0 becomes the
    // first index, a to above the last index or below 0 the last index, so
    // -1, -1 means the whole array.
    int32_t countbits(bool value, int32_t from = -1, int32_t to = -1) const;
    bool findbit(bool value, int32_t& index, int32_t from = -1, int32_t to = -1) const;
    // The lowest start s from from up to laststart at which n bits all equal
    // value; a laststart below 0 or too late for a run of n is lowered to
    // last - n + 1.
    bool findbitrun(bool value, int32_t n, int32_t& index, int32_t from = -1, int32_t laststart = -1) const;

    // Elements of width 1..30 bits: element n covers positions n*width ..
    // n*width + width - 1 from the first byte. Nothing is written (and 0 read)
    // for another width or an element that does not lie wholly in the array.
    void setelement(int width, int32_t element, uint32_t number, int order);
    uint32_t getelement(int width, int32_t element, int order) const;
    // (8 * byte count) div width, and whether bits are left over.
    int32_t getelementcount(int width, bool& partial) const;

private:
    bool elementfits(int width, int32_t element) const;
    bool getposition(int64_t position, int order) const;
    void setposition(int64_t position, int order, bool value);
    void clip(int32_t& from, int32_t& to) const;

    std::string bits_;
    int32_t first_ = 0;
    int32_t last_ = -1;
};
