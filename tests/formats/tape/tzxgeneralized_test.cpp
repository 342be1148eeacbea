// TZX generalized data (19h): a block read into its group of records and
// written back, a standard ROM header told through symbol tables, the sizes
// of alphabets and streams, and the writer's limits and codes.
#include "formats/tape/tzxfile.h"

#include "tapetesting.h"
#include "tzxtesting.h"

#include "support/tzxgeneralizedblock.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tapetesting;
using namespace tzxtesting;

namespace {

using Tsymbol = Ttzxsymbol;

// lengthdelta shifts the stated block length away from the true size of its parts. This lets tests
// build blocks whose length disagrees.
std::string generalized(unsigned pause, const std::vector<Tsymbol>& pilot, unsigned npp,
                        const std::vector<std::pair<unsigned, unsigned>>& stream,
                        const std::vector<Tsymbol>& data, unsigned npd, uint32_t totd,
                        const std::string& bits, int lengthdelta = 0)
{
    return tzxgeneralizedblock(pause, pilot, npp, stream, data, npd, totd, bits, lengthdelta);
}

// The pulses of a standard ROM header: pilot, sync, bits of 855 and 1710.
std::string romheaderblock(const std::string& block, unsigned pause)
{
    // A pilot of 8063 repeats of symbol 0 is followed by one sync symbol with two pulses, so npp
    // is 2. Each data bit is one symbol, so a 19-byte tape block gives totd 152.
    return generalized(pause, {{0, {2168}}, {0, {667, 735}}}, 2, {{0, 8063}, {1, 1}},
                       {{0, {855, 855}}, {0, {1710, 1710}}}, 2, uint32_t(block.size() * 8), block);
}

}  // namespace

TEST(TzxGeneralized, ABlockReadsIntoItsGroupAndWritesBackTheSameBytes)
{
    // This has three pilot symbols of up to three pulses and a stream of symbol 0 × 100, symbol 1
    // × 1 and symbol 2 × 0. It also has three data symbols, which need 2 bits each, so 7 symbols
    // take 14 bits in two bytes.
    const std::string block =
        generalized(700, {{0, {2168, 0, 0}}, {1, {667, 735, 100}}, {3, {0, 0, 0}}}, 3,
                    {{0, 100}, {1, 1}, {2, 0}},
                    {{0, {855, 855}}, {2, {1710, 1710}}, {1, {500}}}, 2, 7, "\xE4\x9C");
    Tread r;
    readtzx(r, tzxheader(20) + block);
    ASSERT_EQ(r.code, tzx_ok);
    // joined is true when a record shares its block number with the record before it, meaning both
    // come from the same TZX block.
    struct Trow {
        int type;
        std::string params;
        bool joined;
    };
    // Trailing zero pulses are dropped from the lists, so 2168, 0, 0 shows as "2168" and an
    // all-zero symbol shows as empty. Flags 0 to 3 show as opposite, same, force low and force
    // high. The data head reads 7 symbols, npd 2, 14 bits and 2 bits a symbol.
    const Trow rows[] = {
        {tzxgeneralizedsync, values({"3", "3"}), false},
        {tzxpilotsyncsymbols, values({"0", "Opposite as current", "2168"}), true},
        {tzxpilotsyncsymbols, values({"1", "Same as current", "667, 735, 100"}), true},
        {tzxpilotsyncsymbols, values({"2", "Force high", ""}), true},
        {tzxpilotsyncdatastream, "#0 *100, #1, #2 *0", true},
        {tzxgeneralizeddata, values({"7", "2", "14", "2"}), true},
        {tzxdatasymbols, values({"0", "Opposite as current", "855, 855"}), true},
        {tzxdatasymbols, values({"1", "Force low", "1710, 1710"}), true},
        {tzxdatasymbols, values({"2", "Same as current", "500"}), true},
        {tzxdatastream, "", true},
    };
    ASSERT_EQ(r.file.getblockcount(), firstblock + int(std::size(rows)));
    for (size_t k = 0; k < std::size(rows); ++k) {
        const int i = firstblock + int(k);
        EXPECT_EQ(r.file.getblocktype(i), rows[k].type) << k;
        EXPECT_EQ(params(r.file, i), rows[k].params) << k;
        // The sync head starts the block and is not joined. Every record after it shares its
        // number.
        EXPECT_EQ(r.file.getblocknumber(i) == r.file.getblocknumber(i - 1), rows[k].joined) << k;
    }
    EXPECT_EQ(r.file.getpause(firstblock), "700");
    EXPECT_EQ(r.file.getpause(firstblock + 5), "700");
    EXPECT_EQ(r.file.getblockdatastring(firstblock + 9), "\xE4\x9C");
    const Twritten w = writetzx(r.file);
    ASSERT_EQ(w.code, tzx_ok);
    // needs120 is set because the file holds a 19h block, and the header is written at revision
    // 20.
    EXPECT_TRUE(w.flags.needs120);
    EXPECT_EQ(w.bytes, tzxheader(20) + block);
}

