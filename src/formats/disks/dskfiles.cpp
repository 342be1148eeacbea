// +3 DSK images, +3DOS 1 file layout (the PLUS3DOS header of the +3 manual,
// chapter 8, part 27) on CP/M 3 directories, in the DSK container's standard
// ("MV - CPCEMU") and extended ("EXTENDED CPC DSK File") variants.
#include "formats/disks/dskfiles.h"

#include "common/binaryarray.h"
#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/progress.h"
#include "common/utility.h"
#include "formats/disks/diskfiles.h"
#include "model/blockfields.h"
#include "model/blocktypes.h"
#include "model/disks/dskimage.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Bytes in one CP/M directory entry: the least directory size prepareimage accepts, and the entry
// size rebuilddiskdirectory cuts the directory data into.
constexpr int32_t cpmentrysize = 32;

// A headerless file's record holds only its CP/M name in dotted form; takefile later reads the
// name back from the front of such a record.
std::string headerlessrecord(const TDSKFile& file)
{
    return cpmnametodotted(file.cpmname);
}

}  // namespace

// Three flag characters, each a letter or '.', then " U<n>" only for a user area other than 0;
// e.g. read-only, archived, user 3 gives "R.A U3", which parseplus3attributes reads back.
std::string plus3attributetext(bool readonly, bool system, bool archive, uint8_t user)
{
    std::string text = {readonly ? 'R' : '.', system ? 'H' : '.', archive ? 'A' : '.'};
    if (user != 0)
        text += " U" + std::to_string(user);
    return text;
}

// Letters are matched anywhere and in either case: R sets read-only, H or S sets system, A or B
// sets archive. The answer is false only when a U is followed by something other than one or two
// digits making 0..15. For example, "..a u12" gives user 12, while "U16" or a bare "U" fails.
bool parseplus3attributes(std::string_view text, bool& readonly, bool& system, bool& archive, uint8_t& user)
{
    const std::string upper = uppercase(text);
    readonly = upper.find('R') != std::string::npos;
    system = upper.find_first_of("HS") != std::string::npos;
    archive = upper.find_first_of("AB") != std::string::npos;
    user = 0;
    const size_t at = upper.find('U');
    if (at == std::string::npos)
        return true;
    const std::string digits = trim(std::string_view(upper).substr(at + 1));
    const int32_t area = digits.empty() || digits.size() > 2 ? -1 : texttointeger(digits, -1);
    if (area < 0 || area > 15)
        return false;
    user = static_cast<uint8_t>(area);
    return true;
}

// ---------------------------------------------------------------- reading

namespace {

// The record is the dotted name followed by the PLUS3DOS header at headeroffset. A record shorter
// than that yields a default-constructed header.
Tplus3header headerofrecord(const std::string& record)
{
    Tplus3header header;
    if (record.size() >= Tplus3headerrecord::headeroffset)
        header.read(std::string_view(record).substr(Tplus3headerrecord::headeroffset));
    return header;
}

// The header record is given the full Tplus3headerrecord::size as its length, for every +3DOS
// header kind.
void addheader(TSpectrumFile& file, int type, const Ttemplatevalues& params, const std::string& record)
{
    file.addblockparams(type, params, record, int(Tplus3headerrecord::size), -1, false);
}

// The low five bits of param1's high byte, ORed with 96, give a lowercase letter; e.g. a high byte
// of 0x81 gives 1 | 96 = 97, 'a'.
std::string arrayletter(const Tplus3header& header)
{
    return std::string(1, static_cast<char>(((header.param1 >> 8) & 31) | 96));
}

// The bytes the PLUS3DOS header of a file says it has: a file that holds
// fewer is damaged; the rest of its last record is cut off.
void cutplus3file(TDSKFile& file)
{
    Tplus3header header;
    // A body too short to hold a header, or one whose header does not read, is left uncut.
    if (file.body.size() < Tplus3header::size || !header.read(file.body))
        return;
    // Only an intact file is marked damaged; a status that is already something else is kept.
    if (header.filelength > file.body.size())
        file.status = file.status == dfs_intact ? dfs_damaged : file.status;
    else
        file.body.resize(header.filelength);
}

}  // namespace

