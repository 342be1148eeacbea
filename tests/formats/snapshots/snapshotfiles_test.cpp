// A snapshot is written from the records of one file as they were read, or
// refused with a message: the reported shapes, each save with every record
// current (and none) held against the file the record's file gives alone,
// directly and through a meta file, every SNA written read by snapdump
// (fuse-emulator-utils). Records of two snapshot files pasted without their
// files into a new window; a 128K SNA's records pasted into (or moved up
// into) a 48K Z80 file; a file type record cut and pasted back in place,
// over every kind of snapshot file; a meta file of two SZX files with its
// place bytes damaged, and a clipboard block whose places name an untold
// file; a whole file pasted inside another and a meta block of files
// exploded inside one. Then documents generated at random taken along
// those roads (snapshotroads.h), which the save fuzz target and the
// snapshot document bench run in their thousands.
#include "common/utility.h"
#include "formats/meta/metafile.h"
#include "formats/snapshots/snafile.h"
#include "model/fileplaces.h"
#include "model/metapacking.h"
#include "generatedhalves.h"
#include "snapshotroads.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace snapshotroads;

namespace {

// A file of the kind, and its SNA saved alone.
struct Tkindfile {
    int kind;
    int seed;
    std::string name() const { return std::string(snapshotkindname(kind)) + snapshotkindextension(kind); }
    std::string bytes() const { return seededsnapshot(kind, seed); }
};

Tsaved alone(const Tkindfile& f)
{
    TSpectrumFile file;
    EXPECT_GT(loaddocument(file, f.bytes(), f.name()), 0);
    return saveassna(file, -1);
}

// Two files each saved alone, both written.
std::pair<Tsaved, Tsaved> bothalone(const Tkindfile& a, const Tkindfile& b)
{
    std::pair<Tsaved, Tsaved> saved{alone(a), alone(b)};
    EXPECT_EQ(saved.first.code, 0) << a.name() << ": " << saved.first.message;
    EXPECT_EQ(saved.second.code, 0) << b.name() << ": " << saved.second.message;
    return saved;
}

// Reads a file into the document; its first record.
int read(TSpectrumFile& document, const Tkindfile& f)
{
    const int first = document.getblockcount();
    EXPECT_GT(loaddocument(document, f.bytes(), f.name()), 0) << f.name();
    return first;
}

// The rows first..last of source pasted at index (-1: the end) of target,
// through the block clipboard, their places taken back as in one run of the
// program.
void paste(TSpectrumFile& source, int first, int last, TSpectrumFile& target, int index, bool restore = true)
{
    std::vector<int> rows;
    for (int i = first; i <= last; ++i)
        rows.push_back(i);
    Tcopied copied;
    ASSERT_TRUE(copyrecords(source, rows, copied));
    ASSERT_TRUE(pasterecords(target, copied, index, restore));
}

// What snapdump makes of an SNA file (its first line, the file's name, left
// out); empty when it cannot read it.
class Tsnapdump {
public:
    bool available = toolavailable("snapdump");
    long read = 0;

