// What the tape fuzz targets share besides the quiet message sink of
// fuzzsupport.h: the walk over a document's records that the writers and the
// file window make, and the PZX writer's parsing compared both ways.
#pragma once

#include "common/memorystream.h"
#include "formats/tape/pzxfile.h"
#include "fuzzsupport.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace tapefuzz {

inline void walk(const TSpectrumFile& file)
{
    for (int i = 0; i < file.getblockcount(); ++i) {
        int type;
        std::string params;
        const std::string* data;
        int32_t length, pause;
        file.getblock(i, type, params, data, length, pause, 0);
        int first, last;
        file.getblockgroup(i, first, last);
    }
}

// Limits of what loops, calls and jumps play in a PZX save, smaller than
// the program's, so that an input reaches each of them in a fraction of a
// second in the fuzz build.
inline constexpr Tpzxlimits pzxfuzzlimits{.replayedbytes = 256 * 1024, .idleblocks = 4096, .played = 65536};

// The differential guard of the PZX writer's parsing: the document saved as
// PZX with each record's text parsed once per save and at every use gives
// the same code, file, records passed over and record refused. The limits
// of what loops, calls and jumps play are smaller than the program's, so
// that an input reaches each of them in a fraction of a second.
inline void comparepzxparsing(const TSpectrumFile& file)
{
    struct Tsaved {
        int code = 0;
        bool skipped = false;
        std::vector<int> skippedrecords;
        Trefusedrecord refused;
        std::string bytes;
    } saved[2];
    for (const bool once : {true, false}) {
        Tsaved& s = saved[once ? 0 : 1];
        TMemoryStream out;
        s.code = writepzxfile(file, out, s.skipped, false, nullptr, &s.skippedrecords, &s.refused, once, pzxfuzzlimits);
        s.bytes = std::move(out.bytes());
    }
    if (saved[0].code != saved[1].code || saved[0].skipped != saved[1].skipped ||
        saved[0].skippedrecords != saved[1].skippedrecords || saved[0].refused.index != saved[1].refused.index ||
        saved[0].refused.value != saved[1].refused.value || saved[0].bytes != saved[1].bytes)
        std::abort();
}

}  // namespace tapefuzz
