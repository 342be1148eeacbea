// M.G.T. and IMG images as files: disks laid out here sector by sector
// (directory entries, 510-byte chains with their links, UNIDOS
// subdirectories) read into records, and records written back and read again.
#include "formats/disks/mgtfiles.h"

#include "common/bytereader.h"
#include "common/utility.h"
#include "diskformattesting.h"
#include "model/disks/mgtimage.h"
#include "model/filetypes.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

namespace {

// The 59-byte record of a file: name, type, flags, then entry bytes 210..255
// (the OPENTYPE high byte, the 9-byte file header, snapshot registers).
struct Trecordfields {
    Trecordfields(std::string name_, int type_ = 4, bool isprotected_ = false, bool hidden_ = false,
                  int lengthhigh_ = 0, int headertype_ = 3, int length_ = 0, int start_ = 0, int param2_ = 0,
                  int autostart_ = 0)
        : name(std::move(name_)), type(type_), isprotected(isprotected_), hidden(hidden_), lengthhigh(lengthhigh_),
          headertype(headertype_), length(length_), start(start_), param2(param2_), autostart(autostart_)
    {
    }
    std::string name;
    int type;
    bool isprotected, hidden;
    int lengthhigh;
    int headertype, length, start, param2, autostart;
    std::string registers;  // record bytes 23..58 when given
};

std::string makerecord(const Trecordfields& f)
{
    std::string r = f.name;
    r.resize(10, ' ');
    r += static_cast<char>(f.type);
    r += static_cast<char>(f.isprotected);
    r += static_cast<char>(f.hidden);
    r += static_cast<char>(f.lengthhigh);
    r += static_cast<char>(f.headertype) + word(uint32_t(f.length)) + word(uint32_t(f.start)) +
         word(uint32_t(f.param2)) + word(uint32_t(f.autostart));
    std::string registers = f.registers;
    registers.resize(36, '\0');
    return r + registers;
}

// Snapshot registers in record bytes 23..58: IY, IX, DE', BC', HL', F', A',
// DE, BC, HL, (unused), I, SP.
std::string snapshotregisters(int i, int sp)
{
    return word(0x1111) + word(0x2222) + word(0x3333) + word(0x4444) + word(0x5555) + "\x66\x77" + word(0x8888) +
           word(0x9999) + word(0xAAAA) + std::string(1, '\0') + static_cast<char>(i) + word(uint32_t(sp));
}

// A disk built from the layout: files in chains of consecutive sectors.
class Tmgtdisk {
public:
    explicit Tmgtdisk(int layout) : layout_(layout), image_(819200, '\0') {}

    int index(int logical) const
    {
        if (layout_ == 2)
            return logical;
        return logical % 800 / 10 * 20 + logical / 800 * 10 + logical % 10;
    }
    void address(int logical, uint8_t& track, uint8_t& sector) const
    {
        track = static_cast<uint8_t>(logical % 800 / 10 | (logical / 800) << 7);
        sector = static_cast<uint8_t>(logical % 10 + 1);
    }
    void writesector(int logical, const std::string& bytes) { image_.replace(size_t(index(logical)) * 512, 512, bytes); }

    // Places data in 510-byte pieces (or 512 for a subdirectory), answers
    // the 256-byte entry of the file.
    std::string place(const std::string& record, const std::string& data, bool subdirectory = false,
                      int sectorsfield = -1)
    {
        const size_t piece = subdirectory ? 512 : 510;
        const int count = int((data.size() + piece - 1) / piece);
        const int first = next_;
        std::string map(195, '\0');
        for (int k = 0; k < count; ++k) {
            std::string bytes = data.substr(size_t(k) * piece, piece);
            bytes.resize(510, '\0');
            uint8_t track = 0, sector = 0;
            if (subdirectory) {
                track = sector = k == count - 1 ? 0xFF : 0;
            } else if (k < count - 1) {
                address(next_ + 1, track, sector);
            }
            bytes += static_cast<char>(track);
            bytes += static_cast<char>(sector);
            writesector(next_, bytes);
            map[size_t(next_ - 40) / 8] = static_cast<char>(map[size_t(next_ - 40) / 8] | 1 << ((next_ - 40) % 8));
            ++next_;
        }
        uint8_t track = 0, sector = 0;
        if (count > 0)
            address(first, track, sector);
        const int sectors = sectorsfield >= 0 ? sectorsfield : count;
        std::string entry;
        entry += static_cast<char>(record[10] | (record[11] ? 0x40 : 0) | (record[12] ? 0x80 : 0));
        entry += record.substr(0, 10);
        entry += static_cast<char>(sectors >> 8);
        entry += static_cast<char>(sectors & 0xFF);
        entry += static_cast<char>(track);
        entry += static_cast<char>(sector);
        entry += map;
        entry += record.substr(13);
        return entry;
    }
    // The file's data on disk: the 9-byte header first for types 1..4 and 7.
    std::string add(const std::string& record, const std::string& body)
    {
        const int type = record[10];
        const std::string header = (type >= 1 && type <= 4) || type == 7 ? record.substr(14, 9) : std::string();
        return place(record, header + body);
    }
    void setroot(const std::vector<std::string>& entries)
    {
        std::string directory;
        for (const std::string& e : entries)
            directory += e;
        directory.resize(20480, '\0');
        for (int s = 0; s < 40; ++s)
            writesector(s % 10 + s / 10 * 10, directory.substr(size_t(s) * 512, 512));
    }
    const std::string& bytes() const { return image_; }
    int nextsector() const { return next_; }

private:
    int layout_;
    std::string image_;
    int next_ = 40;
};

// A subdirectory's body: its entries, then zeros to capacity x 256 bytes.
std::string directorybody(const std::vector<std::string>& entries, int capacity)
{
    std::string body;
    for (const std::string& e : entries)
        body += e;
    body.resize(size_t(capacity) * 256, '\0');
    return body;
}

int readmgt(TSpectrumFile& file, const std::string& bytes, int layout = 1)
{
    TMemoryStream in(bytes);
    return readmgtimage(layout, file, in, "", int64_t(bytes.size()), false, nullptr);
}

std::vector<std::string> filerows(const TSpectrumFile& file)
{
    std::vector<std::string> rows;
    for (const std::string& row : recordrows(file)) {
        const int type = texttointeger(row.substr(0, row.find('|')), 0);
        if (type != commonfiletypeinfo && type != commonfileinfo && (type < commondisktypeinfo || type > commondiskfatinfo))
            rows.push_back(row);
    }
    return rows;
}

std::string row(int type, const std::string& name, const std::string& info, int length)
{
    return std::to_string(type) + "|" + name + "|" + info + "|" + std::to_string(length);
}

// A 48K snapshot's memory with the interface's three words at sp: the R
// word (R above, the flags of LD A,R below), AF, PC.
// flags is the whole byte below R, as LD A,R left it.
std::string stackedmemory(int sp, int r, int flags, int af, int pc)
{
    std::string memory = pattern(49152, 9);
    const std::string stack = word(uint32_t(r << 8 | flags)) + word(uint32_t(af)) + word(uint32_t(pc));
    memory.replace(size_t(sp - 16384), 6, stack);
    return memory;
}

std::string snapshotmemory(int sp, int r, bool iff, int af, int pc)
{
    return stackedmemory(sp, r, iff ? 0x04 : 0, af, pc);
}

}  // namespace

// ---- Reading ----------------------------------------------------------------