    std::string operator()(const std::string& bytes)
    {
        if (!available)
            return {};
        std::string out;
        EXPECT_TRUE(writewholefile(folder_.file("dump.sna"), bytes));
        const int code = runtool({"snapdump", "dump.sna"}, folder_.path(), &out);
        EXPECT_EQ(code, 0) << out;
        read += code == 0;
        return code == 0 ? out.substr(std::min(out.find('\n'), out.size())) : std::string();
    }
    // Where snapdump is there, it reads the file (each file once).
    void check(const std::string& bytes)
    {
        if (available && checked_.insert(bytes).second) {
            EXPECT_FALSE((*this)(bytes).empty());
        }
    }

private:
    TTempFolder folder_;
    std::set<std::string> checked_;
};

// The saves of the document with each record current (and none), each held
// against what expect gives for the record (nullptr: any save of a file
// alone, or a refusal); every refusal has its message, every SNA written
// is read by snapdump as the file it must be. Then the same through a meta
// file: every save is the document's.
void checksaves(TSpectrumFile& document, const std::function<const Tsaved*(int)>& expect,
                const std::vector<Tsaved>& files, Tsnapdump& snapdump)
{
    std::vector<Tsaved> direct;
    for (int focus = -1; focus < document.getblockcount(); ++focus) {
        SCOPED_TRACE("current " + std::to_string(focus));
        const Tsaved saved = saveassna(document, focus);
        direct.push_back(saved);
        if (saved.code != 0) {
            EXPECT_FALSE(saved.message.empty());
        } else {
            // No file's snapshot but one of the files'.
            EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const Tsaved& f) {
                return f.code == 0 && f.bytes == saved.bytes;
            }));
            snapdump.check(saved.bytes);
        }
        if (const Tsaved* expected = expect(focus)) {
            EXPECT_EQ(saved.code, expected->code) << saved.message;
            EXPECT_TRUE(saved.bytes == expected->bytes);
        }
    }
    document.selection().setfocus(-1);
    const Tsaved meta = savedocument(document, "through.vrm");
    ASSERT_EQ(meta.code, 0) << meta.message;
    TSpectrumFile back;
    ASSERT_GT(loaddocument(back, meta.bytes, "through.vrm"), 0);
    const std::vector<int> origin = alignrecords(document, back, 3);
    ASSERT_FALSE(origin.empty());
    for (int focus = -1; focus < back.getblockcount(); ++focus) {
        SCOPED_TRACE("through a meta file, current " + std::to_string(focus));
        const Tsaved saved = saveassna(back, focus);
        const Tsaved& expected = direct[size_t((focus < 0 ? -1 : origin[size_t(focus)]) + 1)];
        EXPECT_EQ(saved.code, expected.code);
        // A message that names records numbers them as each document does.
        EXPECT_EQ(saved.message.substr(0, saved.message.find('\r')),
                  expected.message.substr(0, expected.message.find('\r')));
        EXPECT_TRUE(saved.bytes == expected.bytes);
    }
}

// The file whose record is at the index, as the spans give it (-1: none).
struct Tfilespan {
    int first, last;
    const Tsaved* saved;
};
std::function<const Tsaved*(int)> byspans(std::vector<Tfilespan> spans, const Tsaved* none)
{
    return [spans, none](int focus) -> const Tsaved* {
        for (const Tfilespan& s : spans)
            if (focus >= s.first && focus <= s.last)
                return s.saved;
        return none;
    };
}

}  // namespace

// The records of two snapshot files from the third on (all but their file
// type and information records) pasted one after the other into a new
// window, pasted in this run (their places kept) and from a clipboard of
// another run (their places as the meta file gives them): each record saves
// the file it was read with, as that file alone gives it, and with none
// current the first; the other file's data is named as not written. Before,
// every save wrote the second file's registers with the first's memory
// (code 0, no message), and an SZX's body with a 128K SNA's wrote a file
// libspectrum could not read. Pasted in this run and from another, each a
// case.
class SnapshotFilesPasted : public ::testing::TestWithParam<bool> {};

TEST_P(SnapshotFilesPasted, BodiesPastedWithoutTheirFilesSaveEachFilesOwn)
{
    const bool restore = GetParam();
    const std::pair<Tkindfile, Tkindfile> pairs[] = {
        {{sk_sna48, 21}, {sk_z80v1, 22}},
        {{sk_z80v1, 23}, {sk_sna128, 24}},
        {{sk_szx48, 25}, {sk_sna128, 26}},
        {{sk_z80v3_128, 27}, {sk_szx48, 28}},
    };
    Tsnapdump snapdump;
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(a.name() + " then " + b.name() + (restore ? "" : ", from another run"));
        const auto [asaved, bsaved] = bothalone(a, b);
        Tviewed sources, window;
        TSpectrumFile& source = sources.document;
        read(source, a);
        const int bfirst = read(source, b);
        TSpectrumFile& d = window.document;
        paste(source, 2, bfirst - 1, d, -1, restore);
        const int bat = d.getblockcount();
        paste(source, bfirst + 2, source.getblockcount() - 1, d, -1, restore);
        const Tsaved seconds = saveassna(d, bat);
        ASSERT_EQ(seconds.code, 0) << seconds.message;
        // The first file's data blocks are named as not written.
        EXPECT_TRUE(seconds.skipped);
        EXPECT_FALSE(seconds.skippedrecords.empty());
        for (int i : seconds.skippedrecords)
            EXPECT_LT(i, bat);
        checksaves(d, byspans({{0, bat - 1, &asaved}, {bat, d.getblockcount() - 1, &bsaved}}, &asaved),
                   {asaved, bsaved}, snapdump);
    }
    if (!snapdump.available)
        GTEST_SKIP() << "snapdump (fuse-emulator-utils) is not installed";
    EXPECT_GT(snapdump.read, 0);
}

