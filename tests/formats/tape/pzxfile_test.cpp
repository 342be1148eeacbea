// PZX files read: chunks built by hand from the format's layout, each case a
// row of the bytes, the code and the records they give, in compatibility mode
// (the kinds TAP and TZX carry) and in native mode; the mended faults have
// rows of their own.
#include "formats/tape/pzxfile.h"

#include "common/memorystream.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "formats/tape/tapfile.h"
#include "pzxtesting.h"
#include "support/floodfiles.h"
#include "support/testsupport.h"
#include "tapetesting.h"

#include <gtest/gtest.h>

using namespace tapetesting;
using namespace pzxtesting;

namespace {

std::string hex(const std::string& bytes)
{
    return bytestohexstring(bytes);
}

std::string type(int t)
{
    return std::to_string(t) + ":";
}

struct Tcase {
    const char* name;
    std::string bytes;
    int code;
    std::vector<std::string> records;
};

void expectcases(const std::vector<Tcase>& cases, bool compatibility)
{
    for (const Tcase& c : cases) {
        Tread r;
        readpzx(r, c.bytes, compatibility);
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(describeall(r.file), c.records) << c.name;
    }
}

const std::string header17 = tapeheader(3, "code", 5, 32768, 0);

}  // namespace

TEST(PzxFile, ChunksReadIntoTheKindsTapAndTzxCarry)
{
    const std::string hello = flagged(255, "hello");
    const std::vector<Tcase> cases = {
        {"a header alone", pzxt(), pzx_ok, {}},
        {"version 2.0", pzxt(2, 0), pzx_version, {}},
        {"version 1.1", pzxt(1, 1), pzx_version, {}},
        {"version 0.9", pzxt(0, 9), pzx_ok, {}},
        {"a header without its version", chunk("PZXT", "\x01"), pzx_noversion, {}},
        // The title leads; a name without a value at the end is dropped.
        {"title and a dangling name", pzxt(1, 0, std::string("Game\0title", 10)), pzx_ok,
         {type(tzxarchiveblock) + "Title|Game"}},
        {"title and pairs", pzxt(1, 0, std::string("Game\0Author\0Me\0price\0cheap\0Bogus\0x\0", 35)),
         pzx_ok,
         {type(tzxarchiveblock) + "Title|Game", "+" + type(tzxarchiveblock) + "Author|Me",
          "+" + type(tzxarchiveblock) + "Price|cheap"}},
        {"8000h continues the duration", puls({0x8000, 0x9000}), pzx_ok,
         {type(tzxgenericpulses) + "36864"}},
        // Was a pulse list no TZX block holds: a pulse longer than 65535
        // T-states is a direct recording of its level (3 samples of 24855,
        // low: at the start of the tape the samples stand as the PZX plays them).
        {"a long pulse", puls({0x8001, 0x8001, 0x2345}), pzx_ok, {type(tzxdirectrecording) + "24855|3@0=00"}},
        {"a ROM header and its data with pauses",
         rompilot(8063) + romdata(flagged(0, header17)) + paus(3500000) + rompilot(3223) +
             romdata(hello) + paus(3500000),
         pzx_ok,
         {type(tapebyteheader) + "code|32768|5@1000=" + hex(header17),
          type(standardblock) + "@1000=" + hex("hello")}},
        // A chunk starts at the level it names, a pulse chunk low: the
        // records turn the level first where theirs is the other one. A
        // block's data starts at the level its pilot and syncs leave, else
        // the pilot is no pilot of it (was: a standard block played from
        // low whatever the levels, and its data at the other level).
        {"a ROM pilot that starts high",
         puls({0, 0x8000 + 3223, 2168, 667, 735}) + data(56, false, 945, {855, 855}, {1710, 1710}, hello) +
             paus(3500000),
         pzx_ok, {type(tzxgenericpulses) + "0", type(standardblock) + "@1000=" + hex("hello")}},
        {"data that starts at the other level than its pilot leaves",
         puls({0, 0x8000 + 3223, 2168, 667, 735}) + romdata(hello), pzx_ok,
         {type(tzxgenericpulses) + "0", type(tzxpuretone) + "3223|2168", type(tzxgenericpulses) + "667, 735",
          type(tzxgenericpulses) + "0", type(standardblock) + "@0=" + hex("hello"),
          "+" + type(tzxpuredata) + "855|1710|8@0", type(tzxgenericpulses) + "945"}},
        {"a short pilot is a turbo block",
         puls({0x8000 + 2001, 2168, 667, 735}) + romdata(flagged(255, "ab")) + paus(1750000), pzx_ok,
         {type(standardblock) + "@500=61 62",
          "+" + type(tzxturbodata) + "2168|667|735|855|1710|2001|8@500"}},
        {"turbo syncs as one run of two",
         puls({0x8000 + 300, 1000, 0x8002, 500}) +
             data(22, false, 0, {600, 600}, {1200, 1200}, flagged(255, "a")),
         pzx_ok,
         {type(standardblock) + "@0=61", "+" + type(tzxturbodata) + "1000|500|500|600|1200|300|6@0"}},
        {"a tone of 300", puls({0x8000 + 300, 2168}), pzx_ok, {type(tzxpuretone) + "300|2168"}},
        // A pulse chunk starts low. The records carry levels on from the
        // records before: a zero pulse in front where the levels differ,
        // none where they are the same (was: kept as read, which moved the
        // pulses to the other level after a block without pause).
        {"pulses that start high", puls({0, 0x8003, 100}), pzx_ok,
         {type(tzxgenericpulses) + "0, 100 *3"}},
        {"pulses after 3 pulses", puls({0x8003, 100}) + puls({200}) + puls({0, 300}), pzx_ok,
         {type(tzxgenericpulses) + "100 *3", type(tzxgenericpulses) + "0, 200",
          type(tzxgenericpulses) + "300"}},
        {"pulses after a block without pause", rompilot(3223) + romdata(hello, 0) + puls({0, 100}),
         pzx_ok, {type(standardblock) + "@0=" + hex("hello"), type(tzxgenericpulses) + "100"}},
        {"zero pulses at the end say nothing", puls({100, 0x8003, 0}), pzx_ok,
         {type(tzxgenericpulses) + "100"}},
        // A pause goes on at the level of the pulse before it (was: a TZX
        // pause, which ends the other level a millisecond into it first):
        // where the two fit one TZX pulse, they are one, which every TZX
        // player plays as it is.
        {"pulses after a pause", puls({100}) + paus(3500) + puls({200}), pzx_ok,
         {type(tzxgenericpulses) + "3600", type(tzxgenericpulses) + "0, 200"}},
        {"pulses after a pause too long for a pulse", puls({100}) + paus(70000) + puls({200}), pzx_ok,
         {type(tzxgenericpulses) + "100", type(tzxgenericpulses) + "0", type(tzxpauseblock) + "20",
          type(tzxgenericpulses) + "200"}},
        // The same at the high level, and two pauses of one level.
        {"pulses and pauses at one level",
         puls({100, 200}) + paus(7000, true) + paus(3500, true) + puls({300}) + paus(3500), pzx_ok,
         {type(tzxgenericpulses) + "100, 10700", type(tzxgenericpulses) + "3800"}},
        {"200 and 100 pulses are two lists", puls({0x8000 + 200, 2168, 0x8000 + 100, 1000}), pzx_ok,
         {type(tzxgenericpulses) + "2168 *200", type(tzxgenericpulses) + "1000 *100"}},
        {"pilot and syncs without data", rompilot(3223), pzx_ok,
         {type(tzxpuretone) + "3223|2168", type(tzxgenericpulses) + "667, 735"}},
        {"paired bits are pure data",
         data(24, false, 945, {700, 700}, {1400, 1400}, flagged(0x42, "z")) + paus(35000), pzx_ok,
         {type(customblock) + "66@10=7A", "+" + type(tzxpuredata) + "700|1400|8@10"}},
        // The writer plays a tail of 945 T-states before a tape block's
        // pause: a block without it keeps the pause apart (was: 945 T-states
        // added), and a tail without a pause is a pulse of its own (was: dropped).
        {"paired bits without a tail before their pause",
         data(24, false, 0, {700, 700}, {1400, 1400}, flagged(0x42, "z")) + paus(35000), pzx_ok,
         {type(customblock) + "66@0=7A", "+" + type(tzxpuredata) + "700|1400|8@0", type(tzxpauseblock) + "10"}},
        {"paired bits with a tail and no pause", data(24, false, 945, {700, 700}, {1400, 1400}, flagged(0x42, "z")),
         pzx_ok,
         {type(customblock) + "66@0=7A", "+" + type(tzxpuredata) + "700|1400|8@0", type(tzxgenericpulses) + "945"}},
        // Was played from low: data that starts high.
        {"paired bits that start high", data(8, true, 0, {700, 700}, {1400, 1400}, "\x11"), pzx_ok,
         {type(tzxgenericpulses) + "0", type(fragmentblock) + "@0=11", "+" + type(tzxpuredata) + "700|1400|8@0"}},
        {"one byte of data is a fragment", data(8, false, 0, {700, 700}, {1400, 1400}, "\x11"),
         pzx_ok, {type(fragmentblock) + "@0=11", "+" + type(tzxpuredata) + "700|1400|8@0"}},
        // A chunk starting high plays a bit 0 high.
        {"(n, 0) and (0, n) are a direct recording",
         data(8, true, 0, {1000, 0}, {0, 1000}, "\xA5"), pzx_ok,
         {type(tzxdirectrecording) + "1000|8@0=5A"}},
        // A zero pulse ends a TZX symbol: such bits are kept as a PZX data record.
        {"bits that end in a zero pulse", data(8, true, 0, {300, 0}, {600, 600, 600}, "\x0F") + paus(3500),
         pzx_ok, {type(pzxdatablock) + "8|0|300, 0|600, 600, 600|high=0F", type(tzxpauseblock) + "1"}},
        {"other bits are generalized data",
         data(20, false, 3500, {500, 500, 500}, {1000, 1000}, "\xAB\xCD\xE0") + paus(500 * 3500),
         pzx_ok,
         {type(tzxgeneralizeddata) + "20|3|20|1@500",
          "+" + type(tzxdatasymbols) + "0|Opposite as current|500, 500, 500",
          "+" + type(tzxdatasymbols) + "1|Opposite as current|1000, 1000, 0",
          "+" + type(tzxdatastream) + "=AB CD E0"}},
        {"a pause", paus(7000), pzx_ok, {type(tzxpauseblock) + "2"}},
        // Was a TZX pause, played low. The pulse of no length before it puts
        // the level where the pause plays, which is how a TZX player plays
        // a pause without an edge into it.
        {"a pause held high", paus(7000, true), pzx_ok, {type(tzxgenericpulses) + "0", type(pzxpauseblock) + "2|high"}},
        // Was 1 ms: what is left over whole milliseconds is a pulse of its
        // own at the pause's level.
        {"a pause under 1 ms is a pulse", paus(3499), pzx_ok, {type(tzxgenericpulses) + "3499"}},
        {"a pause of 2 ms and a little", paus(7100, true), pzx_ok,
         {type(tzxgenericpulses) + "0", type(pzxpauseblock) + "2|high", type(tzxgenericpulses) + "0, 100"}},
        {"a pause of nothing", paus(0), pzx_ok, {}},
        {"stop", chunk("STOP", le16(0)), pzx_ok, {type(tzxstopblock)}},
        {"stop in 48K mode", chunk("STOP", le16(1)), pzx_ok, {type(tzxstoptape48kblock)}},
        {"browse point", chunk("BRWS", "Level 2"), pzx_ok, {type(browsepoint) + "Level 2"}},
        {"another tag", chunk(" XT ", "12345"), pzx_ok,
         {type(tzxcustominfoblock) + "XT=31 32 33 34 35"}},
        {"a pulse word ignored at the end", chunk("PULS", le16(1000) + "\x01"), pzx_ok,
         {type(tzxgenericpulses) + "1000"}},
        {"an empty pulse chunk", puls({}), pzx_ok, {}},
        {"fewer than 8 bytes after the last chunk", pzxt() + "abc", pzx_ok, {}},
        {"a count without its duration", puls({1000, 0x8005}), pzx_badpulses, {}},
        {"a long duration without its end", puls({0x9000}), pzx_badpulses, {}},
        {"a short data chunk", chunk("DATA", "short"), pzx_baddata, {}},
        {"bits the data does not hold", data(16, false, 0, {1, 1}, {2, 2}, "x"), pzx_baddata, {}},
        {"a bad pause", chunk("PAUS", "abc"), pzx_badpause, {}},
        {"a bad stop", chunk("STOP", "abc"), pzx_badstop, {}},
        {"a bad pause after a tape block keeps the block",
         rompilot(3223) + romdata(hello) + chunk("PAUS", "xy"), pzx_badpause,
         {type(standardblock) + "@0=" + hex("hello"), type(tzxgenericpulses) + "945"}},
        {"pulses before a data chunk that does not read are kept",
         puls({1000}) + chunk("DATA", "bad"), pzx_baddata, {type(tzxgenericpulses) + "1000"}},
        // Was: nothing converted at all.
        {"a chunk running past the end keeps the chunks before it",
         puls({1000}) + chunk("BRWS", "x") + "BRWS" + le32(100) + "abc", pzx_endoffile,
         {type(tzxgenericpulses) + "1000", type(browsepoint) + "x"}},
    };
    expectcases(cases, true);
}

