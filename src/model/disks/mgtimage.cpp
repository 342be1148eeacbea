/*
 * Reads and writes 819200-byte images of an 80-track, double-sided disk with 10 sectors of 512
 * bytes per track, stored in one of two sector orders, and turns its 20480-byte directory (tracks
 * 0..3 of side 0) into file objects. Each directory entry names a first sector. followchain walks
 * the two link bytes at the end of each sector, or, for a subdirectory, the sectors in logical
 * order. checkmgtfilebody then cuts the collected bytes to the length the entry's type declares,
 * and readmgtdirectory records each slot's status and adds a TMGTFile or TMGTsubdirectory. A
 * subdirectory holds its own TMGTdirectory over its body, which is read when its readdirectory is
 * called or all at once by readalldirectories; a per-image set of first sectors, a depth limit and
 * a step budget shared by every chain of one read keep looping or forged chains finite.
 * getdirectoryentry goes the other way, rebuilding an entry from a file's stored record and its
 * sectors.
 */
#include "model/disks/mgtimage.h"

#include "common/binaryarray.h"
#include "common/bytereader.h"
#include "common/utility.h"

#include <algorithm>

// Indexed by layout: 1 alternates the sides track by track in the image, and 2 stores the image in
// logical order, all of side 0 before side 1 (see logicaltoimagesector).
const std::array<const char*, 3> mgtformatnames = {"Unknown", "MGT (double-sided, 80 tracks)",
                                                   "DSK/IMG (double-sided, 80 tracks)"};

// Indexed by type number 0..31; findmgtfiletype searches it and getentryinfo shows it.
const std::array<const char*, 32> mgtfiletypenames = {
    "Erased",        "Basic",          "Numeric array",  "String array",
    "Code",          "Snapshot 48k",   "Microdrive file", "SCREEN$",
    "Special file",  "Snapshot 128k",  "Opentype file",  "Execute file",
    "Subdirectory (UNIDOS)", "Create (UNIDOS)", "Reserved [14]", "Reserved [15]",
    "SAM Basic",     "SAM Numeric array", "SAM String array", "SAM Code",
    "SAM SCREEN$",   "Subdirectory (MASTERDOS)", "SAM Driver app", "SAM Driver boot",
    "EDOS Nomen",    "EDOS System",    "EDOS Overlay",   "Reserved [27]",
    "EDOS HDos",     "EDOS HDir",      "EDOS HDisk",     "EDOS HFree",
};

