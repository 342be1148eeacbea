// The TZX name tables and helpers: each table walked once, the lookups both
// ways with their edge cases, the TZX string and the generalized-group check.
#include "formats/tape/tzxnames.h"

#include "common/bytereader.h"
#include "formats/tape/tzxfile.h"
#include "model/spectrumfile.h"

#include <gtest/gtest.h>

#include <set>

// Checks the 1.20 hardware table against the old table: 17 types against 16, the ids each type row
// holds, and distinct type names. It also checks that each old row matches the start of the new
// row, and that every 1.20 name maps back to its type and id.
TEST(TzxNames, HardwareTablesHoldTheirRowsAndTheOldTableIsAPrefixOfTheNewOne)
{
    EXPECT_EQ(tzxhardwaretypecount(tzxhw_120), 17);
    EXPECT_EQ(tzxhardwaretypecount(tzxhw_old), 16);
    // Index t is the type byte; each entry is how many ids that type's row names.
    const int newcounts[17] = {46, 24, 11, 13, 5, 2, 4, 2, 11, 3, 2, 4, 1, 1, 2, 1, 4};
    const int oldcounts[16] = {30, 18, 6, 6, 5, 2, 3, 2, 11, 3, 2, 3, 1, 1, 2, 1};
    std::set<std::string_view> types;
    for (int t = 0; t < 17; ++t) {
        EXPECT_EQ(tzxhardwareidcount(tzxhw_120, t), newcounts[t]) << t;
        EXPECT_TRUE(types.insert(tzxhardwaretypename(tzxhw_120, t)).second) << t;
        // The old table has no type 16, so the prefix check stops at type 15.
        if (t < 16) {
            EXPECT_EQ(tzxhardwareidcount(tzxhw_old, t), oldcounts[t]) << t;
            for (int id = 0; id < oldcounts[t]; ++id)
                EXPECT_EQ(tzxhardwareidname(tzxhw_old, t, id), tzxhardwareidname(tzxhw_120, t, id));
        }
        // Every name of a row reads back to its own id.
        for (int id = 0; id < newcounts[t]; ++id) {
            // These are reset for each id, so bytes left from the previous lookup cannot pass the
            // checks.
            uint8_t typebyte = 0, idbyte = 0;
            EXPECT_TRUE(hardwareinfoid(tzxhw_120, tzxhardwaretypename(tzxhw_120, t),
                                       tzxhardwareidname(tzxhw_120, t, id), typebyte, idbyte));
            EXPECT_EQ(typebyte, t);
            EXPECT_EQ(idbyte, id) << tzxhardwareidname(tzxhw_120, t, id);
        }
    }
    // Old type 0 holds 30 ids, so id 29 is its last name and id 30 below reads as empty.
    EXPECT_EQ(tzxhardwareidname(tzxhw_old, 0, 29), "Commodore 128");
    EXPECT_EQ(tzxhardwareidname(tzxhw_old, 1, 17), "Larken");
    EXPECT_EQ(tzxhardwareidname(tzxhw_old, 2, 5), "MB-02 ROM/RAM expansion");
    EXPECT_EQ(tzxhardwareidname(tzxhw_old, 0, 30), "");
    // The name holds the raw byte B4h, and the comparison is byte for byte.
    EXPECT_EQ(tzxhardwareidname(tzxhw_120, 8, 4), "DK\xB4Tronics");
    EXPECT_EQ(tzxhardwaretypename(tzxhw_old, 16), "");
}

TEST(TzxNames, HardwareTextsAndIdsFollowTheTablesAndKeepUnnamedIds)
{
    struct Tcase {
        Ttzxhardwaretable table;
        int type, id;
        const char* typetext;
        const char* idtext;
    };
    // Ids and types beyond their row show as two uppercase hex digits in brackets: id 200 shows as
    // "(C8)", type 20 as "(14)". Id 30 of type 0 has a name only in the 1.20 table.
    const Tcase texts[] = {
        {tzxhw_120, 0, 12, "Computer", "ZX-81 with  1k RAM"},
        {tzxhw_120, 0, 200, "Computer", "(C8)"},
        {tzxhw_120, 20, 3, "(14)", "(03)"},
        {tzxhw_old, 0, 30, "Computer", "(1E)"},
        {tzxhw_120, 0, 30, "Computer", "Inves Spectrum+"},
        {tzxhw_old, 16, 1, "(10)", "(01)"},
    };
    for (const Tcase& c : texts) {
        std::string typetext, idtext;
        hardwareinfotexts(c.table, c.type, c.id, typetext, idtext);
        EXPECT_EQ(typetext, c.typetext);
        EXPECT_EQ(idtext, c.idtext);
        // What went wrong: an id shown as "(hh)" read back as 255, so every
        // entry without a name changed its id on the way through a file.
        uint8_t typebyte = 0, idbyte = 0;
        // The return value is not checked here; only the bytes matter, because a "(hh)" text must
        // give back its own number.
        hardwareinfoid(c.table, typetext, idtext, typebyte, idbyte);
        EXPECT_EQ(typebyte, c.type) << c.typetext << " " << c.idtext;
        EXPECT_EQ(idbyte, c.id) << c.typetext << " " << c.idtext;
    }
    uint8_t typebyte = 0, idbyte = 0;
    // G007 is type 16, which only the 1.20 table has. The next call shows the names match
    // regardless of letter case.
    EXPECT_FALSE(hardwareinfoid(tzxhw_old, "Graphics", "G007", typebyte, idbyte));
    EXPECT_TRUE(hardwareinfoid(tzxhw_120, "graphics", "g007", typebyte, idbyte));
    EXPECT_EQ(typebyte, 16);
    EXPECT_EQ(idbyte, 1);
    EXPECT_FALSE(hardwareinfoid(tzxhw_120, "Computer", "no such machine", typebyte, idbyte));
    // A failed id lookup leaves 255 in the id byte.
    EXPECT_EQ(idbyte, 255);
}

