// TR-DOS image, SCL and Hobeta writers: records composed here written out,
// the bytes checked against the catalogue and system sector layout, read
// back with our readers, and an SCL of ours turned into a TRD by scl2trd
// (fuse-emulator-utils) compared with the TRD we write.
#include "formats/disks/trdosfiles.h"
#include "model/filetypes.h"

#include "common/utility.h"
#include "diskformattesting.h"
#include "model/disks/trdimage.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

std::string trdrecord(const std::string& name, char type, uint16_t start, uint16_t length, uint16_t extra = 0)
{
    Ttrdosrecord r;
    r.name = name;
    r.name.resize(8, ' ');
    r.type = uint8_t(type);
    r.start = start;
    r.length = length;
    r.extra = extra;
    return r.encode();
}

// A document with the disk records of an empty disk of the type (read from
// an image of ours, so a disk image is attached as after opening a file).
void emptydisk(TSpectrumFile& file, int disktype = 1, bool keepimage = true)
{
    auto image = TTRDimage::createempty(disktype);
    TMemoryStream out;
    ASSERT_EQ(image->savetostream(out), dr_ok);
    out.seek(0);
    ASSERT_EQ(readtrdimage(file, out, "", int64_t(out.size()), false, nullptr), dr_ok);
    if (!keepimage)
        file.freediskimage();
}

void addfile(TSpectrumFile& file, int headertype, const Ttemplatevalues& params, const std::string& record,
             const std::string& data, int datatype = standardblock)
{
    file.addblockparams(headertype, params, record, 15, -1, false);
    file.addblock(datatype, data.empty() ? Tblockdata() : Tblockdata(data), int32_t(data.size()), -1, false);
}

void addcode(TSpectrumFile& file, const std::string& name, uint16_t start, const std::string& data)
{
    addfile(file, trdbyteheader, {name, int64_t(start), int64_t(data.size())},
            trdrecord(name, 'C', start, uint16_t(data.size())), data);
}

void addscreen(TSpectrumFile& file, const std::string& name, const std::string& data)
{
    addfile(file, trdscreensheader, {name}, trdrecord(name, 'C', 16384, 6912), data);
}

void addprint(TSpectrumFile& file, const std::string& name, const std::string& data)
{
    const uint32_t length = uint32_t(data.size());
    Ttrdosrecord r;
    r.name = name;
    r.name.resize(8, ' ');
    r.type = '#';
    r.start = 0;
    r.length = uint16_t(length & 0xFFFF);
    r.extra = uint16_t(length >> 16);
    addfile(file, trdprintheader, {name, std::string("Connected"), int64_t(length)}, r.encode(), data,
            length > 65535 ? extendeddatablock : standardblock);
}

struct Tentry {
    std::string name;
    char type;
    int start, length, sectors, sector, track;
};

std::vector<Tentry> catalogue(const std::string& image)
{
    std::vector<Tentry> entries;
    for (size_t e = 0; e < 128 && image[e * 16] != 0; ++e) {
        const std::string_view x(image.data() + e * 16, 16);
        entries.push_back({std::string(x.substr(0, 8)), x[8], uint8_t(x[9]) | uint8_t(x[10]) << 8,
                           uint8_t(x[11]) | uint8_t(x[12]) << 8, uint8_t(x[13]), uint8_t(x[14]), uint8_t(x[15])});
    }
    return entries;
}

bool operator==(const Tentry& a, const Tentry& b)
{
    return a.name == b.name && a.type == b.type && a.start == b.start && a.length == b.length &&
           a.sectors == b.sectors && a.sector == b.sector && a.track == b.track;
}

std::ostream& operator<<(std::ostream& out, const Tentry& e)
{
    return out << e.name << " " << e.type << " " << e.start << " " << e.length << " " << e.sectors << " @"
               << e.track << "/" << e.sector;
}

uint8_t systembyte(const std::string& image, size_t offset)
{
    return uint8_t(image[2048 + offset]);
}

