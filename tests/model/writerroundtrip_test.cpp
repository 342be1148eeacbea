// Every row of the save dispatch's writer table against our own readers:
// for each row, a document of each record kind its format holds (read here
// from a small file laid out by hand, or composed with the document's
// builders, written in its own format and read back), saved through the
// dispatch and read again, gives the same records. The writers the README
// lists as keeping less than the document compare what they keep. One case
// per row, so the rows run apart; a last test asks that every row of the
// table has its case here.
#include "model/savedispatch.h"

#include "common/crc32.h"
#include "common/memorystream.h"
#include "common/rgbaimage.h"
#include "common/utility.h"
#include "formats/disks/diskformattesting.h"
#include "formats/pictures/blockpreview.h"
#include "formats/snapshots/snapshotfixtures.h"
#include "model/loaddispatch.h"
#include "model/headertables.h"
#include "model/spectrumfile.h"
#include "support/tapbuilder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>

using snapshotfixtures::known48k;
using snapshotfixtures::knownregisters;
using snapshotfixtures::le16;
using snapshotfixtures::le32;
using snapshotfixtures::sna128k;
using snapshotfixtures::sna48k;

namespace {

// Three bytes, low byte first: 0x012345 gives 45 23 01. The turbo (0x11) and pure data (0x14)
// blocks below use it for their data lengths.
std::string le24(uint32_t v)
{
    // Bits above 24 are dropped.
    return le16(v & 0xFFFF) + char((v >> 16) & 0xFF);
}

// Only the low eight bits are kept, so 256 becomes 0.
std::string byte(unsigned v)
{
    return std::string(1, char(v & 0xFF));
}

// ---------------------------------------------------------------- files laid out by hand

// 10 PRINT "HELLO": 20 GO TO 10
const std::string basicprogram = std::string("\x00\x0A\x0A\x00\xF5\x22HELLO\x22\x0D", 14) +
                                 std::string("\x00\x14\x0A\x00\xEC\x31\x30\x0E\x00\x00\x0A\x00\x00\x0D", 14);

std::string tzxheader()
{
    // The TZX signature with its end-of-text byte, then version 1.20 as a major and a minor byte:
    // ten bytes in all.
    return std::string("ZXTape!\x1A", 8) + byte(1) + byte(20);
}

std::string tzxstring(const std::string& text)
{
    // One length byte before the text. A text longer than 255 gets a wrapped count, so callers
    // keep texts short.
    return byte(unsigned(text.size())) + text;
}

std::string tzxcustom(const std::string& identification, const std::string& body)
{
    // The 16-byte identification of a custom info block is padded with spaces, and cut if it is
    // longer.
    std::string id = identification;
    id.resize(16, ' ');
    // Block 0x35: identification, a 32-bit body length, then the body.
    return byte(0x35) + id + le32(uint32_t(body.size())) + body;
}

std::string pzxchunk(const std::string& tag, const std::string& payload)
{
    // A PZX chunk is its four-letter tag, a 32-bit little-endian payload length, then the payload.
    return tag + le32(uint32_t(payload.size())) + payload;
}

// A picture text of the paint program: width x height pixels, attribute rows
// of rowheight lines.
std::string fnptext(int width, int height, uint8_t attribute)
{
    // The picture text starts with its title line and a blank line; every line ends in CR LF.
    std::string text = "Fennick image\r\n\r\n";
    // Pixels are '1' wherever (x + y) % 3 == 0, which gives a diagonal pattern that a wrong row or
    // column order would change.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            text += (x + y) % 3 == 0 ? '1' : '0';
        text += "\r\n";
    }
    // A blank line separates the pixel rows from the attribute rows.
    text += "\r\n";
    static const char digits[] = "0123456789ABCDEF";
    // One attribute row per 8 pixel lines and one pair per 8 columns. Both divisions round down,
    // so 32 x 16 gives 2 rows of 4 pairs.
    for (int r = 0; r < height / 8; ++r) {
        for (int c = 0; c < width / 8; ++c) {
            if (c)
                text += ' ';
            // Each attribute is two upper-case hex digits, high nibble first: 0x38 gives "38".
            text += digits[attribute >> 4];
            text += digits[attribute & 15];
        }
        text += "\r\n";
    }
    return text;
}