namespace {

constexpr int32_t sectorbytes = 512;
constexpr int32_t sectorspertrack = 10;
constexpr int32_t tracksperside = 80;
// Logical sector numbers are side*800 + track*10 + sector-1, so side 0 is 0..799 and side 1 is
// 800..1599.
constexpr int32_t logicalsectors = 2 * tracksperside * sectorspertrack;  // 1600
constexpr int32_t imagebytes = logicalsectors * sectorbytes;           // 819200
// The directory is the 40 sectors of side 0, tracks 0..3; files start at logical sector 40
// (firstfilesector), which is also bit 0 of an entry's sector map.
constexpr int32_t directorybytes = 4 * sectorspertrack * sectorbytes;  // 20480
constexpr int32_t firstfilesector = 40;
// A chain reaching this many steps is too long even when unbudgeted, and its entry counts as no
// file.
constexpr int32_t maxchainsteps = 1607;
// Every sector of the disk read a few times over: far beyond any real disk,
// small enough that forged chains cannot make reading slow or huge.
constexpr int64_t chainbudgetperimage = int64_t(logicalsectors) * 16;

// A sector's last two bytes: the address of the next sector of its chain.
constexpr size_t linkoffset = 510;
// A file sector gives 510 data bytes before its link; subdirectory sectors give all 512.
constexpr int32_t chaindatabytes = 510;

// body holds one piece per step taken; visited holds the image sector indices in chain order,
// which become the file's blocks.
struct Tchain {
    std::string body;
    std::vector<int32_t> visited;
    Tdiskfilestatus status = dfs_intact;
    bool toolong = false;
    bool faulty = false;  // any step that could not be followed
};

// Follows the chain of one directory entry.
Tchain followchain(TMGTimage& image, const Tmgtentry& entry, bool budgeted)
{
    Tchain chain;
    const bool subdirectory = entry.type() == mft_subdirectory;
    const size_t piece = subdirectory ? sectorbytes : chaindatabytes;
    // count is the sector count the entry claims; a link can end the walk earlier, leaving body
    // shorter than count pieces, which checkmgtfilebody then judges.
    const int64_t count = entry.chainlength();
    uint8_t trackbyte = entry.firsttrack;
    uint8_t sector = entry.firstsector;
    std::set<int32_t> seen;
    for (int64_t step = 1; step <= count; ++step) {
        // The budget belongs to the image and is shared by every chain since readdirectory reset
        // it; unbudgeted walks (getentryinfo) are limited only by maxchainsteps.
        if (budgeted && image.chainbudget-- <= 0) {
            chain.toolong = true;
            break;
        }
        const int32_t index = image.findsector(trackbyte, sector);
        // Track bytes below 4 name the directory tracks of side 0 (side 1 has bit 7 set); an index
        // already in seen means the chain loops.
        if (trackbyte < 4 || index < 0 || seen.count(index)) {
            // The address stays where it is, so every step left fails the
            // same way: they are counted and their zero sectors added at once.
            chain.status = dfs_damaged;
            chain.faulty = true;
            // further counts the steps after this one, capped at maxchainsteps. E.g. count 5
            // failing at step 3: further is 2, three zero pieces are added, and body still spans 5
            // pieces.
            const int64_t further = std::min<int64_t>(count, maxchainsteps) - step;
            if (budgeted) {
                const int64_t allowed = std::max<int64_t>(image.chainbudget, 0);
                if (further > allowed)
                    chain.toolong = true;
                // When the remaining steps exceed the budget, this charge leaves it at -1, so the
                // next budgeted step of any chain stops at once.
                image.chainbudget -= std::min(further, allowed + 1);
            }
            // A count of maxchainsteps or more would pass the cap anyway, so the chain is too long
            // wherever it failed.
            if (count >= maxchainsteps)
                chain.toolong = true;
            if (!chain.toolong)
                chain.body.append(static_cast<size_t>(further + 1) * piece, '\0');
            break;
        }
        seen.insert(index);
        chain.visited.push_back(index);
        std::string data;
        image.readsector(index, data);
        bool ended = false;
        TByteReader link(data);
        uint8_t nexttrack = 0, nextsector = 0;
        // A sector that is not read whole is zero-padded and its link not followed; the unchanged
        // address then finds this index in seen on the next step, which fills the rest with zeros.
        if (data.size() == static_cast<size_t>(sectorbytes) && link.skip(linkoffset) && link.u8(nexttrack) &&
            link.u8(nextsector)) {
            if (subdirectory) {
                // Only 255/255 ends a subdirectory; any other link value is ignored.
                if (nexttrack == 255 && nextsector == 255) {
                    ended = true;
                } else {
                    // Subdirectory sectors run on in logical order.
                    const int32_t next = image.logicaltoimagesector(image.imagetologicalsector(index) + 1);
                    // Past logical sector 1599 there is no address; track byte 0 makes the next
                    // step fail as damaged.
                    if (!image.getsectoraddress(next, trackbyte, sector)) {
                        trackbyte = 0;
                        sector = 0;
                    }
                }
            } else if (nexttrack == 0 && nextsector == 0) {
                ended = true;
            } else {
                trackbyte = nexttrack;
                sector = nextsector;
            }
        } else {
            data.resize(sectorbytes, '\0');
            chain.status = dfs_damaged;
            chain.faulty = true;
        }
        // Only piece bytes are kept, so a file sector's link bytes stay out of the body.
        chain.body.append(data, 0, piece);
        if (step >= maxchainsteps) {
            chain.toolong = true;
            break;
        }
        if (ended)
            break;
    }
    // A too-long chain yields no data, and its entry counts as no file.
    if (chain.toolong) {
        chain.status = dfs_notafile;
        chain.body.clear();
    }
    return chain;
}

}  // namespace

// ---- Tmgtentry --------------------------------------------------------------

