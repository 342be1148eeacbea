// TR-DOS image, SCL and Hobeta readers: fixtures built here byte by byte,
// damaged copies of them, and an image made by scl2trd as an outside oracle.
#include "formats/disks/trdosfiles.h"

#include "common/memorystream.h"
#include "model/blocktypes.h"
#include "model/disks/trdimage.h"
#include "model/spectrumfile.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

struct Tfixturefile {
    std::string name;  // up to 8 characters, blank-padded
    char type;
    int start;
    int length;
    std::string body;  // whole sectors are made from it
};

std::string word(int value) { return {static_cast<char>(value & 255), static_cast<char>((value >> 8) & 255)}; }

std::string entry13(const Tfixturefile& f)
{
    std::string name = f.name;
    name.resize(8, ' ');
    return name + f.type + word(f.start) + word(f.length);
}

int sectorsof(const std::string& body) { return static_cast<int>((body.size() + 255) / 256); }

std::string padded(std::string body)
{
    body.resize(static_cast<size_t>(sectorsof(body)) * 256, '\0');
    return body;
}

std::string makehobeta(const Tfixturefile& f)
{
    std::string header = entry13(f) + '\0' + static_cast<char>(sectorsof(f.body));
    return header + word(static_cast<int>(hobetachecksum(header, 15) & 0xFFFF)) + padded(f.body);
}

std::string makescl(const std::vector<Tfixturefile>& files)
{
    std::string out = "SINCLAIR";
    out += static_cast<char>(files.size());
    for (const auto& f : files)
        out += entry13(f) + static_cast<char>(sectorsof(f.body));
    for (const auto& f : files)
        out += padded(f.body);
    uint32_t sum = 0;
    for (unsigned char c : out)
        sum += c;
    return out + word(static_cast<int>(sum & 0xFFFF)) + word(static_cast<int>(sum >> 16));
}

// An 80-track double-sided image with the files one after another from track 1.
std::string maketrd(const std::vector<Tfixturefile>& files, const std::string& label = "TESTDISK")
{
    std::string image(655360, '\0');
    int sector = 16;
    for (size_t k = 0; k < files.size(); ++k) {
        const auto& f = files[k];
        const std::string e = entry13(f) + static_cast<char>(sectorsof(f.body)) + static_cast<char>(sector % 16) +
                              static_cast<char>(sector / 16);
        image.replace(k * 16, 16, e);
        image.replace(static_cast<size_t>(sector) * 256, padded(f.body).size(), padded(f.body));
        sector += sectorsof(f.body);
    }
    std::string system(256, '\0');
    system[0xE1] = static_cast<char>(sector % 16);
    system[0xE2] = static_cast<char>(sector / 16);
    system[0xE3] = 22;
    system[0xE4] = static_cast<char>(files.size());
    system.replace(0xE5, 2, word(2560 - sector));
    system[0xE7] = 16;
    std::string l = label;
    l.resize(8, ' ');
    system.replace(0xF5, 8, l);
    image.replace(2048, 256, system);
    return image;
}

// The records of a document as "type|name|info|length" rows.
std::vector<std::string> summary(const TSpectrumFile& file, int from = 0)
{
    std::vector<std::string> rows;
    for (int i = from; i < file.getblockcount(); ++i)
        rows.push_back(std::to_string(file.getblocktype(i)) + "|" + file.getblockname(i) + "|" + file.getblockinfo(i) +
                       "|" + std::to_string(file.getblocklength(i)));
    return rows;
}

std::string programbody(int length, int autostart)
{
    std::string body(static_cast<size_t>(length), 'p');
    return body + "\x80\xAA" + word(autostart);
}

}  // namespace