// ---------------------------------------------------------------- the samples

using Tmaker = std::function<void(TSpectrumFile&)>;

void fromfile(TSpectrumFile& f, const std::string& bytes, const std::string& name)
{
    // An ASSERT inside a helper ends only the helper. The failing test then reports the file name,
    // and the empty document fails the caller's own checks.
    ASSERT_GT(loaddocument(f, bytes, name), 0) << name;
}

// A document composed with the builders becomes the sample as our reader
// gives it back from a file of its format.
void composed(TSpectrumFile& f, const std::string& name, const Tmaker& compose)
{
    // The composed document first goes through the writer and then our reader. The sample is
    // therefore in the reader's own form, and the round trip compares like with like.
    TSpectrumFile built;
    compose(built);
    const Tsaved saved = savedocument(built, name);
    ASSERT_EQ(saved.code, 0) << name << ": " << saved.message;
    // The first write may pass over nothing, or the sample would already lack records.
    ASSERT_TRUE(saved.skippedrecords.empty()) << name;
    fromfile(f, saved.bytes, name);
}

void adddata(TSpectrumFile& f, const std::string& bytes)
{
    // A standard data record appended at the end (-1) after the header added before it.
    ASSERT_TRUE(f.addblockfromstring(standardblock, int32_t(bytes.size()), bytes, -1, false));
}

// Files of every TR-DOS kind; the disk format record is passed over by the
// archives.
void trdosfiles(TSpectrumFile& d)
{
    d.appendtrdformat(1);
    // basicprogram is 14 + 14 = 28 bytes, which matches the program length of 28 in the headers.
    appendtrdheader(d, hk_program, {.name = "prog", .programlength = 28, .variableslength = 0});
    adddata(d, basicprogram);
    appendtrdheader(d, hk_programline, {.name = "autorun", .programlength = 28, .variableslength = 0, .line = 10});
    adddata(d, basicprogram);
    appendtrdheader(d, hk_numarray, {.name = "nums", .variable = "a()", .length = 13});
    adddata(d, pattern(13, 20));
    appendtrdheader(d, hk_chararray, {.name = "strs", .variable = "b$()", .length = 5});
    adddata(d, pattern(5, 21));
    appendtrdheader(d, hk_bytes, {.name = "code", .start = 32768, .length = 700});
    adddata(d, pattern(700, 22));
    appendtrdheader(d, hk_screen, {.name = "screen"});
    adddata(d, pattern(6912, 23));
    appendtrdheader(d, hk_custom, {.name = "custom", .length = 100, .headertype = 'X', .param1 = 1, .param2 = 2});
    adddata(d, pattern(100, 24));
    appendtrdheader(d, hk_print, {.name = "print", .length = 300, .extent = 0});
    adddata(d, pattern(300, 25));
    // A file of zero length with an empty data record checks the empty case.
    appendtrdheader(d, hk_bytes, {.name = "empty", .start = 0, .length = 0});
    adddata(d, "");
}