bool Tmgtentry::read(TByteReader& reader)
{
    // The fields are read from a window of size bytes, in order; the sector count is big-endian.
    TByteReader fields;
    if (!reader.sub(size, fields))
        return false;
    return fields.u8(status) && fields.bytes(namesize, name) && fields.u16be(sectors) && fields.u8(firsttrack) &&
           fields.u8(firstsector) && fields.bytes(mapsize, map) && fields.bytes(typedatasize, typedata);
}

bool Tmgtentry::write(TByteWriter& writer) const
{
    // The entry is built in a local buffer and handed over only when every field fits, so a failed
    // write adds nothing to writer.
    if (map.size() != mapsize || typedata.size() != typedatasize)
        return false;
    std::string bytes;
    TByteWriter out(bytes);
    if (!out.u8(status) || !out.field(name, namesize) || !out.u16be(sectors) || !out.u8(firsttrack) ||
        !out.u8(firstsector))
        return false;
    out.bytes(map);
    out.bytes(typedata);
    writer.bytes(bytes);
    return true;
}

// offset counts from the entry's start; offsets before the type data or past its end read as 0.
uint32_t Tmgtentry::typebyte(size_t offset) const
{
    uint8_t value = 0;
    TByteReader reader(typedata);
    return offset >= typedataoffset && reader.seek(offset - typedataoffset) && reader.u8(value) ? value : 0;
}

// The header as the entry stores it; checkmgtfilebody compares a file's first bytes with it.
std::string_view Tmgtentry::header() const
{
    TByteReader reader(typedata);
    std::string_view bytes;
    reader.seek(headeroffset - typedataoffset);
    reader.view(headersize, bytes);
    return bytes;
}

uint32_t Tmgtentry::lengthhigh() const
{
    return typebyte(lengthhighoffset);
}

uint32_t Tmgtentry::headerlength() const
{
    // Little-endian: bytes 00h, 1Bh give 6912.
    return typebyte(headerlengthoffset) | (typebyte(headerlengthoffset + 1) << 8);
}

uint32_t Tmgtentry::units() const
{
    return typebyte(unitsoffset);
}

uint32_t Tmgtentry::samlength() const
{
    // Pages of 16384 bytes plus a little-endian remainder: a page byte of 2 and bytes 10h, 00h
    // give 32768 + 16 = 32784.
    return typebyte(sampagesoffset) * 16384 + (typebyte(samlengthoffset) | (typebyte(samlengthoffset + 1) << 8));
}

int64_t Tmgtentry::chainlength() const
{
    // Subdirectories give their size in 256-byte units, rounded up to whole sectors (units 3 is
    // 768 bytes, so 2 sectors); other types give their sector count.
    return type() == mft_subdirectory ? (int64_t(units()) * 256 + sectorbytes - 1) / sectorbytes : sectors;
}

// Lays out the record that getdirectoryentry reads back: name, type, protected (status bit 6),
// hidden (bit 7), then the type data zero-padded.
std::string recordofentry(const Tmgtentry& entry)
{
    std::string record;
    TByteWriter writer(record);
    writer.field(entry.name, Tmgtentry::namesize);
    writer.u8(entry.type());
    writer.u8((entry.status >> 6) & 1);
    writer.u8((entry.status >> 7) & 1);
    writer.field(entry.typedata, Tmgtentry::typedatasize, '\0');
    return record;
}

// Gives the first type whose name matches as sametext compares them.
bool findmgtfiletype(std::string_view name, uint8_t& type)
{
    for (size_t i = 0; i < mgtfiletypenames.size(); ++i)
        if (sametext(name, mgtfiletypenames[i])) {
            type = static_cast<uint8_t>(i);
            return true;
        }
    return false;
}

// Splits at the last slash: "A/B/C" returns "A/B" and leaves "C" in path; with no slash it returns
// an empty string and leaves path unchanged.
std::string splitdirectorypath(std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    std::string result = path.substr(0, slash);
    path = path.substr(slash + 1);
    return result;
}