TEST(TzxGeneralized, AStandardRomHeaderThroughSymbolsHoldsTheStandardBlocksBytes)
{
    // tape is the 19-byte block: a flag, the 17-byte header and a parity byte.
    const std::string tape = flagged(0, tapeheader(3, "symbols", 6912, 16384, 0));
    Tread r;
    readtzx(r, tzxheader(20) + romheaderblock(tape, 1000) + tzx10(1000, tape));
    ASSERT_EQ(r.code, tzx_ok);
    // Index 7 is the data stream: it comes after the sync head, two pilot symbols, the pilot
    // stream, the data head and two data symbols.
    const int stream = firstblock + 7;
    ASSERT_EQ(r.file.getblocktype(stream), tzxdatastream);
    // The data stream of one bit a symbol is the tape block: flag, header, parity.
    EXPECT_EQ(r.file.getblockdatastring(stream), tape);
    // 19 bytes × 8 gives 152 symbols, with npd 2, 152 bits and 1 bit a symbol.
    EXPECT_EQ(params(r.file, firstblock + 4), values({"152", "2", "152", "1"}));
    EXPECT_EQ(params(r.file, firstblock + 3), "#0 *8063, #1");
    // The standard block behind it holds the same header.
    EXPECT_EQ(r.file.getblocktype(stream + 1), tapescreensheader);
    // The standard block's record holds the header without its flag byte. Wrapping it with flagged
    // again rebuilds the tape bytes.
    EXPECT_EQ(flagged(0, r.file.getblockdatastring(stream + 1)), tape);
}

TEST(TzxGeneralized, AlphabetSizesGiveTheBitsOfASymbol)
{
    // bits is the smallest count that numbers every symbol, and bytes is totd × bits rounded up to
    // whole bytes. For example, 9 × 1 bit gives 2 bytes, 5 × 2 bits gives 2, 3 × 8 bits gives 3,
    // and one symbol needs 0 bits for any totd.
    struct Tcase {
        const char* what;
        unsigned asd;  // data symbols given (256 stored as 0)
        uint32_t totd;
        unsigned bits;
        size_t bytes;
    };
    const Tcase cases[] = {
        {"two symbols", 2, 9, 1, 2},
        {"three symbols", 3, 5, 2, 2},
        {"256 symbols", 256, 3, 8, 3},
        {"one symbol: no bits at all", 1, 1000, 0, 0},
    };
    for (const Tcase& c : cases) {
        // Each symbol is one pulse of 1000 with flag 0. The data is 0x55 bytes, exactly as many as
        // the case expects.
        std::vector<Tsymbol> symbols(c.asd, Tsymbol{0, {1000}});
        const std::string block = generalized(0, {}, 0, {}, symbols, 1, c.totd, std::string(c.bytes, '\x55'));
        Tread r;
        readtzx(r, tzxheader(20) + block);
        ASSERT_EQ(r.code, tzx_ok) << c.what;
        // Without a pilot part the data head starts a new block.
        EXPECT_EQ(r.file.getblocktype(firstblock), tzxgeneralizeddata) << c.what;
        EXPECT_NE(r.file.getblocknumber(firstblock), r.file.getblocknumber(firstblock - 1));
        EXPECT_EQ(params(r.file, firstblock),
                  values({std::to_string(c.totd), "1", std::to_string(c.bits * c.totd),
                          std::to_string(c.bits)}))
            << c.what;
        // The records are the data head, one record per symbol and the stream, so 2 + asd.
        EXPECT_EQ(r.file.getblockcount(), firstblock + 2 + int(c.asd)) << c.what;
        EXPECT_EQ(r.file.getblocklength(r.file.getblockcount() - 1), int32_t(c.bytes)) << c.what;
    }
    Tread none;
    // A block with neither pilot nor data parts and no pause adds no records at all.
    readtzx(none, tzxheader(20) + generalized(0, {}, 0, {}, {}, 0, 0, ""));
    EXPECT_EQ(none.code, tzx_ok);
    EXPECT_EQ(none.file.getblockcount(), firstblock);  // no parts, no records
}

