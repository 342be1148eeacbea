// +3 DSK images as files: disks laid out here entry by entry and read into
// records, records written back as disks, and cpmtools (cpmls, cpmcp) with
// libdsk's dskform as outside judges both ways.
#include "formats/disks/dskfiles.h"

#include "common/utility.h"
#include "formats/disks/diskfiles.h"
#include "diskformattesting.h"
#include "model/disks/dskimage.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// A PLUS3DOS header and the data after it; a checksum one off with badsum, a
// file length of its own when filelength is not negative.
std::string plus3file(int type, int length, int param1, int param2, const std::string& data, int badsum = 0,
                      int64_t filelength = -1)
{
    std::string h = "PLUS3DOS\x1A\x01";
    h += '\0';
    const uint32_t total = filelength >= 0 ? uint32_t(filelength) : uint32_t(128 + data.size());
    h += word(total & 0xFFFF) + word(total >> 16);
    h += static_cast<char>(type) + word(uint32_t(length)) + word(uint32_t(param1)) + word(uint32_t(param2));
    h.resize(127, '\0');
    h += static_cast<char>(plus3headerchecksum(h, 126) + badsum);
    return h + data;
}

struct Tdiskfile {
    std::string name;  // 11 bytes
    std::string body;
    uint8_t user = 0;
    bool readonly = false, system = false, archive = false;
};

// A disk of the format with the files one after another after the directory.
std::string makedisk(int format, int kind, const std::vector<Tdiskfile>& files)
{
    auto image = TDSKImage::createempty(format, kind);
    std::string logical;
    image->getimagedata(logical);
    const int32_t reserved = image->getreservedsize(1);
    const int32_t blocksize = image->getblocksize();
    const bool eightbit = image->diskparameters().eightbitblocks();
    int32_t next = image->getfirstfileblock();
    std::string directory;
    for (const Tdiskfile& f : files) {
        std::vector<int32_t> blocks;
        for (size_t at = 0; at < f.body.size(); at += size_t(blocksize)) {
            logical.replace(size_t(reserved + next * blocksize), std::min<size_t>(blocksize, f.body.size() - at),
                            f.body.substr(at, size_t(blocksize)));
            blocks.push_back(next++);
        }
        auto disk = TDSKFile::createwithattributes(f.name, f.body, dfs_intact, blocks, f.readonly, f.system, f.archive);
        disk->user = f.user;
        std::string entries;
        EXPECT_EQ(disk->getdirectoryentries(blocksize, eightbit, entries), dr_ok);
        directory += entries;
    }
    logical.replace(size_t(reserved), directory.size(), directory);
    image->setimagedata(logical);
    TMemoryStream out;
    EXPECT_EQ(image->savetostream(out, false, 2), dr_ok);
    return out.bytes();
}

int readdisk(TSpectrumFile& file, const std::string& bytes)
{
    TMemoryStream in(bytes);
    return readdskimage(file, in, "", int64_t(bytes.size()), false, nullptr);
}

// The records after the file type and disk records.
std::vector<std::string> filerows(const TSpectrumFile& file)
{
    std::vector<std::string> rows;
    for (const std::string& row : recordrows(file)) {
        const int type = texttointeger(row.substr(0, row.find('|')), 0);
        if (type != commondiskcreatorinfo && type != commonfiletypeinfo && (type < commondisktypeinfo || type > commondiskfatinfo))
            rows.push_back(row);
    }
    return rows;
}

std::string row(int type, const std::string& name, const std::string& info, int length)
{
    return std::to_string(type) + "|" + name + "|" + info + "|" + std::to_string(length);
}

}  // namespace

// ---- Reading ----------------------------------------------------------------

