// Reading and writing TZX files in the tests: a file read from bytes with its
// code, a document written back with the flags of the run.
#pragma once

#include "common/memorystream.h"
#include "formats/tape/tzxfile.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <string>

namespace tzxtesting {

struct Tread {
    TSpectrumFile file;
    int code = -1;
    std::vector<std::string> infolist;
};

inline void readtzx(Tread& r, const std::string& bytes, bool collectgroups = false,
                    bool showmessages = false)
{
    TMemoryStream stream(bytes);
    r.code = readtzxfile(r.file, stream, "", &r.infolist, nullptr, collectgroups, showmessages,
                         int64_t(bytes.size()));
}

struct Twritten {
    std::string bytes;
    int code = -1;
    Ttzxwriteflags flags;
};

inline Twritten writetzx(const TSpectrumFile& file, Ttzxwriteversion version = tzxw_auto)
{
    Twritten w;
    TMemoryStream stream;
    w.code = writetzxfile(file, stream, w.flags, nullptr, version);
    w.bytes = stream.bytes();
    return w;
}

// Where two byte strings first differ (npos when they are the same), for
// messages that do not print whole files.
inline size_t firstdifference(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? std::string::npos : n;
}

// The first record after the file information (FILE TYPE, FILE INFO, Version).
constexpr int firstblock = 3;

}  // namespace tzxtesting