// A PZX file begins with its header block. Mended: a file whose first
// block was another was read as a tape (its pulses kept), so a file cut at
// the front, or no PZX file at all, passed for a sound one.
TEST(PzxFile, AFileThatDoesNotBeginWithItsHeaderIsRefused)
{
    const struct {
        const char* name;
        std::string bytes;
        int code;
    } cases[] = {
        {"pulses first", puls({0x8000 + 3223, 2168, 667, 735}) + pzxt(), pzx_noheader},
        {"a browse point first", chunk("BRWS", "x"), pzx_noheader},
        {"another tag first", chunk("pzxt", std::string("\x01\x00", 2)), pzx_noheader},
        {"an empty file", "", pzx_endoffile},
        {"less than a block's head", "PZXT", pzx_endoffile},
        {"a header running past the end", "PZXT" + le32(100) + "ab", pzx_endoffile},
        {"the header alone", pzxt(), pzx_ok},
        {"a header of no bytes", chunk("PZXT", ""), pzx_noversion},
    };
    for (const auto& c : cases) {
        for (const bool compatibility : {true, false}) {
            Tread r;
            readrawpzx(r, c.bytes, compatibility);
            EXPECT_EQ(r.code, c.code) << c.name;
            // Nothing of the file's blocks is taken: the file type records alone.
            EXPECT_EQ(r.file.getblockcount(), firstblock) << c.name;
        }
    }
    EXPECT_EQ(pzxresultmessages[pzx_noheader], "The file does not begin with a PZXT header block!");
}