std::vector<std::string> filerecords(const TSpectrumFile& file)
{
    std::vector<std::string> rows = recordswithdata(file);
    std::vector<std::string> files;
    for (int i = 0; i < file.getblockcount(); ++i) {
        const int type = file.getblocktype(i);
        if ((type >= trdprogramheader && type <= trdprintheader) || type == standardblock || type == fragmentblock ||
            type == extendeddatablock || type == extendedfragmentblock)
            files.push_back(rows[size_t(i)]);
    }
    return files;
}

}  // namespace

// One code file on a new disk: at track 1 sector 0, one entry, the system
// sector saying where free space begins and how much is left.
TEST(TrdWriter, OneFileOnAnEmptyDisk)
{
    TSpectrumFile file;
    emptydisk(file, 1, false);
    addcode(file, "code", 32768, pattern(1000, 1));
    const Tsaved saved = savedocument(file, "out.trd");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    ASSERT_EQ(saved.bytes.size(), 655360u);
    EXPECT_EQ(catalogue(saved.bytes), (std::vector<Tentry>{{"code    ", 'C', 32768, 1000, 4, 0, 1}}));
    EXPECT_TRUE(saved.bytes.substr(4096, 1000) == pattern(1000, 1));
    EXPECT_EQ(systembyte(saved.bytes, 0xE1), 4);  // first free sector
    EXPECT_EQ(systembyte(saved.bytes, 0xE2), 1);  // first free track
    EXPECT_EQ(systembyte(saved.bytes, 0xE3), 22);
    EXPECT_EQ(systembyte(saved.bytes, 0xE4), 1);
    EXPECT_EQ(systembyte(saved.bytes, 0xE5) | systembyte(saved.bytes, 0xE6) << 8, 2560 - 20);
    EXPECT_EQ(systembyte(saved.bytes, 0xE7), 0x10);
    EXPECT_EQ(saved.bytes.substr(2048 + 0xF5, 8), "VORREKHA");
}

// Programs and arrays carry their autostart or name word after 80h AAh; a
// broken program (from a fragment) carries none.
TEST(TrdWriter, TrailersOfProgramsAndArrays)
{
    TSpectrumFile file;
    emptydisk(file);
    const std::string program = pattern(100, 2);
    addfile(file, trdprogramlineheader, {std::string("prog"), int64_t(10), int64_t(80), int64_t(20)},
            trdrecord("prog", 'B', 100, 80, 10), program);
    addfile(file, trdnumheader, {std::string("nums"), std::string("b()"), int64_t(5)},
            trdrecord("nums", 'D', 0, 5, 0x8200), "12345");
    addfile(file, trdprogramheader, {std::string("broken"), int64_t(50), int64_t(0)}, trdrecord("broken", 'B', 50, 50),
            pattern(30, 3), fragmentblock);
    const Tsaved saved = savedocument(file, "out.trd");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    const std::vector<Tentry> entries = catalogue(saved.bytes);
    ASSERT_EQ(entries.size(), 3u);
    const size_t prog = size_t(entries[0].track * 16 + entries[0].sector) * 256;
    EXPECT_TRUE(saved.bytes.substr(prog, 104) == program + std::string("\x80\xAA\x0A\x00", 4));
    const size_t nums = size_t(entries[1].track * 16 + entries[1].sector) * 256;
    EXPECT_TRUE(saved.bytes.substr(nums, 9) == std::string("12345\x80\xAA\x00\x82", 9));
    const size_t broken = size_t(entries[2].track * 16 + entries[2].sector) * 256;
    EXPECT_TRUE(saved.bytes.substr(broken, 30) == pattern(30, 3));
    EXPECT_EQ(saved.bytes.substr(broken + 30, 2), std::string(2, '\0'));
}

