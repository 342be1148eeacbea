// Documents of several snapshot files saved as a meta file and opened again:
// the meta file leaves out the file type records by which each snapshot
// began, so the snapshots are found by their own records. Saved as SNA with
// each record current, such a document gives what it gave before the meta
// file: the snapshot of the current record's file, whole (or the first's),
// never a mix of two.
#include "common/memorystream.h"
#include "formats/snapshots/snafile.h"
#include "formats/meta/metafile.h"
#include "model/savedispatch.h"
#include "model/snapshotranges.h"
#include "model/spectrumfile.h"
#include "snapshotcorpus.h"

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

struct Tsaved {
    int code = -1;
    std::string bytes, message;
    std::vector<int> skipped;
};

int load(TSpectrumFile& file, const std::string& name, const std::string& bytes)
{
    TMemoryStream stream(bytes);
    return file.loadfromstream(stream, name, int32_t(bytes.size()), 0, nullptr, false, true, false, nullptr);
}

Tsaved save(TSpectrumFile& file, int focus, const std::string& name)
{
    file.selection().setfocus(focus);
    TMemoryStream out;
    Twriterarguments arguments(file, out);
    Tsaved saved;
    saved.code = savetostream(arguments, name);
    saved.bytes = out.bytes();
    saved.message = arguments.message;
    saved.skipped = arguments.skippedrecords;
    return saved;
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
// file's own file records).
struct Treadback {
    TSpectrumFile file;
    std::vector<int> origin;

    explicit Treadback(TSpectrumFile& document)
    {
        const Tsaved meta = save(document, -1, "document.vrm");
        EXPECT_EQ(meta.code, 0) << meta.message;
        EXPECT_GT(load(file, "document.vrm", meta.bytes), 0);
        origin.assign(size_t(file.getblockcount()), -1);
        int at = file.getblockcount();
        for (int i = document.getblockcount() - 1; i >= 0; --i)
            if (keptinmetafile(document, i) && at > 0)
                origin[size_t(--at)] = i;
        // The meta file's file type, information and version records.
        EXPECT_EQ(at, 3);
    }
};

// The parts of a document: snapshot kinds, the CODE tape or disk, or one of
// the three 48K SNA files of the reported case.
enum Tpartkind { pk_tape = -1, pk_disk = -2, pk_filledA = -3, pk_filledB = -4, pk_filledC = -5 };

struct Trow {
    std::string name;
    std::vector<int> kinds;
};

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
            name += kind == pk_tape ? "tape" : kind == pk_disk ? "disk" : snapshotkindname(kind);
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
        ASSERT_EQ(alone[p].code, 0) << parts[p].name << ": " << alone[p].message;
    }
    Tdocument document(parts);
    // The part whose SNA a save with the record current gives.
    auto expected = [&](int record) {
        const int part = document.partof(record);
        return part >= 0 && parts[size_t(part)].snapshot ? part : firstsnapshot;
    };
    for (int focus = -1; focus < document.file.getblockcount(); ++focus) {
        const Tsaved saved = save(document.file, focus, "document.sna");
        ASSERT_EQ(saved.code, 0) << "before the meta file, current " << focus << ": " << saved.message;
        EXPECT_TRUE(saved.bytes == alone[size_t(expected(focus))].bytes) << "before the meta file, current " << focus;
    }

    Treadback back(document.file);
    for (int focus = -1; focus < back.file.getblockcount(); ++focus) {
        const int origin = focus < 0 ? -1 : back.origin[size_t(focus)];
        const int part = expected(origin);
        SCOPED_TRACE("current " + std::to_string(focus) + " (" + back.file.getblockname(std::max(focus, 0)) +
                     "), saved " + parts[size_t(part)].name);
        const Tsaved saved = save(back.file, focus, "back.sna");
        ASSERT_EQ(saved.code, 0) << saved.message;
        EXPECT_TRUE(saved.bytes == alone[size_t(part)].bytes);
        // Named as not written: the data records of every other file.
        std::vector<int> others;
        for (int i = 0; i < back.file.getblockcount(); ++i)
            if (back.origin[size_t(i)] >= 0 && document.partof(back.origin[size_t(i)]) != part &&
                isdatarecord(back.file, i))
                others.push_back(i);
        EXPECT_EQ(saved.skipped, others);
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, SnapshotsThroughAMetaFile, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Trow>& info) { return info.param.name; });
