// The builders of generated programs, graphics, whole-file blocks and disk
// formats: the REM and DATA code lines give the program bytes their layouts
// say (listed by our lister and by listbasic of fuse-emulator-utils), and
// every refusal says why or, where the layout is simply not met, nothing.
#include "composertesting.h"

#include "common/utility.h"
#include "formats/basic/basiclister.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace composertesting;

namespace {

using Tprogramcomposer = Tblockcomposer;

// A DATA-lines program of the bytes: start line, step, bytes per line, output type.
struct Tdatalines {
    // The header flag defaults to false, so most cases build only the program block; the other
    // values are written into the builder's rows as text.
    Tdatalines(std::string bytes, int start, int step, int perline, int output, bool header = false)
        : bytes(std::move(bytes)), start(start), step(step), perline(perline), output(output), header(header)
    {
    }
    std::string bytes;
    int start, step, perline, output;
    bool header;
};
// Puts the bytes into the memory editor, then fills rows 2 to 6 with output type, start line,
// step, bytes per line and the header flag ("1" or "0").
void setdatalines(Tprogramcomposer& p, const Tdatalines& d)
{
    p.composer.setmemory(d.bytes);
    p.set(2, std::to_string(d.output));
    p.set(3, std::to_string(d.start));
    p.set(4, std::to_string(d.step));
    p.set(5, std::to_string(d.perline));
    p.set(6, d.header ? "1" : "0");
}

// Lists the program with the default options and trims each line, so expected listings can be
// written without the lister's leading spaces.
TStringList listed(const std::string& program)
{
    TStringList lines;
    listbasicprogram(program, &lines, nullptr, Tbasiclistoptions{});
    for (std::string& line : lines)
        line = trim(line);
    return lines;
}

}  // namespace

TEST(ProgramBuilders, RemLineHoldsTheCodeBehindItsHead)
{
    TRecordedMessages messages;
    // A REM-line builder whose bytes are three raw values; with row 3 set to "1" a tape header
    // precedes the program.
    Tprogramcomposer p(remlinecode);
    p.composer.setmemory(std::string("\x01\x02\x03", 3));
    p.set(2, "0");
    p.set(3, "1");
    ASSERT_TRUE(p.composer.composeblock());
    ASSERT_EQ(p.output.getblockcount(), 2);
    EXPECT_EQ(p.output.getblocktype(0), tapeprogramheader);
    // Header parameters are joined by \x01; the middle one is the program length of 9 bytes.
    EXPECT_EQ(p.params(0), "myprog\x01" "9\x01" "0");
    EXPECT_EQ(p.output.getblocktype(1), programblock);
    EXPECT_EQ(p.output.getblockdatastring(1), std::string("\x00\x00\x05\x00\xEA\x01\x02\x03\x0D", 9));

    // Turning the header off and composing again leaves one block, so each compose replaces the
    // previous output rather than adding to it.
    p.set(3, "0");
    ASSERT_TRUE(p.composer.composeblock());
    ASSERT_EQ(p.output.getblockcount(), 1);
    EXPECT_EQ(p.output.getblocktype(0), programblock);
    EXPECT_TRUE(messages.sink.messages.empty());
}

TEST(ProgramBuilders, DataLinesWriteTheBytesInEachOutputType)
{
    TRecordedMessages messages;
    const std::string five("\x01\x02\x03\x04\x05", 5);
    const std::pair<Tdatalines, TStringList> cases[] = {
        {{five, 10, 1, 2, 0}, {"10 DATA 1,2", "11 DATA 3,4", "12 DATA 5"}},
        {{five, 100, 10, 3, 1}, {"100 DATA VAL \"1\",VAL \"2\",VAL \"3\"", "110 DATA VAL \"4\",VAL \"5\""}},
        {{std::string("\x00\x01\x02\x03", 4), 1, 1, 4, 2}, {"1 DATA PI-PI,SGN PI,VAL \"2\",INT PI"}},
        {{five, 10, 1, 2, 3}, {"10 DATA \"0102\"", "11 DATA \"0304\"", "12 DATA \"05\""}},
    };
    for (const auto& [input, lines] : cases) {
        Tprogramcomposer p(datalinecode);
        setdatalines(p, input);
        // The first expected line names the failing case in the assertion message.
        ASSERT_TRUE(p.composer.composeblock()) << lines[0];
        ASSERT_EQ(p.output.getblockcount(), 1);
        EXPECT_EQ(listed(p.output.getblockdatastring(0)), lines);
    }
    EXPECT_TRUE(messages.sink.messages.empty());
}

