// What the picture tests share: loading bytes through the load dispatch,
// saving a document through the save dispatch, and a document's records
// summarised for comparison.
#pragma once

#include "common/memorystream.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <string>
#include <vector>

// The file type read (0 on failure).
inline int loadbytes(TSpectrumFile& file, const std::string& bytes, const std::string& name)
{
    TMemoryStream stream(bytes);
    return file.loadfromstream(stream, name, int32_t(bytes.size()), 0, nullptr, false, true, false,
                               nullptr);
}

struct Tsaved {
    int code = -1;
    std::string bytes;
    bool skipped = false;
    std::vector<int> skippedrecords;
};

inline Tsaved savebytes(const TSpectrumFile& file, const std::string& name)
{
    TMemoryStream stream;
    Twriterarguments arguments(file, stream);
    Tsaved saved;
    saved.code = savetostream(arguments, name);
    saved.bytes = stream.bytes();
    saved.skipped = arguments.skipped;
    saved.skippedrecords = arguments.skippedrecords;
    return saved;
}

inline std::vector<int> types(const TSpectrumFile& file)
{
    std::vector<int> t;
    for (int i = 0; i < file.getblockcount(); ++i)
        t.push_back(file.getblocktype(i));
    return t;
}

inline std::string params(const TSpectrumFile& file, int index)
{
    std::string p;
    file.getparams(index, p);
    return p;
}

// Values joined as a record's template values are.
inline std::string values(std::initializer_list<std::string> list)
{
    std::string s;
    for (const std::string& v : list) {
        if (!s.empty())
            s += '\x01';
        s += v;
    }
    return s;
}

// The records without their block numbers and without the file information
// (which names the file's size), for comparing two documents.
inline std::vector<std::string> records(const TSpectrumFile& file)
{
    std::vector<std::string> r;
    for (int i = 0; i < file.getblockcount(); ++i)
        if (file.getblocktype(i) != commonfileinfo)
            r.push_back(std::to_string(file.getblocktype(i)) + "|" + params(file, i) + "|" +
                    file.getblockdatastring(i));
    return r;
}
