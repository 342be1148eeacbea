// The header builders: each header kind built from values holds the record
// written out by hand from the layout, shows the values in its description,
// and reads back through the format it is stored in with the same fields.
#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/disks/dskfiles.h"
#include "formats/disks/mgtfiles.h"
#include "formats/disks/trdosfiles.h"
#include "formats/tape/tapfile.h"
#include "model/blockfields.h"
#include "model/disks/commondisk.h"
#include "model/disks/mgtimage.h"
#include "model/disks/plus3header.h"
#include "model/headerbuilders.h"
#include "model/headertables.h"
#include "model/spectrumfile.h"
#include "support/shownvalues.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

// Packs the low 16 bits of a value as two bytes, low byte first; anything above bit 15 is dropped,
// so word(70000) keeps 4464 (1170h) and gives the bytes 70h 11h.
std::string word(int64_t value)
{
    return {char(value & 0xFF), char((value >> 8) & 0xFF)};
}

// Cuts the text to the field size, then pads it with spaces up to that size, so "prog" in 10
// becomes "prog" and six spaces, and a 12-character name loses its last two characters.
std::string padded(std::string_view text, size_t size)
{
    std::string field(text.substr(0, size));
    field.resize(size, ' ');
    return field;
}

// A tape header as the layout gives it.
std::string taperecord(int type, std::string_view name, int64_t length, int64_t param1, int64_t param2)
{
    // The 17-byte record: one type byte, a 10-character name, then the length, parameter 1 and
    // parameter 2 words.
    return std::string(1, char(type)) + padded(name, 10) + word(length) + word(param1) + word(param2);
}

// The 15-byte TR-DOS record: an 8-character name, the type letter, then three words; the Hobeta
// helper below copies only its first 13 bytes into a file header.
std::string trdrecord(char letter, std::string_view name, int64_t start, int64_t length, int64_t extra)
{
    return padded(name, 8) + letter + word(start) + word(length) + word(extra);
}

// One expected header: a label for the trace, a builder that appends it and reports success, the
// block type, the exact record bytes and the description's values.
struct Theadercase {
    const char* what;
    std::function<bool(TSpectrumFile&)> build;
    int type;
    std::string record;
    std::string shown;      // the description's values, joined by "|"
    // Left empty when the values read back from a stored image match those shown right after
    // building; set when storing changes them, as with values cut to 16 bits or a checksum the
    // reader shows differently.
    std::string shownback = {};  // what a reader shows, when it is not the same
};

// Builds every case into a fresh file and requires exactly one block of the case's type, holding
// the hand-made record and showing the expected values.
void expectheaders(const std::vector<Theadercase>& cases)
{
    for (const Theadercase& c : cases) {
        SCOPED_TRACE(c.what);
        TSpectrumFile file;
        // An ASSERT here returns from expectheaders itself, so a builder that fails stops the
        // cases after it; SCOPED_TRACE names the case that stopped.
        ASSERT_TRUE(c.build(file));
        ASSERT_EQ(file.getblockcount(), 1);
        EXPECT_EQ(file.getblocktype(0), c.type);
        EXPECT_EQ(file.getblockdatastring(0), c.record);
        EXPECT_EQ(shownvalues(file, 0), c.shown);
    }
}

// ---------------------------------------------------------------- tape

const std::vector<Theadercase>& tapecases()
{
    // Static, so the cases are built once and shared by the layout test and the tape read-back
    // test.
    static const std::vector<Theadercase> cases = {
        {"program",
         [](TSpectrumFile& f) {
             // Without a line the record stores 120 = 100 + 20 as its length, 32768 as parameter 1
             // and the program length 100 as parameter 2; the pause of 500 travels with the block.
             return appendtapeheader(f, hk_program, {.name = "prog", .programlength = 100, .variableslength = 20}, 500);
         },
         tapeprogramheader, taperecord(0, "prog", 120, 32768, 100), "prog|100|20"},
        {"program with line",
         [](TSpectrumFile& f) {
             return appendtapeheader(f, hk_programline,
                                     {.name = "go", .programlength = 300, .variableslength = 7, .line = 10}, -1);
         },
         tapeprogramlineheader, taperecord(0, "go", 307, 10, 300), "go|10|300|7"},
        {"number array Q: letter 91h",
         [](TSpectrumFile& f) {
             // The variable's letter lands in the high byte of parameter 1, as the case label
             // says; the +3DOS case gives the same 9100h for a small q, so the letter's case does
             // not change the byte, and the description always shows it small.
             return appendtapeheader(f, hk_numarray, {.name = "nums", .variable = "Q", .length = 65}, -1);
         },
         tapenumheader, taperecord(1, "nums", 65, 0x9100, 32768), "nums|q()|65"},
        {"character array b: letter C2h",
         [](TSpectrumFile& f) {
             // The dollar sign is optional in the input: "b$" here and "B" in the +3DOS case both
             // give C200h and show as "b$()".
             return appendtapeheader(f, hk_chararray, {.name = "chars", .variable = "b$", .length = 40}, -1);
         },
         tapealphaheader, taperecord(2, "chars", 40, 0xC200, 32768), "chars|b$()|40"},
        {"bytes",
         [](TSpectrumFile& f) {
             // A bytes header stores the start as parameter 1 and 32768 as parameter 2.
             return appendtapeheader(f, hk_bytes, {.name = "code", .start = 32768, .length = 1000}, -1);
         },
         tapebyteheader, taperecord(3, "code", 1000, 32768, 32768), "code|32768|1000"},
        {"screen", [](TSpectrumFile& f) { return appendtapeheader(f, hk_screen, {.name = "picture"}, -1); },
         tapescreensheader, taperecord(3, "picture", 6912, 16384, 32768), "picture"},
        {"custom",
         [](TSpectrumFile& f) {
             // A custom header stores the given type byte and both parameters unchanged.
             return appendtapeheader(f, hk_custom,
                                     {.name = "odd", .length = 12, .headertype = 7, .param1 = 34, .param2 = 56}, -1);
         },
         tapecustomheader, taperecord(7, "odd", 12, 34, 56), "odd|7|12|34|56"},
        {"broken: the parity is shown, not stored",
         [](TSpectrumFile& f) {
             // The record has no byte for the parity, so 99 appears only in the description, while
             // the record is the plain 17 bytes.
             return appendtapeheader(
                 f, hk_broken, {.name = "broken", .length = 5, .headertype = 3, .param1 = 6, .param2 = 7, .parity = 99},
                 -1);
         },
         tapebrokenheader, taperecord(3, "broken", 5, 6, 7), "broken|3|5|6|7|99"},
        {"a name of 12 characters is cut to 10",
         [](TSpectrumFile& f) {
             // Only the stored name is cut to 10 characters; the description shows that cut name
             // as well.
             return appendtapeheader(f, hk_bytes, {.name = "abcdefghijkl", .start = 0, .length = 1}, -1);
         },
         tapebyteheader, taperecord(3, "abcdefghij", 1, 0, 32768), "abcdefghij|0|1"},
        {"values above 65535 keep their low 16 bits",
         [](TSpectrumFile& f) {
             // Start 65541 stores 5 and length 70000 stores 4464, yet the freshly built block
             // still shows the given values; only after a trip through a TAP file do the stored
             // ones show, hence the last string.
             return appendtapeheader(f, hk_bytes, {.name = "big", .start = 65536 + 5, .length = 70000}, -1);
         },
         tapebyteheader, taperecord(3, "big", 70000 & 0xFFFF, 5, 32768), "big|65541|70000", "big|5|4464"},
    };
    return cases;
}

