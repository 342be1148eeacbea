// What the disk format tests share: the records of a document as short rows,
// and a document's save through the writer table as the file window does it.
#pragma once

#include "common/crc32.h"
#include "common/memorystream.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <cstdint>
#include <string>
#include <vector>

// A little-endian word.
inline std::string word(uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// n bytes that differ from sector to sector and from block to block.
inline std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + seed + i / 253) & 0xFF);
    return s;
}

// The records of a document as "type|name|info|length" rows.
inline std::vector<std::string> recordrows(const TSpectrumFile& file, int from = 0)
{
    std::vector<std::string> rows;
    for (int i = from; i < file.getblockcount(); ++i)
        rows.push_back(std::to_string(file.getblocktype(i)) + "|" + file.getblockname(i) + "|" +
                       file.getblockinfo(i) + "|" + std::to_string(file.getblocklength(i)));
    return rows;
}

// The records with the size and CRC-32 of their data, for comparing two
// documents whole.
inline std::vector<std::string> recordswithdata(const TSpectrumFile& file)
{
    std::vector<std::string> rows = recordrows(file);
    for (int i = 0; i < file.getblockcount(); ++i) {
        const std::string data = file.getblockdatastring(i);
        rows[static_cast<size_t>(i)] += "|" + std::to_string(data.size()) + "|" +
                                        std::to_string(calculatecrc32(data.data(), int64_t(data.size())));
    }
    return rows;
}

// A document's save as a file of the given name's type.
struct Tsaved {
    int code = 0;
    std::string bytes;
    std::string message;
    bool skipped = false;
    std::vector<int> skippedrecords;
    std::string note;
};

inline Tsaved savedocument(const TSpectrumFile& file, const std::string& name)
{
    TMemoryStream out;
    Twriterarguments arguments(file, out);
    Tsaved saved;
    saved.code = savetostream(arguments, name);
    saved.bytes = out.bytes();
    saved.message = arguments.message;
    saved.skipped = arguments.skipped;
    saved.skippedrecords = arguments.skippedrecords;
    saved.note = arguments.note;
    return saved;
}

// Reads bytes as a file of the given name's type into the document.
inline int loaddocument(TSpectrumFile& file, const std::string& bytes, const std::string& name)
{
    TMemoryStream in(bytes);
    return file.loadfromstream(in, name, static_cast<int32_t>(bytes.size()), 0, nullptr, false, true, false,
                               nullptr);
}
