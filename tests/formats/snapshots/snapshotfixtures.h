// Whole snapshot files built from their formats' layouts, for the snapshot
// tests, the fuzz seed generator and the benchmarks: a Z80 file of any
// version, SZX chunks, SLT tables and the small fixed-layout formats, all
// from a register set and known page contents.
#pragma once

#include "model/spectrumfile.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace snapshotfixtures {

inline std::string le16(uint32_t v)
{
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}

inline std::string be16(uint32_t v)
{
    return {char((v >> 8) & 0xFF), char(v & 0xFF)};
}

inline std::string le32(uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

inline std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += char(v);
    return out;
}

// Writes a little-endian value into a fixed record.
inline void put16(std::string& record, size_t at, uint32_t v)
{
    record[at] = char(v & 0xFF);
    record[at + 1] = char((v >> 8) & 0xFF);
}

// 16K that tell their page apart: a run of the page number (so that run
// coding has something to do), then a pattern seeded by the page.
inline std::string knownpage(int page)
{
    std::string data(16384, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = i < 700 ? char(page) : char((i * 7 + size_t(page) * 31 + (i >> 8)) & 0xFF);
    // A few ED bytes, alone and in pairs, for the Z80 coding's special cases.
    data[800] = char(0xED);
    data[900] = char(0xED);
    data[901] = char(0xED);
    return data;
}

inline std::string known48k()
{
    return knownpage(5) + knownpage(2) + knownpage(0);
}

inline Tsnapshotregisters knownregisters()
{
    Tsnapshotregisters r;
    r.a = 0x12, r.f = 0x34, r.bc = 0x5678, r.de = 0x9ABC, r.hl = 0xDEF0;
    r.a_ = 0x21, r.f_ = 0x43, r.bc_ = 0x8765, r.de_ = 0xCBA9, r.hl_ = 0x0FED;
    r.ix = 0x1357, r.iy = 0x2468, r.sp = 0xF000, r.pc = 0x8123;
    r.i = 0x3F, r.r = 0x55, r.im = 1, r.iff1 = 1, r.iff2 = 1;
    return r;
}

inline std::string zlibcompress(std::string_view data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             uLong(data.size()));
    out.resize(size);
    return out;
}

// 80 MB of zeros in about 80 KB of zlib data: past every inflate cap.
inline const std::string& inflatebomb()
{
    static const std::string bomb = zlibcompress(std::string(size_t(80) << 20, '\0'));
    return bomb;
}

// ---------------------------------------------------------------- Z80

// The published Z80 coding: runs of five or more equal bytes (two or more
// EDs) become ED ED n b, and a byte right after a single ED is never the
// start of a run.
inline std::string z80compress(std::string_view data)
{
    std::string out;
    bool afterED = false;  // the last byte written was a single ED
    size_t i = 0;
    while (i < data.size()) {
        const uint8_t b = uint8_t(data[i]);
        size_t run = 1;
        while (i + run < data.size() && uint8_t(data[i + run]) == b && run < 255)
            ++run;
        if (!afterED && (run >= 5 || (b == 0xED && run >= 2))) {
            out += bytes({0xED, 0xED, int(run), b});
            i += run;
            afterED = false;
        } else {
            out += char(b);
            ++i;
            afterED = b == 0xED && !afterED;
        }
    }
    return out;
}

inline std::string z80endmarker()
{
    return bytes({0x00, 0xED, 0xED, 0x00});
}

// The 30-byte header; pc 0 marks versions 2 and 3.
inline std::string z80header(const Tsnapshotregisters& r, int border, bool compressed, int pc)
{
    std::string h(30, '\0');
    h[0] = char(r.a), h[1] = char(r.f);
    put16(h, 2, uint32_t(r.bc)), put16(h, 4, uint32_t(r.hl)), put16(h, 6, uint32_t(pc)), put16(h, 8, uint32_t(r.sp));
    h[10] = char(r.i), h[11] = char(r.r & 0x7F);
    h[12] = char(((r.r >> 7) & 1) | ((border & 7) << 1) | (compressed ? 0x20 : 0));
    put16(h, 13, uint32_t(r.de)), put16(h, 15, uint32_t(r.bc_)), put16(h, 17, uint32_t(r.de_)),
        put16(h, 19, uint32_t(r.hl_));
    h[21] = char(r.a_), h[22] = char(r.f_);
    put16(h, 23, uint32_t(r.iy)), put16(h, 25, uint32_t(r.ix));
    h[27] = char(r.iff1), h[28] = char(r.iff2), h[29] = char(r.im & 3);
    return h;
}