TEST(TapeHeaderBuilders, RecordsAndDescriptionsFollowTheLayout)
{
    expectheaders(tapecases());
}

// The pause argument is kept per block: 500 reads back as "500", and -1 as an empty string.
TEST(TapeHeaderBuilders, TheCallersPauseGoesWithTheHeader)
{
    TSpectrumFile file;
    ASSERT_TRUE(appendtapeheader(file, hk_program, {.name = "prog", .programlength = 100, .variableslength = 20}, 500));
    ASSERT_TRUE(appendtapeheader(file, hk_program, {.name = "next", .programlength = 100, .variableslength = 20}, -1));
    EXPECT_EQ(file.getpause(0), "500");
    EXPECT_EQ(file.getpause(1), "");
    // Every header is a block of its own.
    EXPECT_NE(file.getblocknumber(0), file.getblocknumber(1));
}

// Each tape case is written to a TAP stream and read back into a new file, which must hold a block
// of the same type with the same bytes and values.
TEST(TapeHeaderBuilders, ReadBackThroughTapFilesWithTheSameFields)
{
    for (const Theadercase& c : tapecases()) {
        SCOPED_TRACE(c.what);
        TSpectrumFile built;
        ASSERT_TRUE(c.build(built));
        TMemoryStream stream;
        bool skipped = false;
        // The test also requires the writer's skipped flag to stay false.
        ASSERT_EQ(writetapfile(built, stream, skipped, nullptr), tap_ok);
        EXPECT_FALSE(skipped);
        TSpectrumFile back;
        // Rewinds the stream so the read begins at the first byte written.
        stream.seek(0);
        ASSERT_EQ(readtapfile(back, stream, "", int64_t(stream.size()), false, nullptr), tap_ok);
        // The header is found by its type rather than taken as block 0, so the test does not
        // depend on where the reader puts it.
        const int index = back.findblocktype(c.type, true);
        ASSERT_GE(index, 0);
        EXPECT_EQ(back.getblockdatastring(index), c.record);
        EXPECT_EQ(shownvalues(back, index), c.shownback.empty() ? c.shown : c.shownback);
    }
}

// 40000 + 30000 = 70000 does not fit the 16-bit length field, so every builder, with or without a
// line, must return false, append nothing and report exactly this one message.
TEST(ProgramHeaderBuilders, RefuseProgramAndVariablesAbove65535BytesInEveryGroup)
{
    const std::vector<std::pair<const char*, std::function<bool(TSpectrumFile&)>>> builders = {
        {"tape",
         [](TSpectrumFile& f) {
             return appendtapeheader(f, hk_program, {.name = "p", .programlength = 40000, .variableslength = 30000},
                                     -1);
         }},
        {"tape line",
         [](TSpectrumFile& f) {
             return appendtapeheader(f, hk_programline,
                                     {.name = "p", .programlength = 40000, .variableslength = 30000, .line = 1}, -1);
         }},
        {"+3DOS",
         [](TSpectrumFile& f) {
             return appenddskheader(f, hk_program,
                                    {.name = "p", .programlength = 40000, .variableslength = 30000, .attributes = ""});
         }},
        {"+3DOS line",
         [](TSpectrumFile& f) {
             return appenddskheader(
                 f, hk_programline,
                 {.name = "p", .programlength = 40000, .variableslength = 30000, .line = 1, .attributes = ""});
         }},
        {"TR-DOS",
         [](TSpectrumFile& f) {
             return appendtrdheader(f, hk_program, {.name = "p", .programlength = 40000, .variableslength = 30000});
         }},
        {"TR-DOS line",
         [](TSpectrumFile& f) {
             return appendtrdheader(f, hk_programline,
                                    {.name = "p", .programlength = 40000, .variableslength = 30000, .line = 1});
         }},
        {"M.G.T.",
         [](TSpectrumFile& f) {
             return appendmgtheader(f, hk_program,
                                    {.name = "p",
                                     .programlength = 40000,
                                     .variableslength = 30000,
                                     .address = 0,
                                     .attributes = "",
                                     .path = ""});
         }},
        {"M.G.T. line",
         [](TSpectrumFile& f) {
             return appendmgtheader(f, hk_programline,
                                    {.name = "p",
                                     .programlength = 40000,
                                     .variableslength = 30000,
                                     .line = 1,
                                     .address = 0,
                                     .attributes = "",
                                     .path = ""});
         }},
    };
    for (const auto& [what, build] : builders) {
        SCOPED_TRACE(what);
        // Created in each pass, so the message count starts from zero for every builder.
        TRecordedMessages recorded;
        TSpectrumFile file;
        EXPECT_FALSE(build(file));
        EXPECT_EQ(file.getblockcount(), 0);
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text, "Program + variables length exceeds 65535 bytes!");
    }
}