void checkmgtfilebody(const std::string& record, std::string& body, const Tmgtentry& entry, bool& toolong,
                      Tdiskfilestatus& status)
{
    // toolong marks a body that is not taken as a file and whose slot readmgtdirectory shows as
    // reserved. status is only moved away from its incoming value here, never back to intact.
    toolong = false;
    uint8_t type = 0;
    TByteReader(record).peek(Tmgtheaderrecord::filetypeoffset, type);
    // Files of a fixed length: whole 510-byte sector pieces, cut to the length.
    auto whole = [&](int64_t length, int64_t piece) {
        // E.g. 49152 bytes in 510-byte pieces is 97 pieces (49470 bytes), cut to 49152; any other
        // body size is damaged and keeps its bytes.
        if (static_cast<int64_t>(body.size()) == (length + piece - 1) / piece * piece)
            body.resize(static_cast<size_t>(length));
        else
            status = dfs_damaged;
    };
    // Files that begin with a 9-byte header and carry their length.
    auto headed = [&](int64_t length) {
        // A body shorter than the declared length keeps everything after the header and is marked
        // damaged.
        body.erase(0, Tmgtentry::headersize);
        if (length > static_cast<int64_t>(body.size()))
            status = dfs_damaged;
        else
            body.resize(static_cast<size_t>(length));
    };
    switch (type) {
    case 0: status = dfs_notafile; break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
        // These lengths are 16-bit, so a body longer than a header plus 65535 bytes is not this
        // kind of file.
        if (body.size() > Tmgtentry::headersize + 65535) {
            status = dfs_notafile;
            toolong = true;
        } else if (body.size() < Tmgtentry::headersize || body.compare(0, Tmgtentry::headersize, entry.header()) != 0) {
            status = dfs_badheader;
        } else {
            headed(entry.headerlength());
        }
        break;
    case 5: whole(49152, chaindatabytes); break;
    case 9: whole(131073, chaindatabytes); break;
    // Lengths come from the entry's type data; type 11 is one piece, and type 12 uses whole
    // 512-byte pieces because subdirectory chains keep the link bytes.
    case 10: whole(static_cast<int64_t>(entry.lengthhigh()) * 65536 + entry.headerlength(), chaindatabytes); break;
    case 11: whole(chaindatabytes, chaindatabytes); break;
    case 12: whole(static_cast<int64_t>(entry.units()) * 256, sectorbytes); break;
    case 13: whole(entry.headerlength(), chaindatabytes); break;
    // These bodies are kept as read.
    case 6:
    case 8: break;
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
        if (body.size() < Tmgtentry::headersize)
            status = dfs_badheader;
        else
            headed(entry.samlength());
        break;
    // Reserved and unknown types are not taken as files.
    default:
        status = dfs_notafile;
        toolong = true;
        break;
    }
}

void readmgtdirectory(const std::string& path, TMGTimage& image, Tcommondiskdirectory& directory, int32_t depth)
{
    // Every slot starts free; a slot read as a file then gets fileok, filebroken, or, when too
    // long or of an unknown type, reserved.
    directory.entrystatus.clear();
    int32_t pieces = 0, piecesize = 0;
    std::string data;
    directory.getdirectorydata(pieces, piecesize, data);
    directory.setentrystatuscount(directory.getmaxentries(), de_free);
    TByteReader reader(data);
    for (int32_t e = 0; e < directory.getmaxentries(); ++e) {
        Tmgtentry entry;
        // Directory data shorter than all the slots ends the scan; the remaining slots stay free.
        if (!entry.read(reader))
            break;
        // Every entry is visited, as the DOS's catalogue visits them: a slot
        // never used (all zero) may stand before used ones. No sectors, no
        // first sector (track byte 0), or one that is not on the disk (a
        // blank disk filled with E5h gives track 101 of side 1): not a file.
        const uint8_t type = entry.type();
        if (entry.chainlength() == 0 || entry.firsttrack == 0 ||
            image.findsector(entry.firsttrack, entry.firstsector) < 0)
            continue;
        Tchain chain = followchain(image, entry, true);
        const std::string record = recordofentry(entry);
        bool toolong = chain.toolong;
        // The type check runs only on a chain that was not too long, and its own toolong replaces
        // the chain's.
        if (!toolong) {
            bool typetoolong = false;
            checkmgtfilebody(record, chain.body, entry, typetoolong, chain.status);
            toolong = typetoolong;
        }
        directory.setentrystatus(e, toolong ? de_reserved : chain.status == dfs_intact ? de_fileok : de_filebroken);
        // Erased, too-long and unknown-type entries get a slot status but no file.
        if (chain.status == dfs_notafile)
            continue;
        if (type == mft_subdirectory) {
            // chain.visited becomes the subdirectory's blocks, and the first of them later keys
            // readsubdirectories; its entries are read through its own TMGTdirectory.
            auto sub = std::make_unique<TMGTsubdirectory>(path, std::move(chain.visited), chain.status,
                                                          std::move(chain.body), record, &image);
            sub->depth = depth + 1;
            directory.addfile(std::move(sub));
        } else {
            directory.addfile(std::make_unique<TMGTFile>(path, std::move(chain.visited), chain.status,
                                                         std::move(chain.body), record));
        }
    }
}

