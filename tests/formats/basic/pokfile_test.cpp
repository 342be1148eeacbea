// POK files: trainer lists built here line by line, read into the trainer,
// POKE and list records a TZX "POKEs" block gives, whatever their line ends.
#include "formats/basic/pokfile.h"

#include "common/memorystream.h"
#include "formats/tape/tzxfile.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"
#include "formats/tape/tapetesting.h"

#include <gtest/gtest.h>

using tapetesting::params;
using tapetesting::values;

namespace {

struct Tread {
    TSpectrumFile file;
    bool ok = false;
};

void readpok(Tread& r, const std::string& text)
{
    TMemoryStream stream(text);
    r.ok = readpokfile(r.file, stream, "", int64_t(text.size()));
}

// FILE TYPE and FILE INFO come first, then the trainer list.
constexpr int listindex = 2;

}  // namespace

TEST(PokFile, TrainersAndPokesBecomeOneGroupOfRecords)
{
    Tread r;
    readpok(r, "NInfinite lives\r\nZ 8 35899 0 53\r\nNMore\r\nM  3   49152 256 0\r\n"
               "Z 0 23000 7 9\r\nY\r\nNNever read\r\nZ 1 2 3 4\r\n");
    ASSERT_TRUE(r.ok);
    struct Trow {
        int type;
        std::string params;
    };
    const Trow rows[] = {
        {tzxpoketrainerlist, "Poke file"},
        {tzxtrainerblock, values({"1", "Infinite lives"})},
        {tzxpokeblock, values({"35899", "0", "?", "53"})},
        {tzxtrainerblock, values({"2", "More"})},
        {tzxpokeblock, values({"49152", "?", "3", "?"})},
        {tzxpokeblock, values({"23000", "7", "0", "9"})},
    };
    ASSERT_EQ(r.file.getblockcount(), listindex + int(std::size(rows)));
    EXPECT_EQ(params(r.file, 0), "Poke files");
    for (size_t k = 0; k < std::size(rows); ++k) {
        EXPECT_EQ(r.file.getblocktype(listindex + int(k)), rows[k].type) << k;
        EXPECT_EQ(params(r.file, listindex + int(k)), rows[k].params) << k;
        EXPECT_EQ(r.file.getblocknumber(listindex + int(k)), r.file.getblocknumber(listindex)) << k;
    }
    // The group is what a TZX "POKEs" block holds.
    TSpectrumFile tape;
    tape.appendblocks(r.file, listindex, r.file.getblockcount() - 1);
    TMemoryStream out;
    bool skipped, pzxpause;
    ASSERT_EQ(writetzxfile(tape, out, skipped, nullptr, pzxpause), tzx_ok);
    EXPECT_FALSE(skipped);
    EXPECT_NE(out.bytes().find("POKEs           "), std::string::npos);
}

TEST(PokFile, LineEndsAndOddLinesReadAsTheyShould)
{
    struct Tcase {
        const char* what;
        std::string text;
        int pokes;
        int trainers;
    };
    const Tcase cases[] = {
        {"CR line ends", "NA\rZ 8 1 2 3\r", 1, 1},
        // What went wrong: with LF alone a whole file was one line, so a POK
        // file from a Unix machine gave one trainer and no POKEs.
        {"LF line ends", "NA\nM 8 1 2 3\nZ 8 4 5 6\nNB\nZ 8 7 8 9\n", 3, 2},
        {"CRLF line ends", "NA\r\nZ 8 1 2 3\r\n", 1, 1},
        {"no end after the last line", "NA\r\nZ 8 1 2 3", 1, 1},
        {"an address that is no number", "NA\rZ 8 x1 2 3\r", 0, 1},
        {"a POKE before any trainer", "Z 8 1 2 3\rNA\r", 1, 1},
        {"tabs and codes above 126 dropped", "N\tA\xE9\rZ\t8 1 2 3\r", 1, 1},
        {"lines of other kinds ignored", "; comment\rXtra\rNA\rZ 8 1 2 3\r", 1, 1},
        {"nothing at all", "", 0, 0},
    };
    for (const Tcase& c : cases) {
        Tread r;
        readpok(r, c.text);
        EXPECT_TRUE(r.ok) << c.what;
        int pokes = 0, trainers = 0;
        for (int i = listindex; i < r.file.getblockcount(); ++i) {
            pokes += r.file.getblocktype(i) == tzxpokeblock;
            trainers += r.file.getblocktype(i) == tzxtrainerblock;
        }
        EXPECT_EQ(pokes, c.pokes) << c.what;
        EXPECT_EQ(trainers, c.trainers) << c.what;
    }
    EXPECT_EQ(poklines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(poklines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
}

TEST(PokFile, TheLoadDispatchReadsPokFiles)
{
    TSpectrumFile file;
    TMemoryStream stream(std::string("NA\nZ 8 1 2 3\n"));
    EXPECT_EQ(file.loadfromstream(stream, "Cheats.POK", 0, 0, nullptr, false, true, false, nullptr),
              ft_pok);
    EXPECT_EQ(file.getblocktype(file.getblockcount() - 1), tzxpokeblock);
}