// One file per entry kind: the header record (with its template values) and
// the data record that follows it.
TEST(MgtReader, FilesGiveTheirHeaderKinds)
{
    struct Tcase {
        const char* what;
        Trecordfields fields;
        std::string body;
        std::vector<std::string> rows;
    };
    const std::string screen = pattern(6912, 1);
    const std::vector<Tcase> cases = {
        {"program without autostart", {"prog", 1, false, false, 0, 0, 120, 23755, 100, 65535}, pattern(120, 2),
         {row(mgtprogramheader, "PROGR \"prog\"", "Prog:100;  Vars:20;  Attr:\"..\";  Memory addr:23755", 59),
          row(standardblock, "  Standard data", "", 120)}},
        {"program with line 0", {"prog", 1, true, false, 0, 0, 120, 23755, 100, 0}, pattern(120, 2),
         {row(mgtprogramlineheader, "PROGR \"prog\" LINE 0", "Prog:100;  Vars:20;  Attr:\"R.\";  Memory addr:23755", 59),
          row(standardblock, "  Standard data", "", 120)}},
        // The length below the program length: no variables.
        {"program longer than its length", {"short", 1, false, false, 0, 0, 50, 23755, 100, 65535}, pattern(50, 2),
         {row(mgtprogramheader, "PROGR \"short\"", "Prog:100;  Vars:0;  Attr:\"..\";  Memory addr:23755", 59),
          row(standardblock, "  Standard data", "", 50)}},
        {"numeric array", {"nums", 2, false, true, 0, 1, 10, 0, 0x82, 0}, pattern(10, 3),
         {row(mgtnumheader, "DATA# \"nums\"", "b();  Len:10;  Attr:\".H\";  Memory addr:0", 59),
          row(standardblock, "  Standard data", "", 10)}},
        // The name byte lacks bit 7: a custom header.
        {"numeric array with a bad name", {"nums", 2, false, false, 0, 1, 10, 0, 0x02, 0}, pattern(10, 3),
         {row(mgtcustomheader, "CUSTOM HEADER \"nums\"",
              "File type:Numeric array;  Data type:1;  Len:10;  Param1:0;  Param2:2;  Param3:0;  Attr:\"..\"", 59),
          row(standardblock, "  Standard data", "", 10)}},
        {"string array", {"strs", 3, false, false, 0, 2, 4, 0, 0xC3, 0}, "abcd",
         {row(mgtalphaheader, "DATA$ \"strs\"", "c$();  Len:4;  Attr:\"..\";  Memory addr:0", 59),
          row(standardblock, "  Standard data", "", 4)}},
        {"code at the screen", {"pic", 4, false, false, 0, 3, 6912, 16384, 0, 0}, screen,
         {row(mgtscreensheader, "BYTES \"pic\" SCREEN$", "Attr:\"..\"", 59),
          row(standardblock, "  Standard data", "", 6912)}},
        {"screen with autostart", {"pic", 7, false, false, 0, 3, 6912, 16384, 0, 30000}, screen,
         {row(mgtscreensautostartheader, "BYTES \"pic\" SCREEN$", "Attr:\"..\";  Autostart addr:30000", 59),
          row(standardblock, "  Standard data", "", 6912)}},
        {"SCREEN$ elsewhere", {"pic", 7, false, false, 0, 3, 100, 32768, 0, 0}, pattern(100, 4),
         {row(mgtbyteheader, "BYTES \"pic\" CODE 32768,100", "Attr:\"..\"", 59),
          row(standardblock, "  Standard data", "", 100)}},
        {"code with autostart", {"code", 4, false, false, 0, 3, 3, 40000, 0, 40001}, "\xC9\xC9\xC9",
         {row(mgtbyteautostartheader, "BYTES \"code\" CODE 40000,3", "Attr:\"..\";  Autostart addr:40001", 59),
          row(standardblock, "  Standard data", "", 3)}},
        {"opentype of 70000 bytes", {"big", 10, false, false, 1, 0, 70000 - 65536}, pattern(70000, 5),
         {row(mgtopentypeheader, "OPENT \"big\"", "Len:70000;  Attr:\"..\"", 59),
          row(extendeddatablock, "  Extended data", "", 70000)}},
        {"execute", {"run", 11}, pattern(510, 6),
         {row(mgtexecuteheader, "XECUT \"run\"", "Attr:\"..\"", 59), row(standardblock, "  Standard data", "", 510)}},
        {"create", {"made", 13, false, false, 0, 0, 700}, pattern(700, 7),
         {row(mgtcreateheader, "CREAT \"made\"", "Len:700;  Attr:\"..\"", 59),
          row(standardblock, "  Standard data", "", 700)}},
        {"microdrive file", {"mdr", 6, false, false, 0, 3, 5, 1, 2, 3}, pattern(510, 8),
         {row(mgtcustomheader, "CUSTOM HEADER \"mdr\"",
              "File type:Microdrive file;  Data type:3;  Len:5;  Param1:1;  Param2:2;  Param3:3;  Attr:\"..\"", 59),
          row(standardblock, "  Standard data", "", 510)}},
        {"reserved type", {"odd", 14}, pattern(100, 9), {}},
    };
    for (const Tcase& c : cases) {
        Tmgtdisk disk(1);
        disk.setroot({disk.add(makerecord(c.fields), c.body)});
        TSpectrumFile file;
        ASSERT_EQ(readmgt(file, disk.bytes()), dr_ok) << c.what;
        EXPECT_EQ(filerows(file), c.rows) << c.what;
        if (c.rows.size() == 2) {
            EXPECT_TRUE(file.getblockdatastring(file.getblockcount() - 1) == c.body) << c.what;
        }
    }
}

TEST(MgtReader, SamFilesShowTheirTypeAndLength)
{
    Tmgtdisk disk(2);
    Trecordfields f{"sam", 19, false, false, 0, 19, 10, 0, 0, 0};
    f.registers = std::string(19, '\0') + std::string(1, '\1') + word(10);  // one 16K page and 10 bytes
    disk.setroot({disk.add(makerecord(f), pattern(10, 1))});
    TSpectrumFile file;
    ASSERT_EQ(readmgt(file, disk.bytes(), 2), dr_ok);
    const std::vector<std::string> rows = filerows(file);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], row(mgtsamfile, "SAM File \"sam\"", "File type:SAM Code;  Len:16394;  Attr:\"..\"", 59));
}

// A file of the image as the image gives it: damaged, it is a fragment.
TEST(MgtReader, DamagedBodiesBecomeFragments)
{
    Tmgtdisk disk(1);
    // The entry says three sectors, the chain ends after one: the opentype
    // file of 65536 bytes is short.
    const std::string record = makerecord({"opt", 10, false, false, 1, 0, 0});
    std::string entry = disk.place(record, pattern(510, 1), false, 129);
    disk.setroot({entry});
    TSpectrumFile file;
    ASSERT_EQ(readmgt(file, disk.bytes()), dr_ok);
    // Shorter than its length: no records, the file marked broken.
    EXPECT_TRUE(filerows(file).empty());
    auto* image = dynamic_cast<TMGTimage*>(file.diskimage());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->getcount(), 1);
    EXPECT_EQ(image->getfile(0)->status, dfs_damaged);

    // A code file whose chain breaks: its bytes as a fragment.
    Tmgtdisk code(1);
    const std::string coderecord = makerecord({"code", 4, false, false, 0, 3, 2000, 32768});
    std::string codeentry = code.place(coderecord, coderecord.substr(14, 9) + pattern(2000, 2), false, 4);
    code.writesector(41, std::string(512, '\0'));  // the second sector's link ends the chain
    code.setroot({codeentry});
    TSpectrumFile damaged;
    ASSERT_EQ(readmgt(damaged, code.bytes()), dr_ok);
    const std::vector<std::string> rows = filerows(damaged);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].substr(0, rows[1].find('|')), std::to_string(fragmentblock));
}