inline std::string z80v1(const Tsnapshotregisters& r, int border, std::string_view memory, bool compressed)
{
    std::string file = z80header(r, border, compressed, r.pc);
    file += compressed ? z80compress(memory) + z80endmarker() : std::string(memory);
    return file;
}

// A version 2 (23-byte) or 3 (54 or 55-byte) extra header after the common one.
inline std::string z80v23header(const Tsnapshotregisters& r, int border, int extralength, int hardware,
                                int port7ffd, int port1ffd = 0)
{
    std::string file = z80header(r, border, false, 0);
    std::string extra(size_t(extralength), '\0');
    put16(extra, 0, uint32_t(r.pc));
    extra[2] = char(hardware);
    extra[3] = char(port7ffd);
    if (extralength == 55)
        extra[54] = char(port1ffd);
    return file + le16(uint32_t(extralength)) + extra;
}

// One page: coded (when that is shorter) or stored with length FFFFh.
inline std::string z80page(int number, std::string_view data, bool compressed)
{
    if (!compressed)
        return le16(0xFFFF) + char(number) + std::string(data);
    const std::string coded = z80compress(data);
    return le16(uint32_t(coded.size())) + char(number) + coded;
}

// ---------------------------------------------------------------- SZX

inline std::string szxheader(int machine, int major = 1, int minor = 4)
{
    return "ZXST" + bytes({major, minor, machine, 0});
}

inline std::string szxchunk(std::string_view id, std::string_view payload)
{
    std::string chunk(id);
    chunk.resize(4, '\0');
    return chunk + le32(uint32_t(payload.size())) + std::string(payload);
}

inline std::string szxcreator(std::string_view name, int major, int minor, std::string_view custom = {})
{
    std::string payload(name);
    payload.resize(32, '\0');
    return szxchunk("CRTR", payload + le16(uint32_t(major)) + le16(uint32_t(minor)) + std::string(custom));
}

inline std::string szxregisters(const Tsnapshotregisters& r, uint32_t cycles = 0, int flags = 0, int hidden = 0)
{
    std::string p;
    p += char(r.f), p += char(r.a);
    p += le16(uint32_t(r.bc)) + le16(uint32_t(r.de)) + le16(uint32_t(r.hl));
    p += char(r.f_), p += char(r.a_);
    p += le16(uint32_t(r.bc_)) + le16(uint32_t(r.de_)) + le16(uint32_t(r.hl_));
    p += le16(uint32_t(r.ix)) + le16(uint32_t(r.iy)) + le16(uint32_t(r.sp)) + le16(uint32_t(r.pc));
    p += bytes({r.i, r.r, r.iff1, r.iff2, r.im});
    p += le32(cycles) + bytes({0, flags, hidden, 0});
    return szxchunk("Z80R", p);
}

inline std::string szxspecregs(int border, int port7ffd, int port1ffd, int portfe)
{
    return szxchunk("SPCR", bytes({border, port7ffd, port1ffd, portfe, 0, 0, 0, 0}));
}

inline std::string szxrampage(int page, std::string_view data, bool compressed)
{
    const std::string stored = compressed ? zlibcompress(data) : std::string(data);
    return szxchunk("RAMP", le16(compressed ? 1 : 0) + char(page) + stored);
}

// ---------------------------------------------------------------- SLT

// The table after a snapshot: signature, entries, end entry, then the data.
struct Tsltentry {
    int type;
    int level;
    std::string data;  // stored as it stands (coded or not)
};

inline std::string slttable(std::initializer_list<Tsltentry> entries)
{
    std::string out("\0\0\0SLT", 6);
    std::string data;
    for (const Tsltentry& e : entries) {
        out += le16(uint32_t(e.type)) + le16(uint32_t(e.level)) + le32(uint32_t(e.data.size()));
        data += e.data;
    }
    out += std::string(8, '\0');
    return out + data;
}

}  // namespace snapshotfixtures

// ---------------------------------------------------------------- looking at what was read