// One disk file per header kind: the header record and its data record.
TEST(DskReader, PlusThreeFilesGiveTheirHeaderKinds)
{
    struct Tcase {
        const char* what;
        Tdiskfile file;
        std::vector<std::string> rows;
    };
    const std::string program = pattern(120, 1);
    const std::string screen = pattern(6912, 2);
    const std::vector<Tcase> cases = {
        {"program with autostart", {"PROG    BAS", plus3file(0, 120, 10, 100, program)},
         {row(dskprogramlineheader, "PROGR \"PROG.BAS\" LINE 10", "Prog:100;  Vars:20;  Attr:\"...\"", 140),
          row(standardblock, "  Standard data", "", 120)}},
        {"program without autostart", {"PROG    BAS", plus3file(0, 120, 32768, 120, program)},
         {row(dskprogramheader, "PROGR \"PROG.BAS\"", "Prog:120;  Vars:0;  Attr:\"...\"", 140),
          row(standardblock, "  Standard data", "", 120)}},
        {"numeric array", {"NUMS", plus3file(1, 5, 0x8200, 0, "12345")},
         {row(dsknumheader, "DATA# \"NUMS\"", "b();  Len:5;  Attr:\"...\"", 140), row(standardblock, "  Standard data", "", 5)}},
        {"character array", {"CHARS", plus3file(2, 3, 0xC300, 0, "abc")},
         {row(dskalphaheader, "DATA$ \"CHARS\"", "c$();  Len:3;  Attr:\"...\"", 140),
          row(standardblock, "  Standard data", "", 3)}},
        {"screen", {"SCREEN  SCR", plus3file(3, 6912, 16384, 0, screen)},
         {row(dskscreensheader, "BYTES \"SCREEN.SCR\" SCREEN$", "Attr:\"...\"", 140),
          row(standardblock, "  Standard data", "", 6912)}},
        {"code", {"CODE    BIN", plus3file(3, 4, 32768, 0, "\xC9\xC9\xC9\xC9")},
         {row(dskbyteheader, "BYTES \"CODE.BIN\" CODE 32768,4", "Attr:\"...\"", 140),
          row(standardblock, "  Standard data", "", 4)}},
        {"custom header type", {"ODD", plus3file(7, 2, 1, 2, "xy")},
         {row(dskcustomheader, "CUSTOM HEADER \"ODD\"", "Type:7;  Len:2;  Param1:1;  Param2:2;  Attr:\"...\"", 140),
          row(standardblock, "  Standard data", "", 2)}},
        // The checksum one too high: the computed one is shown, the data still read.
        {"bad checksum", {"BROKEN", plus3file(3, 2, 0, 0, "ab", 1)},
         {row(dskbrokenheader, "BROKEN HEADER \"BROKEN\"",
              "Type:3;  Len:2;  Param1:0;  Param2:0;  Parity:" +
                  std::to_string(plus3headerchecksum(plus3file(3, 2, 0, 0, "ab"), 126)) + ";  Attr:\"...\"",
              140),
          row(standardblock, "  Standard data", "", 2)}},
        // 127 bytes that begin like a header are no header.
        {"too short for a header", {"SHORT", std::string("PLUS3DOS\x1A", 9) + std::string(118, 'x')},
         {row(dskheaderless, "HEADERLESS \"SHORT\"", "Attr:\"...\"", 12), row(standardblock, "  Standard data", "", 127)}},
        // The header's file length ends inside the header: no data.
        {"file length 100", {"HUNDRED", plus3file(3, 50, 0, 0, pattern(50, 3), 0, 100)},
         {row(dskbyteheader, "BYTES \"HUNDRED\" CODE 0,50", "Attr:\"...\"", 140), row(standardblock, "  Standard data", "", 0)}},
        // The header's file length beyond the file's bytes: damaged.
        {"file length beyond the file", {"LONG", plus3file(3, 50, 0, 0, pattern(50, 3), 0, 5000)},
         {row(dskbyteheader, "BYTES \"LONG\" CODE 0,50", "Attr:\"...\"", 140), row(fragmentblock, "  Fragment data", "", 50)}},
        {"headerless with attributes and a user area",
         {"TEXT    TXT", "hello", 3, true, true, true},
         {row(dskheaderless, "HEADERLESS \"TEXT.TXT\"", "Attr:\"RHA U3\"", 12), row(standardblock, "  Standard data", "", 5)}},
    };
    for (const Tcase& c : cases) {
        Tdiskfile f = c.file;
        f.name.resize(11, ' ');
        TSpectrumFile file;
        ASSERT_EQ(readdisk(file, makedisk(0, 0, {f})), dr_ok) << c.what;
        EXPECT_EQ(filerows(file), c.rows) << c.what;
        ASSERT_NE(file.diskimage(), nullptr) << c.what;
    }
}

TEST(DskReader, DiskRecordsComeFirstInTheImagesOwnWords)
{
    for (int kind : {0, 1}) {
        TSpectrumFile file;
        ASSERT_EQ(readdisk(file, makedisk(3, kind, {{"A          ", "a"}})), dr_ok);
        const std::vector<std::string> rows = recordrows(file);
        ASSERT_GE(rows.size(), 10u);
        std::string creator;
        ASSERT_TRUE(file.getdiskcreator(creator));
        EXPECT_EQ(creator, "Vorrekhaus");
        EXPECT_EQ(file.getblocktype(0), commondiskcreatorinfo);
        int format = -1, readkind = -1;
        Tdiskdescription d;
        ASSERT_TRUE(file.getdskdiskinfo(format, d, readkind));
        EXPECT_EQ(format, 3);
        EXPECT_EQ(readkind, kind);
        EXPECT_EQ(d.sides, 2);
        EXPECT_EQ(d.tracks, 80);
        EXPECT_EQ(d.blocksize, 2048);
        EXPECT_EQ(d.fatsize, 8192);
        EXPECT_EQ(d.maxfatentries, 256);
    }
}

// Not a disk of any format the disk parameters or the sector numbers tell:
// all its bytes in one record, nothing lost.
TEST(DskReader, UnknownFormatIsKeptWhole)
{
    auto image = TDSKImage::createempty(0, 1);
    image->disk->getside(0)->gettrack(0)->sectors.clear();
    TMemoryStream out;
    ASSERT_EQ(image->savetostream(out, false, 2), dr_ok);
    TSpectrumFile file;
    ASSERT_EQ(readdisk(file, out.bytes()), dr_ok);
    const int index = file.findblocktype(tzxcustominfoblock, true);
    ASSERT_GE(index, 0);
    EXPECT_EQ(file.getblocklength(index), 39 * 9 * 512);
    EXPECT_EQ(file.findblocktype(commondisktypeinfo, true), -1);
}

// Damaged and foreign containers are answered with their codes and leave no
// image on the document.
TEST(DskReader, HostileContainersAreAnsweredWithCodes)
{
    const std::string good = makedisk(0, 1, {{"A          ", pattern(3000, 1)}});
    struct Tcase {
        const char* what;
        std::string bytes;
        int code;
    };
    std::string badtrack = good;
    badtrack[256] = 'X';  // the first Track-Info signature
    std::string manysides = good;
    manysides[0x31] = 7;
    const std::vector<Tcase> cases = {
        {"shorter than the Disk-Info block", good.substr(0, 100), dr_unexpectedend},
        {"empty", "", dr_unexpectedend},
        {"not a DSK container", std::string(4096, 'x'), dr_illegalsignature},
        {"cut inside a track", good.substr(0, 2000), dr_badimagesize},
        {"a Track-Info block without its signature", badtrack, dr_badimagesize},
        {"seven sides", manysides, dr_corrupt},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        TRecordedMessages recorded;
        TMemoryStream in(c.bytes);
        EXPECT_EQ(readdskimage(file, in, "", int64_t(c.bytes.size()), true, nullptr), c.code) << c.what;
        EXPECT_EQ(file.diskimage(), nullptr) << c.what;
        ASSERT_EQ(recorded.sink.messages.size(), 1u) << c.what;
        EXPECT_EQ(recorded.sink.messages[0].text, diskimagemessage(c.code)) << c.what;
    }
}

