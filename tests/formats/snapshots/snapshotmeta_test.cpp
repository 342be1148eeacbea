// Documents of several snapshot files saved as a meta file and opened again:
// the meta file keeps the file type records by which each file began, so
// saved as SNA with each record current, such a document gives what it gave
// before the meta file: the snapshot of the current record's file, whole
// (or the first's). An older meta file left those records out: its
// snapshots are found by their own records, and a save is the same or
// refused where the records cannot tell, never a mix of two.
#include "common/memorystream.h"
#include "formats/snapshots/snafile.h"
#include "model/savedispatch.h"
#include "model/snapshotranges.h"
#include "model/spectrumfile.h"
#include "snapshotcorpus.h"
#include "snapshotdocuments.h"
#include "../disks/diskformattesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace snapshotfixtures;

namespace {

struct Tpart {
    std::string name, bytes;
    bool snapshot = true;
};

// The save of the document with the record current (-1: none).
Tsaved save(TSpectrumFile& file, int focus, const std::string& name)
{
    file.selection().setfocus(focus);
    return savedocument(file, name);
}

int load(TSpectrumFile& file, const std::string& name, const std::string& bytes)
{
    return loaddocument(file, bytes, name);
}

// A document of the parts read one after another, as the file window opens
// them, with the record each part begins at.
struct Tdocument {
    TSpectrumFile file;
    std::vector<int> starts;

    explicit Tdocument(const std::vector<Tpart>& parts)
    {
        for (const Tpart& part : parts) {
            starts.push_back(file.getblockcount());
            EXPECT_GT(load(file, part.name, part.bytes), 0) << part.name;
        }
        starts.push_back(file.getblockcount());
    }

    // The part that holds the record; -1 for none.
    int partof(int record) const
    {
        for (size_t p = 0; p + 1 < starts.size(); ++p)
            if (record >= starts[p] && record < starts[p + 1])
                return int(p);
        return -1;
    }
};

// The meta file saved from the document and opened again, with the record
// of the document that each record read back stands for (-1 for the meta
// file's own file records), found by the records' values and data. What the
// meta file leaves out are the information and version records of the
// files read, and an older one their file type records as well.
struct Treadback {
    TSpectrumFile file;
    std::vector<int> origin;

