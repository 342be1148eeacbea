// The +3DOS file header (the PLUS3DOS header of the +3 manual, chapter 8,
// part 27): the 128 bytes +3DOS puts in front of a file on disk, and the
// header record that carries it in a document, the file's 8.3 name in front
// of it. The DSK reader and writer and the document's header builders all
// lay these bytes out by this one definition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The 128-byte header as stored on disk: "PLUS3DOS", 1Ah, issue, version,
// the whole file's length (this header included), the +3 BASIC header (type,
// length, two parameters), zeros, and the sum of the 127 bytes before the
// checksum.
struct Tplus3header {
    static constexpr std::string_view signature = "PLUS3DOS";
    static constexpr uint8_t softeof = 0x1A;  // follows the signature
    static constexpr size_t signatureoffset = 0;
    static constexpr size_t eofoffset = 8;
    static constexpr size_t issueoffset = 9;
    static constexpr size_t versionoffset = 10;
    static constexpr size_t filelengthoffset = 11;  // 32 bits: the whole file, this header included
    static constexpr size_t typeoffset = 15;        // the BASIC header's type
    static constexpr size_t lengthoffset = 16;
    static constexpr size_t param1offset = 18;
    static constexpr size_t param2offset = 20;
    static constexpr size_t checksumoffset = 127;
    static constexpr size_t size = 128;

    uint32_t filelength = 0;
    uint8_t type = 0;
    uint16_t length = 0;
    uint16_t param1 = 0;
    uint16_t param2 = 0;
    uint8_t checksum = 0;

    // false unless the bytes start with the signature and hold all 128 bytes.
    bool read(std::string_view bytes);
};

// A +3DOS header record: the dotted 8.3 name ("NAME    .EXT"), then the
// 128-byte header; a headerless file's record is the dotted name alone.
struct Tplus3headerrecord {
    static constexpr size_t dottednamesize = 12;
    static constexpr size_t headeroffset = dottednamesize;
    static constexpr size_t signatureoffset = headeroffset + Tplus3header::signatureoffset;
    static constexpr size_t eofoffset = headeroffset + Tplus3header::eofoffset;
    static constexpr size_t issueoffset = headeroffset + Tplus3header::issueoffset;
    static constexpr size_t versionoffset = headeroffset + Tplus3header::versionoffset;
    static constexpr size_t filesizeoffset = headeroffset + Tplus3header::filelengthoffset;
    static constexpr size_t typeoffset = headeroffset + Tplus3header::typeoffset;
    static constexpr size_t lengthoffset = headeroffset + Tplus3header::lengthoffset;
    static constexpr size_t param1offset = headeroffset + Tplus3header::param1offset;
    static constexpr size_t param2offset = headeroffset + Tplus3header::param2offset;
    static constexpr size_t checksumoffset = headeroffset + Tplus3header::checksumoffset;
    static constexpr size_t size = headeroffset + Tplus3header::size;
    static constexpr size_t headerlessize = dottednamesize;
};

// The sum of bytes 0..last modulo 256 (a header's checksum: last 126).
uint8_t plus3headerchecksum(std::string_view bytes, int last);
// The checksum of the header inside a header record (the sum of its bytes
// before the checksum); 0 for a record too short to hold a header.
uint8_t plus3recordchecksum(std::string_view record);