TEST(DskAttributes, TextsReadBackWithTheirUserArea)
{
    struct Tcase {
        bool readonly, system, archive;
        uint8_t user;
        const char* text;
    };
    for (const Tcase& c : {Tcase{false, false, false, 0, "..."}, Tcase{true, false, true, 0, "R.A"},
                           Tcase{false, true, false, 15, ".H. U15"}, Tcase{true, true, true, 3, "RHA U3"}}) {
        EXPECT_EQ(plus3attributetext(c.readonly, c.system, c.archive, c.user), c.text);
        bool r = false, s = false, a = false;
        uint8_t user = 99;
        ASSERT_TRUE(parseplus3attributes(c.text, r, s, a, user)) << c.text;
        EXPECT_EQ(r, c.readonly) << c.text;
        EXPECT_EQ(s, c.system) << c.text;
        EXPECT_EQ(a, c.archive) << c.text;
        EXPECT_EQ(user, c.user) << c.text;
    }
    bool r, s, a;
    uint8_t user;
    ASSERT_TRUE(parseplus3attributes("sb", r, s, a, user));
    EXPECT_TRUE(s);
    EXPECT_TRUE(a);
    EXPECT_FALSE(parseplus3attributes("... U16", r, s, a, user));
    EXPECT_FALSE(parseplus3attributes("... U", r, s, a, user));
}

// ---- Writing ----------------------------------------------------------------

namespace {

// A disk with one file of each kind, read into a document.
const std::vector<Tdiskfile>& mixedfiles()
{
    static const std::vector<Tdiskfile> files = [] {
        std::vector<Tdiskfile> list = {
            {"LOADER  BAS", plus3file(0, 300, 10, 250, pattern(300, 11))},
            {"SCREEN  SCR", plus3file(3, 6912, 16384, 0, pattern(6912, 12)), 0, true},
            {"BIG     BIN", plus3file(3, 40000, 24000, 0, pattern(40000, 13)), 0, false, false, true},
            {"NUMS", plus3file(1, 10, 0x8200, 0, pattern(10, 14))},
            {"NOTES   TXT", "plain text, no header", 5},
            {"BROKEN", plus3file(3, 3, 0, 0, "abc", 2)},
        };
        for (Tdiskfile& f : list)
            f.name.resize(11, ' ');
        return list;
    }();
    return files;
}

}  // namespace

// Read, written, read again: the same records; the data area unchanged but
// for the directory, as every file keeps its blocks.
TEST(DskWriter, ReadAndWrittenBackKeepsRecordsAndBlocks)
{
    for (int kind : {0, 1}) {
        const std::string disk = makedisk(0, kind, mixedfiles());
        TSpectrumFile file;
        ASSERT_EQ(readdisk(file, disk), dr_ok);
        const Tsaved saved = savedocument(file, "out.dsk");
        ASSERT_EQ(saved.code, dr_ok) << saved.message;
        EXPECT_FALSE(saved.skipped);
        TSpectrumFile back;
        ASSERT_EQ(readdisk(back, saved.bytes), dr_ok);
        EXPECT_EQ(recordswithdata(back), recordswithdata(file));
        // The same container, and the same bytes beyond the directory.
        TDSKImage before("x"), after("x");
        TMemoryStream a(disk), b(saved.bytes);
        ASSERT_EQ(before.loadfromstream(a), dr_ok);
        ASSERT_EQ(after.loadfromstream(b), dr_ok);
        EXPECT_EQ(after.kind, kind);
        std::string x, y;
        before.getimagedata(x);
        after.getimagedata(y);
        const size_t directoryend = 4608 + 2048;
        ASSERT_EQ(x.size(), y.size());
        EXPECT_TRUE(x.substr(directoryend) == y.substr(directoryend));
        EXPECT_TRUE(x.substr(0, 4608) == y.substr(0, 4608));  // the reserved track with its disk parameters
    }
}

// One byte changed in one file: that file goes to the first free blocks,
// the others stay where they were.
TEST(DskWriter, ChangedFileMovesOthersStay)
{
    const std::string disk = makedisk(0, 1, mixedfiles());
    TSpectrumFile file;
    ASSERT_EQ(readdisk(file, disk), dr_ok);
    // LOADER.BAS grows from one block to three: its old block first, then
    // the first free ones after the last file.
    const int header = file.findblocktype(dskprogramlineheader, true);
    ASSERT_GE(header, 0);
    const std::string data = pattern(2300, 40);
    file.setblockdata(header + 1, int32_t(data.size()), data);
    ASSERT_TRUE(file.setprogramheaderlengths(header, 2250, 50));
    const Tsaved saved = savedocument(file, "out.dsk");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;

    auto blocksof = [](const std::string& bytes) {
        TDSKImage image("x");
        TMemoryStream in(bytes);
        EXPECT_EQ(image.loadfromstream(in), dr_ok);
        image.readdirectory();
        std::map<std::string, std::vector<int32_t>> blocks;
        for (int i = 0; i < image.getcount(); ++i) {
            auto* f = dynamic_cast<TDSKFile*>(image.getfile(i));
            blocks[f->cpmname] = f->blocks;
        }
        return blocks;
    };
    const auto before = blocksof(disk);
    const auto after = blocksof(saved.bytes);
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [name, blocks] : before) {
        if (name == "LOADER  BAS") {
            int32_t last = 0;
            for (const auto& [other, b] : before)
                for (int32_t n : b)
                    last = std::max(last, n);
            EXPECT_EQ(after.at(name), (std::vector<int32_t>{blocks.front(), last + 1, last + 2}));
        } else {
            EXPECT_EQ(after.at(name), blocks) << name;
        }
    }
    TSpectrumFile back;
    ASSERT_EQ(readdisk(back, saved.bytes), dr_ok);
    EXPECT_EQ(recordswithdata(back), recordswithdata(file));
}