// One SCL file per header kind: the header record and the data record it gives.
// Names are shown without their blank padding, as the TRD reader shows them
// (was: SCL and Hobeta kept the blanks, so one file had two names).
TEST(TrdosReaders, SclFilesGiveTheirHeaderKinds)
{
    struct Tcase {
        Tfixturefile file;
        int headertype;
        std::string headername;
        int datatype;
        int datalength;
    };
    const std::vector<Tcase> cases = {
        {{"prog", 'B', 100, 90, programbody(100, 10)}, trdprogramlineheader, "PROGR \"prog\" LINE 10", standardblock, 100},
        // autostart 0 in the trailer means no autostart
        {{"prog0", 'B', 100, 100, programbody(100, 0)}, trdprogramheader, "PROGR \"prog0\"", standardblock, 100},
        // no trailer: the whole sectors as a fragment
        {{"notrail", 'B', 100, 100, std::string(100, 'x')}, trdprogramheader, "PROGR \"notrail\"", fragmentblock, 256},
        {{"screen", 'C', 16384, 6912, std::string(6912, 's')}, trdscreensheader, "BYTES \"screen\" SCREEN$", standardblock, 6912},
        {{"code", 'C', 32768, 3, "abc"}, trdbyteheader, "BYTES \"code\" CODE 32768,3", standardblock, 3},
        {{"nums", 'D', 0, 20, std::string(20, 'n') + "\x80\xAA" + word(0x8100)}, trdnumheader, "DATA# \"nums\"", standardblock, 20},
        {{"strs", 'D', 0, 20, std::string(20, 'n') + "\x80\xAA" + word(0xC200)}, trdalphaheader, "DATA$ \"strs\"", standardblock, 20},
        // array name byte 65: bit 7 clear, so no array of either kind
        {{"odd", 'D', 0, 20, std::string(20, 'n') + "\x80\xAA" + word(0x4100)}, trdcustomheader, "CUSTOM HEADER \"odd\"", standardblock, 20},
        {{"print", '#', 0, 4096, std::string(4096, 't')}, trdprintheader, "PRINT \"print\"", standardblock, 4096},
        {{"seven", 7, 1, 2, "zz"}, trdcustomheader, "CUSTOM HEADER \"seven\"", standardblock, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.name);
        TSpectrumFile file;
        TMemoryStream stream(makescl({c.file}));
        ASSERT_EQ(readsclfile(file, stream, "", 0, false, nullptr), dr_ok);
        const int n = file.getblockcount();
        ASSERT_GE(n, 2);
        EXPECT_EQ(file.getblocktype(n - 2), c.headertype);
        EXPECT_EQ(file.getblockname(n - 2), c.headername);
        EXPECT_EQ(file.getblocklength(n - 2), 15);
        EXPECT_EQ(file.getblocktype(n - 1), c.datatype);
        EXPECT_EQ(file.getblocklength(n - 1), c.datalength);
    }
}

TEST(TrdosReaders, HeaderInfoTexts)
{
    TSpectrumFile file;
    TMemoryStream stream(makescl({{"odd", 'D', 0, 20, std::string(20, 'n') + "\x80\xAA" + word(0x4100)},
                                  {"seven", 7, 1, 2, "zz"},
                                  {"print", '#', 0, 4096, std::string(4096, 't')},
                                  {"prog", 'B', 100, 90, programbody(100, 10)},
                                  {"strs", 'D', 0, 20, std::string(20, 'n') + "\x80\xAA" + word(0xC200)}}));
    ASSERT_EQ(readsclfile(file, stream, "", 0, false, nullptr), dr_ok);
    const int n = file.getblockcount();
    EXPECT_EQ(file.getblockinfo(n - 10), "Type:\"D\";  Len:20;  Param1:0;  Param2:16640");
    EXPECT_EQ(file.getblockinfo(n - 8), "Type:#7;  Len:2;  Param1:1;  Param2:none");
    // a single print file of 4096 bytes shows its part number, not "Connected"
    EXPECT_EQ(file.getblockinfo(n - 6), "Extent:0;  Len:4096");
    EXPECT_EQ(file.getblockinfo(n - 4), "Prog:90;  Vars:10");
    EXPECT_EQ(file.getblockinfo(n - 2), "b$();  Len:20");
    // the header record's data is the 15-byte TR-DOS record with the autostart word
    EXPECT_EQ(file.getblockdatastring(n - 4), std::string("prog    B") + word(100) + word(90) + word(10));
}