// ---- TMGTFile ---------------------------------------------------------------

TMGTFile::TMGTFile(std::string path_, std::vector<int32_t> blocks_, Tdiskfilestatus status_, std::string body_,
                   std::string record)
    : Tcommondiskfile(std::move(body_), status_, std::move(blocks_), false), mgtrecord(std::move(record)),
      path(std::move(path_))
{
    // The record is kept at exactly Tmgtheaderrecord::size bytes, cut or zero-padded, so the
    // fixed-offset reads in getfullname and getdirectoryentry stay inside it.
    mgtrecord.resize(Tmgtheaderrecord::size, '\0');
}

std::string TMGTFile::getfullname() const
{
    // Trailing blanks are dropped from the fixed-width name.
    const std::string name = withouttrailingblanks(
        std::string_view(mgtrecord).substr(Tmgtheaderrecord::nameoffset, Tmgtheaderrecord::namesize));
    return path.empty() ? name : path + "/" + name;
}

namespace {

// A subdirectory's count includes its files' counts, recursively down to depth 64;
// getdirectoryentry stores this total as the entry's sector count.
int64_t countblocks(const TMGTFile& file, int32_t depth)
{
    int64_t count = file.getblockcount();
    if (const auto* sub = dynamic_cast<const TMGTsubdirectory*>(&file); sub && sub->directory && depth < 64)
        for (const auto& inner : sub->directory->files)
            if (const auto* f = dynamic_cast<const TMGTFile*>(inner.get()))
                count += countblocks(*f, depth + 1);
    return count;
}

void marksectors(TMGTimage& image, const TMGTFile& file, TBinaryArray& map, int32_t depth)
{
    for (int32_t index : file.blocks)
        map.setbit(image.imagetologicalsector(index), true);  // -1 and directory sectors are ignored
    if (const auto* sub = dynamic_cast<const TMGTsubdirectory*>(&file); sub && sub->directory && depth < 64)
        for (const auto& inner : sub->directory->files)
            if (const auto* f = dynamic_cast<const TMGTFile*>(inner.get()))
                marksectors(image, *f, map, depth + 1);
}

}  // namespace

bool TMGTFile::getdirectoryentry(TMGTimage& image, std::string& out)
{
    out.clear();
    Tmgtentry entry;
    TByteReader record(mgtrecord);
    uint8_t type = 0, isprotected = 0, hidden = 0;
    record.bytes(Tmgtentry::namesize, entry.name);
    record.u8(type);
    record.u8(isprotected);
    record.u8(hidden);
    record.bytes(Tmgtentry::typedatasize, entry.typedata);
    // Rebuilds the status byte (type in bits 0..4, protected in bit 6, hidden in bit 7), the
    // reverse of recordofentry.
    entry.status = static_cast<uint8_t>((type & 0x1F) | (isprotected ? 0x40 : 0) | (hidden ? 0x80 : 0));
    const int64_t count = countblocks(*this, 0);
    if (count > UINT16_MAX)
        return false;  // more sectors than the count holds: refused, not cut
    entry.sectors = static_cast<uint16_t>(count);
    entry.map.assign(Tmgtentry::mapsize, '\0');
    // A file without blocks keeps an all-zero map.
    if (!blocks.empty()) {
        image.getsectoraddress(blocks[0], entry.firsttrack, entry.firstsector);
        // Bit 0 of the map is logical sector 40, the first after the directory; for a subdirectory
        // its files' sectors are marked as well.
        TBinaryArray map(firstfilesector, logicalsectors - 1);
        image.markusedsectors(*this, map);
        entry.map = map.bytes().substr(0, Tmgtentry::mapsize);
        entry.map.resize(Tmgtentry::mapsize, '\0');
    }
    TByteWriter writer(out);
    if (!entry.write(writer)) {
        out.clear();
        return false;
    }
    return true;
}

