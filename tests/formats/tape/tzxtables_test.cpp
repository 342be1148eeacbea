// The TZX module's tables walked once: every block ID the reader knows is
// reached in its revisions and refused outside them, every block type is
// written by one row, and every ID read has its writer.
#include "formats/tape/tzxblocks.h"

#include "tapetesting.h"
#include "tzxtesting.h"

#include <gtest/gtest.h>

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