TEST(TrdosReaders, SclErrors)
{
    const std::string good = makescl({{"code", 'C', 32768, 300, std::string(300, 'c')}});
    struct Tcase {
        const char* what;
        std::string bytes;
        int code;
        int records;  // the file-type records stay
    };
    std::string badsig = good;
    badsig[0] = 'X';
    const std::vector<Tcase> cases = {
        {"empty archive", makescl({}), dr_ok, 2},
        {"short signature", "SINCL", dr_unexpectedend, 2},
        {"wrong signature", badsig, dr_illegalsignature, 2},
        {"catalogue cut", good.substr(0, 15), dr_unexpectedend, 2},
        // the file claims two sectors; one and a half are there
        {"body cut", good.substr(0, 9 + 14 + 384), dr_badfilebody, 2},
        // a count of 255 files with nothing behind it
        {"forged count", std::string("SINCLAIR\xFF", 9), dr_unexpectedend, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSpectrumFile file;
        TMemoryStream stream(c.bytes);
        EXPECT_EQ(readsclfile(file, stream, "", static_cast<int64_t>(c.bytes.size()), false, nullptr), c.code);
        EXPECT_EQ(file.getblockcount(), c.records);
    }
}

// Was: the closing sum was never checked, so a damaged archive loaded as a
// success. A mismatch is reported; the records stay, the data as fragments.
TEST(TrdosReaders, SclChecksumMismatchIsReportedAndTheDataMarked)
{
    const std::vector<Tfixturefile> files = {{"code", 'C', 32768, 300, std::string(300, 'c')},
                                             {"prog", 'B', 100, 90, programbody(100, 10)}};
    const std::string good = makescl(files);
    std::string damaged = good;
    damaged[9 + 2 * 14 + 5] ^= 0x40;  // a byte of the first file's data
    std::string badsum = good;
    badsum[badsum.size() - 1] ^= 0x01;
    struct Tcase {
        const char* what;
        std::string bytes;
        uint8_t result;
        int datatype;
    };
    const Tcase cases[] = {
        {"intact", good, dr_ok, standardblock},
        {"a data byte changed", damaged, dr_corrupt, fragmentblock},
        {"the sum changed", badsum, dr_corrupt, fragmentblock},
        {"the sum cut short", good.substr(0, good.size() - 2), dr_corrupt, fragmentblock},
        // Archives written without the sum end with their last sector.
        {"no sum at all", good.substr(0, good.size() - 4), dr_ok, standardblock},
    };
    for (const Tcase& c : cases) {
        TRecordedMessages recorded;
        TSpectrumFile file;
        TMemoryStream stream(c.bytes);
        EXPECT_EQ(readsclfile(file, stream, "", 0, true, nullptr), c.result) << c.what;
        ASSERT_EQ(file.getblockcount(), 2 + 4) << c.what;
        EXPECT_EQ(file.getblocktype(3), c.datatype) << c.what;
        EXPECT_EQ(file.getblocktype(5), c.datatype) << c.what;
        EXPECT_EQ(file.getblockname(2), "BYTES \"code\" CODE 32768,300") << c.what;
        EXPECT_EQ(recorded.sink.messages.size(), c.result == dr_ok ? 0u : 1u) << c.what;
        if (c.result != dr_ok && !recorded.sink.messages.empty()) {
            EXPECT_EQ(recorded.sink.messages[0].text, diskimagemessage(dr_corrupt)) << c.what;
        }
    }
}

TEST(TrdosReaders, HobetaReadsOneFileWithItsNameTrimmed)
{
    TSpectrumFile file;
    TMemoryStream stream(makehobeta({"code", 'C', 32768, 3, "abc"}));
    ASSERT_EQ(readhobetafile(true, "$c", file, stream, "12345678", 273, false), dr_ok);
    ASSERT_EQ(file.getblockcount(), 4);
    EXPECT_EQ(file.getblocktype(0), commonfiletypeinfo);
    EXPECT_EQ(file.getblockinfo(0), "Hobeta TR-DOS file");
    EXPECT_EQ(file.getblockinfo(1), "Format:$C,  CRC:12345678,  Size:273");
    EXPECT_EQ(file.getblockname(2), "BYTES \"code\" CODE 32768,3");
    // The header record keeps the catalogue's 8 name bytes.
    EXPECT_EQ(file.getblockdatastring(2).substr(0, 9), "code    C");
    EXPECT_EQ(file.getblockdatastring(3), "abc");
}

// Was: a Hobeta file whose last sector is not padded was refused whole,
// although every byte its length field covers is there. It reads; a file
// that ends before its length is still refused.
TEST(TrdosReaders, HobetaWithAnUnpaddedLastSector)
{
    struct Tcase {
        const char* what;
        Tfixturefile file;
        size_t keep;  // bytes of data kept after the 17-byte header
        uint8_t result;
        int datatype;
        std::string data;
    };
    const Tcase cases[] = {
        {"code ending with its length", {"code", 'C', 32768, 300, std::string(300, 'c')}, 300, dr_ok, standardblock,
         std::string(300, 'c')},
        {"program ending with its trailer", {"prog", 'B', 100, 90, programbody(100, 10)}, 104, dr_ok, standardblock,
         std::string(100, 'p')},
        // Without the trailer the program is read as damaged, not refused.
        {"program ending without its trailer", {"prog", 'B', 100, 90, programbody(100, 10)}, 100, dr_ok,
         fragmentblock, std::string(100, 'p')},
        {"code ending before its length", {"code", 'C', 32768, 300, std::string(300, 'c')}, 299, dr_badfilebody, -1,
         ""},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        TMemoryStream stream(makehobeta(c.file).substr(0, 17 + c.keep));
        EXPECT_EQ(readhobetafile(false, "$C", file, stream, "", 0, false), c.result) << c.what;
        if (c.result != dr_ok) {
            EXPECT_EQ(file.getblockcount(), 0) << c.what;
            continue;
        }
        ASSERT_EQ(file.getblockcount(), 2) << c.what;
        EXPECT_EQ(file.getblocktype(1), c.datatype) << c.what;
        EXPECT_EQ(file.getblockdatastring(1), c.data) << c.what;
        EXPECT_EQ(stream.position(), stream.size()) << c.what;
    }
}

TEST(TrdosReaders, HobetaChecksumInEveryBitAndErrors)
{
    const std::string good = makehobeta({"code", 'C', 32768, 3, "abc"});
    // every single-bit change of the checksum word is caught
    for (int bit = 0; bit < 16; ++bit) {
        std::string bad = good;
        bad[static_cast<size_t>(15 + bit / 8)] ^= static_cast<char>(1 << (bit % 8));
        TSpectrumFile file;
        TMemoryStream stream(bad);
        EXPECT_EQ(readhobetafile(true, "$C", file, stream, "", 0, false), dr_badfileinfo) << bit;
        EXPECT_EQ(file.getblockcount(), 2);
    }
    EXPECT_EQ(hobetachecksum(std::string(15, '\x01'), 15) & 0xFFFF, 105u + 257u * 15u);
    std::string nonzero = good;
    nonzero[13] = 1;
    TSpectrumFile file1;
    TMemoryStream s1(nonzero);
    EXPECT_EQ(readhobetafile(false, "$C", file1, s1, "", 0, false), dr_badfileinfo);
    TSpectrumFile file2;
    TMemoryStream s2(good.substr(0, 16));
    EXPECT_EQ(readhobetafile(false, "$C", file2, s2, "", 0, false), dr_unexpectedend);
    // the header claims more data than the file holds
    TSpectrumFile file3;
    TMemoryStream s3(makehobeta({"code", 'C', 32768, 300, std::string(300, 'c')}).substr(0, 17 + 200));
    EXPECT_EQ(readhobetafile(false, "$C", file3, s3, "", 0, false), dr_badfilebody);
    EXPECT_EQ(file3.getblockcount(), 0);
}

TEST(TrdosReaders, TrdImageGivesDiskInfoLabelAndTrimmedNames)
{
    const std::string image = maketrd({{"code", 'C', 32768, 3, "abc"}, {"prog", 'B', 100, 90, programbody(100, 10)}});
    TSpectrumFile file;
    TMemoryStream stream(image);
    ASSERT_EQ(readtrdimage(file, stream, "", static_cast<int64_t>(image.size()), false, nullptr), dr_ok);
    ASSERT_NE(file.diskimage(), nullptr);
    const auto rows = summary(file);
    ASSERT_EQ(rows.size(), 2u + 7u + 1u + 4u);
    EXPECT_EQ(file.getblocktype(2), commondisktypeinfo);
    EXPECT_EQ(file.getblockinfo(3), "Sides:2");
    EXPECT_EQ(file.getblockinfo(8), "FAT size:2048;  Max FAT entries:128");
    EXPECT_EQ(file.getblocktype(9), volumelabel);
    EXPECT_EQ(file.getblockname(9), "  Volume label:\"TESTDISK\"");
    EXPECT_EQ(file.getblockname(10), "BYTES \"code\" CODE 32768,3");
    EXPECT_EQ(file.getblockdatastring(11), "abc");
    EXPECT_EQ(file.getblockname(12), "PROGR \"prog\" LINE 10");
    EXPECT_EQ(file.getblocklength(13), 100);
}

TEST(TrdosReaders, TrdImageErrorsLeaveNoDiskImage)
{
    std::string notype = maketrd({});
    notype[2048 + 0xE3] = 0;
    struct Tcase {
        const char* what;
        std::string bytes;
        int code;
    };
    // A catalogue that puts a file past the sectors the image holds: the
    // image pads itself with zeros to the disk's size, so the file read as
    // zeros the disk never held (mended: read as sound, silently).
    const std::string files = maketrd({{"code", 'C', 32768, 300, std::string(300, 'c')}});
    auto moved = [&](int track, int sector, size_t keep) {
        std::string bytes = files.substr(0, keep);
        bytes[14] = char(sector);
        bytes[15] = char(track);
        return bytes;
    };
    const std::vector<Tcase> cases = {
        {"no disk type", notype, dr_unknowndiskformat},
        {"shorter than the directory", std::string(1000, '\0'), dr_baddirectorysize},
        {"no system sector", std::string(2100, '\0'), dr_badimagesize},
        {"a file at track 100 of 8 KiB", moved(100, 0, 8192), dr_beyondimage},
        {"a file whose last sector is cut", moved(1, 15, 8192), dr_beyondimage},
        {"a file whose last sector is cut short", moved(1, 15, 8192 + 200), dr_beyondimage},
        {"a file beyond the disk", moved(200, 0, files.size()), dr_beyondimage},
        {"a file that ends where the image does", moved(1, 14, 8192), dr_ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSpectrumFile file;
        TMemoryStream stream(c.bytes);
        EXPECT_EQ(readtrdimage(file, stream, "", 0, false, nullptr), c.code);
        EXPECT_EQ(file.diskimage() != nullptr, c.code == dr_ok);
    }
}

// The message names where the catalogue puts the file; a deleted file's
// entry may point anywhere: its sectors are free.
TEST(TrdosReaders, AFileBeyondTheImageIsSaidWhereItLies)
{
    std::string image = maketrd({{"code", 'C', 32768, 3, "abc"}}).substr(0, 8192);
    image[14] = 7;
    image[15] = 100;
    TRecordedMessages recorded;
    TSpectrumFile file;
    TMemoryStream stream(image);
    EXPECT_EQ(readtrdimage(file, stream, "", 0, true, nullptr), dr_beyondimage);
    EXPECT_EQ(file.getblockcount(), 0);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text,
              "The catalogue puts a file beyond the end of the image (from track 100, sector 7)!");
    image[0] = 1;  // deleted
    TSpectrumFile deleted;
    TMemoryStream again(image);
    EXPECT_EQ(readtrdimage(deleted, again, "", 0, true, nullptr), dr_ok);
    EXPECT_EQ(recorded.sink.messages.size(), 1u);
}

TEST(TrdosReaders, ForgedTrdCatalogueStaysInBounds)
{
    // entries whose sectors point past the image and whose counts are 255
    std::string image = maketrd({{"code", 'C', 32768, 3, "abc"}});
    image.resize(4096);  // the image pads itself to full size
    for (int k = 0; k < 8; ++k)
        image.replace(static_cast<size_t>(k) * 16, 16, std::string("bad     C\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 16));
    TSpectrumFile file;
    TMemoryStream stream(image);
    EXPECT_EQ(readtrdimage(file, stream, "", 0, false, nullptr), dr_beyondimage);
    EXPECT_EQ(file.getblockcount(), 0);
    EXPECT_EQ(file.diskimage(), nullptr);
}

TEST(TrdosReaders, JoinedPrintFilesShowConnected)
{
    for (int total : {10000, 65636}) {
        SCOPED_TRACE(total);
        std::vector<Tfixturefile> parts;
        for (int part = 0, left = total; left > 0; ++part, left -= 4096) {
            const int length = std::min(left, 4096);
            parts.push_back({"printed", '#', part, length, std::string(static_cast<size_t>(length), 'q')});
        }
        const std::string image = maketrd(parts);
        TSpectrumFile file;
        TMemoryStream stream(image);
        ASSERT_EQ(readtrdimage(file, stream, "", 0, false, nullptr), dr_ok);
        const int n = file.getblockcount();
        EXPECT_EQ(file.getblockinfo(n - 2), "Extent:Connected;  Len:" + std::to_string(total));
        EXPECT_EQ(file.getblocklength(n - 1), total);
    }
}

TEST(TrdosReaders, LoadDispatchHasTheRows)
{
    struct Tcase {
        std::string name;
        std::string bytes;
        int type;
    };
    const std::vector<Tcase> cases = {
        {"a.trd", maketrd({{"code", 'C', 32768, 3, "abc"}}), 21},
        {"a.SCL", makescl({{"code", 'C', 32768, 3, "abc"}}), 22},
        {"a.$b", makehobeta({"prog", 'B', 100, 90, programbody(100, 10)}), 25},
        {"a.$c", makehobeta({"code", 'C', 32768, 3, "abc"}), 26},
        {"a.$d", makehobeta({"nums", 'D', 0, 20, std::string(20, 'n') + "\x80\xAA" + word(0x8100)}), 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSpectrumFile file;
        TMemoryStream stream(c.bytes);
        EXPECT_EQ(file.loadfromstream(stream, c.name, static_cast<int32_t>(c.bytes.size()), 0, nullptr, false, true,
                                      false, nullptr),
                  c.type);
        EXPECT_GE(file.getblockcount(), 4);
    }
}

// scl2trd (fuse-emulator-utils) makes the TRD image; both reads agree file by file.
TEST(TrdosReaders, SclToTrdOracleAgrees)
{
    if (!toolavailable("scl2trd"))
        GTEST_SKIP() << "scl2trd not installed";
    const std::vector<Tfixturefile> files = {
        {"code", 'C', 32768, 300, std::string(300, 'c')},
        {"prog", 'B', 100, 90, programbody(100, 10)},
        {"screen", 'C', 16384, 6912, std::string(6912, 's')},
    };
    TTempFolder folder;
    const std::string scl = folder.file("in.scl"), trd = folder.file("out.trd");
    ASSERT_TRUE(writewholefile(scl, makescl(files)));
    ASSERT_EQ(runtool({"scl2trd", scl, trd}), 0);
    std::string image;
    ASSERT_TRUE(readwholefile(trd, image));

    TSpectrumFile fromtrd, fromscl;
    TMemoryStream trdstream(image), sclstream(makescl(files));
    ASSERT_EQ(readtrdimage(fromtrd, trdstream, "", 0, false, nullptr), dr_ok);
    ASSERT_EQ(readsclfile(fromscl, sclstream, "", 0, false, nullptr), dr_ok);
    // the file records are the last six of each, alike to the name
    const int t = fromtrd.getblockcount() - 6, s = fromscl.getblockcount() - 6;
    ASSERT_GE(t, 0);
    ASSERT_GE(s, 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fromtrd.getblocktype(t + i), fromscl.getblocktype(s + i)) << i;
        EXPECT_EQ(fromtrd.getblockname(t + i), fromscl.getblockname(s + i)) << i;
        EXPECT_EQ(fromtrd.getblockdatastring(t + i), fromscl.getblockdatastring(s + i)) << i;
    }
    EXPECT_EQ(fromscl.getblockname(s), "BYTES \"code\" CODE 32768,300");
}

// Every truncation and a spread of byte changes of each fixture: the readers
// answer a code and stay inside their buffers (the sanitizers watch). One
// parameterised case per fixture, so they run in parallel and fail by name.
namespace {

enum Tdamagedfixture { df_scl, df_hobeta, df_trd };

std::string damagedname(const ::testing::TestParamInfo<Tdamagedfixture>& info)
{
    static const char* const names[] = {"Scl", "Hobeta", "TrdImage"};
    return names[info.param];
}

}  // namespace

class DamagedTrdosFiles : public ::testing::TestWithParam<Tdamagedfixture> {};

TEST_P(DamagedTrdosFiles, StayInBounds)
{
    const std::vector<Tfixturefile> files = {{"prog", 'B', 100, 90, programbody(100, 10)},
                                             {"print", '#', 0, 300, std::string(300, 't')},
                                             {"nums", 'D', 0, 20, std::string(20, 'n') + "\x80\xAA" + word(0x8100)}};
    const std::string fixture = GetParam() == df_scl      ? makescl(files)
                                : GetParam() == df_hobeta ? makehobeta(files[0])
                                                          : maketrd(files).substr(0, 8192);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    // one document per reader, emptied before each read
    TSpectrumFile a, b, c;
    const bool image = GetParam() == df_trd;  // images are padded to full size: fewer, wider steps
    auto readall = [&](const std::string& bytes) {
        a.clear();
        b.clear();
        c.clear();
        TMemoryStream s1(bytes), s2(bytes), s3(bytes);
        const uint8_t result = readsclfile(a, s1, "", 0, false, nullptr);
        readhobetafile(true, "$B", b, s2, "", 0, false);
        if (image)
            readtrdimage(c, s3, "", 0, false, nullptr);
        return result;
    };
    for (size_t cut = 0; cut < fixture.size(); cut += image ? 61 : 3) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        readall(fixture.substr(0, cut));
    }
    for (int round = 0; round < (image ? 40 : 300); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string bytes = fixture;
        for (int k = 0; k < 4; ++k)
            bytes[next() % bytes.size()] = static_cast<char>(next() >> 8);
        const uint8_t r1 = readall(bytes);
        EXPECT_TRUE(r1 == dr_ok || r1 == dr_corrupt || r1 == dr_badfilebody || r1 == dr_unexpectedend ||
                    r1 == dr_illegalsignature)
            << int(r1);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedTrdosFiles, ::testing::Values(df_scl, df_hobeta, df_trd), damagedname);
