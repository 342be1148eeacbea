// TAP files and the tape-block core: whole files built here byte by byte,
// header decoding by table, the writer against hand-written bytes, and files
// made by independent tools (pasmo, zmakebas).
#include "formats/tape/tapfile.h"

#include "common/memorystream.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"
#include "support/testsupport.h"
#include "tapetesting.h"

#include <gtest/gtest.h>

namespace {

// Splits v into two bytes, low byte first, the order every TAP length and header field uses; for
// example 6912 (0x1B00) gives "\x00\x1B".
std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// One TAP block: length, flag, data, parity (the given parity or the right one).
std::string tapblock(uint8_t flag, const std::string& data, int parity = -1)
{
    // The parity is the XOR of the flag and every data byte, so the flag counts in it. For
    // example, flag 0x42 with "xyz" gives 0x42^0x78^0x79^0x7A = 0x39. A parity of 0 or more
    // replaces the computed one, which lets cases build blocks whose parity is wrong on purpose.
    uint8_t p = flag;
    for (char c : data)
        p ^= uint8_t(c);
    // The length field counts the flag and the parity as well as the data, so a 17-byte header
    // gives 19.
    std::string block = le16(unsigned(data.size() + 2));
    block += char(flag);
    block += data;
    // Only the low byte of an explicit parity reaches the file, because of the char conversion.
    block += char(parity < 0 ? p : parity);
    return block;
}

// Builds the 17 bytes of a standard header: the type, a 10-character name, then the length and two
// parameters, each 16 bits low byte first.
std::string header(uint8_t type, const std::string& name, unsigned length, unsigned p1, unsigned p2)
{
    std::string h(1, char(type));
    std::string n = name;
    // resize pads a short name with blanks and cuts a longer one to 10 characters, so the header
    // is always 17 bytes.
    n.resize(10, ' ');
    return h + n + le16(length) + le16(p1) + le16(p2);
}

// Deterministic filler: byte i is (i*7 + seed) mod 256. Seed 1 starts 1, 8, 15, so blocks made
// with different seeds can be told apart in the checks.
std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + size_t(seed)) & 0xFF);
    return s;
}

// A file read by load together with its result code; the code stays -1 until load has run.
struct Tloaded {
    TSpectrumFile file;
    int code = -1;
};

// Reads the whole string as one TAP file and passes its byte count as the size to read. The fifth
// argument is false here; the truncation test passes true and expects a message.
void load(Tloaded& l, const std::string& bytes)
{
    TMemoryStream stream(bytes);
    l.code = readtapfile(l.file, stream, "", int64_t(bytes.size()), false, nullptr);
}

// Writes every record into a fresh stream and returns the bytes. The result code and the flag for
// records that could not be carried come back through the references.
std::string writeback(const TSpectrumFile& file, bool& skipped, int& code)
{
    TMemoryStream out;
    code = writetapfile(file, out, skipped, nullptr);
    return out.bytes();
}

// The record's parameters as one string, in the form that values builds.
std::string params(const TSpectrumFile& file, int index)
{
    std::string p;
    file.getparams(index, p);
    return p;
}

// Joins the parameters with '\x01' between them and none at the end, so one value has no separator
// and an empty list gives "".
std::string values(std::initializer_list<std::string> list)
{
    std::string s;
    for (const std::string& v : list) {
        if (!s.empty())
            s += '\x01';
        s += v;
    }
    return s;
}

}  // namespace