// A joined print file needs one entry per 4096 bytes, rounded up (was: the
// length shifted right by 12, so a 5,000-byte file lost its second part and
// one of 10,000 bytes its third).
TEST(TrdWriter, JoinedPrintFilesTakeOneEntryPerPart)
{
    struct Tcase {
        size_t length;
        std::vector<int> parts;
    };
    for (const Tcase& c : {Tcase{5000, {4096, 904}}, Tcase{10000, {4096, 4096, 1808}}, Tcase{8192, {4096, 4096}}}) {
        TSpectrumFile file;
        emptydisk(file);
        addprint(file, "text", pattern(c.length, 4));
        const Tsaved saved = savedocument(file, "out.trd");
        ASSERT_EQ(saved.code, dr_ok) << saved.message;
        const std::vector<Tentry> entries = catalogue(saved.bytes);
        ASSERT_EQ(entries.size(), c.parts.size()) << c.length;
        int sectors = 0;
        for (size_t k = 0; k < entries.size(); ++k) {
            EXPECT_EQ(entries[k].start, int(k) | 32 << 8) << c.length << " part " << k;
            EXPECT_EQ(entries[k].length, c.parts[k]) << c.length << " part " << k;
            EXPECT_EQ(entries[k].track * 16 + entries[k].sector, 16 + sectors) << c.length << " part " << k;
            sectors += entries[k].sectors;
        }
        EXPECT_EQ(sectors, int((c.length + 255) / 256));
        // Read back: the parts joined into the file again.
        TSpectrumFile back;
        ASSERT_EQ(loaddocument(back, saved.bytes, "back.trd"), ft_trd);
        EXPECT_EQ(filerecords(back), filerecords(file)) << c.length;
    }
}

// Names are the name and the type letter (a print file's part number too),
// compared with regard to case.
TEST(TrdWriter, DuplicatesAreTheSameNameAndType)
{
    struct Tcase {
        const char* what;
        std::vector<std::pair<std::string, char>> files;
        int code;
    };
    const std::vector<Tcase> cases = {
        {"same name, types B and C", {{"game", 'B'}, {"game", 'C'}}, dr_ok},
        {"names differing in case", {{"game", 'C'}, {"GAME", 'C'}}, dr_ok},
        {"same name and type", {{"game", 'C'}, {"game", 'C'}}, dr_duplicatefile},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        emptydisk(file);
        for (const auto& [name, type] : c.files) {
            if (type == 'B')
                addfile(file, trdprogramheader, {name, int64_t(3), int64_t(0)}, trdrecord(name, 'B', 3, 3), "abc");
            else
                addcode(file, name, 0, "abc");
        }
        const Tsaved saved = savedocument(file, "out.trd");
        EXPECT_EQ(saved.code, c.code) << c.what << ": " << saved.message;
        if (c.code) {
            EXPECT_NE(saved.message.find(": BYTES \"game\""), std::string::npos) << saved.message;
        }
    }
}

// Lists a TR-DOS disk cannot hold: the code and the first record that does
// not fit; no bytes, and the document's image as it was.
TEST(TrdWriter, UnrepresentableListsAreRefusedByName)
{
    struct Tcase {
        const char* what;
        std::function<void(TSpectrumFile&)> add;
        int code;
        const char* named;
    };
    const std::vector<Tcase> cases = {
        {"more than the disk holds",
         [](TSpectrumFile& f) {
             for (int k = 0; k < 11; ++k)
                 addcode(f, "big" + std::to_string(k), 0, pattern(60000, k));
         },
         dr_nospace, "BYTES \"big10\" CODE 0,60000"},
        {"more files than the catalogue holds",
         [](TSpectrumFile& f) {
             for (int k = 0; k < 129; ++k)
                 addcode(f, "f" + std::to_string(k), 0, "x");
         },
         dr_noentries, ""},
        {"a file of more than 255 sectors", [](TSpectrumFile& f) { addcode(f, "huge", 0, pattern(65535, 1)); },
         dr_badfilelength, "BYTES \"huge\""},
        {"a code file one byte short",
         [](TSpectrumFile& f) {
             f.addblockparams(trdbyteheader, {std::string("short"), int64_t(0), int64_t(10)},
                              trdrecord("short", 'C', 0, 10), 15, -1, false);
             f.addblock(standardblock, std::string(9, 'x'), 9, -1, false);
         },
         dr_lengthmismatch, "BYTES \"short\""},
        {"a bad custom type text",
         [](TSpectrumFile& f) {
             addfile(f, trdcustomheader,
                     {std::string("odd"), std::string("X"), int64_t(1), int64_t(0), std::string("none")},
                     trdrecord("odd", 'X', 0, 1), "x");
         },
         dr_badcustomheader, "CUSTOM HEADER \"odd\""},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        emptydisk(file);
        std::string before;
        file.diskimage()->getimagedata(before);
        c.add(file);
        for (const char* name : {"out.trd"}) {
            const Tsaved saved = savedocument(file, name);
            EXPECT_EQ(saved.code, c.code) << c.what << ": " << saved.message;
            EXPECT_TRUE(saved.bytes.empty()) << c.what;
            if (*c.named) {
                EXPECT_NE(saved.message.find(c.named), std::string::npos) << c.what << ": " << saved.message;
            }
        }
        std::string after;
        file.diskimage()->getimagedata(after);
        EXPECT_TRUE(before == after) << c.what;
    }
}

