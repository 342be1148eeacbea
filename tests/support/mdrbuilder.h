// Microdrive cartridge images built from the sector layout (header, record
// descriptor, data, each with its checksum), for tests that need a
// cartridge, whole or damaged.
#pragma once

#include "formats/tape/mdrfile.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace mdrbuilder {

constexpr uint8_t eofbit = 0x02, notprint = 0x04;

struct Tsector {
    int position;           // 1..254
    std::string filename;   // padded to 10
    uint8_t record;
    uint8_t flags;
    std::string data;       // padded to 512
    int length = -1;        // the record length stored: data size unless given
    uint8_t headerflag = 1;
    bool badheader = false, badrecord = false, baddata = false;
};

inline uint8_t sum(const std::string& bytes)
{
    unsigned s = 0;
    for (char c : bytes)
        s = (s + uint8_t(c)) % 255;
    return uint8_t(s);
}

inline std::string padded(std::string text, size_t size, char fill = ' ')
{
    text.resize(size, fill);
    return text;
}

inline std::string mdrbyte(unsigned v) { return std::string(1, char(v & 0xFF)); }
inline std::string mdrle16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

inline std::string image(const std::vector<Tsector>& sectors, bool writeprotected = false,
                         const std::string& cartridge = "Cartridge")
{
    std::string bytes(size_t(mdrimagesize), '\0');
    bytes.back() = char(writeprotected ? 1 : 0);
    for (const Tsector& s : sectors) {
        const std::string header = mdrbyte(s.headerflag) + mdrbyte(unsigned(255 - s.position)) +
                                   std::string(2, '\0') + padded(cartridge, 10);
        const unsigned length = s.length >= 0 ? unsigned(s.length) : unsigned(s.data.size());
        const std::string record =
            mdrbyte(s.flags) + mdrbyte(s.record) + mdrle16(length) + padded(s.filename, 10);
        const std::string data = padded(s.data, 512, '\0');
        const std::string sector = header + mdrbyte(sum(header) + s.badheader) + record +
                                   mdrbyte(sum(record) + s.badrecord) + data +
                                   mdrbyte(sum(data) + s.baddata);
        bytes.replace(size_t(s.position - 1) * mdrsectorsize, mdrsectorsize, sector);
    }
    return bytes;
}

// The 9 bytes in front of a file: type, length, start, program length or
// variable name, autostart line.
inline std::string fileheader(uint8_t type, unsigned length, unsigned start, unsigned param,
                              unsigned line = 0xFFFF)
{
    return mdrbyte(type) + mdrle16(length) + mdrle16(start) + mdrle16(param) + mdrle16(line);
}

// A file's sectors: its header and body cut into records of 512 bytes.
inline std::vector<Tsector> file(const std::string& name, const std::string& contents, int firstposition,
                                 bool print = false)
{
    std::vector<Tsector> sectors;
    const size_t count = std::max<size_t>(1, (contents.size() + 511) / 512);
    for (size_t r = 0; r < count; ++r) {
        const uint8_t flags = uint8_t((print ? 0 : notprint) | (r + 1 == count ? eofbit : 0));
        sectors.push_back({firstposition + int(r), name, uint8_t(r), flags, contents.substr(r * 512, 512)});
    }
    return sectors;
}

inline std::vector<Tsector> join(std::initializer_list<std::vector<Tsector>> parts)
{
    std::vector<Tsector> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace mdrbuilder