// Names beginning with a digit, a bare dollar sign and an empty name are all refused; all calls
// share one file, so a final count of zero shows that none of them appended a block.
TEST(ArrayHeaderBuilders, AnArrayWhoseNameDoesNotBeginWithALetterIsRefused)
{
    TSpectrumFile file;
    EXPECT_FALSE(appendtapeheader(file, hk_chararray, {.name = "x", .variable = "1$", .length = 5}, -1));
    EXPECT_FALSE(appendtrdheader(file, hk_chararray, {.name = "x", .variable = "$", .length = 5}));
    EXPECT_FALSE(appendtapeheader(file, hk_numarray, {.name = "x", .variable = "", .length = 5}, -1));
    EXPECT_FALSE(appenddskheader(file, hk_chararray, {.name = "x", .variable = "", .length = 5, .attributes = ""}));
    EXPECT_FALSE(appendtrdheader(file, hk_numarray, {.name = "x", .variable = "", .length = 5}));
    EXPECT_FALSE(appendmgtheader(
        file, hk_chararray, {.name = "x", .variable = "", .length = 5, .address = 0, .attributes = "", .path = ""}));
    EXPECT_EQ(file.getblockcount(), 0);
}

// A built header with data of the length it names, on a new disk of the
// format the disk-format builder gives, written as an image and read back.
struct Tdiskroundtrip {
    // format puts an empty disk of one system into the file, write turns the file into an image in
    // the stream and reports skipped blocks, and read parses the image back; write and read return
    // dr_ok on success.
    std::function<void(TSpectrumFile&)> format;
    std::function<uint8_t(const TSpectrumFile&, TMemoryStream&, bool&)> write;
    std::function<uint8_t(TSpectrumFile&, TMemoryStream&)> read;
};

// What of the data comes back: all of it, what a file of whole sectors
// begins with, or nothing of it (a subdirectory's data is rebuilt from its
// files).
enum Tdataback { db_same, db_sectors, db_rebuilt };

// Formats a disk, appends the built header and then a data block of datalength 'd' bytes, writes
// the image, reads it back, and checks the header's bytes and values and, unless back_ is
// db_rebuilt, the data block right after it.
void expectreadback(const Theadercase& c, int64_t datalength, const Tdiskroundtrip& disk, Tdataback back_ = db_same)
{
    SCOPED_TRACE(c.what);
    TSpectrumFile built;
    disk.format(built);
    ASSERT_TRUE(c.build(built));
    // The disk format may itself add blocks, so the header is the last block after building, not
    // block 0.
    const int header = built.getblockcount() - 1;
    const std::string data(size_t(datalength), 'd');
    ASSERT_TRUE(built.addblockfromstring(standardblock, int32_t(datalength), data, -1, false));
    TMemoryStream stream;
    bool skipped = false;
    ASSERT_EQ(disk.write(built, stream, skipped), dr_ok);
    EXPECT_FALSE(skipped);
    stream.seek(0);
    TSpectrumFile back;
    ASSERT_EQ(disk.read(back, stream), dr_ok);
    const int index = back.findblocktype(c.type, true);
    ASSERT_GE(index, 0);
    // Compared with the built block rather than c.record, since the record a disk builder makes
    // can differ from the hand-made one only in ways the layout test already covers.
    EXPECT_EQ(back.getblockdatastring(index), built.getblockdatastring(header));
    EXPECT_EQ(shownvalues(back, index), c.shownback.empty() ? c.shown : c.shownback);
    if (back_ == db_rebuilt)
        return;
    ASSERT_LT(index + 1, back.getblockcount());
    const std::string databack = back.getblockdatastring(index + 1);
    // With db_sectors only the first datalength bytes must match, since the read-back data may be
    // longer and carry whatever fills its last sector.
    EXPECT_EQ(back_ == db_same ? databack : databack.substr(0, data.size()), data);
}

// ---------------------------------------------------------------- +3DOS

std::string plus3record(std::string_view dotted, int type, int64_t length, int64_t param1, int64_t param2,
                        int checksum = -1)
{
    // The 12-character dotted name comes first, then the signature text and three fixed bytes, so
    // the file size words start at offset 23 and the type byte sits at 27.
    std::string record = padded(dotted, 12) + "PLUS3DOS" + '\x1A' + '\x01' + '\x00';
    // The size stored on disk counts the 128-byte header too: a length of 70000 gives 70128.
    const int64_t size = length + 128;
    // The size is written as a 32-bit value, low word first: 70128 = 000111F0h gives the bytes F0h
    // 11h 01h 00h.
    record += word(size) + word(size >> 16);
    record += char(type) + word(length) + word(param1) + word(param2);
    // Zero-fills the rest of the header up to offset 139, where the checksum byte goes, making a
    // 140-byte record.
    record.resize(139, '\0');
    uint32_t sum = 0;
    // Sums the bytes from the signature up to offset 138, leaving out the leading name; a checksum
    // of zero or more replaces the computed byte, as the broken case needs.
    for (size_t i = 12; i < 139; ++i)
        sum += uint8_t(record[i]);
    record += char(checksum < 0 ? sum & 0xFF : checksum);
    return record;
}

