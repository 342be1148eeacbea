// Small files that make many records: the floods a damaged or hostile file
// can hold, written for the tests that bound the work of reading them and
// for the benchmark that times them at full size (bench/floods.cpp).
//
// - metaflood: a meta file of count records of 35 bytes each, type 22
//   (fragment) with one data byte, numbered 0, 1, 2... or all 0 (then every
//   record joins the group of the first).
// - clipboardflood: the block clipboard's bytes of a metaflood of count
//   numbered records.
// - metablockflood: a meta file of one meta block (159, named "m") that
//   holds a metaflood of count numbered records: one record as it is read,
//   count records once it is exploded.
// - callflood: a TZX file of one call-sequence block (26h) of count calls,
//   or of several such blocks when count is above 65,535, then one standard
//   block: the calls are records of one group.
// - szxflood: an SZX snapshot of a 48K machine that holds count empty
//   chunks of an unknown id, each eight bytes and one record.
// - warajevoflood: a Warajevo tape of count raw blocks of one data byte,
//   twelve bytes each, chained in order and ended by the end link.
// - pzxpauseflood: a PZX file of count pause chunks of a millisecond,
//   twelve bytes each, after its header chunk.
//
// Floods of packed records, each small in the file and big unpacked:
// - szxrampflood: an SZX snapshot of a 128K machine that holds count
//   compressed RAM pages of zeros (about 50 bytes each), the eight pages
//   over and over.
// - szxdockflood: an SZX snapshot of a TC2068 that holds count compressed
//   DOCK banks of 1 MiB of zeros (about 1 KB each).
// - warajevopackedflood: a Warajevo tape of count packed data blocks of
//   65,535 bytes each (670 bytes each in the file).
// - tzxcswflood: a TZX file of count CSW recordings (18h), each of 1 MiB
//   of Z-RLE pulses (about 1 KB each).
//
// BASIC text files of lines, about size bytes each (whole lines):
// - baslinesflood: line 10 and then statement lines without a number, each
//   going on with line 10 (33 bytes a line).
// - basremflood: "1 REM" lines, each the same line number.
// - baslabelsflood: label definitions, every one of another name (11 bytes
//   a line).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace floodfiles {

inline void u16(std::string& out, uint32_t value)
{
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8 & 0xFF));
}

inline void u32(std::string& out, uint32_t value)
{
    u16(out, value & 0xFFFF);
    u16(out, value >> 16);
}

inline std::string zlibpacked(std::string_view data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              uLong(data.size()), 9);
    out.resize(size);
    return out;
}

inline std::string metaflood(uint32_t count, bool numbered)
{
    std::string out = "Vorrekhaus Meta File\x1A";
    u32(out, 104);
    out.append(16, '\0');
    out.reserve(out.size() + size_t(count) * 35);
    for (uint32_t i = 0; i < count; ++i) {
        u16(out, 22);           // fragment block
        u32(out, 1);            // data length
        u32(out, 0xFFFFFFFF);   // no pause
        u32(out, 0);            // no parameter text
        u32(out, numbered ? i : 0);
        out.append(16, '\0');   // no extra text, then the zero field
        out.push_back(char(i & 0xFF));
    }
    return out;
}

// The block clipboard's bytes of a metaflood of count numbered records: the
// size of the meta file, then the meta file.
inline std::string clipboardflood(uint32_t count)
{
    const std::string meta = metaflood(count, true);
    std::string out;
    u32(out, uint32_t(meta.size()));
    return out + meta;
}

inline std::string metablockflood(uint32_t count)
{
    const std::string inner = metaflood(count, true);
    std::string out = "Vorrekhaus Meta File\x1A";
    u32(out, 104);
    out.append(16, '\0');
    u16(out, 159);                    // meta block
    u32(out, uint32_t(inner.size()));
    u32(out, 0xFFFFFFFF);             // no pause
    u32(out, 1);                      // the parameter text "m"
    u32(out, 0);
    out.append(16, '\0');             // no extra text, then the zero field
    out.push_back('m');
    return out + inner;
}

inline std::string callflood(uint32_t count)
{
    std::string out = "ZXTape!\x1A";
    out.push_back(1);
    out.push_back(20);
    while (count > 0) {
        const uint32_t calls = count > 0xFFFF ? 0xFFFF : count;
        out.push_back(0x26);
        u16(out, calls);
        for (uint32_t i = 0; i < calls; ++i)
            u16(out, 1);  // the block after the sequence
        count -= calls;
    }
    // A standard-speed data block: flag, three bytes and the parity.
    out.push_back(0x10);
    u16(out, 1000);
    u16(out, 5);
    const std::string block("\xFF\x3E\x01\xC9", 4);
    out += block;
    char parity = 0;
    for (char c : block)
        parity = char(parity ^ c);
    out.push_back(parity);
    return out;
}

inline std::string szxflood(uint32_t count)
{
    std::string out("ZXST\x01\x04\x01\x00", 8);  // version 1.4, a 48K machine
    out.reserve(out.size() + size_t(count) * 8);
    for (uint32_t i = 0; i < count; ++i) {
        out += "XYZW";
        u32(out, 0);
    }
    return out;
}