// Files of every M.G.T. kind the writer takes, a 48K snapshot among them, on
// a disk of the layout (1 MGT, 2 IMG).
void mgtfiles(TSpectrumFile& d, int layout)
{
    // layout 1 is used for the MGT row and 2 for the IMG row, as the comment above says.
    d.appendmgtformat(layout);
    appendmgtheader(
        d, hk_program,
        {.name = "prog", .programlength = 28, .variableslength = 0, .address = 23755, .attributes = "", .path = ""});
    adddata(d, basicprogram);
    appendmgtheader(d, hk_programline,
                    {.name = "autorun",
                     .programlength = 28,
                     .variableslength = 0,
                     .line = 10,
                     .address = 23755,
                     .attributes = "",
                     .path = ""});
    adddata(d, basicprogram);
    appendmgtheader(d, hk_numarray,
                    {.name = "nums", .variable = "a()", .length = 13, .address = 0, .attributes = "", .path = ""});
    adddata(d, pattern(13, 33));
    appendmgtheader(d, hk_chararray,
                    {.name = "strs", .variable = "b$()", .length = 5, .address = 0, .attributes = "", .path = ""});
    adddata(d, pattern(5, 34));
    appendmgtheader(d, hk_bytes,
                    {.name = "code", .start = 32768, .length = 3000, .autostart = 0, .attributes = "", .path = ""});
    adddata(d, pattern(3000, 35));
    appendmgtheader(d, hk_bytes,
                    {.name = "run", .start = 32768, .length = 100, .autostart = 32768, .attributes = "", .path = ""});
    adddata(d, pattern(100, 36));
    appendmgtheader(d, hk_screen, {.name = "screen", .autostart = 0, .attributes = "", .path = ""});
    adddata(d, pattern(6912, 37));
    Tsnapshotregisters r = knownregisters();
    // The stack sits at 40000, so the flags byte written below can be placed by offset inside the
    // memory image.
    r.sp = 40000;
    appendmgtsnapshotheader(d, false, {.name = "snap"}, r, -1);
    d.addregisterblocks(r, false);
    std::string memory = known48k();
    // The image starts at address 16384, so 40000 - 6 - 16384 = 23610 is the offset of address
    // 39994.
    memory[40000 - 6 - 16384] = char(0x45);  // the flags byte below R
    // 49152 bytes is the whole 48K of memory from 16384 to 65535.
    ASSERT_TRUE(d.addblockfromstring(standardblock, 49152, memory, -1, false));
}

