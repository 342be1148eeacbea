// Microdrive cartridge images built from the sector layout (header, record
// descriptor, data, each with its checksum: support/mdrbuilder.h), read into
// the files they hold; damaged sectors, records and images answer with codes.
#include "formats/tape/mdrfile.h"

#include "common/memorystream.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "pzxtesting.h"
#include "support/mdrbuilder.h"
#include "support/testsupport.h"
#include "tapetesting.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mdrbuilder;
using namespace tapetesting;
using pzxtesting::describeall;

namespace {

// Holds what one read produces: the file the records go into, and the reader's result code, which
// stays -1 until readmdr stores it.
struct Tread {
    TSpectrumFile file;
    int code = -1;
};

// Reads the whole byte string as one cartridge image, with its full length given as the size. The
// result code goes into r.code.
void readmdr(Tread& r, const std::string& bytes)
{
    TMemoryStream stream(bytes);
    r.code = readmdrfile(r.file, stream, "", nullptr, int64_t(bytes.size()), false);
}

std::string hex(const std::string& bytes)
{
    return bytestohexstring(bytes);
}

// The prefix that each line from describeall starts with: the block type number and a colon.
// Expected lines are built as this prefix followed by the record's parameters.
std::string type(int t)
{
    return std::to_string(t) + ":";
}

// A nine-byte file header and 603 pattern bytes. Its description below reads 10, 500 and 103, and
// 103 is 603 minus 500. The header records take substr(0, 9) and the data records take the rest.
const std::string program = fileheader(0, 603, 23755, 500, 10) + pattern(603, 1);

}  // namespace

// Worked sums: two FFh bytes give 510, and 510 mod 255 is 0. Two 80h bytes give 256, which is 1.
// One FFh byte gives 255, which is 0, so a stored 255 fails.
TEST(MdrFile, ChecksumsSumModulo255)
{
    EXPECT_TRUE(mdrchecksumok("", 0));
    EXPECT_TRUE(mdrchecksumok(std::string(2, '\xFF'), 0));
    EXPECT_TRUE(mdrchecksumok("\x80\x80", 1));
    EXPECT_FALSE(mdrchecksumok(std::string(1, '\xFF'), 255));  // a stored 255 never matches
}

// An image with no files but the write-protection flag set. Block 0 is the file type record, and
// describeall lists only the label and the protection records.
TEST(MdrFile, ABlankCartridgeHoldsOnlyItsLabelAndProtection)
{
    Tread r;
    readmdr(r, image({}, true));
    EXPECT_EQ(r.code, mdr_ok);
    EXPECT_EQ(params(r.file, 0), "Microdrive files");
    EXPECT_EQ(describeall(r.file),
              (std::vector<std::string>{type(volumelabel), type(writeprotection) + "Yes"}));
}

TEST(MdrFile, FilesReadIntoHeaderAndDataRecords)
{
    const std::string screen = fileheader(3, 6912, 16384, 0) + pattern(6912, 2);
    const std::string code = fileheader(3, 700, 32768, 0) + pattern(700, 3);
    const std::string numbers = fileheader(1, 11, 0, 0x8100 | 0x01) + pattern(11, 4);
    const std::string chars = fileheader(2, 5, 0, 0xC200 | 0x03) + "hello";
    const std::string oddtype = fileheader(7, 4, 0, 0) + "odd!";
    const std::string nolines = fileheader(0, 20, 23755, 15, 32768) + pattern(20, 5);
    // A PRINT file of one record without the end-of-file bit is complete.
    std::vector<Tsector> notes = file("notes", "Dear diary", 10, true);
    notes[0].flags = 0;
    // Marking the second sector's data bad drops this whole file. This is why the read ends with
    // mdr_incomplete and no "damaged" records are listed.
    std::vector<Tsector> damaged = file("damaged", code, 70);
    damaged[1].baddata = true;
    // A second copy of a record: the first in the image is taken.
    const std::vector<Tsector> copy = file("notes", "a second copy", 100, true);
    const std::string bytes = image(join({
        notes,
        file("run", program, 20),
        file("screen", screen, 30),
        file("code", code, 50),
        file("nums", numbers, 60),
        file("chars", chars, 61),
        damaged,
        file("odd", oddtype, 80),
        file("plain", nolines, 90),
        copy,
    }));
    Tread r;
    readmdr(r, bytes);
    EXPECT_EQ(r.code, mdr_incomplete);  // the damaged file is left out
    // Each file gives a header record of its first nine bytes and a standard block of the rest.
    // The PRINT file and the type 7 file give no header record, and the second copy of "notes" is
    // not listed.
    EXPECT_EQ(describeall(r.file),
              (std::vector<std::string>{
                  type(volumelabel) + "Cartridge",
                  type(writeprotection) + "No",
                  type(mdrprintheader) + "notes     ",
                  type(standardblock) + "=" + hex("Dear diary"),
                  type(mdrprogramlineheader) + "run|10|500|103=" + hex(program.substr(0, 9)),
                  type(standardblock) + "=" + hex(program.substr(9)),
                  type(mdrscreensheader) + "screen=" + hex(screen.substr(0, 9)),
                  type(standardblock) + "=" + hex(screen.substr(9)),
                  type(mdrbyteheader) + "code|32768|700=" + hex(code.substr(0, 9)),
                  type(standardblock) + "=" + hex(code.substr(9)),
                  type(mdrnumheader) + "nums|a()|11=" + hex(numbers.substr(0, 9)),
                  type(standardblock) + "=" + hex(numbers.substr(9)),
                  type(mdralphaheader) + "chars|c$()|5=" + hex(chars.substr(0, 9)),
                  type(standardblock) + "=" + hex("hello"),
                  type(standardblock) + "=" + hex("odd!"),  // type 7: no header record
                  type(mdrprogramheader) + "plain|15|5=" + hex(nolines.substr(0, 9)),
                  type(standardblock) + "=" + hex(nolines.substr(9)),
              }));
    // Index 5 past firstblock, counted in the list above, is the data record of "run": the label,
    // the protection flag, the two "notes" records and the header of "run" come before it. It
    // holds 603 bytes, the file less its nine-byte header.
    EXPECT_EQ(r.file.getblocklength(5 + pzxtesting::firstblock), 603);
}

