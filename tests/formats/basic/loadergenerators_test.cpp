// The BASIC loader generators: the blocks each appends, the programs listed
// back by listbasic (fuse-emulator-utils), the turbo loader's TZX read by
// tzxlist and by our reader, Beta BASIC taken from the user's own tape file
// named in the settings, a generator that fails half way leaving the document
// as it was, and a ULAplus palette program loaded back to its 64 entries.
#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/basic/basickeywords.h"
#include "formats/basic/basictokeniser.h"
#include "formats/basic/loadergenerators.h"
#include "formats/pictures/ulapalette.h"
#include "formats/tape/tapfile.h"
#include "formats/tape/tzxfile.h"
#include "model/headerbuilders.h"
#include "model/headertables.h"
#include "model/spectrumfile.h"
#include "platform/saferegistry.h"
#include "support/shownvalues.h"
#include "support/tapbuilder.h"
#include "support/testsupport.h"
#include "support/tzxroundtrip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> types(const TSpectrumFile& file)
{
    std::vector<int> list;
    for (int i = 0; i < file.getblockcount(); ++i)
        list.push_back(file.getblocktype(i));
    return list;
}

std::string tokenised(TStringList lines, int dialect = dl_basic48)
{
    std::string bytes;
    EXPECT_TRUE(tokenisebasictostring(lines, bytes, dialect));
    return bytes;
}

// The standard output of a tool run on a file; empty when it failed.
std::string tooloutput(const std::string& tool, const std::string& file)
{
    std::string output;
    return runtool({tool, file}, {}, &output) == 0 ? output : std::string();
}

// A TAP file of one program, for listbasic.
std::string programtap(const std::string& name, const std::string& program, int line)
{
    return tapheader(0, name, uint16_t(program.size()), uint16_t(line), uint16_t(program.size())) +
           tapblock(0xFF, program);
}

TEST(StandardLoader, AppendsTheLoaderAndThePlaceholderProgram)
{
    TSpectrumFile file;
    ASSERT_TRUE(addstandardloader(file, 1, "loader", "game"));
    EXPECT_EQ(types(file), (std::vector<int>{tapeprogramlineheader, programblock, tapeprogramlineheader, programblock}));
    const std::string loader = tokenised({"10 BORDER 1: PAPER 1: INK 1: CLS", "20 LOAD \"game\""});
    EXPECT_EQ(file.getblockdatastring(1), loader);
    EXPECT_EQ(shownvalues(file, 0), "loader|10|" + std::to_string(loader.size()) + "|0");
    EXPECT_EQ(shownvalues(file, 2).substr(0, 7), "game|1|");
    const std::string placeholder = file.getblockdatastring(3);
    // The REM text keeps its BRIGHT codes; line 2 sets the colours back.
    EXPECT_NE(placeholder.find(std::string("\x13\x01", 2) + "Enter your program here"), std::string::npos);
    EXPECT_NE(placeholder.find(std::string("function\x13\x00", 10)), std::string::npos);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(file.getpause(i), "") << i;
    EXPECT_TRUE(file.modified());
}

TEST(StandardLoader, ListbasicListsTheGeneratedPrograms)
{
    if (!toolavailable("listbasic"))
        GTEST_SKIP() << "listbasic is not installed";
    TSpectrumFile file;
    ASSERT_TRUE(addstandardscreenloader(file, 5, "loader", "title", "game"));
    TTempFolder folder;
    const std::string loader =
        folder.write("loader.tap", programtap("loader", file.getblockdatastring(1), 10));
    const std::string listing = tooloutput("listbasic", loader);
    EXPECT_NE(listing.find("10 BORDER 5: PAPER 5: INK 5: CLS"), std::string::npos) << listing;
    EXPECT_NE(listing.find("20 LOAD \"title\"SCREEN$ : INK 7: PAPER 7: LOAD \"game\""), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("30 INK 0"), std::string::npos) << listing;
    const std::string placeholder =
        folder.write("game.tap", programtap("game", file.getblockdatastring(5), 1));
    const std::string second = tooloutput("listbasic", placeholder);
    EXPECT_NE(second.find("1 REM"), std::string::npos) << second;
    EXPECT_NE(second.find("Enter your program here or paste it with clipboard function"), std::string::npos);
    EXPECT_NE(second.find("2 PAPER 7: INK 0"), std::string::npos) << second;
}

