// What the composer tests share: files built by hand from the formats'
// layouts (TAP blocks, TZX blocks, a 48K SNA snapshot), read through the
// program's own readers into documents, and a composer that loads records
// into the rows of a type as the edit window does.
#pragma once

#include "blockwindows/composer/composer.h"
#include "common/memorystream.h"
#include "formats/tape/cswfile.h"
#include "controls/databasegridmodel.h"
#include "model/spectrumfile.h"
#include "support/tzxgeneralizedblock.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace composertesting {

inline std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string le24(unsigned v) { return le16(v & 0xFFFF) + char((v >> 16) & 0xFF); }
inline std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
inline std::string byte(unsigned v) { return std::string(1, char(v & 0xFF)); }

// Bytes of a recognisable pattern.
inline std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + size_t(seed)) & 0xFF);
    return s;
}

// Flag, data and parity (the right one unless given).
inline std::string flagged(uint8_t flag, const std::string& data, int parity = -1)
{
    uint8_t p = flag;
    for (char c : data)
        p ^= uint8_t(c);
    return char(flag) + data + char(parity < 0 ? p : parity);
}

// A TAP block: the two-byte length and the flagged block.
inline std::string tapblock(uint8_t flag, const std::string& data, int parity = -1)
{
    const std::string block = flagged(flag, data, parity);
    return le16(unsigned(block.size())) + block;
}

// The 17 bytes of a tape header.
inline std::string tapeheader(uint8_t type, const std::string& name, unsigned length, unsigned p1, unsigned p2)
{
    std::string n = name;
    n.resize(10, ' ');
    return char(type) + n + le16(length) + le16(p1) + le16(p2);
}

inline std::string tzxheader(unsigned minor = 20) { return std::string("ZXTape!\x1A") + byte(1) + byte(minor); }

// 10h standard speed data.
inline std::string tzx10(unsigned pause, const std::string& flaggedblock)
{
    return byte(0x10) + le16(pause) + le16(unsigned(flaggedblock.size())) + flaggedblock;
}

// 11h turbo speed data.
inline std::string tzx11(unsigned pilot, unsigned sync1, unsigned sync2, unsigned zero, unsigned one,
                         unsigned pilotpulses, unsigned lastbits, unsigned pause, const std::string& flaggedblock)
{
    return byte(0x11) + le16(pilot) + le16(sync1) + le16(sync2) + le16(zero) + le16(one) + le16(pilotpulses) +
           byte(lastbits) + le16(pause) + le24(unsigned(flaggedblock.size())) + flaggedblock;
}

// 14h pure data.
inline std::string tzx14(unsigned zero, unsigned one, unsigned lastbits, unsigned pause, const std::string& data)
{
    return byte(0x14) + le16(zero) + le16(one) + byte(lastbits) + le16(pause) + le24(unsigned(data.size())) + data;
}

using Tsymbol = Ttzxsymbol;

// 19h generalized data from its parts.
inline std::string tzx19(unsigned pause, const std::vector<Tsymbol>& pilot, unsigned npp,
                         const std::vector<std::pair<unsigned, unsigned>>& stream, const std::vector<Tsymbol>& data,
                         unsigned npd, uint32_t totd, const std::string& bits)
{
    return tzxgeneralizedblock(pause, pilot, npp, stream, data, npd, totd, bits);
}

