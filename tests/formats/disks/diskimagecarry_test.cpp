// A disk image goes where its records go: every image the program writes
// (TRD, SCL, M.G.T., IMG, DSK), saved directly, through one and two meta
// files, after the file type records were deleted, and copied through the
// block clipboard, gives the same file byte for byte, and the file it came
// from where nothing was edited. Images made here by hand, by scl2trd and by
// dskform and cpmcp; cpmtools read what comes back.
#include "diskformattesting.h"

#include "common/memorystream.h"
#include "formats/disks/dskfiles.h"
#include "formats/disks/trdosfiles.h"
#include "formats/meta/metafile.h"
#include "model/blockclipboardformat.h"
#include "model/blocktypes.h"
#include "model/diskimagecarrier.h"
#include "model/fileplaces.h"
#include "model/filetypes.h"
#include "model/disks/dskimage.h"
#include "model/disks/mgtimage.h"
#include "model/disks/trdimage.h"
#include "model/spectrumfile.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// ---- TR-DOS

struct Ttrdfile {
    std::string name;
    char type;
    int start, length;
    std::string body;  // its sectors hold it; the rest of the last one is fill
    char fill = '\0';
};

std::string sectorsof(const Ttrdfile& f)
{
    std::string bytes = f.body;
    bytes.resize((bytes.size() + 255) / 256 * 256, f.fill);
    return bytes;
}

std::string trdentry13(const Ttrdfile& f)
{
    std::string name = f.name;
    name.resize(8, ' ');
    return name + f.type + word(uint32_t(f.start)) + word(uint32_t(f.length));
}

// An 80-track double-sided disk as a TR-DOS FORMAT or another tool leaves
// it: the files from track 1 on, the system sector in sector 9 of track 0
// with the label and the nine reserved bytes the tool gave.
std::string trdimage(const std::vector<Ttrdfile>& files, const std::string& label, char reserved)
{
    std::string image(655360, '\0');
    int sector = 16;
    for (size_t k = 0; k < files.size(); ++k) {
        const std::string body = sectorsof(files[k]);
        const int n = int(body.size() / 256);
        image.replace(k * 16, 16,
                      trdentry13(files[k]) + char(n) + char(sector % 16) + char(sector / 16));
        image.replace(size_t(sector) * 256, body.size(), body);
        sector += n;
    }
    std::string system(256, '\0');
    system[0xE1] = char(sector % 16);
    system[0xE2] = char(sector / 16);
    system[0xE3] = 0x16;  // 80 tracks, double-sided
    system[0xE4] = char(files.size());
    system.replace(0xE5, 2, word(uint32_t(2560 - sector)));
    system[0xE7] = 0x10;
    system.replace(0xEA, 9, std::string(9, reserved));
    std::string name = label;
    name.resize(8, ' ');
    system.replace(0xF5, 8, name);
    image.replace(2048, 256, system);
    return image;
}

std::string sclarchive(const std::vector<Ttrdfile>& files)
{
    std::string out = "SINCLAIR";
    out += char(files.size());
    for (const Ttrdfile& f : files)
        out += trdentry13(f) + char(sectorsof(f).size() / 256);
    // The archive's sectors are padded with zeros, as SCL tools write them.
    for (Ttrdfile f : files) {
        f.fill = '\0';
        out += sectorsof(f);
    }
    uint32_t sum = 0;
    for (unsigned char c : out)
        sum += c;
    return out + word(sum & 0xFFFF) + word(sum >> 16);
}

const std::vector<Ttrdfile>& trdfiles()
{
    static const std::vector<Ttrdfile> files = {
        {"loader", 'B', 40, 40, std::string(40, '\x11') + "\x80\xAA\x0A\x00", '\x5A'},
        {"code", 'C', 32768, 700, pattern(700, 3), '\xC3'},
        {"screen", 'C', 16384, 6912, pattern(6912, 4)},
    };
    return files;
}

// ---- M.G.T.

// A file's 59-byte record: name, type, flags, the 9-byte header copy.
std::string mgtrecord(const std::string& name, int type, int headertype, int length, int start)
{
    std::string r = name;
    r.resize(10, ' ');
    r += char(type);
    r += std::string(3, '\0');
    r += char(headertype) + word(uint32_t(length)) + word(uint32_t(start)) + word(0) + word(0);
    r.resize(59, '\0');
    return r;
}

