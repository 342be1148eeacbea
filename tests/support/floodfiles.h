// Small files that make many records: the floods a damaged or hostile file
// can hold, written for the tests that bound the work of reading them and
// for the benchmark that times them at full size (bench/floods.cpp).
//
// - metaflood: a meta file of count records of 35 bytes each, type 22
//   (fragment) with one data byte, numbered 0, 1, 2... or all 0 (then every
//   record joins the group of the first).
// - callflood: a TZX file of one call-sequence block (26h) of count calls,
//   or of several such blocks when count is above 65,535, then one standard
//   block: the calls are records of one group.
// - szxflood: an SZX snapshot of a 48K machine that holds count empty
//   chunks of an unknown id, each eight bytes and one record.
// - warajevoflood: a Warajevo tape of count raw blocks of one data byte,
//   twelve bytes each, chained in order and ended by the end link.
#pragma once

#include <cstdint>
#include <string>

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

inline std::string warajevoflood(uint32_t count)
{
    constexpr uint32_t header = 12, block = 12;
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
        u16(out, 1);              // one raw byte
        out.push_back(char(0xFF));  // a data block
        out.push_back(char(i & 0xFF));
    }
    u32(out, 0);
    u32(out, 0xFFFFFFFF);
    return out;
}

}  // namespace floodfiles