TEST(StandardScreenLoader, AppendsTheLoadingScreenBetweenTheTwoPrograms)
{
    TSpectrumFile file;
    ASSERT_TRUE(addstandardscreenloader(file, 0, "loader", "title", "game"));
    EXPECT_EQ(types(file), (std::vector<int>{tapeprogramlineheader, programblock, tapescreensheader, screensblock,
                                             tapeprogramlineheader, programblock}));
    EXPECT_EQ(shownvalues(file, 2), "title");
    const std::string screen = file.getblockdatastring(3);
    ASSERT_EQ(screen.size(), 6912u);
    EXPECT_EQ(screen.substr(0, 2048), std::string(2048, '\0'));
    EXPECT_EQ(screen.substr(2048, 2048), loadresourcetext(lr_loadingpicture));
    EXPECT_NE(screen.substr(2048, 2048), std::string(2048, '\0'));
    EXPECT_EQ(screen.substr(4096, 2048), std::string(2048, '\0'));
    EXPECT_EQ(screen.substr(6144), std::string(768, '\x38'));
}

TEST(TurboLoader, AppendsTwelveRecordsWithTheTurboRecordsJoined)
{
    TSpectrumFile file;
    ASSERT_TRUE(addturboloader(file, 7, "loader", "game"));
    EXPECT_EQ(types(file), (std::vector<int>{tapeprogramlineheader, programblock, tapebyteheader, standardblock,
                                             tapebyteheader, tzxturbodata, standardblock, tzxturbodata,
                                             tapeprogramlineheader, tzxturbodata, programblock, tzxturbodata}));
    EXPECT_EQ(shownvalues(file, 2), "turboload|64036|" + std::to_string(loadresourcetext(lr_turboloader).size()));
    EXPECT_EQ(file.getblockdatastring(3), loadresourcetext(lr_turboloader));
    EXPECT_EQ(shownvalues(file, 4), "|0|1");
    EXPECT_EQ(file.getblockdatastring(6), std::string(1, '\0'));
    const std::string timing = "2165|714|714|475|951|4868|8";
    for (int i : {5, 7, 9, 11}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shownvalues(file, i), timing);
        EXPECT_EQ(file.getblocknumber(i), file.getblocknumber(i - 1));
        EXPECT_EQ(file.getpause(i), i == 11 ? "1000" : "0");
    }
    EXPECT_EQ(file.getblockdatastring(1),
              tokenised({"1 BORDER 7: PAPER 7: INK 7: CLEAR 64035",
                         "2 LOAD \"turboload\"CODE: LET l=USR 64036: LOAD \"\"CODE : REM Workaround for bug",
                         "3 REM \x13\x01" "Add optional code LOADings here, beginning with LET l=USR 64036" +
                             std::string("\x13\x00", 2),
                         "4 LET l=USR 64036: LOAD \"game\""}));
}

TEST(TurboLoader, TzxWithTheLoaderAndTheTurboBlocksReadsBackAndTzxlistReadsIt)
{
    TSpectrumFile file;
    ASSERT_TRUE(addturboscreenloader(file, 1, "loader", "title", "game"));
    EXPECT_EQ(types(file), (std::vector<int>{tapeprogramlineheader, programblock, tapebyteheader, standardblock,
                                             tapescreensheader, tzxturbodata, screensblock, tzxturbodata,
                                             tapeprogramlineheader, tzxturbodata, programblock, tzxturbodata}));
    TSpectrumFile back;
    const std::string tzx = tzxroundtrip(file, back);
    back.deleteblocksof({commonfiletypeinfo, commonfileinfo, commonversioninfo});
    ASSERT_EQ(back.getblockcount(), file.getblockcount());
    for (int i = 0; i < file.getblockcount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.getblockdatastring(i), file.getblockdatastring(i));
        if (file.getblocktype(i) == tzxturbodata) {
            EXPECT_EQ(shownvalues(back, i), shownvalues(file, i));
            EXPECT_EQ(back.getpause(i), "1000");
        }
    }
    if (!toolavailable("tzxlist"))
        GTEST_SKIP() << "tzxlist is not installed";
    TTempFolder folder;
    const std::string name = folder.write("turbo.tzx", tzx);
    const std::string listing = tooloutput("tzxlist", name);
    size_t turbo = 0;
    for (size_t at = listing.find("Turbo Speed Data"); at != std::string::npos;
         at = listing.find("Turbo Speed Data", at + 1))
        ++turbo;
    EXPECT_EQ(turbo, 4u) << listing;
    EXPECT_NE(listing.find("Standard Speed Data"), std::string::npos) << listing;
}

