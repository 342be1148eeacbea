// The bit array: bits kept as bytes in the order the element packers read back.
#include "common/binaryarray.h"

TBinaryArray::TBinaryArray(int32_t firstindex, int32_t lastindex) : first_(firstindex), last_(lastindex)
{
    int64_t count = int64_t(last_) - int64_t(first_) + 1;
    if (count <= 0)
        return;  // last < first: no bits at all
    if (count > maxbits) {
        first_ = 0;
        last_ = -1;
        return;
    }
    bits_.assign(static_cast<size_t>((count + 7) / 8), '\0');
}

TBinaryArray TBinaryArray::createfromstring(std::string_view bytes)
{
    if (int64_t(bytes.size()) * 8 > maxbits)
        bytes = bytes.substr(0, static_cast<size_t>(maxbits / 8));
    TBinaryArray a(0, static_cast<int32_t>(int64_t(bytes.size()) * 8 - 1));
    a.bits_.assign(bytes);
    return a;
}

void TBinaryArray::setbit(int32_t index, bool value)
{
    if (index < first_ || index > last_)
        return;
    int64_t p = int64_t(index) - first_;
    size_t byte = static_cast<size_t>(p / 8);
    if (byte >= bits_.size())
        return;
    unsigned char mask = static_cast<unsigned char>(1u << (p % 8));
    unsigned char b = static_cast<unsigned char>(bits_[byte]);
    bits_[byte] = static_cast<char>(value ? (b | mask) : (b & ~mask));
}

bool TBinaryArray::getbit(int32_t index) const
{
    if (index < first_ || index > last_)
        return false;
    int64_t p = int64_t(index) - first_;
    size_t byte = static_cast<size_t>(p / 8);
    if (byte >= bits_.size())
        return false;
    return (static_cast<unsigned char>(bits_[byte]) >> (p % 8)) & 1;
}

void TBinaryArray::clip(int32_t& from, int32_t& to) const
{
    if (from < first_ || from < 0)
        from = first_;
    if (to > last_ || to < 0)
        to = last_;
}

int32_t TBinaryArray::countbits(bool value, int32_t from, int32_t to) const
{
    clip(from, to);
    int32_t count = 0;
    for (int64_t i = from; i <= to; ++i)
        if (getbit(static_cast<int32_t>(i)) == value)
            ++count;
    return count;
}

bool TBinaryArray::findbit(bool value, int32_t& index, int32_t from, int32_t to) const
{
    clip(from, to);
    for (int64_t i = from; i <= to; ++i) {
        if (getbit(static_cast<int32_t>(i)) == value) {
            index = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

bool TBinaryArray::findbitrun(bool value, int32_t n, int32_t& index, int32_t from, int32_t laststart) const
{
    if (n <= 0)
        return false;
    int32_t unused = -1;
    clip(from, unused);
    int64_t latest = laststart;
    if (latest < 0 || latest + n - 1 > last_)
        latest = int64_t(last_) - n + 1;
    // One pass: a run that reaches n bits before its start passes latest is
    // the lowest start that trying every start in turn would find.
    int64_t runstart = from;
    for (int64_t i = from; runstart <= latest && i <= last_; ++i) {
        if (getbit(static_cast<int32_t>(i)) != value) {
            runstart = i + 1;
            continue;
        }
        if (i - runstart + 1 >= n) {
            index = static_cast<int32_t>(runstart);
            return true;
        }
    }
    return false;
}

bool TBinaryArray::elementfits(int width, int32_t element) const
{
    if (width < 1 || width > 30 || element < 0)
        return false;
    int64_t lastposition = (int64_t(element) + 1) * width - 1;
    return lastposition <= int64_t(last_) - first_ && lastposition / 8 < int64_t(bits_.size());
}

bool TBinaryArray::getposition(int64_t position, int order) const
{
    size_t byte = static_cast<size_t>(position / 8);
    int bit = order == eo_msbfirst ? 7 - int(position % 8) : int(position % 8);
    return (static_cast<unsigned char>(bits_[byte]) >> bit) & 1;
}

void TBinaryArray::setposition(int64_t position, int order, bool value)
{
    size_t byte = static_cast<size_t>(position / 8);
    int bit = order == eo_msbfirst ? 7 - int(position % 8) : int(position % 8);
    unsigned char mask = static_cast<unsigned char>(1u << bit);
    unsigned char b = static_cast<unsigned char>(bits_[byte]);
    bits_[byte] = static_cast<char>(value ? (b | mask) : (b & ~mask));
}

void TBinaryArray::setelement(int width, int32_t element, uint32_t number, int order)
{
    if (!elementfits(width, element))
        return;
    int64_t start = int64_t(element) * width;
    for (int k = 0; k < width; ++k) {
        int64_t position = order == eo_msbfirst ? start + width - 1 - k : start + k;
        setposition(position, order, (number >> k) & 1);
    }
}

uint32_t TBinaryArray::getelement(int width, int32_t element, int order) const
{
    if (!elementfits(width, element))
        return 0;
    int64_t start = int64_t(element) * width;
    uint32_t number = 0;
    for (int k = 0; k < width; ++k) {
        int64_t position = order == eo_msbfirst ? start + width - 1 - k : start + k;
        if (getposition(position, order))
            number |= 1u << k;
    }
    return number;
}

int32_t TBinaryArray::getelementcount(int width, bool& partial) const
{
    partial = false;
    if (width < 1 || width > 30)
        return 0;
    int64_t bits = int64_t(bits_.size()) * 8;
    partial = bits % width != 0;
    return static_cast<int32_t>(bits / width);
}
