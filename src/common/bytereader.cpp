#include "common/bytereader.h"

bool TByteReader::seek(size_t position)
{
    if (position > data_.size())
        return false;
    pos_ = position;
    return true;
}

bool TByteReader::skip(size_t count)
{
    if (count > left())
        return false;
    pos_ += count;
    return true;
}

bool TByteReader::u8(uint8_t& value)
{
    if (left() < 1)
        return false;
    value = static_cast<uint8_t>(data_[pos_++]);
    return true;
}

bool TByteReader::u16le(uint16_t& value)
{
    if (left() < 2)
        return false;
    auto b = reinterpret_cast<const uint8_t*>(data_.data() + pos_);
    value = static_cast<uint16_t>(b[0] | (b[1] << 8));
    pos_ += 2;
    return true;
}

bool TByteReader::u16be(uint16_t& value)
{
    if (left() < 2)
        return false;
    auto b = reinterpret_cast<const uint8_t*>(data_.data() + pos_);
    value = static_cast<uint16_t>((b[0] << 8) | b[1]);
    pos_ += 2;
    return true;
}

bool TByteReader::u24le(uint32_t& value)
{
    if (left() < 3)
        return false;
    auto b = reinterpret_cast<const uint8_t*>(data_.data() + pos_);
    value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16);
    pos_ += 3;
    return true;
}

bool TByteReader::u32le(uint32_t& value)
{
    if (left() < 4)
        return false;
    auto b = reinterpret_cast<const uint8_t*>(data_.data() + pos_);
    value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    pos_ += 4;
    return true;
}

bool TByteReader::u32be(uint32_t& value)
{
    if (left() < 4)
        return false;
    auto b = reinterpret_cast<const uint8_t*>(data_.data() + pos_);
    value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    pos_ += 4;
    return true;
}

bool TByteReader::bytes(size_t count, std::string& out)
{
    std::string_view v;
    if (!view(count, v))
        return false;
    // A string without room takes a buffer of exactly the bytes' size.
    if (out.capacity() >= count)
        out.assign(v);
    else
        out = std::string(v);
    return true;
}

bool TByteReader::view(size_t count, std::string_view& out)
{
    if (count > left())
        return false;
    out = data_.substr(pos_, count);
    pos_ += count;
    return true;
}

bool TByteReader::sub(size_t count, TByteReader& child)
{
    std::string_view v;
    if (!view(count, v))
        return false;
    child = TByteReader(v);
    return true;
}

bool TByteReader::peek(size_t offset, uint8_t& value) const
{
    if (offset >= left())
        return false;
    value = static_cast<uint8_t>(data_[pos_ + offset]);
    return true;
}

namespace {
bool putle(std::string& out, uint64_t value, int count)
{
    if (count < 8 && (value >> (8 * count)) != 0)
        return false;
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return true;
}

bool putbe(std::string& out, uint64_t value, int count)
{
    if (count < 8 && (value >> (8 * count)) != 0)
        return false;
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return true;
}
} // namespace

bool TByteWriter::u8(uint64_t value) { return putle(out_, value, 1); }
bool TByteWriter::u16le(uint64_t value) { return putle(out_, value, 2); }
bool TByteWriter::u16be(uint64_t value) { return putbe(out_, value, 2); }
bool TByteWriter::u24le(uint64_t value) { return putle(out_, value, 3); }
bool TByteWriter::u32le(uint64_t value) { return putle(out_, value, 4); }
bool TByteWriter::u32be(uint64_t value) { return putbe(out_, value, 4); }

bool TByteWriter::field(std::string_view data, size_t count, char fill)
{
    if (data.size() > count)
        return false;
    out_.append(data);
    out_.append(count - data.size(), fill);
    return true;
}

void TByteWriter::fixed(std::string_view data, size_t count, char fill)
{
    field(data.substr(0, count), count, fill);
}

bool TByteWriter::padto(size_t size, char value)
{
    if (out_.size() > size)
        return false;
    out_.append(size - out_.size(), value);
    return true;
}
