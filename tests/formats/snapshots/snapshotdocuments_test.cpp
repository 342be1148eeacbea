// Documents generated at random of snapshots of every kind, tapes of
// headerless blocks of the sizes snapshots use, tapes of BASIC and CODE
// files, screens, disks and BASIC text, some snapshots edited, some
// documents split into areas as the file window opens a file: every save
// as SNA, with each record current, before a meta file and after it, gives
// the SNA of the current record's snapshot file alone (the first's, where
// the record is of no snapshot), or is refused, and refused as undetermined
// only where a record could change hands and what is written
// (snapshotdocuments.h). The snapshot document bench runs the same over
// ten thousand documents and counts.
#include "snapshotdocuments.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace snapshotdocuments;

// In two halves of the documents, each a case of its own (each half
// reaches what the rule is about by itself).
class GeneratedSnapshotDocumentsHalf : public ::testing::TestWithParam<int> {};

TEST_P(GeneratedSnapshotDocumentsHalf, EverySaveIsItsSnapshotsOrARefusalWhereTheRecordsCannotTell)
{
    constexpr int documents = 25;
    const int first = GetParam() * documents;
    Tcounts before, after;
    std::vector<std::string> faults;
    long unread = 0;
    for (int d = first; d < first + documents; ++d) {
        Trandomchoices choices(20261215u + uint32_t(d));
        unread += !checkdocument(generatedocument(choices, d), before, after, &faults);
    }
    EXPECT_EQ(unread, 0);
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
    EXPECT_EQ(before.wrong + after.wrong, 0);
    EXPECT_EQ(before.needless + after.needless, 0);
    // Before a meta file and through one every file begins where it did,
    // its file type record deleted or not: the records always tell.
    EXPECT_EQ(before.undetermined, 0);
    EXPECT_EQ(after.undetermined, 0);
    // The documents reach what the rule is about.
    EXPECT_EQ(before.documents, documents);
    EXPECT_GT(before.right, 0);
    EXPECT_GT(before.refusedalone, 0);
    EXPECT_GT(after.right, 0);
}

INSTANTIATE_TEST_SUITE_P(GeneratedSnapshotDocuments, GeneratedSnapshotDocumentsHalf, ::testing::Values(0, 1));

