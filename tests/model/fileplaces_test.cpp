// Which file each record stands in: a read makes its records one file that
// begins at the first; the start goes with the record that holds it (moved,
// copied) and on to the next record when it is deleted; records put in
// front of a file's start join that file; a move says which records it put
// into another file. (The meta file's part: tests/formats/meta.)
#include "model/fileplaces.h"
#include "model/metapacking.h"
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

// A file put into the middle of another (pasted whole, or a copy of one of
// the document's files) stands apart from it: the file around goes on after
// it, one file in two runs, and no record changes its file. A copy of a file
// the document holds is a file of its own (a new identity, its records its
// own); the same records put right in front of their own file's start (its
// start cut and pasted back) begin that file again.
TEST(FilePlaces, AFilePutIntoAnotherStandsApartFromIt)
{
    Tfiles d;
    d.read(4, 10);
    d.read(2, 20);
    Tfiles other;
    other.read(2, 30);
    const uint64_t otherid = other.identities[0];
    d.identities.push_back(otherid);
    {
        const Trecordfiles before(d.file);
        int at = 2;
        ASSERT_TRUE(d.file.insertblocks(other.file, at, true, true, false));
        EXPECT_EQ(d.fileof(), (std::vector<int>{0, 0, 2, 2, 0, 0, 1, 1}));
        EXPECT_TRUE(before.changed(d.file).empty());
        EXPECT_EQ(filestartrecord(d.file, 5), 0);
        EXPECT_EQ(filerecordsof(d.file, 5), (std::vector<int>{0, 1, 4, 5}));
        EXPECT_EQ(filetyperecordof(d.file, 5), 0);
        EXPECT_EQ(filetyperecordof(d.file, 3), 2);
        const std::vector<uint64_t> files = recordfiles(d.file);
        for (int i : {0, 1, 2, 3, 4, 5})
            EXPECT_TRUE(ownrecord(d.file, files, i)) << i;
    }
    // The first file copied whole and pasted at the end: a copy, a file of
    // its own whose records are its own.
    TSpectrumFile copy;
    d.file.selection().clear();
    for (int row : {0, 1, 4, 5})
        d.file.selection().setselected(row, true);
    d.file.copyselection(copy, true, false);
    ASSERT_EQ(copy.getblockcount(), 4);
    int end = -1;
    ASSERT_TRUE(d.file.insertblocks(copy, end, true, true, false));
    const std::vector<uint64_t> files = recordfiles(d.file);
    ASSERT_EQ(files.size(), 12u);
    EXPECT_NE(files[8], files[0]);
    EXPECT_TRUE(beginstoldfile(d.file, 8));
    EXPECT_FALSE(beginstoldfile(d.file, 10));
    for (int i = 8; i < 12; ++i)
        EXPECT_TRUE(ownrecord(d.file, files, i)) << i;

    // The second file's start cut and pasted back where it stood: it begins
    // the second file again, its own record.
    Tfiles back;
    back.read(3, 10);
    back.read(3, 20);
    back.select(3);
    TSpectrumFile cut;
    back.file.copyselection(cut, true, false);
    back.file.deleteselection(false, false);
    EXPECT_EQ(back.fileof(), (std::vector<int>{0, 0, 0, 1, 1}));
    int backat = 3;
    ASSERT_TRUE(back.file.insertblocks(cut, backat, true, true, false));
    EXPECT_EQ(back.fileof(), (std::vector<int>{0, 0, 0, 1, 1, 1}));
    EXPECT_TRUE(beginstoldfile(back.file, 3));
    EXPECT_FALSE(beginstoldfile(back.file, 4));
    EXPECT_TRUE(ownrecord(back.file, recordfiles(back.file), 3));
}

// The places of records on the clipboard come back in the run that put them
// there, for as many records; places of another run or of other records
// leave the records as the meta file gave them.
TEST(FilePlaces, ClipboardPlacesComeBackOnlyInTheirOwnRun)
{
    Tfiles d;
    d.read(3, 10);
    const std::string places = clipboardplaces(d.file);
    auto fill = [](TSpectrumFile& f, int count) {
        for (int k = 0; k < count; ++k)
            f.addinfoblock(borderinfo, {int64_t(k)}, false);
    };
    TSpectrumFile same, shorter, other;
    fill(same, 3);
    fill(shorter, 2);
    fill(other, 3);
    restoreclipboardplaces(places, same);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(same.blocks().place(i), d.file.blocks().place(i)) << i;

    std::string otherrun = places;
    otherrun[0] = char(otherrun[0] ^ 0x40);
    for (auto [bytes, target] : {std::pair<std::string, TSpectrumFile*>{otherrun, &other},
                                 {places, &shorter},
                                 {places.substr(0, places.size() - 1), &other},
                                 {std::string(), &other}}) {
        restoreclipboardplaces(bytes, *target);
        for (int i = 0; i < target->getblockcount(); ++i)
            EXPECT_EQ(target->blocks().place(i), Tfileplace{}) << i;
    }
}

// A meta block exploded inside a file keeps the files it holds apart from
// that file, which goes on after them, each record of them its own file's;
// the records of a meta block read with a file, which hold no file's place
// of their own (a TZX group), are that file's, and at the file's start
// begin it.
TEST(FilePlaces, AMetaBlockExplodedInsideAFileKeepsItsFilesApart)
{
    Tfiles held;
    held.read(2, 30);
    held.read(2, 40);
    std::string bytes;
    ASSERT_EQ(metapacking().pack(held.file, bytes), 0);
    Tfiles d;
    d.read(4, 10);
    d.identities.insert(d.identities.end(), {0, 0});
    TSpectrumFile block;
    block.addblockparams(metablock, {std::string("m")}, bytes, int32_t(bytes.size()), -1, false);
    int at = 2;
    ASSERT_TRUE(d.file.insertblocks(block, at, true, true, false));
    int count = 0;
    ASSERT_TRUE(d.file.explodeblock(2, count));
    ASSERT_EQ(count, 4);
    const std::vector<uint64_t> files = recordfiles(d.file);
    ASSERT_EQ(files.size(), 8u);
    EXPECT_EQ(files[6], files[0]);
    EXPECT_EQ(files[7], files[0]);
    EXPECT_EQ(files[3], files[2]);
    EXPECT_NE(files[2], files[0]);
    EXPECT_NE(files[4], files[2]);
    EXPECT_NE(files[4], files[0]);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(ownrecord(d.file, files, i)) << i;

    // A file read with a meta block of records of no file at its start.
    TSpectrumFile loose;
    for (int k = 0; k < 3; ++k)
        loose.addinfoblock(borderinfo, {int64_t(50 + k)}, false);
    ASSERT_EQ(metapacking().pack(loose, bytes), 0);
    Tfiles t;
    t.read(2, 10);
    t.file.addblockparams(metablock, {std::string("m")}, bytes, int32_t(bytes.size()), -1, false);
    t.file.addinfoblock(borderinfo, {int64_t(60)}, false);
    placereadrecords(t.file, 2);
    t.identities.push_back(t.file.blocks().place(2).begins);
    ASSERT_TRUE(t.file.explodeblock(2, count));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(t.fileof(), (std::vector<int>{0, 0, 1, 1, 1, 1}));
    EXPECT_TRUE(beginstoldfile(t.file, 2));
    const std::vector<uint64_t> tfiles = recordfiles(t.file);
    for (int i = 2; i < 6; ++i)
        EXPECT_TRUE(ownrecord(t.file, tfiles, i)) << i;
}