    explicit Treadback(TSpectrumFile& document, bool older = false)
    {
        document.selection().setfocus(-1);
        const Tsaved meta = older ? snapshotdocuments::oldermetafile(document) : save(document, -1, "document.vrm");
        EXPECT_EQ(meta.code, 0) << meta.message;
        EXPECT_GT(load(file, "document.vrm", meta.bytes), 0);
        // The meta file's file type, information and version records first.
        origin = snapshotdocuments::alignrecords(document, file, 3);
        EXPECT_FALSE(origin.empty());
        origin.resize(size_t(file.getblockcount()), -1);
        std::vector<bool> kept(size_t(document.getblockcount()));
        for (int i : origin)
            if (i >= 0)
                kept[size_t(i)] = true;
        for (int i = 0; i < document.getblockcount(); ++i)
            if (!kept[size_t(i)]) {
                const int type = document.getblocktype(i);
                EXPECT_TRUE((older && type == commonfiletypeinfo) || type == commonfileinfo ||
                            type == commonversioninfo)
                    << "record " << i << " left out";
            }
    }
};

// The parts of a document: snapshot kinds, the CODE tape or disk, one of
// the three 48K SNA files of the reported case, tapes of headerless blocks
// (one of 49,152 bytes of 55h, three of 16,384 bytes, a TZX block 10h of
// 49,152 bytes), a screen file.
enum Tpartkind {
    pk_tape = -1,
    pk_disk = -2,
    pk_filledA = -3,
    pk_filledB = -4,
    pk_filledC = -5,
    pk_blocks49k = -6,
    pk_blocks16k = -7,
    pk_tzxblock = -8,
    pk_screen = -9
};

const char* partname(int kind)
{
    switch (kind) {
    case pk_tape: return "tape";
    case pk_disk: return "disk";
    case pk_filledA: return "snaAA";
    case pk_filledB: return "snaBB";
    case pk_filledC: return "snaCC";
    case pk_blocks49k: return "blocks49k";
    case pk_blocks16k: return "blocks3x16k";
    case pk_tzxblock: return "tzx49k";
    case pk_screen: return "screen";
    default: return snapshotkindname(kind);
    }
}

struct Trow {
    std::string name;
    std::vector<int> kinds;
};

void PrintTo(const Trow& row, std::ostream* out)
{
    *out << row.name;
}

// A 48K SNA whose memory is all one byte value.
Tpart filledsna(const std::string& name, char fill, int pc)
{
    Tsnapshotregisters r = knownregisters();
    r.pc = pc;
    return {name, sna48k(r, 1, std::string(49152, fill))};
}

std::vector<Tpart> makeparts(const std::vector<int>& kinds)
{
    std::vector<Tpart> parts;
    int seed = 1;
    for (int kind : kinds)
        switch (kind) {
        case pk_tape: parts.push_back({"code.tap", codetape(), false}); break;
        case pk_disk: parts.push_back({"code.scl", codescl(), false}); break;
        case pk_filledA: parts.push_back(filledsna("a.sna", '\xAA', 0x1111)); break;
        case pk_filledB: parts.push_back(filledsna("b.sna", '\xBB', 0x2222)); break;
        case pk_filledC: parts.push_back(filledsna("c.sna", '\xCC', 0x3333)); break;
        case pk_blocks49k: parts.push_back({"blocks.tap", tapblock(0xFF, std::string(49152, '\x55')), false}); break;
        case pk_blocks16k:
            parts.push_back({"blocks.tap",
                             tapblock(0xFF, std::string(16384, '\x55')) + tapblock(0xFF, std::string(16384, '\x56')) +
                                 tapblock(0xFF, std::string(16384, '\x57')),
                             false});
            break;
        case pk_tzxblock:
            parts.push_back({"blocks.tzx", std::string("ZXTape!\x1A\x01\x14", 10) +
                                               snapshotdocuments::tzxdata(std::string(49152, '\x55'), false),
                             false});
            break;
        case pk_screen: parts.push_back({"picture.scr", std::string(6912, '\x47'), false}); break;
        default:
            parts.push_back({std::string(snapshotkindname(kind)) + "-" + std::to_string(seed) +
                                 snapshotkindextension(kind),
                             seededsnapshot(kind, seed)});
            ++seed;
        }
    return parts;
}

std::vector<Trow> rows()
{
    auto row = [](std::initializer_list<int> kinds) {
        std::string name;
        for (int kind : kinds) {
            name += name.empty() ? "" : "_";
            name += partname(kind);
        }
        std::replace(name.begin(), name.end(), '-', '_');
        return Trow{name, kinds};
    };
    std::vector<Trow> list;
    // The reported cases: B's registers gave B's registers with C's memory,
    // C's were refused, B's memory gave A; an SZX after an SNA was refused
    // for a missing bank; a 128K SNA after a Z80 file for missing registers.
    list.push_back({"sna48_AA_BB_CC", {pk_filledA, pk_filledB, pk_filledC}});
    list.push_back(row({sk_sna48, sk_szx48}));
    list.push_back(row({sk_z80v1, sk_sna128}));
    // Each kind before and after others.
    for (int a = 0; a < snapshotkindcount; ++a) {
        list.push_back(row({a, (a + 1) % snapshotkindcount}));
        list.push_back(row({a, (a + 4) % snapshotkindcount}));
    }
    list.push_back(row({sk_sna128, sk_sna128}));
    list.push_back(row({sk_szx128, sk_szx48}));
    list.push_back(row({sk_sna48, sk_sna128, sk_szx128}));
    list.push_back(row({sk_szx48, sk_z80v1, sk_sna48}));
    list.push_back(row({sk_z80v3_128, sk_sna48, sk_z80v2_48}));
    list.push_back(row({sk_sna128, sk_z80v2_128, sk_sna128}));
    // CODE files of a tape or disk before, between and after: one of them
    // holds 49152 bytes at 16384, as a snapshot's memory would.
    list.push_back(row({pk_tape, sk_sna48, sk_z80v1}));
    list.push_back(row({sk_z80v1, pk_tape, sk_sna48}));
    list.push_back(row({sk_sna128, sk_szx48, pk_tape}));
    list.push_back(row({pk_disk, sk_z80v3_48, sk_sna128}));
    list.push_back(row({sk_sna48, pk_disk, sk_szx128}));
    list.push_back(row({sk_szx128, sk_z80v2_48, pk_disk}));
    list.push_back(row({pk_tape, sk_sna48, pk_disk, sk_sna48, pk_tape}));
    // Tapes of headerless blocks the size of a snapshot's memory before a
    // snapshot: the SNA held the tape's memory with the snapshot's
    // registers, with success; a screen file or a tape block between two
    // snapshots had every save refused after a meta file.
    list.push_back(row({pk_blocks49k, pk_filledA}));
    list.push_back(row({pk_blocks16k, pk_filledA}));
    list.push_back(row({pk_blocks49k, sk_z80v1}));
    list.push_back(row({pk_blocks16k, sk_z80v1}));
    list.push_back(row({pk_tzxblock, pk_filledA}));
    list.push_back(row({pk_filledA, pk_blocks49k, pk_filledB}));
    list.push_back(row({pk_blocks49k, sk_sna128}));
    list.push_back(row({pk_blocks16k, sk_szx128, pk_blocks49k, sk_z80v3_128}));
    list.push_back(row({pk_filledA, pk_screen, pk_filledB}));
    list.push_back(row({sk_sna48, pk_screen, sk_z80v1, pk_blocks16k}));
    // The other readers: registers first and memory last, or (a raw code
    // file) memory first. Saved alone, a PRG, ZX, SIT or ACH file is refused
    // (the format holds no interrupt mode or no flip-flop), and so is a raw
    // file (it holds no 48K at 4000h); in a document they are refused too.
    list.push_back(row({sk_slt, sk_sna48}));
    list.push_back(row({sk_sna128, sk_slt, sk_szx48}));
    list.push_back(row({sk_sp, sk_snx}));
    list.push_back(row({sk_sem, sk_z80v1, sk_snp}));
    list.push_back(row({sk_prg, sk_szx48}));
    list.push_back(row({sk_zx, sk_sna48}));
    list.push_back(row({sk_sna48, sk_sit}));
    list.push_back(row({sk_ach, sk_sna128}));
    list.push_back(row({sk_raw, sk_sna48}));
    list.push_back(row({sk_sna48, sk_raw, sk_z80v1}));
    return list;
}

class SnapshotsThroughAMetaFile : public testing::TestWithParam<Trow> {};

}  // namespace