void convertdskprogram(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                       const std::string& record)
{
    // The variables length is the total length minus param2, clamped at 0; e.g. length 1200 and
    // param2 1000 give 200.
    const Tplus3header header = headerofrecord(record);
    const int64_t variables = std::max<int64_t>(int64_t(header.length) - header.param2, 0);
    // A param1 of 32768 or more gives the header kind without a line number; below that, param1 is
    // kept as the line.
    if (header.param1 >= 32768)
        addheader(file, dskprogramheader,
                  {std::string(name), int64_t(header.param2), variables, std::string(attributes)}, record);
    else
        addheader(file, dskprogramlineheader,
                  {std::string(name), int64_t(header.param1), int64_t(header.param2), variables,
                   std::string(attributes)},
                  record);
}

void convertdsknumarray(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                        const std::string& record)
{
    const Tplus3header header = headerofrecord(record);
    // The array's name is rebuilt from param1's letter plus "()", and its length is the header's.
    addheader(file, dsknumheader,
              {std::string(name), arrayletter(header) + "()", int64_t(header.length), std::string(attributes)},
              record);
}

void convertdskalphaarray(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                          const std::string& record)
{
    const Tplus3header header = headerofrecord(record);
    addheader(file, dskalphaheader,
              {std::string(name), arrayletter(header) + "$()", int64_t(header.length), std::string(attributes)},
              record);
}

void convertdskbytes(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                     const std::string& record)
{
    const Tplus3header header = headerofrecord(record);
    // Only the pair address 16384 and length 6912 becomes a screen header, which keeps no numbers;
    // 16384 with length 6913 stays a bytes header.
    if (header.param1 == 16384 && header.length == 6912)
        addheader(file, dskscreensheader, {std::string(name), std::string(attributes)}, record);
    else
        addheader(file, dskbyteheader,
                  {std::string(name), int64_t(header.param1), int64_t(header.length), std::string(attributes)},
                  record);
}

void convertdskcustom(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                      const std::string& record)
{
    const Tplus3header header = headerofrecord(record);
    // All four header numbers are kept, so types other than 0..3 can be written back unchanged.
    addheader(file, dskcustomheader,
              {std::string(name), int64_t(header.type), int64_t(header.length), int64_t(header.param1),
               int64_t(header.param2), std::string(attributes)},
              record);
}

void convertdskentry(std::string_view name, std::string_view attributes, TSpectrumFile& file, uint8_t checksum,
                     int recordlength, const std::string& record, bool checksumgood)
{
    // A record that is not exactly a full header record adds nothing at all.
    if (recordlength != int(Tplus3headerrecord::size) || record.size() != Tplus3headerrecord::size)
        return;
    const Tplus3header header = headerofrecord(record);
    // With a bad checksum the type is not trusted: a broken header keeps every number plus the
    // computed checksum.
    if (!checksumgood) {
        addheader(file, dskbrokenheader,
                  {std::string(name), int64_t(header.type), int64_t(header.length), int64_t(header.param1),
                   int64_t(header.param2), int64_t(checksum), std::string(attributes)},
                  record);
        return;
    }
    switch (header.type) {
    case 0: convertdskprogram(name, attributes, file, record); break;
    case 1: convertdsknumarray(name, attributes, file, record); break;
    case 2: convertdskalphaarray(name, attributes, file, record); break;
    case 3: convertdskbytes(name, attributes, file, record); break;
    default: convertdskcustom(name, attributes, file, record); break;
    }
}

namespace {

// The records of one file of the disk.
void adddskfile(TSpectrumFile& file, TDSKFile& disk)
{
    const std::string name = cpmnametotext(disk.cpmname);
    const std::string attributes = plus3attributetext(disk.readonly, disk.system, disk.archive, disk.user);
    Tplus3header header;
    // Only a body that begins with a readable PLUS3DOS header is treated as a +3DOS file.
    if (disk.body.size() >= Tplus3header::size && header.read(disk.body)) {
        const std::string_view bytes(disk.body);
        // The checksum is computed from the header's bytes, and convertdskentry compares it with
        // the checksum the header stores.
        const uint8_t checksum = plus3headerchecksum(bytes, int(Tplus3header::checksumoffset) - 1);
        // The record is the dotted name followed by the header bytes, the layout headerofrecord
        // and takefile expect.
        const std::string record = cpmnametodotted(disk.cpmname) + std::string(bytes.substr(0, Tplus3header::size));
        convertdskentry(name, attributes, file, checksum, int(record.size()), record, checksum == header.checksum);
        // The body is cut to the header's file length before the header bytes are dropped, so that
        // length counts the header itself.
        cutplus3file(disk);
        // The min guards a body cut shorter than a header, which then gives empty data.
        adddiskdatarecord(file, disk.body.substr(std::min(disk.body.size(), Tplus3header::size)), disk.status == dfs_intact);
        return;
    }
    // Without a readable header, the whole body is the data of a headerless file.
    file.addblockparams(dskheaderless, {name, attributes}, headerlessrecord(disk),
                        int(Tplus3headerrecord::headerlessize), -1, false);
    adddiskdatarecord(file, disk.body, disk.status == dfs_intact);
}

}  // namespace