// Files of one name in two user areas stay two files; the same name twice in
// one area, letter case aside, is refused.
TEST(DskWriter, UserAreasAreKeptAndDuplicatesRefused)
{
    std::vector<Tdiskfile> files = {{"SAME    BIN", pattern(3000, 1)}, {"SAME    BIN", pattern(2000, 2), 3}};
    TSpectrumFile file;
    ASSERT_EQ(readdisk(file, makedisk(0, 0, files)), dr_ok);
    const Tsaved saved = savedocument(file, "out.dsk");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    TSpectrumFile back;
    ASSERT_EQ(readdisk(back, saved.bytes), dr_ok);
    EXPECT_EQ(recordswithdata(back), recordswithdata(file));

    TSpectrumFile twice;
    ASSERT_EQ(readdisk(twice, makedisk(0, 0, {{"PROG    BAS", "a"}})), dr_ok);
    twice.addblockparams(dskheaderless, {std::string("prog.bas"), std::string("...")}, std::string("prog    .bas"),
                         12, -1, false);
    twice.addblock(standardblock, std::string("b"), 1, -1, false);
    const Tsaved refused = savedocument(twice, "out.dsk");
    EXPECT_EQ(refused.code, dr_duplicatefile);
    EXPECT_TRUE(refused.bytes.empty());
    // The message names the second of the two.
    EXPECT_NE(refused.message.find("HEADERLESS \"prog.bas\""), std::string::npos) << refused.message;
}

// A disk of more than 256 blocks carries 16-bit block numbers.
TEST(DskWriter, LargeDiskGetsSixteenBitBlockNumbers)
{
    std::vector<Tdiskfile> files = {{"HUGE    BIN", plus3file(3, 65535, 0, 0, pattern(65535, 4))},
                                    {"MORE    BIN", plus3file(3, 65535, 0, 0, pattern(65535, 5))}};
    for (auto& f : files)
        f.name.resize(11, ' ');
    TSpectrumFile file;
    ASSERT_EQ(readdisk(file, makedisk(3, 1, files)), dr_ok);
    // The first file changed: placed anew, in the blocks it had.
    const int header = file.findblocktype(dskbyteheader, true);
    std::string data = file.getblockdatastring(header + 1);
    data[100] = 'x';
    file.setblockdata(header + 1, int32_t(data.size()), data);
    const Tsaved saved = savedocument(file, "out.dsk");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    TDSKImage image("x");
    TMemoryStream in(saved.bytes);
    ASSERT_EQ(image.loadfromstream(in), dr_ok);
    ASSERT_FALSE(image.diskparameters().eightbitblocks());
    std::string directory;
    int32_t pieces, size;
    image.getdirectorydata(pieces, size, directory);
    // Entry 0: 16-bit numbers, the second one the first plus one.
    const int first = uint8_t(directory[16]) | uint8_t(directory[17]) << 8;
    const int second = uint8_t(directory[18]) | uint8_t(directory[19]) << 8;
    EXPECT_EQ(second, first + 1);
    TSpectrumFile back;
    ASSERT_EQ(readdisk(back, saved.bytes), dr_ok);
    EXPECT_EQ(recordswithdata(back), recordswithdata(file));
}

// Block lists a +3 disk cannot take: the code, a message naming the first
// record that does not fit, and no bytes.
TEST(DskWriter, UnrepresentableListsAreRefusedByName)
{
    const std::string disk = makedisk(0, 1, {{"CODE    BIN", plus3file(3, 100, 0, 0, pattern(100, 1))}});
    struct Tcase {
        const char* what;
        std::function<void(TSpectrumFile&)> change;
        int code;
        const char* named;  // part of the message, empty for none
    };
    auto header = [](TSpectrumFile& f) { return f.findblocktype(dskbyteheader, true); };
    const std::vector<Tcase> cases = {
        {"data one byte short, as a fragment",
         [&](TSpectrumFile& f) {
             f.deleteblock(header(f) + 1);
             f.insertblock(header(f) + 1, fragmentblock, std::string(99, 'x'), 99, -1);
         },
         dr_lengthmismatch, "BYTES \"CODE.BIN\""},
        {"header as the last record", [&](TSpectrumFile& f) { f.deleteblock(header(f) + 1); }, dr_headerwithoutbody,
         "BYTES"},
        {"data before any header",
         [&](TSpectrumFile& f) { f.insertblock(header(f), standardblock, std::string("x"), 1, -1); },
         dr_bodywithoutheader, "Block 0005: Standard data"},
        {"a user area outside 0..15",
         [&](TSpectrumFile& f) {
             const int h = header(f);
             const std::string record = f.getblockdatastring(h);
             f.deleteblock(h);
             f.insertblockparams(h, dskbyteheader, {std::string("CODE.BIN"), int64_t(0), int64_t(100), std::string("R U16")},
                                 record, 140, -1);
         },
         dr_badbyteheader, "CODE.BIN"},
        {"no disk records", [&](TSpectrumFile& f) { f.deleteblocksof(makeblockarray({commondisktypeinfo})); },
         dr_nodiskformat, ""},
        {"a file bigger than the disk",
         [&](TSpectrumFile& f) {
             f.addblockparams(dskheaderless, {std::string("BIG"), std::string("...")}, std::string("BIG     .   "), 12,
                              -1, false);
             f.addblock(extendeddatablock, std::string(200000, 'b'), 200000, -1, false);
         },
         dr_nospace, "HEADERLESS \"BIG\""},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        ASSERT_EQ(readdisk(file, disk), dr_ok);
        c.change(file);
        TRecordedMessages recorded;
        const Tsaved saved = savedocument(file, "out.dsk");
        EXPECT_EQ(saved.code, c.code) << c.what << ": " << saved.message;
        EXPECT_TRUE(saved.bytes.empty()) << c.what;
        EXPECT_EQ(saved.message.find(diskimagemessage(c.code).substr(0, 20)), 0u) << c.what << ": " << saved.message;
        if (*c.named) {
            EXPECT_NE(saved.message.find(c.named), std::string::npos) << c.what << ": " << saved.message;
        }
    }
}