// The first two records are file information, and each of the six tape blocks adds one, which
// gives the count of 8 checked below.
TEST(TapFile, ProgramScreenAndCodeReadIntoTheirRecordsAndWriteBackByteIdentical)
{
    const std::string program = pattern(120, 1);
    const std::string screen = pattern(6912, 2);
    const std::string code = pattern(300, 3);
    const std::string bytes =
        tapblock(0, header(0, "loader", 120, 10, 100)) + tapblock(255, program) +
        tapblock(0, header(3, "screen", 6912, 16384, 32768)) + tapblock(255, screen) +
        tapblock(0, header(3, "code", 300, 32768, 32768)) + tapblock(255, code);
    Tloaded l;
    load(l, bytes);
    // ASSERT rather than EXPECT, so that the indexed reads that follow never touch records that
    // are missing.
    ASSERT_EQ(l.code, tap_ok);
    ASSERT_EQ(l.file.getblockcount(), 8);
    const int types[] = {commonfiletypeinfo, commonfileinfo, tapeprogramlineheader, standardblock,
                         tapescreensheader, standardblock, tapebyteheader, standardblock};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(l.file.getblocktype(i), types[i]) << i;
    EXPECT_EQ(params(l.file, 2), values({"loader", "10", "100", "20"}));
    // A header of 6912 bytes at 16384 is read as a screen, so only its name is kept as a
    // parameter.
    EXPECT_EQ(params(l.file, 4), values({"screen"}));
    // Start first, then length, although the header stores the length before the start.
    EXPECT_EQ(params(l.file, 6), values({"code", "32768", "300"}));
    EXPECT_EQ(l.file.getblockname(6), "BYTES \"code\" CODE 32768,300");
    EXPECT_EQ(l.file.getblockdatastring(3), program);
    EXPECT_EQ(l.file.getblockdatastring(7), code);
    // Every tape block is a group of its own; the file information is one group.
    EXPECT_EQ(l.file.getblocknumber(0), l.file.getblocknumber(1));
    // Consecutive tape blocks take consecutive numbers, while both file-information records share
    // one.
    EXPECT_EQ(l.file.getblocknumber(3), l.file.getblocknumber(2) + 1);

    // skipped starts true so that the later EXPECT_FALSE shows the writer clears it rather than
    // leaving it unset.
    bool skipped = true;
    int wcode;
    EXPECT_EQ(writeback(l.file, skipped, wcode), bytes);
    EXPECT_EQ(wcode, tap_ok);
    EXPECT_FALSE(skipped);
}

// Each block is read on its own, giving the two file-information records plus one, so the decoded
// record is always index 2.
TEST(TapFile, BlocksDecodeByTable)
{
    struct Tcase {
        const char* what;
        std::string block;
        int type;
        std::string params;
    };
    // In these cases, one byte beyond 6912 turns a screen into code, and an autostart of 32768
    // means none. The parity 0x5A is kept and listed as 90, and flag 0x42 is listed as 66. Flag 0
    // with 18 data bytes is no header, and length fields of 0 or 1 give fragments with no
    // parameters.
    const Tcase cases[] = {
        {"screen at 16384 of 6912", tapblock(0, header(3, "s", 6912, 16384, 0)), tapescreensheader,
         values({"s"})},
        {"one byte more is code", tapblock(0, header(3, "s", 6913, 16384, 0)), tapebyteheader,
         values({"s", "16384", "6913"})},
        {"no autostart at 32768", tapblock(0, header(0, "p", 50, 32768, 40)), tapeprogramheader,
         values({"p", "40", "10"})},
        {"autostart line 10", tapblock(0, header(0, "p", 50, 10, 40)), tapeprogramlineheader,
         values({"p", "10", "40", "10"})},
        {"program length above the total gives no variables",
         tapblock(0, header(0, "p", 30, 32768, 40)), tapeprogramheader, values({"p", "40", "0"})},
        {"number array a()", tapblock(0, header(1, "n", 11, 0x8100, 0)), tapenumheader,
         values({"n", "a()", "11"})},
        {"character array z$()", tapblock(0, header(2, "c", 5, 0xDA00, 0)), tapealphaheader,
         values({"c", "z$()", "5"})},
        {"custom header type", tapblock(0, header(7, "x", 1, 2, 3)), tapecustomheader,
         values({"x", "7", "1", "2", "3"})},
        {"bad parity keeps the stored parity", tapblock(0, header(3, "b", 10, 1, 2), 0x5A),
         tapebrokenheader, values({"b", "3", "10", "1", "2", "90"})},
        {"flag 0 with 18 bytes is custom data", tapblock(0, std::string(18, 'a')), customblock,
         values({"0"})},
        {"other flag", tapblock(0x42, "xyz"), customblock, values({"66"})},
        {"other flag, bad parity", tapblock(0x42, "xyz", 1), brokencustomblock,
         values({"66", "1"})},
        {"data with bad parity", tapblock(255, "abc", 7), brokenblock, values({"7"})},
        {"length field 1", le16(1) + "Q", fragmentblock, ""},
        {"length field 0", le16(0), fragmentblock, ""},
        {"control characters and trailing blanks in a name",
         tapblock(0, header(3, std::string("a\tb\x01  ", 6), 1, 2, 3)), tapebyteheader,
         values({"a?b", "2", "1"})},
    };
    for (const Tcase& c : cases) {
        Tloaded l;
        load(l, c.block);
        // Stops the case before record 2 is indexed when the read failed or gave another count.
        ASSERT_EQ(l.code, tap_ok) << c.what;
        ASSERT_EQ(l.file.getblockcount(), 3) << c.what;
        EXPECT_EQ(l.file.getblocktype(2), c.type) << c.what;
        EXPECT_EQ(params(l.file, 2), c.params) << c.what;
        // Every one of them writes back as the same bytes.
        bool skipped;
        int code;
        // The writer has to reproduce even the broken parities and the fragments byte for byte.
        EXPECT_EQ(writeback(l.file, skipped, code), c.block) << c.what;
    }
}