// A TRD read, written and read again: the same records; the label and disk
// type of the loaded image stay.
TEST(TrdWriter, ReadAndWrittenBackKeepsRecordsAndLabel)
{
    TSpectrumFile file;
    emptydisk(file, 3);
    addscreen(file, "screen", pattern(6912, 5));
    addfile(file, trdprogramlineheader, {std::string("boot"), int64_t(1), int64_t(90), int64_t(10)},
            trdrecord("boot", 'B', 100, 90, 1), pattern(100, 6));
    addfile(file, trdalphaheader, {std::string("chars"), std::string("c$()"), int64_t(7)},
            trdrecord("chars", 'D', 0, 7, 0xC300), "abcdefg");
    // A "D" file whose name byte lacks bit 7 shows as a custom header.
    addfile(file, trdcustomheader, {std::string("odd"), std::string("\"D\""), int64_t(3), int64_t(0), std::string("65")},
            trdrecord("odd", 'D', 0, 3, 0x41), "xyz");
    addprint(file, "text", pattern(9000, 7));
    const Tsaved saved = savedocument(file, "out.trd");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    ASSERT_EQ(saved.bytes.size(), 327680u);
    TSpectrumFile back;
    ASSERT_EQ(loaddocument(back, saved.bytes, "back.trd"), ft_trd);
    EXPECT_EQ(recordswithdata(back), recordswithdata(file));
    const Tsaved again = savedocument(back, "again.trd");
    ASSERT_EQ(again.code, dr_ok) << again.message;
    EXPECT_TRUE(again.bytes == saved.bytes);
}

// Hobeta: one file, its header's checksum over the entry, 0 and the sector
// count; the body padded to whole sectors, an empty one to one zero byte.
TEST(HobetaWriter, OneFileWithItsChecksum)
{
    struct Tcase {
        const char* what;
        std::function<void(TSpectrumFile&)> add;
        std::string entry;
        std::string body;
    };
    const std::vector<Tcase> cases = {
        {"code", [](TSpectrumFile& f) { addcode(f, "code", 32768, pattern(300, 8)); }, trdrecord("code", 'C', 32768, 300).substr(0, 13),
         pattern(300, 8) + std::string(212, '\0')},
        {"empty code", [](TSpectrumFile& f) { addcode(f, "none", 0, ""); }, trdrecord("none", 'C', 0, 0).substr(0, 13),
         std::string(256, '\0')},
        {"program",
         [](TSpectrumFile& f) {
             addfile(f, trdprogramlineheader, {std::string("prog"), int64_t(5), int64_t(6), int64_t(0)},
                     trdrecord("prog", 'B', 6, 6, 5), std::string("\0\x05\x02\0\xEA\x0D", 6));
         },
         trdrecord("prog", 'B', 6, 6).substr(0, 13), std::string("\0\x05\x02\0\xEA\x0D\x80\xAA\x05\0", 10) + std::string(246, '\0')},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        c.add(file);
        const Tsaved saved = savedocument(file, "out.$c");
        ASSERT_EQ(saved.code, dr_ok) << c.what << ": " << saved.message;
        ASSERT_EQ(saved.bytes.size(), 17 + c.body.size()) << c.what;
        EXPECT_EQ(saved.bytes.substr(0, 13), c.entry) << c.what;
        EXPECT_EQ(saved.bytes[13], '\0');
        EXPECT_EQ(uint8_t(saved.bytes[14]), c.body.size() / 256) << c.what;
        // Sum over the 15 bytes of byte x 257 + position, 16 bits.
        uint32_t sum = 0;
        for (int i = 0; i < 15; ++i)
            sum += uint8_t(saved.bytes[size_t(i)]) * 257u + uint32_t(i);
        EXPECT_EQ(saved.bytes.substr(15, 2), word(sum & 0xFFFF)) << c.what;
        EXPECT_TRUE(saved.bytes.substr(17) == c.body) << c.what;
        TSpectrumFile back;
        EXPECT_GT(loaddocument(back, saved.bytes, "back.$c"), 0) << c.what;
        EXPECT_EQ(filerecords(back), filerecords(file)) << c.what;
    }
}