// The check itself finds what it is there for: a save of a snapshot that
// took a tape's data for its memory is counted wrong, a refusal where the
// records tell is counted as not needed.
TEST(GeneratedSnapshotDocuments, TheCheckTellsAWrongSaveAndANeedlessRefusal)
{
    Tfile tape{"blocks.tap", tapblock(0xFF, std::string(49152, '\x55')), false};
    Tfile snapshot{"a.sna", seededsnapshot(sk_sna48, 3), true};
    Tchecker checker{{tape, snapshot}, {Tsaved{}, Tsaved{}}, 1, false, {}, nullptr, {}};
    TSpectrumFile single;
    ASSERT_GT(loaddocument(single, snapshot.bytes, snapshot.name), 0);
    checker.alone[1] = saveassna(single, -1);
    ASSERT_EQ(checker.alone[1].code, 0);

    // The tape's records and the snapshot's, with only the tape's memory
    // left in the snapshot's place.
    TSpectrumFile document;
    ASSERT_GT(loaddocument(document, tape.bytes, tape.name), 0);
    const int tapelast = document.getblockcount() - 1;
    ASSERT_GT(loaddocument(document, snapshot.bytes, snapshot.name), 0);
    Tspans spans;
    spans.span = {{0, tapelast}, {tapelast + 1, document.getblockcount() - 1}};
    TSpectrumFile mixed;
    mixed.appendblocks(document, 0, tapelast);
    for (int i = tapelast + 1; i < document.getblockcount(); ++i)
        if (document.getblocktype(i) != standardblock)
            mixed.appendblocks(document, i, i);
    Tspans mixedspans;
    mixedspans.span = {{0, tapelast}, {tapelast + 1, mixed.getblockcount() - 1}};
    Tcounts counts;
    checker.check(mixed, mixedspans, mixed.getblockcount() - 1, 1, counts, "mixed");
    EXPECT_EQ(counts.wrong, 1);
    EXPECT_EQ(counts.right, 0);
    // Saved right, the document as read.
    checker.check(document, spans, document.getblockcount() - 1, 1, counts, "read");
    EXPECT_EQ(counts.right, 1);
    // No record of the tape could be the snapshot's memory (it has its own):
    // a refusal would not be needed.
    EXPECT_FALSE(ownercouldchange(document, checker.files, spans, document.getblockcount() - 1, checker.alone[1]));
    // Without its memory image and its file's records, as an older meta
    // file leaves it (which says nothing of the files its records were
    // read with), the tape's block beside it could be its memory.
    TSpectrumFile bare;
    for (int i = 0; i < document.getblockcount(); ++i) {
        const int type = document.getblocktype(i);
        if (i <= tapelast || (type != standardblock && type != commonfiletypeinfo && type != commonfileinfo))
            bare.appendblocks(document, i, i);
    }
    for (int i = 0; i < bare.getblockcount(); ++i)
        bare.blocks().setplace(i, Tfileplace{});
    Tspans barespans;
    barespans.span = {{0, tapelast}, {tapelast + 1, bare.getblockcount() - 1}};
    checker.alone[1] = savespan(bare, tapelast + 1, bare.getblockcount() - 1);
    EXPECT_NE(checker.alone[1].code, 0);
    EXPECT_TRUE(ownercouldchange(bare, checker.files, barespans, bare.getblockcount() - 1, checker.alone[1]));
}

// The save fuzz target's inputs of the reported shapes make the documents
// their names say (the bytes after the first are the generator's choices),
// and each save of them is its file's or refused as its file alone is.
TEST(GeneratedSnapshotDocuments, TheFuzzInputsOfTheReportedShapesAreThoseShapes)
{
    struct Tinput {
        const char* name;
        std::vector<int> recordedits, registertypes;
    };
    const Tinput inputs[] = {
        {"generated-sna48-without-registers-then-sna48-without-file-type", {fe_registers, fe_filetype},
         {reg1info, reg1info}},
        {"generated-sna48-without-alternate-registers-then-sna48-without-both", {fe_registers, fe_both},
         {reg2info, reg1info}},
        {"generated-sna48-then-sna48-without-registers-through-an-older-meta-file", {fe_none, fe_registers},
         {reg1info, reg1info}},
    };
    for (const Tinput& input : inputs) {
        SCOPED_TRACE(input.name);
        const std::string bytes = readtestfile(testdatapath(std::string("fuzz/regressions/save/") + input.name));
        ASSERT_GT(bytes.size(), 1u);
        Tbytechoices choices(std::string_view(bytes).substr(1));
        const Tgenerated generated = generatedocument(choices, 1);
        ASSERT_EQ(generated.files.size(), 2u);
        for (const Tfile& file : generated.files)
            EXPECT_TRUE(file.snapshot && file.name.starts_with("sna48")) << file.name;
        EXPECT_EQ(generated.edits, std::vector<int>({ed_none, ed_none}));
        EXPECT_FALSE(generated.explode);
        EXPECT_EQ(generated.recordedits, input.recordedits);
        EXPECT_EQ(generated.registertypes, input.registertypes);
        Tcounts before, after, older;
        std::vector<std::string> faults;
        EXPECT_TRUE(checkdocument(generated, before, after, &faults, &older));
        for (const std::string& fault : faults)
            ADD_FAILURE() << fault;
        EXPECT_EQ(before.wrong + after.wrong + older.wrong, 0);
        EXPECT_EQ(before.right + before.refusedalone, before.saves);
        EXPECT_EQ(after.right + after.refusedalone, after.saves);
    }
}