// The header decoders are called directly here. Bytes that are not 17 long become a custom or
// broken custom record that keeps them.
TEST(TapFile, HeaderDecodersKeepBytesThatAreNoHeader)
{
    using Tdecoder = void (*)(TSpectrumFile&, bool, uint8_t, int32_t, std::string);
    struct Tcase {
        const char* what;
        Tdecoder decoder;
        std::string bytes;
        bool paritygood;
        int type;
        std::string params;
    };
    // Was: a decoder given anything but 17 bytes added no record at all.
    const Tcase cases[] = {
        {"program header of 10 bytes", addtapeprogramheader, std::string(10, 'p'), true,
         customblock, values({"0"})},
        {"number array of 18 bytes", addtapenumheader, std::string(18, 'n'), true, customblock,
         values({"0"})},
        {"character array of 16 bytes", addtapealphaheader, std::string(16, 'a'), false,
         brokencustomblock, values({"0", "9"})},
        {"bytes header of 1 byte", addtapebyteheader, "b", true, customblock, values({"0"})},
        {"custom header of no bytes", addtapecustomheader, "", true, customblock, values({"0"})},
        {"a real header still decodes", addtapebyteheader, header(3, "c", 5, 32768, 0), true,
         tapebyteheader, values({"c", "32768", "5"})},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        // Every decoder gets parity 9. It shows up as the second value only in the broken case,
        // after the flag 0.
        c.decoder(file, c.paritygood, 9, -1, c.bytes);
        ASSERT_EQ(file.getblockcount(), 1) << c.what;
        EXPECT_EQ(file.getblocktype(0), c.type) << c.what;
        EXPECT_EQ(params(file, 0), c.params) << c.what;
        // The bytes given to the decoder are stored unchanged, whichever record type results.
        EXPECT_EQ(file.getblockdatastring(0), c.bytes) << c.what;
    }
}

// An empty stream is not an error: the file information alone is produced.
TEST(TapFile, ShortFilesAndTruncatedBlocks)
{
    {
        Tloaded l;
        load(l, "");
        EXPECT_EQ(l.code, tap_ok);
        EXPECT_EQ(l.file.getblockcount(), 2);  // only the file information
    }
    {
        // The last block says 100 bytes follow but the file ends: the code
        // says so and the records before it stay.
        const std::string good = tapblock(255, "abc");
        Tloaded l;
        load(l, good + le16(100) + "\xFF" + "short");
        // The read reports the bad length and keeps the record of the complete block before it.
        EXPECT_EQ(l.code, tap_invalidlength);
        ASSERT_EQ(l.file.getblockcount(), 3);
        EXPECT_EQ(l.file.getblockdatastring(2), "abc");
    }
    {
        Tloaded l;
        // One byte left after a complete block cannot hold a two-byte length field.
        load(l, tapblock(255, "abc") + "\x05");  // half a length field
        EXPECT_EQ(l.code, tap_invalidlength);
        EXPECT_EQ(l.file.getblockcount(), 3);
    }
    {
        // This test reads with true in the fifth argument, and TRecordedMessages, while in scope,
        // collects the message the reader gives.
        TRecordedMessages messages;
        TSpectrumFile file;
        // The explicit length of 1 makes sure the stream holds exactly the one byte 0x09.
        TMemoryStream stream(std::string("\x09", 1));
        EXPECT_EQ(readtapfile(file, stream, "", 1, true, nullptr), tap_invalidlength);
        ASSERT_EQ(messages.sink.messages.size(), 1u);
        EXPECT_EQ(messages.sink.messages[0].text, "Invalid block length!");
    }
}

