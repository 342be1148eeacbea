// TAP files written by hand from the format's layout, for tests that need a
// tape to open: each block is a two-byte little-endian length, the flag byte,
// the data and the XOR parity of flag and data; a header is flag 0 and 17
// bytes (kind, ten name bytes padded with blanks, length, two parameters).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline std::string tapblock(uint8_t flag, std::string_view data)
{
    std::string block;
    const size_t length = data.size() + 2;
    block.push_back(char(length & 0xFF));
    block.push_back(char(length >> 8));
    block.push_back(char(flag));
    block.append(data);
    uint8_t parity = flag;
    for (char c : data)
        parity ^= uint8_t(c);
    block.push_back(char(parity));
    return block;
}

// kind 0 program, 3 bytes; param1 the start (bytes) or autostart line.
inline std::string tapheader(uint8_t kind, std::string_view name, uint16_t length, uint16_t param1,
                             uint16_t param2 = 32768)
{
    std::string header;
    header.push_back(char(kind));
    std::string padded(name.substr(0, 10));
    padded.resize(10, ' ');
    header += padded;
    for (uint16_t value : {length, param1, param2}) {
        header.push_back(char(value & 0xFF));
        header.push_back(char(value >> 8));
    }
    return tapblock(0, header);
}

// A bytes header and its data block, the data at the address.
inline std::string tapcode(std::string_view name, uint16_t address, std::string_view data)
{
    return tapheader(3, name, uint16_t(data.size()), address) + tapblock(255, data);
}