const std::vector<Theadercase>& plus3cases()
{
    static const std::vector<Theadercase> cases = {
        {"program",
         [](TSpectrumFile& f) {
             // The name "prog.bas" becomes the dotted "prog    .bas", eight characters, a dot and
             // three; the attributes appear last in the description.
             return appenddskheader(
                 f, hk_program, {.name = "prog.bas", .programlength = 100, .variableslength = 20, .attributes = "..A"});
         },
         dskprogramheader, plus3record("prog    .bas", 0, 120, 32768, 100), "prog.bas|100|20|..A"},
        {"program with line",
         [](TSpectrumFile& f) {
             // A name without an extension still gets the dot and three spaces.
             return appenddskheader(
                 f, hk_programline,
                 {.name = "disk", .programlength = 300, .variableslength = 7, .line = 10, .attributes = "..."});
         },
         dskprogramlineheader, plus3record("disk    .   ", 0, 307, 10, 300), "disk|10|300|7|..."},
        {"number array",
         [](TSpectrumFile& f) {
             return appenddskheader(f, hk_numarray,
                                    {.name = "nums.dat", .variable = "q", .length = 65, .attributes = "R.."});
         },
         dsknumheader, plus3record("nums    .dat", 1, 65, 0x9100, 32768), "nums.dat|q()|65|R.."},
        {"character array",
         [](TSpectrumFile& f) {
             return appenddskheader(f, hk_chararray,
                                    {.name = "chars", .variable = "B", .length = 9, .attributes = "..."});
         },
         dskalphaheader, plus3record("chars   .   ", 2, 9, 0xC200, 32768), "chars|b$()|9|..."},
        {"bytes",
         [](TSpectrumFile& f) {
             return appenddskheader(f, hk_bytes,
                                    {.name = "code.bin", .start = 40000, .length = 1234, .attributes = "..."});
         },
         dskbyteheader, plus3record("code    .bin", 3, 1234, 40000, 32768), "code.bin|40000|1234|..."},
        {"screen",
         [](TSpectrumFile& f) { return appenddskheader(f, hk_screen, {.name = "pic.scr", .attributes = "..."}); },
         dskscreensheader, plus3record("pic     .scr", 3, 6912, 16384, 32768), "pic.scr|..."},
        {"custom",
         [](TSpectrumFile& f) {
             return appenddskheader(
                 f, hk_custom,
                 {.name = "odd", .length = 8, .headertype = 9, .param1 = 7, .param2 = 6, .attributes = "..."});
         },
         dskcustomheader, plus3record("odd     .   ", 9, 8, 7, 6), "odd|9|8|7|6|..."},
        {"broken: the given checksum byte stays",
         [](TSpectrumFile& f) {
             // The given parity 42h is stored in place of the computed checksum and shows as 66;
             // the reader shows another value, given as the last string.
             return appenddskheader(f, hk_broken,
                                    {.name = "bad",
                                     .length = 8,
                                     .headertype = 3,
                                     .param1 = 7,
                                     .param2 = 6,
                                     .parity = 0x42,
                                     .attributes = "..."});
         },
         dskbrokenheader, plus3record("bad     .   ", 3, 8, 7, 6, 0x42), "bad|3|8|7|6|66|...", "bad|3|8|7|6|24|..."},
        {"headerless: the dotted name alone",
         [](TSpectrumFile& f) { return appenddskheader(f, hk_headerless, {.name = "raw.x", .attributes = "..."}); },
         dskheaderless, "raw     .x  ", "raw.x|..."},
    };
    return cases;
}

TEST(Plus3HeaderBuilders, RecordsAndDescriptionsFollowTheLayout)
{
    expectheaders(plus3cases());
}

TEST(Plus3HeaderBuilders, TheChecksumIsTheSumOfBytes12To138AndAFileSizeOf32Bits)
{
    TSpectrumFile file;
    // A length of 70000 exercises both the 32-bit file size and the 16-bit length field.
    ASSERT_TRUE(appenddskheader(file, hk_bytes, {.name = "big", .start = 0, .length = 70000, .attributes = ""}));
    const std::string record = file.getblockdatastring(0);
    ASSERT_EQ(record.size(), 140u);
    uint32_t sum = 0;
    for (size_t i = 12; i <= 138; ++i)
        sum += uint8_t(record[i]);
    EXPECT_EQ(uint8_t(record[139]), sum & 0xFF);
    // The library's checksum function must agree with the byte the builder stored at offset 139.
    EXPECT_EQ(plus3recordchecksum(record), uint8_t(record[139]));
    // 70128 = 0001 11F0h; the header's own length keeps its low 16 bits.
    EXPECT_EQ(record.substr(23, 4), std::string("\xF0\x11\x01\x00", 4));
    // The header's own length field stores only the low 16 bits of 70000.
    EXPECT_EQ(record.substr(28, 2), word(70000));
}

TEST(Plus3HeaderBuilders, ReadBackThroughPlus3DiskImagesWithTheSameFields)
{
    const Tdiskroundtrip plus3disk{
        [](TSpectrumFile& f) { ASSERT_TRUE(f.appenddskformat(1, 0)); },
        [](const TSpectrumFile& f, TMemoryStream& s, bool& skipped) {
            return writedskimage(f, s, skipped, false, nullptr);
        },
        [](TSpectrumFile& f, TMemoryStream& s) { return readdskimage(f, s, "", int64_t(s.size()), false, nullptr); }};
    for (const Theadercase& c : plus3cases()) {
        // Builds the case alone into a fresh file, just to read its record.
        const std::string record = [&] {
            TSpectrumFile f;
            c.build(f);
            return f.getblockdatastring(0);
        }();
        // The data of a +3DOS file is as long as its header says.
        const int64_t length = record.size() == Tplus3headerrecord::size
                                   ? uint8_t(record[Tplus3headerrecord::lengthoffset]) |
                                         (uint8_t(record[Tplus3headerrecord::lengthoffset + 1]) << 8)
                                   : 300;
        expectreadback(c, length, plus3disk);
    }
}

// ---------------------------------------------------------------- TR-DOS