namespace snapshotfixtures {

inline std::vector<int> blocktypesof(const TSpectrumFile& file)
{
    std::vector<int> types;
    for (int i = 0; i < file.getblockcount(); ++i)
        types.push_back(file.getblocktype(i));
    return types;
}

inline int countof(const TSpectrumFile& file, int type)
{
    int n = 0;
    for (int i = 0; i < file.getblockcount(); ++i)
        n += file.getblocktype(i) == type;
    return n;
}

// The info text of the first record of the type; empty when there is none.
inline std::string infoof(const TSpectrumFile& file, int type)
{
    const int index = file.findblocktype(type, true);
    return index < 0 ? std::string() : file.getblockinfo(index);
}

// The data of RAM page n, or empty.
inline std::string pageof(const TSpectrumFile& file, int page)
{
    int index;
    return file.findrampage(page, index) ? file.getblockdatastring(index) : std::string();
}

// The value of szxswitch, z80switch and the other label/value records with
// the label, or "(none)".
inline std::string switchvalue(const TSpectrumFile& file, int type, std::string_view label)
{
    for (int i = 0; i < file.getblockcount(); ++i) {
        std::string params;
        if (file.getblocktype(i) == type && file.getparams(i, params)) {
            const size_t separator = params.find(templatevalueseparator);
            if (params.substr(0, separator) == label)
                return separator == std::string::npos ? std::string() : params.substr(separator + 1);
        }
    }
    return "(none)";
}

}  // namespace snapshotfixtures

// ---------------------------------------------------------------- SNA

namespace snapshotfixtures {

// The 27-byte header as the format document lays it out.
inline std::string snaheader(const Tsnapshotregisters& r, int sp, int border)
{
    std::string h;
    h += char(r.i);
    h += le16(uint32_t(r.hl_)) + le16(uint32_t(r.de_)) + le16(uint32_t(r.bc_));
    h += char(r.f_), h += char(r.a_);
    h += le16(uint32_t(r.hl)) + le16(uint32_t(r.de)) + le16(uint32_t(r.bc)) + le16(uint32_t(r.iy)) +
         le16(uint32_t(r.ix));
    h += char((r.iff2 ? 4 : 0) | (r.iff1 ? 1 : 0));
    h += char(r.r), h += char(r.f), h += char(r.a);
    h += le16(uint32_t(sp));
    h += char(r.im), h += char(border);
    return h;
}

// A 48K file: PC pushed below SP into the memory.
inline std::string sna48k(const Tsnapshotregisters& r, int border, std::string memory)
{
    const int sp = (r.sp - 2) & 0xFFFF;
    memory[size_t(sp - 16384)] = char(r.pc & 0xFF);
    memory[size_t(sp - 16384 + 1)] = char(r.pc >> 8);
    return snaheader(r, sp, border) + memory;
}

// A 128K file of known pages: banks 5, 2 and the paged one, the extension,
// the rest in ascending order.
inline std::string sna128k(const Tsnapshotregisters& r, int border, int port7ffd, bool trdos)
{
    const int paged = port7ffd & 7;
    std::string file = snaheader(r, r.sp, border) + knownpage(5) + knownpage(2) + knownpage(paged);
    file += le16(uint32_t(r.pc)) + char(port7ffd) + char(trdos ? 1 : 0);
    for (int bank = 0; bank < 8; ++bank)
        if (bank != 2 && bank != 5 && bank != paged)
            file += knownpage(bank);
    return file;
}

}  // namespace snapshotfixtures

// ---------------------------------------------------------------- older formats