// The interrupt state is bit 2 of the flags saved with R, as LD A,R leaves
// it (was: bit 1 of F, so a program running with interrupts enabled came
// back with them disabled, or the other way round, depending on its flags).
TEST(MgtReader, SnapshotRegistersComeFromTheStack)
{
    struct Tcase {
        bool iff;
        int f;  // F with and without bit 1, which says nothing about interrupts
        int i;
        int im;
    };
    for (const Tcase& c : {Tcase{true, 0x00, 0, 1}, Tcase{false, 0x02, 63, 1}, Tcase{true, 0x02, 0xFE, 2},
                           Tcase{false, 0xFD, 0x3F, 1}}) {
        Tmgtdisk disk(1);
        const int sp = 40000;
        Trecordfields f{"snap", 5};
        f.headertype = 0;
        f.registers = snapshotregisters(c.i, sp);
        disk.setroot({disk.add(makerecord(f), snapshotmemory(sp, 0x5A, c.iff, 0xA100 | c.f, 0x8000))});
        TSpectrumFile file;
        ASSERT_EQ(readmgt(file, disk.bytes()), dr_ok);
        const int header = file.findblocktype(mgt48ksnapshotheader, true);
        ASSERT_GE(header, 0);
        EXPECT_EQ(file.getblockname(header), "SNP48 \"snap\"");
        Tsnapshotregisters r;
        ASSERT_TRUE(file.getregisters(header + 1, file.getblockcount() - 1, r));
        EXPECT_EQ(r.iff1, c.iff ? 1 : 0) << c.f;
        EXPECT_EQ(r.iff2, c.iff ? 1 : 0) << c.f;
        EXPECT_EQ(r.r, 0x5A);
        EXPECT_EQ(r.a, 0xA1);
        EXPECT_EQ(r.f, c.f);
        EXPECT_EQ(r.pc, 0x8000);
        EXPECT_EQ(r.sp, sp + 6);
        EXPECT_EQ(r.im, c.im);
        EXPECT_EQ(r.i, c.i);
        EXPECT_EQ(r.iy, 0x1111);
        EXPECT_EQ(r.ix, 0x2222);
        EXPECT_EQ(r.de_, 0x3333);
        EXPECT_EQ(r.bc_, 0x4444);
        EXPECT_EQ(r.hl_, 0x5555);
        EXPECT_EQ(r.f_, 0x66);
        EXPECT_EQ(r.a_, 0x77);
        EXPECT_EQ(r.de, 0x8888);
        EXPECT_EQ(r.bc, 0x9999);
        EXPECT_EQ(r.hl, 0xAAAA);
        // The header keeps SP after the pops; the memory follows at 16384.
        const std::string headerdata = file.getblockdatastring(header);
        EXPECT_EQ(uint8_t(headerdata[43]) | uint8_t(headerdata[44]) << 8, sp + 6);
        const int memory = file.findblocktype(standardblock, true);
        ASSERT_GE(memory, 0);
        EXPECT_EQ(file.getblocklength(memory), 49152);
        EXPECT_EQ(file.getblockaddress(memory, false), 16384);
    }
}

TEST(MgtReader, SnapshotWithStackAtTheTopIsBroken)
{
    Tmgtdisk disk(1);
    Trecordfields f{"snap", 5};
    f.registers = snapshotregisters(0, 65534);
    disk.setroot({disk.add(makerecord(f), pattern(49152, 1))});
    TSpectrumFile file;
    ASSERT_EQ(readmgt(file, disk.bytes()), dr_ok);
    EXPECT_EQ(filerows(file), (std::vector<std::string>{row(mgt48ksnapshotheader, "SNP48 \"snap\"", "Attr:\"..\"", 59)}));
    EXPECT_EQ(file.diskimage()->getfile(0)->status, dfs_damaged);
}

TEST(MgtReader, Snapshot128kPagesOtherThanTheMappedOnes)
{
    struct Tcase {
        int port;
        std::vector<int> pages;
    };
    for (const Tcase& c : {Tcase{5, {0, 1, 3, 4, 6, 7}}, Tcase{0, {1, 3, 4, 6, 7}}, Tcase{0x17, {0, 1, 3, 4, 6}}}) {
        Tmgtdisk disk(1);
        Trecordfields f{"snap128", 9};
        const int sp = 30000;
        f.registers = snapshotregisters(0, sp);
        std::string body(1, static_cast<char>(c.port));
        for (int p = 0; p < 8; ++p)
            body += std::string(16384, static_cast<char>('0' + p));
        // The stack lies in page 5 (4000h..7FFFh) at 30000.
        body.replace(1 + 5 * 16384 + (sp - 16384), 6, word(0x1234) + word(0x5678) + word(0x9ABC));
        disk.setroot({disk.add(makerecord(f), body)});
        TSpectrumFile file;
        ASSERT_EQ(readmgt(file, disk.bytes()), dr_ok);
        std::vector<int> pages;
        for (int i = 0; i < file.getblockcount(); ++i) {
            const int type = file.getblocktype(i);
            if (type >= rampage0block && type <= rampage7block) {
                pages.push_back(type - rampage0block);
                EXPECT_EQ(file.getblockdatastring(i), std::string(16384, static_cast<char>('0' + type - rampage0block)));
            }
        }
        EXPECT_EQ(pages, c.pages) << c.port;
        Tsnapshotregisters r;
        ASSERT_TRUE(file.getregisters(0, file.getblockcount() - 1, r));
        EXPECT_EQ(r.port7ffd, c.port);
        EXPECT_EQ(r.pc, 0x9ABC);
        EXPECT_EQ(r.r, 0x12);
    }
}

// Subdirectories nest: a file's name carries every directory above it.
TEST(MgtReader, NestedSubdirectoriesNameTheirFiles)
{
    Tmgtdisk disk(2);
    const std::string inner = disk.add(makerecord({"deep", 4, false, false, 0, 3, 5, 0}), "12345");
    const std::string innerdir = disk.place(makerecord({"INNER", 12, false, false, 0, 0, 2 * 256}),
                                            directorybody({inner}, 2), true);
    const std::string outerfile = disk.add(makerecord({"mid", 4, false, false, 0, 3, 3, 0}), "abc");
    const std::string outer = disk.place(makerecord({"OUTER", 12, false, false, 0, 0, 4 * 256}),
                                         directorybody({outerfile, innerdir}, 4), true);
    disk.setroot({outer});
    TSpectrumFile file;
    ASSERT_EQ(readmgt(file, disk.bytes(), 2), dr_ok);
    const std::vector<std::string> rows = filerows(file);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], row(mgtunidossubdir, "DIR \"OUTER\"", "Capacity:4;  Attr:\"..\"", 59));
    EXPECT_EQ(rows[2], row(mgtbyteheader, "BYTES \"OUTER/mid\" CODE 0,3", "Attr:\"..\"", 59));
    EXPECT_EQ(rows[4], row(mgtunidossubdir, "DIR \"OUTER/INNER\"", "Capacity:2;  Attr:\"..\"", 59));
    EXPECT_EQ(rows[6], row(mgtbyteheader, "BYTES \"OUTER/INNER/deep\" CODE 0,5", "Attr:\"..\"", 59));
}

