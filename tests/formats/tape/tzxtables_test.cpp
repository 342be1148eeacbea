// The TZX module's tables walked once: every block ID the reader knows is
// reached in its revisions and refused outside them, every block type is
// written by one row, every ID read has its writer, and every ID its length.
#include "formats/tape/tzxblocks.h"

#include "support/testsupport.h"
#include "tapetesting.h"
#include "tzxtesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace tapetesting;
using namespace tzxtesting;

TEST(TzxTables, EveryIdIsReadInItsRevisionsAndRefusedOutsideThem)
{
    std::set<int> known;
    int previous = -1;
    for (const Ttzxreadrow& row : tzxreadtable) {
        EXPECT_GT(row.id, previous) << "IDs in order, each once";
        previous = row.id;
        known.insert(row.id);
    }
    for (int id = 0; id < 256; ++id) {
        const Ttzxreadrow* row = nullptr;
        for (const Ttzxreadrow& r : tzxreadtable)
            if (r.id == id)
                row = &r;
        for (unsigned minor : {13u, 20u}) {
            // The ID byte alone: a known block runs out of bytes (or needs
            // none) in every revision, an unknown one is refused.
            Tread r;
            readtzx(r, tzxheader(minor) + byte(unsigned(id)));
            if (row) {
                EXPECT_NE(r.code, tzx_unknownblock) << id << " in 1." << minor;
            } else {
                EXPECT_EQ(r.code, tzx_unknownblock) << id << " in 1." << minor;
            }
        }
    }
    EXPECT_EQ(known.size(), 29u);
}

TEST(TzxTables, EveryTypeHasOneWriterRowAndEveryIdReadIsWritten)
{
    std::set<int> types, written;
    for (const Ttzxwriterow& row : tzxwritetable) {
        for (int type = row.firsttype; type <= row.lasttype; ++type)
            EXPECT_TRUE(types.insert(type).second) << "type " << type << " in two rows";
        EXPECT_EQ(row.writer == nullptr, row.id == 0);
        if (!row.writer)
            continue;
        written.insert(row.id);
        const Ttzxreadrow* read = nullptr;
        for (const Ttzxreadrow& r : tzxreadtable)
            if (r.id == row.id)
                read = &r;
        ASSERT_NE(read, nullptr) << "a writer of ID " << int(row.id) << " that is never read";
        // The writer's revision rules follow the reader's.
        switch (row.kind) {
        case tk_old: EXPECT_EQ(read->readin, ri_old) << int(row.id); break;
        case tk_120: EXPECT_EQ(read->readin, ri_120) << int(row.id); break;
        default: EXPECT_EQ(read->readin, ri_both) << int(row.id); break;
        }
    }
    // 11h and 14h are written for a tape record and its turbo or pure-data
    // addition, found by their group rather than by a type; glue blocks are
    // not written.
    written.insert({0x11, 0x14, 0x5A});
    for (const Ttzxreadrow& row : tzxreadtable) {
        EXPECT_TRUE(written.count(row.id)) << "no writer for ID " << int(row.id);
    }
}

// The writer counts the blocks of the file it wrote by their lengths: every
// ID the reader knows has its length, and the blocks of the files our writer
// made for the fuzz seeds (every ID but glue) are found whole, one block per
// block number the reader gives.
TEST(TzxTables, TheBlocksOfAFileAreFoundByTheLengthOfEachId)
{
    std::set<int> seen;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testdatapath("fuzz/seeds/tzx"))) {
        // A seed's first byte is the fuzz target's own.
        const std::string bytes = readtestfile(entry.path().string()).substr(1);
        SCOPED_TRACE(entry.path().filename().string());
        std::vector<size_t> starts;
        ASSERT_TRUE(tzxblockstarts(std::string_view(bytes).substr(tzxheadersize), starts));
        Tread r;
        readtzx(r, bytes);
        ASSERT_EQ(r.code, tzx_ok);
        bool emulation = false;
        for (size_t start : starts) {
            seen.insert(uint8_t(bytes[tzxheadersize + start]));
            emulation = emulation || uint8_t(bytes[tzxheadersize + start]) == 0x34;
        }
        // (Emulation information reads as one record of its own number per
        // setting.)
        if (!emulation) {
            EXPECT_EQ(int(starts.size()), r.file.lastblocknumber() - r.file.getblocknumber(firstblock) + 1);
        }
        ++files;
    }
    EXPECT_GT(files, 0);
    const std::string glue = byte(0x5A) + std::string("XTape!\x1A\x01\x14", 9);
    std::vector<size_t> starts;
    ASSERT_TRUE(tzxblockstarts(glue + byte(0x22), starts));
    EXPECT_EQ(starts, (std::vector<size_t>{0, 10}));
    seen.insert(0x5A);
    for (const Ttzxreadrow& row : tzxreadtable)
        EXPECT_TRUE(seen.count(row.id)) << "ID " << int(row.id);
    // An unknown ID, or a block that runs past the end, is no block.
    EXPECT_FALSE(tzxblockstarts(byte(0x22) + byte(0x99), starts));
    EXPECT_FALSE(tzxblockstarts(byte(0x10) + le16(0) + le16(5) + "abc", starts));
}