TEST(TapFile, BlockCoreWithEachLengthField)
{
    {
        TMemoryStream out;
        const std::string data = "hello";
        // The parity 0x22 is written as passed, not computed. The expected string puts the length
        // 7 (five data bytes plus flag and parity), low byte first, in the bytes before the flag
        // 0x11.
        ASSERT_EQ(writetapdata(out, 0x11, 0x22, &data, 5, 2, false), tap_ok);
        EXPECT_EQ(out.bytes(), std::string("\x07\x00\x00\x11hello\x22", 10));
        out.seek(0);
        uint8_t flag, parity;
        bool raw;
        int32_t length;
        // The block is read back with the same length-field argument it was written with, and
        // flag, parity and data return unchanged.
        Tblockdata back = readtapblock(out, 2, flag, parity, raw, length);
        EXPECT_EQ(length, 5);
        EXPECT_EQ(flag, 0x11);
        EXPECT_EQ(parity, 0x22);
        EXPECT_EQ(*back, data);
    }
    {
        TMemoryStream out;
        const std::string data = "xy";
        // With 0 no length is written, only the flag, the data and the parity.
        ASSERT_EQ(writetapdata(out, 0xFF, 0x01, &data, 2, 0, false), tap_ok);
        EXPECT_EQ(out.bytes(), std::string("\xFFxy\x01", 4));
    }
    {
        uint8_t flag, parity;
        int32_t length;
        bool raw;
        // With four bytes the first is the flag, the last is the parity and "ab" lies between. A
        // single byte has no room for both, so it comes back raw with length 1.
        Tblockdata d = splittapblock(std::string("\x00" "ab" "\x03", 4), flag, parity, length, raw);
        EXPECT_FALSE(raw);
        EXPECT_EQ(*d, "ab");
        EXPECT_EQ(parity, 3);
        d = splittapblock("z", flag, parity, length, raw);
        EXPECT_TRUE(raw);
        EXPECT_EQ(length, 1);
        EXPECT_EQ(*d, "z");
    }
    // A data record one byte too long for a two-byte length field.
    TSpectrumFile file;
    // 65534 data bytes plus flag and parity make 65536, which a 16-bit field cannot hold. 65533
    // makes 65535, and the file is 2 + 65535 = 65537 bytes.
    file.addblock(standardblock, std::string(65534, 'x'), 65534, -1, false);
    bool skipped;
    int code;
    writeback(file, skipped, code);
    EXPECT_EQ(code, tap_invalidlength);
    TSpectrumFile fits;
    fits.addblock(standardblock, std::string(65533, 'x'), 65533, -1, false);
    EXPECT_EQ(writeback(fits, skipped, code).size(), 65537u);
    EXPECT_EQ(code, tap_ok);
    // A header record whose data is not 17 bytes.
    TSpectrumFile bad;
    // A byte-header record with 16 data bytes instead of 17 is refused when written.
    bad.addblockparams(tapebyteheader, {std::string("x"), int64_t(1), int64_t(2)},
                       std::string(16, 'h'), 16, -1, false);
    writeback(bad, skipped, code);
    EXPECT_EQ(code, tap_invalidheaderlength);
    TMemoryStream out;
    // A TZX pause record has no TAP form, so the block writer rejects its type.
    EXPECT_EQ(writetapblock(out, tzxpauseblock, nullptr, 0, "", 1), tap_invalidtype);
}

TEST(TapFile, WriterJoinsSectionsAndReportsWhatItCannotCarry)
{
    // Three sections of one block go out as one flag-255 block.
    TSpectrumFile sections;
    // The records passed true are joined to the one before. All three go out as one flag-255 block
    // whose data is "ABCDE" and whose parity is computed over all of it.
    sections.addblock(screensblock, std::string("AB"), 2, -1, false);
    sections.addblock(sysvarblock, std::string("CD"), 2, -1, true);
    sections.addblock(programblock, std::string("E"), 1, -1, true);
    bool skipped;
    int code;
    EXPECT_EQ(writeback(sections, skipped, code), tapblock(255, "ABCDE"));
    EXPECT_FALSE(skipped);

    struct Tcase {
        const char* what;
        std::function<void(TSpectrumFile&)> build;
        std::string bytes;
        bool skipped;
    };
    const Tcase cases[] = {
        {"file information goes silently",
         [](TSpectrumFile& f) {
             // File information produces no bytes and does not set skipped.
             f.addfiletypeinfo(ft_tap, "", true, 0);
             f.addinfoblock(commonfiletypeinfo, {std::string("x")}, false);
         },
         "", false},
        {"a lone RAM page is reported",
         [](TSpectrumFile& f) { f.addblock(rampage0block, std::string(4, 'r'), 4, -1, false); }, "",
         true},
        // Was: a data block with a turbo addition vanished without a word.
        {"a turbo pair is written plain and reported",
         [](TSpectrumFile& f) {
             f.addblock(standardblock, std::string("ab"), 2, -1, false);
             // The timings attached to the data record are lost in TAP, so the data is written as
             // a plain block and skipped is set.
             f.addinfoblock(tzxturbodata,
                            {int64_t(1), int64_t(2), int64_t(3), int64_t(4), int64_t(5),
                             int64_t(6), int64_t(8)},
                            true);
         },
         tapblock(255, "ab"), true},
        // Was: a group of register records was dropped without the flag.
        {"a register group is reported",
         [](TSpectrumFile& f) {
             f.addemptyblock(reg1info, false);
             f.addemptyblock(pcinfo, true);
         },
         "", true},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        c.build(file);
        EXPECT_EQ(writeback(file, skipped, code), c.bytes) << c.what;
        // Records that are left out still give tap_ok; only the skipped flag tells of them.
        EXPECT_EQ(code, tap_ok) << c.what;
        EXPECT_EQ(skipped, c.skipped) << c.what;
    }
}