// A subdirectory that lists itself, and one that lists its parent: each is
// walked once and the read ends.
TEST(MgtReader, SubdirectoryLoopsEnd)
{
    Tmgtdisk disk(1);
    const std::string subrecord = makerecord({"LOOP", 12, false, false, 0, 0, 2 * 256});
    // The entry the subdirectory holds is its own entry.
    const std::string self = disk.place(subrecord, std::string(512, '\0'), true);
    const std::string body = directorybody({self}, 2);
    Tmgtdisk looped(1);
    const std::string entry = looped.place(subrecord, body, true);
    ASSERT_EQ(entry, self);
    looped.setroot({entry});
    TSpectrumFile file;
    ASSERT_EQ(readmgt(file, looped.bytes()), dr_ok);
    const std::vector<std::string> rows = filerows(file);
    // The subdirectory, its data, and the subdirectory again inside it, not walked again.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2], row(mgtunidossubdir, "DIR \"LOOP/LOOP\"", "Capacity:2;  Attr:\"..\"", 59));
}

TEST(MgtReader, ImageLayoutsAndTheirRecords)
{
    for (int layout : {1, 2}) {
        Tmgtdisk disk(layout);
        disk.setroot({disk.add(makerecord({"code", 4, false, false, 0, 3, 2000, 0}), pattern(2000, layout))});
        TSpectrumFile file;
        ASSERT_EQ(loaddocument(file, disk.bytes(), layout == 1 ? "a.mgt" : "a.img"), layout == 1 ? 23 : 24);
        EXPECT_EQ(file.getblockinfo(0), "M.G.T./Disciple/PlusD files");
        int format = 0;
        Tdiskdescription d;
        ASSERT_TRUE(file.getmgtdiskinfo(format, d));
        EXPECT_EQ(format, layout);
        EXPECT_EQ(d.maxblocks, 1600);
        EXPECT_EQ(d.fatsize, 20480);
        EXPECT_EQ(d.maxfatentries, 80);
        EXPECT_TRUE(file.getblockdatastring(file.getblockcount() - 1) == pattern(2000, layout));
    }
    // An 819200-byte ".dsk" is an IMG image.
    Tmgtdisk disk(2);
    disk.setroot({disk.add(makerecord({"code", 4, false, false, 0, 3, 20, 0}), pattern(20, 1))});
    TSpectrumFile file;
    EXPECT_EQ(loaddocument(file, disk.bytes(), "disk.dsk"), 24);
}

TEST(MgtReader, ShortImagesAreRefused)
{
    for (size_t size : {size_t(0), size_t(20480), size_t(819199)}) {
        TSpectrumFile file;
        TRecordedMessages recorded;
        TMemoryStream in(std::string(size, '\0'));
        EXPECT_EQ(readmgtimage(1, file, in, "", int64_t(size), true, nullptr), dr_badimagesize) << size;
        EXPECT_EQ(file.diskimage(), nullptr);
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text, "Bad image size!");
    }
}

// Was: the directory ended at the first slot never used, so a disk whose
// files stood after one (slot 0 never used, files in 1, 2 and 3) read none of
// them and the window asked for compatible blocks. Each layout is three CODE
// files in the given slots, the others all zero; all three are read, in
// slot order, whatever lies between them.
TEST(MgtReader, FilesAfterASlotNeverUsedAreRead)
{
    const std::vector<std::vector<int>> layouts = {{1, 2, 3}, {0, 2, 4}, {3, 40, 79}, {0, 1, 2}};
    for (const std::vector<int>& slots : layouts) {
        for (int layout : {1, 2}) {
            Tmgtdisk disk(layout);
            std::vector<std::string> entries(size_t(slots.back()) + 1, std::string(256, '\0'));
            std::vector<std::string> expected;
            for (size_t k = 0; k < slots.size(); ++k) {
                const std::string name = "code" + std::to_string(k);
                const uint32_t start = 30000 + uint32_t(k) * 1000;
                entries[size_t(slots[k])] = disk.add(makerecord({name, 4, false, false, 0, 3, 600, int(start)}),
                                                     pattern(600, int(k) + 1));
                expected.push_back(row(mgtbyteheader, "BYTES \"" + name + "\" CODE " + std::to_string(start) + ",600",
                                       "Attr:\"..\"", 59));
                expected.push_back(row(standardblock, "  Standard data", "", 600));
            }
            disk.setroot(entries);
            TSpectrumFile file;
            ASSERT_GT(loaddocument(file, disk.bytes(), layout == 1 ? "slots.mgt" : "slots.img"), 0);
            EXPECT_EQ(filerows(file), expected) << "slots " << slots[0] << "," << slots[1] << "," << slots[2]
                                                << " layout " << layout;
        }
    }
}

TEST(MgtAttributes, TextsReadBack)
{
    EXPECT_EQ(mgtattributetext(false, false), "..");
    EXPECT_EQ(mgtattributetext(true, false), "R.");
    EXPECT_EQ(mgtattributetext(false, true), ".H");
    EXPECT_EQ(mgtattributetext(true, true), "RH");
    bool p = false, h = false;
    parsemgtattributes("rs", p, h);
    EXPECT_TRUE(p);
    EXPECT_TRUE(h);
    parsemgtattributes("..", p, h);
    EXPECT_FALSE(p);
    EXPECT_FALSE(h);
}

// ---- Writing ----------------------------------------------------------------

namespace {

// A disk with files of every kind the writer takes, snapshots and nested
// subdirectories among them.
std::string mixeddisk(int layout)
{
    Tmgtdisk disk(layout);
    std::vector<std::string> root;
    root.push_back(disk.add(makerecord({"loader", 1, true, false, 0, 0, 300, 23755, 250, 10}), pattern(300, 1)));
    root.push_back(disk.add(makerecord({"screen", 7, false, true, 0, 3, 6912, 16384, 0, 0}), pattern(6912, 2)));
    root.push_back(disk.add(makerecord({"nums", 2, false, false, 0, 1, 10, 0, 0x81, 0}), pattern(10, 3)));
    root.push_back(disk.add(makerecord({"strs", 3, false, false, 0, 2, 7, 0, 0xC4, 0}), pattern(7, 4)));
    root.push_back(disk.add(makerecord({"big", 10, false, false, 1, 0, 1000}), pattern(66536, 5)));
    root.push_back(disk.add(makerecord({"run", 11}), pattern(510, 6)));
    root.push_back(disk.add(makerecord({"made", 13, false, false, 0, 0, 100}), pattern(100, 7)));
    root.push_back(disk.add(makerecord({"mdr", 6, false, false, 0, 3, 5, 1, 2, 3}), pattern(510, 8)));
    Trecordfields snap{"game", 5};
    snap.registers = snapshotregisters(0, 40000);
    root.push_back(disk.add(makerecord(snap), snapshotmemory(40000, 0x33, true, 0x4455, 0x6000)));
    Trecordfields snap128{"game128", 9};
    snap128.registers = snapshotregisters(0x80, 50000);
    std::string body(1, '\x13');  // page 3 at C000h, ROM 1
    for (int p = 0; p < 8; ++p)
        body += pattern(16384, 20 + p);
    body.replace(1 + 3 * 16384 + (50000 - 49152), 6, word(0x7700) + word(0x1122) + word(0xBEEF));
    root.push_back(disk.add(makerecord(snap128), body));
    const std::string deep = disk.add(makerecord({"deep", 4, false, false, 0, 3, 5, 0}), "12345");
    Trecordfields insnap{"insnap", 5};
    insnap.registers = snapshotregisters(0, 60000);
    const std::string deepsnap = disk.add(makerecord(insnap), snapshotmemory(60000, 0x01, false, 0x0203, 0x0405));
    const std::string inner =
        disk.place(makerecord({"INNER", 12, false, false, 0, 0, 3 * 256}), directorybody({deep, deepsnap}, 3), true);
    const std::string mid = disk.add(makerecord({"mid", 4, false, false, 0, 3, 3, 0}), "abc");
    root.push_back(
        disk.place(makerecord({"OUTER", 12, false, false, 0, 0, 4 * 256}), directorybody({mid, inner}, 4), true));
    disk.setroot(root);
    return disk.bytes();
}

}  // namespace

