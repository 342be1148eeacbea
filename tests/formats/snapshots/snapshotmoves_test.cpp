// Records moved and pasted across a file's start, as the file window
// offers: a record belongs to the file it then stands in, and a file's own
// records never save another file's snapshot. The reported shapes by hand
// (a 128K Z80 v3 file C, a 48K SNA file A and a 48K SZX file B, one after
// another; a 48K SNA D with another file's information record pasted into
// it), each save held against the file it must give as libspectrum reads
// it; then documents generated at random, moved and pasted
// (snapshotmoves.h), which the save fuzz target and the snapshot document
// bench run in their thousands.
#include "common/utility.h"
#include "formats/snapshots/snafile.h"
#include "model/fileplaces.h"
#include "generatedhalves.h"
#include "snapshotmoves.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace snapshotmoves;

namespace {

// The registers of the files, from the seeds they are made with.
constexpr int seedC = 11, seedA = 12, seedB = 13, seedD = 14;

// C, A and B read one after another, each file's first record noted.
struct Tcab {
    Tmovedstate s;
    int c = 0, a = 0, b = 0;

    Tcab(int akind = sk_sna48, int bkind = sk_szx48)
    {
        TSpectrumFile& d = s.document;
        EXPECT_GT(loaddocument(d, seededsnapshot(sk_z80v3_128, seedC), "c.z80"), 0);
        a = d.getblockcount();
        EXPECT_GT(loaddocument(d, seededsnapshot(akind, seedA), "a" + snapshotkindextension(akind)), 0);
        b = d.getblockcount();
        EXPECT_GT(loaddocument(d, seededsnapshot(bkind, seedB), "b" + snapshotkindextension(bkind)), 0);
        for (int start : {c, a, b})
            s.addstart(d.getrecordid(start));
    }
    // The first record of the type in first..last.
    int find(int type, int first, int last) const
    {
        for (int i = first; i <= last; ++i)
            if (s.document.getblocktype(i) == type)
                return i;
        return -1;
    }
};

// The file alone, as read.
Tsaved alone(int kind, int seed)
{
    TSpectrumFile file;
    EXPECT_GT(loaddocument(file, seededsnapshot(kind, seed), "alone" + snapshotkindextension(kind)), 0);
    return saveassna(file, -1);
}

// What snapdump prints of a file, its first line (the file's name) left out.
std::string dump(TTempFolder& folder, const std::string& bytes)
{
    std::string out;
    EXPECT_TRUE(writewholefile(folder.file("dump.sna"), bytes));
    EXPECT_EQ(runtool({"snapdump", "dump.sna"}, folder.path(), &out), 0);
    return out.substr(std::min(out.find('\n'), out.size()));
}

// A record of A moved down until it stands after B's start; a record pasted
// at B's start. Which record, by its type.
struct Tcase {
    const char* what;
    int akind;
    int type;     // the record of A moved (or of C pasted)
    bool paste;   // pasted at B's start instead
};

}  // namespace

