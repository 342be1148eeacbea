// TZX information blocks (30h-35h, 40h, 5Ah): the numbers of a file as the
// name tables' texts and back, the kinds of custom information by revision,
// and the writers' limits.
#include "formats/tape/tzxfile.h"
#include "formats/tape/tzxnames.h"
#include "model/blockfields.h"

#include "pzxtesting.h"
#include "support/testsupport.h"
#include "tapetesting.h"
#include "tzxtesting.h"

#include <gtest/gtest.h>

using namespace tapetesting;
using namespace tzxtesting;

namespace {

// Builds a 32h archive block from (id, text) pairs. The 16-bit length covers only the body: the
// count byte, then each id byte and its string. For example, {{1, "x"}} gives body 01 01 01 'x',
// so the length word is 4.
std::string archive(std::initializer_list<std::pair<unsigned, std::string>> entries)
{
    std::string body = byte(unsigned(entries.size()));
    for (const auto& [id, text] : entries)
        body += byte(id) + tzxstring(text);
    return byte(0x32) + le16(unsigned(body.size())) + body;
}

// Builds a 33h hardware block: a count byte, then three bytes per entry (type, id, usage). There
// is no length field, so the count alone tells the reader how many triples follow.
std::string hardware(std::initializer_list<std::array<unsigned, 3>> entries)
{
    std::string s = byte(0x33) + byte(unsigned(entries.size()));
    for (const auto& e : entries)
        s += byte(e[0]) + byte(e[1]) + byte(e[2]);
    return s;
}

// Builds a 34h emulation block with a fixed eight-byte body: a flag word (2), a delay byte (1), a
// 16-bit frequency (2) and three zero bytes.
std::string emulation(unsigned flags, unsigned delay, unsigned frequency)
{
    return byte(0x34) + le16(flags) + byte(delay) + le16(frequency) + std::string(3, '\0');
}

// 6912 bytes is the size a Spectrum Screen body must hold. The edge-case test adds one byte to it
// and removes one byte from it.
const std::string screen = pattern(6912, 3);

}  // namespace

TEST(TzxInfoBlocks, ArchiveAndHardwareEntriesReadAsTheirNames)
{
    // Reads as ten records: the text, the message, one record per archive entry (four) and one per
    // hardware entry (four).
    const std::string bytes = tzxheader(20) + byte(0x30) + tzxstring("A text") + byte(0x31) +
                              byte(5) + tzxstring("Press play") +
                              archive({{0, "Jet Set"}, {1, "Soft"}, {9, "nine"}, {255, "none"}}) +
                              hardware({{0, 1, 1}, {0, 30, 0}, {16, 1, 3}, {20, 2, 7}});
    Tread r;
    readtzx(r, bytes);
    ASSERT_EQ(r.code, tzx_ok);
    // Ids with no name show as two hex digits in parentheses. Archive id 9 gives "(09)", and
    // hardware type 20 with id 2 gives "(14)" and "(02)". Usage 7 has no text, so it gives an
    // empty third value.
    const std::string expected[] = {
        "A text",
        values({"Press play", "5"}),
        values({"Title", "Jet Set"}),
        values({"Publisher", "Soft"}),
        values({"(09)", "nine"}),
        values({"Comment", "none"}),
        values({"Computer", "ZX Spectrum 48k, Plus", "runs & uses"}),
        values({"Computer", "Inves Spectrum+", "runs & could use"}),
        values({"Graphics", "G007", "doesn't run on"}),
        values({"(14)", "(02)", ""}),
    };
    ASSERT_EQ(r.file.getblockcount(), firstblock + int(std::size(expected)));
    for (size_t k = 0; k < std::size(expected); ++k)
        EXPECT_EQ(params(r.file, firstblock + int(k)), expected[k]) << k;
    // Entries split from one 32h block share its block number. Here firstblock + 2 and firstblock
    // + 3 both come from the archive block.
    EXPECT_EQ(r.file.getblocknumber(firstblock + 3), r.file.getblocknumber(firstblock + 2));
    // The info list: list name, then the value and a code 1.
    EXPECT_EQ(r.infolist, (std::vector<std::string>{"Game Name", "Jet Set\x01", "Publisher", "Soft\x01"}));

    // What went wrong: ids without a name came back as 255. Written back they
    // are the same ids (usage 7 has no text and is written as 0).
    const Twritten w = writetzx(r.file);
    ASSERT_EQ(w.code, tzx_ok);
    std::string back = bytes;
    // The file's last byte is the usage of the last hardware entry (7). It is written back as 0,
    // so only that byte of the expected output is changed.
    back[back.size() - 1] = 0;
    EXPECT_EQ(w.bytes, back);
    EXPECT_TRUE(w.flags.needs120);  // "Inves Spectrum+" only the 1.20 table names

    // In a 1.13 file id 30 of the computers has no name; it keeps its id.
    Tread old;
    // Id 30 is 1Eh, so in the 1.13 table it reads as "(1E)", while id 8 has a name there. Writing
    // back gives the same bytes under a 1.13 header, because no 1.20-only name is used.
    readtzx(old, tzxheader(13) + hardware({{0, 30, 1}, {0, 8, 1}}));
    EXPECT_EQ(params(old.file, firstblock), values({"Computer", "(1E)", "runs & uses"}));
    EXPECT_EQ(params(old.file, firstblock + 1), values({"Computer", "Pentagon 128", "runs & uses"}));
    const Twritten oldback = writetzx(old.file);
    EXPECT_FALSE(oldback.flags.needs120);
    EXPECT_EQ(oldback.bytes, tzxheader(13) + hardware({{0, 30, 1}, {0, 8, 1}}));
}

