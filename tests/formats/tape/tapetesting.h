// What the tape tests share: little-endian fields and whole blocks built by
// hand from the formats' layouts, the values of a record as one text, and the
// running of an independent tool in a folder.
#pragma once

#include "common/memorystream.h"
#include "common/utility.h"
#include "model/spectrumfile.h"
#include "support/testsupport.h"

#include <QStringList>
#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tapetesting {

inline std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string le24(unsigned v) { return le16(v & 0xFFFF) + char((v >> 16) & 0xFF); }
inline std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
inline std::string byte(unsigned v) { return std::string(1, char(v & 0xFF)); }

// One length-prefixed tape block without the length: flag, data, parity (the
// given parity or the right one).
inline std::string flagged(uint8_t flag, const std::string& data, int parity = -1)
{
    uint8_t p = flag;
    for (char c : data)
        p ^= uint8_t(c);
    return char(flag) + data + char(parity < 0 ? p : parity);
}

// A 17-byte tape header.
inline std::string tapeheader(uint8_t type, const std::string& name, unsigned length, unsigned p1,
                              unsigned p2)
{
    std::string n = name;
    n.resize(10, ' ');
    return char(type) + n + le16(length) + le16(p1) + le16(p2);
}

inline std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + size_t(seed)) & 0xFF);
    return s;
}

// A zlib stream of the bytes at the best compression.
inline std::string zipped(const std::string& data)
{
    std::string out(compressBound(uLong(data.size())), '\0');
    uLongf size = uLongf(out.size());
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 9);
    out.resize(size);
    return out;
}

// Template values joined as the records hold them.
inline std::string values(std::initializer_list<std::string> list)
{
    std::string s;
    bool first = true;
    for (const std::string& v : list) {
        if (!first)
            s += '\x01';
        s += v;
        first = false;
    }
    return s;
}

inline std::string params(const TSpectrumFile& file, int index)
{
    std::string p;
    file.getparams(index, p);
    return p;
}

// ---------------------------------------------------------------- TZX blocks

inline std::string tzxheader(unsigned minor, unsigned major = 1)
{
    return std::string("ZXTape!\x1A") + byte(major) + byte(minor);
}
// 10h with a tape block (flag, data, parity) or a raw fragment.
inline std::string tzx10(unsigned pause, const std::string& block)
{
    return byte(0x10) + le16(pause) + le16(unsigned(block.size())) + block;
}
inline std::string tzx11(unsigned pilot, unsigned sync1, unsigned sync2, unsigned zero,
                         unsigned one, unsigned tone, unsigned lastbits, unsigned pause,
                         const std::string& block)
{
    return byte(0x11) + le16(pilot) + le16(sync1) + le16(sync2) + le16(zero) + le16(one) +
           le16(tone) + byte(lastbits) + le16(pause) + le24(unsigned(block.size())) + block;
}
inline std::string tzx12(unsigned length, unsigned count)
{
    return byte(0x12) + le16(length) + le16(count);
}
inline std::string tzx13(std::initializer_list<unsigned> pulses)
{
    std::string s = byte(0x13) + byte(unsigned(pulses.size()));
    for (unsigned p : pulses)
        s += le16(p);
    return s;
}
inline std::string tzx14(unsigned zero, unsigned one, unsigned lastbits, unsigned pause,
                         const std::string& block)
{
    return byte(0x14) + le16(zero) + le16(one) + byte(lastbits) + le16(pause) +
           le24(unsigned(block.size())) + block;
}
inline std::string tzx15(unsigned tstates, unsigned pause, unsigned lastbits,
                         const std::string& samples)
{
    return byte(0x15) + le16(tstates) + le16(pause) + byte(lastbits) +
           le24(unsigned(samples.size())) + samples;
}
inline std::string tzx18(unsigned pause, unsigned rate, unsigned compression, uint32_t pulses,
                         const std::string& packed)
{
    return byte(0x18) + le32(uint32_t(packed.size() + 10)) + le16(pause) + le24(rate) +
           byte(compression) + le32(pulses) + packed;
}

// A TZX string: a length byte and the characters.
inline std::string tzxstring(const std::string& text)
{
    return byte(unsigned(text.size())) + text;
}
// 35h with an identification padded with blanks.
inline std::string tzx35(const std::string& identification, const std::string& body)
{
    std::string id = identification;
    id.resize(16, ' ');
    return byte(0x35) + id + le32(uint32_t(body.size())) + body;
}

// Runs a program with an argument list in a folder (runtool of the test
// support); true when it ended with 0. What it wrote to standard output and
// standard error, in order, goes to output.
inline bool runtool(const QString& program, const QStringList& arguments, const QString& folder,
                    std::string* output = nullptr)
{
    std::vector<std::string> command = {program.toStdString()};
    for (const QString& argument : arguments)
        command.push_back(argument.toStdString());
    return ::runtool(command, folder.toStdString(), output, output) == 0;
}

// A whole file's bytes (empty when it cannot be read).
inline std::string filebytes(const std::string& path)
{
    TMemoryStream stream;
    stream.loadfromfile(path);
    return stream.bytes();
}

// The data of every tape record (ROM headers and data blocks), in order:
// what two readers of one tape must agree on.
inline std::vector<std::string> tapedata(const TSpectrumFile& file)
{
    std::vector<std::string> blocks;
    for (int i = 0; i < file.getblockcount(); ++i) {
        const int type = file.getblocktype(i);
        if ((type >= tapeprogramheader && type <= tapescreensheader) ||
            (type >= romblock && type <= fragmentblock))
            blocks.push_back(file.getblockdatastring(i));
    }
    return blocks;
}

// The pulse lengths tape2pulses writes, one "length : level" a line.
inline std::vector<int64_t> playedpulses(const std::string& path)
{
    std::vector<int64_t> pulses;
    for (const std::string& line : splitstrings(filebytes(path), '\n'))
        if (!line.empty())
            pulses.push_back(std::stoll(line));
    return pulses;
}

// What tape2pulses plays, as the lengths of its runs of one level: each line
// is a stretch and the level it holds; stretches of no length are left out
// and neighbours of one level are one run.
inline std::vector<int64_t> playedruns(const std::string& path, std::string& levels)
{
    std::vector<int64_t> runs;
    levels.clear();
    for (const std::string& line : splitstrings(filebytes(path), '\n')) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const int64_t length = std::stoll(line.substr(0, colon));
        const char level = trim(line.substr(colon + 1)) == "0" ? 'L' : 'H';
        if (length == 0)
            continue;
        if (!levels.empty() && levels.back() == level) {
            runs.back() += length;
        } else {
            runs.push_back(length);
            levels += level;
        }
    }
    return runs;
}
inline std::vector<int64_t> playedruns(const std::string& path)
{
    std::string levels;
    return playedruns(path, levels);
}

}  // namespace tapetesting