INSTANTIATE_TEST_SUITE_P(SnapshotFiles, SnapshotFilesPasted, ::testing::Bool());

// A 128K SNA's records pasted into a 48K Z80 file, at its end, or moved up
// out of the SNA's own file into the Z80's: the Z80's saves are the Z80's
// own snapshot, which leaves the SNA's records and says so (the question
// before a save names them), or refused; none writes the 147,487-byte file
// of the Z80's registers and 48K memory with the SNA's banks, which
// libspectrum refused ("duplicated page not identical").
TEST(SnapshotFiles, A128KBodyInA48KFileIsLeftOrRefused)
{
    const Tkindfile z80{sk_z80v1, 31}, sna{sk_sna128, 29};
    const auto [zsaved, ssaved] = bothalone(z80, sna);
    Tsnapdump snapdump;
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved up" : "pasted at the end");
        Tviewed window, sources;
        TSpectrumFile& d = window.document;
        read(d, z80);
        if (!moved) {
            read(sources.document, sna);
            paste(sources.document, 2, sources.document.getblockcount() - 1, d, -1);
        } else {
            const int sfirst = read(d, sna);
            const uint64_t firstmoved = d.getrecordid(sfirst + 2);
            // Up, a group at a time, until they stand in the Z80's file.
            while (filestartrecord(d, d.findrecordid(firstmoved)) != 0) {
                d.selection().clear();
                for (int i = d.findrecordid(firstmoved); i < d.getblockcount() && filestartrecord(d, i) != 0; ++i)
                    d.selection().setselected(i, true);
                int oldfirst, newindex, count;
                ASSERT_GT(d.moveselectionup(oldfirst, newindex, count), 0);
            }
        }
        const Tsaved saved = saveassna(d, 2);
        ASSERT_EQ(saved.code, 0) << saved.message;
        EXPECT_TRUE(saved.bytes == zsaved.bytes);
        EXPECT_TRUE(saved.skipped);
        std::vector<Tsaved> files = {zsaved, ssaved};
        checksaves(d, [](int) { return nullptr; }, files, snapdump);
        for (int focus = -1; focus < d.getblockcount(); ++focus) {
            const Tsaved s = saveassna(d, focus);
            EXPECT_NE(s.bytes.size(), 147487u) << focus;
            EXPECT_TRUE(s.code != 0 || s.bytes == zsaved.bytes) << focus;
        }
        // The left records are named: the note before the question, and
        // every one among the records not written.
        TMemoryStream out;
        Twriterarguments arguments(d, out);
        d.selection().setfocus(2);
        ASSERT_EQ(savetostream(arguments, "left.sna"), 0);
        EXPECT_NE(arguments.note.find("read with another file than the one the snapshot is written from, and are left"),
                  std::string::npos)
            << arguments.note;
        int machines = 0;
        for (int i = 0; i < d.getblockcount(); ++i)
            if (d.getblocktype(i) == hardwaretype && d.getblockinfo(i) == "Spectrum 128k") {
                ++machines;
                EXPECT_EQ(std::count(arguments.skippedrecords.begin(), arguments.skippedrecords.end(), i), 1) << i;
            }
        EXPECT_EQ(machines, 1);
    }
}

// A snapshot file's type record cut and pasted back where it stood, after an
// SP file, for every kind of snapshot file: the save with it current, and
// with each of the file's records current, is the file's own as the file
// alone gives it (written, or refused with its message), as it is for the
// file alone cut and pasted the same way; through a meta file the same.
// Before, 19 of the kinds wrote the SP's snapshot. The kinds in two halves,
// each a case.
class SnapshotFilesCut : public ::testing::TestWithParam<int> {};