// Every archive name is unique and finds its own row and id. A row with a negative rowoffset
// carries the same id as the row before it, so two names write one id.
TEST(TzxNames, ArchiveNamesReadByTheFirstRowAndWriteFromEveryRow)
{
    std::set<std::string_view> names;
    for (const Ttzxarchiveinfoid& row : tzxarchiveinfoids) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        // -2 is neither a row index nor the -1 that marks text matched by no row.
        int found = -2;
        uint8_t id = 0;
        archiveinfoid(row.name, found, id);
        EXPECT_EQ(&tzxarchiveinfoids[found], &row);
        EXPECT_EQ(id, row.id);
        if (row.rowoffset < 0) {
            EXPECT_EQ(tzxarchiveinfoids[&row - tzxarchiveinfoids - 1].id, row.id);
        }
    }
    struct Tcase {
        const char* text;
        int row;
        int id;
    };
    // Text no row names is read as hex with row -1: "0a" gives 10, "123" gives 0x123 and keeps
    // 0x23, "(0A)" gives 10, and "" gives 0. Text that is not hex gives 255. "Loader" is found at
    // row 9 with id 7.
    const Tcase ids[] = {
        {"sOFTWARE hOUSE", 2, 1},
        {"0a", -1, 10},
        {"", -1, 0},
        {"123", -1, 0x23},     // the low byte of the number
        {"(0A)", -1, 10},      // what went wrong: the shown form of id 10 wrote back as 255
        {"(09)", -1, 9},
        {"not hex", -1, 255},
        {"Loader", 9, 7},
    };
    for (const Tcase& c : ids) {
        int row = -2;
        uint8_t id = 0;
        archiveinfoid(c.text, row, id);
        EXPECT_EQ(row, c.row) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
    }
    std::string name, listname;
    // Id 7 reads as its row name "Protection" with the list name "Loader". Id 9 has no row, so it
    // shows as "(09)" with an empty list name.
    archiveinfotexts(7, name, listname);
    EXPECT_EQ(name, "Protection");
    EXPECT_EQ(listname, "Loader");
    archiveinfotexts(9, name, listname);
    EXPECT_EQ(name, "(09)");
    EXPECT_EQ(listname, "");
    archiveinfotexts(1, name, listname);
    EXPECT_EQ(name, "Publisher");
}

TEST(TzxNames, WordLookupsAndTheEmulationFlagWord)
{
    struct Tcase {
        int (*lookup)(std::string_view);
        const char* text;
        int expected;
    };
    // Lookups ignore case and give -1 for unknown text, except hardwareusageindex, which gives 0
    // for "whatever".
    const Tcase cases[] = {
        {bitorderindex, "ms BIT first", 1},     {bitorderindex, "LS bit first", 0},
        {bitorderindex, "sideways", -1},        {bytepositionindex, "after the byte", 1},
        {bytepositionindex, "", -1},            {hardwareusageindex, "doesn't run on", 3},
        {hardwareusageindex, "RUNS & USES", 1}, {hardwareusageindex, "whatever", 0},
        {signallevelindex, "HIGH", 1},          {signallevelindex, "low", 0},
        {signallevelindex, "mid", -1},          {polarityindex, "force high", 3},
        {polarityindex, "Opposite as current", 0}, {polarityindex, "x", -1},
    };
    for (const Tcase& c : cases)
        EXPECT_EQ(c.lookup(c.text), c.expected) << c.text;
    // The four polarity names are the same strings as the four result messages that follow the
    // first tzxresultcount.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tzxpolaritynames[i], tzxresultmessages[tzxresultcount + i]);

    // Flag rows are numbered from 1, so row r is tzxemulationflags[r - 1].
    for (int row = 1; row <= tzxemulationflagcount; ++row) {
        int found = 0;
        EXPECT_TRUE(emulationflagindex(tzxemulationflags[row - 1].name, found));
        EXPECT_EQ(found, row);
    }
    int row = 0;
    EXPECT_FALSE(emulationflagindex("Turbo mode", row));
    uint16_t word = 0;
    // Values are ORed into the word. Row 4 with value 3 gives 0x0018, so its field starts at bit
    // 3, and row 9 with value 1 adds 0x0200.
    setemulationflag(4, 3, word);
    EXPECT_EQ(word, 0x0018);
    setemulationflag(4, 0, word);  // never clears
    EXPECT_EQ(word, 0x0018);
    setemulationflag(9, 1, word);
    EXPECT_EQ(word, 0x0218);
    setemulationflag(1, -1, word);  // an unknown value sets the row's whole mask
    EXPECT_EQ(word, 0x0219);
}