// ---------------------------------------------------------------- Beta BASIC

class BetaBasicLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSafeRegistry::setstorefolders(folder.file("user"), folder.file("system"));
    }
    void TearDown() override { TSafeRegistry::setstorefolders("", ""); }

    void setfile(std::string_view setting, const std::string& filename)
    {
        ASSERT_TRUE(writebetabasicsetting(setting, filename));
    }

    // A user's tape as Beta BASIC's line 1 saves it: the program with its
    // line 0, then the code blocks (all of them, or leaving out the last).
    std::string usertape(const Tbetabasicvariantrow& row, bool complete)
    {
        std::string tape = programtap("Beta Basic", line0 + tokenised({"1 STOP"}), 2);
        const int count = complete ? row.codecount : row.codecount - 1;
        for (int n = 0; n < count; ++n) {
            const Tbetabasiccode& code = row.code[size_t(n)];
            tape += tapheader(3, code.name, uint16_t(code.length), uint16_t(code.address));
            tape += tapblock(0xFF, std::string(size_t(code.length), char('a' + n)));
        }
        return tape;
    }

    TTempFolder folder;
    // A line 0 of Beta BASIC's own kind: number 0, its length, the body, 13.
    const std::string line0 = std::string("\x00\x00\x05\x00", 4) + "\xEA" "own" + "\x0D";
};

TEST_F(BetaBasicLoader, WithoutTheUsersCopySaysWhereToChooseItAndAppendsNothing)
{
    TRecordedMessages recorded;
    TSpectrumFile file;
    file.setmodified(false);
    EXPECT_FALSE(addbetabasicloader(file, bbv_30, "game"));
    EXPECT_EQ(file.getblockcount(), 0);
    EXPECT_FALSE(file.modified());
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    const std::string& text = recorded.sink.messages[0].text;
    EXPECT_EQ(text, "The Beta BASIC loader was not generated: Beta BASIC 3.0 is not part of this program. "
                    "Choose it in Options, page \"Beta BASIC files\": "
                    "a tape file of your own copy, as its line 1 saves it.");
}

// The options name one file per interpreter version; a file is checked for
// what the loaders of its version take from it.
TEST_F(BetaBasicLoader, OneFilePerVersionIsNamedAndChecked)
{
    EXPECT_EQ(betabasicsettings(), (std::vector<std::string_view>{"3.0", "3.1", "4.0", "4.0 +D"}));
    for (std::string_view setting : betabasicsettings())
        EXPECT_EQ(readbetabasicsetting(setting), "") << setting;
    setfile("4.0 +D", "/home/user/beta 4.tap");
    EXPECT_EQ(readbetabasicsetting("4.0 +D"), "/home/user/beta 4.tap");
    EXPECT_EQ(readbetabasicsetting("4.0"), "");
    setfile("4.0 +D", "");
    EXPECT_EQ(readbetabasicsetting("4.0 +D"), "");

    const Tbetabasicvariantrow& plusd = *findbetabasicvariant(bbv_40ddisk);
    struct Row {
        const char* what;
        std::string_view setting;
        std::string bytes;
        int code;
    };
    const Row rows[] = {
        {"the whole tape", "4.0 +D", usertape(plusd, true), bbr_ok},
        {"a code block short", "4.0 +D", usertape(plusd, false), bbr_nocode},
        {"another version's tape", "3.1", usertape(plusd, true), bbr_nocode},
        {"no tape", "3.0", "not a tape", bbr_unreadable},
    };
    for (const Row& row : rows) {
        std::string message;
        EXPECT_EQ(checkbetabasicfile(row.setting, folder.write("check.tap", row.bytes), message), row.code) << row.what;
        EXPECT_EQ(message.empty(), row.code == bbr_ok) << row.what << ": " << message;
    }
}