// A disk our writer filled, then used as a disk is: bytes left in sectors no
// file holds now, which only the image itself keeps.
std::string mgtimage(int layout)
{
    TSpectrumFile file;
    TMemoryStream empty(std::string(819200, '\0'));
    const std::string name = layout == 2 ? "d.img" : "d.mgt";
    if (!file.loadfromstream(empty, name, 819200, 0, nullptr, false, true, false, nullptr))
        return {};
    file.addblockparams(mgtbyteheader, {std::string("code"), int64_t(32768), int64_t(3000), std::string("..")},
                        mgtrecord("code", 4, 3, 3000, 32768), 59, -1, false);
    file.addblock(standardblock, pattern(3000, 7), 3000, -1, false);
    file.addblockparams(mgtscreensheader, {std::string("pic"), std::string("R.")},
                        mgtrecord("pic", 7, 3, 6912, 16384), 59, -1, false);
    file.addblock(standardblock, pattern(6912, 8), 6912, -1, false);
    Tsaved saved = savedocument(file, name);
    if (saved.code != 0)
        return {};
    saved.bytes.replace(819200 - 3 * 512, 3 * 512, pattern(3 * 512, 9));
    return saved.bytes;
}

// ---- +3 and CPC DSK

TDSKSector* firstsector(TDSKImage& image)
{
    TDSKSector* first = nullptr;
    for (const auto& s : image.disk->gettrack(0)->sectors)
        if (!first || s->idsector < first->idsector)
            first = s.get();
    return first;
}

// A disk of the format with two files our writer put on it, then made as a
// +3 user's disk is: every track at the data rate and recording mode newer
// tools give, the reserved track in use and, on a +3 disk, code after the
// disk specification with the byte that makes the sector's sum 3 (a disk the
// +3 boots from).
std::string dskimage(int format, int kind, bool bootable)
{
    TMemoryStream blank;
    if (TDSKImage::createempty(format, kind)->savetostream(blank, false, 2) != dr_ok)
        return {};
    TSpectrumFile file;
    if (loaddocument(file, blank.bytes(), "d.dsk") <= 0)
        return {};
    file.addblockparams(dskheaderless, {std::string("NOTES.TXT"), std::string("...")}, std::string("NOTES   .TXT"),
                        12, -1, false);
    file.addblock(standardblock, std::string("ends inside its record"), 22, -1, false);
    file.addblockparams(dskheaderless, {std::string("DATA.BIN"), std::string("R..")}, std::string("DATA    .BIN"),
                        12, -1, false);
    file.addblock(standardblock, pattern(5000, 11), 5000, -1, false);
    const Tsaved saved = savedocument(file, "d.dsk");
    if (saved.code != 0)
        return {};
    TDSKImage image("x");
    TMemoryStream in(saved.bytes);
    if (image.loadfromstream(in) != dr_ok)
        return {};
    const int32_t tracks = image.disk->getside(0)->gettrackcount() * image.disk->getsidecount();
    for (int32_t t = 0; t < tracks; ++t) {
        image.disk->gettrack(t)->datarate = 1;
        image.disk->gettrack(t)->recordingmode = 2;
    }
    TDSKSector* boot = firstsector(image);
    for (const auto& s : image.disk->gettrack(0)->sectors)
        if (s.get() != boot)
            s->setdatastring(pattern(size_t(s->size()), 40 + s->idsector));
    if (bootable) {
        std::string sector = boot->getdata();
        sector.replace(16, std::string::npos, pattern(sector.size() - 16, 43));
        sector[15] = 0;
        uint8_t sum = 0;
        for (char c : sector)
            sum = uint8_t(sum + uint8_t(c));
        sector[15] = char(3 - sum);
        boot->setdatastring(sector);
    }
    TMemoryStream out;
    if (image.savetostream(out, false, 2) != dr_ok)
        return {};
    return out.bytes();
}

// ---- the ways a document goes

using Tdocument = std::unique_ptr<TSpectrumFile>;

Tdocument throughmeta(TSpectrumFile& file)
{
    auto back = std::make_unique<TSpectrumFile>();
    const Tsaved meta = savedocument(file, "through.vrm");
    EXPECT_EQ(meta.code, 0) << meta.message;
    EXPECT_GT(loaddocument(*back, meta.bytes, "through.vrm"), 0);
    return back;
}

