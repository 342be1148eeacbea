// Reading and writing TZX files in the tests: a file read from bytes with its
// code, a document written back with the flags of the run.
#pragma once

#include "common/memorystream.h"
#include "formats/tape/tzxfile.h"
#include "model/spectrumfile.h"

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
    w.code = writetzxfile(file, stream, w.flags, nullptr, false, version);
    w.bytes = stream.bytes();
    return w;
}

// The first record after the file information (FILE TYPE, FILE INFO, Version).
constexpr int firstblock = 3;

}  // namespace tzxtesting
