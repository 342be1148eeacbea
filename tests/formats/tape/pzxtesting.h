// Reading and writing PZX files in the tests: chunks built by hand from the
// format's layout, a file read with its code, a document written back, and
// each record told as one line (type, values, pause, data).
#pragma once

#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/tape/pzxfile.h"
#include "model/spectrumfile.h"
#include "tapetesting.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace pzxtesting {

using tapetesting::le16;
using tapetesting::le32;

inline std::string chunk(const std::string& tag, const std::string& payload)
{
    return tag + le32(uint32_t(payload.size())) + payload;
}
inline std::string pzxt(unsigned major = 1, unsigned minor = 0, const std::string& text = "")
{
    return chunk("PZXT", std::string{char(major), char(minor)} + text);
}
inline std::string puls(std::initializer_list<unsigned> words)
{
    std::string payload;
    for (unsigned w : words)
        payload += le16(w);
    return chunk("PULS", payload);
}
inline std::string data(uint32_t bits, bool high, unsigned tail, std::initializer_list<unsigned> s0,
                        std::initializer_list<unsigned> s1, const std::string& bytes)
{
    std::string payload = le32(bits | (high ? 0x80000000u : 0)) + le16(tail) +
                          char(s0.size()) + char(s1.size());
    for (unsigned w : s0)
        payload += le16(w);
    for (unsigned w : s1)
        payload += le16(w);
    return chunk("DATA", payload + bytes);
}
// A DATA chunk in ROM timing.
inline std::string romdata(const std::string& bytes, unsigned tail = 945)
{
    return data(uint32_t(bytes.size() * 8), true, tail, {855, 855}, {1710, 1710}, bytes);
}
inline std::string paus(uint32_t tstates, bool high = false)
{
    return chunk("PAUS", le32(tstates | (high ? 0x80000000u : 0)));
}
// The pilot and syncs of a ROM block: 3223 (data) or 8063 (header) pulses.
inline std::string rompilot(unsigned count)
{
    return puls({0x8000 + count, 2168, 667, 735});
}

struct Tread {
    TSpectrumFile file;
    int code = -1;
    std::vector<std::string> infolist;
};

// The bytes read as they stand.
inline void readrawpzx(Tread& r, const std::string& bytes, bool compatibility = true)
{
    TMemoryStream stream(bytes);
    r.code = readpzxfile(compatibility, r.file, stream, &r.infolist, nullptr, false,
                         int64_t(bytes.size()), "");
}
// Chunks read as a file: behind a header of version 1.0 and no text (which
// makes no record) unless they begin with a header of their own.
inline void readpzx(Tread& r, const std::string& bytes, bool compatibility = true)
{
    readrawpzx(r, bytes.starts_with("PZXT") ? bytes : pzxt() + bytes, compatibility);
}

struct Twritten {
    std::string bytes;
    int code = -1;
    bool skipped = false;
    std::vector<int> skippedrecords;
};

inline Twritten writepzx(const TSpectrumFile& file, bool showmessages = false)
{
    Twritten w;
    TMemoryStream stream;
    w.code = writepzxfile(file, stream, w.skipped, showmessages, nullptr, &w.skippedrecords);
    w.bytes = stream.bytes();
    return w;
}

// The two file information records every reader puts first.
constexpr int firstblock = 2;

// "type:value|value@pause" (no "@" without a pause), then "=" and the data
// as hex pairs when the record has data, "+" when it joins the one before.
inline std::string describe(const TSpectrumFile& file, int index)
{
    int type;
    std::string params;
    const std::string* bytes;
    int32_t length, pause;
    if (!file.getblock(index, type, params, bytes, length, pause, 0))
        return "?";
    for (char& c : params)
        if (c == '\x01')
            c = '|';
    std::string text = (index > 0 && file.getblocknumber(index) == file.getblocknumber(index - 1)) ? "+" : "";
    text += std::to_string(type) + ":" + params;
    if (pause >= 0)
        text += "@" + std::to_string(pause);
    if (bytes && length > 0)
        text += "=" + bytestohexstring(std::string_view(*bytes).substr(0, size_t(length)));
    return text;
}

// Every record from the first one after the file information.
inline std::vector<std::string> describeall(const TSpectrumFile& file, int first = firstblock)
{
    std::vector<std::string> lines;
    for (int i = first; i < file.getblockcount(); ++i)
        lines.push_back(describe(file, i));
    return lines;
}

}  // namespace pzxtesting