TEST_P(SnapshotFilesCut, AFileTypeRecordCutAndPastedBackSavesItsOwnFile)
{
    const Tkindfile sp{sk_sp, 41};
    const Tsaved spsaved = alone(sp);
    ASSERT_EQ(spsaved.code, 0) << spsaved.message;
    Tsnapdump snapdump;
    int written = 0;
    const int half = (allsnapshotkinds + 1) / 2;
    for (int kind = GetParam() * half; kind < std::min((GetParam() + 1) * half, int(allsnapshotkinds)); ++kind) {
        const Tkindfile k{kind, 42 + kind};
        SCOPED_TRACE(k.name());
        const Tsaved ksaved = alone(k);
        auto cutandpaste = [](TSpectrumFile& d, int start) {
            Tcopied copied;
            ASSERT_TRUE(copyrecords(d, {start}, copied));
            d.deleteselection(false, false);
            ASSERT_TRUE(pasterecords(d, copied, start, true));
        };
        Tviewed both, single;
        TSpectrumFile& d = both.document;
        read(d, sp);
        const int start = read(d, k);
        cutandpaste(d, start);
        ASSERT_EQ(d.getblocktype(start), commonfiletypeinfo);
        EXPECT_TRUE(beginstoldfile(d, start));
        read(single.document, k);
        cutandpaste(single.document, 0);
        const Tsaved kalone = saveassna(single.document, 0);
        EXPECT_TRUE(samesave(kalone, ksaved));
        EXPECT_EQ(kalone.message, ksaved.message);
        const Tsaved withit = saveassna(d, start);
        EXPECT_EQ(withit.code, ksaved.code) << withit.message;
        EXPECT_TRUE(withit.bytes == ksaved.bytes);
        written += withit.code == 0;
        checksaves(d, byspans({{0, start - 1, &spsaved}, {start, d.getblockcount() - 1, &ksaved}}, &spsaved),
                   {spsaved, ksaved}, snapdump);
    }
    EXPECT_GT(written, 0);
}

INSTANTIATE_TEST_SUITE_P(SnapshotFiles, SnapshotFilesCut, ::testing::Values(0, 1));

// A meta file of two SZX files whose place bytes are damaged: byte 19 of
// every record 255, the start flag cleared, starts without their file's
// number. Read by the rule (a start without a number begins nothing; the
// records no start tells apart are each file's they were read with), every
// save is one file's own or refused with a message; before, every save
// wrote the second file's registers with the first's RAM pages. And a
// clipboard block whose place names an untold file, of a snapshot put
// together by hand from two data blocks: its save names the block it
// leaves, so that the question is asked.
TEST(SnapshotFiles, DamagedPlaceBytesNeverMixTwoFiles)
{
    const Tkindfile a{sk_szx48, 51}, b{sk_szx128, 52};
    const auto [asaved, bsaved] = bothalone(a, b);
    TSpectrumFile both;
    read(both, a);
    read(both, b);
    const Tsaved meta = savedocument(both, "two.vrm");
    ASSERT_EQ(meta.code, 0);
    Tsnapdump snapdump;
    struct Tdamagecase {
        const char* what;
        int damage, value;
    };
    const Tdamagecase cases[] = {
        {"byte 19 of every record 255", dm_flags, 255},
        {"every start flag cleared", dm_nostarts, 0},
        {"starts without their file's number", dm_nonumbers, 0},
    };
    for (const Tdamagecase& c : cases) {
        SCOPED_TRACE(c.what);
        Troaddocument d;
        d.damage = c.damage;
        d.damagevalue = c.value;
        Tviewed hurt;
        ASSERT_GT(loaddocument(hurt.document, damaged(meta.bytes, d), "two.vrm"), 0);
        int saves = 0;
        for (int focus = -1; focus < hurt.document.getblockcount(); ++focus) {
            const Tsaved saved = saveassna(hurt.document, focus);
            if (saved.code != 0) {
                EXPECT_FALSE(saved.message.empty()) << focus;
                continue;
            }
            ++saves;
            EXPECT_TRUE(saved.bytes == asaved.bytes || saved.bytes == bsaved.bytes) << focus;
            if (saves == 1)
                snapdump.check(saved.bytes);
        }
        EXPECT_GT(saves, 0);
        checksaves(hurt.document, [](int) { return nullptr; }, {asaved, bsaved}, snapdump);
    }

    // A snapshot put together by hand: registers and a border made in the
    // document, a 48K data block and a screen's, the first beginning an
    // untold file, pasted from the clipboard into a new window.
    TSpectrumFile records;
    records.addblock(standardblock, seeded48k(53), 49152, -1, false);
    records.addblock(standardblock, std::string(6912, '\x38'), 6912, -1, false);
    records.addregisterblocks(seededregisters(53), false);
    records.addinfoblock(borderinfo, {int64_t(2)}, false);
    records.blocks().setplace(0, {.begins = TSpectrumBlockList::newfileidentity(), .untold = true});
    std::string block;
    ASSERT_EQ(encodeclipboardblock(records, block), 0);
    Tviewed window;
    TSpectrumFile pasted;
    int metacode = 0;
    ASSERT_EQ(decodeclipboardblock(block, window.document, pasted, metacode), cb_ok);
    int end = -1;
    ASSERT_TRUE(window.document.insertblocks(pasted, end, true, true, true));
    const Tsaved saved = saveassna(window.document, -1);
    ASSERT_EQ(saved.code, 0) << saved.message;
    EXPECT_TRUE(saved.skipped);
    EXPECT_EQ(saved.skippedrecords, std::vector<int>{1});
    EXPECT_TRUE(saved.bytes.substr(27, 100) == seeded48k(53).substr(0, 100));
    snapdump.check(saved.bytes);
}