// Every save of the document read back from its meta file, with each record
// current and with none, gives the SNA of the current record's file saved
// alone, or the first snapshot's when the record is of none; the records of
// every other file are named as not written. The document before the meta
// file does the same.
TEST_P(SnapshotsThroughAMetaFile, EachRecordSavesItsOwnSnapshot)
{
    const std::vector<Tpart> parts = makeparts(GetParam().kinds);
    std::vector<Tsaved> alone(parts.size());
    int firstsnapshot = -1;
    for (size_t p = 0; p < parts.size(); ++p) {
        if (!parts[p].snapshot)
            continue;
        if (firstsnapshot < 0)
            firstsnapshot = int(p);
        TSpectrumFile single;
        ASSERT_GT(load(single, parts[p].name, parts[p].bytes), 0);
        alone[p] = save(single, -1, "alone.sna");
    }
    Tdocument document(parts);
    // The part whose SNA a save with the record current gives.
    auto expected = [&](int record) {
        const int part = document.partof(record);
        return part >= 0 && parts[size_t(part)].snapshot ? part : firstsnapshot;
    };
    // The same file as alone, or a refusal as alone.
    auto same = [&](const Tsaved& saved, int part) {
        const Tsaved& own = alone[size_t(part)];
        return own.code == 0 ? saved.code == 0 && saved.bytes == own.bytes : saved.code != 0 && !saved.message.empty();
    };
    for (int focus = -1; focus < document.file.getblockcount(); ++focus) {
        const Tsaved saved = save(document.file, focus, "document.sna");
        EXPECT_TRUE(same(saved, expected(focus))) << "before the meta file, current " << focus << ": " << saved.message;
    }

    Treadback back(document.file);
    for (int focus = -1; focus < back.file.getblockcount(); ++focus) {
        const int origin = focus < 0 ? -1 : back.origin[size_t(focus)];
        const int part = expected(origin);
        SCOPED_TRACE("current " + std::to_string(focus) + " (" + back.file.getblockname(std::max(focus, 0)) +
                     "), saved " + parts[size_t(part)].name);
        const Tsaved saved = save(back.file, focus, "back.sna");
        EXPECT_TRUE(same(saved, part)) << saved.message;
        if (saved.code != 0)
            continue;
        // Named as not written: the data records of every other file.
        std::vector<int> others;
        for (int i = 0; i < back.file.getblockcount(); ++i)
            if (back.origin[size_t(i)] >= 0 && document.partof(back.origin[size_t(i)]) != part &&
                isdatarecord(back.file, i))
                others.push_back(i);
        EXPECT_EQ(saved.skippedrecords, others);
    }

    // Through an older meta file the same, or refused where the records
    // cannot tell.
    Treadback older(document.file, true);
    for (int focus = -1; focus < older.file.getblockcount(); ++focus) {
        const int origin = focus < 0 ? -1 : older.origin[size_t(focus)];
        const int part = expected(origin);
        const Tsaved saved = save(older.file, focus, "older.sna");
        if (saved.code == 0 || saved.message != undeterminedsnapshottext) {
            EXPECT_TRUE(same(saved, part)) << "through an older meta file, current " << focus << ": " << saved.message;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, SnapshotsThroughAMetaFile, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Trow>& info) { return info.param.name; });

namespace {

// A snapshot put together by hand: its records in the order the letters
// give: R registers, B border, M memory (48K at 4000h, with the address the
// snapshot readers and the editor give an image, or with none, as the
// composer's standard data), H hardware record.
void handmade(TSpectrumFile& file, const std::string& order, bool address)
{
    for (char c : order)
        switch (c) {
        case 'R': file.addregisterblocks(seededregisters(7), false); break;
        case 'B': file.addinfoblock(borderinfo, {int64_t(5)}, false); break;
        case 'M':
            file.setgroupaddress(file.addblock(standardblock, seeded48k(7), 49152, -1, false), address ? 16384 : -1);
            break;
        case 'H': file.addinfoblock(hardwaretype, {std::string("Spectrum 48k")}, false); break;
        default: break;
        }
}

}  // namespace

// A snapshot whose records were put together by hand (in the composer, or
// edited) is the whole document when it is alone in it, whatever their
// order. Through a meta file its memory image keeps it whole. A data block
// without an address beside it, in a document read from a meta file, could
// as well be a tape's as its memory: neither way is guessed (the save is
// refused with a text), as a tape's data is never taken for a snapshot's.
TEST(SnapshotsThroughAMetaFileByHand, ASnapshotAloneSavesAsBefore)
{
    for (const bool address : {true, false})
        for (const std::string order : {"RBM", "RMB", "MRB", "BMR", "HMRB", "BRHM"}) {
            SCOPED_TRACE(order + (address ? " with an address" : " without an address"));
            TSpectrumFile file;
            handmade(file, order, address);
            const Tsaved before = save(file, -1, "before.sna");
            ASSERT_EQ(before.code, 0) << before.message;
            Treadback back(file);
            for (int focus = -1; focus < back.file.getblockcount(); ++focus) {
                const Tsaved after = save(back.file, focus, "after.sna");
                if (address) {
                    ASSERT_EQ(after.code, 0) << after.message;
                    EXPECT_TRUE(after.bytes == before.bytes) << focus;
                } else {
                    EXPECT_EQ(after.code, sna_undetermined) << focus;
                    EXPECT_EQ(after.message, undeterminedsnapshottext) << focus;
                }
            }
        }
}

// Read back from an older meta file, which does not say where each file
// began, records between two snapshots with no file starting after them
// could be the end of the one or the start of the other as far as neither
// holds their kind already (one memory image, one machine, one of each RAM
// page ...). A snapshot is written when every way its records could run
// gives the same file; where the way changes what is written, it is refused
// rather than one's registers written with the other's memory. Followed by
// a file's start, or by nothing, they are the snapshot's before them, as
// they were before the meta file. A meta file of today tells them all: it
// keeps where each file began and which records were read with it, so a
// file that holds a kind twice (a RAM page added where it holds one) takes
// its own, as it does before the meta file.
TEST(SnapshotsThroughAMetaFileByHand, SnapshotsThatCannotBeToldApartAreRefusedWhereItMatters)
{
    struct Trow {
        const char* what;
        std::vector<int> kinds;
        int after;                     // the part after which RAM page 3 stands on its own; -1 for none
        bool dropmachine;              // the last part's hardware record deleted
        int dropmemory;                // the part whose memory image is deleted; -1 for none
        std::vector<bool> determined;  // per snapshot, after the meta file
        std::vector<bool> saved;
    };
    const Trow rows[] = {
        // A 48K SNA holds no RAM page: whichever holds it, each is written.
        {"a page between two 48K SNA files", {sk_sna48, sk_sna48}, 0, false, -1, {false, false}, {true, true}},
        // Each holds a page 3 of its own: the first keeps its own before the
        // stray one, the second would take the stray one for its own. Before
        // the meta file (and through one of today) the stray page stands in
        // the first file, which holds a page 3 read with it: that one counts.
        {"a page between two 128K SNA files", {sk_sna128, sk_sna128}, 0, false, -1, {false, false, false},
         {false, false, false}},
        {"a page after the last snapshot", {sk_sna48, sk_sna48}, 1, false, -1, {true, true}, {true, true}},
        {"a page before a tape", {sk_sna48, pk_tape, sk_sna48}, 0, false, -1, {true, true}, {true, true}},
        // The Z80 file's memory image and the SNA file's stand together right
        // before the SNA file's registers, its machine record gone: each
        // snapshot holds one image, so the second is the SNA file's.
        {"a 48K SNA without its machine after a Z80 file", {sk_z80v1, sk_sna48}, -1, true, -1, {true, true},
         {true, true}},
        // The Z80 file's image gone: the SNA file's could be either's.
        {"a 48K SNA without its machine after a Z80 file without memory", {sk_z80v1, sk_sna48}, -1, true, 0,
         {false, false}, {false, false}},
    };
    for (const Trow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<Tpart> parts = makeparts(row.kinds);
        TSpectrumFile document;
        for (size_t p = 0; p < parts.size(); ++p) {
            const int start = document.getblockcount();
            ASSERT_GT(load(document, parts[p].name, parts[p].bytes), 0);
            if (int(p) == row.after)
                document.addrampage(3, seededbank(99, 3));
            if (int(p) == row.dropmemory)
                for (int i = document.getblockcount() - 1; i >= start; --i)
                    if (document.getblocktype(i) == standardblock) {
                        document.deleteblock(i);
                        break;
                    }
        }
        if (row.dropmachine)
            for (int i = document.getblockcount() - 1; i >= 0; --i)
                if (document.getblocktype(i) == hardwaretype) {
                    document.deleteblock(i);
                    break;
                }
        // Before the meta file each snapshot is its file's.
        for (int focus : {-1, document.getblockcount() - 1})
            EXPECT_EQ(save(document, focus, "before.sna").code,
                      focus >= 0          ? sna_ok
                      : row.dropmemory == 0 ? sna_no48kram
                                            : sna_ok)
                << focus;

        // A meta file keeps where each file began: every snapshot is told.
        Treadback kept(document);
        const std::vector<Tsnapshotrange> keptranges = findsnapshots(kept.file);
        for (size_t k = 0; k < keptranges.size(); ++k)
            EXPECT_TRUE(keptranges[k].determined()) << k;
        Treadback back(document, true);
        const std::vector<Tsnapshotrange> ranges = findsnapshots(back.file);
        ASSERT_EQ(ranges.size(), row.saved.size());
        for (size_t k = 0; k < ranges.size(); ++k) {
            EXPECT_EQ(ranges[k].determined(), row.determined[k]) << k;
            const Tsaved saved = save(back.file, ranges[k].named, "after.sna");
            if (row.saved[k]) {
                EXPECT_EQ(saved.code, 0) << k << ": " << saved.message;
            } else {
                EXPECT_EQ(saved.code, sna_undetermined) << k;
                EXPECT_EQ(saved.message, undeterminedsnapshottext) << k;
                EXPECT_TRUE(saved.bytes.empty()) << k;
            }
        }
    }
}