TEST_F(BetaBasicLoader, VariantsOutsideFiveToNineAppendNothingWithoutAMessage)
{
    TRecordedMessages recorded;
    TSpectrumFile file;
    EXPECT_FALSE(addbetabasicloader(file, 4, "game"));
    EXPECT_FALSE(addbetabasicloader(file, 10, "game"));
    EXPECT_EQ(file.getblockcount(), 0);
    EXPECT_TRUE(recorded.sink.messages.empty());
}

TEST_F(BetaBasicLoader, TakesLine0AndTheCodeFromTheUsersTape)
{
    const Tbetabasicvariantrow& row = *findbetabasicvariant(bbv_30);
    setfile(row.setting, folder.write("beta30.tap", usertape(row, true)));
    TRecordedMessages recorded;
    TSpectrumFile file;
    ASSERT_TRUE(addbetabasicloader(file, bbv_30, "game"));
    EXPECT_TRUE(recorded.sink.messages.empty());
    EXPECT_EQ(types(file), (std::vector<int>{tapeprogramlineheader, programblock, varsblock, tapebyteheader,
                                             standardblock, tapeprogramlineheader, programblock}));
    const std::string program =
        line0 + tokenised({"1 CLEAR rt: LOAD \"BB2\"CODE", "2 RANDOMIZE USR 58419", "3 LOAD \"game\""});
    EXPECT_EQ(file.getblockdatastring(1), program);
    // rt in the variables: a long name, then 47270 in the small-integer form.
    EXPECT_EQ(file.getblockdatastring(2), std::string("\xB2\xF4\x00\x00\xA6\xB8\x00", 7));
    EXPECT_EQ(file.getblocknumber(2), file.getblocknumber(1));
    EXPECT_EQ(shownvalues(file, 0), "BB1|0|" + std::to_string(program.size()) + "|7");
    EXPECT_EQ(shownvalues(file, 3), "BB2|47271|18097");
    EXPECT_EQ(file.getblockdatastring(4), std::string(18097, 'a'));
    EXPECT_EQ(file.getblockdatastring(6),
              line0 + tokenised({"1 REM \x13\x01" "Enter your program here or paste it with clipboard function" +
                                 std::string("\x13\x00", 2)},
                                dl_betabasic));
    EXPECT_EQ(shownvalues(file, 5).substr(0, 7), "game|0|");
}

TEST_F(BetaBasicLoader, TheDiskVariantWritesMgtHeaders)
{
    const Tbetabasicvariantrow& row = *findbetabasicvariant(bbv_40ddisk);
    setfile(row.setting, folder.write("beta40d.tap", usertape(row, true)));
    TSpectrumFile file;
    ASSERT_TRUE(addbetabasicloader(file, bbv_40ddisk, "game"));
    EXPECT_EQ(types(file), (std::vector<int>{mgtprogramlineheader, programblock, varsblock, mgtbyteheader,
                                             standardblock, mgtbyteheader, standardblock, mgtprogramlineheader,
                                             programblock}));
    EXPECT_EQ(shownvalues(file, 3), "bbc1|46286|19082|..");
    EXPECT_EQ(shownvalues(file, 5), "bbc2|16384|6144|..");
    EXPECT_EQ(shownvalues(file, 0).substr(0, 11), "Autoload|2|");
    // DELETE is a Beta BASIC keyword in the placeholder.
    const std::string placeholder = file.getblockdatastring(8);
    EXPECT_EQ(placeholder.substr(0, line0.size()), line0);
    EXPECT_EQ(placeholder.substr(line0.size()),
              tokenised({"1 CLS: RANDOMIZE USR 58419: DELETE 1 TO 1",
                         "2 REM \x13\x01" "Enter your program here or paste it with clipboard function" +
                             std::string("\x13\x00", 2)},
                        dl_betabasic));
}