// Saving reads the document only: the attached image and its bytes stay.
TEST(DskWriter, SavingLeavesTheDocumentAlone)
{
    const std::string disk = makedisk(0, 0, mixedfiles());
    TSpectrumFile file;
    ASSERT_EQ(readdisk(file, disk), dr_ok);
    const Tcommondiskimage* image = file.diskimage();
    std::string before;
    file.diskimage()->getimagedata(before);
    const std::vector<std::string> records = recordswithdata(file);
    file.addblockparams(dskheaderless, {std::string("NEW"), std::string("...")}, std::string("NEW     .   "), 12, -1,
                        false);
    file.addblock(standardblock, std::string(5000, 'n'), 5000, -1, false);
    ASSERT_EQ(savedocument(file, "out.dsk").code, dr_ok);
    EXPECT_EQ(file.diskimage(), image);
    std::string after;
    file.diskimage()->getimagedata(after);
    EXPECT_TRUE(before == after);
}

// A loaded image of another geometry is left behind only when the user agrees.
TEST(DskWriter, OtherGeometryAsksBeforeANewImage)
{
    TSpectrumFile file;
    ASSERT_EQ(readdisk(file, makedisk(0, 1, {{"A          ", "abc"}})), dr_ok);
    // The records now describe a 720K disk.
    file.deleteblocksof(makeblockarray({commonfiletypeinfo, commondisktypeinfo, commondisksidesinfo,
                                        commondisktracksinfo, commondisksectorinfo, commondiskblocksinfo,
                                        commondiskreservedinfo, commondiskfatinfo}));
    auto wide = TDSKImage::createempty(3, 1);
    Tdiskdescription d;
    int32_t pieces, size;
    d.sides = 2, d.tracks = 80, d.sectors = 9, d.sectorsize = 512, d.blocksize = 2048;
    d.maxblocks = wide->getmaxblocks(), d.reservedsize = wide->getreservedsize(1), d.reservedtracks = 1;
    d.fatsize = wide->getdirectorysize(pieces, size), d.maxfatentries = 256;
    file.adddskdiskinfo(1, 3, d);
    {
        TRecordedMessages recorded;
        recorded.sink.answers = {qa_no};
        const Tsaved saved = savedocument(file, "out.dsk");
        EXPECT_EQ(saved.code, dr_cancelled);
        EXPECT_TRUE(saved.bytes.empty());
        EXPECT_EQ(recorded.sink.questions.size(), 1u);
        EXPECT_TRUE(saved.message.empty());
    }
    TRecordedMessages recorded;
    recorded.sink.answers = {qa_yes};
    const Tsaved saved = savedocument(file, "out.dsk");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    TSpectrumFile back;
    ASSERT_EQ(readdisk(back, saved.bytes), dr_ok);
    int format = -1, kind = -1;
    ASSERT_TRUE(back.getdskdiskinfo(format, d, kind));
    EXPECT_EQ(format, 3);
    EXPECT_EQ(filerows(back), filerows(file));
}

TEST(DskWriter, RecordsOfOtherFormatsAreSkippedAndNamed)
{
    TSpectrumFile file;
    ASSERT_EQ(readdisk(file, makedisk(0, 1, {{"A          ", "abc"}})), dr_ok);
    const int number = file.addblockparams(tapebyteheader, {std::string("tape"), int64_t(0), int64_t(3)},
                                           std::string(17, '\3'), 17, -1, false);
    (void)number;
    const Tsaved saved = savedocument(file, "out.dsk");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    EXPECT_TRUE(saved.skipped);
    ASSERT_EQ(saved.skippedrecords.size(), 1u);
    EXPECT_EQ(file.getblocktype(saved.skippedrecords[0]), tapebyteheader);
}

// A header record written as it is stored, a wrong checksum included.
TEST(DskWriter, StoredChecksumIsKept)
{
    TSpectrumFile file;
    ASSERT_EQ(readdisk(file, makedisk(0, 0, {{"BROKEN     ", plus3file(3, 3, 0, 0, "abc", 5)}})), dr_ok);
    const Tsaved saved = savedocument(file, "out.dsk");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    TDSKImage image("x");
    TMemoryStream in(saved.bytes);
    ASSERT_EQ(image.loadfromstream(in), dr_ok);
    image.readdirectory();
    ASSERT_EQ(image.getcount(), 1);
    EXPECT_TRUE(image.getfile(0)->body == plus3file(3, 3, 0, 0, "abc", 5));
}

// ---- cpmtools and libdsk as outside judges -----------------------------------

namespace {

bool cpmtoolsavailable()
{
    return toolavailable("dskform") && toolavailable("dsktrans") && toolavailable("cpmcp") && toolavailable("cpmls");
}

}  // namespace