// A 48K SNA snapshot: the 27-byte register header and 48K of RAM whose stack
// holds the program counter.
// An SNA file holds one interrupt flag (bit 2, IFF2), which gives IFF1 too.
struct Tsnaregisters {
    unsigned i = 0x3F, hl_ = 0x1122, de_ = 0x3344, bc_ = 0x5566, af_ = 0x7788, hl = 0x99AA, de = 0xBBCC,
             bc = 0xDDEE, iy = 0x5C3A, ix = 0x1234, iff1 = 1, iff2 = 1, r = 0x55, af = 0x6601, sp = 0xFF00, im = 1,
             border = 2, pc = 0x8000;
};
inline std::string snafile(const Tsnaregisters& r)
{
    std::string ram = pattern(49152, 3);
    const unsigned stack = r.sp - 2 - 16384;
    ram[stack] = char(r.pc & 0xFF);
    ram[stack + 1] = char(r.pc >> 8);
    return byte(r.i) + le16(r.hl_) + le16(r.de_) + le16(r.bc_) + le16(r.af_) + le16(r.hl) + le16(r.de) + le16(r.bc) +
           le16(r.iy) + le16(r.ix) + byte((r.iff2 ? 4 : 0) | (r.iff1 ? 1 : 0)) + byte(r.r) + le16(r.af) + le16(r.sp - 2) + byte(r.im) +
           byte(r.border) + ram;
}

// A CSW 2.00 file from the published layout, the pulses packed by our codec
// (Z-RLE whenever zlib gives bytes); the header's pulse count is the one
// given, or the true one.
inline std::string csw2file(uint32_t rate, const std::string& rle, int64_t storedpulses)
{
    int compression = 0;
    int64_t pulses = 0;
    std::string packed;
    packcswdata(rle, compression, pulses, packed);
    std::string application("tamsel test");
    application.resize(16, '\0');
    return std::string("Compressed Square Wave\x1A", 23) + byte(2) + byte(0) + le32(rate) +
           le32(uint32_t(storedpulses < 0 ? pulses : storedpulses)) + byte(uint8_t(compression)) + byte(0) +
           byte(0) + application + packed;
}

// A file read by the reader its name's extension picks.
inline bool readfile(TSpectrumFile& file, const std::string& bytes, const std::string& name)
{
    TMemoryStream stream(bytes);
    return file.loadfromstream(stream, name, int32_t(bytes.size()), 0, nullptr, false, false, false, nullptr) != 0;
}

// The first record of a type, -1 when there is none.
inline int findtype(const TSpectrumFile& file, int type, int from = 0)
{
    for (int i = from; i < file.getblockcount(); ++i)
        if (file.getblocktype(i) == type)
            return i;
    return -1;
}

// A composer composing a new block of a type into its own output file, rows
// written as the loaders write them (the text, then its normalisation).
struct Tblockcomposer {
    TDatabaseGridModel model;
    Tcomposerbuffer memory;
    Tdatablockcomposer composer{&model, &memory};
    TSpectrumFile output;

    explicit Tblockcomposer(int type)
    {
        composer.outputfile = &output;
        composer.currentblocktype = uint16_t(type);
        composer.selectblocktype();
    }
    void set(int row, const std::string& text) { composer.setrowvalue(row, text, false, false, true); }
    // A record's template values, joined by code 1.
    std::string params(int index) const
    {
        std::string values;
        output.getparams(index, values);
        return values;
    }
};

// A composer in edit mode on records first..last of a file, as the edit
// entry hands them over: the source type is record 0's.
class Teditcomposer {
public:
    TDatabaseGridModel model;
    Tcomposerbuffer memory;
    Tdatablockcomposer composer{&model, &memory};
    TSpectrumFile output;

    Teditcomposer() { composer.outputfile = &output; }
    void take(const TSpectrumFile& source, int first, int last)
    {
        output.clear();
        output.appendblocks(source, first, last);
        composer.sourceblocktype = uint16_t(output.getblocktype(0));
    }
    // Loads the records into the rows of a type; the type is the source's unless given.
    bool load(int type = -1)
    {
        composer.editmode = true;
        composer.currentblocktype = uint16_t(type < 0 ? composer.sourceblocktype : type);
        if (composer.currentblocktype == tzxgeneralizedsync || composer.currentblocktype == tzxgeneralizeddata)
            composer.currentblocktype = tzxgeneralizeddatablock;
        return composer.selectblocktype();
    }
    std::string row(int n) const { return composer.valueofrow(n); }
};

}  // namespace composertesting