TEST(ProgramBuilders, ListbasicListsTheDataLinesProgram)
{
    // The test depends on the external listbasic tool, so it is skipped rather than failed where
    // that tool is absent.
    if (!toolavailable("listbasic"))
        GTEST_SKIP() << "listbasic is not installed";
    Tprogramcomposer p(datalinecode);
    // The header is turned on here so that a complete TAP file can be built from a header block
    // and a data block.
    setdatalines(p, {std::string("\x01\x02\x03\x04\x05", 5), 10, 1, 2, 0, true});
    p.set(7, "datalines");
    ASSERT_TRUE(p.composer.composeblock());
    ASSERT_EQ(p.output.getblockcount(), 2);
    // A TAP file of the header and the program, made from the records.
    const std::string header = *p.output.getblockdata(0), program = p.output.getblockdatastring(1);
    // A tape header is 17 bytes long; any other size would give listbasic a malformed file.
    ASSERT_EQ(header.size(), 17u);
    // Flag 0 marks the header block and flag 255 the data block, as the TAP format expects.
    const std::string tap = tapblock(0, header) + tapblock(255, program);
    TTempFolder folder;
    const std::string file = folder.write("datalines.tap", tap);
    std::string listing;
    ASSERT_EQ(runtool({"listbasic", file}, {}, &listing), 0);
    TStringList lines;
    size_t start = 0;
    // Splits the tool's output on newlines, trimming each line and dropping empty ones; when no
    // newline is left, find gives npos and min clamps the end to the size.
    while (start < listing.size()) {
        const size_t end = std::min(listing.find('\n', start), listing.size());
        if (const std::string line = trim(listing.substr(start, end - start)); !line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    EXPECT_EQ(lines, (TStringList{"10 DATA 1,2", "11 DATA 3,4", "12 DATA 5"})) << listing;
}

TEST(ProgramBuilders, CodeLinesRefuseWhatTheyCannotWrite)
{
    struct Tcase {
        const char* what;
        int type;
        Tdatalines lines;
        std::string message;
    };
    const Tcase cases[] = {
        {"REM line of no bytes", remlinecode, {"", 0, 1, 1, 0}, "Datablock length must be in range 1..49152!"},
        {"REM line of 49153 bytes", remlinecode, {std::string(49153, 'x'), 0, 1, 1, 0},
         "Datablock length must be in range 1..49152!"},
        {"DATA lines of no bytes", datalinecode, {"", 10, 1, 2, 0}, "Datablock length must be in range 1..49152!"},
        {"DATA lines of 49153 bytes", datalinecode, {std::string(49153, 'x'), 10, 1, 2, 0},
         "Datablock length must be in range 1..49152!"},
        {"step 0", datalinecode, {"abc", 10, 0, 2, 0}, "Step value must be greater than 0!"},
        // Was a division by zero.
        {"0 bytes a line", datalinecode, {"abc", 10, 1, 0, 0}, "Bytes per line must be greater than 0!"},
        {"past line 9999", datalinecode, {std::string(1000, 'x'), 9000, 2, 1, 0}, "End line number exceeds 9999!"},
    };
    for (const Tcase& c : cases) {
        TRecordedMessages messages;
        Tprogramcomposer p(c.type);
        // A text block placed in the output beforehand must still be the only block after the
        // refusal, so a failed compose leaves existing output untouched.
        p.output.addinfoblock(tzxtextblock, {"keep me"}, false);
        if (c.type == datalinecode) {
            setdatalines(p, c.lines);
        } else {
            // REM lines take only the memory bytes; their rows keep their defaults.
            p.composer.setmemory(c.lines.bytes);
        }
        EXPECT_FALSE(p.composer.composeblock()) << c.what;
        ASSERT_EQ(messages.sink.messages.size(), 1u) << c.what;
        EXPECT_EQ(messages.sink.messages[0].text, c.message) << c.what;
        ASSERT_EQ(p.output.getblockcount(), 1) << c.what;
        EXPECT_EQ(p.output.getblocktype(0), tzxtextblock) << c.what;
    }
}

TEST(ProgramBuilders, GraphicsAndFileBlocksCheckTheirBytes)
{
    struct Tcase {
        const char* what;
        int type;
        std::vector<std::pair<int, std::string>> rows;
        std::string memory;  // put into the memory editor after the rows
        std::string message;  // empty: refused without a message
    };
    // Each case is one byte or field off what its block needs. The coloured map is 32 by 24 with
    // one byte too few and is refused with no message.
    const Tcase cases[] = {
        {"palette of 63 bytes", ulapluspalette, {}, std::string(63, 'p'), "Palette data must have 64 bytes!"},
        {"ctile of 63 bytes", ctileblock, {}, std::string(63, 'c'), "Bifrost*ColorTiles must have 64 bytes!"},
        {"btile of 64 bytes", btileblock, {}, std::string(64, 'b'), "NIRVANA tiles must have 48 bytes!"},
        {"coloured map one byte short", colouredcharmap, {{3, "32"}, {4, "24"}}, std::string(6911, 'm'), ""},
        {"image of no pixels", imageformatdescription, {{1, "0"}}, "", "X and Y pixel size must be >0!"},
        {"disk format not chosen", dskformat_180k_plus3, {{1, "0"}}, "", "Please select an image format!"},
        {"snapshot from a TAP", tzxsnapshotblock, {{2, "game.tap"}}, "snap",
         "Missing *.Z80 or *.SNA snapshot file!"},
        {"screen of 6911 bytes", tzxseparatescreensblock, {}, std::string(6911, 's'),
         "Block length must be 6912 bytes!"},
        {"Drovan without a file", tzxdrovanblock, {}, "text", "Missing *.DVO file content!"},
        {"empty meta block", metablock, {}, "", "Empty VRM datablock is not allowed!"},
        {"picture of a TAP", tzxpictureblock, {{2, "inlay.tap"}}, "GIF89a", "Missing picture file content!"},
    };
    for (const Tcase& c : cases) {
        TRecordedMessages messages;
        Tprogramcomposer p(c.type);
        for (const auto& [row, text] : c.rows)
            p.set(row, text);
        p.composer.memory().setbytes(c.memory);
        // A length row follows the bytes where the user typed them.
        if (c.type != ulapluspalette && c.type != colouredcharmap)
            p.composer.memorychanged();
        EXPECT_FALSE(p.composer.composeblock()) << c.what;
        // No refused case adds a block.
        EXPECT_EQ(p.output.getblockcount(), 0) << c.what;
        if (c.message.empty()) {
            EXPECT_TRUE(messages.sink.messages.empty()) << c.what;
        } else {
            ASSERT_EQ(messages.sink.messages.size(), 1u) << c.what;
            EXPECT_EQ(messages.sink.messages[0].text, c.message) << c.what;
        }
    }
}

TEST(ProgramBuilders, FileBlocksKeepTheirKindAndText)
{
    TRecordedMessages messages;
    {
        Tprogramcomposer p(colouredcharmap);
        p.set(2, "map");
        p.set(3, "32");
        p.set(4, "24");
        // Choosing 32 by 24 already sizes the memory to 6912 bytes, so the map composes without
        // any bytes being set.
        EXPECT_EQ(p.composer.memory().bytes().size(), 6912u);
        ASSERT_TRUE(p.composer.composeblock());
        EXPECT_EQ(p.params(0), "map\x01" "32\x01" "24");
    }
    {
        Tprogramcomposer p(tzxsnapshotblock);
        // The snapshot kind comes from the file name's extension, reported in capitals as "Z80"
        // even though the name uses lower case.
        p.set(2, "/games/Game.z80");
        p.composer.setmemory("snapshot bytes");
        ASSERT_TRUE(p.composer.composeblock());
        EXPECT_EQ(p.params(0), "Z80");
    }
    {
        // Instructions lines above 80 characters ask; the LFs go.
        Tprogramcomposer p(tzxasciiblock);
        // A line of 81 characters is over the 80 limit, and the CRLF between the two lines is
        // there to be reduced.
        p.composer.setmemory(std::string(81, 'i') + "\r\nend");
        // The queued yes answers the length question, so the block is still created; a no would
        // stop it.
        messages.sink.answers.push_back(qa_yes);
        ASSERT_TRUE(p.composer.composeblock());
        EXPECT_EQ(messages.sink.questions,
                  std::vector<std::string>{"You should not use more than 80 characters. Create block anyway?"});
        // Each CRLF becomes a single CR in the stored text.
        EXPECT_EQ(p.output.getblockdatastring(0), std::string(81, 'i') + "\rend");
    }
    {
        Tprogramcomposer p(tzxseparatescreensblock);
        p.composer.setmemory(std::string(6912, '\x38'));
        // The caption's CRLF is likewise stored as a CR in the block's parameters.
        p.set(2, "Loading\r\nScreen");
        p.set(3, "2");
        ASSERT_TRUE(p.composer.composeblock());
        EXPECT_EQ(p.params(0), "Loading\rScreen\x01" "2");
    }
    {
        Tprogramcomposer p(dskformat_720k_plus3);
        // Row 1 selects the image format; without it the disk builders refuse with "Please select
        // an image format!".
        p.set(1, "2");
        ASSERT_TRUE(p.composer.composeblock());
        int format, kind;
        Tdiskdescription description;
        ASSERT_TRUE(p.output.getdskdiskinfo(format, description, kind));
        // The disk info reports kind 1 for this format.
        EXPECT_EQ(kind, 1) << "extended DSK";
    }
    // The length question is recorded apart from messages, so none of these builds produced a
    // message.
    EXPECT_TRUE(messages.sink.messages.empty());
}