TEST(HobetaWriter, OnlyOneFileOfOneEntry)
{
    TSpectrumFile two;
    addcode(two, "one", 0, "a");
    addcode(two, "two", 0, "b");
    Tsaved saved = savedocument(two, "out.$b");
    EXPECT_EQ(saved.code, dr_toomanyfiles);
    EXPECT_NE(saved.message.find("BYTES \"two\""), std::string::npos) << saved.message;
    // A joined print file takes two entries or more, whatever its length
    // (was: below 8192 bytes the shifted count said one, and the write
    // failed later with a write error).
    for (size_t length : {size_t(5000), size_t(9000)}) {
        TSpectrumFile joined;
        addprint(joined, "text", pattern(length, 1));
        saved = savedocument(joined, "out.$d");
        EXPECT_EQ(saved.code, dr_toomanyfiles) << length;
        EXPECT_TRUE(saved.bytes.empty());
    }
    TSpectrumFile none;
    EXPECT_EQ(savedocument(none, "out.$b").code, dr_toomanyfiles);
}

// SCL: the catalogue of 14-byte entries, the bodies in whole sectors, the
// 32-bit sum of all bytes at the end; read back, the same records.
TEST(SclWriter, ArchiveReadsBack)
{
    TSpectrumFile file;
    addcode(file, "code", 32768, pattern(700, 9));
    addfile(file, trdprogramheader, {std::string("prog"), int64_t(40), int64_t(10)}, trdrecord("prog", 'B', 50, 40),
            pattern(50, 10));
    const Tsaved saved = savedocument(file, "out.scl");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    ASSERT_EQ(saved.bytes.size(), 9u + 2 * 14 + 3 * 256 + 256 + 4);
    EXPECT_EQ(saved.bytes.substr(0, 9), std::string("SINCLAIR\x02"));
    EXPECT_EQ(saved.bytes.substr(9, 14), trdrecord("code", 'C', 32768, 700).substr(0, 13) + '\x03');
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 < saved.bytes.size(); ++i)
        sum += uint8_t(saved.bytes[i]);
    EXPECT_EQ(saved.bytes.substr(saved.bytes.size() - 4), word(sum & 0xFFFF) + word(sum >> 16));
    TSpectrumFile back;
    ASSERT_EQ(loaddocument(back, saved.bytes, "back.scl"), ft_scl);
    EXPECT_EQ(filerecords(back), filerecords(file));

    TSpectrumFile joined;
    addprint(joined, "text", pattern(5000, 1));
    const Tsaved refused = savedocument(joined, "out.scl");
    EXPECT_EQ(refused.code, dr_noentries);
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_NE(refused.message.find("PRINT \"text\""), std::string::npos) << refused.message;
}