TMGTsubdirectory::TMGTsubdirectory(std::string path_, std::vector<int32_t> blocks_, Tdiskfilestatus status_,
                                   std::string body_, std::string record, TMGTimage* image)
    : TMGTFile(std::move(path_), std::move(blocks_), status_, std::move(body_), std::move(record)),
      directory(std::make_unique<TMGTdirectory>(this, image))
{
}

TMGTsubdirectory::~TMGTsubdirectory() = default;

// ---- TMGTdirectory ----------------------------------------------------------

void TMGTdirectory::readdirectory()
{
    entrystatus.clear();
    // A directory without an owner or an image reads as empty.
    if (!owner || !image)
        return;
    // A subdirectory is read once per image and only to a limited depth, so a
    // subdirectory that names itself or an ancestor ends the descent.
    const int32_t first = owner->blocks.empty() ? -1 : owner->blocks[0];
    if (owner->depth > maxmgtdepth || first < 0 || !image->readsubdirectories.insert(first).second)
        return;
    readmgtdirectory(owner->getfullname(), *image, *this, owner->depth);
}

int32_t TMGTdirectory::getmaxentries()
{
    // Entries of 256 bytes across the owner's body.
    return owner ? static_cast<int32_t>(owner->body.size() / 256) : 0;
}

int32_t TMGTdirectory::getdirectoryblocks(int32_t& a, int32_t& b)
{
    a = 1;
    // One group of as many 512-byte sectors as the body holds.
    b = owner ? static_cast<int32_t>(owner->body.size() / sectorbytes) : 0;
    return b;
}

void TMGTdirectory::getdirectorysections(Tdisksections& sections)
{
    const int32_t length = owner ? static_cast<int32_t>(owner->body.size()) : 0;
    sections = {{0, length, 0, length / sectorbytes}};
}

int32_t TMGTdirectory::getdirectorysize(int32_t& pieces, int32_t& piecesize)
{
    pieces = 1;
    piecesize = owner ? static_cast<int32_t>(owner->body.size()) : 0;
    return piecesize;
}

void TMGTdirectory::getdirectorydata(int32_t& pieces, int32_t& piecesize, std::string& data)
{
    getdirectorysize(pieces, piecesize);
    data = owner ? owner->body : std::string();
}

// ---- TMGTimage --------------------------------------------------------------

TMGTimage::TMGTimage(uint8_t layout_) : layout(layout_), chainbudget(chainbudgetperimage) {}

std::unique_ptr<TMGTimage> TMGTimage::createempty(int layout)
{
    // Any layout other than 2 gives layout 1; the new disk is all zeros.
    auto image = std::make_unique<TMGTimage>(uint8_t(layout == 2 ? 2 : 1));
    image->imagedata.assign(static_cast<size_t>(imagebytes), '\0');
    return image;
}

Tdiskresult TMGTimage::loadfromstream(TMemoryStream& stream)
{
    label.clear();
    Tdiskresult result = readimagebytes(stream, imagedata);
    // The disk has one size: an image shorter or longer is damaged, or no
    // image of this disk at all.
    if (result == dr_ok && imagedata.size() != static_cast<size_t>(imagebytes))
        result = dr_badimagesize;
    // A failed load leaves no partial image.
    if (result != dr_ok)
        imagedata.clear();
    return result;
}

Tdiskresult TMGTimage::savetostream(TMemoryStream& stream)
{
    return writeimagebytes(stream, imagedata);
}

int32_t TMGTimage::logicaltoimagesector(int32_t logical) const
{
    if (logical < 0 || logical >= logicalsectors)
        return -1;
    if (layout != 1)
        return logical;
    // Layout 1 alternates sides per track: logical 805 (side 1, track 0, sector 6) is image sector
    // 0*20 + 10 + 5 = 15. Other layouts store sectors in logical order.
    const int32_t side = logical / 800;
    const int32_t track = logical % 800 / sectorspertrack;
    return track * 20 + side * sectorspertrack + logical % sectorspertrack;
}