namespace snapshotfixtures {

inline std::string rawfile(int savetype, std::string_view code, int start)
{
    return char(savetype) + le16(uint32_t(code.size())) + le16(uint32_t(start)) + std::string(4, '\0') +
           std::string(code);
}

// R, F, A and PC go on the stack above the header's SP, which is SP - 6.
inline std::string prgfile(const Tsnapshotregisters& r, std::string memory)
{
    std::string h(256, '\0');
    const int sp = r.sp - 6;
    put16(h, 220, uint32_t(r.iy)), put16(h, 222, uint32_t(r.ix));
    put16(h, 224, uint32_t(r.de_)), put16(h, 226, uint32_t(r.bc_)), put16(h, 228, uint32_t(r.hl_));
    h[230] = char(r.f_), h[231] = char(r.a_);
    put16(h, 232, uint32_t(r.de)), put16(h, 234, uint32_t(r.bc)), put16(h, 236, uint32_t(r.hl));
    h[238] = char(r.iff2 & 1), h[239] = char(r.i);
    put16(h, 240, uint32_t(sp));
    if (sp >= 16384 && sp + 6 <= 65536) {  // a stack outside RAM holds nothing
        const size_t top = size_t(sp - 16384);
        memory[top + 1] = char(r.r), memory[top + 2] = char(r.f), memory[top + 3] = char(r.a);
        put16(memory, top + 4, uint32_t(r.pc));
    }
    return h + memory;
}

inline void putbe16(std::string& record, size_t at, uint32_t v)
{
    record[at] = char((v >> 8) & 0xFF);
    record[at + 1] = char(v & 0xFF);
}

// 49284 bytes of memory from 3F7Ch, then the KGB (202) or WinSpecEm (194) block.
inline std::string zxfile(const Tsnapshotregisters& r, std::string_view memory, bool kgb, int soundmode, int imcode)
{
    std::string b(kgb ? 202 : 194, '\0');
    b[142] = char(r.iff1), b[145] = 1;
    putbe16(b, 150, uint32_t(r.bc)), putbe16(b, 152, uint32_t(r.bc_)), putbe16(b, 154, uint32_t(r.de));
    putbe16(b, 156, uint32_t(r.de_)), putbe16(b, 158, uint32_t(r.hl)), putbe16(b, 160, uint32_t(r.hl_));
    putbe16(b, 162, uint32_t(r.ix)), putbe16(b, 164, uint32_t(r.iy));
    b[166] = char(r.i), b[167] = char(r.r), b[171] = char(r.a_), b[173] = char(r.a), b[175] = char(r.f_),
    b[177] = char(r.f);
    putbe16(b, 180, uint32_t(r.pc)), putbe16(b, 184, uint32_t(r.sp));
    putbe16(b, 186, uint32_t(soundmode)), putbe16(b, 188, 1), putbe16(b, 190, uint32_t(imcode));
    return std::string(memory) + b;
}

inline std::string spfile(const Tsnapshotregisters& r, std::string_view memory, int start, int border, int flags)
{
    std::string h(38, '\0');
    h[0] = 'S', h[1] = 'P';
    put16(h, 2, uint32_t(memory.size())), put16(h, 4, uint32_t(start));
    put16(h, 6, uint32_t(r.bc)), put16(h, 8, uint32_t(r.de)), put16(h, 10, uint32_t(r.hl));
    h[12] = char(r.f), h[13] = char(r.a);
    put16(h, 14, uint32_t(r.ix)), put16(h, 16, uint32_t(r.iy));
    put16(h, 18, uint32_t(r.bc_)), put16(h, 20, uint32_t(r.de_)), put16(h, 22, uint32_t(r.hl_));
    h[24] = char(r.f_), h[25] = char(r.a_), h[26] = char(r.r), h[27] = char(r.i);
    put16(h, 28, uint32_t(r.sp)), put16(h, 30, uint32_t(r.pc));
    h[34] = char(border);
    put16(h, 36, uint32_t(flags));
    return h + std::string(memory);
}

// The SNX coding: short repeats F0h..FFh, long repeats and literal stretches
// with a big-endian count, short literals E0h..EFh.
inline std::string snxcompress(std::string_view data)
{
    std::string out, literal;
    auto flush = [&]() {
        while (!literal.empty()) {
            const size_t n = std::min<size_t>(literal.size(), literal.size() > 16 ? 0xDFFF : 16);
            if (n <= 16)
                out += char(0xE0 + n - 1);
            else
                out += be16(uint32_t(n)) + char(0);
            out += literal.substr(0, n);
            literal.erase(0, n);
        }
    };
    size_t i = 0;
    while (i < data.size()) {
        size_t run = 1;
        while (i + run < data.size() && data[i + run] == data[i] && run < 0xDFFF)
            ++run;
        if (run >= 3) {
            flush();
            if (run <= 16)
                out += char(0xF0 + run - 1);
            else
                out += be16(uint32_t(run)) + char(0xFF);
            out += data[i];
            i += run;
        } else {
            literal += data[i++];
        }
    }
    flush();
    return out;
}

// PC pushed below the stack pointer, which the header holds as SP - 2.
inline std::string snxfile(const Tsnapshotregisters& r, int border, std::string memory)
{
    const int sp = (r.sp - 2) & 0xFFFF;
    if (sp >= 16384 && sp <= 65534)
        put16(memory, size_t(sp - 16384), uint32_t(r.pc));
    std::string sna = snaheader(r, sp, border);
    return "XSNA" + std::string(2, '\0') + sna + std::string(10, '\0') + snxcompress(memory);
}

inline std::string semfile(const Tsnapshotregisters& r, std::string_view memory, int pokeaddress, int pokevalue,
                           int speed)
{
    std::string file = std::string("\x05SPEC1", 6) + std::string(memory);
    for (uint32_t v : {uint32_t((r.a << 8) | r.f), uint32_t(r.bc), uint32_t(r.de), uint32_t(r.hl),
                       uint32_t((r.a_ << 8) | r.f_), uint32_t(r.bc_), uint32_t(r.de_), uint32_t(r.hl_),
                       uint32_t(r.pc), uint32_t(r.sp), uint32_t(r.ix), uint32_t(r.iy), uint32_t(r.i), uint32_t(r.r),
                       uint32_t(r.iff1), uint32_t(r.iff2), uint32_t(r.im)})
        file += le16(v);
    file += le16(uint32_t(pokeaddress)) + le16(uint32_t(pokevalue));
    if (speed >= 0)
        file += le16(uint32_t(speed));
    return file;
}

inline std::string sitfile(const Tsnapshotregisters& r, int border, std::string_view memory64)
{
    std::string h(28, '\0');
    put16(h, 0, uint32_t(r.bc)), put16(h, 2, uint32_t(r.de)), put16(h, 4, uint32_t(r.hl));
    h[6] = char(r.f), h[7] = char(r.a);
    put16(h, 8, uint32_t(r.ix)), put16(h, 10, uint32_t(r.iy)), put16(h, 12, uint32_t(r.sp)), put16(h, 14, uint32_t(r.pc));
    h[16] = char(r.r), h[17] = char(r.i);
    put16(h, 18, uint32_t(r.bc_)), put16(h, 20, uint32_t(r.de_)), put16(h, 22, uint32_t(r.hl_));
    h[24] = char(r.f_), h[25] = char(r.a_), h[26] = char(r.im), h[27] = char(border);
    return h + std::string(memory64);
}

inline std::string snpfile(const Tsnapshotregisters& r, std::string_view memory)
{
    std::string t(31, '\0');
    t[0] = char(r.f), t[1] = char(r.a);
    put16(t, 4, uint32_t(r.bc)), put16(t, 6, uint32_t(r.de)), put16(t, 8, uint32_t(r.hl));
    put16(t, 10, uint32_t(r.pc)), put16(t, 12, uint32_t(r.sp)), put16(t, 14, uint32_t(r.ix)), put16(t, 16, uint32_t(r.iy));
    t[18] = char(r.iff2 ? 0 : 1), t[19] = char(r.iff1 ? 0 : 1);
    t[20] = char(r.im), t[21] = char(r.r), t[22] = char(r.i), t[23] = char(r.f_), t[24] = char(r.a_);
    put16(t, 25, uint32_t(r.bc_)), put16(t, 27, uint32_t(r.de_)), put16(t, 29, uint32_t(r.hl_));
    return std::string(memory) + t;
}

inline std::string achfile(const Tsnapshotregisters& r, int border, std::string_view memory64)
{
    std::string h(256, '\0');
    h[0] = char(r.a), h[4] = char(r.f);
    // B, C, D, E, H and L each in a slot of their own.
    put16(h, 8, uint32_t(r.bc >> 8)), put16(h, 12, uint32_t(r.bc & 0xFF));
    put16(h, 16, uint32_t(r.de >> 8)), put16(h, 20, uint32_t(r.de & 0xFF));
    put16(h, 24, uint32_t(r.hl >> 8)), put16(h, 28, uint32_t(r.hl & 0xFF));
    put16(h, 32, uint32_t(r.pc)), put16(h, 40, uint32_t(r.sp));
    h[148] = char(r.r), h[156] = char(border), h[164] = char(r.im), h[190] = char(r.i), h[191] = char(r.iff2);
    h[236] = char(r.a_), h[237] = char(r.f_);
    putbe16(h, 240, uint32_t(r.bc_)), putbe16(h, 244, uint32_t(r.de_)), putbe16(h, 246, uint32_t(r.hl_));
    put16(h, 248, uint32_t(r.ix)), put16(h, 252, uint32_t(r.iy));
    return h + std::string(memory64);
}

}  // namespace snapshotfixtures