TEST(TzxInfoBlocks, ArchiveNamesAndHardwareTextsWriteTheirIds)
{
    TSpectrumFile file;
    // The second archive record is added with true and lands in the same 32h block as the first,
    // as the expected bytes show. "software HOUSE" maps to id 1 and "Loader" to id 7.
    file.addinfoblock(tzxarchiveblock, {"Loader", "Speedlock"}, false);
    file.addinfoblock(tzxarchiveblock, {"software HOUSE", "x"}, true);
    file.addinfoblock(tzxhardwareblock, {"Computer", "Pentagon 128", "runs & uses"}, false);
    const Twritten w = writetzx(file);
    ASSERT_EQ(w.code, tzx_ok);
    EXPECT_FALSE(w.flags.needs120);
    EXPECT_EQ(w.bytes, tzxheader(13) + archive({{7, "Speedlock"}, {1, "x"}}) + hardware({{0, 8, 1}}));

    // Each case builds a fresh file and names the code writetzx must return for it.
    struct Tcase {
        const char* what;
        void (*build)(TSpectrumFile&);
        int code;
    };
    const Tcase cases[] = {
        {"256 archive entries",
         [](TSpectrumFile& f) {
             // A single archive block can count at most 255 entries in its count byte, so 256 is
             // refused.
             for (int i = 0; i < 256; ++i)
                 f.addinfoblock(tzxarchiveblock, {"Title", "t"}, i > 0);
         },
         tzx_toomanyarchiveinfo},
        {"archive info over 64 KB",
         [](TSpectrumFile& f) {
             // Each entry takes 1 id byte, 1 length byte and 255 characters, which is 257 bytes.
             // Then 255 × 257 = 65535, and the count byte brings the body to 65536, one past what
             // the 16-bit length holds.
             for (int i = 0; i < 255; ++i)
                 f.addinfoblock(tzxarchiveblock, {"Comment", std::string(255, 'c')}, i > 0);
         },
         tzx_archivetoobig},
        {"256 hardware entries",
         [](TSpectrumFile& f) {
             // The hardware count is one byte, so 256 entries cannot be counted.
             for (int i = 0; i < 256; ++i)
                 f.addinfoblock(tzxhardwareblock, {"Computer", "TK 95", ""}, i > 0);
         },
         tzx_toomanyhardwareids},
        {"a text of 256 characters",
         [](TSpectrumFile& f) { f.addinfoblock(tzxtextblock, {std::string(256, 't')}, false); },
         tzx_stringlength},
        {"a custom identification of 17 characters",
         [](TSpectrumFile& f) {
             // The custom identification field is 16 bytes, as the 16 blanks in the hostile
             // custom-block case show, so 17 characters do not fit.
             f.addblockparams(tzxcustominfoblock, {std::string(17, 'i')}, std::string("d"), 1, -1, false);
         },
         tzx_customid},
        {"an emulation row of no known name",
         [](TSpectrumFile& f) { f.addinfoblock(tzxemulationblock, {"Turbo", "Yes"}, false); },
         tzx_emulationinfo},
        {"a BMP picture",
         [](TSpectrumFile& f) { f.addblockparams(tzxpictureblock, {"p", "BMP"}, std::string("b"), 1, -1, false); },
         tzx_picturetype},
        {"a snapshot of unknown type",
         [](TSpectrumFile& f) { f.addblockparams(tzxsnapshotblock, {"unknown"}, std::string("s"), 1, -1, false); },
         tzx_snapshottype},
        {"POKEs before a trainer",
         [](TSpectrumFile& f) {
             // A POKE record with no trainer record before it in the list is refused with its own
             // code.
             f.addinfoblock(tzxpoketrainerlist, {"d"}, false);
             f.addinfoblock(tzxpokeblock, {int64_t(1), "2", "?", "?"}, true);
         },
         tzx_missingtrainer},
        {"a trainer without POKEs",
         [](TSpectrumFile& f) {
             // A trainer must be followed by at least one POKE.
             f.addinfoblock(tzxpoketrainerlist, {"d"}, false);
             f.addinfoblock(tzxtrainerblock, {int64_t(1), "t"}, true);
         },
         tzx_missingpokes},
        {"256 POKEs in a trainer",
         [](TSpectrumFile& f) {
             // The 256 POKE records all belong to the one trainer. The writer refuses them with
             // tzx_toomanypokes.
             f.addinfoblock(tzxpoketrainerlist, {"d"}, false);
             f.addinfoblock(tzxtrainerblock, {int64_t(1), "t"}, true);
             for (int i = 0; i < 256; ++i)
                 f.addinfoblock(tzxpokeblock, {int64_t(i), "1", "0", "0"}, true);
         },
         tzx_toomanypokes},
        {"another record among the POKEs",
         [](TSpectrumFile& f) {
             // A text record between the POKE records breaks the run the writer expects, and is
             // refused rather than moved.
             f.addinfoblock(tzxpoketrainerlist, {"d"}, false);
             f.addinfoblock(tzxtrainerblock, {int64_t(1), "t"}, true);
             f.addinfoblock(tzxpokeblock, {int64_t(1), "1", "0", "0"}, true);
             f.addinfoblock(tzxtextblock, {"not a POKE"}, true);
         },
         tzx_poketrainermismatch},
    };
    // Each case gets its own file, so the records of one case cannot change the code of the next.
    for (const Tcase& c : cases) {
        TSpectrumFile f;
        c.build(f);
        EXPECT_EQ(writetzx(f).code, c.code) << c.what;
    }
}