int32_t TMGTimage::imagetologicalsector(int32_t index) const
{
    if (index < 0 || index >= logicalsectors)
        return -1;
    if (layout != 1)
        return index;
    // The reverse mapping: image sector 15 is track 0, side 1, offset 5, so logical 800 + 0 + 5 =
    // 805.
    const int32_t track = index / 20;
    const int32_t side = index % 20 / sectorspertrack;
    return side * 800 + track * sectorspertrack + index % sectorspertrack;
}

bool TMGTimage::getsectoraddress(int32_t index, uint8_t& trackbyte, uint8_t& sector) const
{
    const int32_t logical = imagetologicalsector(index);
    if (logical < 0)
        return false;
    const int32_t side = logical / 800;
    const int32_t track = logical % 800 / sectorspertrack;
    // The side goes in bit 7 of the track byte and sectors count from 1: logical 805 gives track
    // byte 80h and sector 6.
    trackbyte = static_cast<uint8_t>(track | (side << 7));
    sector = static_cast<uint8_t>(logical % sectorspertrack + 1);
    return true;
}

int32_t TMGTimage::getsectorindex(int32_t side, int32_t track, int32_t sector) const
{
    // Any part out of range gives -1, which callers take as an address not on the disk.
    if (side < 0 || side > 1 || track < 0 || track >= tracksperside || sector < 1 || sector > sectorspertrack)
        return -1;
    return logicaltoimagesector(side * 800 + track * sectorspertrack + sector - 1);
}

int32_t TMGTimage::findsector(uint8_t trackbyte, uint8_t sector) const
{
    // A track byte with bit 7 set is on side 1.
    return getsectorindex(trackbyte >> 7, trackbyte & 0x7F, sector);
}

bool TMGTimage::readblock(int32_t block, std::string& data)
{
    // Blocks are 512-byte image sectors in image order.
    return readimageblock(imagedata, block, sectorbytes, data);
}

void TMGTimage::writesector(int32_t index, const std::string& data)
{
    // Only a whole sector lying inside the image is written; anything else is ignored.
    if (index < 0 || data.size() != static_cast<size_t>(sectorbytes) ||
        (static_cast<int64_t>(index) + 1) * sectorbytes > static_cast<int64_t>(imagedata.size()))
        return;
    imagedata.replace(static_cast<size_t>(index) * sectorbytes, sectorbytes, data);
}

void TMGTimage::getdirectorydata(int32_t& pieces, int32_t& piecesize, std::string& data)
{
    getdirectorysize(pieces, piecesize);
    data.clear();
    std::string out;
    // The directory is side 0, tracks 0..3, sectors 1..10, in that order whatever the layout; if
    // any sector cannot be read, data is left empty.
    for (int32_t track = 0; track < 4; ++track)
        for (int32_t sector = 1; sector <= sectorspertrack; ++sector) {
            std::string bytes;
            const int32_t index = getsectorindex(0, track, sector);
            if (index < 0 || !readsector(index, bytes))
                return;
            out += bytes;
        }
    if (out.size() == static_cast<size_t>(directorybytes))
        data = std::move(out);
}

bool TMGTimage::setdirectorydata(const std::string& data)
{
    // Needs exactly the directory's size and a full image; writes the sectors in the order
    // getdirectorydata reads them.
    if (data.size() != static_cast<size_t>(directorybytes) || imagedata.size() < static_cast<size_t>(imagebytes))
        return false;
    size_t offset = 0;
    for (int32_t track = 0; track < 4; ++track)
        for (int32_t sector = 1; sector <= sectorspertrack; ++sector) {
            const int32_t index = getsectorindex(0, track, sector);
            if (index < 0)
                return false;
            writesector(index, data.substr(offset, sectorbytes));
            offset += sectorbytes;
        }
    return true;
}

void TMGTimage::markusedsectors(const TMGTFile& file, TBinaryArray& map)
{
    marksectors(*this, file, map, 0);
}

void TMGTimage::readdirectory()
{
    // Reading the root resets the set of subdirectories already read and the chain budget; later
    // subdirectory reads share whatever budget is left.
    readsubdirectories.clear();
    chainbudget = chainbudgetperimage;
    readmgtdirectory(std::string(), *this, *this, 0);
}