TEST(PzxFile, NativeModeKeepsThePzxKinds)
{
    const std::vector<Tcase> cases = {
        {"a pulse chunk whole", puls({0x8000 + 300, 2168, 667, 0x8001, 0x8001, 0x2345}), pzx_ok,
         {type(tzxgenericpulses) + "2168 *300, 667, 74565"}},
        {"an empty pulse chunk", puls({}), pzx_ok, {type(tzxgenericpulses)}},
        {"a data chunk", romdata(flagged(255, "ab")), pzx_ok,
         {type(pzxdatablock) + "8|945|855, 855|1710, 1710|high=FF 61 62 FC"}},
        {"a data chunk of 3 bits", data(3, false, 0, {1}, {2, 3}, "\xE0"), pzx_ok,
         {type(pzxdatablock) + "3|0|1|2, 3|low=E0"}},
        {"a pause keeps its level", paus(5 * 3500, true), pzx_ok, {type(pzxpauseblock) + "5|high"}},
        {"a pause under 1 ms", paus(1), pzx_ok, {type(pzxpauseblock) + "1|low"}},
    };
    expectcases(cases, false);
}

TEST(PzxFile, SingleLongListsAreSplitForTzx)
{
    // 256 different single pulses: no TZX pulse sequence holds them all.
    std::string words;
    for (unsigned d = 1; d <= 256; ++d)
        words += le16(d);
    Tread r;
    readpzx(r, chunk("PULS", words));
    ASSERT_EQ(r.code, pzx_ok);
    ASSERT_EQ(r.file.getblockcount(), firstblock + 2);
    EXPECT_EQ(getfieldcount(params(r.file, firstblock), ','), 255);
    EXPECT_EQ(params(r.file, firstblock + 1), "256");
}