// Each record of A moved down over B's start (its border and interrupt
// mode, as reported, its machine, its port 7FFDh value and a RAM page of a
// 128K A, its registers, its memory image), and C's information and version
// records pasted at B's start: every save with one of B's file records or
// the moved or pasted record current gives B, as B alone gives it (B holds
// a record of that kind of its own, read with it, which its snapshot
// takes), or is refused with a message; none gives C, or A. At least one of
// them writes B: snapdump reads B's registers from it (PC=8DDDh, SP=EFB2h
// as the file holds them), and from B alone the same. Before, B's file type
// and information records and the moved record wrote C: the version record
// after the moved one was taken for the start of B.
TEST(SnapshotMoves, ARecordMovedOrPastedIntoBSavesBOrIsRefusedNeverC)
{
    const Tcase cases[] = {
        {"A's border", sk_sna48, borderinfo, false},
        {"A's interrupt mode", sk_sna48, iminfo, false},
        {"A's machine", sk_sna48, hardwaretype, false},
        {"A's registers", sk_sna48, reg1info, false},
        {"A's memory image", sk_sna48, standardblock, false},
        {"a 128K A's port 7FFDh value", sk_sna128, out7ffdinfo, false},
        {"a 128K A's RAM page 1", sk_sna128, rampage1block, false},
        {"C's information record pasted", sk_sna48, commonfileinfo, true},
        {"C's version record pasted", sk_sna48, commonversioninfo, true},
    };
    const Tsaved b = alone(sk_szx48, seedB);
    ASSERT_EQ(b.code, 0) << b.message;
    const Tsaved c = alone(sk_z80v3_128, seedC);
    const bool tools = toolavailable("snapdump");
    TTempFolder folder;
    const std::string bdump = tools ? dump(folder, b.bytes) : "";
    for (const Tcase& row : cases) {
        SCOPED_TRACE(row.what);
        Tcab doc(row.akind);
        TSpectrumFile& d = doc.s.document;
        const Tsaved a = alone(row.akind, seedA);
        int record;
        if (!row.paste) {
            record = doc.find(row.type, doc.a, doc.b - 1);
            ASSERT_GE(record, 0);
            const uint64_t id = d.getrecordid(record), bid = d.getrecordid(doc.b);
            while (d.findrecordid(id) < d.findrecordid(bid))
                ASSERT_TRUE(moveonce(doc.s, id, true));
            record = d.findrecordid(id);
        } else {
            const int source = doc.find(row.type, doc.c, doc.a - 1);
            ASSERT_GE(source, 0);
            applyedit(doc.s, {ek_paste, 0, row.type == commonfileinfo ? 1 : 2, 0, 1});
            record = doc.s.startindices()[2];
            ASSERT_EQ(d.getblocktype(record), row.type);
        }
        const int bstart = doc.s.startindices()[2];
        // The record stands in B now, and so does the window say.
        EXPECT_EQ(filestartrecord(d, record), bstart);
        EXPECT_GT(record, bstart - (row.paste ? 1 : 0));
        const int bregisters = doc.find(reg1info, record + 1, d.getblockcount() - 1);
        int written = 0;
        for (const int focus : {bstart, bstart + 1, record, bregisters}) {
            const Tsaved saved = saveassna(d, focus);
            EXPECT_FALSE(saved.code == 0 && saved.bytes == c.bytes) << focus;
            EXPECT_FALSE(saved.code == 0 && saved.bytes == a.bytes) << focus;
            if (saved.code != 0) {
                EXPECT_FALSE(saved.message.empty()) << focus;
                continue;
            }
            EXPECT_TRUE(saved.bytes == b.bytes) << focus;
            ++written;
            if (tools && written == 1) {
                const std::string ours = dump(folder, saved.bytes);
                const Tsnapshotregisters r = seededregisters(seedB);
                EXPECT_NE(ours.find("PC:  0x" + inttohex(uint64_t(r.pc), 4)), std::string::npos) << ours;
                EXPECT_NE(ours.find("SP:  0x" + inttohex(uint64_t(r.sp), 4)), std::string::npos) << ours;
                EXPECT_EQ(ours, bdump);
            }
        }
        EXPECT_GT(written, 0);
        // B alone, with the same record put at the same place, saves the same.
        TSpectrumFile balone;
        balone.appendblocks(d, bstart, d.getblockcount() - 1);
        const Tsaved same = saveassna(balone, -1);
        ASSERT_EQ(same.code, 0) << same.message;
        EXPECT_TRUE(same.bytes == b.bytes);
    }
    if (!tools)
        GTEST_SKIP() << "snapdump (fuse-emulator-utils) is not installed";
}

// A's records moved into B leave A without them: A's saves are A's as A
// alone gives it then (a border from its memory's system variable, or a
// refusal for what it lacks), and B's own registers moved up into A leave B
// refused as B alone would be ("Missing standard registers!"), while A,
// holding registers of its own, keeps them.
TEST(SnapshotMoves, TheFileARecordLeftSavesWithoutIt)
{
    Tcab doc;
    TSpectrumFile& d = doc.s.document;
    const int border = doc.find(borderinfo, doc.a, doc.b - 1);
    const uint64_t id = d.getrecordid(border);
    while (d.findrecordid(id) < doc.s.startindices()[2])
        ASSERT_TRUE(moveonce(doc.s, id, true));
    TSpectrumFile aalone;
    aalone.appendblocks(d, doc.a, doc.s.startindices()[2] - 1);
    const Tsaved a = saveassna(aalone, -1);
    ASSERT_EQ(a.code, 0) << a.message;
    const Tsaved fromdocument = saveassna(d, doc.a);
    EXPECT_TRUE(fromdocument.code == 0 && fromdocument.bytes == a.bytes);
    // The border now comes from BORDCR, not from the record that left.
    EXPECT_NE(a.bytes, alone(sk_sna48, seedA).bytes);

    Tcab up;
    TSpectrumFile& u = up.s.document;
    const int bregisters = up.find(reg1info, up.b, u.getblockcount() - 1);
    const uint64_t moved = u.getrecordid(bregisters), bid = u.getrecordid(up.b);
    while (u.findrecordid(moved) > u.findrecordid(bid))
        ASSERT_TRUE(moveonce(up.s, moved, false));
    const Tsaved b = saveassna(u, u.findrecordid(bid));
    EXPECT_EQ(b.code, sna_nostandardregisters) << b.message;
    const Tsaved a2 = saveassna(u, u.findrecordid(moved));
    ASSERT_EQ(a2.code, 0) << a2.message;
    EXPECT_TRUE(a2.bytes == alone(sk_sna48, seedA).bytes);
}