namespace {

// The records with their data, a subdirectory's data (its entries, which
// name the sectors its files were given) left out.
std::vector<std::string> recordsbutdirectories(const TSpectrumFile& file)
{
    std::vector<std::string> rows = recordswithdata(file);
    for (int i = 1; i < file.getblockcount(); ++i)
        if (file.getblocktype(i - 1) == mgtunidossubdir)
            rows[size_t(i)] = recordrows(file)[size_t(i)];
    return rows;
}

}  // namespace

// Read, written and read again: the same records, snapshots and nested
// subdirectories included, in either layout; written again, the same image.
TEST(MgtWriter, ReadAndWrittenBackGivesTheSameRecords)
{
    for (int layout : {1, 2}) {
        TSpectrumFile file;
        ASSERT_EQ(readmgt(file, mixeddisk(layout), layout), dr_ok);
        ASSERT_GT(file.getblockcount(), 30);
        const Tsaved saved = savedocument(file, layout == 1 ? "out.mgt" : "out.img");
        ASSERT_EQ(saved.code, dr_ok) << saved.message;
        EXPECT_FALSE(saved.skipped);
        ASSERT_EQ(saved.bytes.size(), 819200u);
        TSpectrumFile back;
        ASSERT_EQ(readmgt(back, saved.bytes, layout), dr_ok);
        EXPECT_EQ(recordsbutdirectories(back), recordsbutdirectories(file)) << layout;
        const Tsaved again = savedocument(back, layout == 1 ? "out.mgt" : "out.img");
        ASSERT_EQ(again.code, dr_ok) << again.message;
        EXPECT_TRUE(again.bytes == saved.bytes) << layout;
        TSpectrumFile third;
        ASSERT_EQ(readmgt(third, again.bytes, layout), dr_ok);
        EXPECT_EQ(recordswithdata(third), recordswithdata(back)) << layout;
    }
}

// A snapshot written and read back keeps its interrupt state, R, the other
// registers and its name (was: the writer stored R x 256 alone, so every
// snapshot came back with interrupts disabled).
TEST(MgtWriter, SnapshotsKeepInterruptStateAndName)
{
    for (bool iff : {false, true}) {
        TSpectrumFile file;
        ASSERT_EQ(readmgt(file, mixeddisk(1)), dr_ok);
        // Edit the registers of the first snapshot: interrupts and R.
        const int header = file.findblocktype(mgt48ksnapshotheader, true);
        Tsnapshotregisters r;
        ASSERT_TRUE(file.getregisters(header + 1, header + 8, r));
        r.iff1 = r.iff2 = iff ? 1 : 0;
        r.r = 0x7E;
        r.bc = 0x0BC0;
        // The same seven records, each replaced in its place.
        TSpectrumFile registers;
        registers.addregisterblocks(r, false);
        ASSERT_EQ(registers.getblockcount(), 7);
        for (int i = 0; i < 7; ++i) {
            ASSERT_EQ(registers.getblocktype(i), file.getblocktype(header + 1 + i));
            registers.copyblockto(file, i, header + 1 + i);
        }
        const Tsaved saved = savedocument(file, "out.mgt");
        ASSERT_EQ(saved.code, dr_ok) << saved.message;
        TSpectrumFile back;
        ASSERT_EQ(readmgt(back, saved.bytes), dr_ok);
        const int again = back.findblocktype(mgt48ksnapshotheader, true);
        ASSERT_GE(again, 0);
        EXPECT_EQ(back.getblockname(again), "SNP48 \"game\"");
        Tsnapshotregisters b;
        ASSERT_TRUE(back.getregisters(again + 1, again + 8, b));
        EXPECT_EQ(b.iff1, iff ? 1 : 0);
        EXPECT_EQ(b.iff2, iff ? 1 : 0);
        EXPECT_EQ(b.r, 0x7E);
        EXPECT_EQ(b.bc, 0x0BC0);
        EXPECT_EQ(b.pc, r.pc);
        EXPECT_EQ(b.sp, r.sp);
        // The snapshot in the subdirectory keeps its path and name.
        bool found = false;
        for (int i = 0; i < back.getblockcount(); ++i)
            found = found || back.getblockname(i) == "SNP48 \"OUTER/INNER/insnap\"";
        EXPECT_TRUE(found);
    }
}

// The flags byte below R is written back as it was read; only its P/V bit
// follows the interrupt state when that was changed (was: rewritten as 04h
// or 00h, so 05h became 04h and F8h became 00h).
TEST(MgtWriter, SnapshotsKeepTheFlagsByteBelowR)
{
    struct Tcase {
        int flags;      // stored below R
        int flipped;    // the byte after the interrupt state was changed
    };
    const Tcase cases[] = {{0x05, 0x01}, {0xF8, 0xFC}, {0x04, 0x00}, {0x00, 0x04}, {0xFF, 0xFB}, {0x41, 0x45}};
    constexpr int sp = 45000;
    for (const Tcase& c : cases) {
        Tmgtdisk disk(1);
        Trecordfields snap{"snap", 5};
        snap.registers = snapshotregisters(0, sp);
        const std::string memory = stackedmemory(sp, 0x9C, c.flags, 0x1234, 0x8000);
        disk.setroot({disk.add(makerecord(snap), memory)});
        TSpectrumFile file;
        ASSERT_EQ(readmgt(file, disk.bytes()), dr_ok) << c.flags;
        const int header = file.findblocktype(mgt48ksnapshotheader, true);
        ASSERT_GE(header, 0);
        const int memoryrecord = file.findblocktype(standardblock, true);
        ASSERT_EQ(file.getblockdatastring(memoryrecord), memory) << c.flags;

        // Read and written back: every memory byte as it was.
        const Tsaved saved = savedocument(file, "out.mgt");
        ASSERT_EQ(saved.code, dr_ok) << saved.message;
        TSpectrumFile back;
        ASSERT_EQ(readmgt(back, saved.bytes), dr_ok);
        EXPECT_EQ(back.getblockdatastring(back.findblocktype(standardblock, true)), memory) << c.flags;
        EXPECT_TRUE(saved.bytes == disk.bytes()) << c.flags;

        // The interrupt state changed: bit 2 of that byte alone follows it.
        Tsnapshotregisters r;
        ASSERT_TRUE(file.getregisters(header + 1, header + 8, r));
        EXPECT_EQ(r.iff1, (c.flags & 0x04) ? 1 : 0);
        r.iff1 = r.iff2 = (c.flags & 0x04) ? 0 : 1;
        TSpectrumFile registers;
        registers.addregisterblocks(r, false);
        for (int i = 0; i < registers.getblockcount(); ++i)
            registers.copyblockto(file, i, header + 1 + i);
        const Tsaved flipped = savedocument(file, "out.mgt");
        ASSERT_EQ(flipped.code, dr_ok) << flipped.message;
        TSpectrumFile again;
        ASSERT_EQ(readmgt(again, flipped.bytes), dr_ok);
        std::string expected = memory;
        expected[size_t(sp - 16384)] = char(c.flipped);
        EXPECT_EQ(again.getblockdatastring(again.findblocktype(standardblock, true)), expected) << c.flags;
    }
}