const std::map<std::string, Tmaker>& samples()
{
    // Built once. The keys are the names that rowcases() and everysample() refer to, and at()
    // throws on a name that is not here.
    static const std::map<std::string, Tmaker> all = {
        // ---- tapes
        {"tape program",
         [](TSpectrumFile& f) {
             // A header and its program block; the data block carries the flag 255.
             fromfile(f, tapheader(0, "prog", 28, 10, 28) + tapblock(255, basicprogram), "x.tap");
         }},
        {"tape code and screen",
         [](TSpectrumFile& f) {
             fromfile(f,
                      tapheader(3, "code", 500, 32768, 32768) + tapblock(255, pattern(500, 1)) +
                          tapheader(3, "screen", 6912, 16384, 32768) + tapblock(255, pattern(6912, 2)),
                      "x.tap");
         }},
        {"tape arrays",
         [](TSpectrumFile& f) {
             fromfile(f,
                      tapheader(1, "nums", 13, 0x8100, 32768) + tapblock(255, byte(1) + le16(2) + pattern(10, 3)) +
                          tapheader(2, "strs", 5, 0xC200, 32768) + tapblock(255, byte(1) + le16(2) + "ab"),
                      "x.tap");
         }},
        {"tape headerless and other flags",
         [](TSpectrumFile& f) { fromfile(f, tapblock(255, pattern(40, 4)) + tapblock(0x42, pattern(7, 5)), "x.tap"); }},
        {"tzx blocks",
         [](TSpectrumFile& f) {
             // substr(2) drops the two-byte length that begins a TAP block. What remains (flag,
             // data, checksum) is the data of a TZX turbo or pure data block.
             const std::string turbo = tapblock(255, pattern(30, 6)).substr(2);
             const std::string pure = tapblock(0x42, pattern(9, 7)).substr(2);
             // One block of each kind: turbo data 0x11, pure tone 0x12, pulses 0x13, pure data
             // 0x14, pause 0x20, group start and end 0x21/0x22, text 0x30, archive info 0x32 and a
             // custom picture 0x35. The archive info length 1 + 2 + 4 = 7 is its count byte plus
             // one entry: id, length byte and "Game".
             fromfile(f,
                      tzxheader() + byte(0x11) + le16(2000) + le16(600) + le16(700) + le16(800) + le16(1600) +
                          le16(500) + byte(8) + le16(100) + le24(uint32_t(turbo.size())) + turbo + byte(0x12) +
                          le16(2168) + le16(20) + byte(0x13) + byte(2) + le16(667) + le16(735) + byte(0x14) +
                          le16(855) + le16(1710) + byte(8) + le16(500) + le24(uint32_t(pure.size())) + pure +
                          byte(0x20) + le16(300) + byte(0x21) + tzxstring("group") + byte(0x22) + byte(0x30) +
                          tzxstring("Text") + byte(0x32) + le16(1 + 2 + 4) + byte(1) + byte(0) + tzxstring("Game") +
                          tzxcustom("Picture", byte(0) + tzxstring("cover") + "GIF89a"),
                      "x.tzx");
         }},
        {"pzx blocks",
         [](TSpectrumFile& f) {
             const std::string bytes = pattern(5, 8);
             // Header, pulses, data, pause and browse chunks. The DATA bit count is 5 * 8 = 40,
             // with the top bit set as the chunk's initial level; 0x8000 + 100 marks a pulse that
             // repeats 100 times.
             fromfile(f,
                      pzxchunk("PZXT", byte(1) + byte(0) + "title") +
                          pzxchunk("PULS", le16(0x8000 + 100) + le16(2168) + le16(667) + le16(735)) +
                          pzxchunk("DATA", le32(uint32_t(bytes.size() * 8) | 0x80000000u) + le16(945) + byte(2) +
                                               byte(2) + le16(855) + le16(855) + le16(1710) + le16(1710) + bytes) +
                          pzxchunk("PAUS", le32(3500000)) + pzxchunk("BRWS", "level 2"),
                      "x.pzx");
         }},
        // ---- snapshots
        {"48k snapshot", [](TSpectrumFile& f) { fromfile(f, sna48k(knownregisters(), 5, known48k()), "x.sna"); }},
        {"128k snapshot", [](TSpectrumFile& f) { fromfile(f, sna128k(knownregisters(), 2, 0x13, false), "x.sna"); }},
        // ---- screens and pictures
        {"standard screen", [](TSpectrumFile& f) { fromfile(f, pattern(6912, 9), "x.scr"); }},
        {"screen with ulaplus palette", [](TSpectrumFile& f) { fromfile(f, pattern(6976, 10), "x.scr"); }},
        {"hi-colour screen", [](TSpectrumFile& f) { fromfile(f, pattern(12288, 11), "x.scr"); }},
        {"hi-res screen", [](TSpectrumFile& f) { fromfile(f, pattern(12289, 12), "x.scr"); }},
        {"pixels screen", [](TSpectrumFile& f) { fromfile(f, pattern(6144, 13), "x.scr"); }},
        {"multicolour screen", [](TSpectrumFile& f) { fromfile(f, pattern(12288, 14), "x.mlt"); }},
        {"sev picture",
         [](TSpectrumFile& f) {
             // The magic with its zero byte, then the header fields and 54 bytes of data.
             fromfile(f,
                      std::string("Sev\0", 4) + byte(0) + byte(8) + le16(1) + le16(0) + le16(24) + le16(16) +
                          pattern(54, 15),
                      "x.sev");
         }},
        {"big characters",
         [](TSpectrumFile& f) {
             // A 256-entry table of 16-bit offsets. Entry 32 points at 517, which is 5 bytes of
             // magic and flag plus the 512-byte table. Entry 65 points at 517 + 12 = 529, just
             // past the 3 + 9 bytes of the space character.
             std::string offsets(512, '\0');
             const std::string space = byte(0) + byte(1) + byte(1) + pattern(9, 16);
             const std::string letter = byte(1) + byte(2) + byte(1) + pattern(16, 17);
             offsets.replace(2 * 32, 2, le16(517));
             offsets.replace(2 * 65, 2, le16(uint32_t(517 + space.size())));
             fromfile(f, std::string("CHX\0", 4) + byte(0) + offsets + space + letter, "x.chx");
         }},
        {"fnp picture", [](TSpectrumFile& f) { fromfile(f, fnptext(32, 16, 0x38), "x.fnp"); }},
        {"fnm map",
         [](TSpectrumFile& f) {
             // The base picture, the map positions, then an 8 x 8 picture that is placed at those
             // positions.
             fromfile(f,
                      "[Base FNP picture]\r\n" + fnptext(32, 16, 0x38) + "[Map positions]\r\n\r\n(0,0),(16,8)\r\n" +
                          "\r\n[Map FNP picture]\r\n" + fnptext(8, 8, 0x0A),
                      "x.fnm");
         }},
        {"ctiles", [](TSpectrumFile& f) { fromfile(f, pattern(128, 18), "x.ctile"); }},
        {"btiles", [](TSpectrumFile& f) { fromfile(f, pattern(96, 19), "x.btile"); }},
        {"basic text", [](TSpectrumFile& f) { fromfile(f, "10 PRINT \"HELLO\"\r\n20 GO TO 10\r\n", "x.bas"); }},
        // ---- disks
        {"trdos files", [](TSpectrumFile& f) { composed(f, "x.trd", trdosfiles); }},
        {"trdos archive", [](TSpectrumFile& f) { composed(f, "x.scl", trdosfiles); }},
        {"trdos code file",
         [](TSpectrumFile& f) {
             composed(f, "x.$c", [](TSpectrumFile& d) {
                 appendtrdheader(d, hk_bytes, {.name = "code", .start = 32768, .length = 700});
                 adddata(d, pattern(700, 26));
             });
         }},
        {"trdos program file",
         [](TSpectrumFile& f) {
             composed(f, "x.$b", [](TSpectrumFile& d) {
                 appendtrdheader(d, hk_programline,
                                 {.name = "autorun", .programlength = 28, .variableslength = 0, .line = 10});
                 adddata(d, basicprogram);
             });
         }},
        {"trdos array file",
         [](TSpectrumFile& f) {
             composed(f, "x.$d", [](TSpectrumFile& d) {
                 appendtrdheader(d, hk_numarray, {.name = "nums", .variable = "a()", .length = 13});
                 adddata(d, pattern(13, 27));
             });
         }},
        {"plus3 files",
         [](TSpectrumFile& f) {
             composed(f, "x.dsk", [](TSpectrumFile& d) {
                 d.appenddskformat(1, 0);
                 appenddskheader(d, hk_program,
                                 {.name = "prog", .programlength = 28, .variableslength = 0, .attributes = ""});
                 adddata(d, basicprogram);
                 appenddskheader(
                     d, hk_programline,
                     {.name = "autorun.bas", .programlength = 28, .variableslength = 0, .line = 10, .attributes = ""});
                 adddata(d, basicprogram);
                 appenddskheader(d, hk_numarray, {.name = "nums", .variable = "a()", .length = 13, .attributes = ""});
                 adddata(d, pattern(13, 28));
                 appenddskheader(d, hk_chararray, {.name = "strs", .variable = "b$()", .length = 5, .attributes = ""});
                 adddata(d, pattern(5, 29));
                 appenddskheader(d, hk_bytes, {.name = "code.bin", .start = 32768, .length = 3000, .attributes = ""});
                 adddata(d, pattern(3000, 30));
                 appenddskheader(d, hk_screen, {.name = "screen.scr", .attributes = ""});
                 adddata(d, pattern(6912, 31));
                 appenddskheader(d, hk_headerless, {.name = "readme.txt", .attributes = ""});
                 adddata(d, pattern(200, 32));
             });
         }},
        {"mgt files", [](TSpectrumFile& f) { composed(f, "x.mgt", [](TSpectrumFile& d) { mgtfiles(d, 1); }); }},
        {"img files", [](TSpectrumFile& f) { composed(f, "x.img", [](TSpectrumFile& d) { mgtfiles(d, 2); }); }},
    };
    return all;
}

