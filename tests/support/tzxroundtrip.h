// A document written as a TZX file and read back, for tests that check what
// a generator's blocks become on tape: the TZX bytes and the document read
// from them, with every step's result checked.
#pragma once

#include "common/memorystream.h"
#include "formats/tape/tzxfile.h"
#include "model/spectrumfile.h"

#include <gtest/gtest.h>

#include <string>

// The TZX bytes of file; back holds what reading them gives.
inline std::string tzxroundtrip(const TSpectrumFile& file, TSpectrumFile& back)
{
    TMemoryStream tzx;
    bool skipped = false, pzxpause = false;
    EXPECT_EQ(writetzxfile(file, tzx, skipped, nullptr, pzxpause), tzx_ok);
    EXPECT_FALSE(skipped);
    tzx.seek(0);
    EXPECT_EQ(readtzxfile(back, tzx, "", nullptr, nullptr, false, false, int64_t(tzx.size())), tzx_ok);
    return tzx.bytes();
}