// Lists the writer refuses, each with its code and a message naming the
// record that does not fit; no bytes are written.
TEST(MgtWriter, UnrepresentableListsAreRefusedByName)
{
    auto find = [](const TSpectrumFile& f, int type) { return f.findblocktype(type, true); };
    auto replacedata = [](TSpectrumFile& f, int index, int type, const std::string& data) {
        f.deleteblock(index);
        f.insertblock(index, type, data, int32_t(data.size()), -1);
    };
    struct Tcase {
        const char* what;
        std::function<void(TSpectrumFile&)> change;
        int code;
        const char* named;
    };
    const std::vector<Tcase> cases = {
        {"execute file of 509 bytes",
         [&](TSpectrumFile& f) { replacedata(f, find(f, mgtexecuteheader) + 1, standardblock, pattern(509, 1)); },
         dr_lengthmismatch, "XECUT \"run\""},
        {"execute file as a fragment",
         [&](TSpectrumFile& f) { replacedata(f, find(f, mgtexecuteheader) + 1, fragmentblock, pattern(510, 1)); },
         dr_headerwithoutbody, "XECUT \"run\""},
        {"header as the last record",
         [&](TSpectrumFile& f) {
             while (f.getblocktype(f.getblockcount() - 1) != mgtunidossubdir)
                 f.deleteblock(f.getblockcount() - 1);
             f.addblockparams(mgtbyteheader, {std::string("tail"), int64_t(0), int64_t(1), std::string("..")},
                              makerecord({"tail", 4, false, false, 0, 3, 1, 0}), 59, -1, false);
         },
         dr_headerwithoutbody, "BYTES \"tail\""},
        {"data first", [&](TSpectrumFile& f) { f.insertblock(0, standardblock, std::string("x"), 1, -1); },
         dr_bodywithoutheader, "Standard data"},
        {"file in a directory that is not there",
         [&](TSpectrumFile& f) {
             f.addblockparams(mgtbyteheader, {std::string("NOWHERE/lost"), int64_t(0), int64_t(1), std::string("..")},
                              makerecord({"lost", 4, false, false, 0, 3, 1, 0}), 59, -1, false);
             f.addblock(standardblock, std::string("x"), 1, -1, false);
         },
         dr_nosubdirectory, "BYTES \"NOWHERE/lost\""},
        {"two names alike but for case",
         [&](TSpectrumFile& f) {
             f.addblockparams(mgtbyteheader, {std::string("LOADER"), int64_t(0), int64_t(1), std::string("..")},
                              makerecord({"LOADER", 4, false, false, 0, 3, 1, 0}), 59, -1, false);
             f.addblock(standardblock, std::string("x"), 1, -1, false);
         },
         dr_duplicatefile, "BYTES \"LOADER\""},
        {"a SAM file",
         [&](TSpectrumFile& f) {
             f.addblockparams(mgtsamfile, {std::string("sam"), std::string("SAM Code"), int64_t(1), std::string("..")},
                              makerecord({"sam", 19}), 59, -1, false);
         },
         dr_samfile, "SAM File"},
        {"a 48K snapshot without PC", [&](TSpectrumFile& f) { f.deleteblock(find(f, pcinfo)); }, dr_badregisters,
         "SNP48 \"game\""},
        {"a 48K snapshot whose stack cannot take the registers",
         [&](TSpectrumFile& f) {
             Tsnapshotregisters r;
             const int h = find(f, mgt48ksnapshotheader);
             f.getregisters(h + 1, h + 8, r);
             TSpectrumFile one;
             one.addinfoblock(reg3info, {int64_t(r.i), int64_t(r.r), int64_t(r.ix), int64_t(r.iy), int64_t(16385)},
                              false);
             one.copyblockto(f, 0, find(f, reg3info));
         },
         dr_cannotpushregisters, "SNP48 \"game\""},
        {"a 128K snapshot without its other pages",
         [&](TSpectrumFile& f) {
             for (int i = f.getblockcount() - 1; i >= 0; --i)
                 if (f.getblocktype(i) >= rampage0block && f.getblocktype(i) <= rampage7block)
                     f.deleteblock(i);
         },
         dr_norampages, "SP128 \"game128\""},
        {"a disk too full",
         [&](TSpectrumFile& f) {
             f.addblockparams(mgtopentypeheader, {std::string("huge"), int64_t(900000), std::string("..")},
                              makerecord({"huge", 10, false, false, 13, 0, 900000 - 13 * 65536}), 59, -1, false);
             f.addblock(extendeddatablock, std::string(900000, 'h'), 900000, -1, false);
         },
         dr_nospace, "OPENT \"huge\""},
        {"disk records of the other layout",
         [&](TSpectrumFile& f) {
             f.deleteblocksof(makeblockarray({commondisktypeinfo}));
             f.insertblockparams(2, commondisktypeinfo, {std::string(mgtformatnames[2])}, std::nullopt, -1, -1);
         },
         dr_nodiskformat, ""},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        ASSERT_EQ(readmgt(file, mixeddisk(1)), dr_ok);
        c.change(file);
        const Tsaved saved = savedocument(file, "out.mgt");
        EXPECT_EQ(saved.code, c.code) << c.what << ": " << saved.message;
        EXPECT_TRUE(saved.bytes.empty()) << c.what;
        EXPECT_EQ(saved.message.find(diskimagemessage(c.code).substr(0, 15)), 0u) << c.what << ": " << saved.message;
        if (*c.named) {
            EXPECT_NE(saved.message.find(c.named), std::string::npos) << c.what << ": " << saved.message;
        }
    }
}

TEST(MgtWriter, MgtRecordsAreNotWrittenAsImg)
{
    TSpectrumFile file;
    ASSERT_EQ(readmgt(file, mixeddisk(1)), dr_ok);
    EXPECT_EQ(savedocument(file, "out.img").code, dr_nodiskformat);
    file.freediskimage();
    EXPECT_EQ(savedocument(file, "out.img").code, dr_nodiskformat);
    EXPECT_EQ(savedocument(file, "out.mgt").code, dr_ok);
}

// A code file taken from a fragment of any length is written as it is; the
// disk keeps no mark of damage, so it reads back padded to its length.
TEST(MgtWriter, FragmentsAreWrittenAsTheyAre)
{
    TSpectrumFile file;
    ASSERT_EQ(readmgt(file, mixeddisk(2), 2), dr_ok);
    const int header = file.findblocktype(mgtbyteheader, true);
    ASSERT_GE(header, 0);
    const std::string data = file.getblockdatastring(header + 1).substr(0, 2);
    file.deleteblock(header + 1);
    file.insertblock(header + 1, fragmentblock, data, 2, -1);
    const Tsaved saved = savedocument(file, "out.img");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    TSpectrumFile back;
    ASSERT_EQ(readmgt(back, saved.bytes, 2), dr_ok);
    const int again = back.findblocktype(mgtbyteheader, true);
    EXPECT_EQ(back.getblockname(again), file.getblockname(header));
    EXPECT_EQ(back.getblockdatastring(again + 1), data + '\0');
}

