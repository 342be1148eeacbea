// The kinds of record by which a snapshot is found in a document, held
// against what the readers write: every block type a snapshot reader puts
// into a document is one a snapshot can hold (else a snapshot read back from
// a meta file would end at it), and the headers of tapes and disks start a
// file. The kind table itself places every type of the block-type table
// once (checked where it is built).
#include "model/machinestate.h"
#include "model/snapshotranges.h"
#include "model/spectrumfile.h"
#include "snapshotcorpus.h"
#include "support/testsupport.h"
#include "../disks/diskformattesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using namespace snapshotfixtures;

namespace {

bool fileinformation(int type)
{
    return type == commonfiletypeinfo || type == commonfileinfo || type == commonversioninfo;
}

// The snapshot files the readers are held against: every kind the tests
// build, and the seeds of the snapshot fuzz targets (an SZX file of every
// media and interface chunk, a +3 Z80 file, an SLT file of levels...).
std::vector<std::pair<std::string, std::string>> snapshotfiles()
{
    std::vector<std::pair<std::string, std::string>> files;
    for (int kind = 0; kind < allsnapshotkinds; ++kind)
        for (int seed : {1, 2})
            files.emplace_back(std::string(snapshotkindname(kind)) + snapshotkindextension(kind),
                               seededsnapshot(kind, seed));
    // The seeds of the targets that read one snapshot format.
    for (const char* format : {"sna", "z80", "szx", "slt"}) {
        const std::filesystem::path folder = testdatapath(std::string("fuzz/seeds/") + format);
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.emplace_back(entry.path().stem().string() + "." + format, readtestfile(entry.path().string()));
    }
    return files;
}

}  // namespace

// A snapshot reader writes nothing but records a snapshot can hold, so a
// document of its records read back from a meta file is the snapshot whole.
TEST(SnapshotRecordKinds, EveryTypeASnapshotReaderWritesIsASnapshots)
{
    std::set<int> written;
    for (const auto& [name, bytes] : snapshotfiles()) {
        SCOPED_TRACE(name);
        TSpectrumFile file;
        ASSERT_GT(loaddocument(file, bytes, name), 0);
        // As the file window opens it: memory images split into their areas.
        TSpectrumFile exploded;
        exploded.appendblocks(file, 0, file.getblockcount() - 1);
        exploded.explodeall(true, nullptr);
        file.appendblocks(exploded, 0, exploded.getblockcount() - 1);
        for (int i = 0; i < file.getblockcount(); ++i) {
            const int type = file.getblocktype(i);
            written.insert(type);
            if (!fileinformation(type)) {
                EXPECT_TRUE(issnapshotblocktype(type)) << type << " " << file.getblockname(i);
            }
        }
    }
    // The corpus reaches the chunks of SZX files and the other formats' records.
    EXPECT_GE(written.size(), 70u);
}

// Every header of a tape, a microdrive or a disk starts a file: the records
// after it are that file's, never a snapshot's; none is a snapshot's record.
TEST(SnapshotRecordKinds, EveryHeaderStartsAFile)
{
    for (const Theaderkindrow& row : headerkinds) {
        EXPECT_TRUE(isfileheaderblocktype(row.blocktype)) << row.blocktype;
        EXPECT_FALSE(issnapshotblocktype(row.blocktype)) << row.blocktype;
    }
    for (int type : {int(mgt48ksnapshotheader), int(mgt128ksnapshotheader), int(dskheaderless), int(trdprintheader)})
        EXPECT_TRUE(isfileheaderblocktype(type)) << type;
    // A type is of one kind: a file's header is no snapshot record.
    for (int type = 0; type < blocktypecount; ++type)
        EXPECT_FALSE(isfileheaderblocktype(type) && issnapshotblocktype(type)) << type;
    EXPECT_FALSE(issnapshotblocktype(-1));
    EXPECT_FALSE(issnapshotblocktype(blocktypecount));
}

// A snapshot file holds none of the kinds a snapshot holds once twice (one
// register set, one memory image, one machine, one of each RAM page...), so
// read alone, as read and split into areas, it is one snapshot, whole: the
// cuts made where a run of records holds a kind twice never cut a file.
// (A file of no registers and no memory, an SZX file of media chunks
// alone, is no snapshot.)
TEST(SnapshotRecordKinds, EverySnapshotFileReadAloneIsOneSnapshotWhole)
{
    int whole = 0;
    for (const auto& [name, bytes] : snapshotfiles()) {
        for (const bool explode : {false, true}) {
            SCOPED_TRACE(name + (explode ? " split into areas" : ""));
            TSpectrumFile file;
            ASSERT_GT(loaddocument(file, bytes, name), 0);
            if (explode)
                file.explodeall(true, nullptr);
            const std::vector<Tsnapshotrange> ranges = findsnapshots(file);
            ASSERT_LE(ranges.size(), 1u);
            if (ranges.empty())
                continue;
            ++whole;
            EXPECT_TRUE(ranges[0].determined());
            EXPECT_EQ(ranges[0].first, 0);
            EXPECT_EQ(ranges[0].last, file.getblockcount() - 1);
        }
    }
    EXPECT_GT(whole, 2 * allsnapshotkinds * 2);
}