const std::vector<Theadercase>& trdcases()
{
    static const std::vector<Theadercase> cases = {
        {"program",
         [](TSpectrumFile& f) {
             // For a program the start word holds the total 100 + 20 = 120, the length word holds
             // the program's 100, and the extra word holds the line, 0 when there is none.
             return appendtrdheader(f, hk_program, {.name = "prog", .programlength = 100, .variableslength = 20});
         },
         trdprogramheader, trdrecord('B', "prog", 120, 100, 0), "prog|100|20"},
        {"program with line",
         [](TSpectrumFile& f) {
             return appendtrdheader(f, hk_programline,
                                    {.name = "go", .programlength = 300, .variableslength = 7, .line = 10});
         },
         trdprogramlineheader, trdrecord('B', "go", 307, 300, 10), "go|10|300|7"},
        {"number array",
         [](TSpectrumFile& f) {
             // An array has start 0, its length in the length word and its letter in the high byte
             // of the extra word.
             return appendtrdheader(f, hk_numarray, {.name = "nums", .variable = "z", .length = 65});
         },
         trdnumheader, trdrecord('D', "nums", 0, 65, 0x9A00), "nums|z()|65"},
        {"character array",
         [](TSpectrumFile& f) {
             return appendtrdheader(f, hk_chararray, {.name = "chars", .variable = "a", .length = 9});
         },
         trdalphaheader, trdrecord('D', "chars", 0, 9, 0xC100), "chars|a$()|9"},
        {"bytes",
         [](TSpectrumFile& f) {
             // Bytes and screens use the letter C, with the start address in the start word.
             return appendtrdheader(f, hk_bytes, {.name = "code", .start = 40000, .length = 1234});
         },
         trdbyteheader, trdrecord('C', "code", 40000, 1234, 0), "code|40000|1234"},
        {"screen", [](TSpectrumFile& f) { return appendtrdheader(f, hk_screen, {.name = "picture"}); },
         trdscreensheader, trdrecord('C', "picture", 16384, 6912, 0), "picture"},
        {"custom of a capital letter",
         [](TSpectrumFile& f) {
             // A custom type is stored as its letter; param1 goes to the start word and param2 to
             // the extra word, and a capital letter shows in quotes.
             return appendtrdheader(f, hk_custom,
                                    {.name = "odd", .length = 5, .headertype = 'X', .param1 = 6, .param2 = 7});
         },
         trdcustomheader, trdrecord('X', "odd", 6, 5, 7), "odd|\"X\"|5|6|7"},
        {"custom of a small letter, parameter 2 of -1",
         [](TSpectrumFile& f) {
             // A small letter shows as its character code, #98, and a param2 of -1 stores 0 and
             // shows as "none".
             return appendtrdheader(f, hk_custom,
                                    {.name = "odd", .length = 5, .headertype = 'b', .param1 = 6, .param2 = -1});
         },
         trdcustomheader, trdrecord('b', "odd", 6, 5, 0), "odd|#98|5|6|none"},
        {"print file",
         [](TSpectrumFile& f) { return appendtrdheader(f, hk_print, {.name = "text", .length = 1000, .extent = 3}); },
         trdprintheader, padded("text", 8) + "#" + "\x03 " + word(1000) + word(0), "text|3|1000"},
        {"connected print file",
         [](TSpectrumFile& f) {
             // Length 70000 is stored as a low word 4464 and a high word 1, with a zero word where
             // a plain print file keeps its extent byte 3 and a space; the description shows
             // "Connected" rather than an extent.
             return appendtrdheader(f, hk_print, {.name = "text", .length = 70000, .extent = 300});
         },
         trdprintheader, padded("text", 8) + "#" + word(0) + word(4464) + word(1), "text|Connected|70000"},
        {"a name of 12 characters is cut to 8",
         [](TSpectrumFile& f) {
             // The TR-DOS name field holds 8 characters, so the name loses its last four.
             return appendtrdheader(f, hk_bytes, {.name = "abcdefghijkl", .start = 1, .length = 2});
         },
         trdbyteheader, trdrecord('C', "abcdefgh", 1, 2, 0), "abcdefgh|1|2"},
    };
    return cases;
}

TEST(TrdosHeaderBuilders, RecordsAndDescriptionsFollowTheLayout)
{
    expectheaders(trdcases());
}

// A Hobeta file of one TR-DOS file, written from the layout: the record's
// first 13 bytes, a zero, the sector count and the checksum of those 15
// bytes, then the sectors; "B" and "D" data end with 80h AAh and the word.
std::string hobetafile(const std::string& record, const std::string& data)
{
    // For "B" and "D" files the data is followed by 80h AAh and the record's bytes 13 and 14; a
    // 120-byte program becomes 124 bytes, which round up to one 256-byte sector.
    std::string body = data;
    if (record[8] == 'B' || record[8] == 'D')
        body += std::string("\x80\xAA", 2) + record.substr(13, 2);
    const size_t sectors = (body.size() + 255) / 256;
    body.resize(sectors * 256, '\0');
    // The 15 bytes the checksum covers: the record's first 13 bytes, a zero and the sector count.
    std::string header = record.substr(0, 13) + '\0' + char(sectors);
    return header + word(hobetachecksum(header, 15)) + body;
}