// A subdirectory header without data is an empty subdirectory of its
// capacity, its last two bytes the end mark; an empty body takes no sector.
TEST(MgtWriter, EmptySubdirectoryAndEmptyFile)
{
    TSpectrumFile file;
    file.addfiletypeinfo(ft_mgt, "", true, 0);
    auto image = TMGTimage::createempty(1);
    Tdiskdescription d;
    int32_t pieces, size;
    d.sides = 2, d.tracks = 80, d.sectors = 10, d.sectorsize = 512, d.blocksize = 512, d.maxblocks = 1600;
    d.reservedsize = 20480, d.reservedtracks = 4, d.fatsize = image->getdirectorysize(pieces, size), d.maxfatentries = 80;
    file.addmgtdiskinfo(1, d);
    file.addblockparams(mgtunidossubdir, {std::string("EMPTY"), int64_t(4), std::string("..")},
                        makerecord({"EMPTY", 12, false, false, 0, 0, 4 * 256}), 59, -1, false);
    file.addblockparams(mgtopentypeheader, {std::string("nothing"), int64_t(0), std::string("..")},
                        makerecord({"nothing", 10}), 59, -1, false);
    file.addblock(standardblock, std::nullopt, 0, -1, false);
    const Tsaved saved = savedocument(file, "out.mgt");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    TMGTimage written(1);
    TMemoryStream in(saved.bytes);
    ASSERT_EQ(written.loadfromstream(in), dr_ok);
    written.readdirectory();
    // The empty file has an entry but no sector, which the disk model does not take for a file.
    ASSERT_EQ(written.getcount(), 1);
    const TMGTFile& sub = dynamic_cast<const TMGTFile&>(*written.getfile(0));
    ASSERT_EQ(sub.body.size(), 1024u);
    EXPECT_EQ(sub.body.substr(1022), "\xFF\xFF");
    EXPECT_EQ(sub.blocks.size(), 2u);
    std::string directory;
    written.getdirectorydata(pieces, size, directory);
    Tmgtentry entry;
    TByteReader reader(std::string_view(directory).substr(256));
    ASSERT_TRUE(entry.read(reader));
    EXPECT_EQ(entry.name, "nothing   ");
    EXPECT_EQ(entry.sectors, 0);
    EXPECT_EQ(entry.map, std::string(195, '\0'));
    TSpectrumFile back;
    ASSERT_EQ(readmgt(back, saved.bytes), dr_ok);
    EXPECT_EQ(filerows(back)[0], row(mgtunidossubdir, "DIR \"EMPTY\"", "Capacity:4;  Attr:\"..\"", 59));
}

// Two 48K snapshots, each written with the registers of its own records.
TEST(MgtWriter, TwoSnapshotsKeepTheirOwnRegisters)
{
    Tmgtdisk disk(1);
    Trecordfields a{"one", 5}, b{"two", 5};
    a.registers = snapshotregisters(0, 40000);
    b.registers = snapshotregisters(0, 50000);
    disk.setroot({disk.add(makerecord(a), snapshotmemory(40000, 0x10, true, 0x1111, 0x1000)),
                  disk.add(makerecord(b), snapshotmemory(50000, 0x20, false, 0x2222, 0x2000))});
    TSpectrumFile file;
    ASSERT_EQ(readmgt(file, disk.bytes()), dr_ok);
    const Tsaved saved = savedocument(file, "out.mgt");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    TSpectrumFile back;
    ASSERT_EQ(readmgt(back, saved.bytes), dr_ok);
    EXPECT_EQ(recordswithdata(back), recordswithdata(file));
    std::vector<int> pcs;
    for (int i = 0; i < back.getblockcount(); ++i)
        if (back.getblocktype(i) == mgt48ksnapshotheader) {
            Tsnapshotregisters r;
            ASSERT_TRUE(back.getregisters(i + 1, i + 8, r));
            pcs.push_back(r.pc);
        }
    EXPECT_EQ(pcs, (std::vector<int>{0x1000, 0x2000}));
}

// An image of two 48K snapshots saved as SNA gave B's registers with A's
// memory, a machine that never existed, and said nothing. The SNA holds one
// of them whole, the one of the current record or else the first, names it,
// and names the other as not written.
TEST(MgtSnapshots, AnImageOfTwoSnapshotsSavesOneOfThemWholeAsSna)
{
    // Memory of one byte value, the interface's three words at sp.
    auto memory = [](char fill, int sp, int pc) {
        std::string m(49152, fill);
        m.replace(size_t(sp - 16384), 6, word(0x5A04) + word(0x1234) + word(uint32_t(pc)));
        return m;
    };
    Tmgtdisk disk(1);
    Trecordfields a{"A", 5}, b{"B", 5};
    a.registers = snapshotregisters(0, 40000);
    b.registers = snapshotregisters(0, 50000);
    disk.setroot({disk.add(makerecord(a), memory('\xAA', 40000, 0x1111)),
                  disk.add(makerecord(b), memory('\xBB', 50000, 0x2222))});
    TSpectrumFile file;
    ASSERT_GT(loaddocument(file, disk.bytes(), "two.mgt"), 0);
    const int headerb = [&] {
        int found = -1;
        for (int i = 0; i < file.getblockcount(); ++i)
            if (file.getblocktype(i) == mgt48ksnapshotheader)
                found = i;
        return found;
    }();
    ASSERT_GT(headerb, 0);

    struct Tcase {
        int focus;
        char fill;
        int pc, sp;
        const char* name;
    };
    for (const Tcase& c : {Tcase{-1, '\xAA', 0x1111, 40006, "SNP48 \"A\""},
                           Tcase{headerb + 2, '\xBB', 0x2222, 50006, "SNP48 \"B\""}}) {
        SCOPED_TRACE(c.name);
        file.selection().setfocus(c.focus);
        TMemoryStream out;
        Twriterarguments arguments(file, out);
        ASSERT_EQ(savetostream(arguments, "one.sna"), 0) << arguments.message;
        EXPECT_NE(arguments.note.find(c.name), std::string::npos) << arguments.note;
        // The other snapshot's records are named as not written: its header
        // among them.
        ASSERT_TRUE(arguments.skipped);
        const int otherheader = c.focus < 0 ? headerb : file.findblocktype(mgt48ksnapshotheader, true);
        EXPECT_NE(std::find(arguments.skippedrecords.begin(), arguments.skippedrecords.end(), otherheader),
                  arguments.skippedrecords.end());
        TSpectrumFile sna;
        ASSERT_GT(loaddocument(sna, out.bytes(), "one.sna"), 0);
        Tsnapshotregisters r;
        ASSERT_TRUE(sna.getregisters(0, sna.getblockcount() - 1, r));
        EXPECT_EQ(r.pc, c.pc);
        EXPECT_EQ(r.sp, c.sp);
        std::string ram;
        int first, last;
        ASSERT_TRUE(sna.getmemory48k(0, sna.getblockcount() - 1, ram, first, last));
        // Every byte its own but the stack the interface and SNA use.
        const size_t own = size_t(std::count(ram.begin(), ram.end(), c.fill));
        EXPECT_GE(own, ram.size() - 6);
    }
}