Tdiskresult readdskimage(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                         bool showmessages, TProgress* progress)
{
    return rundiskread(file, showmessages, [&]() -> Tdiskresult {
        Tdiskresult result = dr_ok;
        // Any image the document held before is let go first, so a failed read leaves none from an
        // earlier load.
        file.freediskimage();
        // format starts at 5; left at 5 by readdskfile, it selects the whole-image branch below.
        uint8_t format = 5;
        std::unique_ptr<TDSKImage> owned = TDSKImage::readdskfile(stream, result, format);
        TDSKImage* image = owned.get();
        // The image goes to the document before the result is checked. The raw pointer stays valid
        // because the document owns it, and on a failure rundiskread lets the image go.
        file.setdiskimage(std::move(owned));
        if (result == dr_ok) {
            if (!image->creator.empty())
                file.addinfoblock(commondiskcreatorinfo, {image->creator}, false);
            file.addfiletypeinfo(ft_dsk, crctext, false, size);
            if (format == 5) {
                // Not a +3 or CPC disk: kept whole, so nothing of it is lost.
                std::string bytes;
                image->getimagedata(bytes);
                if (!bytes.empty()) {
                    const auto length = static_cast<int32_t>(bytes.size());
                    file.addblockparams(tzxcustominfoblock, {std::string("Invalid/Custom image data")},
                                        std::move(bytes), length, -1, false);
                }
            } else {
                // Reserved kind 1 matches the row of the writer and its getreservedsize(1), so the
                // geometry read here compares equal when written back.
                file.adddskdiskinfo(image->kind, format, describediskimage(*image, 1));
                if (!image->label.empty())
                    file.addinfoblock(volumelabel, {withouttrailingblanks(image->label)}, false);
                const int32_t count = image->getcount();
                if (progress)
                    progress->start("", count, false);
                // The loop stops early when loading is halted; progress counts files done, k + 1.
                for (int32_t k = 0; k < count && !file.loadhalted(); ++k) {
                    // Directory files that are not DSK files are passed over.
                    if (auto* disk = dynamic_cast<TDSKFile*>(image->getfile(k)))
                        adddskfile(file, *disk);
                    if (progress)
                        progress->set(k + 1);
                }
                if (progress)
                    progress->stop();
            }
        }
        return result;
    });
}

// ---------------------------------------------------------------- writing

namespace {

// A file taken from the records, with the header record it came from.
struct Tdskcollected {
    std::unique_ptr<TDSKFile> file;
    // The index of the header record the file came from, used to name it in failure messages.
    int record = -1;
    // Set once the file has its blocks, either reused in the first pass of placefiles or newly
    // allocated.
    bool placed = false;
};

std::optional<int64_t> checkcustom(const std::string& params, int64_t)
{
    // diskheadervalue answers -1 for a non-number, which fails each range test below; limit is not
    // used.
    const int32_t type = diskheadervalue(params, chf_type), length = diskheadervalue(params, chf_length);
    if (type < 0 || type > 255 || !isdiskword(length) || !isdiskword(diskheadervalue(params, chf_param1)) ||
        !isdiskword(diskheadervalue(params, chf_param2)))
        return std::nullopt;
    // The declared length becomes the exact length takefile requires of the data.
    return length;
}

std::optional<int64_t> checkbroken(const std::string& params, int64_t limit)
{
    const int32_t parity = diskheadervalue(params, bkf_parity);
    // The stored checksum must be a byte; the remaining values are checked as for a custom header.
    return parity < 0 || parity > 255 ? std::nullopt : checkcustom(params, limit);
}

// The header kinds of +3DOS files, and the headerless files of the disk.
const std::vector<Tdiskheaderrow> headerrows = diskheaderrows(
    {dskprogramheader, dskprogramlineheader, dsknumheader, dskalphaheader, dskbyteheader, dskscreensheader}, false,
    {
        {dskcustomheader, dr_badcustomheader, ddk_code, checkcustom, 0},
        {dskbrokenheader, dr_badbrokenheader, ddk_code, checkbroken, 0},
        {dskheaderless, dr_badcustomheader, ddk_headerless, checkdiskanylength, 0},
    });

// One writer serves one write. prepareimage sets image_ and the block geometry, takefile fills
// collected_, and placefiles, buildirectory and the save step rely on both, so the steps must run
// in rundiskwriter's order.
class Tdskwriter {
public:
    Tdskwriter(const TSpectrumFile& file, bool& skipped, std::vector<int>* skippedrecords)
        : file_(file), skipped_(skipped), skippedrecords_(skippedrecords)
    {
    }