// ---------------------------------------------------------------- comparing

bool isfileinformation(int type)
{
    // These records describe the file itself rather than its contents, and they are left out of
    // the comparison.
    return type == commonfiletypeinfo || type == commonfileinfo || type == commonversioninfo;
}

// The records but the file information, each with its texts and the CRC of its data.
std::vector<std::string> records(const TSpectrumFile& file)
{
    // Each record becomes one text of type, name, info, length and data CRC. Comparing the vectors
    // then checks every field, and a failure shows which record differs.
    std::vector<std::string> rows;
    for (int i = 0; i < file.getblockcount(); ++i) {
        const int type = file.getblocktype(i);
        if (isfileinformation(type))
            continue;
        const std::string data = file.getblockdatastring(i);
        rows.push_back(std::to_string(type) + "|" + file.getblockname(i) + "|" + file.getblockinfo(i) + "|" +
                       std::to_string(file.getblocklength(i)) + "|" +
                       inttohex(calculatecrc32(data.data(), int64_t(data.size())), 8));
    }
    return rows;
}

// The first record that draws as a picture, drawn at its own size.
bool firstpicture(const TSpectrumFile& file, TRgbaImage& image)
{
    // The first record, by index, that the preview can draw. It is false when there is none, and
    // the test asserts on that.
    for (int i = 0; i < file.getblockcount(); ++i)
        if (drawblockpreview(image, file, i, nullptr, true))
            return true;
    return false;
}