TEST(TzxInfoBlocks, EmulationInfoRoundTripsEachBlockFromItsOwnRows)
{
    // Flag word 0001h reads video synchronisation 0 as "Normal", written as
    // 2: the word comes back as 0011h; bits 10..15 are not kept.
    const std::string bytes = tzxheader(13) + emulation(0xFC01, 1, 50) + emulation(0x034E, 3, 60);
    Tread r;
    readtzx(r, bytes);
    ASSERT_EQ(r.code, tzx_ok);
    // Each 34h block becomes fourteen records, so the second block's rows start at firstblock +
    // 14.
    ASSERT_EQ(r.file.getblockcount(), firstblock + 2 * 14);
    // The first three records of each group hold a single value with no row name, unlike the later
    // named rows such as firstblock + 3.
    EXPECT_EQ(r.file.getblocktype(firstblock), rreginfo);
    EXPECT_EQ(params(r.file, firstblock), "Yes");
    EXPECT_EQ(params(r.file, firstblock + 2), "Normal");
    EXPECT_EQ(params(r.file, firstblock + 3), values({"R register emulation", "Yes"}));
    EXPECT_EQ(params(r.file, firstblock + 12), values({"Screen refresh delay", "1"}));
    EXPECT_EQ(params(r.file, firstblock + 14 + 6), values({"Video synchronisation", "High"}));
    // What went wrong: every emulation block was written from the first
    // matching rows of the list; each is now written from its own group.
    const Twritten w = writetzx(r.file);
    ASSERT_EQ(w.code, tzx_ok);
    // The second block's word 034Eh has no bits above 9 set, so it comes back unchanged.
    EXPECT_EQ(w.bytes, tzxheader(13) + emulation(0x0011, 1, 50) + emulation(0x034E, 3, 60));
    // The single-value records are not written: reported, not dropped in silence.
    EXPECT_TRUE(w.flags.skipped);
    // The skipped indices are the three single-value records at the head of each group: 0..2 and
    // 14..16 past firstblock.
    EXPECT_EQ(w.flags.skippedrecords,
              (std::vector<int>{firstblock, firstblock + 1, firstblock + 2, firstblock + 14,
                                firstblock + 15, firstblock + 16}));
}