TEST(TzxGeneralized, BlockLengthsAndCountsThatDisagreeAreRefusedBeforeAnythingIsRead)
{
    struct Tcase {
        const char* what;
        std::string block;
    };
    const std::vector<Tsymbol> two = {{0, {855, 855}}, {0, {1710, 1710}}};
    // Each case states sizes that cannot fit: a length off by one either way, 0xFFFFFFFF one-bit
    // data symbols, 0x40000000 pilot entries of three bytes each, or a length reaching past the
    // end of the file.
    const Tcase cases[] = {
        {"length one more than its parts", generalized(0, {}, 0, {}, two, 2, 16, "ab", 1)},
        {"length one less", generalized(0, {}, 0, {}, two, 2, 16, "ab", -1)},
        // What went wrong: a symbol count that needs more bytes than the block
        // holds was read on past its end.
        {"data symbols past the block", generalized(0, {}, 0, {}, two, 2, 0xFFFFFFFF, "ab")},
        {"pilot stream past the block",
         byte(0x19) + le32(14 + 5 + 3) + le16(0) + le32(0x40000000) + byte(2) + byte(1) + le32(0) +
             byte(0) + byte(0) + byte(0) + le16(1) + le16(2) + byte(0) + le16(1)},
        {"a block length past the file",
         byte(0x19) + le32(0xFFFFFFF0) + le16(0) + le32(1) + byte(255) + byte(0) + le32(1) +
             byte(255) + byte(0)},
    };
    for (const Tcase& c : cases) {
        Tread r;
        readtzx(r, tzxheader(20) + c.block);
        EXPECT_EQ(r.code, tzx_endoffile) << c.what;
        // The block is refused whole: none of its parts is added as a record.
        EXPECT_EQ(r.file.getblockcount(), firstblock) << c.what;
    }
}

TEST(TzxGeneralized, TheWriterChecksItsGroupAndWritesWhatTheRecordsHold)
{
    // This adds a sync head with npp 3 and a 100 ms pause, one pilot symbol record per pair
    // numbered from 0, and the pilot stream. All records after the head are joined.
    auto sync = [](TSpectrumFile& f, int64_t total, const std::string& stream,
                   std::vector<std::pair<std::string, std::string>> symbols) {
        f.addinfoblockpause(tzxgeneralizedsync, {total, int64_t(3)}, 100, false);
        int n = 0;
        for (const auto& [polarity, list] : symbols)
            f.addinfoblock(tzxpilotsyncsymbols, {int64_t(n++), polarity, list}, true);
        f.addinfoblock(tzxpilotsyncdatastream, {stream}, true);
    };
    // This adds a data head with one bit a symbol and a 200 ms pause, symbolcount symbols of one
    // 1000 pulse each, and a data stream holding bytes. Everything after the head is joined.
    auto data = [](TSpectrumFile& f, int64_t total, int symbolcount, const std::string& bytes,
                   bool join) {
        f.addinfoblockpause(tzxgeneralizeddata, {total, int64_t(1), total, int64_t(1)}, 200, join);
        for (int n = 0; n < symbolcount; ++n)
            f.addinfoblock(tzxdatasymbols, {int64_t(n), "Same as current", "1000"}, true);
        f.addblock(tzxdatastream, bytes, int32_t(bytes.size()), -1, true);
    };
    struct Tcase {
        const char* what;
        std::function<void(TSpectrumFile&)> build;
        int code;
    };
    // Each case breaks one rule the writer checks, and the case's code names it. Repeat counts and
    // pulses stop at 65535, a symbol holds at most 255 pulses, the data alphabet needs 2 to 256
    // symbols, the pilot alphabet at most 256, and a data part holds exactly one stream.
    const Tcase cases[] = {
        {"an item without #", [&](TSpectrumFile& f) { sync(f, 1, "0 *3", {{"Force low", "1"}}); },
         tzx_symbolstring},
        {"symbol 3 of three", [&](TSpectrumFile& f) {
             sync(f, 1, "#3", {{"Force low", "1"}, {"Force low", "1"}, {"Force low", "1"}});
         },
         tzx_symbolindex},
        {"a repeat count of 70000",
         [&](TSpectrumFile& f) { sync(f, 1, "#0 *70000", {{"Force low", "1"}}); }, tzx_symbolindex},
        {"an empty stream", [&](TSpectrumFile& f) { sync(f, 1, "", {{"Force low", "1"}}); },
         tzx_missingsymbol},
        {"a polarity of no name", [&](TSpectrumFile& f) { sync(f, 1, "#0", {{"Sideways", "1"}}); },
         tzx_polarity},
        {"a pulse of 70000", [&](TSpectrumFile& f) { sync(f, 1, "#0", {{"Force low", "70000"}}); },
         tzx_pulsevalue},
        {"256 pulses in a symbol",
         [&](TSpectrumFile& f) {
             std::string list = "1";
             for (int i = 1; i < 256; ++i)
                 list += ", 1";
             sync(f, 1, "#0", {{"Force low", list}});
         },
         tzx_toomanypulses},
        {"one data symbol", [&](TSpectrumFile& f) { data(f, 8, 1, "x", false); }, tzx_notenoughsymbols},
        {"257 data symbols", [&](TSpectrumFile& f) { data(f, 8, 257, "x", false); },
         tzx_toomanydatasymbols},
        {"257 pilot symbols",
         [&](TSpectrumFile& f) {
             sync(f, 1, "#0", std::vector<std::pair<std::string, std::string>>(257, {"Force low", "1"}));
         },
         tzx_toomanysyncsymbols},
        {"two data streams",
         [&](TSpectrumFile& f) {
             data(f, 8, 2, "x", false);
             f.addblock(tzxdatastream, std::string("y"), 1, -1, true);
         },
         tzx_onedatastream},
        {"a data stream without data", [&](TSpectrumFile& f) { data(f, 8, 2, "", false); },
         tzx_internalerror},
        {"no symbols in the data part",
         [&](TSpectrumFile& f) { data(f, 0, 2, "x", false); }, tzx_generalizedblock},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile f;
        c.build(f);
        EXPECT_EQ(writetzx(f).code, c.code) << c.what;
    }

    // A pilot symbol "2168" beside one of three pulses is written 2168, 0, 0;
    // the stream holds 2 entries although the record says 10.
    TSpectrumFile f;
    // The stream has two entries, so 2 is written and the record's total of 10 is not used. The
    // longest list has three pulses, so npp is 3 and "2168" is padded to 2168, 0, 0.
    sync(f, 10, "#0 *3, #1", {{"Opposite as current", "2168"}, {"Force high", "1, 2, 3"}});
    // The data part is joined to the sync part, so both go into one 19h block. The expected block
    // below takes the data head's 200 ms pause rather than the sync head's 100.
    data(f, 12, 2, "\xAB\xCD\xEF", true);
    const Twritten w = writetzx(f);
    ASSERT_EQ(w.code, tzx_ok);
    const std::string expected = generalized(
        200, {{0, {2168}}, {3, {1, 2, 3}}}, 3, {{0, 3}, {1, 1}}, {{1, {1000}}, {1, {1000}}}, 1, 12,
        // What went wrong: the stream's bytes did not follow its symbols. Twelve
        // one-bit symbols take two bytes, rounded up: not one, and not all three.
        "\xAB\xCD");
    EXPECT_EQ(w.bytes.substr(tzxheadersize), expected);
    Tread back;
    readtzx(back, w.bytes);
    EXPECT_EQ(back.code, tzx_ok);
    // Read back, the sync head gives 2 stream entries and npp 3.
    EXPECT_EQ(params(back.file, firstblock), values({"2", "3"}));

    // Fewer data bytes than the symbols need: the count is lowered to them.
    TSpectrumFile few;
    // This asks for 40 one-bit symbols but gives only two bytes. The 16 bits available lower every
    // count to 16.
    data(few, 40, 2, "\x01\x02", false);
    const Twritten lowered = writetzx(few);
    ASSERT_EQ(lowered.code, tzx_ok);
    Tread again;
    readtzx(again, lowered.bytes);
    ASSERT_EQ(again.code, tzx_ok);
    EXPECT_EQ(params(again.file, firstblock), values({"16", "1", "16", "1"}));
}