// Each TR-DOS case is wrapped in a Hobeta file built from the layout and read back, where it must
// give the same block type, bytes and values.
TEST(TrdosHeaderBuilders, ReadBackThroughHobetaFilesWithTheSameFields)
{
    for (const Theadercase& c : trdcases()) {
        // A file's catalogue entry holds no more than 13 bytes: the extra word
        // of a connected print file or a custom type is not in it.
        if (c.type == trdcustomheader || c.shown.find("Connected") != std::string::npos)
            continue;
        SCOPED_TRACE(c.what);
        TSpectrumFile built;
        ASSERT_TRUE(c.build(built));
        const std::string record = built.getblockdatastring(0);
        // A "B" file's data length is the total in bytes 9-10 (120 for the program case); every
        // other kind's data length is in bytes 11-12.
        const int64_t datalength = record[8] == 'B' ? uint8_t(record[9]) | (uint8_t(record[10]) << 8)
                                                    : uint8_t(record[11]) | (uint8_t(record[12]) << 8);
        TMemoryStream stream(hobetafile(record, std::string(size_t(datalength), 'd')));
        TSpectrumFile back;
        ASSERT_EQ(readhobetafile(false, "$C", back, stream, "", int64_t(stream.size()), false), dr_ok);
        ASSERT_GE(back.getblockcount(), 1);
        EXPECT_EQ(back.getblocktype(0), c.type);
        // The whole 15-byte record must come back, including the two bytes after the 13 that the
        // Hobeta header copies.
        EXPECT_EQ(back.getblockdatastring(0), record);
        EXPECT_EQ(shownvalues(back, 0), c.shown);
    }
}

// ---------------------------------------------------------------- M.G.T.

// The 59-byte record: name, file type, flags, entry bytes 210..255.
std::string mgtrecord(int filetype, std::string_view name, std::string typedata, bool protect = false,
                      bool hide = false)
{
    // The 13-byte start: a 10-character name, the file type byte, then the protect and hide flags,
    // each 0 or 1; the 46 bytes of type data follow, making 59 in all.
    std::string record = padded(name, 10) + char(filetype) + char(protect ? 1 : 0) + char(hide ? 1 : 0);
    typedata.resize(46, '\0');
    return record + typedata;
}

// Entry bytes 210..219: 210, then type, length, start, parameter, autostart.
std::string mgtheader(int type, int64_t length, int64_t start, int64_t param, int64_t autostart)
{
    // Ten bytes: a zero, the header type, then the length, start, parameter and autostart words.
    return std::string(1, '\0') + char(type) + word(length) + word(start) + word(param) + word(autostart);
}

const std::vector<Theadercase>& mgtcases()
{
    static const std::vector<Theadercase> cases = {
        {"program",
         [](TSpectrumFile& f) {
             // A program without a line stores 65535 as its autostart; the address goes in the
             // start word and is shown last.
             return appendmgtheader(f, hk_program,
                                    {.name = "prog",
                                     .programlength = 100,
                                     .variableslength = 20,
                                     .address = 23755,
                                     .attributes = "..",
                                     .path = ""});
         },
         mgtprogramheader, mgtrecord(1, "prog", mgtheader(0, 120, 23755, 100, 65535)), "prog|100|20|..|23755"},
        {"program with line and a path shown in front",
         [](TSpectrumFile& f) {
             return appendmgtheader(f, hk_programline,
                                    {.name = "go",
                                     .programlength = 300,
                                     .variableslength = 7,
                                     .line = 10,
                                     .address = 0,
                                     .attributes = "R",
                                     .path = "games"});
         },
         mgtprogramlineheader, mgtrecord(1, "go", mgtheader(0, 307, 0, 300, 10), true), "games/go|10|300|7|R|0"},
        {"number array",
         [](TSpectrumFile& f) {
             // The M.G.T. file type is one more than the header type here (2 and 1); the parameter
             // word holds FF83h for the letter c.
             return appendmgtheader(
                 f, hk_numarray,
                 {.name = "nums", .variable = "c", .length = 15, .address = 0, .attributes = "..", .path = ""});
         },
         mgtnumheader, mgtrecord(2, "nums", mgtheader(1, 15, 0, 0xFF83, 65535)), "nums|c()|15|..|0"},
        {"character array",
         [](TSpectrumFile& f) {
             // ".H" sets only the hide flag; the character array c gives FFC3h.
             return appendmgtheader(
                 f, hk_chararray,
                 {.name = "chars", .variable = "c", .length = 15, .address = 0, .attributes = ".H", .path = ""});
         },
         mgtalphaheader, mgtrecord(3, "chars", mgtheader(2, 15, 0, 0xFFC3, 65535), false, true), "chars|c$()|15|.H|0"},
        {"bytes without autostart: four values",
         [](TSpectrumFile& f) {
             // An autostart of 0 keeps the plain bytes kind, shown with four values.
             return appendmgtheader(
                 f, hk_bytes,
                 {.name = "code", .start = 40000, .length = 1234, .autostart = 0, .attributes = "..", .path = ""});
         },
         mgtbyteheader, mgtrecord(4, "code", mgtheader(3, 1234, 40000, 32768, 0)), "code|40000|1234|.."},
        {"bytes with autostart: five values",
         [](TSpectrumFile& f) {
             // A non-zero autostart chooses the autostart kind, whose description adds the address
             // as a fifth value.
             return appendmgtheader(
                 f, hk_bytes,
                 {.name = "code", .start = 40000, .length = 1234, .autostart = 32768, .attributes = "..", .path = ""});
         },
         mgtbyteautostartheader, mgtrecord(4, "code", mgtheader(3, 1234, 40000, 32768, 32768)),
         "code|40000|1234|..|32768"},
        {"screen",
         [](TSpectrumFile& f) {
             return appendmgtheader(f, hk_screen, {.name = "pic", .autostart = 0, .attributes = "..", .path = ""});
         },
         mgtscreensheader, mgtrecord(7, "pic", mgtheader(3, 6912, 16384, 32768, 0)), "pic|.."},
        {"screen with autostart",
         [](TSpectrumFile& f) {
             return appendmgtheader(f, hk_screen, {.name = "pic", .autostart = 100, .attributes = "..", .path = ""});
         },
         mgtscreensautostartheader, mgtrecord(7, "pic", mgtheader(3, 6912, 16384, 32768, 100)), "pic|..|100"},
        {"custom",
         [](TSpectrumFile& f) {
             // The M.G.T. file type comes from mgtfiletype rather than from the kind, and param1,
             // param2 and param3 fill the start, parameter and autostart words.
             return appendmgtheader(f, hk_custom,
                                    {.name = "odd",
                                     .length = 4,
                                     .headertype = 5,
                                     .param1 = 3,
                                     .param2 = 2,
                                     .param3 = 1,
                                     .mgtfiletype = 8,
                                     .attributes = "..",
                                     .path = ""});
         },
         mgtcustomheader, mgtrecord(8, "odd", mgtheader(5, 4, 3, 2, 1)), "odd|Special file|5|4|3|2|1|.."},
        {"opentype",
         [](TSpectrumFile& f) {
             // Entry byte 210 holds bits 16-23 of the length, here 3, and bytes 212-213 hold the
             // low word of 200000.
             return appendmgtfileheader(f, mfk_opentype,
                                        {.name = "big", .length = 200000, .attributes = "..", .path = ""});
         },
         mgtopentypeheader, mgtrecord(10, "big", std::string(1, '\x03') + '\x09' + word(200000 & 0xFFFF)),
         "big|200000|.."},
        {"execute",
         [](TSpectrumFile& f) {
             // An execute file carries no type data at all.
             return appendmgtfileheader(f, mfk_execute, {.name = "run", .attributes = "..", .path = ""});
         },
         mgtexecuteheader, mgtrecord(11, "run", ""), "run|.."},
        {"subdirectory",
         [](TSpectrumFile& f) {
             // The length 12 lands in the fourth byte of the type data.
             return appendmgtfileheader(f, mfk_subdirectory,
                                        {.name = "dir", .length = 12, .attributes = "..", .path = ""});
         },
         mgtunidossubdir, mgtrecord(12, "dir", std::string(3, '\0') + '\x0C'), "dir|12|.."},
        {"create",
         [](TSpectrumFile& f) {
             // A create file stores its length 5000 as the word at the third and fourth bytes of
             // the type data.
             return appendmgtfileheader(f, mfk_create, {.name = "new", .length = 5000, .attributes = "..", .path = ""});
         },
         mgtcreateheader, mgtrecord(13, "new", std::string(2, '\0') + word(5000)), "new|5000|.."},
        {"a name of 12 characters is cut to 10, lower-case r and h set no flag",
         [](TSpectrumFile& f) {
             // Lower-case r and h set no flags; the built block still shows "rh", but the image
             // shows "..".
             return appendmgtfileheader(f, mfk_execute, {.name = "abcdefghijkl", .attributes = "rh", .path = ""});
         },
         mgtexecuteheader, mgtrecord(11, "abcdefghij", ""), "abcdefghij|rh", "abcdefghij|.."},
        {"capital R and H set both flags",
         [](TSpectrumFile& f) {
             return appendmgtfileheader(f, mfk_execute, {.name = "x", .attributes = "RH", .path = ""});
         },
         mgtexecuteheader, mgtrecord(11, "x", "", true, true), "x|RH"},
    };
    return cases;
}