// A whole Z80 file pasted inside an ACH file (after an SZX): the ACH's
// records before and after it save as the ACH alone (refused, with its
// message), the Z80's the Z80, the SZX's the SZX; before, the ACH's file
// type and information records saved the SZX and its later records the
// Z80. A meta block of two files (an SNA and a Z80) exploded in the middle
// of an SZX file: the SZX's records save the SZX, the exploded files' their
// own; before, twelve saves wrote the first file where the file alone was
// refused. Through a meta file the same.
TEST(SnapshotFiles, AFileOrAMetaBlockPutInsideAFileStandsApart)
{
    const Tkindfile szx{sk_szx48, 61}, ach{sk_ach, 62}, z80{sk_z80v1, 63}, sna{sk_sna48, 64};
    const Tsaved szxsaved = alone(szx), achsaved = alone(ach), z80saved = alone(z80), snasaved = alone(sna);
    Tsnapdump snapdump;
    {
        Tviewed window, sources;
        TSpectrumFile& d = window.document;
        read(d, szx);
        const int achfirst = read(d, ach);
        const int achcount = d.getblockcount() - achfirst;
        read(sources.document, z80);
        const int z80count = sources.document.getblockcount();
        paste(sources.document, 0, z80count - 1, d, achfirst + 3);
        // Put in at the start of the group that held the record (the ACH's
        // register set).
        int z80first = achfirst + 1;
        while (z80first < d.getblockcount() && !beginstoldfile(d, z80first))
            ++z80first;
        ASSERT_GT(z80first, achfirst + 1);
        const int z80last = z80first + z80count - 1;
        ASSERT_EQ(d.getblockcount(), achfirst + achcount + z80count);
        EXPECT_EQ(filestartrecord(d, z80last + 1), achfirst);
        checksaves(d,
                   byspans({{0, achfirst - 1, &szxsaved},
                            {achfirst, z80first - 1, &achsaved},
                            {z80first, z80last, &z80saved},
                            {z80last + 1, d.getblockcount() - 1, &achsaved}},
                           &szxsaved),
                   {szxsaved, achsaved, z80saved}, snapdump);
    }
    {
        Tviewed window, sources;
        read(sources.document, sna);
        read(sources.document, z80);
        std::string bytes;
        ASSERT_EQ(metapacking().pack(sources.document, bytes), 0);
        TSpectrumFile block;
        block.addblockparams(metablock, {std::string("two files")}, bytes, int32_t(bytes.size()), -1, false);
        TSpectrumFile& d = window.document;
        read(d, szx);
        const int szxcount = d.getblockcount();
        int at = szxcount / 2;
        ASSERT_TRUE(d.insertblocks(block, at, true, true, false));
        int count = 0;
        ASSERT_TRUE(d.explodeblock(at, count));
        ASSERT_EQ(count, sources.document.getblockcount());
        int z80first = at + 1;
        while (z80first < at + count && !beginstoldfile(d, z80first))
            ++z80first;
        ASSERT_LT(z80first, at + count);
        checksaves(d,
                   byspans({{0, at - 1, &szxsaved},
                            {at, z80first - 1, &snasaved},
                            {z80first, at + count - 1, &z80saved},
                            {at + count, d.getblockcount() - 1, &szxsaved}},
                           &szxsaved),
                   {szxsaved, snasaved, z80saved}, snapdump);
    }
    if (!snapdump.available)
        GTEST_SKIP() << "snapdump (fuse-emulator-utils) is not installed";
}