// A 48K SNA D with another file's information record pasted into its body
// saves through a meta file as it saves directly: D whole. Before, the
// pasted record cut D in two directly ("Missing standard registers!" with
// D's file type record current, "Cannot find 48k RAM area!" with its
// registers), and through a meta file, which left the record out, D was
// written whole.
TEST(SnapshotMoves, APastedInformationRecordSavesThroughAMetaFileAsDirectly)
{
    Tmovedstate s;
    TSpectrumFile& d = s.document;
    ASSERT_GT(loaddocument(d, seededsnapshot(sk_z80v3_48, seedC), "c.z80"), 0);
    const int dstart = d.getblockcount();
    ASSERT_GT(loaddocument(d, seededsnapshot(sk_sna48, seedD), "d.sna"), 0);
    for (int start : {0, dstart})
        s.addstart(d.getrecordid(start));
    // C's information record, pasted in front of D's registers.
    applyedit(s, {ek_paste, 0, 4, 1, 0});
    int pasted = -1;
    for (int i = dstart + 2; i < d.getblockcount(); ++i)
        if (d.getblocktype(i) == commonfileinfo)
            pasted = i;
    ASSERT_GT(pasted, dstart + 1);
    const Tsaved whole = alone(sk_sna48, seedD);
    const Tsaved meta = savedocument(d, "d.vrm");
    ASSERT_EQ(meta.code, 0);
    TSpectrumFile back;
    ASSERT_GT(loaddocument(back, meta.bytes, "d.vrm"), 0);
    const std::vector<int> origin = alignrecords(d, back, 3);
    ASSERT_FALSE(origin.empty());
    for (int focus = 3; focus < back.getblockcount(); ++focus) {
        const Tsaved through = saveassna(back, focus);
        const Tsaved directly = saveassna(d, origin[size_t(focus)]);
        EXPECT_TRUE(samesave(through, directly)) << focus << ": " << through.message << " / " << directly.message;
        if (origin[size_t(focus)] >= dstart) {
            ASSERT_EQ(directly.code, 0) << directly.message;
            EXPECT_TRUE(directly.bytes == whole.bytes) << focus;
        }
    }
    for (int focus : {dstart, pasted})
        EXPECT_TRUE(saveassna(d, focus).bytes == whole.bytes) << focus;
}

// Generated documents, moved and pasted: every save is its file's or the
// refusal its file alone gets, and "cannot tell" no more often through a
// meta file, where every save is the document's. In two halves, each a case.
class SnapshotMovesHalf : public ::testing::TestWithParam<int> {};

TEST_P(SnapshotMovesHalf, EverySaveIsTheFileTheRecordStandsIn)
{
    constexpr int documents = 20;
    Tmovecounts counts;
    EXPECT_EQ(checkhalf(GetParam(), documents, 20261217u,
                        [&](Tchoices& choices, int n, std::vector<std::string>& faults) {
                            return checkmoved(generatemoved(choices, n), counts, &faults);
                        }),
              0);
    EXPECT_EQ(counts.faults(), 0);
    EXPECT_LE(counts.metacannottell, counts.cannottell);
    // The documents reach what the rule is about: records put into another
    // file, saves of their files and refusals as the file alone.
    EXPECT_EQ(counts.documents, documents);
    EXPECT_GT(counts.crossings, 0);
    EXPECT_GT(counts.right, 0);
    EXPECT_GT(counts.refusedalone, 0);
}

INSTANTIATE_TEST_SUITE_P(SnapshotMoves, SnapshotMovesHalf, ::testing::Values(0, 1));

// The check finds what it is there for: a document whose file starts are
// not where the rule puts them is counted misplaced, and its saves that
// give no file's snapshot as its file alone does are counted as faults.
TEST(SnapshotMoves, TheCheckTellsAMisplacedStartAndTheSavesItSpoils)
{
    Tmoveddocument moved;
    moved.generated.files = {{"a.sna", seededsnapshot(sk_sna48, seedA), true},
                             {"b.szx", seededsnapshot(sk_szx48, seedB), true}};
    moved.generated.edits = {ed_none, ed_none};
    Tmovecounts clean, tampered;
    ASSERT_TRUE(checkmoved(moved, clean));
    EXPECT_EQ(clean.faults(), 0);
    // B's start taken away: B's records stand in A's file, which holds two
    // of every kind read with it.
    ASSERT_TRUE(checkmoved(moved, tampered, nullptr, [](TSpectrumFile& d) {
        for (int i = 1; i < d.getblockcount(); ++i)
            if (d.blocks().place(i).begins != 0) {
                Tfileplace place = d.blocks().place(i);
                place.begins = 0;
                d.blocks().setplace(i, place);
            }
    }));
    EXPECT_GT(tampered.misplaced, 0);
    EXPECT_GT(tampered.faults(), tampered.misplaced);
}