TEST(MgtHeaderBuilders, RecordsAndDescriptionsFollowTheLayout)
{
    expectheaders(mgtcases());
}

constexpr int64_t mgtexecutelength = 510;

TEST(MgtHeaderBuilders, ReadBackThroughMgtAndImgImagesWithTheSameFields)
{
    // Runs every case once for each of two disk formats, with the same number handed to format,
    // write and read.
    for (const int format : {1, 2}) {
        const Tdiskroundtrip mgtdisk{
            [format](TSpectrumFile& f) { ASSERT_TRUE(f.appendmgtformat(format)); },
            [format](const TSpectrumFile& f, TMemoryStream& s, bool& skipped) {
                return writemgtimage(format == 2, f, s, skipped, false, nullptr);
            },
            [format](TSpectrumFile& f, TMemoryStream& s) {
                return readmgtimage(format, f, s, "", int64_t(s.size()), false, nullptr);
            }};
        for (const Theadercase& c : mgtcases()) {
            // A path names a subdirectory the disk would need first.
            if (c.shown.find('/') != std::string::npos)
                continue;
            const std::string record = [&] {
                TSpectrumFile f;
                c.build(f);
                return f.getblockdatastring(0);
            }();
            // The data is as long as the file header says, an OPENTYPE file's
            // with the bits 16-23 of entry byte 210.
            const size_t at = Tmgtheaderrecord::lengthoffset;
            // For the opentype case the low word 3392 joins the high byte 3 as 3 << 16 | 3392 =
            // 200000.
            int64_t length = uint8_t(record[at]) | (uint8_t(record[at + 1]) << 8);
            if (c.type == mgtopentypeheader)
                length |= int64_t(uint8_t(record[Tmgtheaderrecord::lengthhighoffset])) << 16;
            // An executable file is one sector less its link.
            if (c.type == mgtexecuteheader)
                length = mgtexecutelength;
            // A subdirectory's data is not compared at all, and a custom file's data only as a
            // prefix of what comes back.
            const Tdataback back = c.type == mgtunidossubdir   ? db_rebuilt
                                   : c.type == mgtcustomheader ? db_sectors
                                                               : db_same;
            expectreadback(c, length, mgtdisk, back);
        }
    }
}