TEST(TzxInfoBlocks, CustomInformationKindsFollowTheRevision)
{
    // A POKE list with two trainers. The first trainer has two POKEs with flag bytes 08h and 03h.
    // In the rows, 08h leaves the bank as "?", while 03h gives bank 3. The second trainer's single
    // POKE has flag 38h, which turns bank, value and original value into "?".
    const std::string pokes = tzxstring("Cheats") + byte(2) + tzxstring("Lives") + byte(2) +
                              byte(0x08) + le16(35899) + byte(0) + byte(53) + byte(0x03) +
                              le16(49152) + byte(9) + byte(1) + tzxstring("Any") + byte(1) +
                              byte(0x38) + le16(30000) + byte(0) + byte(0);
    // Six 35h blocks, one of each kind whose meaning depends on the file's revision.
    const std::string kinds = tzx35("POKEs", pokes) + tzx35("Instructions", "Read me\r") +
                              tzx35("Spectrum Screen", tzxstring("") + byte(2) + screen) +
                              tzx35("Drovan document", tzxstring("Doc") + "words") +
                              tzx35("Picture", byte(1) + tzxstring("") + "JFIF") +
                              tzx35("Other data", "xyz");
    Tread old;
    readtzx(old, tzxheader(13) + kinds);
    ASSERT_EQ(old.code, tzx_ok);
    struct Trow {
        int type;
        std::string params;
        std::string data;
    };
    // Under 1.13 the POKE block splits into a list record, two trainer records and three POKE
    // records. Each of the other five kinds gives one record, for eleven in all.
    const Trow rows[] = {
        {tzxpoketrainerlist, "Cheats", ""},
        {tzxtrainerblock, values({"1", "Lives"}), ""},
        {tzxpokeblock, values({"35899", "0", "?", "53"}), ""},
        {tzxpokeblock, values({"49152", "9", "3", "1"}), ""},
        {tzxtrainerblock, values({"2", "Any"}), ""},
        {tzxpokeblock, values({"30000", "?", "?", "?"}), ""},
        {tzxasciiblock, "", "Read me\r"},
        {tzxseparatescreensblock, values({"Loading Screen", "2"}), screen},
        {tzxdrovanblock, "Doc", "words"},
        {tzxpictureblock, values({"Inlay Card", "JPG"}), "JFIF"},
        {tzxcustominfoblock, "Other data", "xyz"},
    };
    ASSERT_EQ(old.file.getblockcount(), firstblock + int(std::size(rows)));
    for (size_t k = 0; k < std::size(rows); ++k) {
        EXPECT_EQ(old.file.getblocktype(firstblock + int(k)), rows[k].type) << k;
        EXPECT_EQ(params(old.file, firstblock + int(k)), rows[k].params) << k;
        EXPECT_EQ(old.file.getblockdatastring(firstblock + int(k)), rows[k].data) << k;
    }
    const Twritten oldback = writetzx(old.file);
    ASSERT_EQ(oldback.code, tzx_ok);
    // Under 1.13 each kind is written back byte for byte, and the writer reports that it used the
    // old kinds.
    EXPECT_EQ(oldback.bytes, tzxheader(13) + kinds);
    EXPECT_TRUE(oldback.flags.oldkinds);
    EXPECT_FALSE(oldback.flags.skipped);

    // In a 1.20 file every kind is plain custom information, written back
    // with the same body and the identification padded with blanks, in a
    // 1.20 file again (was: 1.13, which read back as POKEs, instructions
    // and the other kinds instead of the custom information it held).
    Tread now;
    readtzx(now, tzxheader(20) + kinds);
    ASSERT_EQ(now.code, tzx_ok);
    // Under 1.20 each of the six blocks stays one custom-information record, with its body kept
    // whole.
    ASSERT_EQ(now.file.getblockcount(), firstblock + 6);
    EXPECT_EQ(now.file.getblocktype(firstblock), tzxcustominfoblock);
    EXPECT_EQ(params(now.file, firstblock), "POKEs");
    EXPECT_EQ(now.file.getblockdatastring(firstblock), pokes);
    EXPECT_EQ(writetzx(now.file).bytes, tzxheader(20) + kinds);

    // A 1.20 list holding trainer records written with a 1.20 block: the
    // file becomes 1.20 and the POKEs come back as custom information.
    TSpectrumFile mixed;
    mixed.appendblocks(old.file, firstblock, firstblock + 5);
    // A CSW signal-level record added after the copied POKE records.
    mixed.addinfoblock(cswsetsignallevel, {"low"}, false);
    const Twritten raised = writetzx(mixed);
    ASSERT_EQ(raised.code, tzx_ok);
    // The header places the minor revision at byte 9. The glue block's layout shows this: 'Z',
    // "XTape!", 1Ah and the major revision take bytes 0..8.
    EXPECT_EQ(uint8_t(raised.bytes[9]), 20);
    EXPECT_TRUE(raised.flags.skipped);
    EXPECT_EQ(raised.flags.skippedrecords, std::vector<int>{0});
    Tread back;
    readtzx(back, raised.bytes);
    // Under 1.20 the POKE records go out as a 35h block whose body equals the original POKE body.
    EXPECT_EQ(back.file.getblockdatastring(firstblock), pokes);
}