// A snapshot's records moved up out of their file, before every file's
// start, stand in no file: no snapshot takes them, and the save, with no
// other snapshot to write, is refused naming them; moved back, the file
// saves as it did.
TEST(SnapshotFiles, RecordsMovedOutOfTheirFileAreNoSnapshotsWithoutAWord)
{
    const Tkindfile sna{sk_sna48, 81};
    const Tsaved own = alone(sna);
    Tviewed window;
    TSpectrumFile& d = window.document;
    read(d, sna);
    const int count = d.getblockcount();
    d.selection().clear();
    for (int i = 2; i < count; ++i)
        d.selection().setselected(i, true);
    int oldfirst, newindex, moved;
    while (d.getblocktype(0) == commonfiletypeinfo)
        ASSERT_GT(d.moveselectionup(oldfirst, newindex, moved), 0);
    ASSERT_EQ(filestartrecord(d, 0), -1);
    const Tsaved refused = saveassna(d, 0);
    EXPECT_EQ(refused.code, sna_stray);
    EXPECT_EQ(refused.message.substr(0, straysnapshothead.size()), straysnapshothead);
    EXPECT_EQ(snaresultmessages[sna_stray], straysnapshothead);
    EXPECT_NE(refused.message.find("] Registers"), std::string::npos) << refused.message;
    while (d.getblocktype(0) != commonfiletypeinfo)
        ASSERT_GT(d.moveselectiondown(oldfirst, newindex, moved), 0);
    EXPECT_TRUE(samesave(saveassna(d, 0), own));
}

// Documents generated at random taken along the roads: every snapshot
// written holds one file's registers and pages, every refusal says why,
// every save through a meta file is the document's, every start cut and
// pasted back stands where it stood. In two halves, each a case.
class SnapshotRoadsHalf : public ::testing::TestWithParam<int> {};

TEST_P(SnapshotRoadsHalf, EverySnapshotWrittenIsOneFilesAsRead)
{
    constexpr int documents = 30;
    Troadcounts counts;
    EXPECT_EQ(checkhalf(GetParam(), documents, 20261218u,
                        [&](Tchoices& choices, int n, std::vector<std::string>& faults) {
                            return checkroads(generateroads(choices, n + 1), counts, &faults, 24);
                        }),
              0);
    EXPECT_EQ(counts.faults(), 0);
    // The roads reach what they are for: snapshots written and refused,
    // saves through meta files, damaged ones read, starts cut and pasted.
    EXPECT_EQ(counts.documents, documents);
    EXPECT_GT(counts.roads, documents);
    EXPECT_GT(counts.written, 0);
    EXPECT_GT(counts.refused, 0);
    EXPECT_GT(counts.metasaves, 0);
    EXPECT_GT(counts.damagedsaves, 0);
    EXPECT_GT(counts.restored, 0);
}

INSTANTIATE_TEST_SUITE_P(SnapshotRoads, SnapshotRoadsHalf, ::testing::Values(0, 1));

// The check finds what it is there for: an SNA of one seed's registers with
// another seed's pages is no one file's; one seed's is.
TEST(SnapshotRoads, TheReadingTellsTwoFilesApart)
{
    const std::vector<int> seeds = {71, 72};
    const Tbanks banks(seeds);
    const std::string one = seededsnapshot(sk_sna48, 71);
    const Tsnacontent c = readsna(one, banks, seeds);
    EXPECT_TRUE(c.read);
    EXPECT_EQ(c.registers, 71);
    EXPECT_EQ(c.pages, (std::vector<int>{71, 71, 71}));
    EXPECT_TRUE(c.onefile(true));
    std::string mixed = one;
    mixed.replace(27 + 16384, 16384, seededbank(72, 2));
    EXPECT_FALSE(readsna(mixed, banks, seeds).onefile(false));
    std::string tape = one;
    tape.replace(27 + 16384, 16384, std::string(16384, 'x'));
    EXPECT_TRUE(readsna(tape, banks, seeds).onefile(false));
    EXPECT_FALSE(readsna(tape, banks, seeds).onefile(true));
    EXPECT_FALSE(readsna(one.substr(0, 1000), banks, seeds).read);
}
