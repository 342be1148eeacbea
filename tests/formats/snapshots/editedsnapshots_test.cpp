// Documents of several snapshot files edited before they are saved as a meta
// file (a snapshot's memory, machine, border or a RAM page deleted, images
// split into their areas), and snapshots beside tapes of headerless blocks
// of every flag. Saved as SNA with each record current, one after another,
// through a meta file and through an older meta file that does not say where
// its files began, each save gives the SNA of the current record's file
// saved alone, naming the data records of every other file as not written,
// or it is refused as that file alone is. Only the older meta file may
// refuse a save because the records cannot tell whose they are, and never
// gives one snapshot's registers with another's memory.
#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/snapshots/snafile.h"
#include "model/savedispatch.h"
#include "model/snapshotranges.h"
#include "snapshotdocuments.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace snapshotdocuments;

namespace {

struct Tpart {
    int kind;  // a snapshot kind, or one of the tapes below
    int edit;
    int recordedit = fe_none;
    int registertype = reg1info;  // the register record fe_registers deletes
};

constexpr int tzxtape = -1;

struct Tdocumentrow {
    std::string name;
    std::vector<Tpart> parts;
};

void PrintTo(const Tdocumentrow& row, std::ostream* out)
{
    *out << row.name;
}

Tgenerated makedocument(const std::vector<Tpart>& parts, bool explode)
{
    Tgenerated document;
    int seed = 11;
    for (const Tpart& part : parts) {
        ++seed;
        if (part.kind == tzxtape) {
            document.files.push_back({"blocks-" + std::to_string(seed) + ".tzx",
                                      std::string("ZXTape!\x1A\x01\x14", 10) +
                                          tzxdata(filler(49152, seed), false) + tzxdata(filler(6912, seed + 1), true),
                                      false});
        } else {
            document.files.push_back({std::string(snapshotkindname(part.kind)) + "-" + std::to_string(seed) +
                                          snapshotkindextension(part.kind),
                                      seededsnapshot(part.kind, seed), true});
        }
        document.edits.push_back(part.edit);
        document.recordedits.push_back(part.recordedit);
        document.registertypes.push_back(part.registertype);
    }
    document.explode = explode;
    return document;
}

// The three ways' counts of one document, its faults reported.
struct Tchecked {
    Tcounts before, after, older;
};

Tchecked checkall(const Tgenerated& document)
{
    Tchecked c;
    std::vector<std::string> faults;
    EXPECT_TRUE(checkdocument(document, c.before, c.after, &faults, &c.older));
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
    return c;
}

// Where the files are told apart every save is the file alone's; where
// they are not (the older meta file), none is another file's or a mix, or a
// refusal for what the file alone is not, and every other file's data is
// named as not written. A file type record deleted hands its file's start
// on to the file's next record: the files stay told apart.
void expectright(const Tchecked& c)
{
    for (const Tcounts* counts : {&c.before, &c.after}) {
        EXPECT_EQ(counts->wrong, 0);
        EXPECT_EQ(counts->misnamed, 0);
        EXPECT_EQ(counts->undetermined, 0);
        EXPECT_EQ(counts->right + counts->refusedalone, counts->saves);
    }
    EXPECT_EQ(c.older.wrong, 0);
    EXPECT_EQ(c.older.misnamed, 0);
    EXPECT_EQ(c.before.documents + c.after.documents + c.older.documents, 3);
}

std::string registerrecordname(int type)
{
    switch (type) {
    case reg1info: return "registers";
    case reg2info: return "alternate_registers";
    case reg3info: return "index_registers";
    case pcinfo: return "pc";
    case iminfo: return "im";
    case iff1info: return "iff1";
    default: return "iff2";
    }
}

std::vector<Tdocumentrow> editedrows()
{
    std::vector<Tdocumentrow> rows;
    // A snapshot without its memory, then two 48K SNA files without their
    // machine records: through a meta file a save gave the first snapshot's
    // registers with the first SNA file's memory, with success.
    for (int kind : {int(sk_z80v1), int(sk_sna48), int(sk_szx48), int(sk_slt), int(sk_sp), int(sk_snp), int(sk_snx),
                     int(sk_sem)})
        rows.push_back({std::string(snapshotkindname(kind)) + "_without_memory_then_two_sna48_without_machine",
                        {{kind, ed_nomemory}, {sk_sna48, ed_nomachine}, {sk_sna48, ed_nomachine}}});
    rows.push_back({"z80_without_memory_then_three_sna48_without_machine",
                    {{sk_z80v1, ed_nomemory},
                     {sk_sna48, ed_nomachine},
                     {sk_sna48, ed_nomachine},
                     {sk_sna48, ed_nomachine}}});
    // The second file's own records were refused for a missing memory.
    rows.push_back({"sna48_without_memory_then_without_machine_then_whole",
                    {{sk_sna48, ed_nomemory}, {sk_sna48, ed_nomachine}, {sk_sna48, ed_none}}});
    rows.push_back({"zx_without_memory_then_sna48s_without_machine",
                    {{sk_zx, ed_nomemory}, {sk_sna48, ed_nomachine}, {sk_sna48, ed_nomachine}, {sk_sna48, ed_none}}});
    rows.push_back({"tzx_then_four_edited_sna48",
                    {{tzxtape, ed_none},
                     {sk_sna48, ed_nomachine},
                     {sk_sna48, ed_nomemory},
                     {sk_sna48, ed_noborder},
                     {sk_sna48, ed_nomachine}}});
    // The three leading pages of a 128K SNA without its machine after other
    // 128K snapshots; a page or a border deleted.
    rows.push_back({"z80v3_128_then_sna128_without_machine", {{sk_z80v3_128, ed_none}, {sk_sna128, ed_nomachine}}});
    rows.push_back({"szx128_then_sna128_without_machine", {{sk_szx128, ed_none}, {sk_sna128, ed_nomachine}}});
    rows.push_back({"sna128_without_a_page_then_sna128", {{sk_sna128, ed_nopage}, {sk_sna128, ed_none}}});
    rows.push_back({"z80v2_128_without_a_page_then_sna128_without_machine",
                    {{sk_z80v2_128, ed_nopage}, {sk_sna128, ed_nomachine}}});
    rows.push_back({"sna48_without_border_then_z80_without_border",
                    {{sk_sna48, ed_noborder}, {sk_z80v1, ed_noborder}, {sk_sna48, ed_none}}});
    // A file without a register record, the next without its file type
    // record (or both): one run of records with one register set, which
    // gave the second file's registers with the first file's memory, or
    // part of one file's registers with the rest of the other's. Each
    // register record in turn, and other kinds of snapshot.
    for (const int type : registerrecordtypes) {
        const std::string name = registerrecordname(type);
        rows.push_back({"sna48_without_" + name + "_then_sna48_without_file_type",
                        {{sk_sna48, ed_none, fe_registers, type}, {sk_sna48, ed_none, fe_filetype}}});
        // The second without another register record: the first's set and
        // the second's fill each other's gaps.
        const int other = type == reg1info ? reg2info : reg1info;
        rows.push_back({"sna48_without_" + name + "_then_sna48_without_both",
                        {{sk_sna48, ed_none, fe_registers, type}, {sk_sna48, ed_none, fe_both, other}}});
    }
    rows.push_back({"sna128_without_registers_then_sna128_without_file_type",
                    {{sk_sna128, ed_none, fe_registers}, {sk_sna128, ed_none, fe_filetype}}});
    rows.push_back({"sna128_then_sna128_without_registers",
                    {{sk_sna128, ed_none}, {sk_sna128, ed_none, fe_registers}}});
    rows.push_back({"sna48_then_sna48_without_registers", {{sk_sna48, ed_none}, {sk_sna48, ed_none, fe_registers}}});
    rows.push_back({"z80_without_registers_then_sna48_without_both_then_szx48_without_file_type",
                    {{sk_z80v3_48, ed_none, fe_registers},
                     {sk_sna48, ed_none, fe_both, reg3info},
                     {sk_szx48, ed_none, fe_filetype}}});
    rows.push_back({"szx128_without_pc_then_sna128_without_both_then_z80v1",
                    {{sk_szx128, ed_none, fe_registers, pcinfo},
                     {sk_sna128, ed_none, fe_both},
                     {sk_z80v1, ed_none, fe_filetype}}});
    return rows;
}

class EditedSnapshotDocuments : public testing::TestWithParam<Tdocumentrow> {};

}  // namespace