TEST(TzxInfoBlocks, CustomKindsAndOtherBlocksAnswerTheirEdges)
{
    struct Tcase {
        const char* what;
        unsigned minor;
        std::string block;
        int code;
    };
    // Lengths one over or one short of a kind's content, and bodies that end before their declared
    // parts, give tzx_readerror. Counts and lengths that run past the file give tzx_endoffile.
    const Tcase cases[] = {
        {"screen length one more than its content", 13,
         tzx35("Spectrum Screen", tzxstring("") + byte(2) + screen + "!"), tzx_readerror},
        {"screen cut short of 6912 bytes", 13,
         tzx35("Spectrum Screen", tzxstring("") + byte(2) + screen.substr(1)), tzx_readerror},
        {"POKE bytes beyond the length", 13, tzx35("POKEs", tzxstring("x") + byte(1) + tzxstring("t") + byte(1)),
         tzx_readerror},
        {"POKE body longer than its trainers", 13, tzx35("POKEs", tzxstring("x") + byte(0) + "??"),
         tzx_readerror},
        {"picture format 3", 13, tzx35("Picture", byte(3) + tzxstring("") + "x"), tzx_picturetype},
        {"drovan description beyond the length", 13, tzx35("Drovan document", byte(9) + "ab"),
         tzx_readerror},
        {"custom length past the end", 20, byte(0x35) + std::string(16, ' ') + le32(100) + "abc",
         tzx_endoffile},
        {"glue without 1Ah", 20, byte(0x5A) + "XTape!" + byte(0x1B) + byte(1) + byte(20),
         tzx_badsignature},
        {"glue", 20, byte(0x5A) + "XTape!" + byte(0x1A) + byte(1) + byte(20), tzx_ok},
        {"emulation info in 1.20", 20, emulation(1, 1, 50), tzx_ok},
        {"snapshot in 1.20", 20, byte(0x40) + byte(0) + le24(1) + "s", tzx_ok},
        {"snapshot past the end", 13, byte(0x40) + byte(0) + le24(100) + "s", tzx_endoffile},
        {"hardware entries past the end", 20, byte(0x33) + byte(3) + "\x00\x01\x01", tzx_endoffile},
        {"archive string cut", 20, byte(0x32) + le16(10) + byte(1) + byte(0) + byte(20) + "ab",
         tzx_endoffile},
    };
    for (const Tcase& c : cases) {
        Tread r;
        readtzx(r, tzxheader(c.minor) + c.block);
        EXPECT_EQ(r.code, c.code) << c.what;
    }
    // A glue block is read as a skip record; no TZX block holds it.
    Tread glue;
    readtzx(glue, tzxheader(20) + byte(0x5A) + "XTape!" + byte(0x1A) + byte(1) + byte(20));
    EXPECT_EQ(glue.file.getblocktype(firstblock), tzxskipblock);
    EXPECT_EQ(writetzx(glue.file).flags.skippedrecords, std::vector<int>{firstblock});

    // Pictures: "jpg" in any case is format 1; snapshots by their type.
    TSpectrumFile file;
    // The lowercase "jpg" is still written as picture format 1, as the expected bytes show.
    file.addblockparams(tzxpictureblock, {"Inlay Card", "jpg"}, std::string("J"), 1, -1, false);
    // The snapshot type "SNA" is written as byte 1, followed by the 24-bit length 4 of "snap".
    file.addblockparams(tzxsnapshotblock, {"SNA"}, std::string("snap"), 4, -1, false);
    const Twritten w = writetzx(file);
    ASSERT_EQ(w.code, tzx_ok);
    EXPECT_EQ(w.bytes, tzxheader(13) + tzx35("Picture", byte(1) + tzxstring("") + "J") + byte(0x40) +
                           byte(1) + le24(4) + "snap");
}