TEST(MgtHeaderBuilders, SnapshotHeadersHoldTheRegistersAndGoWhereTheyAreAsked)
{
    Tsnapshotregisters r;
    r.iy = 0x5C3A;
    r.ix = 0x1234;
    r.de_ = 0x2345;
    r.bc_ = 0x3456;
    r.hl_ = 0x4567;
    r.a_ = 0x56;
    r.f_ = 0x78;
    r.de = 0x6789;
    r.bc = 0x789A;
    r.hl = 0x89AB;
    r.i = 0x3F;
    r.sp = 0xFF4A;
    TSpectrumFile file;
    ASSERT_TRUE(appendmgtfileheader(file, mfk_execute, {.name = "first", .attributes = "", .path = ""}));
    // Index 0 puts the 128K snapshot header in front of the execute header already there, and -1
    // appends the 48K one at the end, as the block types below check.
    ASSERT_TRUE(appendmgtsnapshotheader(file, true, {.name = "snap"}, r, 0));
    ASSERT_TRUE(appendmgtsnapshotheader(file, false, {.name = "last"}, r, -1));
    EXPECT_EQ(file.getblocktype(0), mgt128ksnapshotheader);
    EXPECT_EQ(file.getblocktype(1), mgtexecuteheader);
    EXPECT_EQ(file.getblocktype(2), mgt48ksnapshotheader);
    const std::string registers = word(0x5C3A) + word(0x1234) + word(0x2345) + word(0x3456) + word(0x4567) +
                                  word(0x5678) + word(0x6789) + word(0x789A) + word(0x89AB) + '\0' + '\x3F' +
                                  word(0xFF4A);
    // The snapshot record is file type 9 with ten zero bytes of type data before the registers.
    EXPECT_EQ(file.getblockdatastring(0), mgtrecord(9, "snap", std::string(10, '\0') + registers));
    EXPECT_EQ(shownvalues(file, 0), "snap|");
}

}  // namespace

namespace {

// The block type each system builds for each kind; noblock where the system
// lacks the kind. The M.G.T. bytes and screens turn into their autostart
// kinds with an autostart address.
struct Tsystemkinds {
    // The types array is indexed by header kind in enum order; noblock marks a kind the system
    // must refuse.
    const char* system;
    std::function<bool(TSpectrumFile&, Theaderkind, const Theadervalues&)> build;
    std::array<int, headerkindcount> types;
};

const std::vector<Tsystemkinds>& systemkinds()
{
    // The tape builder needs a pause argument, so it is wrapped to pass -1; the other systems'
    // builders take the kind and values directly.
    static const std::vector<Tsystemkinds> rows = {
        {"tape",
         [](TSpectrumFile& f, Theaderkind k, const Theadervalues& v) { return appendtapeheader(f, k, v, -1); },
         {tapeprogramheader, tapeprogramlineheader, tapenumheader, tapealphaheader, tapebyteheader,
          tapescreensheader, tapecustomheader, tapebrokenheader, noblock, noblock}},
        {"+3DOS", appenddskheader,
         {dskprogramheader, dskprogramlineheader, dsknumheader, dskalphaheader, dskbyteheader, dskscreensheader,
          dskcustomheader, dskbrokenheader, dskheaderless, noblock}},
        {"TR-DOS", appendtrdheader,
         {trdprogramheader, trdprogramlineheader, trdnumheader, trdalphaheader, trdbyteheader, trdscreensheader,
          trdcustomheader, noblock, noblock, trdprintheader}},
        {"M.G.T.", appendmgtheader,
         {mgtprogramheader, mgtprogramlineheader, mgtnumheader, mgtalphaheader, mgtbyteheader, mgtscreensheader,
          mgtcustomheader, noblock, noblock, noblock}},
    };
    return rows;
}

}  // namespace

// Every kind a system has is built as the block type of its row and
// described with as many values as that type has fields; a kind the system
// lacks, and a kind beyond the last, append nothing.
TEST(HeaderTables, EachSystemBuildsTheKindsItHasAndRefusesTheOthers)
{
    // One set of values serves every kind, with enough fields for arrays, print files and
    // attributes.
    const Theadervalues values{.name = "kinds", .variable = "k", .length = 10, .extent = 1, .attributes = "R"};
    for (const Tsystemkinds& row : systemkinds()) {
        // The loop runs to headerkindcount itself, one past the last kind, which every system must
        // refuse.
        for (int k = 0; k <= headerkindcount; ++k) {
            SCOPED_TRACE(std::string(row.system) + " kind " + std::to_string(k));
            TSpectrumFile file;
            const int expected = k < headerkindcount ? row.types[size_t(k)] : noblock;
            // The builder's result must be true exactly when the row names a block type for this
            // kind.
            EXPECT_EQ(row.build(file, Theaderkind(k), values), expected != noblock);
            if (expected == noblock) {
                EXPECT_EQ(file.getblockcount(), 0);
                continue;
            }
            ASSERT_EQ(file.getblockcount(), 1);
            EXPECT_EQ(file.getblocktype(0), expected);
            std::string params;
            ASSERT_TRUE(file.getparams(0, params));
            const Tblockfieldrow* fields = blockfieldsof(expected);
            ASSERT_NE(fields, nullptr);
            // The description must hold one value for each field the block type lists, split on
            // the template separator.
            EXPECT_EQ(splitstrings(params, templatevalueseparator).size(), fields->fields.size()) << params;
        }
    }
}

// An autostart address makes the M.G.T. bytes and screens their autostart
// kinds, with the address shown last.
TEST(HeaderTables, AnMgtAutostartAddressMakesTheAutostartKind)
{
    TSpectrumFile file;
    // With an autostart of 32770 a bytes header becomes the autostart kind; the same call without
    // one, two lines down, gives the plain kind.
    ASSERT_TRUE(appendmgtheader(file, hk_bytes, {.name = "code", .start = 32768, .length = 5, .autostart = 32770}));
    ASSERT_TRUE(appendmgtheader(file, hk_screen, {.name = "pic", .autostart = 1}));
    ASSERT_TRUE(appendmgtheader(file, hk_bytes, {.name = "data", .start = 32768, .length = 5}));
    EXPECT_EQ(file.getblocktype(0), mgtbyteautostartheader);
    EXPECT_EQ(file.getblocktype(1), mgtscreensautostartheader);
    EXPECT_EQ(file.getblocktype(2), mgtbyteheader);
    std::string params;
    ASSERT_TRUE(file.getparams(0, params));
    // The autostart is shown under its own field and stored at the record's autostart offset as a
    // little-endian word.
    EXPECT_EQ(getfield(params, bhf_autostart, templatevalueseparator), "32770");
    const std::string& record = *file.getblockdata(0);
    EXPECT_EQ(record.substr(Tmgtheaderrecord::autostartoffset, 2), word(32770));
}