// Every record copied (as the file window copies a selection) and pasted
// into a new document.
Tdocument throughclipboard(TSpectrumFile& file)
{
    TSpectrumFile records;
    records.appendblocks(file, 0, -1);
    copydiskimagewith(file, records);
    std::string block;
    EXPECT_EQ(encodeclipboardblock(records, block), 0);
    auto target = std::make_unique<TSpectrumFile>();
    TSpectrumFile pasted;
    int metacode = 0;
    EXPECT_EQ(decodeclipboardblock(block, *target, pasted, metacode), cb_ok);
    target->appendblocks(pasted, 0, -1);
    const Tpastedimage taken = takepasteddiskimage(*target, pasted);
    EXPECT_EQ(taken, file.diskimage() ? pim_taken : pim_none);
    return target;
}

// The records that say which file the disk came from, and of what kind.
Tdocument withoutfiletypes(TSpectrumFile& file)
{
    for (int i = file.getblockcount() - 1; i >= 0; --i)
        if (file.getblocktype(i) == commonfiletypeinfo || file.getblocktype(i) == commonfileinfo)
            file.deleteblock(i);
    return nullptr;
}

enum Tstep { st_meta, st_clipboard, st_deletefiletypes };

Tdocument take(TSpectrumFile& file, Tstep step)
{
    switch (step) {
    case st_meta: return throughmeta(file);
    case st_clipboard: return throughclipboard(file);
    case st_deletefiletypes: return withoutfiletypes(file);
    }
    return nullptr;
}

std::string firstdifference(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "first difference at " + std::to_string(i);
    return "same";
}

// The disks of the table. Those made by another program are made in the
// test, when the program is there.
enum Tdiskcase : uint8_t {
    dc_labelled,   // mended: the label came back "VORREKHA", the reserved bytes 20h
    dc_trdfiles,
    dc_scl2trd,
    dc_scl,
    dc_mgt,
    dc_img,
    dc_bootable,   // mended: lost its boot sector without file type records, and through the clipboard
    dc_extended,
    dc_cpcsystem,  // mended: refused through the clipboard
    dc_cpcdata,
    dc_cpcsystemtools,
};

struct Tdiskfile {
    std::string image;
    const char* name;
    bool asread;  // the direct save gives the file it came from
    const char* missing = nullptr;  // the tool that would make it, when it is not there
};

Tdiskfile diskfile(Tdiskcase c)
{
    switch (c) {
    case dc_labelled: return {trdimage({}, "MYDISK", '\0'), "lab.trd", true};
    case dc_trdfiles: return {trdimage(trdfiles(), "GAMES", ' '), "games.trd", true};
    case dc_scl2trd: {
        if (!toolavailable("scl2trd"))
            return {{}, "", false, "scl2trd"};
        TTempFolder folder;
        const std::string scl = folder.file("in.scl"), trd = folder.file("out.trd");
        std::string image;
        EXPECT_TRUE(writewholefile(scl, sclarchive(trdfiles())));
        EXPECT_EQ(runtool({"scl2trd", scl, trd}), 0);
        EXPECT_TRUE(readwholefile(trd, image));
        return {image, "scl2trd.trd", false};
    }
    case dc_scl: return {sclarchive(trdfiles()), "games.scl", true};
    case dc_mgt: return {mgtimage(1), "disk.mgt", true};
    case dc_img: return {mgtimage(2), "disk.img", true};
    case dc_bootable: return {dskimage(0, 0, true), "boot.dsk", true};
    case dc_extended: return {dskimage(3, 1, true), "two.dsk", true};
    case dc_cpcsystem: return {dskimage(1, 0, false), "cpc.dsk", true};
    case dc_cpcdata: return {dskimage(2, 1, false), "data.dsk", true};
    case dc_cpcsystemtools: {
        if (!toolavailable("dskform") || !toolavailable("cpmcp"))
            return {{}, "", false, "dskform or cpmcp"};
        TTempFolder folder;
        const std::string disk = folder.file("cpc.dsk"), host = folder.file("host.bin");
        std::string image;
        EXPECT_EQ(runtool({"dskform", "-type", "dsk", "-format", "cpcsys", disk}), 0);
        EXPECT_TRUE(writewholefile(host, pattern(3000, 21)));
        EXPECT_EQ(runtool({"cpmcp", "-f", "cpcsys", "-T", "dsk", disk, host, "0:host.bin"}), 0);
        EXPECT_TRUE(readwholefile(disk, image));
        return {image, "cpcsys.dsk", true};
    }
    }
    return {};
}

