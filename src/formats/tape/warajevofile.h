// Warajevo tape files (the ".tap" files of the Warajevo emulator, 2.x): a
// 12-byte header naming the first and last block, then a doubly linked chain
// of blocks, each holding one tape block's data (without flag and parity)
// raw or packed with the emulator's own LZ coding, or a packed sampled tone.
// This module reads them into the block list through the tape-block core of
// the TAP module; sampled tones become direct recordings. The program writes
// no Warajevo files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TByteReader;
class TMemoryStream;
class TProgress;
class TSpectrumFile;

// Result codes; code n shows warajevoresultmessages[n].
enum Twarajevoresult : int {
    wj_ok = 0,
    wj_endoffile = 1,   // fewer bytes left than a header or raw contents need
    wj_readerror = 2,
    wj_unpackfailed = 3,  // unpacking alone; the file reader reports wj_badpacked
    wj_badheader = 4,   // the third header value is not FFFFFFFFh
    wj_badpacked = 5,   // packed contents that cannot be read or unpacked
    wj_badoffset = 6,   // a block offset outside the file
    wj_chainloop = 7,   // the chain returns to a block already read
};
extern const std::string_view warajevoresultmessages[8];

constexpr int warajevoheadersize = 12;
constexpr int warajevoblockheadersize = 11;
constexpr int warajevopackheadersize = 6;
// The sampling rates of tone samples by their index (kind byte bits 3-4).
extern const int32_t warajevosamplingrates[4];

// Reads the fixed parts at the cursor: wj_endoffile when fewer bytes are left.
Twarajevoresult readwarajevoheader(TByteReader& in, std::string& header);
Twarajevoresult readwarajevoblockheader(TByteReader& in, std::string& header);
Twarajevoresult readwarajevopackheader(TByteReader& in, std::string& header);
// The raw contents of a block: size bytes.
Twarajevoresult readwarajevoraw(TByteReader& in, size_t size, std::string& data);
// Reads packedlength bytes and unpacks them to unpackedlength bytes; the bit
// stream takes the packed bytes 0..split, the byte stream the bytes after.
// wj_endoffile when fewer bytes are left, wj_unpackfailed when they do not
// unpack to the whole length.
Twarajevoresult readwarajevopacked(TByteReader& in, size_t packedlength, size_t unpackedlength,
                       std::string& data, size_t split);
// The unpacking alone: false for a match that reaches before the first byte
// or packed bytes that end before the unpacked length is reached.
bool warajevouncompress(std::string_view packed, size_t unpackedlength, size_t split,
                        std::string& out);

// Reads a Warajevo file from the stream's start; records appended before an
// error stay. With directrecording, tone samples become TZX direct
// recordings, else tone-sample records. The progress display, when given,
// follows the bytes of the blocks read.
Twarajevoresult readwarajevofile(bool directrecording, TSpectrumFile& file, TMemoryStream& stream,
                     int64_t size, std::string_view crctext, TProgress* progress = nullptr);

class Treadertable;
// The load dispatch's row for Warajevo files (reached through ".tap").
void registerwarajevoreaders(Treadertable& table);