// A TZX string is a length byte followed by its characters. 256 characters are refused with
// tzx_stringlength and nothing is written. "" writes a single zero byte, and 255 characters write
// 256 bytes, 257 in all.
TEST(TzxNames, StringsAreALengthByteAndTheirCharacters)
{
    std::string out;
    EXPECT_EQ(writetzxstring(out, std::string(256, 'a')), tzx_stringlength);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(writetzxstring(out, ""), tzx_ok);
    EXPECT_EQ(out, std::string(1, '\0'));
    EXPECT_EQ(writetzxstring(out, std::string(255, 'b')), tzx_ok);
    EXPECT_EQ(out.size(), 257u);

    TByteReader reader(out);
    std::string text;
    EXPECT_EQ(readtzxstring(reader, text), tzx_ok);
    EXPECT_EQ(text, "");
    EXPECT_EQ(readtzxstring(reader, text), tzx_ok);
    EXPECT_EQ(text, std::string(255, 'b'));
    // Both strings have been read, so a third read meets the end of the bytes.
    EXPECT_EQ(readtzxstring(reader, text), tzx_endoffile);
    // The length byte says 5, but only 3 characters follow.
    TByteReader cut(std::string_view("\x05" "abc", 4));
    EXPECT_EQ(readtzxstring(cut, text), tzx_endoffile);
    EXPECT_EQ(cut.position(), 0u);  // nothing taken from a string cut short
}

TEST(TzxNames, GeneralizedGroupCheckFindsOrderCountsAndParts)
{
    struct Tcase {
        std::vector<uint16_t> types;
        int result;
        int code;
    };
    // 257 data-symbol blocks between a generalized-data block and its stream are one more than the
    // 256 symbols checked for, and still report tzx_toomanydatasymbols.
    const std::vector<uint16_t> many(257, tzxdatasymbols);
    std::vector<uint16_t> toomany = {tzxgeneralizeddata};
    toomany.insert(toomany.end(), many.begin(), many.end());
    toomany.push_back(tzxdatastream);
    // Each case lists the block types of one group, and each expected gc_ result also maps to a
    // TZX code through generalizedchecktotzx.
    const Tcase cases[] = {
        {{243, 244, 245, 246, 247, 247, 248}, gc_ok, tzx_ok},
        {{246, 247, 248, 243, 244, 245}, gc_incomplete, tzx_generalizedblock},
        {{243, 244}, gc_syncstreams, tzx_onesyncstream},
        {{246, 247, 248, 248}, gc_datastreams, tzx_onedatastream},
        {{243, 245}, gc_syncsymbols, tzx_toomanysyncsymbols},
        {{243, 243, 244, 245}, gc_manysync, tzx_toomanysyncdefinitions},
        {{246, 246, 247, 248}, gc_manydata, tzx_toomanydatadefinitions},
        {{246, 248}, gc_datasymbols, tzx_toomanydatasymbols},
        {toomany, gc_datasymbols, tzx_toomanydatasymbols},
        {{244, 245}, gc_incomplete, tzx_generalizedblock},
        {{246, 247, 18}, gc_badtype, tzx_internalerror},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        file.addemptyblock(standardblock, false);  // the group need not start at 0
        for (uint16_t type : c.types)
            file.addemptyblock(type, true);
        Tgeneralizedparts parts;
        // The group is checked from block 1, spanning exactly the types just added.
        const int result = checkgeneralizedgroup(file, 1, int(c.types.size()), parts);
        EXPECT_EQ(result, c.result) << c.types.size();
        EXPECT_EQ(generalizedchecktotzx(result), c.code);
    }
    TSpectrumFile file;
    for (uint16_t type : {243, 244, 244, 245, 246, 247, 247, 247, 248})
        file.addemptyblock(type, file.getblockcount() > 0);
    Tgeneralizedparts parts;
    ASSERT_EQ(checkgeneralizedgroup(file, 0, 9, parts), gc_ok);
    // parts is indexed by type minus 243. Type 244 starts at block 1 with 2 blocks, 247 starts at
    // block 5 with 3 blocks, and 248 starts at block 8.
    EXPECT_EQ(parts.first[1], 1);
    EXPECT_EQ(parts.count[1], 2);
    EXPECT_EQ(parts.first[4], 5);
    EXPECT_EQ(parts.count[4], 3);
    EXPECT_EQ(parts.first[5], 8);
}
