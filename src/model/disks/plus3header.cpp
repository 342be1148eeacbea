/*
 * Parses a 128-byte +3DOS header's fields and sums header bytes for its checksum, directly or
 * after a record's 12-byte name.
 */
#include "model/disks/plus3header.h"

#include "common/bytereader.h"

#include <string>

bool Tplus3header::read(std::string_view bytes)
{
    TByteReader reader(bytes);
    std::string_view mark;
    uint8_t eof = 0, issue = 0, version = 0;
    // A wrong signature or 1Ah byte, or a short read, returns false.
    if (!reader.view(signature.size(), mark) || mark != signature || !reader.u8(eof) || eof != softeof ||
        !reader.u8(issue) || !reader.u8(version) || !reader.u32le(filelength) || !reader.u8(type) ||
        !reader.u16le(length) || !reader.u16le(param1) || !reader.u16le(param2))
        return false;
    // Seeking skips the unused bytes up to 127, so fewer than 128 bytes fail.
    return reader.seek(checksumoffset) && reader.u8(checksum);
}

uint8_t plus3headerchecksum(std::string_view bytes, int last)
{
    uint32_t sum = 0;
    for (int i = 0; i <= last && static_cast<size_t>(i) < bytes.size(); ++i)
        sum += static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
    return static_cast<uint8_t>(sum & 0xFF);
}

uint8_t plus3recordchecksum(std::string_view record)
{
    using R = Tplus3headerrecord;
    // A 12-byte headerless record gives 0.
    if (record.size() <= R::headeroffset)
        return 0;
    return plus3headerchecksum(record.substr(R::headeroffset), int(Tplus3header::checksumoffset) - 1);
}
