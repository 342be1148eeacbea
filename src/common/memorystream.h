// The one stream type of the program: a growable byte buffer with a position.
// Every reader and writer of a Spectrum file takes one of these; files are read
// into it whole and written from it whole (see savetofile for the safe write).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

    // Reads up to count bytes at the position; answers how many were read.
    size_t read(void* buffer, size_t count);
    // Writes count bytes at the position, growing the stream where needed.
    void write(const void* buffer, size_t count);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }

    size_t size() const { return data_.size(); }
    size_t position() const { return pos_; }
    // Moves the position; a position past the end is clamped to the end.
    void seek(size_t position) { pos_ = position > data_.size() ? data_.size() : position; }
    size_t left() const { return data_.size() - pos_; }
    // Cuts or extends (with zeros) the stream to the given size.
    void setsize(size_t size);
    void truncate() { setsize(pos_); }
    void clear() { data_.clear(); pos_ = 0; }

    const std::string& bytes() const { return data_; }
    std::string& bytes() { return data_; }
    std::string_view remaining() const { return std::string_view(data_).substr(pos_); }

    // Reads a whole file; false when it cannot be read. The position is 0 after.
    bool loadfromfile(const std::string& filename);
    // Writes the whole stream to a temporary file beside the target and renames
    // it over the target, so a failed save leaves the old file as it was.
    bool savetofile(const std::string& filename) const;

private:
    std::string data_;
    size_t pos_ = 0;
};

// Reads a whole regular file into bytes; false (and empty bytes) when it
// cannot, or when the name is a folder, a pipe or a device.
bool readwholefile(const std::string& filename, std::string& bytes);
// Writes bytes through a temporary file renamed over the target (over the
// file a symbolic link points to, when the name is one).
bool writewholefile(const std::string& filename, std::string_view bytes);