// A Warajevo tape of count blocks chained in order and ended by the end
// link: each block its two links, then what body (the index, the output)
// writes, always bodysize bytes.
template <typename Body>
std::string warajevochain(uint32_t count, uint32_t bodysize, Body body)
{
    constexpr uint32_t header = 12;
    const uint32_t block = 8 + bodysize;
    const uint32_t end = header + count * block;  // the end link
    std::string out;
    out.reserve(size_t(end) + 8);
    u32(out, count > 0 ? header : end);
    u32(out, count > 0 ? end - block : end);
    u32(out, 0xFFFFFFFF);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = header + i * block;
        u32(out, i > 0 ? offset - block : 0);
        u32(out, offset + block);
        body(i, out);
    }
    u32(out, 0);
    u32(out, 0xFFFFFFFF);
    return out;
}

inline std::string warajevoflood(uint32_t count)
{
    return warajevochain(count, 4, [](uint32_t i, std::string& out) {
        u16(out, 1);                // one raw byte
        out.push_back(char(0xFF));  // a data block
        out.push_back(char(i & 0xFF));
    });
}

inline std::string szxchunks(uint8_t machine, std::string_view id, std::string_view fixed, std::string_view packed,
                             uint32_t count, int pages)
{
    std::string out("ZXST\x01\x04", 6);
    out.push_back(char(machine));
    out.push_back(0);
    out.reserve(out.size() + size_t(count) * (8 + fixed.size() + 1 + packed.size()));
    for (uint32_t i = 0; i < count; ++i) {
        out += id;
        u32(out, uint32_t(fixed.size() + 1 + packed.size()));
        out += fixed;
        out.push_back(char(i % uint32_t(pages)));  // the page number
        out += packed;
    }
    return out;
}

inline std::string szxrampflood(uint32_t count)
{
    static const std::string page = zlibpacked(std::string(16384, '\0'));
    return szxchunks(2, "RAMP", std::string_view("\x01\x00", 2), page, count, 8);
}

inline std::string szxdockflood(uint32_t count)
{
    static const std::string bank = zlibpacked(std::string(size_t(1) << 20, '\0'));
    return szxchunks(9, "DOCK", std::string_view("\x01\x00", 2), bank, count, 256);
}

// Warajevo's packing of 65,535 bytes of one value: a literal, then copies of
// the byte before (offset 2) of 265 bytes and one of the rest. Control bits
// (a byte stream of their own, up to split) and bytes (after it) apart.
inline std::string warajevopackedrun(uint16_t& split)
{
    std::string bits, bytes;
    int used = 8;
    auto bit = [&](int value) {
        if (used == 8) {
            bits.push_back(0);
            used = 0;
        }
        if (value)
            bits.back() = char(uint8_t(bits.back()) | 0x80 >> used);
        ++used;
    };
    bit(0);  // a literal
    bytes.push_back(char(0xE5));
    for (uint32_t left = 65535 - 1; left > 0;) {
        const uint32_t length = left > 265 ? 265 : left;
        bit(1), bit(0), bit(1), bit(1);  // a length byte follows
        bytes.push_back(char(length - 10));
        bytes.push_back(2);  // the offset's low byte
        bit(1);              // and no high byte
        left -= length;
    }
    split = uint16_t(bits.size() - 1);
    return bits + bytes;
}

inline std::string warajevopackedflood(uint32_t count)
{
    static uint16_t split = 0;
    static const std::string packed = warajevopackedrun(split);
    return warajevochain(count, uint32_t(3 + 6 + packed.size()), [](uint32_t, std::string& out) {
        u16(out, 0xFFFF);           // a packed block
        out.push_back(char(0xFF));  // of data
        u16(out, 65535);            // unpacked length
        u16(out, uint32_t(packed.size()));
        u16(out, split);
        out += packed;
    });
}

inline std::string pzxpauseflood(uint32_t count)
{
    std::string out = "PZXT";
    u32(out, 2);
    u16(out, 1);  // version 1.0
    out.reserve(out.size() + size_t(count) * 12);
    for (uint32_t i = 0; i < count; ++i) {
        out += "PAUS";
        u32(out, 4);
        u32(out, 3500);
    }
    return out;
}

inline std::string tzxcswflood(uint32_t count)
{
    constexpr uint32_t pulses = 1 << 20;
    static const std::string packed = zlibpacked(std::string(pulses, '\x10'));
    std::string out = "ZXTape!\x1A";
    out.push_back(1);
    out.push_back(20);
    out.reserve(out.size() + size_t(count) * (15 + packed.size()));
    for (uint32_t i = 0; i < count; ++i) {
        out.push_back(0x18);
        u32(out, uint32_t(10 + packed.size()));
        u16(out, 0);                     // no pause
        u16(out, 44100 & 0xFFFF);        // the rate, 24 bits
        out.push_back(char(44100 >> 16));
        out.push_back(2);                // Z-RLE
        u32(out, pulses);
        out += packed;
    }
    return out;
}

// Lines made by line(i, out) up to size bytes.
template <typename Line>
std::string textlines(size_t size, Line line)
{
    std::string out;
    out.reserve(size + 64);
    for (uint32_t i = 0; out.size() < size; ++i)
        line(i, out);
    return out;
}

inline std::string baslinesflood(size_t size)
{
    return textlines(size, [](uint32_t i, std::string& text) {
        text += i == 0 ? "10 REM the lines below go on with this one\r\n" : "PRINT \"twenty-nine characters!\"\r\n";
    });
}

inline std::string basremflood(size_t size)
{
    return textlines(size, [](uint32_t, std::string& text) { text += "1 REM\n"; });
}

inline std::string baslabelsflood(size_t size)
{
    return textlines(size, [](uint32_t i, std::string& text) {
        char name[16];
        const int length = std::snprintf(name, sizeof name, "@L%08u\n", i % 100000000u);
        text.append(name, size_t(length));
    });
}

}  // namespace floodfiles