TEST(PzxFile, ArchiveInformationFillsTheInfoList)
{
    Tread r;
    readpzx(r, pzxt(1, 0, std::string("Game\0Publisher\0Soft\0Price\0free", 31)));
    ASSERT_EQ(r.code, pzx_ok);
    // Price has no list name.
    EXPECT_EQ(r.infolist,
              (std::vector<std::string>{"Game Name", "Game\x01", "Publisher", "Soft\x01"}));
}

TEST(PzxFile, TheMessageOfACodeIsShownOnlyWhenAsked)
{
    for (bool show : {false, true}) {
        TRecordedMessages recorded;
        TSpectrumFile file;
        const std::string bytes = pzxt(3, 0);
        TMemoryStream stream(bytes);
        EXPECT_EQ(readpzxfile(true, file, stream, nullptr, nullptr, show, int64_t(bytes.size()), ""),
                  pzx_version);
        ASSERT_EQ(recorded.sink.messages.size(), show ? 1u : 0u);
        if (show) {
            EXPECT_EQ(recorded.sink.messages[0].text, "Unsupported PZX version!");
        }
    }
}

TEST(PzxFile, TheLoadDispatchReadsPzxByItsExtensionInEitherMode)
{
    const std::string bytes = pzxt() + paus(3500);
    for (bool conversion : {true, false}) {
        TSpectrumFile file;
        TMemoryStream stream(bytes);
        EXPECT_EQ(file.loadfromstream(stream, "dir/Tape.PZX", int32_t(bytes.size()), 0x1234, nullptr,
                                      false, conversion, false, nullptr),
                  ft_pzx);
        ASSERT_EQ(file.getblockcount(), 3);
        EXPECT_EQ(params(file, 0), "Perfect tape files");
        EXPECT_EQ(file.getblocktype(2), conversion ? tzxpauseblock : pzxpauseblock);
    }
    TSpectrumFile file;
    const std::string cut = pzxt() + "PAUS" + le32(4);
    TMemoryStream stream(cut);
    EXPECT_EQ(file.loadfromstream(stream, "cut.pzx", int32_t(cut.size()), 0, nullptr, false, true,
                                  false, nullptr),
              0);
}

