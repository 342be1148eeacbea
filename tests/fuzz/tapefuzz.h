// What the tape fuzz targets share besides the quiet message sink of
// fuzzsupport.h: the walk over a document's records that the writers and the
// file window make.
#pragma once

#include "fuzzsupport.h"
#include "model/spectrumfile.h"

#include <string>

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

}  // namespace tapefuzz