    Tdiskwriteresult write(TMemoryStream& stream, TProgress* progress);

private:
    Tdiskwriteresult prepareimage();
    Tdiskwriteresult checkduplicates() const;
    Tdiskwriteresult placefiles(std::string& dataarea);
    Tdiskwriteresult buildirectory(std::string& dataarea);
    Tdiskresult takefile(const Tdiskheaderrow& row, const std::string& params, int64_t expected, int& index,
                         int last);

    const TSpectrumFile& file_;
    // The caller's flag, set through collectdiskfiles when a record is skipped.
    bool& skipped_;
    std::vector<int>* skippedrecords_;
    std::unique_ptr<TDSKImage> image_;
    std::vector<Tdskcollected> collected_;
    int32_t blocksize_ = 0;
    // The first blocks of the data area, held by the directory; placefiles marks them as used.
    int32_t directoryblocks_ = 0;
    // Passed both to counting each file's directory entries and to building them, so the two
    // counts agree.
    bool eightbit_ = true;
};

// A +3DOS file is its PLUS3DOS header and its data, whose length must be
// the header's; a headerless file is its data, taken at any length.
Tdiskresult Tdskwriter::takefile(const Tdiskheaderrow& row, const std::string& params, int64_t expected, int& index,
                                 int last)
{
    // A headerless file takes a short name-only record and data of any length, fragments included;
    // a +3DOS file needs the full header record and data of exactly the expected length.
    const bool headerless = row.type == dskheaderless;
    Tcollecteddata taken;
    if (const Tdiskresult code =
            headerless ? takediskfile(file_, index, last, Tplus3headerrecord::headerlessize, diskdatatypes(row.data),
                                      -1, fr_anylength, taken)
                       : takediskfile(file_, index, last, Tplus3headerrecord::size, diskdatatypes(row.data), expected,
                                      fr_exactlength, taken))
        return code;
    bool readonly = false, system = false, archive = false;
    uint8_t user = 0;
    // An attribute text that does not parse fails with the row's own code, dr_badcustomheader for
    // a headerless file.
    if (!parseplus3attributes(diskheaderlast(params), readonly, system, archive, user))
        return row.bad;
    // A +3DOS body is the header bytes from the record followed by the data, the same layout
    // cutplus3file gives files read from an image.
    std::string body = headerless ? std::move(taken.bytes)
                                  : taken.record.substr(Tplus3headerrecord::headeroffset) + taken.bytes;
    auto disk =
        TDSKFile::createwithattributes(dottedtocpmname(taken.record.substr(0, Tplus3headerrecord::headerlessize)),
                                       std::move(body), dfs_intact, {}, readonly, system, archive);
    disk->user = user;
    collected_.push_back({std::move(disk), taken.header, false});
    return dr_ok;
}

Tdiskwriteresult Tdskwriter::checkduplicates() const
{
    Tdiskwriteresult result;
    std::vector<std::string> keys;
    for (const Tdskcollected& c : collected_) {
        // A file is its user area and its name, letter case aside.
        const std::string key = static_cast<char>(c.file->user) + uppercase(c.file->cpmname);
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            return result.fail(dr_duplicatefile, c.record);
        keys.push_back(key);
    }
    return result;
}

// A private copy of a loaded image through its own container: saving a
// document never changes the image it holds.
std::unique_ptr<TDSKImage> copyimage(TDSKImage& source, Tdiskresult& code)
{
    // Set before any step, so each null return below carries dr_corrupt.
    code = dr_corrupt;
    TMemoryStream bytes;
    if (source.corrupt || source.savetostream(bytes, false, 2) != dr_ok)
        return nullptr;
    auto copy = std::make_unique<TDSKImage>(source.creator);
    bytes.seek(0);
    if (copy->loadfromstream(bytes) != dr_ok)
        return nullptr;
    // The parameters are read again after loading, as createempty's row does for a new image,
    // before the block and directory sizes are asked for.
    copy->diskparameters().readdiskparameters();
    return copy;
}

Tdiskwriteresult Tdskwriter::prepareimage()
{
    // The presets know four formats: records that describe any other
    // geometry cannot be given a disk.
    const Tdiskimagerow<TDSKImage> row = {
        [this](int& format, int& kind, Tdiskdescription& d) { return file_.getdskdiskinfo(format, d, kind); },
        [](TDSKImage& image) { return int(image.diskparameters().formattype); },
        1,
        [](const TDSKImage& loaded) { return loaded.kind <= 1; },
        copyimage,
        [](int format, int kind) {
            auto image = TDSKImage::createempty(format, kind);
            image->diskparameters().readdiskparameters();
            return image;
        },
        false,
    };
    Tdiskdescription d;
    bool reused = false;
    Tdiskwriteresult result = preparediskimage(file_.diskimage(), row, image_, d, reused);
    if (!result.ok())
        return result;
    // The files as the reader gives them: +3DOS files cut to their length.
    for (auto& f : image_->files)
        if (auto* disk = dynamic_cast<TDSKFile*>(f.get()))
            cutplus3file(*disk);
    int32_t pieces = 0, piecesize = 0;
    const int64_t directorysize = image_->getdirectorysize(pieces, piecesize);
    blocksize_ = image_->getblocksize();
    // The directory must hold at least one entry, and the image must be larger than its reserved
    // tracks plus its directory.
    if (image_->getimagesize() <= 0 || blocksize_ < 1 || directorysize < cpmentrysize ||
        image_->getimagesize() <= image_->getreservedsize(1) + directorysize)
        return result.fail(dr_writeerror);
    directoryblocks_ = image_->diskparameters().directoryblocks;
    eightbit_ = image_->diskparameters().eightbitblocks();
    return result;
}

Tdiskwriteresult Tdskwriter::placefiles(std::string& area)
{
    Tdiskwriteresult result;
    // Whole blocks only; a partial block at the end of the area is not used.
    const int32_t blocks = static_cast<int32_t>(area.size() / static_cast<size_t>(blocksize_));
    TBinaryArray map(0, blocks - 1);
    for (int32_t b = 0; b < directoryblocks_; ++b)
        map.setbit(b, true);
    auto needed = [this](const std::string& body) {
        // Rounds up; e.g. a 1025-byte body with 1024-byte blocks needs 2 blocks, and an empty body
        // needs 0.
        return static_cast<int32_t>((static_cast<int64_t>(body.size()) + blocksize_ - 1) / blocksize_);
    };
    // Files whose bytes did not change keep their blocks, when those blocks
    // are theirs alone and on the data area.
    for (const auto& f : image_->files) {
        const auto* old = dynamic_cast<const TDSKFile*>(f.get());
        if (!old || old->status != dfs_intact)
            continue;
        // The first unplaced file with identical bytes is taken; because placed is set, two
        // identical old files pair with two different new ones.
        const auto match = std::find_if(collected_.begin(), collected_.end(), [old](const Tdskcollected& c) {
            return !c.placed && c.file->body == old->body;
        });
        if (match == collected_.end() || old->getblockcount() != needed(old->body))
            continue;
        const bool free = std::all_of(old->blocks.begin(), old->blocks.end(), [&](int32_t b) {
            return b >= directoryblocks_ && b < blocks && !map.getbit(b);
        });
        if (!free)
            continue;
        // Reused blocks are only marked: the area already holds these bytes from the image.
        for (int32_t b : old->blocks)
            map.setbit(b, true);
        match->file->blocks = old->blocks;
        match->placed = true;
    }
    for (Tdskcollected& c : collected_) {
        if (c.placed)
            continue;
        const int32_t n = needed(c.file->body);
        const int32_t available = map.countbits(false);
        if (available < n)
            return result.fail(dr_nospace, c.record, available * blocksize_, n * blocksize_);
        c.file->blocks.clear();
        for (int32_t k = 0; k < n; ++k) {
            int32_t block = 0;
            if (!map.findbit(false, block))
                return result.fail(dr_internalerror, c.record);
            map.setbit(block, true);
            c.file->blocks.push_back(block);
            const size_t from = static_cast<size_t>(k) * static_cast<size_t>(blocksize_);
            // The last piece may be shorter than a block, and the rest of that block keeps its old
            // bytes, since replace keeps the area's length.
            const size_t piece = std::min(static_cast<size_t>(blocksize_), c.file->body.size() - from);
            area.replace(static_cast<size_t>(block) * static_cast<size_t>(blocksize_), piece, c.file->body, from,
                         piece);
        }
        c.placed = true;
    }
    return result;
}

Tdiskwriteresult Tdskwriter::buildirectory(std::string& area)
{
    int32_t needed = 0;
    // The total tells rebuilddiskdirectory whether the directory can hold every file before any
    // entry is written.
    for (const Tdskcollected& c : collected_)
        needed += c.file->getdirectoryentrycount(eightbit_);
    // Erased entries are marked with 0xE5.
    return rebuilddiskdirectory(
        *image_, area, cpmentrysize, '\xE5', int32_t(collected_.size()), needed,
        [&](int32_t f, int32_t available, std::string& extents, int& record) {
            Tdiskwriteresult result;
            const Tdskcollected& c = collected_[size_t(f)];
            record = c.record;
            if (const Tdiskresult code = c.file->getdirectoryentries(blocksize_, eightbit_, extents))
                return result.fail(code == dr_badfilelength ? dr_badfilelength : dr_noentries, c.record, available,
                                   needed);
            return result;
        });
}

Tdiskwriteresult Tdskwriter::write(TMemoryStream& stream, TProgress* progress)
{
    // Files take blocks of the data area, the logical image after the
    // reserved tracks.
    std::string logical, area;
    size_t reserved = 0;
    const auto place = [&] {
        Tdiskwriteresult result;
        image_->getimagedata(logical);
        reserved = static_cast<size_t>(image_->getreservedsize(1));
        // An image that is all reserved tracks has no data area to fill.
        if (logical.size() <= reserved)
            return result.fail(dr_writeerror);
        // area is kept beyond this step: buildirectory writes the directory into it and save joins
        // it back after the reserved bytes.
        area = logical.substr(reserved);
        return placefiles(area);
    };
    const auto save = [&] {
        Tdiskwriteresult result;
        Tcommondiskfiles files;
        for (Tdskcollected& c : collected_)
            files.addfile(std::move(c.file));
        image_->takeoverfiles(files);
        image_->setimagedata(logical.substr(0, reserved) + area);
        // Written whole into a buffer first: the output gets all or nothing.
        TMemoryStream out;
        if (const Tdiskresult code = image_->savetostream(out, false, 2))
            return result.fail(code);
        stream.write(out.bytes());
        return result;
    };
    return rundiskwriter({
        .prepare = [this] { return prepareimage(); },
        .collect = [&] { return collectdiskfiles(file_, skipped_, skippedrecords_, progress, headerrows, 0,
                                                 std::bind_front(&Tdskwriter::takefile, this)); },
        .check = [this] { return checkduplicates(); },
        .place = place,
        .directory = [&] { return buildirectory(area); },
        .save = save,
    });
}

}  // namespace

Tdiskresult writedskimage(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showmessages,
                          TProgress* progress, std::vector<int>* skippedrecords, std::string* message)
{
    // A new writer for each call, so nothing collected in one write carries into the next.
    return rundiskwrite(file, skipped, showmessages, message,
                        [&] { return Tdskwriter(file, skipped, skippedrecords).write(stream, progress); });
}

// ---------------------------------------------------------------- dispatch rows

namespace {

bool readdskrow(Treaderarguments& a)
{
    // The reader table takes only success or failure; the code's message was already shown by
    // rundiskread.
    return readdskimage(a.file, a.stream, a.crctext, a.size, a.showmessages, a.progress) == dr_ok;
}

int writedskrow(Twriterarguments& a)
{
    // The writer's code is returned as it is, to be looked up in the texts registered below.
    return writedskimage(a.file, a.stream, a.skipped, a.showmessages, a.progress, &a.skippedrecords, &a.message);
}

}  // namespace

void registerdskreaders(Treadertable& table)
{
    table.add(ft_dsk, readdskrow);
}

void registerdskwriters(Twritertable& table)
{
    // The DSK writer uses the texts shared by all disk writers for its codes.
    table.add(ft_dsk, writedskrow, diskwritertexts());
}