// A disk written here: cpmls lists every file in its user area, cpmcp copies
// each out with the PLUS3DOS header and body as the records hold them.
TEST(DskOracle, WrittenDisksAreListedAndCopiedByCpmtools)
{
    if (!cpmtoolsavailable())
        GTEST_SKIP() << "cpmtools or libdsk-utils not installed";
    struct Tcase {
        int format, kind;
        const char* diskdef;
    };
    for (const Tcase& c : {Tcase{0, 0, "pcw"}, Tcase{0, 1, "pcw"}, Tcase{3, 1, "cf2dd"}}) {
        TSpectrumFile file;
        ASSERT_EQ(readdisk(file, makedisk(c.format, c.kind, {})), dr_ok);
        // Files composed as records: +3DOS headers and a headerless file in area 3.
        const std::vector<std::pair<std::string, std::string>> bodies = {
            {"LOADER.BAS", plus3file(0, 300, 10, 250, pattern(300, 21))},
            {"CODE.BIN", plus3file(3, 20000, 32768, 0, pattern(20000, 22))},
        };
        for (const auto& [name, body] : bodies) {
            const std::string record = cpmnametodotted(filenametocpmname(name)) + body.substr(0, 128);
            file.addblockparams(name == "LOADER.BAS" ? dskprogramlineheader : dskbyteheader,
                                name == "LOADER.BAS"
                                    ? Ttemplatevalues{name, int64_t(10), int64_t(250), int64_t(50), std::string("...")}
                                    : Ttemplatevalues{name, int64_t(32768), int64_t(20000), std::string("R..")},
                                record, 140, -1, false);
            file.addblock(standardblock, body.substr(128), int32_t(body.size() - 128), -1, false);
        }
        file.addblockparams(dskheaderless, {std::string("NOTES.TXT"), std::string("... U3")},
                            std::string("NOTES   .TXT"), 12, -1, false);
        file.addblock(standardblock, std::string("area three"), 10, -1, false);
        const Tsaved saved = savedocument(file, "out.dsk");
        ASSERT_EQ(saved.code, dr_ok) << saved.message;

        TTempFolder folder;
        const std::string disk = folder.file("ours.dsk");
        ASSERT_TRUE(writewholefile(disk, saved.bytes));
        const std::string type = c.kind ? "edsk" : "dsk";
        std::string listing;
        ASSERT_EQ(runtool({"cpmls", "-f", c.diskdef, "-T", type, disk}, {}, &listing), 0);
        EXPECT_EQ(listing, "0:\ncode.bin\nloader.bas\n\n3:\nnotes.txt\n") << c.diskdef;
        // libdsk reads every sector of it: the raw image it makes lists the same.
        const std::string raw = folder.file("ours.raw");
        ASSERT_EQ(runtool({"dsktrans", "-itype", type, disk, "-otype", "raw", raw}), 0) << c.diskdef;
        std::string rawlisting;
        ASSERT_EQ(runtool({"cpmls", "-f", c.diskdef, "-T", "raw", raw}, {}, &rawlisting), 0);
        EXPECT_EQ(rawlisting, listing) << c.diskdef;
        for (const auto& [name, body] : bodies) {
            const std::string out = folder.file(name);
            ASSERT_EQ(runtool({"cpmcp", "-f", c.diskdef, "-T", type, disk, "0:" + name, out}), 0) << name;
            std::string copied;
            ASSERT_TRUE(readwholefile(out, copied));
            EXPECT_TRUE(copied == body) << name << " " << copied.size();
        }
        const std::string notes = folder.file("notes.txt");
        ASSERT_EQ(runtool({"cpmcp", "-f", c.diskdef, "-T", type, disk, "3:notes.txt", notes}), 0);
        std::string copied;
        ASSERT_TRUE(readwholefile(notes, copied));
        EXPECT_EQ(copied, "area three");
    }
}

// A disk made by dskform and filled by cpmcp reads into the records of its
// files, in their user areas; written again, cpmcp copies the same bytes out.
TEST(DskOracle, DisksMadeByCpmtoolsReadIntoTheirFiles)
{
    if (!cpmtoolsavailable())
        GTEST_SKIP() << "cpmtools or libdsk-utils not installed";
    TTempFolder folder;
    const std::string disk = folder.file("theirs.dsk");
    ASSERT_EQ(runtool({"dskform", "-type", "dsk", "-format", "pcw180", disk}), 0);
    struct Thost {
        std::string name;
        std::string body;
        int user;
    };
    const std::vector<Thost> files = {
        {"game.bin", plus3file(3, 3000, 32768, 0, pattern(3000, 31)), 0},
        {"screen.scr", plus3file(3, 6912, 16384, 0, pattern(6912, 32)), 0},
        {"readme.txt", "a headerless file", 2},
    };
    for (const Thost& f : files) {
        const std::string host = folder.file(f.name);
        ASSERT_TRUE(writewholefile(host, f.body));
        ASSERT_EQ(runtool({"cpmcp", "-f", "pcw", "-T", "dsk", disk, host, std::to_string(f.user) + ":" + f.name}), 0);
    }
    std::string bytes;
    ASSERT_TRUE(readwholefile(disk, bytes));
    TSpectrumFile file;
    ASSERT_EQ(readdisk(file, bytes), dr_ok);
    EXPECT_EQ(filerows(file),
              (std::vector<std::string>{
                  row(dskbyteheader, "BYTES \"GAME.BIN\" CODE 32768,3000", "Attr:\"...\"", 140),
                  row(standardblock, "  Standard data", "", 3000),
                  row(dskscreensheader, "BYTES \"SCREEN.SCR\" SCREEN$", "Attr:\"...\"", 140),
                  row(standardblock, "  Standard data", "", 6912),
                  row(dskheaderless, "HEADERLESS \"README.TXT\"", "Attr:\"... U2\"", 12),
                  row(standardblock, "  Standard data", "", 17),
              }));
    EXPECT_TRUE(file.getblockdatastring(file.findblocktype(dskscreensheader, true) + 1) == files[1].body.substr(128));

    const Tsaved saved = savedocument(file, "out.dsk");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    const std::string ours = folder.file("ours.dsk");
    ASSERT_TRUE(writewholefile(ours, saved.bytes));
    for (const Thost& f : files) {
        const std::string out = folder.file("out-" + f.name);
        ASSERT_EQ(runtool({"cpmcp", "-f", "pcw", "-T", "dsk", ours, std::to_string(f.user) + ":" + f.name, out}), 0)
            << f.name;
        std::string copied;
        ASSERT_TRUE(readwholefile(out, copied));
        EXPECT_TRUE(copied == f.body) << f.name;
    }
}

