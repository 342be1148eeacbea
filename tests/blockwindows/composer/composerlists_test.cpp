// The list texts of one cell and their records: POKE and symbol lines read
// into records and written back unchanged, a list longer than any grid shows
// kept whole, lines that do not match giving empty values, and the record
// runs and copies the loaders and builders walk.
#include "composertesting.h"

#include <gtest/gtest.h>

using namespace composertesting;

TEST(ComposerLists, PokeLinesBecomeRecordsAndComeBack)
{
    const std::string pokes = "POKE 23606,0; RAM:?; Old:60\rPOKE 40000,201; RAM:3; Old:?";
    TSpectrumFile file;
    addpokeblocks(file, pokes);
    ASSERT_EQ(file.getblockcount(), 2);
    EXPECT_EQ(file.getblocktype(1), tzxpokeblock);
    EXPECT_EQ(file.getblocknumber(0), file.getblocknumber(1)) << "one block";
    std::string text;
    getallpokeslist(file, text);
    EXPECT_EQ(text, pokes);
    getpokeslist(file, -5, 0, text);
    EXPECT_EQ(text, "POKE 23606,0; RAM:?; Old:60");
    getpokeslist(file, 1, 99, text);
    EXPECT_EQ(text, "POKE 40000,201; RAM:3; Old:?");
    // A line of another form gives a POKE of nothing at address 0.
    TSpectrumFile odd;
    addpokeblocks(odd, "nonsense");
    getallpokeslist(odd, text);
    EXPECT_EQ(text, "POKE 0,; RAM:; Old:");
}

TEST(ComposerLists, SymbolListsTravelWholeHoweverLong)
{
    std::string symbols;
    for (int i = 0; i < 300; ++i)
        symbols += (i ? "\r" : "") + std::string("#") + std::to_string(i) + ": Pol.:" +
                   std::string(i % 2 ? "Force low" : "Opposite as current") + "; Pulses:" +
                   std::to_string(100 + i) + (i == 7 ? ", 1, 2, 3" : "");
    TSpectrumFile file;
    int largest = -1, count = -1;
    addsymbolblocks(tzxdatasymbols, file, largest, count, symbols);
    EXPECT_EQ(count, 300);
    EXPECT_EQ(largest, 4);
    ASSERT_EQ(file.getblockcount(), 300);
    std::string text;
    getallsymbollist(tzxdatasymbols, file, text);
    EXPECT_EQ(text, symbols);
    getsymbollist(tzxdatasymbols, file, 298, 400, text);
    EXPECT_EQ(text, "#0: Pol.:Opposite as current; Pulses:398\r#1: Pol.:Force low; Pulses:399")
        << "numbered from the first of the range";
    addsymbolblocks(tzxdatasymbols, file, largest, count, "");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(largest, 0);
}

TEST(ComposerLists, RunsAndCopiesFollowTypesAndNumbers)
{
    TSpectrumFile file;
    file.addinfoblock(tzxtrainerblock, {int64_t(0), std::string("a")}, false);
    file.addinfoblock(tzxpokeblock, {int64_t(1), std::string("1"), std::string("?"), std::string("?")}, true);
    file.addinfoblock(tzxpokeblock, {int64_t(2), std::string("2"), std::string("?"), std::string("?")}, true);
    file.addinfoblock(tzxtrainerblock, {int64_t(1), std::string("b")}, true);
    int first, last;
    ASSERT_TRUE(findblockrun(tzxpokeblock, file, 1, file.getblockcount(), first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    EXPECT_FALSE(findblockrun(tzxpokeblock, file, 0, file.getblockcount(), first, last));
    EXPECT_EQ(first, -1);
    EXPECT_FALSE(findblockrun(tzxpokeblock, file, 4, file.getblockcount(), first, last));
    EXPECT_FALSE(findblockrun(tzxpokeblock, file, 1, 1, first, last)) << "start beyond the count";

    TSpectrumFile source, target;
    source.addblock(standardblock, pattern(4, 1), 4, -1, false);
    source.addinfoblock(reg1info, {int64_t(1), int64_t(2), int64_t(3), int64_t(4), int64_t(5)}, false);
    source.addinfoblock(pcinfo, {int64_t(0x8000)}, true);
    source.addblock(programblock, pattern(4, 2), 4, -1, false);
    source.addblock(mcodeblock, pattern(4, 3), 4, -1, false);
    target.addblock(tapebyteheader, std::nullopt, 0, -1, false);
    copyblocksoftypes(source, target, {reg1info, pcinfo, mcodeblock});
    ASSERT_EQ(target.getblockcount(), 4);
    EXPECT_EQ(target.getblocktype(1), reg1info);
    EXPECT_EQ(target.getblocknumber(2), target.getblocknumber(1)) << "numbers shared in the source stay shared";
    EXPECT_NE(target.getblocknumber(3), target.getblocknumber(2));
    EXPECT_EQ(*target.getblockdata(3), pattern(4, 3));
}
