// Which file each record stands in: a read makes its records one file that
// begins at the first; the start goes with the record that holds it (moved,
// copied) and on to the next record when it is deleted; records put in
// front of a file's start join that file; a move says which records it put
// into another file. (The meta file's part: tests/formats/meta.)
#include "model/fileplaces.h"
#include "model/spectrumfile.h"
#include "recordingview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A document of files as reads make them: each file its own records, the
// first beginning it, each record read with it.
struct Tfiles {
    TSpectrumFile file;
    TRecordingView view;
    std::vector<uint64_t> identities;

    Tfiles() { file.setlistview(&view); }
    ~Tfiles() { file.setlistview(nullptr); }

    // A file of count records: a FILE TYPE record, then border records
    // numbered by value (one group each).
    void read(int count, int value)
    {
        const int first = file.getblockcount();
        file.addfiletypeinfo(5, "", false, 0);
        for (int k = 1; k < count; ++k)
            file.addinfoblock(borderinfo, {int64_t(value + k)}, false);
        placereadrecords(file, first);
        identities.push_back(file.blocks().place(first).begins);
    }
    // The file each record stands in, as the index of its read (-1 for none).
    std::vector<int> fileof() const
    {
        std::vector<int> of;
        for (uint64_t identity : recordfiles(file)) {
            int f = -1;
            for (size_t k = 0; k < identities.size(); ++k)
                if (identities[k] == identity)
                    f = int(k);
            of.push_back(f);
        }
        return of;
    }
    void select(int row)
    {
        file.selection().clear();
        file.selection().setselected(row, true);
        file.selection().setfocus(row);
    }
};

}  // namespace

// A read's records are one file, each read with it; a file read after it is
// another, and a record of no read (made by hand) before them is of none.
TEST(FilePlaces, AReadMakesOneFileOfItsRecords)
{
    Tfiles d;
    d.file.addinfoblock(borderinfo, {int64_t(1)}, false);
    d.read(3, 10);
    d.read(2, 20);
    EXPECT_EQ(d.fileof(), (std::vector<int>{-1, 0, 0, 0, 1, 1}));
    EXPECT_EQ(filestartrecord(d.file, 3), 1);
    EXPECT_EQ(filestartrecord(d.file, 0), -1);
    EXPECT_TRUE(beginstoldfile(d.file, 4));
    const std::vector<uint64_t> files = recordfiles(d.file);
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(ownrecord(d.file, files, i)) << i;
    EXPECT_FALSE(ownrecord(d.file, files, 0));
    EXPECT_NE(d.identities[0], d.identities[1]);
}

// A record deleted that begins a file hands the start on to the next
// record: the file whose file type record was deleted still begins where it
// did, one by one and in one selection with records of the file before.
TEST(FilePlaces, ADeletedStartGoesOnToTheNextRecord)
{
    Tfiles one;
    one.read(3, 10);
    one.read(3, 20);
    one.file.deleteblock(3);
    EXPECT_EQ(one.fileof(), (std::vector<int>{0, 0, 0, 1, 1}));

    Tfiles run;
    run.read(3, 10);
    run.read(3, 20);
    run.file.selection().clear();
    for (int row : {2, 3, 4})
        run.file.selection().setselected(row, true);
    run.file.deleteselection(false, false);
    EXPECT_EQ(run.fileof(), (std::vector<int>{0, 0, 1}));

    // A file deleted whole begins nothing: the next file's start stays its own.
    Tfiles whole;
    whole.read(2, 10);
    whole.read(2, 20);
    whole.read(2, 30);
    for (int k = 0; k < 2; ++k)
        whole.file.deleteblock(2);
    EXPECT_EQ(whole.fileof(), (std::vector<int>{0, 0, 2, 2}));
}

// Moves take the start with the record that holds it and nowhere else: a
// record moved down past the first group of the next file stands in that
// file; the file type record moved up past the last record of the file
// before takes that record into its file. The records each move put into
// another file are the ones it changed.
TEST(FilePlaces, AMovedRecordBelongsToTheFileItStandsIn)
{
    Tfiles d;
    d.read(3, 10);
    d.read(3, 20);
    int oldfirst, newindex, moved;
    {
        const Trecordfiles before(d.file);
        d.select(2);
        ASSERT_GT(d.file.moveselectiondown(oldfirst, newindex, moved), 0);
        EXPECT_EQ(d.fileof(), (std::vector<int>{0, 0, 1, 1, 1, 1}));
        EXPECT_EQ(d.file.getblocktype(3), borderinfo);
        EXPECT_EQ(before.changed(d.file), (std::vector<int>{3}));
        // Not its own: it was read with the other file.
        EXPECT_FALSE(ownrecord(d.file, recordfiles(d.file), 3));
    }
    {
        // Back up: its own file's again, and its own record.
        const Trecordfiles before(d.file);
        d.select(3);
        ASSERT_GT(d.file.moveselectionup(oldfirst, newindex, moved), 0);
        EXPECT_EQ(d.fileof(), (std::vector<int>{0, 0, 0, 1, 1, 1}));
        EXPECT_EQ(before.changed(d.file), (std::vector<int>{2}));
        EXPECT_TRUE(ownrecord(d.file, recordfiles(d.file), 2));
    }
    {
        const Trecordfiles before(d.file);
        d.select(3);
        ASSERT_GT(d.file.moveselectionup(oldfirst, newindex, moved), 0);
        EXPECT_EQ(d.file.getblocktype(2), commonfiletypeinfo);
        EXPECT_EQ(d.fileof(), (std::vector<int>{0, 0, 1, 1, 1, 1}));
        EXPECT_EQ(before.changed(d.file), (std::vector<int>{3}));
    }
}

// Records pasted (or composed) in front of a file's start, none of which
// begins a file, join that file: it begins at the first of them. A file
// pasted there whole stays a file of its own, and records pasted inside a
// file are that file's.
TEST(FilePlaces, RecordsPutAtAFilesStartJoinIt)
{
    Tfiles d;
    d.read(3, 10);
    d.read(3, 20);
    TSpectrumFile loose;
    loose.addinfoblock(borderinfo, {int64_t(99)}, false);
    int at = 3;
    ASSERT_TRUE(d.file.insertblocks(loose, at, true, true, false));
    EXPECT_EQ(d.fileof(), (std::vector<int>{0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(filestartrecord(d.file, 6), 3);

    Tfiles whole;
    whole.read(2, 30);
    at = 3;
    ASSERT_TRUE(d.file.insertblocks(whole.file, at, true, true, false));
    const std::vector<uint64_t> files = recordfiles(d.file);
    EXPECT_EQ(files[3], files[4]);
    EXPECT_NE(files[3], files[2]);
    EXPECT_NE(files[3], files[5]);
    EXPECT_EQ(files[5], files[8]);

    at = 1;
    ASSERT_TRUE(d.file.insertblocks(loose, at, true, true, false));
    EXPECT_EQ(recordfiles(d.file)[1], recordfiles(d.file)[0]);
}

// A copy takes the records' places along: a file copied whole into another
// document is a file there, its records its own.
TEST(FilePlaces, CopiesTakeTheirPlacesAlong)
{
    Tfiles d;
    d.read(3, 10);
    TSpectrumFile copy;
    copy.appendblocks(d.file, 0, -1);
    EXPECT_TRUE(beginstoldfile(copy, 0));
    const std::vector<uint64_t> files = recordfiles(copy);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ownrecord(copy, files, i)) << i;
}