// How a row's document read back is compared with the sample.
enum Tcompare {
    cp_records,  // the same records
    cp_picture,  // drawn the same (a screen turned into a paint-program picture)
};

// sample is a key of samples(); compare says whether records or the drawn picture must match.
struct Tsamplecase {
    const char* sample;
    Tcompare compare = cp_records;
};

// One case per writer table row: the samples it is tested with, and whether a second write must
// give the same bytes.
struct Trowcase {
    const char* name;  // a file name of the row's type
    std::vector<Tsamplecase> samples;
    // Written again from what was read back, the same bytes. A meta file
    // stores block numbers, which its reader renumbers after its own file
    // information; there the records are compared instead.
    bool samebytes = true;
};

// gtest prints a parameter through this, so failures name the file and not the raw struct.
std::ostream& operator<<(std::ostream& out, const Trowcase& c)
{
    return out << c.name;
}

// The tape samples are shared by the TAP, TZX and PZX rows; the last two add their own block
// samples.
const std::vector<Tsamplecase> tapesamples = {
    {"tape program"}, {"tape code and screen"}, {"tape arrays"}, {"tape headerless and other flags"}};

std::vector<Tsamplecase> plus(std::vector<Tsamplecase> first, const std::vector<Tsamplecase>& second)
{
    // first is taken by value, so the shared list stays as it is.
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::vector<Tsamplecase> everysample()
{
    // Every sample, in key order, for the meta file row. The c_str pointers stay valid because the
    // static map is never changed.
    std::vector<Tsamplecase> all;
    for (const auto& [name, make] : samples())
        all.push_back({name.c_str()});
    return all;
}

const std::vector<Trowcase>& rowcases()
{
    // Built once and also read by the coverage test. The x.vrm row sets samebytes false; the
    // screens in the x.fnp and x.fnm rows are compared by picture, since they come back as
    // paint-program pictures.
    static const std::vector<Trowcase> cases = {
        {"x.tap", tapesamples},
        {"x.tzx", plus(tapesamples, {{"tzx blocks"}})},
        {"x.pzx", plus(tapesamples, {{"pzx blocks"}})},
        {"x.sna", {{"48k snapshot"}, {"128k snapshot"}}},
        {"x.scr",
         {{"standard screen"},
          {"screen with ulaplus palette"},
          {"hi-colour screen"},
          {"hi-res screen"},
          {"pixels screen"}}},
        {"x.mlt", {{"multicolour screen"}}},
        {"x.sev", {{"sev picture"}}},
        {"x.bas", {{"basic text"}}},
        {"x.chx", {{"big characters"}}},
        {"x.dsk", {{"plus3 files"}}},
        {"x.trd", {{"trdos files"}}},
        {"x.scl", {{"trdos archive"}}},
        {"x.mgt", {{"mgt files"}}},
        {"x.img", {{"img files"}}},
        {"x.$b", {{"trdos program file"}}},
        {"x.$c", {{"trdos code file"}}},
        {"x.$d", {{"trdos array file"}}},
        {"x.vrm", everysample(), false},
        {"x.fnp",
         {{"fnp picture"}, {"standard screen", cp_picture}, {"hi-colour screen", cp_picture},
          {"multicolour screen", cp_picture}}},
        {"x.fnm", {{"fnm map"}, {"fnp picture"}, {"standard screen", cp_picture}, {"pixels screen", cp_picture}}},
        {"x.ctile", {{"ctiles"}}},
    };
    return cases;
}

// Runs once per row of rowcases(), so one row's failure does not hide the others.
class WriterTableRow : public testing::TestWithParam<Trowcase> {};

}  // namespace