// scl2trd makes a TRD of an SCL we write; its catalogue and files are those
// of the TRD we write from the same records.
TEST(SclWriter, Scl2trdMakesTheTrdWeWrite)
{
    if (!toolavailable("scl2trd"))
        GTEST_SKIP() << "scl2trd not installed";
    TSpectrumFile file;
    emptydisk(file, 1, false);
    addscreen(file, "screen", pattern(6912, 11));
    addfile(file, trdprogramlineheader, {std::string("boot"), int64_t(10), int64_t(200), int64_t(56)},
            trdrecord("boot", 'B', 256, 200, 10), pattern(256, 12));
    addfile(file, trdnumheader, {std::string("nums"), std::string("a()"), int64_t(20)},
            trdrecord("nums", 'D', 0, 20, 0x8100), pattern(20, 13));
    addcode(file, "empty", 0, "");
    addcode(file, "last", 40000, pattern(4000, 14));
    const Tsaved scl = savedocument(file, "out.scl");
    ASSERT_EQ(scl.code, dr_ok) << scl.message;
    const Tsaved trd = savedocument(file, "out.trd");
    ASSERT_EQ(trd.code, dr_ok) << trd.message;

    TTempFolder folder;
    ASSERT_TRUE(writewholefile(folder.file("in.scl"), scl.bytes));
    ASSERT_EQ(runtool({"scl2trd", folder.file("in.scl"), folder.file("out.trd")}), 0);
    std::string theirs;
    ASSERT_TRUE(readwholefile(folder.file("out.trd"), theirs));
    ASSERT_GE(theirs.size(), 4096u);
    const std::vector<Tentry> ours = catalogue(trd.bytes);
    ASSERT_EQ(catalogue(theirs), ours);
    for (const Tentry& e : ours) {
        const size_t at = size_t(e.track * 16 + e.sector) * 256, size = size_t(e.sectors) * 256;
        ASSERT_LE(at + size, theirs.size()) << e;
        EXPECT_TRUE(theirs.substr(at, size) == trd.bytes.substr(at, size)) << e;
    }
    for (size_t field : {0xE1, 0xE2, 0xE4, 0xE7})
        EXPECT_EQ(systembyte(theirs, field), systembyte(trd.bytes, field)) << field;
    TSpectrumFile fromtheirs;
    ASSERT_EQ(loaddocument(fromtheirs, theirs, "theirs.trd"), ft_trd);
    EXPECT_EQ(filerecords(fromtheirs), filerecords(file));
}

namespace {

// An SCL archive laid out by hand: each file's 13-byte entry with its sector
// count, the bodies in whole sectors (the tails of the last sectors filled
// with the fill byte), then the sum of all bytes.
std::string makeclarchive(const std::vector<std::pair<std::string, std::string>>& files, char fill)
{
    std::string out = "SINCLAIR";
    out += char(files.size());
    std::string bodies;
    for (const auto& [entry, body] : files) {
        const size_t sectors = (body.size() + 255) / 256;
        out += entry.substr(0, 13) + char(sectors);
        bodies += body;
        bodies.append(sectors * 256 - body.size(), fill);
    }
    out += bodies;
    const uint32_t sum = sclchecksum(out);
    return out + word(sum & 0xFFFF) + word(sum >> 16);
}

}  // namespace