// ---------------------------------------------------------------- independent tools

using tapetesting::runtool;

TEST(TapFile, ReadsWhatPasmoWrites)
{
    // The check depends on an external tool and is skipped when it is missing.
    if (!toolavailable("pasmo"))
        GTEST_SKIP() << "pasmo is not installed";
    TTempFolder folder;
    // The Z80 code is ld a,2 (2 bytes), out (254),a (2 bytes) and ret (1 byte), followed by 3 defb
    // bytes: 8 bytes in all, the length expected in the header.
    ASSERT_TRUE(writewholefile(folder.file("code.asm"),
                               "        org 40000\nstart:  ld a,2\n        out (254),a\n"
                               "        ret\n        defb 1,2,3\n"));
    ASSERT_TRUE(runtool("pasmo", {"--tap", "code.asm", "code.tap"},
                        QString::fromStdString(folder.path())));
    TMemoryStream stream;
    ASSERT_TRUE(stream.loadfromfile(folder.file("code.tap")));
    TSpectrumFile file;
    ASSERT_EQ(readtapfile(file, stream, "", int64_t(stream.size()), false, nullptr), tap_ok);
    // Two file-information records, the header and the data block.
    ASSERT_EQ(file.getblockcount(), 4);
    EXPECT_EQ(file.getblocktype(2), tapebyteheader);
    std::string p;
    file.getparams(2, p);
    EXPECT_EQ(p, values({"code.tap", "40000", "8"}));  // pasmo names the block after its output file
    EXPECT_EQ(file.getblocktype(3), standardblock);
    EXPECT_EQ(file.getblockdatastring(3), std::string("\x3E\x02\xD3\xFE\xC9\x01\x02\x03", 8));
    bool skipped;
    TMemoryStream out;
    EXPECT_EQ(writetapfile(file, out, skipped, nullptr), tap_ok);
    // Writing the result back must give the tool's own bytes, parities included.
    EXPECT_EQ(out.bytes(), stream.bytes());
}

TEST(TapFile, ReadsWhatZmakebasWrites)
{
    if (!toolavailable("zmakebas"))
        GTEST_SKIP() << "zmakebas is not installed";
    TTempFolder folder;
    // -a 10 sets the autostart line and -n the name checked in the header parameters.
    ASSERT_TRUE(writewholefile(folder.file("prog.bas"), "10 PRINT \"HI\"\n20 GO TO 10\n"));
    ASSERT_TRUE(runtool("zmakebas", {"-a", "10", "-n", "hello", "-o", "prog.tap", "prog.bas"},
                        QString::fromStdString(folder.path())));
    TMemoryStream stream;
    ASSERT_TRUE(stream.loadfromfile(folder.file("prog.tap")));
    TSpectrumFile file;
    ASSERT_EQ(readtapfile(file, stream, "", int64_t(stream.size()), false, nullptr), tap_ok);
    ASSERT_EQ(file.getblockcount(), 4);
    EXPECT_EQ(file.getblocktype(2), tapeprogramlineheader);
    // The program length is taken from the data record read, so the check does not depend on how
    // the tool tokenizes the lines; the variables length is 0.
    const int32_t length = file.getblocklength(3);
    std::string p;
    file.getparams(2, p);
    EXPECT_EQ(p, values({"hello", "10", std::to_string(length), "0"}));
    EXPECT_EQ(file.getblocktype(3), standardblock);
    // The program starts with line 10 (number high byte first).
    const std::string program = file.getblockdatastring(3);
    ASSERT_GE(program.size(), 4u);
    EXPECT_EQ(program.substr(0, 2), std::string("\x00\x0A", 2));
    bool skipped;
    TMemoryStream out;
    EXPECT_EQ(writetapfile(file, out, skipped, nullptr), tap_ok);
    // The round trip must reproduce the tool's file exactly.
    EXPECT_EQ(out.bytes(), stream.bytes());
}