// Line feeds and tabs (any byte below 32 but CR) in text, message,
// archive-information, group-start and select blocks became "?" in the list
// and were saved so. The
// list holds them escaped; every byte is written back, and tzxlist lists the
// file written as the one read.
TEST(TzxInfoBlocks, TextsKeepEveryByteThroughTheListAndBack)
{
    // The file's bytes and the list's escaped form, checked in both directions.
    struct Tcase {
        std::string bytes, record;
    };
    // Bytes below 32 other than CR become \n, \t or \xHH. A backslash is doubled only where it
    // would otherwise start an escape: before n, t, x, another backslash or an escaped byte. It
    // stands alone before other letters or at the end.
    const Tcase cases[] = {
        {"plain text", "plain text"},
        {"two\nlines", "two\\nlines"},
        {"a\ttab\r", "a\\ttab\r"},
        {std::string("nul\0\x1B", 5), "nul\\x00\\x1B"},
        {"C:\\games\\game", "C:\\games\\game"},            // a backslash before g stands
        {"\\new and \\\\", "\\\\new and \\\\\\"},       // before n and another backslash doubled
        {"end\\", "end\\"},
        {"\\\n", "\\\\\\n"},                              // a backslash before a line feed
        {"\\x41", "\\\\x41"},
    };
    for (const Tcase& c : cases) {
        // Both directions are checked for every case, so the escape and its reverse stay inverses.
        EXPECT_EQ(tzxtexttorecord(c.bytes), c.record) << c.record;
        EXPECT_EQ(tzxtextfromrecord(c.record), c.bytes) << c.record;
    }
    // A backslash that starts no escape, typed in the list, stands for itself.
    EXPECT_EQ(tzxtextfromrecord("\\q \\x4 \\xZZ \\"), "\\q \\x4 \\xZZ \\");

    // Group names and the texts of a select block as well (were: "?" for
    // each control character).
    const std::string text = "Side A\n\tpress PLAY\r\x01";
    // A select block body: a count of 2, then for each entry a 16-bit value and a string with a
    // control byte in it.
    const std::string select = byte(2) + le16(0xFFFF) + tzxstring("Part\t1") + le16(0xFFFE) + tzxstring("Part\n2");
    // The records, in order: text (0), message (1), two archive entries (2, 3), group start (4),
    // group end 22h with no body (5), and the two select entries (6, 7).
    const std::string tzx = tzxheader(20) + byte(0x30) + tzxstring(text) + byte(0x31) + byte(5) +
                            tzxstring("Line 1\nLine 2") +
                            archive({{0, "Title\twith tab"}, {3, "1985\n"}}) + byte(0x21) +
                            tzxstring("Group\tone\n") + byte(0x22) + byte(0x28) +
                            le16(unsigned(select.size())) + select;
    Tread r;
    readtzx(r, tzx);
    ASSERT_EQ(r.code, tzx_ok);
    EXPECT_EQ(params(r.file, firstblock), "Side A\\n\\tpress PLAY\r\\x01");
    EXPECT_EQ(params(r.file, firstblock + 1), values({"Line 1\\nLine 2", "5"}));
    EXPECT_EQ(params(r.file, firstblock + 2), values({"Title", "Title\\twith tab"}));
    EXPECT_EQ(params(r.file, firstblock + 3), values({"Year", "1985\\n"}));
    EXPECT_EQ(params(r.file, firstblock + 4), "Group\\tone\\n");
    EXPECT_EQ(getfield(params(r.file, firstblock + 6), slf_title, templatevalueseparator), "Part\\t1");
    EXPECT_EQ(getfield(params(r.file, firstblock + 7), slf_title, templatevalueseparator), "Part\\n2");
    // The 1.20 revision is asked for, so the output can be compared with the input byte for byte.
    const Twritten w = writetzx(r.file, tzxw_120);
    ASSERT_EQ(w.code, tzx_ok);
    EXPECT_EQ(w.bytes, tzx);

    // PZX holds the text as a browse point and the archive as PZXT texts.
    const pzxtesting::Twritten pzx = pzxtesting::writepzx(r.file);
    ASSERT_EQ(pzx.code, pzx_ok);
    // PZX gets the raw bytes, not the escaped record text.
    EXPECT_NE(pzx.bytes.find(pzxtesting::chunk("BRWS", text)), std::string::npos);
    EXPECT_NE(pzx.bytes.find(pzxtesting::chunk("BRWS", "Group\tone\n")), std::string::npos);
    // The archive entries appear in the PZX output as raw texts, each followed by a zero byte.
    EXPECT_NE(pzx.bytes.find("Title\twith tab" + std::string(1, '\0') + "Year" + std::string(1, '\0') +
                             "1985\n"),
              std::string::npos);
    pzxtesting::Tread back;
    pzxtesting::readpzx(back, pzx.bytes);
    ASSERT_EQ(back.code, pzx_ok);
    std::vector<std::string> archived;
    for (int i = 0; i < back.file.getblockcount(); ++i)
        if (back.file.getblocktype(i) == tzxarchiveblock)
            archived.push_back(params(back.file, i));
    EXPECT_EQ(archived, (std::vector<std::string>{values({"Title", "Title\\twith tab"}),
                                                  values({"Year", "1985\\n"})}));
    // Browse points keep their bytes too, read and written again.
    std::vector<std::string> browsed;
    for (int i = 0; i < back.file.getblockcount(); ++i)
        if (back.file.getblocktype(i) == browsepoint)
            browsed.push_back(params(back.file, i));
    EXPECT_EQ(browsed, (std::vector<std::string>{"Side A\\n\\tpress PLAY\r\\x01", "Group\\tone\\n"}));
    // Reading the PZX and writing it again gives the same bytes.
    EXPECT_EQ(pzxtesting::writepzx(back.file).bytes, pzx.bytes);

    // The comparison with tzxlist runs only where that tool is installed.
    if (!toolavailable("tzxlist"))
        return;
    TTempFolder folder;
    ASSERT_TRUE(writewholefile(folder.file("a.tzx"), tzx));
    ASSERT_TRUE(writewholefile(folder.file("b.tzx"), w.bytes));
    std::string theirs, ours;
    ASSERT_EQ(runtool({"tzxlist", "a.tzx"}, folder.path(), &theirs), 0);
    ASSERT_EQ(runtool({"tzxlist", "b.tzx"}, folder.path(), &ours), 0);
    EXPECT_NE(theirs.find("press PLAY"), std::string::npos) << theirs;
    // Only the part from the first "--=" on is compared; the two runs are given different file
    // names.
    EXPECT_EQ(ours.substr(ours.find("--=")), theirs.substr(theirs.find("--=")));
}