// A zero-length file keeps the zero sectors it was read with, at the first
// free sector as TR-DOS records it (was: given a sector on saving, which
// moved every file after it, changed the free-sector count and held another
// file's bytes). A file placed anywhere but where it was read gets zeros
// after its end, never what another file left in that sector.
TEST(TrdWriter, EmptyFilesTakeNoSectorAndTailsHoldNoOtherFile)
{
    if (!toolavailable("scl2trd"))
        GTEST_SKIP() << "scl2trd not installed";
    const std::string first = pattern(300, 21), last = pattern(700, 22);
    const std::string scl = makeclarchive({{trdrecord("first", 'C', 32768, 300), first},
                                           {trdrecord("empty", 'C', 0, 0), ""},
                                           {trdrecord("last", 'C', 40000, 700), last}},
                                          '\xEE');
    TTempFolder folder;
    ASSERT_TRUE(writewholefile(folder.file("in.scl"), scl));
    ASSERT_EQ(runtool({"scl2trd", folder.file("in.scl"), folder.file("out.trd")}), 0);
    std::string theirs;
    ASSERT_TRUE(readwholefile(folder.file("out.trd"), theirs));
    const std::vector<Tentry> entries = catalogue(theirs);
    ASSERT_EQ(entries.size(), 3u);
    ASSERT_EQ(entries[1].sectors, 0);

    TSpectrumFile file;
    ASSERT_EQ(loaddocument(file, theirs, "theirs.trd"), ft_trd);
    const Tsaved saved = savedocument(file, "out.trd");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    EXPECT_EQ(catalogue(saved.bytes), entries);
    for (size_t field : {0xE1, 0xE2, 0xE4, 0xE5, 0xE6})
        EXPECT_EQ(systembyte(saved.bytes, field), systembyte(theirs, field)) << field;
    // Every file where it was, with the bytes after its end as they were.
    EXPECT_TRUE(saved.bytes == theirs);

    // Without the first file the others move down: the tail of the last
    // file's last sector is zeros, where the disk held the fill bytes.
    const int header = file.findblocktype(trdbyteheader, true);
    ASSERT_GE(header, 0);
    file.deleteblock(header + 1);
    file.deleteblock(header);
    const Tsaved moved = savedocument(file, "out.trd");
    ASSERT_EQ(moved.code, dr_ok) << moved.message;
    const std::vector<Tentry> now = catalogue(moved.bytes);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].sectors, 0);
    EXPECT_EQ(now[0].track * 16 + now[0].sector, 16);
    EXPECT_EQ(now[1].track * 16 + now[1].sector, 16);
    const size_t at = 16 * 256;
    EXPECT_TRUE(moved.bytes.substr(at, 700) == last);
    EXPECT_EQ(moved.bytes.substr(at + 700, 68), std::string(68, '\0'));
    EXPECT_EQ(systembyte(moved.bytes, 0xE5) | systembyte(moved.bytes, 0xE6) << 8, 2560 - 16 - 3);
}

// A loaded image of another disk type is left behind only when the user agrees.
TEST(TrdWriter, OtherDiskTypeAsksBeforeANewImage)
{
    TSpectrumFile file;
    emptydisk(file, 4);
    addcode(file, "code", 0, "abc");
    file.deleteblocksof(makeblockarray({commondisktypeinfo, commondisksidesinfo, commondisktracksinfo,
                                        commondisksectorinfo, commondiskblocksinfo, commondiskreservedinfo,
                                        commondiskfatinfo}));
    auto other = TTRDimage::createempty(1);
    Tdiskdescription d;
    int32_t pieces, size;
    d.sides = 2, d.tracks = 80, d.sectors = 16, d.sectorsize = 256, d.blocksize = 256, d.maxblocks = 2560;
    d.reservedsize = 4096, d.reservedtracks = 1, d.fatsize = other->getdirectorysize(pieces, size), d.maxfatentries = 128;
    file.addtrddiskinfo(1, d);
    {
        TRecordedMessages recorded;
        recorded.sink.answers = {qa_cancel};
        const Tsaved saved = savedocument(file, "out.trd");
        EXPECT_EQ(saved.code, dr_cancelled);
        EXPECT_TRUE(saved.bytes.empty());
        EXPECT_EQ(recorded.sink.questions.size(), 1u);
    }
    TRecordedMessages recorded;
    recorded.sink.answers = {qa_yes};
    const Tsaved saved = savedocument(file, "out.trd");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    EXPECT_EQ(saved.bytes.size(), 655360u);
}

TEST(TrdWriter, RecordsOfOtherFormatsAreSkipped)
{
    TSpectrumFile file;
    emptydisk(file);
    addcode(file, "code", 0, "abc");
    file.addblockparams(tapeprogramheader, {std::string("tape"), int64_t(1), int64_t(0)}, std::string(17, '\0'), 17, -1,
                        false);
    for (const char* name : {"out.trd", "out.scl", "out.$c"}) {
        const Tsaved saved = savedocument(file, name);
        ASSERT_EQ(saved.code, dr_ok) << name << ": " << saved.message;
        EXPECT_TRUE(saved.skipped) << name;
        EXPECT_EQ(saved.skippedrecords, (std::vector<int>{file.getblockcount() - 1})) << name;
    }
}