// A block of no symbols was dropped without a word, its pause with it. It
// plays only its pause: kept as a pause record, which plays the same and is
// written as a TZX pause; one without a pause plays nothing and is left out,
// the version record saying so.
TEST(TzxGeneralized, ABlockOfNoSymbolsKeepsItsPauseOrIsNamedInTheFileInformation)
{
    const std::string empty200 = generalized(200, {}, 0, {}, {}, 0, 0, "");
    const std::string empty0 = generalized(0, {}, 0, {}, {}, 0, 0, "");
    Tread r;
    // The two 12h blocks bracket one empty block with a 200 ms pause and two with none. The three
    // records read back are 12h, a pause of 200 and 12h, and the two pauseless blocks are counted
    // in the version record.
    readtzx(r, tzxheader(20) + tzx12(1000, 2) + empty200 + empty0 + empty0 + tzx12(900, 1));
    ASSERT_EQ(r.code, tzx_ok);
    ASSERT_EQ(r.file.getblockcount(), firstblock + 3);
    EXPECT_EQ(r.file.getblocktype(firstblock + 1), tzxpauseblock);
    EXPECT_EQ(params(r.file, firstblock + 1), "200");
    EXPECT_EQ(r.file.getblockinfo(firstblock - 1), "1.20 (empty blocks left out: 2)");
    const Twritten w = writetzx(r.file);
    ASSERT_EQ(w.code, tzx_ok);
    // Nothing left needs revision 20, so the file is written at 13, and the pause record becomes a
    // 20h block of 200 ms.
    EXPECT_EQ(w.bytes, tzxheader(13) + tzx12(1000, 2) + byte(0x20) + le16(200) + tzx12(900, 1));
}