// A disk image through a meta file keeps its kind. The meta file leaves out
// the file type records of the files read, but for the one that names a DSK
// image's kind: read back, the document names the kind it named before, the
// records alone give an image of that kind, and the image saved from the
// document is the one its direct save gives, the kind in its signature and
// for libdsk's dskid, its file for cpmtools. A Standard DSK made by dskform
// and filled by cpmcp, an Extended one made here (were the rule to drop
// either kind, that image would come back without its kind, a Standard one
// as an Extended one).
TEST(DskOracle, AnImageThroughAMetaFileKeepsItsKind)
{
    struct Tcase {
        const char* kind;
        const char* signature;
        const char* driver;  // dskid's name for it
        const char* type;    // libdsk's
        bool bytools;
    };
    const Tcase cases[] = {
        {"Standard DSK", "MV - CPC", "CPCEMU .DSK driver", "dsk", true},
        {"Extended DSK", "EXTENDED CPC DSK File", "Extended .DSK driver", "edsk", false},
    };
    const std::string body = "a headerless file";
    TTempFolder folder;
    bool skipped = false;
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string image;
        if (c.bytools) {
            if (!cpmtoolsavailable() || !toolavailable("dskid")) {
                skipped = true;
                continue;
            }
            const std::string made = folder.file("made.dsk"), host = folder.file("notes.txt");
            ASSERT_EQ(runtool({"dskform", "-type", c.type, "-format", "pcw180", made}), 0);
            ASSERT_TRUE(writewholefile(host, body));
            ASSERT_EQ(runtool({"cpmcp", "-f", "pcw", "-T", c.type, made, host, "0:notes.txt"}), 0);
            ASSERT_TRUE(readwholefile(made, image));
        } else {
            image = makedisk(0, 1, {{"NOTES   TXT", body, 0}});
        }
        TSpectrumFile document;
        ASSERT_EQ(readdisk(document, image), dr_ok);
        // The image its records give, without the image read.
        TSpectrumFile records;
        records.appendblocks(document, 0, document.getblockcount() - 1);
        const Tsaved before = savedocument(records, "before.dsk");
        ASSERT_EQ(before.code, dr_ok) << before.message;
        EXPECT_EQ(before.bytes.rfind(c.signature, 0), 0u);

        const Tsaved meta = savedocument(document, "image.vrm");
        ASSERT_EQ(meta.code, 0) << meta.message;
        TSpectrumFile back;
        ASSERT_GT(loaddocument(back, meta.bytes, "image.vrm"), 0);
        // The meta file's own file type record, the image file's, and the
        // one that names the kind.
        std::vector<std::string> filetypes;
        for (int i = 0; i < back.getblockcount(); ++i)
            if (back.getblocktype(i) == commonfiletypeinfo)
                filetypes.push_back(back.getblockinfo(i));
        EXPECT_EQ(filetypes, (std::vector<std::string>{"Vorrekhaus meta files", "+3 Disk image files", c.kind}));
        const Tsaved after = savedocument(back, "after.dsk");
        ASSERT_EQ(after.code, dr_ok) << after.message;
        EXPECT_EQ(after.bytes.rfind(c.signature, 0), 0u);
        const Tsaved direct = savedocument(document, "direct.dsk");
        ASSERT_EQ(direct.code, dr_ok) << direct.message;
        EXPECT_TRUE(after.bytes == direct.bytes);

        if (!cpmtoolsavailable() || !toolavailable("dskid")) {
            skipped = true;
            continue;
        }
        const std::string saved = folder.file("after.dsk");
        ASSERT_TRUE(writewholefile(saved, after.bytes));
        std::string identified;
        ASSERT_EQ(runtool({"dskid", saved}, {}, &identified), 0);
        EXPECT_NE(identified.find(std::string("Driver:      ") + c.driver), std::string::npos) << identified;
        const std::string copied = folder.file("copied.txt");
        ASSERT_EQ(runtool({"cpmcp", "-f", "pcw", "-T", c.type, saved, "0:notes.txt", copied}), 0);
        std::string text;
        ASSERT_TRUE(readwholefile(copied, text));
        EXPECT_EQ(text.substr(0, body.size()), body);
    }
    if (skipped)
        GTEST_SKIP() << "libdsk-utils or cpmtools not installed: the Standard DSK made by dskform not tried";
}

// ---- An image through a meta file -------------------------------------------

namespace {

// The first sector of track 0 in the ID order: the disk specification and,
// on a +3, the boot code after it.
TDSKSector* firstsector(TDSKImage& image)
{
    TDSKTrack* track = image.disk->gettrack(0);
    TDSKSector* first = nullptr;
    for (const auto& s : track->sectors)
        if (!first || s->idsector < first->idsector)
            first = s.get();
    return first;
}

// A disk as a +3 user leaves it: every track marked with the data rate and
// recording mode newer tools give (01h, 02h), code after the disk
// specification and the byte that makes the sector's sum 3 (a disk the +3
// boots from), the rest of the reserved track in use, and files that end
// short of their last record, E5h after them.
std::string bootabledisk(int format, int kind)
{
    TDSKImage image("x");
    TMemoryStream in(makedisk(format, kind,
                              {{"LOADER  BAS", plus3file(0, 300, 10, 250, pattern(300, 41))},
                               {"NOTES   TXT", "ends inside its record", 0}}));
    EXPECT_EQ(image.loadfromstream(in), dr_ok);
    for (int32_t t = 0; t < image.disk->getside(0)->gettrackcount() * image.disk->getsidecount(); ++t) {
        image.disk->gettrack(t)->datarate = 1;
        image.disk->gettrack(t)->recordingmode = 2;
    }
    for (const auto& s : image.disk->gettrack(0)->sectors)
        if (s.get() != firstsector(image))
            s->setdatastring(pattern(size_t(s->size()), 42 + s->idsector));
    TDSKSector* boot = firstsector(image);
    std::string sector = boot->getdata();
    sector.replace(16, std::string::npos, pattern(sector.size() - 16, 43));
    sector[15] = 0;
    uint8_t sum = 0;
    for (char c : sector)
        sum = uint8_t(sum + uint8_t(c));
    sector[15] = char(3 - sum);
    boot->setdatastring(sector);
    TMemoryStream out;
    EXPECT_EQ(image.savetostream(out, false, 2), dr_ok);
    return out.bytes();
}

// The document saved as a meta file, that read back into back and saved as
// a DSK.
Tsaved savedthroughmeta(const TSpectrumFile& document, TSpectrumFile& back, std::string* metabytes = nullptr)
{
    const Tsaved meta = savedocument(document, "image.vrm");
    EXPECT_EQ(meta.code, 0) << meta.message;
    EXPECT_GT(loaddocument(back, meta.bytes, "image.vrm"), 0);
    if (metabytes)
        *metabytes = meta.bytes;
    return savedocument(back, "image.dsk");
}

}  // namespace