TEST(MdrFile, DamagedCartridgesAnswerWithCodes)
{
    // Works on a copy of the sectors, so each case starts again from the whole "run" file.
    auto with = [](std::vector<Tsector> sectors, const std::function<void(std::vector<Tsector>&)>& change) {
        change(sectors);
        return image(sectors);
    };
    const std::vector<Tsector> run = file("run", program, 20);
    struct Tcase {
        const char* name;
        std::string bytes;
        int code;
        std::vector<std::string> files;  // the data records, by their first bytes
    };
    // The data record of "run": the program bytes after its nine-byte header.
    const std::string body = hex(program.substr(9));
    // Each case lists only the data records it expects. A damaged sector, record or end-of-file
    // flag leaves the file out and returns mdr_incomplete.
    const Tcase cases[] = {
        {"a whole file", image(run), mdr_ok, {type(standardblock) + "=" + body}},
        {"an image shorter than one sector", image(run).substr(0, mdrsectorsize - 1), mdr_endoffile, {}},
        {"a bad header checksum", with(run, [](auto& s) { s[1].badheader = true; }), mdr_incomplete, {}},
        {"a bad record checksum", with(run, [](auto& s) { s[0].badrecord = true; }), mdr_incomplete, {}},
        {"a bad data checksum", with(run, [](auto& s) { s[1].baddata = true; }), mdr_incomplete, {}},
        {"an end-of-file record that is not the last",
         with(run, [](auto& s) { s[0].flags |= eofbit; s[1].flags &= uint8_t(~eofbit); }), mdr_incomplete, {}},
        {"a first record shorter than the file header",
         with(run, [](auto& s) { s[0].data.resize(8); s[1].flags = notprint | eofbit; s.resize(1); s[0].flags = notprint | eofbit; }),
         mdr_incomplete, {}},
        {"a record of length 0 is no record", with(run, [](auto& s) { s[1].length = 0; }), mdr_incomplete, {}},
        // Was read past its sector: a record that claims more than 512 bytes
        // is cut to them and its file marked.
        {"a record claiming 600 bytes",
         with(run, [](auto& s) { s[0].length = 600; }), mdr_recordcut,
         {type(brokenblock) + std::to_string(uint8_t(~(0xFF ^ calcparity(program.substr(9))))) + "=" + body}},
    };
    // Header records are filtered out, so that each case compares only the standard and broken
    // blocks that the read produced.
    for (const Tcase& c : cases) {
        Tread r;
        readmdr(r, c.bytes);
        EXPECT_EQ(r.code, c.code) << c.name;
        std::vector<std::string> files;
        // rfind with position 0 is a starts-with test on the type prefix.
        for (const std::string& line : describeall(r.file))
            if (line.rfind(type(standardblock), 0) == 0 || line.rfind(type(brokenblock), 0) == 0)
                files.push_back(line);
        EXPECT_EQ(files, c.files) << c.name;
    }
}

TEST(MdrFile, AFileOfMoreThan65535BytesIsLeftOut)
{
    // Nine header bytes plus 65535 - 9 + 512 data bytes make 66047 bytes, more than 65535, even
    // though the header gives 65535 as the length.
    const std::string big = fileheader(3, 65535, 0, 0) + std::string(65535 - 9 + 512, 'x');
    Tread r;
    readmdr(r, image(file("big", big, 1)));
    EXPECT_EQ(r.code, mdr_incomplete);
    // Only the records before firstblock, the label and the protection flag are left.
    EXPECT_EQ(r.file.getblockcount(), pzxtesting::firstblock + 2);
}