// Was: an SNA saved from a disk took the registers of its snapshot and the
// memory of the first run of 49152 bytes of memory records in the document:
// a CODE file of 49152 bytes at 16384 before the snapshot gave its bytes as
// the snapshot's memory, silently. Each layout is a disk of CODE files (C, E)
// and snapshots (A and B of 48K, T of 128K) in that order; saved as SNA with
// the current record on a snapshot's header (or on none: the first
// snapshot), it gives the SNA of that snapshot saved from a disk holding it
// alone, and names every record outside that snapshot as not written.
TEST(MgtSnapshots, AnSnaTakesItsMemoryFromItsOwnSnapshot)
{
    auto snapshot48 = [](const std::string& name, char fill, int sp, int pc) {
        Trecordfields f{name, 5};
        f.registers = snapshotregisters(0, sp);
        std::string memory(49152, fill);
        memory.replace(size_t(sp - 16384), 6, word(0x5A04) + word(0x1234) + word(uint32_t(pc)));
        return std::make_pair(makerecord(f), memory);
    };
    auto snapshot128 = [](const std::string& name, int port, int sp, int pc) {
        Trecordfields f{name, 9};
        f.registers = snapshotregisters(0, sp);
        std::string body(1, static_cast<char>(port));
        for (int p = 0; p < 8; ++p)
            body += std::string(16384, static_cast<char>('0' + p));
        body.replace(1 + 5 * 16384 + size_t(sp - 16384), 6, word(0x5A04) + word(0x1234) + word(uint32_t(pc)));
        return std::make_pair(makerecord(f), body);
    };
    auto code = [](const std::string& name, char fill) {
        return std::make_pair(makerecord({name, 4, false, false, 0, 3, 49152, 16384}), std::string(49152, fill));
    };
    const std::map<char, std::pair<std::string, std::string>> files = {
        {'A', snapshot48("A", '\xAA', 40000, 0x1111)},
        {'B', snapshot48("B", '\xBB', 50000, 0x2222)},
        {'T', snapshot128("T", 0x13, 30000, 0x3333)},
        {'C', code("C", '\xCC')},
        {'E', code("E", '\xEE')},
    };
    auto image = [&](const std::string& layout) {
        Tmgtdisk disk(1);
        std::vector<std::string> entries;
        for (char c : layout)
            entries.push_back(disk.add(files.at(c).first, files.at(c).second));
        disk.setroot(entries);
        return disk.bytes();
    };
    auto saved = [](const TSpectrumFile& file) {
        TMemoryStream out;
        Twriterarguments arguments(file, out);
        const int code = savetostream(arguments, "one.sna");
        return std::make_tuple(code, out.bytes(), arguments.skippedrecords);
    };
    // The SNA of each snapshot saved from a disk of its own.
    std::map<char, std::string> alone;
    for (char c : std::string("ABT")) {
        TSpectrumFile file;
        ASSERT_GT(loaddocument(file, image(std::string(1, c)), "alone.mgt"), 0);
        const auto [code, bytes, skipped] = saved(file);
        ASSERT_EQ(code, 0) << c;
        alone[c] = bytes;
    }
    for (const std::string layout : {"CA", "AC", "CT", "TC", "CAB", "ACB", "ABC", "CACB", "CBEA", "ETCA", "ACTE",
                                     "CECECA", "TCBEA"}) {
        TSpectrumFile file;
        ASSERT_GT(loaddocument(file, image(layout), "layout.mgt"), 0);
        // The header of each file, in layout order.
        std::vector<int> headers;
        for (int i = 0; i < file.getblockcount(); ++i)
            if (file.getblocktype(i) == mgtbyteheader || file.getblocktype(i) == mgt48ksnapshotheader ||
                file.getblocktype(i) == mgt128ksnapshotheader)
                headers.push_back(i);
        ASSERT_EQ(headers.size(), layout.size()) << layout;
        const size_t firstsnapshot = layout.find_first_of("ABT");
        for (size_t k = 0; k <= layout.size(); ++k) {
            // k == layout.size(): no current record.
            const size_t chosen = k < layout.size() ? k : firstsnapshot;
            if (layout[chosen] == 'C' || layout[chosen] == 'E')
                continue;
            SCOPED_TRACE(layout + ", current " + (k < layout.size() ? std::string(1, layout[k]) : "none"));
            file.selection().setfocus(k < layout.size() ? headers[k] : -1);
            const auto [code, bytes, skipped] = saved(file);
            ASSERT_EQ(code, 0);
            EXPECT_TRUE(bytes == alone[layout[chosen]]);
            // Every other file's header is named as not written, the one
            // written is not.
            for (size_t other = 0; other < layout.size(); ++other)
                EXPECT_EQ(std::find(skipped.begin(), skipped.end(), headers[other]) != skipped.end(), other != chosen)
                    << other;
        }
    }
}

TEST(MgtWriter, RecordsOfOtherFormatsAreSkipped)
{
    TSpectrumFile file;
    ASSERT_EQ(readmgt(file, mixeddisk(1)), dr_ok);
    file.addblockparams(tapeprogramheader, {std::string("tape"), int64_t(1), int64_t(0)}, std::string(17, '\0'), 17, -1,
                        false);
    const Tsaved saved = savedocument(file, "out.mgt");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    EXPECT_TRUE(saved.skipped);
    EXPECT_EQ(saved.skippedrecords, (std::vector<int>{file.getblockcount() - 1}));
}

// Entries of a loaded disk that give no record keep their place and their
// sectors on the disk written over it.
TEST(MgtWriter, EntriesWithoutRecordsKeepTheirSectors)
{
    Tmgtdisk disk(1);
    const std::string reserved = disk.add(makerecord({"edos", 28}), pattern(1500, 1));
    const std::string code = disk.add(makerecord({"code", 4, false, false, 0, 3, 100, 0}), pattern(100, 2));
    disk.setroot({reserved, code});
    TSpectrumFile file;
    ASSERT_EQ(readmgt(file, disk.bytes()), dr_ok);
    file.addblockparams(mgtbyteheader, {std::string("more"), int64_t(0), int64_t(3000), std::string("..")},
                        makerecord({"more", 4, false, false, 0, 3, 3000, 0}), 59, -1, false);
    file.addblock(standardblock, pattern(3000, 3), 3000, -1, false);
    const Tsaved saved = savedocument(file, "out.mgt");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    // The reserved entry is still entry 0, its three sectors untouched.
    EXPECT_TRUE(saved.bytes.substr(0, 256) == disk.bytes().substr(0, 256));
    TMGTimage before(1), after(1);
    TMemoryStream a(disk.bytes()), b(saved.bytes);
    ASSERT_EQ(before.loadfromstream(a), dr_ok);
    ASSERT_EQ(after.loadfromstream(b), dr_ok);
    for (int logical = 40; logical < 43; ++logical) {
        std::string x, y;
        before.readsector(before.logicaltoimagesector(logical), x);
        after.readsector(after.logicaltoimagesector(logical), y);
        EXPECT_TRUE(x == y) << logical;
    }
    TSpectrumFile back;
    ASSERT_EQ(readmgt(back, saved.bytes), dr_ok);
    EXPECT_EQ(recordswithdata(back), recordswithdata(file));
}

TEST(MgtWriter, SavingLeavesTheDocumentAlone)
{
    TSpectrumFile file;
    ASSERT_EQ(readmgt(file, mixeddisk(1)), dr_ok);
    const Tcommondiskimage* image = file.diskimage();
    std::string before;
    file.diskimage()->getimagedata(before);
    const std::vector<std::string> records = recordswithdata(file);
    const int header = file.findblocktype(mgtbyteheader, true);
    file.deleteblock(header + 1);
    file.deleteblock(header);
    ASSERT_EQ(savedocument(file, "out.mgt").code, dr_ok);
    EXPECT_EQ(file.diskimage(), image);
    std::string after;
    file.diskimage()->getimagedata(after);
    EXPECT_TRUE(before == after);
}

// A 128K snapshot needs at least one of its other pages; the ones missing
// are written as zeros.
TEST(MgtWriter, MissingPagesOfA128kSnapshotAreZero)
{
    TSpectrumFile file;
    ASSERT_EQ(readmgt(file, mixeddisk(1)), dr_ok);
    // Page 3 is at C000h; all other page records but page 0's go.
    for (int i = file.getblockcount() - 1; i >= 0; --i)
        if (file.getblocktype(i) > rampage0block && file.getblocktype(i) <= rampage7block)
            file.deleteblock(i);
    const Tsaved saved = savedocument(file, "out.mgt");
    ASSERT_EQ(saved.code, dr_ok) << saved.message;
    TSpectrumFile back;
    ASSERT_EQ(readmgt(back, saved.bytes), dr_ok);
    std::vector<int> zero;
    for (int i = 0; i < back.getblockcount(); ++i) {
        const int type = back.getblocktype(i);
        if (type >= rampage0block && type <= rampage7block) {
            const bool empty = back.getblockdatastring(i) == std::string(16384, '\0');
            EXPECT_EQ(empty, type != rampage0block) << type - rampage0block;
            if (empty)
                zero.push_back(type - rampage0block);
        }
    }
    EXPECT_EQ(zero, (std::vector<int>{1, 4, 6, 7}));
}