// A disk saved through a meta file gives the image it came from, byte for
// byte as the direct save does: the boot code and its sum, each track's
// data rate and recording mode, the bytes after the files. cpmtools lists
// and copies its files, and libdsk's raw copy of it begins with the boot
// sector. Disks made here and, where the tools are there, by dskform and
// cpmcp.
TEST(DskOracle, AnImageThroughAMetaFileIsTheImageItCameFrom)
{
    struct Tcase {
        const char* what;
        std::string image;
        const char* diskdef;
        const char* type;
    };
    std::vector<Tcase> cases = {
        {"a bootable +3 disk", bootabledisk(0, 0), "pcw", "dsk"},
        {"an Extended DSK of two sides", bootabledisk(3, 1), "cf2dd", "edsk"},
        {"a Standard DSK", makedisk(0, 0, mixedfiles()), "pcw", "dsk"},
    };
    const bool tools = cpmtoolsavailable();
    TTempFolder folder;
    const std::string host = folder.file("host.txt");
    const std::string hostbody = "copied in by cpmcp";
    if (tools) {
        ASSERT_TRUE(writewholefile(host, hostbody));
        const std::string made = folder.file("pcw180.dsk");
        ASSERT_EQ(runtool({"dskform", "-type", "dsk", "-format", "pcw180", made}), 0);
        ASSERT_EQ(runtool({"cpmcp", "-f", "pcw", "-T", "dsk", made, host, "0:host.txt"}), 0);
        std::string bytes;
        ASSERT_TRUE(readwholefile(made, bytes));
        cases.push_back({"a Standard DSK made by dskform", bytes, "pcw", "dsk"});
    }
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        TSpectrumFile document;
        ASSERT_EQ(readdisk(document, c.image), dr_ok);
        const Tsaved direct = savedocument(document, "direct.dsk");
        ASSERT_EQ(direct.code, dr_ok) << direct.message;
        EXPECT_TRUE(direct.bytes == c.image);
        TSpectrumFile back;
        const Tsaved after = savedthroughmeta(document, back);
        ASSERT_EQ(after.code, dr_ok) << after.message;
        EXPECT_TRUE(after.bytes == direct.bytes);

        if (!tools)
            continue;
        const std::string saved = folder.file("after.dsk"), raw = folder.file("after.raw");
        ASSERT_TRUE(writewholefile(saved, after.bytes));
        std::string listing;
        ASSERT_EQ(runtool({"cpmls", "-f", c.diskdef, "-T", c.type, saved}, {}, &listing), 0);
        const std::string copied = folder.file("copied");
        for (int i = 0; i + 1 < back.getblockcount(); ++i) {
            const int type = back.getblocktype(i);
            if (type < dskprogramheader || type > dskheaderless)
                continue;
            const std::string name = lowercase(cpmnametotext(dottedtocpmname(back.getblockdatastring(i).substr(0, 12))));
            std::string params;
            bool readonly, system, archive;
            uint8_t user = 0;
            ASSERT_TRUE(back.getparams(i, params));
            ASSERT_TRUE(parseplus3attributes(diskheaderlast(params), readonly, system, archive, user));
            EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
            ASSERT_EQ(runtool({"cpmcp", "-f", c.diskdef, "-T", c.type, saved, std::to_string(user) + ":" + name, copied}),
                      0)
                << name;
            std::string bytes;
            ASSERT_TRUE(readwholefile(copied, bytes));
            const std::string header = type == dskheaderless ? "" : back.getblockdatastring(i).substr(12);
            EXPECT_TRUE(bytes == header + back.getblockdatastring(i + 1)) << name;
        }
        ASSERT_EQ(runtool({"dsktrans", "-itype", c.type, saved, "-otype", "raw", raw}), 0);
        std::string rawbytes;
        ASSERT_TRUE(readwholefile(raw, rawbytes));
        TDSKImage image("x");
        TMemoryStream in(c.image);
        ASSERT_EQ(image.loadfromstream(in), dr_ok);
        EXPECT_TRUE(rawbytes.substr(0, 512) == firstsector(image)->getdata());
    }
    if (!tools)
        GTEST_SKIP() << "cpmtools or libdsk-utils not installed: the disks were not given to them";
}

// A meta file saved from a document read back from one carries the image
// on. A meta file without the image (one written before meta files carried
// images, here that of the records alone) reads as before: the disk saved
// from it is the one the records give, the program's own reserved track.
TEST(DskOracle, AMetaFileCarriesTheImageOnAndOneWithoutItReadsAsBefore)
{
    const std::string image = bootabledisk(0, 0);
    TSpectrumFile document, back, again;
    ASSERT_EQ(readdisk(document, image), dr_ok);
    ASSERT_EQ(savedthroughmeta(document, back).code, dr_ok);
    const Tsaved afteragain = savedthroughmeta(back, again);
    ASSERT_EQ(afteragain.code, dr_ok) << afteragain.message;
    EXPECT_TRUE(afteragain.bytes == image);

    TSpectrumFile records, oldback;
    records.appendblocks(document, 0, document.getblockcount() - 1);
    const Tsaved fromrecords = savedocument(records, "records.dsk");
    ASSERT_EQ(fromrecords.code, dr_ok) << fromrecords.message;
    std::string oldmeta;
    const Tsaved fromold = savedthroughmeta(records, oldback, &oldmeta);
    ASSERT_EQ(fromold.code, dr_ok) << fromold.message;
    EXPECT_LT(oldmeta.size(), 2048u);
    EXPECT_TRUE(fromold.bytes == fromrecords.bytes);
    EXPECT_FALSE(fromold.bytes == image);
}