std::string diskcasename(const ::testing::TestParamInfo<Tdiskcase>& info)
{
    static const char* const names[] = {"LabelledEmptyTrd", "TrdOfThreeFiles", "TrdMadeByScl2trd", "Scl",
                                        "Mgt", "Img", "BootablePlus3Dsk", "TwoSidedExtendedDsk",
                                        "CpcSystemDsk", "CpcDataDsk", "CpcSystemDskMadeByCpmtools"};
    return names[info.param];
}

class DiskImageWays : public ::testing::TestWithParam<Tdiskcase> {};

}  // namespace

// The disk, then each way its document can go, alone and one after the
// other: the disk saved at the end is the direct save's, byte for byte, and
// that the file it came from.
TEST_P(DiskImageWays, EveryWayGivesTheImageItCameFrom)
{
    const std::vector<std::pair<const char*, std::vector<Tstep>>> ways = {
        {"one meta file", {st_meta}},
        {"two meta files", {st_meta, st_meta}},
        {"file type records deleted", {st_deletefiletypes}},
        {"file type records deleted, then a meta file", {st_deletefiletypes, st_meta}},
        {"the block clipboard", {st_clipboard}},
        {"file type records deleted, then the block clipboard", {st_deletefiletypes, st_clipboard}},
        {"the block clipboard, then a meta file", {st_clipboard, st_meta}},
    };
    const Tdiskfile c = diskfile(GetParam());
    if (c.missing)
        GTEST_SKIP() << c.missing << " not installed";
    ASSERT_FALSE(c.image.empty());
    TSpectrumFile document;
    ASSERT_GT(loaddocument(document, c.image, c.name), 0);
    const Tsaved direct = savedocument(document, c.name);
    ASSERT_EQ(direct.code, 0) << direct.message;
    if (c.asread) {
        EXPECT_TRUE(direct.bytes == c.image) << firstdifference(direct.bytes, c.image);
    }
    for (const auto& [way, steps] : ways) {
        SCOPED_TRACE(way);
        Tdocument current = std::make_unique<TSpectrumFile>();
        ASSERT_GT(loaddocument(*current, c.image, c.name), 0);
        for (Tstep step : steps)
            if (Tdocument next = take(*current, step))
                current = std::move(next);
        const Tsaved saved = savedocument(*current, c.name);
        ASSERT_EQ(saved.code, 0) << saved.message;
        EXPECT_TRUE(saved.bytes == direct.bytes) << firstdifference(saved.bytes, direct.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, DiskImageWays,
                         ::testing::Values(dc_labelled, dc_trdfiles, dc_scl2trd, dc_scl, dc_mgt, dc_img, dc_bootable,
                                           dc_extended, dc_cpcsystem, dc_cpcdata, dc_cpcsystemtools),
                         diskcasename);

// Pasted records bring their image into a document that holds none. One
// that holds an image of its own keeps it: its own disk still means what it
// meant, and the records pasted are written onto that disk (the file window
// says so). The same image pasted back into its own document is no other.
namespace {

// Every record of source copied with its image and pasted at the end of target.
Tpastedimage pasteall(TSpectrumFile& source, TSpectrumFile& target)
{
    TSpectrumFile records, pasted;
    records.appendblocks(source, 0, -1);
    copydiskimagewith(source, records);
    std::string block;
    EXPECT_EQ(encodeclipboardblock(records, block), 0);
    int metacode = 0;
    EXPECT_EQ(decodeclipboardblock(block, target, pasted, metacode), cb_ok);
    target.appendblocks(pasted, 0, -1);
    return takepasteddiskimage(target, pasted);
}

}  // namespace

TEST(DiskImageCarry, ADocumentWithADiskOfItsOwnKeepsItsImage)
{
    const std::string labelled = trdimage({}, "MYDISK", '\0');
    const std::string games = trdimage(trdfiles(), "GAMES", ' ');
    const auto paste = pasteall;
    TSpectrumFile mydisk, other;
    ASSERT_GT(loaddocument(mydisk, labelled, "lab.trd"), 0);
    ASSERT_GT(loaddocument(other, games, "games.trd"), 0);
    EXPECT_EQ(paste(other, mydisk), pim_kept);
    const Tsaved saved = savedocument(mydisk, "both.trd");
    ASSERT_EQ(saved.code, 0) << saved.message;
    EXPECT_EQ(saved.bytes.substr(2048 + 0xEA, 19), std::string(11, '\0') + "MYDISK  ");
    TSpectrumFile back;
    ASSERT_GT(loaddocument(back, saved.bytes, "both.trd"), 0);
    EXPECT_EQ(recordrows(back, back.findblocktype(trdprogramlineheader, true)),
              recordrows(other, other.findblocktype(trdprogramlineheader, true)));

    TSpectrumFile again;
    ASSERT_GT(loaddocument(again, games, "games.trd"), 0);
    EXPECT_EQ(paste(again, again), pim_same);
    TSpectrumFile tape;
    EXPECT_EQ(paste(other, tape), pim_taken);
    EXPECT_TRUE(savedocument(tape, "g.trd").bytes == games);
}

// A disk read into a document that holds a disk image of its own goes in
// as pasted records do: the document keeps its image (the TRD saved from it
// holds both disks' files under the first disk's label, the file pasting
// them gives), and the read says so; the same disk read again is no other.
// Before, the second disk's image replaced the first: a TRD saved then
// wrote both disks' files under the second disk's label.
TEST(DiskImageCarry, ADiskReadIntoADocumentWithADiskOfItsOwnKeepsItsImage)
{
    const std::string labelled = trdimage({}, "MYDISK", '\0');
    const std::string games = trdimage(trdfiles(), "GAMES", ' ');
    TRecordedMessages recorded;
    auto read = [](TSpectrumFile& file, const std::string& bytes, const std::string& name) {
        TMemoryStream in(bytes);
        return file.loadfromstream(in, name, int32_t(bytes.size()), 0, nullptr, true, true, false, nullptr);
    };
    TSpectrumFile loaded, pasted, other;
    ASSERT_GT(read(loaded, labelled, "lab.trd"), 0);
    ASSERT_GT(read(pasted, labelled, "lab.trd"), 0);
    ASSERT_GT(read(other, games, "games.trd"), 0);
    EXPECT_TRUE(recorded.sink.messages.empty());
    ASSERT_GT(read(loaded, games, "games.trd"), 0);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, keptdiskimagetext);
    EXPECT_EQ(recorded.sink.messages[0].kind, mk_warning);
    EXPECT_EQ(pasteall(other, pasted), pim_kept);
    const Tsaved fromload = savedocument(loaded, "both.trd");
    const Tsaved frompaste = savedocument(pasted, "both.trd");
    ASSERT_EQ(fromload.code, 0) << fromload.message;
    EXPECT_EQ(fromload.bytes.substr(2048 + 0xEA, 19), std::string(11, '\0') + "MYDISK  ");
    EXPECT_TRUE(fromload.bytes == frompaste.bytes);

    recorded.sink.messages.clear();
    TSpectrumFile again;
    ASSERT_GT(read(again, games, "games.trd"), 0);
    ASSERT_GT(read(again, games, "games.trd"), 0);
    EXPECT_TRUE(recorded.sink.messages.empty());
}

// A meta file whose records carry no image (one written before images went
// with them) reads as it always did: the records and no image, the disk the
// records alone give. One of the last version, whose DSK image is the data of
// the record naming the image's kind, still gives that image.
TEST(DiskImageCarry, OlderMetaFilesReadAsBefore)
{
    const std::string labelled = trdimage({}, "MYDISK", '\0');
    TSpectrumFile document, records;
    ASSERT_GT(loaddocument(document, labelled, "lab.trd"), 0);
    records.appendblocks(document, 0, -1);
    ASSERT_EQ(records.diskimage(), nullptr);
    const Tsaved fromrecords = savedocument(records, "lab.trd");
    ASSERT_EQ(fromrecords.code, 0) << fromrecords.message;
    EXPECT_EQ(fromrecords.bytes.substr(2048 + 0xF5, 8), "VORREKHA");
    Tdocument back = throughmeta(records);
    EXPECT_EQ(back->diskimage(), nullptr);
    // The meta file's own three records, then the image file's but for its
    // file information.
    EXPECT_EQ(recordrows(*back, 4), recordrows(records, 2));
    EXPECT_TRUE(savedocument(*back, "lab.trd").bytes == fromrecords.bytes);

    const std::string boot = dskimage(0, 0, true);
    TSpectrumFile disk, lastversion;
    ASSERT_GT(loaddocument(disk, boot, "boot.dsk"), 0);
    lastversion.appendblocks(disk, 0, -1);
    int kindrecord = -1;
    for (int i = 0; i < lastversion.getblockcount(); ++i)
        if (lastversion.getblocktype(i) == commonfiletypeinfo && lastversion.getblockinfo(i) == "Standard DSK")
            kindrecord = i;
    ASSERT_GE(kindrecord, 0);
    lastversion.setblockdata(kindrecord, int32_t(boot.size()), boot);
    Tdocument fromlast = throughmeta(lastversion);
    ASSERT_NE(fromlast->diskimage(), nullptr);
    const Tsaved saved = savedocument(*fromlast, "boot.dsk");
    ASSERT_EQ(saved.code, 0) << saved.message;
    EXPECT_TRUE(saved.bytes == boot) << firstdifference(saved.bytes, boot);
}

// A carried TR-DOS image whose catalogue names sectors the image lacks (a
// damaged meta file or clipboard block) is not taken for the document's
// image, as the TR-DOS reader refuses such a file; the image whole is.
TEST(DiskImageCarry, ATrDosImageWithAFileBeyondItIsNotCarried)
{
    const std::string whole = trdimage({{"LONG", 'C', 32768, 7000, std::string(7000, 'x')}}, "CUT", '\0');
    TSpectrumFile document;
    ASSERT_GT(loaddocument(document, whole, "cut.trd"), 0);
    const int carrier = document.findblocktype(commondisktypeinfo, true);
    ASSERT_GE(carrier, 0);
    std::string params;
    ASSERT_TRUE(document.getparams(carrier, params));
    EXPECT_NE(carrieddiskimage(commondisktypeinfo, params, whole), nullptr);
    // 8 KiB: the file's sectors 16 to 43 end past the 32 sectors held.
    EXPECT_EQ(carrieddiskimage(commondisktypeinfo, params, whole.substr(0, 8192)), nullptr);
}

// The kind of a DSK disk is the one its own file names: a record naming
// another kind in another file (a tape read after the disk) changes
// neither the DSK saved from the document nor the record that carries the
// image where no format record names it. Before, the last record naming a
// kind in the whole document was taken, whichever file it stood in.
TEST(DiskImageCarry, TheDskKindIsTheOneItsOwnFileNames)
{
    const std::string standard = dskimage(0, 0, false);
    ASSERT_FALSE(standard.empty());
    TSpectrumFile document;
    ASSERT_GT(loaddocument(document, standard, "s.dsk"), 0);
    // A tape's file after the disk's, of no blocks but a record naming
    // another kind.
    const int tapefirst = document.getblockcount();
    document.addfiletypeinfo(ft_tap, "", true, 0);
    placereadrecords(document, tapefirst);
    document.addinfoblock(commonfiletypeinfo, {std::string("Extended DSK")}, false);
    ASSERT_EQ(filestartrecord(document, document.getblockcount() - 1), tapefirst);

    int format = -1, kind = -1;
    Tdiskdescription description;
    ASSERT_TRUE(document.getdskdiskinfo(format, description, kind));
    EXPECT_EQ(kind, 0);
    const Tsaved saved = savedocument(document, "s.dsk");
    ASSERT_EQ(saved.code, 0) << saved.message;
    EXPECT_EQ(saved.bytes.substr(0, 8), "MV - CPC");

    // Without a record of the disk's format, the image goes on the record
    // of the disk's own kind.
    int own = -1;
    for (int i = document.getblockcount() - 1; i >= 0; --i) {
        const int type = document.getblocktype(i);
        if (type >= commondisktypeinfo && type <= commondiskfatinfo)
            document.deleteblock(i);
    }
    for (int i = 0; i < document.getblockcount(); ++i)
        if (document.getblocktype(i) == commonfiletypeinfo && document.getblockinfo(i) == "Standard DSK")
            own = i;
    ASSERT_GE(own, 0);
    EXPECT_EQ(diskimagecarrier(document), own);
}