TEST_P(EditedSnapshotDocuments, EachRecordSavesItsFileOrIsRefusedAsItsFileIs)
{
    for (const bool explode : {false, true}) {
        SCOPED_TRACE(explode ? "split into areas" : "as read");
        expectright(checkall(makedocument(GetParam().parts, explode)));
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, EditedSnapshotDocuments, testing::ValuesIn(editedrows()),
                         [](const testing::TestParamInfo<Tdocumentrow>& info) { return info.param.name; });

// The first case by hand, read by libspectrum: through a meta file the Z80
// file's records are refused as the Z80 file alone is, and each SNA file's
// registers give that file's snapshot, as snapdump prints it from the file
// itself.
TEST(EditedSnapshotDocuments, SnapdumpReadsEachSnaFileThroughTheMetaFile)
{
    const Tgenerated generated =
        makedocument({{sk_z80v1, ed_nomemory}, {sk_sna48, ed_nomachine}, {sk_sna48, ed_nomachine}}, false);
    TSpectrumFile document;
    std::vector<int> starts;
    for (size_t f = 0; f < generated.files.size(); ++f) {
        starts.push_back(document.getblockcount());
        ASSERT_GT(loaddocument(document, generated.files[f].bytes, generated.files[f].name), 0);
        editrecords(document, starts.back(), document.getblockcount() - 1, generated.edits[f]);
    }
    const Tsaved meta = savedocument(document, "document.vrm");
    ASSERT_EQ(meta.code, 0) << meta.message;
    TSpectrumFile back;
    ASSERT_GT(loaddocument(back, meta.bytes, "document.vrm"), 0);
    // The register records of the three files, in order.
    std::vector<int> registers;
    for (int i = 0; i < back.getblockcount(); ++i)
        if (back.getblocktype(i) == reg1info)
            registers.push_back(i);
    ASSERT_EQ(registers.size(), 3u);

    for (const int focus : {-1, registers[0]}) {
        const Tsaved saved = saveassna(back, focus);
        EXPECT_EQ(saved.code, sna_no48kram) << focus;
        EXPECT_EQ(saved.message, snaresultmessages[sna_no48kram]) << focus;
    }
    const bool tools = toolavailable("snapdump");
    TTempFolder folder;
    for (size_t s = 1; s < 3; ++s) {
        const Tsaved saved = saveassna(back, registers[s]);
        ASSERT_EQ(saved.code, 0) << saved.message;
        // The file as read, its machine record aside, is what was saved.
        EXPECT_TRUE(saved.bytes == generated.files[s].bytes) << s;
        if (!tools)
            continue;
        std::string ours, theirs;
        ASSERT_TRUE(writewholefile(folder.file("saved.sna"), saved.bytes));
        ASSERT_TRUE(writewholefile(folder.file("file.sna"), generated.files[s].bytes));
        ASSERT_EQ(runtool({"snapdump", "saved.sna"}, folder.path(), &ours), 0);
        ASSERT_EQ(runtool({"snapdump", "file.sna"}, folder.path(), &theirs), 0);
        const Tsnapshotregisters r = seededregisters(12 + int(s));
        EXPECT_NE(ours.find("PC:  0x" + inttohex(uint64_t(r.pc), 4)), std::string::npos) << ours;
        EXPECT_EQ(ours.substr(ours.find('\n')), theirs.substr(theirs.find('\n'))) << s;
    }
    if (!tools)
        GTEST_SKIP() << "snapdump (fuse-emulator-utils) is not installed";
}

// Tapes of one headerless block, of the flag and size of each row, before,
// between and after snapshots: no block of them is taken for a snapshot's,
// whatever its flag; a save names the tape's records as not written, and a
// snapshot without memory beside one is refused as it is alone. One case a
// flag.
class EditedSnapshotDocumentsFlag : public ::testing::TestWithParam<uint8_t> {};

TEST_P(EditedSnapshotDocumentsFlag, TapeBlocksOfTheFlagAmongSnapshots)
{
    const uint8_t flag = GetParam();
    // TZX blocks for every other row (of the nine rows of all flags).
    bool tzx = flag != 0x42;
    for (const size_t size : {size_t(100), size_t(6912), size_t(49152)}) {
        tzx = !tzx;
        SCOPED_TRACE("flag " + std::to_string(flag) + ", " + std::to_string(size) + " bytes" +
                     (tzx ? ", TZX" : ", TAP"));
        const std::string data = filler(size, int(flag) + int(size));
        const Tfile tape{std::string("blocks") + (tzx ? ".tzx" : ".tap"),
                         tzx ? std::string("ZXTape!\x1A\x01\x14", 10) + tzxdata(data, false, flag)
                             : tapblock(flag, data),
                         false};
        TSpectrumFile read;
        ASSERT_GT(loaddocument(read, tape.bytes, tape.name), 0);
        bool bytes = false;
        for (int i = 0; i < read.getblockcount(); ++i)
            bytes = bytes || read.getblockdatastring(i).find(data) != std::string::npos;
        ASSERT_TRUE(bytes);
        auto snapshot = [](int kind, int seed) {
            return Tfile{std::string(snapshotkindname(kind)) + "-" + std::to_string(seed) +
                             snapshotkindextension(kind),
                         seededsnapshot(kind, seed), true};
        };
        const Tgenerated documents[] = {
            {{snapshot(sk_sna48, 1), tape, snapshot(sk_z80v1, 2)}, {0, 0, 0}, false, {}, {}},
            {{tape, snapshot(sk_sna48, 3), snapshot(sk_sna128, 4), tape},
             {0, ed_nomemory, 0, 0},
             false,
             {},
             {}},
            {{snapshot(sk_z80v3_128, 5), tape, snapshot(sk_sna48, 6)},
             {ed_nomemory, 0, ed_nomachine},
             true,
             {},
             {}},
        };
        for (const Tgenerated& document : documents)
            expectright(checkall(document));
    }
}

std::string flagname(const ::testing::TestParamInfo<uint8_t>& info)
{
    return "flag" + inttohex(info.param, 2);
}

INSTANTIATE_TEST_SUITE_P(EditedSnapshotDocuments, EditedSnapshotDocumentsFlag,
                         ::testing::Values(uint8_t(0x00), uint8_t(0x42), uint8_t(0xFF)), flagname);

// The shapes of the report by hand, each save held against the file it
// must give as libspectrum reads it: an SNA file A without its register
// record and an SNA file B without its file type record (or without both),
// read one after another and through a meta file; A whole and B without its
// registers through an older meta file, which has no file type records at
// all. Every save, with each record current and with none (A's), gives the
// current record's file saved alone: that file itself, as snapdump prints
// it, or the refusal the file alone gets ("Missing standard registers!",
// "Missing special registers!").
// Before, B's registers were written with A's memory, or A's main registers
// with B's alternate registers, PC and R, or A's records gave B's snapshot.
TEST(EditedSnapshotDocuments, NoSnapshotTakesRegistersOrMemoryOfAnotherFile)
{
    enum Tway { direct, meta, oldermeta };
    struct Tshape {
        const char* what;
        int kind, aedit, bedit;
        Tway way;
        int aregisters = reg1info, bregisters = reg1info;  // the register record each loses
    };
    const Tshape shapes[] = {
        {"A without registers, B without file type", sk_sna48, fe_registers, fe_filetype, direct},
        {"A without registers, B without file type, meta file", sk_sna48, fe_registers, fe_filetype, meta},
        {"A without I R IX IY SP, B without file type", sk_sna48, fe_registers, fe_filetype, direct, reg3info},
        // A's main registers with B's alternate ones, PC and R, before.
        {"A without alternate registers, B without both", sk_sna48, fe_registers, fe_both, direct, reg2info},
        {"A without alternate registers, B without both, meta file", sk_sna48, fe_registers, fe_both, meta,
         reg2info},
        {"A without registers, B without both, older meta file", sk_sna48, fe_registers, fe_both, oldermeta,
         reg1info, pcinfo},
        {"B without registers, older meta file", sk_sna48, fe_none, fe_registers, oldermeta},
        {"128K: A without registers, B without file type, meta file", sk_sna128, fe_registers, fe_filetype, meta},
        {"128K: B without registers, older meta file", sk_sna128, fe_none, fe_registers, oldermeta},
    };
    const bool tools = toolavailable("snapdump");
    TTempFolder folder;
    // snapdump's print of a file, its first line (the file's name) left out.
    auto dump = [&](const std::string& bytes) {
        std::string out;
        EXPECT_TRUE(writewholefile(folder.file("dump.sna"), bytes));
        EXPECT_EQ(runtool({"snapdump", "dump.sna"}, folder.path(), &out), 0);
        return out.substr(std::min(out.find('\n'), out.size()));
    };
    for (const Tshape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const std::string files[] = {seededsnapshot(shape.kind, 21), seededsnapshot(shape.kind, 22)};
        const int edits[] = {shape.aedit, shape.bedit};
        const int registertypes[] = {shape.aregisters, shape.bregisters};
        TSpectrumFile document;
        Tspans spans;
        std::vector<Tsaved> alone;
        for (size_t f = 0; f < 2; ++f) {
            const int start = document.getblockcount();
            ASSERT_GT(loaddocument(document, files[f], f == 0 ? "a.sna" : "b.sna"), 0);
            spans.span.emplace_back(
                start, editfilerecords(document, start, document.getblockcount() - 1, edits[f], registertypes[f]));
            alone.push_back(savespan(document, spans.span[f].first, spans.span[f].second));
            // Without a register record a file is refused (without PC,
            // "Missing special registers!"); else it is itself.
            if ((edits[f] & fe_registers) != 0) {
                const Tsnaresult code = registertypes[f] <= reg3info ? sna_nostandardregisters : sna_nospecialregisters;
                EXPECT_EQ(alone[f].code, code) << f;
                EXPECT_EQ(alone[f].message, snaresultmessages[code]) << f;
            } else {
                ASSERT_EQ(alone[f].code, 0) << f << ": " << alone[f].message;
                EXPECT_TRUE(alone[f].bytes == files[f]) << f;
            }
        }
        TSpectrumFile back;
        std::vector<int> origin;  // the document's record each record of back stands for
        if (shape.way == direct) {
            back.appendblocks(document, 0, document.getblockcount() - 1);
            for (int i = 0; i < document.getblockcount(); ++i)
                origin.push_back(i);
        } else {
            const Tsaved saved = shape.way == meta ? savedocument(document, "document.vrm") : oldermetafile(document);
            ASSERT_EQ(saved.code, 0) << saved.message;
            ASSERT_GT(loaddocument(back, saved.bytes, "document.vrm"), 0);
            origin = alignrecords(document, back, 3);
            ASSERT_EQ(origin.size(), size_t(back.getblockcount()));
        }
        int saves = 0, right = 0;
        std::set<int> dumped;
        for (int focus = -1; focus < back.getblockcount(); ++focus) {
            const int f = focus < 0 || origin[size_t(focus)] < 0 ? 0 : spans.fileof(origin[size_t(focus)]);
            ASSERT_GE(f, 0) << focus;
            const Tsaved saved = saveassna(back, focus);
            ++saves;
            if (alone[size_t(f)].code != 0) {
                right += saved.code == alone[size_t(f)].code && saved.message == alone[size_t(f)].message;
                EXPECT_EQ(saved.message, alone[size_t(f)].message) << "current " << focus;
                continue;
            }
            const bool same = saved.code == 0 && saved.bytes == files[f];
            right += same;
            EXPECT_TRUE(same) << "current " << focus << ": " << saved.message;
            if (!same || !tools || dumped.count(f) != 0)
                continue;
            // libspectrum reads the registers and memory of the file itself,
            // the program counter its own.
            dumped.insert(f);
            const std::string ours = dump(saved.bytes);
            EXPECT_EQ(ours, dump(files[f]));
            EXPECT_NE(ours, dump(files[1 - f]));
            const Tsnapshotregisters r = seededregisters(21 + f);
            EXPECT_NE(ours.find("PC:  0x" + inttohex(uint64_t(r.pc), 4)), std::string::npos) << ours;
        }
        EXPECT_EQ(right, saves);
        EXPECT_GT(saves, 10);
    }
    if (!tools)
        GTEST_SKIP() << "snapdump (fuse-emulator-utils) is not installed";
}