TEST_P(WriterTableRow, EachRecordKindItHoldsReadsBack)
{
    const Trowcase& row = GetParam();
    // The row's type comes from its file name's extension and must be a row of the writer table,
    // or nothing here tests that row.
    ASSERT_NE(writertable().find(getfiletype(row.name)), nullptr) << row.name;
    for (const Tsamplecase& c : row.samples) {
        SCOPED_TRACE(c.sample);
        TSpectrumFile sample;
        // at() throws if a row names a sample that does not exist.
        samples().at(c.sample)(sample);
        ASSERT_GT(sample.getblockcount(), 0);
        const Tsaved saved = savedocument(sample, row.name);
        // The message carries the writer's own reason for a refusal.
        ASSERT_EQ(saved.code, 0) << saved.message;
        // Nothing of a kind the format holds is passed over.
        for (int index : saved.skippedrecords)
            EXPECT_FALSE(isdatarecord(sample, index)) << "record " << index << " skipped";
        TSpectrumFile back;
        // The saved bytes are read back with the same file name, so the same format's reader is
        // used.
        ASSERT_GT(loaddocument(back, saved.bytes, row.name), 0);
        switch (c.compare) {
        case cp_records:
            EXPECT_EQ(records(back), records(sample));
            break;
        case cp_picture: {
            TRgbaImage a, b;
            // The sample and the copy read back must both have a drawable record, or the images
            // are not compared.
            ASSERT_TRUE(firstpicture(sample, a));
            ASSERT_TRUE(firstpicture(back, b));
            EXPECT_TRUE(a == b);
            break;
        }
        }
        // Written again, the same file.
        const Tsaved again = savedocument(back, row.name);
        ASSERT_EQ(again.code, 0) << again.message;
        // Most formats must give identical bytes on a second write. The meta file instead is read
        // a third time, and its records are compared with those of the second.
        if (row.samebytes) {
            EXPECT_TRUE(again.bytes == saved.bytes);
        } else {
            TSpectrumFile third;
            ASSERT_GT(loaddocument(third, again.bytes, row.name), 0);
            EXPECT_EQ(records(third), records(back));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, WriterTableRow, testing::ValuesIn(rowcases()),
                         [](const testing::TestParamInfo<Trowcase>& info) {
                             // The test name is the file name minus "x.", with every character
                             // other than a letter or digit made '_': "x.$c" gives "_c". The cast
                             // to uint8_t keeps isalnum from getting a negative char.
                             std::string name;
                             for (char c : std::string(info.param.name).substr(2))
                                 name += std::isalnum(uint8_t(c)) ? c : '_';
                             return name;
                         });

// Every row of the table has its case above.
TEST(WriterTable, EveryRowHasItsRoundTripCase)
{
    // The file types the round-trip cases cover, taken from their file names.
    std::set<int> covered;
    for (const Trowcase& c : rowcases())
        covered.insert(getfiletype(c.name));
    // Type 0 is skipped; every other type that has a writer must appear in rowcases(), and a
    // failure prints its description.
    for (int type = 1; type < int(filetypecount); ++type)
        if (writertable().find(type)) {
            EXPECT_TRUE(covered.count(type)) << "file type " << type << " " << filetypetable[type].description;
        }
}