// 60 MB of pause chunks took 320 MiB before the file was refused at the
// 4,097th: every chunk was collected before the first was converted. The
// chunks are now read as the conversion reaches them, and the refusal comes
// with the chunks behind it not read at all.
TEST(PzxFile, AFloodOfChunksIsRefusedBeforeTheRestIsRead)
{
    const std::string bytes = floodfiles::pzxpauseflood(100000);
    TSpectrumFile file;
    TMemoryStream stream(bytes);
    EXPECT_EQ(readpzxfile(true, file, stream, nullptr, nullptr, false, int64_t(bytes.size()), ""), pzx_emptyrun);
    EXPECT_LE(stream.position(), 10 + 12 * size_t(maxemptyblockrun + 1));
    EXPECT_LE(file.getblockcount(), maxemptyblockrun + 8);
    // A cut chunk at the end still ends the reading with its code, the
    // chunks before it converted.
    const std::string cut = floodfiles::pzxpauseflood(3) + "PAUS" + le32(4);
    TSpectrumFile partial;
    TMemoryStream in(cut);
    EXPECT_EQ(readpzxfile(true, partial, in, nullptr, nullptr, false, int64_t(cut.size()), ""), pzx_endoffile);
    int pauses = 0;
    for (int i = 0; i < partial.getblockcount(); ++i)
        pauses += partial.getblocktype(i) == tzxpauseblock;
    EXPECT_EQ(pauses, 3);
}

TEST(PzxFile, MessagesTableHasATextForEveryCode)
{
    for (int code = pzx_readerror; code < pzxresultcount; ++code)
        EXPECT_FALSE(pzxresultmessages[code].empty()) << code;
    EXPECT_EQ(pzxresultmessages[pzx_endoffile], "Unexpected end of file!");
    EXPECT_EQ(pzxresultmessages[pzx_cswcount], "Number of CSW pulses do not match!");
    EXPECT_EQ(pzxlevelnames[0], "low");
    EXPECT_EQ(pzxlevelnames[1], "high");
}
