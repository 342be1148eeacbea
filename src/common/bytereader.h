// A checked cursor over bytes that came from outside (a file, the clipboard,
// another program). Every read either succeeds whole or refuses and leaves the
// cursor where it was, so format code never indexes raw memory and never reads
// past the end. TByteWriter is its mirror: it refuses a value too big for its
// field instead of storing a truncated one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TByteReader {
public:
    TByteReader() = default;
    explicit TByteReader(std::string_view bytes) : data_(bytes) {}
    TByteReader(const void* data, size_t size)
        : data_(static_cast<const char*>(data), size) {}

    size_t left() const { return data_.size() - pos_; }
    size_t position() const { return pos_; }
    size_t size() const { return data_.size(); }
    bool atend() const { return pos_ >= data_.size(); }
    // Moves to an absolute position; false (and no move) past the end.
    bool seek(size_t position);
    bool skip(size_t count);

    bool u8(uint8_t& value);
    bool u16le(uint16_t& value);
    bool u16be(uint16_t& value);
    bool u24le(uint32_t& value);
    bool u32le(uint32_t& value);
    bool u32be(uint32_t& value);
    // Copies the next count bytes.
    bool bytes(size_t count, std::string& out);
    // The next count bytes without copying them.
    bool view(size_t count, std::string_view& out);
    // A child cursor over the next count bytes; this cursor moves past them.
    bool sub(size_t count, TByteReader& child);
    // Looks at a byte ahead of the position without moving; false past the end.
    bool peek(size_t offset, uint8_t& value) const;

    std::string_view rest() const { return data_.substr(pos_); }

private:
    std::string_view data_;
    size_t pos_ = 0;
};

class TByteWriter {
public:
    explicit TByteWriter(std::string& target) : out_(target) {}

    bool u8(uint64_t value);
    bool u16le(uint64_t value);
    bool u16be(uint64_t value);
    bool u24le(uint64_t value);
    bool u32le(uint64_t value);
    bool u32be(uint64_t value);
    void bytes(std::string_view data) { out_.append(data); }
    // Writes count copies of a byte.
    void fill(size_t count, char value = '\0') { out_.append(count, value); }
    // Writes data padded with fill to exactly count bytes; data longer than
    // the field is refused and nothing is written.
    bool field(std::string_view data, size_t count, char fill = ' ');
    // Writes data padded with fill (or cut) to exactly count bytes.
    void fixed(std::string_view data, size_t count, char fill = ' ');
    // Pads with value up to an absolute size; false (nothing written) when
    // the output is already longer.
    bool padto(size_t size, char value = '\0');
    size_t size() const { return out_.size(); }

private:
    std::string& out_;
};