TEST(MdrFile, TheLoadDispatchReadsOnlyACartridgeOfItsSize)
{
    // A write-protected image holding only "run". It is loaded through the general dispatch, which
    // picks the MDR reader from the extension.
    const std::string bytes = image(file("run", program, 20), true);
    TSpectrumFile file;
    TMemoryStream stream(bytes);
    EXPECT_EQ(file.loadfromstream(stream, "tape.MDR", int32_t(bytes.size()), 0, nullptr, false, true,
                                  false, nullptr),
              ft_mdr);
    EXPECT_EQ(file.getblockcount(), 6);
    // A damaged cartridge still loads what it can, and says so when asked.
    TRecordedMessages recorded;
    std::string damaged = bytes;
    damaged[size_t(19) * mdrsectorsize + 1] ^= 1;  // the first record's sector number: its header checksum fails
    TSpectrumFile partial;
    TMemoryStream partialstream(damaged);
    // Unlike the first load, this call passes true in the sixth argument. Only here is a message
    // recorded, and it is the mdr_incomplete text.
    EXPECT_EQ(partial.loadfromstream(partialstream, "tape.mdr", int32_t(damaged.size()), 0, nullptr,
                                     true, true, false, nullptr),
              ft_mdr);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, mdrresultmessages[mdr_incomplete]);
    // Whole sectors, 254 at most, and perhaps the write-protection byte.
    const std::string cartridge = bytes.substr(0, size_t(30) * mdrsectorsize);
    // The extra "x" after the protection byte, two extra bytes after whole sectors, a first sector
    // one byte short, and an image under one sector are all refused. In each case the load returns
    // 0 and leaves no blocks.
    for (const std::string& other : {bytes + "x", cartridge + "xy", cartridge.substr(1),
                                     bytes.substr(0, mdrsectorsize - 1)}) {
        TSpectrumFile refused;
        TMemoryStream otherstream(other);
        EXPECT_EQ(refused.loadfromstream(otherstream, "tape.mdr", int32_t(other.size()), 0, nullptr,
                                         false, true, false, nullptr),
                  0)
            << other.size();
        EXPECT_EQ(refused.getblockcount(), 0);
    }
}

// Was refused with nothing listed: emulators write cartridges of fewer than
// 254 sectors (one public image has 10), with or without the
// write-protection byte.
TEST(MdrFile, AShortCartridgeListsTheFilesItsSectorsHold)
{
    // The "run" file and a 700-byte code file, so that cutting the image short can keep one file
    // whole and lose the other.
    const std::string full = image(
        join({file("run", program, 1), file("data", fileheader(3, 700, 32768, 0) + pattern(700, 3), 5)}));
    struct Tcase {
        const char* name;
        std::string bytes;
        bool writeprotected;
        int files;
    };
    const std::string ten = full.substr(0, size_t(10) * mdrsectorsize);
    // A trailing 01h byte is read as write-protected, and a trailing 00h byte as not. With one
    // sector no file has all its records, so nothing is listed.
    const Tcase cases[] = {
        {"10 sectors", ten, false, 2},
        {"10 sectors, write-protected", ten + '\x01', true, 2},
        {"10 sectors and a 0 byte", ten + '\0', false, 2},
        // The second file's last record is not there: only the first is listed.
        {"5 sectors", full.substr(0, size_t(5) * mdrsectorsize), false, 1},
        {"one sector", full.substr(0, mdrsectorsize), false, 0},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        TMemoryStream stream(c.bytes);
        EXPECT_EQ(file.loadfromstream(stream, "short.mdr", int32_t(c.bytes.size()), 0, nullptr,
                                      false, true, false, nullptr),
                  ft_mdr)
            << c.name;
        // The reader consumes every byte, including the trailing protection byte when there is
        // one.
        EXPECT_EQ(stream.position(), c.bytes.size()) << c.name;
        std::vector<std::string> data;
        bool protectedflag = false;
        // Collects the data of each standard block, and reads the write-protection record's
        // parameter as Yes or No.
        for (int i = 0; i < file.getblockcount(); ++i) {
            if (file.getblocktype(i) == standardblock)
                data.push_back(file.getblockdatastring(i));
            if (file.getblocktype(i) == writeprotection)
                protectedflag = params(file, i) == "Yes";
        }
        EXPECT_EQ(protectedflag, c.writeprotected) << c.name;
        std::vector<std::string> expected = {program.substr(9), pattern(700, 3)};
        // Cuts the two expected data records down to the count this case keeps. For one sector the
        // count is 0.
        expected.resize(size_t(c.files));
        EXPECT_EQ(data, expected) << c.name;
    }
}