// Mended: a generator that stopped half way left what it had appended.
TEST_F(BetaBasicLoader, AFailureHalfWayLeavesTheDocumentAsItWasAndSaysWhatFailed)
{
    const Tbetabasicvariantrow& row = *findbetabasicvariant(bbv_40);
    setfile(row.setting, folder.write("beta40.tap", usertape(row, false)));
    TSpectrumFile file;
    ASSERT_TRUE(appendtapeheader(file, hk_bytes, {.name = "mine", .start = 1, .length = 2}, -1));
    ASSERT_TRUE(file.addblockfromstring(standardblock, 2, "ok", -1, false));
    file.setmodified(false);
    std::vector<std::string> before;
    for (int i = 0; i < file.getblockcount(); ++i)
        before.push_back(file.getblockrecord(i));
    int notified = 0;
    file.OnModified = [&](TSpectrumFile&) { ++notified; };

    TRecordedMessages recorded;
    EXPECT_FALSE(addbetabasicloader(file, bbv_40, "game"));
    std::vector<std::string> after;
    for (int i = 0; i < file.getblockcount(); ++i)
        after.push_back(file.getblockrecord(i));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(file.modified());
    EXPECT_EQ(notified, 0);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    const std::string& text = recorded.sink.messages[0].text;
    EXPECT_NE(text.find("The Beta BASIC loader was not generated"), std::string::npos) << text;
    EXPECT_NE(text.find("no CODE block \"bbc2\" of 6144 bytes"), std::string::npos) << text;
}

TEST_F(BetaBasicLoader, AUserFileThatIsNoTapeOrLacksLine0IsNamed)
{
    const Tbetabasicvariantrow& row = *findbetabasicvariant(bbv_31);
    struct Tcase {
        const char* what;
        std::string name, bytes, message;
    } cases[] = {
        {"no tape", "beta.txt", "just text", "cannot be read as a tape file"},
        // A tape that does not read is said as every failed read is.
        {"a damaged tape", "damaged.tap", std::string("\xFF\xFF" "abc", 5),
         "damaged.tap\" could not be read: Invalid block length!"},
        {"no line 0", "beta.tap", programtap("Beta 3.1", tokenised({"1 STOP"}), 1), "does not begin with its line 0"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        setfile(row.setting, folder.write(c.name, c.bytes));
        TRecordedMessages recorded;
        TSpectrumFile file;
        EXPECT_FALSE(addbetabasicloader(file, bbv_31, "game"));
        EXPECT_EQ(file.getblockcount(), 0);
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_NE(recorded.sink.messages[0].text.find(c.message), std::string::npos)
            << recorded.sink.messages[0].text;
    }
}

// ---------------------------------------------------------------- palette

TEST(UlaplusPaletteProgram, GeneratedAndLoadedBackToTheSame64Entries)
{
    Tulaplusdata palette;
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = uint8_t(i * 37 + 11);
    const std::string program = makeulaplusloader(palette);
    ASSERT_EQ(program.size(), size_t(ulaplusloadersize));
    TSpectrumFile file;
    ASSERT_TRUE(appendtapeheader(
        file, hk_programline,
        {.name = "palette", .programlength = int32_t(program.size()), .variableslength = 0, .line = 0}, -1));
    ASSERT_TRUE(file.addblockfromstring(programblock, int32_t(program.size()), program, -1, false));
    TMemoryStream tap;
    bool skipped = false;
    ASSERT_EQ(writetapfile(file, tap, skipped, nullptr), tap_ok);
    TTempFolder folder;
    const std::string name = folder.write("palette.tap", tap.bytes());
    Tulaplusdata back{};
    TRecordedMessages recorded;
    ASSERT_EQ(loadulapluspalette(name, back, true), ulr_ok);
    EXPECT_EQ(back, palette);
    EXPECT_TRUE(recorded.sink.messages.empty());

    // The same blocks in a TZX file are no TAP file.
    TMemoryStream tzx;
    bool pzxpause = false;
    ASSERT_EQ(writetzxfile(file, tzx, skipped, nullptr, pzxpause), tzx_ok);
    const std::string tzxname = folder.write("palette.tzx", tzx.bytes());
    EXPECT_EQ(loadulapluspalette(tzxname, back, true), ulr_notatapfile);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text,
              "File \"" + tzxname + "\" could not be read: File must be a TAP file containing an ULA Plus palette!");
}

}  // namespace