void TMGTimage::readalldirectories()
{
    readdirectory();
    // Breadth-first over the subdirectories found; each is read at most once.
    std::vector<TMGTdirectory*> pending;
    auto collect = [&pending](Tcommondiskfiles& list) {
        for (auto& file : list.files)
            if (auto* sub = dynamic_cast<TMGTsubdirectory*>(file.get()))
                pending.push_back(sub->directory.get());
    };
    collect(*this);
    // pending grows while it is walked, so it is indexed rather than iterated.
    for (size_t i = 0; i < pending.size(); ++i) {
        pending[i]->readdirectory();
        collect(*pending[i]);
    }
}

int32_t TMGTimage::getdirectoryblocks(int32_t& a, int32_t& b)
{
    a = 4;
    b = sectorspertrack;
    return 4 * sectorspertrack;
}

void TMGTimage::getdirectorysections(Tdisksections& sections)
{
    // In layout 1 each directory track's side-0 half is 10 sectors (5120 bytes), starting 20
    // sectors (10240 bytes) after the previous one; otherwise the directory is one run of 40
    // sectors.
    if (layout == 1) {
        sections.clear();
        for (int32_t i = 0; i < 4; ++i)
            sections.push_back({i * 10240, 5120, i * 10240 / sectorbytes, sectorspertrack});
    } else {
        sections = {{0, directorybytes, 0, 4 * sectorspertrack}};
    }
}

int32_t TMGTimage::getdirectorysize(int32_t& pieces, int32_t& piecesize)
{
    // Layout 1 gives four 5120-byte pieces, others one 20480-byte piece: 20480 bytes either way.
    if (layout == 1) {
        pieces = 4;
        piecesize = sectorspertrack * sectorbytes;
    } else {
        pieces = 1;
        piecesize = directorybytes;
    }
    return pieces * piecesize;
}

int32_t TMGTimage::getreservedsize(uint8_t kind)
{
    switch (kind) {
    case 0:
    case 2: return directorybytes;
    default: return 0;
    }
}

int32_t TMGTimage::getusedsize(int32_t)
{
    // Top-level files, each counted with what its subdirectories hold, at 512 bytes per sector,
    // capped to fit int32_t.
    int64_t sum = 0;
    for (const auto& file : files)
        if (const auto* f = dynamic_cast<const TMGTFile*>(file.get()))
            sum += countblocks(*f, 0) * sectorbytes;
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

void TMGTimage::getentryinfo(const std::string& directory, int32_t index, std::string& text, int32_t& number,
                             bool& valid)
{
    // For a wrong-sized directory or an index out of range, text, number and valid keep the values
    // they had.
    if (directory.size() != static_cast<size_t>(directorybytes) || index < 0 || index >= getmaxentries())
        return;
    TByteReader reader(directory);
    Tmgtentry entry;
    if (!reader.skip(static_cast<size_t>(index) * Tmgtentry::size) || !entry.read(reader))
        return;
    // Type 0 is an erased entry.
    valid = entry.type() != 0;
    number = 0;
    text = printableentrytext(trim(entry.name) + " (" + mgtfiletypenames[entry.type()] + ")");
    // After the name comes a zero byte, then each sector of the chain appended by appendint32.
    text.push_back('\0');
    // Unbudgeted, so showing an entry uses none of a directory read's budget.
    Tchain chain = followchain(*this, entry, false);
    for (int32_t sector : chain.visited)
        appendint32(text, sector);
    // A subdirectory's map also names its files' sectors (see getdirectoryentry); those not on its
    // own chain are appended after it.
    if (entry.type() == mft_subdirectory) {
        const TBinaryArray map = TBinaryArray::createfromstring(entry.map);
        for (int32_t bit = 0; bit < static_cast<int32_t>(Tmgtentry::mapsize) * 8; ++bit)
            if (map.getbit(bit)) {
                const int32_t sector = logicaltoimagesector(firstfilesector + bit);
                if (sector >= 0 && std::find(chain.visited.begin(), chain.visited.end(), sector) == chain.visited.end())
                    appendint32(text, sector);
            }
    }
    // An entry whose chain breaks or runs too long is shown as invalid.
    if (chain.faulty || chain.toolong)
        valid = false;
}
