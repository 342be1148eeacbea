/*
 * Reads and writes the two DSK containers, standard and extended, into a tree of sides, tracks and
 * sectors that TDSKImage owns through TDSKDisk, and lays a CP/M file system over that tree.
 * loadfromstream checks the signature, readimage fills the tree, and readdiskparameters takes the
 * geometry from the +3DOS parameters in the first sector or guesses it from that sector's ID.
 * readdirectory then joins the sectors into one logical byte string with getimagedata and decodes
 * its 32-byte entries into TDSKFile objects. Going the other way, getdirectoryentries encodes a
 * file as entries, setimagedata puts logical bytes back into the sectors, and writeimage
 * serialises the tree. The CP/M name helpers convert 11-byte names to and from text.
 */
#include "model/disks/dskimage.h"

#include "common/bytereader.h"
#include "common/utility.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

const std::array<const char*, 3> dskkindnames = {"Standard DSK", "Extended DSK", "Invalid"};
// Indexed by the FDC size code N: N = 2 is 512 bytes and N = 6 is 6144; codes above 6 have no
// entry here.
const std::array<uint16_t, 7> fdcsectorsizes = {128, 256, 512, 1024, 2048, 4096, 6144};
const std::array<const char*, 6> dskformatnames = {
    "Amstrad PCW/Spectrum +3 (single-sided)", "Amstrad CPC (system-formatted)",
    "Amstrad CPC (data-formatted)",           "Amstrad PCW/Spectrum +3 (double-sided)",
    "Amstrad PCW/Spectrum +3 (assumed)",      "Unknown",
};

namespace {

// Only the first 8 bytes of the standard signature and the first 21 of the extended one are
// compared on loading.
const char standardsignature[] = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
const char extendedsignature[] = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
const char tracksignature[] = "Track-Info\r\n";
constexpr size_t tracktablesize = Tdskheader::tracktablesize;  // 204 track sizes fit the header
constexpr int32_t maxtrackdata = 32768;
// A Track-Info block of 256 bytes plus the most sector data one track may hold: 33024 bytes.
constexpr int32_t maxtrackblock = 256 + maxtrackdata;
constexpr int32_t maxsectorentries = (256 - 0x18) / 8;  // 29 fit the Track-Info block
constexpr int32_t recordsize = 128;
constexpr int32_t logicalextent = 16384;  // bytes one extent number stands for

// Extents an entry's extent number counts beyond its own (the CP/M extent mask).
int32_t extentmask(int32_t blocksize, bool eightbit)
{
    // With 1024-byte blocks and 8-bit numbers an entry covers 16 × 1024 = 16384 bytes, so the mask
    // is 0. With 2048-byte blocks it covers 32768 and the mask is 1; with 4096 it covers 65536 and
    // the mask is 3.
    const int64_t perentry = static_cast<int64_t>(eightbit ? 16 : 8) * blocksize;
    return perentry > logicalextent ? static_cast<int32_t>(perentry / logicalextent - 1) : 0;
}

}  // namespace

// Gives the smallest code whose size is at least the given one: 512 gives 2, 600 gives 3 (1024), 0
// gives 0, and anything above 6144 gives 6.
uint8_t sectorsizecode(int32_t size)
{
    for (uint8_t n = 0; n < fdcsectorsizes.size(); ++n)
        if (fdcsectorsizes[n] >= size)
            return n;
    return static_cast<uint8_t>(fdcsectorsizes.size() - 1);  // the largest
}

// ---- The container's and the directory's fields ----------------------------

bool Tdskheader::read(TByteReader& reader)
{
    TByteReader fields;
    // The chain stops at the first field that cannot be read, and then the whole header counts as
    // unread.
    return reader.sub(size, fields) && fields.bytes(signaturesize, signature) &&
           fields.bytes(creatorsize, creator) && fields.u8(tracks) && fields.u8(sides) && fields.u16le(tracksize) &&
           fields.bytes(tracktablesize, tracktable);
}

bool Tdskheader::write(TByteWriter& writer) const
{
    // The fields go into a separate string first, so nothing reaches writer when a field will not
    // fit its width.
    std::string bytes;
    TByteWriter out(bytes);
    if (!out.field(signature, signaturesize, '\0') || !out.field(creator, creatorsize, '\0') || !out.u8(tracks) ||
        !out.u8(sides) || !out.u16le(tracksize) || !out.field(tracktable, tracktablesize, '\0'))
        return false;
    writer.bytes(bytes);
    return true;
}

bool Tdsktrackinfo::read(TByteReader& reader)
{
    TByteReader fields;
    return reader.sub(sectorsoffset, fields) && fields.bytes(signaturesize, signature) && fields.u8(track) &&
           fields.u8(side) && fields.u8(datarate) && fields.u8(recordingmode) && fields.u8(sizecode) &&
           fields.u8(sectorcount) && fields.u8(gap) && fields.u8(filler);
}

bool Tdsktrackinfo::write(TByteWriter& writer) const
{
    std::string bytes;
    TByteWriter out(bytes);
    if (!out.field(signature, signaturesize, '\0') || !out.u8(track) || !out.u8(side) || !out.u8(datarate) ||
        !out.u8(recordingmode) || !out.u8(sizecode) || !out.u8(sectorcount) || !out.u8(gap) || !out.u8(filler))
        return false;
    writer.bytes(bytes);
    return true;
}

bool Tdsksectorinfo::read(TByteReader& reader)
{
    TByteReader fields;
    return reader.sub(size, fields) && fields.u8(c) && fields.u8(h) && fields.u8(r) && fields.u8(n) &&
           fields.u8(st1) && fields.u8(st2) && fields.u16le(length);
}

bool Tdsksectorinfo::write(TByteWriter& writer) const
{
    std::string bytes;
    TByteWriter out(bytes);
    out.u8(c);
    out.u8(h);
    out.u8(r);
    out.u8(n);
    out.u8(st1);
    out.u8(st2);
    out.u16le(length);
    writer.bytes(bytes);
    return true;
}

// The 16 allocation bytes give 16 block numbers of 8 bits or 8 little-endian numbers of 16 bits;
// zero slots are kept, so the count is always the full one.
std::vector<int32_t> Tcpmentry::blocknumbers(bool eightbit) const
{
    std::vector<int32_t> numbers;
    TByteReader reader(allocation);
    if (eightbit) {
        uint8_t number = 0;
        while (reader.u8(number))
            numbers.push_back(number);
    } else {
        uint16_t number = 0;
        while (reader.u16le(number))
            numbers.push_back(number);
    }
    return numbers;
}

bool Tcpmentry::read(TByteReader& reader)
{
    TByteReader fields;
    return reader.sub(size, fields) && fields.u8(user) && fields.bytes(namesize, name) && fields.u8(extent) &&
           fields.u8(bytecount) && fields.u8(extenthigh) && fields.u8(records) &&
           fields.bytes(allocationsize, allocation);
}

bool Tcpmentry::write(TByteWriter& writer) const
{
    // Extent numbers above 31 must go into extenthigh; an entry whose allocation field is not
    // exactly allocationsize bytes would shift every entry after it.
    if (extent > 31 || allocation.size() != allocationsize)
        return false;
    std::string bytes;
    TByteWriter out(bytes);
    if (!out.u8(user) || !out.field(name, namesize) || !out.u8(extent) || !out.u8(bytecount) ||
        !out.u8(extenthigh) || !out.u8(records))
        return false;
    out.bytes(allocation);
    writer.bytes(bytes);
    return true;
}

// ---- TDSKSector -------------------------------------------------------------

void TDSKSector::setdatastring(const std::string& bytes)
{
    // Bytes beyond maxdsksectorsize are dropped, never stored.
    data = bytes.substr(0, maxdsksectorsize);
}

void TDSKSector::setsize(int32_t newsize)
{
    newsize = std::clamp(newsize, 0, maxdsksectorsize);
    if (newsize == size())
        return;
    // Growth fills with the owning track's filler byte, or 0 for a sector with no track.
    data.resize(static_cast<size_t>(newsize), static_cast<char>(track ? track->filler : 0));
}

// Grows the sector when count exceeds its size but never shrinks it: the bytes past count stay as
// they were.
void TDSKSector::setdata(const void* buffer, int32_t count)
{
    if (!buffer || count <= 0)
        return;
    count = std::min(count, maxdsksectorsize);
    if (count > size())
        setsize(count);
    std::memcpy(data.data(), buffer, static_cast<size_t>(count));
}

int32_t TDSKSector::getdatabuf(void* buffer, int32_t count) const
{
    if (!buffer || count <= 0)
        return 0;
    const int32_t n = std::min(count, size());
    std::memcpy(buffer, data.data(), static_cast<size_t>(n));
    return n;
}

void TDSKSector::setbyte(int32_t i, uint8_t value)
{
    if (i < 0 || i >= maxdsksectorsize)
        return;
    if (i >= size())
        setsize(i + 1);
    data[static_cast<size_t>(i)] = static_cast<char>(value);
}

// Reads past the data give the track's filler, matching what setsize would have filled in.
uint8_t TDSKSector::getbyte(int32_t i) const
{
    if (i < 0 || i >= size())
        return track ? track->filler : 0;
    return static_cast<uint8_t>(data[static_cast<size_t>(i)]);
}

int32_t TDSKSector::getfillbyte() const
{
    if (data.empty())
        return -2;
    const char first = data[0];
    return std::all_of(data.begin(), data.end(), [first](char c) { return c == first; })
               ? static_cast<uint8_t>(first)
               : -1;
}

void TDSKSector::clearstatus()
{
    // changed is set only when a status byte really was non-zero, so clearing a clean sector does
    // not mark it modified.
    if (status1 != 0 || status2 != 0)
        changed = true;
    status1 = 0;
    status2 = 0;
}

void TDSKSector::fill(uint8_t value)
{
    // A sector already filled with value stays unchanged and unmarked.
    if (data.empty() || getfillbyte() == value)
        return;
    std::fill(data.begin(), data.end(), static_cast<char>(value));
    changed = true;
}

// ---- TDSKTrack and TDSKSide -------------------------------------------------

void TDSKTrack::setsectorcount(uint8_t count)
{
    // Existing sectors survive a resize; only new slots get a fresh sector, numbered by its
    // position.
    sectors.resize(count);
    for (size_t i = 0; i < sectors.size(); ++i)
        if (!sectors[i]) {
            sectors[i] = std::make_unique<TDSKSector>(this);
            sectors[i]->index = static_cast<uint8_t>(i);
        }
}

TDSKSector* TDSKTrack::getsector(int32_t i) const
{
    return i >= 0 && i < getsectorcount() ? sectors[static_cast<size_t>(i)].get() : nullptr;
}

int32_t TDSKTrack::gettotalsize() const
{
    int32_t sum = 0;
    for (const auto& s : sectors)
        sum += s->size();
    return sum;
}

int32_t TDSKTrack::getmaxsectorsize() const
{
    int32_t largest = 0;
    for (const auto& s : sectors)
        largest = std::max(largest, s->size());
    return largest;
}

void TDSKTrack::getsectororder(int32_t& lowest, int32_t& highest, std::string& ids) const
{
    lowest = -1;
    highest = -1;
    ids.clear();
    if (sectors.empty())
        return;
    bool seen[256] = {};
    for (const auto& s : sectors) {
        const uint8_t r = s->idsector;
        lowest = lowest < 0 ? r : std::min<int32_t>(lowest, r);
        highest = std::max<int32_t>(highest, r);
        // A repeated ID ends the scan early, so the bounds still have to be widened over the
        // sectors not yet seen.
        if (seen[r]) {
            ids.clear();
            // Lowest and highest still describe every sector.
            for (const auto& t : sectors) {
                lowest = std::min<int32_t>(lowest, t->idsector);
                highest = std::max<int32_t>(highest, t->idsector);
            }
            return;
        }
        seen[r] = true;
        ids.push_back(static_cast<char>(r));
    }
    if (highest - lowest + 1 != static_cast<int32_t>(ids.size()))
        ids.clear();
}

void TDSKTrack::formattrack(const TDSKFormatPreset& preset)
{
    filler = preset.filler;
    sectorsize = preset.sectorsize;
    gap = preset.gapformat;
    // Side mode 1 alternates sides (track 5 side 1 is logical 11); mode 2 runs side 1 after side 0
    // (with 40 tracks, track 5 side 1 is logical 45); any other mode above 0 runs side 1 backwards
    // (with 40 tracks, 40 - 5 = 35).
    switch (preset.sidemode) {
    case 0: logicaltrack = tracknumber; break;
    case 1: logicaltrack = static_cast<uint16_t>(tracknumber * 2 + sidenumber); break;
    case 2: logicaltrack = static_cast<uint16_t>(preset.tracks * sidenumber + tracknumber); break;
    default:
        logicaltrack = static_cast<uint16_t>(sidenumber == 1 ? preset.tracks - tracknumber : tracknumber);
        break;
    }
    // Clearing first makes every sector new, so nothing of the former layout remains.
    sectors.clear();
    setsectorcount(preset.sectorspertrack);
    for (int32_t p = 0; p < getsectorcount(); ++p) {
        TDSKSector& s = *sectors[static_cast<size_t>(p)];
        s.idtrack = tracknumber;
        s.idside = sidenumber;
        s.idsize = preset.sectorsizecode;
        s.idsector = preset.getsectorid(sidenumber, tracknumber, p);
        s.index = static_cast<uint8_t>(p);
        s.data.assign(preset.sectorsize, static_cast<char>(preset.filler));
        s.storedlength = preset.sectorsize;
    }
}

// New tracks take the side's number; tracks that already exist keep theirs.
void TDSKSide::settrackcount(uint8_t count)
{
    tracks.resize(count);
    for (auto& t : tracks)
        if (!t) {
            t = std::make_unique<TDSKTrack>(this);
            t->sidenumber = sidenumber;
        }
}

TDSKTrack* TDSKSide::gettrack(int32_t i) const
{
    return i >= 0 && i < gettrackcount() ? tracks[static_cast<size_t>(i)].get() : nullptr;
}

// ---- TDSKDisk ---------------------------------------------------------------

TDSKDisk::TDSKDisk(TDSKImage* owner) : image(owner), diskparameters(std::make_unique<TDSKDiskParameters>(this)) {}

// Sides that already exist are kept; each new side is numbered by its position.
void TDSKDisk::setsidecount(uint8_t count)
{
    const size_t old = sides.size();
    sides.resize(count);
    for (size_t i = old; i < sides.size(); ++i)
        sides[i] = std::make_unique<TDSKSide>(this, static_cast<uint8_t>(i));
}

TDSKSide* TDSKDisk::getside(int32_t i) const
{
    return i >= 0 && i < getsidecount() ? sides[static_cast<size_t>(i)].get() : nullptr;
}

// Logical tracks alternate sides: on a two-sided disk logical 7 is side 1, track 3.
TDSKTrack* TDSKDisk::gettrack(int32_t logical) const
{
    if (sides.empty() || logical < 0)
        return nullptr;
    const TDSKSide* side = getside(logical % getsidecount());
    return side ? side->gettrack(logical / getsidecount()) : nullptr;
}

// Only side 0, track 0 is looked at: a disk counts as formatted when that one track has sectors.
bool TDSKDisk::isformatted() const
{
    const TDSKSide* side = getside(0);
    const TDSKTrack* track = side ? side->gettrack(0) : nullptr;
    return track && track->getsectorcount() > 0;
}

// Every side and track is rebuilt from scratch, so no data or layout of the old disk survives.
void TDSKDisk::formatdisk(const TDSKFormatPreset& preset)
{
    sides.clear();
    setsidecount(static_cast<uint8_t>(preset.getsides()));
    for (auto& side : sides) {
        side->tracks.clear();
        side->settrackcount(preset.tracks);
        for (size_t t = 0; t < side->tracks.size(); ++t) {
            TDSKTrack& track = *side->tracks[t];
            track.tracknumber = static_cast<uint8_t>(t);
            track.sidenumber = side->sidenumber;
            track.formattrack(preset);
        }
    }
}

// ---- TDSKDiskParameters ------------------------------------------------------

namespace {

// The +3DOS disk parameters: the first 16 bytes of the first sector.
struct Tplus3diskparameters {
    static constexpr size_t size = 16;
    uint8_t formattype = 0;     // 0..3
    uint8_t sidedness = 0;      // bits 0-1 sidedness, bit 7 double-track
    uint8_t tracks = 0;
    uint8_t sectors = 0;
    uint8_t sectorshift = 0;    // log2(sector size) - 7
    uint8_t reservedtracks = 0;
    uint8_t blockshift = 0;     // log2(block size / 128)
    uint8_t directoryblocks = 0;
    uint8_t gaprw = 0;
    uint8_t gapformat = 0;
    std::string unused;         // bytes 10..14, 0
    uint8_t fiddlebyte = 0;

    bool read(std::string_view bytes)
    {
        TByteReader reader(bytes);
        return reader.u8(formattype) && reader.u8(sidedness) && reader.u8(tracks) && reader.u8(sectors) &&
               reader.u8(sectorshift) && reader.u8(reservedtracks) && reader.u8(blockshift) &&
               reader.u8(directoryblocks) && reader.u8(gaprw) && reader.u8(gapformat) && reader.bytes(5, unused) &&
               reader.u8(fiddlebyte);
    }
    // A +3DOS record needs format 0..3, sidedness 0..2, sectors of 128 to 512 bytes (shift ≤ 2)
    // and blocks of 128 to 2048 bytes (shift ≤ 4).
    bool valid() const
    {
        return formattype < 4 && (sidedness & 3) < 3 && sectorshift <= 2 && blockshift <= 4;
    }
    std::string encode() const
    {
        std::string bytes;
        TByteWriter writer(bytes);
        for (uint8_t value : {formattype, sidedness, tracks, sectors, sectorshift, reservedtracks, blockshift,
                              directoryblocks, gaprw, gapformat})
            writer.u8(value);
        writer.fill(5);
        writer.u8(fiddlebyte);
        return bytes;
    }
};

// Rounded down: 512 gives 9, 1000 gives 9, and 0 or 1 give 0.
int32_t log2of(int32_t value)
{
    int32_t n = 0;
    while (value > 1) {
        value >>= 1;
        ++n;
    }
    return n;
}

}  // namespace

// Format 5 is the answer for an unformatted disk and stays in place until a format is found. A
// first sector shorter than 16 bytes, or with values out of range, falls back to fixed defaults
// chosen by its ID.
uint8_t TDSKDiskParameters::readdiskparameters()
{
    formattype = 5;
    if (!disk->isformatted())
        return formattype;
    const TDSKSector& first = *disk->getside(0)->gettrack(0)->sectors[0];
    Tplus3diskparameters found;
    if (found.read(first.data) && found.valid()) {
        formattype = found.formattype;
        sidedness = found.sidedness & 3;
        doubletrack = (found.sidedness & 0x80) != 0;
        tracks = found.tracks;
        sectorspertrack = found.sectors;
        sectorsizecode = found.sectorshift;
        // Shift 2 gives 128 << 2 = 512-byte sectors; block shift 3 likewise gives 1024-byte
        // blocks.
        sectorsize = static_cast<uint16_t>(128u << found.sectorshift);
        reservedtracks = found.reservedtracks;
        blocksize = 128 << found.blockshift;
        directoryblocks = found.directoryblocks;
        gaprw = found.gaprw;
        gapformat = found.gapformat;
        fiddlebyte = found.fiddlebyte;
    } else {
        // sectors[0] is the first sector as stored, not the one with the lowest ID.
        switch (first.idsector) {
        case 0x41: formattype = 1; reservedtracks = 2; break;
        case 0xC1: formattype = 2; reservedtracks = 0; break;
        default: formattype = 0; reservedtracks = 1; break;
        }
        sidedness = 0;
        doubletrack = false;
        tracks = 40;
        sectorspertrack = 9;
        sectorsizecode = 2;
        sectorsize = 512;
        blocksize = 1024;
        directoryblocks = 2;
        gaprw = 42;
        gapformat = 82;
        fiddlebyte = 0;
    }
    return formattype;
}

bool TDSKDiskParameters::writediskparameters()
{
    // Without reserved tracks the first sector is the first directory
    // sector (CPC data format): the disk parameters would become a file entry.
    if (!disk->isformatted() || reservedtracks == 0)
        return false;
    TDSKSector& first = *disk->getside(0)->gettrack(0)->sectors[0];
    // Written over the sector's first bytes, never growing it; sizes the
    // disk parameters cannot express are refused.
    if (first.size() < static_cast<int32_t>(Tplus3diskparameters::size) || sectorsize < 128 || blocksize < 128)
        return false;
    Tplus3diskparameters written;
    // A format type outside 0..3 leaves the byte as the sector has it.
    written.formattype = formattype <= 3 ? formattype : first.getbyte(0);
    // Sidedness is capped at 2 and bit 7 carries the double-track flag, the same bits
    // readdiskparameters takes apart.
    written.sidedness = static_cast<uint8_t>(std::min<uint8_t>(sidedness, 2) | (doubletrack ? 0x80 : 0));
    written.tracks = tracks;
    written.sectors = sectorspertrack;
    // 512-byte sectors give 9 - 7 = 2; 1024-byte blocks give log2(8) = 3.
    written.sectorshift = static_cast<uint8_t>(log2of(sectorsize) - 7);
    written.reservedtracks = reservedtracks;
    written.blockshift = static_cast<uint8_t>(log2of(blocksize / 128));
    written.directoryblocks = directoryblocks;
    written.gaprw = gaprw;
    written.gapformat = gapformat;
    written.fiddlebyte = fiddlebyte;
    first.data.replace(0, Tplus3diskparameters::size, written.encode());
    // Marked changed so that the sector counts as modified, like sectors changed through
    // setimagedata.
    first.changed = true;
    return true;
}

// Sums the bytes of the first reservedtracks logical tracks, alternating sides as gettrack does; a
// track that is not there counts 0.
int32_t TDSKDiskParameters::getreservedsize() const
{
    int32_t sum = 0;
    for (int32_t n = 0; n < reservedtracks; ++n)
        if (const TDSKTrack* t = disk->gettrack(n))
            sum += t->gettotalsize();
    return sum;
}

// 40 tracks of 9 × 512 bytes make 184320; less one 4608-byte reserved track, 179712 / 1024 = 175
// blocks, so one byte per number suffices. A block size of 0 or less also answers 8 bits.
bool TDSKDiskParameters::eightbitblocks() const
{
    if (blocksize <= 0)
        return true;
    const int64_t datasize = static_cast<int64_t>(disk->image->getimagesize()) - getreservedsize();
    return datasize / blocksize <= 256;
}

// Works on the logical bytes that getimagedata gives, so sectors are read in ID order and sides
// interleaved. An image no longer than its reserved tracks and directory gives no files, and then
// no entry states either.
void TDSKDiskParameters::readdirectory()
{
    TDSKImage& image = *disk->image;
    image.entrystatus.clear();
    std::string logical;
    image.getimagedata(logical);
    const int64_t reserved = getreservedsize();
    const int64_t dirsize = getdirectorysize();
    if (logical.empty() || blocksize <= 0 || static_cast<int64_t>(logical.size()) <= reserved + dirsize)
        return;
    const std::string_view area = std::string_view(logical).substr(static_cast<size_t>(reserved));
    const int64_t blockcount = static_cast<int64_t>(area.size()) / blocksize;
    const std::string_view directory = area.substr(0, static_cast<size_t>(dirsize));
    const int32_t entries = getmaxentries();
    // Counts blocks of the data area actually read here, which decides the width of the block
    // numbers and the extent mask.
    const bool eightbit = blockcount <= 256;
    const int32_t mask = extentmask(blocksize, eightbit);

    std::vector<Tcpmentry> decoded;
    TByteReader reader(directory);
    // Decoding stops at the first entry the directory bytes cannot hold whole.
    for (int32_t e = 0; e < entries; ++e) {
        Tcpmentry entry;
        if (!entry.read(reader))
            break;
        decoded.push_back(std::move(entry));
    }
    auto isfileentry = [](const Tcpmentry& entry) { return entry.user < 16 && entry.extent < 32; };
    // A formatted but never used first entry: a half-written directory sector.
    auto isskippedfirst = [&](size_t e) {
        if (e != 0)
            return false;
        const Tcpmentry& entry = decoded[0];
        auto free = [](std::string_view bytes) {
            return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\xE5'; });
        };
        const bool headfree = entry.user == 0xE5 && free(entry.name) && entry.extent == 0xE5 &&
                              entry.bytecount == 0xE5 && entry.extenthigh == 0xE5 && entry.records == 0xE5;
        return free(entry.allocation) && !headfree;
    };
    // A file is its user area and its name (letter case aside): files of one
    // name in two user areas are two files.
    auto namekey = [](const Tcpmentry& entry) {
        std::string name = entry.name;
        stripcpmattributes(name);
        return static_cast<char>(entry.user) + uppercase(name);
    };

    struct Textent {
        int32_t entry;
        int32_t number;
        std::vector<int32_t> blocks;
        uint8_t bytecount;
        uint8_t records;
    };
    struct Trecord {
        std::string name;
        uint8_t user = 0;
        std::vector<Textent> extents;
    };
    std::vector<Trecord> records;
    std::map<std::string, size_t> byname;
    // A first pass fixes one record per key in the order of first appearance, so files come out in
    // directory order whatever order their extents lie in.
    for (size_t e = 0; e < decoded.size(); ++e) {
        if (!isfileentry(decoded[e]) || isskippedfirst(e))
            continue;
        const std::string key = namekey(decoded[e]);
        if (!byname.count(key)) {
            byname[key] = records.size();
            records.push_back({});
        }
    }
    // Every entry starts reserved; the pass below marks file entries ok and E5h entries free,
    // while a label entry and other user values stay reserved.
    image.setentrystatuscount(entries, de_reserved);
    for (size_t e = 0; e < decoded.size(); ++e) {
        const Tcpmentry& entry = decoded[e];
        const int32_t index = static_cast<int32_t>(e);
        if (isfileentry(entry)) {
            if (isskippedfirst(e))
                continue;
            Trecord& record = records[byname[namekey(entry)]];
            image.setentrystatus(index, de_fileok);
            record.name = entry.name;
            record.user = entry.user;
            record.extents.push_back(
                {index, entry.extentnumber(), entry.blocknumbers(eightbit), entry.bytecount, entry.records});
        } else if (entry.user == 0x20) {
            std::string name = entry.name;
            stripcpmattributes(name);
            // Each label entry overwrites the one before, so the last one wins.
            image.label = name;
        } else if (entry.user == 0xE5) {
            image.setentrystatus(index, de_free);
        }
    }

    // Files share the disk's blocks; more bytes than the data area holds can
    // only come from cross-linked or forged entries, so reading stops there.
    int64_t budget = static_cast<int64_t>(area.size()) + static_cast<int64_t>(entries) * recordsize;
    for (Trecord& record : records) {
        const int32_t n = static_cast<int32_t>(record.extents.size());
        // Entry j of the file carries extent number j x (mask + 1) + the extents it fills beyond its first.
        std::vector<const Textent*> byordinal(static_cast<size_t>(n), nullptr);
        bool exact = true;
        for (const Textent& x : record.extents) {
            const int32_t ordinal = x.number / (mask + 1);
            if (ordinal >= n || byordinal[static_cast<size_t>(ordinal)])
                exact = false;
            else
                byordinal[static_cast<size_t>(ordinal)] = &x;
        }
        Tdiskfilestatus status = dfs_intact;
        // A file whose extents do not line up is damaged, and every one of its entries is marked
        // broken.
        if (!exact) {
            status = dfs_damaged;
            for (const Textent& x : record.extents)
                image.setentrystatus(x.entry, de_filebroken);
        }
        std::string body;
        std::vector<int32_t> blocks;
        for (int32_t j = 0; j < n; ++j) {
            const Textent* x = byordinal[static_cast<size_t>(j)];
            // A gap ends the body at the extents before it, and the status becomes extentmissing
            // even where damaged was already set.
            if (!x) {
                status = dfs_extentmissing;
                break;
            }
            const std::vector<int32_t>& numbers = x->blocks;
            blocks.insert(blocks.end(), numbers.begin(), numbers.end());
            // The number's low bits count the full 16K extents before this entry's records: with a
            // mask of 1, number 1 and 64 records give 128 + 64 = 192 records, 24576 bytes.
            const int64_t recordcount =
                static_cast<int64_t>(x->number & mask) * recordsize + std::min<int32_t>(x->records, 128);
            int64_t length = recordcount * recordsize;
            // The last record of the file holds only byte 13's count of bytes.
            if (j == n - 1 && x->bytecount != 0 && x->bytecount < recordsize && recordcount > 0)
                length -= recordsize - x->bytecount;
            if (length > budget) {
                status = dfs_damaged;
                break;
            }
            std::string extent;
            for (int32_t number : numbers) {
                // Block 0 marks an empty slot, and blocks past the length are not read at all.
                if (number < 1 || static_cast<int64_t>(extent.size()) >= length)
                    continue;
                std::string block;
                // A block partly outside the logical image still comes back zero-padded and is
                // kept, so the body keeps its length while the file is marked damaged.
                if (!image.readblockfrom(logical, number, block))
                    status = dfs_damaged;
                extent += block;
            }
            // Cuts the surplus of the last block, or pads with zeros when blocks were short or
            // missing.
            extent.resize(static_cast<size_t>(length), '\0');
            budget -= length;
            body += extent;
        }
        // The name is that of the file's last entry, attribute bits included, which the
        // constructor turns into the three flags.
        auto file = std::make_unique<TDSKFile>(record.name, std::move(body), status, std::move(blocks));
        file->user = record.user;
        image.addfile(std::move(file));
    }
}

// ---- TDSKFile ---------------------------------------------------------------

TDSKFile::TDSKFile(const std::string& name, std::string body_, Tdiskfilestatus status_, std::vector<int32_t> blocks_)
    : Tcommondiskfile(std::move(body_), status_, std::move(blocks_), true), cpmname(name)
{
    // Padded to 11 so that bytes 8..10 exist before their top bits become the flags; the stored
    // name is left without them.
    cpmname.resize(11, ' ');
    getcpmattributes(cpmname, readonly, system, archive);
}

// The flags given here replace those the constructor took from the name's bits.
std::unique_ptr<TDSKFile> TDSKFile::createwithattributes(const std::string& name, std::string body, Tdiskfilestatus status,
                                                         std::vector<int32_t> blocks, bool readonly, bool system,
                                                         bool archive)
{
    auto file = std::make_unique<TDSKFile>(name, std::move(body), status, std::move(blocks));
    file->readonly = readonly;
    file->system = system;
    file->archive = archive;
    return file;
}

// Each entry takes perentry block slots and counts min(blocksize, remaining) body bytes for each
// used slot. A body of 5000 bytes in five 1024-byte blocks gives one entry of 40 records with a
// byte count of 5000 % 128 = 8.
Tdiskresult TDSKFile::getdirectoryentries(int32_t blocksize, bool eightbit, std::string& entries) const
{
    entries.clear();
    if (blocksize <= 0)
        return dr_internalerror;
    const int32_t perentry = eightbit ? 16 : 8;
    const int32_t mask = extentmask(blocksize, eightbit);
    const int32_t count = getdirectoryentrycount(eightbit);
    int64_t remaining = static_cast<int64_t>(body.size());
    std::string name = cpmname;
    setcpmattributes(name, readonly, system, archive);
    // Checked before anything is written, so a user the entry cannot hold gives no entries at all.
    if (user > 15)
        return dr_internalerror;  // 20h would be a label, E5h a free entry
    std::string out;
    TByteWriter writer(out);
    for (int32_t e = 0; e < count; ++e) {
        Tcpmentry entry;
        entry.user = user;
        entry.name = name;
        TByteWriter allocation(entry.allocation);
        int64_t bytes = 0;
        for (int32_t j = 0; j < perentry; ++j) {
            const int64_t k = static_cast<int64_t>(e) * perentry + j;
            // Slots past the file's blocks are written as block 0, which a reader skips.
            const int32_t number = k < getblockcount() ? blocks[static_cast<size_t>(k)] : 0;
            if (k < getblockcount()) {
                const int64_t take = std::min<int64_t>(blocksize, remaining);
                bytes += take;
                remaining -= take;
            }
            // A block number too big for its field is refused, never cut.
            if (number < 0 || !(eightbit ? allocation.u8(uint64_t(number)) : allocation.u16le(uint64_t(number))))
                return dr_internalerror;
        }
        const int64_t records = (bytes + recordsize - 1) / recordsize;
        // Records beyond the first 128 of the entry go into its extent number.
        const int64_t extra = records > 0 ? (records - 1) / 128 : 0;
        const int64_t number = static_cast<int64_t>(e) * (mask + 1) + extra;
        // The number is split into 5 low bits and a high byte; a file needing extenthigh above 63
        // is refused as too long.
        if (number / 32 > 0x3F)
            return dr_badfilelength;
        entry.extent = static_cast<uint8_t>(number % 32);
        entry.extenthigh = static_cast<uint8_t>(number / 32);
        entry.records = static_cast<uint8_t>(records - extra * 128);
        // Only the last entry records how many bytes of its final record are used.
        if (e == count - 1)
            entry.bytecount = static_cast<uint8_t>(static_cast<int64_t>(body.size()) % recordsize);
        if (!entry.write(writer))
            return dr_internalerror;
    }
    entries = std::move(out);
    return dr_ok;
}

int32_t TDSKFile::getdirectoryentrycount(bool eightbit) const
{
    const int32_t perentry = eightbit ? 16 : 8;
    // A file of no blocks still takes one entry; 17 blocks of 8-bit numbers take two.
    return getblockcount() == 0 ? 1 : (getblockcount() + perentry - 1) / perentry;
}

// ---- TDSKFormatPreset ------------------------------------------------

TDSKFormatPreset::TDSKFormatPreset(uint8_t type)
{
    // Types outside 1..3 become 0; each case below changes only what differs from the defaults.
    formattype = type >= 1 && type <= 3 ? type : 0;
    switch (formattype) {
    case 1: firstsectorid = 0x41; reservedtracks = 2; break;
    case 2: firstsectorid = 0xC1; reservedtracks = 0; break;
    case 3:
        sidemode = 1;
        tracks = 80;
        blocksize = 2048;
        directoryblocks = 4;
        break;
    default: break;
    }
    sectorsizecode = ::sectorsizecode(sectorsize);
    buildsectorids();
}

// ID firstsectorid + i goes i interleave steps further on, moving one place at a time past
// positions already taken. With 9 sectors, interleave 2 and first ID 1 the table becomes 1, 6, 2,
// 7, 3, 8, 4, 9, 5.
void TDSKFormatPreset::buildsectorids()
{
    const int32_t n = sectorspertrack;
    sectorids.assign(static_cast<size_t>(n), 0);
    if (n == 0)
        return;
    std::vector<bool> used(static_cast<size_t>(n), false);
    int32_t pos = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0) {
            pos = ((pos + interleave) % n + n) % n;
            const int32_t step = interleave > 0 ? 1 : -1;
            while (used[static_cast<size_t>(pos)])
                pos = ((pos + step) % n + n) % n;
        }
        used[static_cast<size_t>(pos)] = true;
        sectorids[static_cast<size_t>(pos)] = static_cast<uint8_t>(firstsectorid + i);
    }
}

// The position is shifted by track × trackskew, plus side × sideskew when sides are in use, and
// wrapped into the table, negative shifts included. With 9 sectors, trackskew 2 and track 3,
// position 0 takes entry 6.
uint8_t TDSKFormatPreset::getsectorid(int32_t side, int32_t logicaltrack, int32_t position) const
{
    const int32_t n = static_cast<int32_t>(sectorids.size());
    if (n == 0)
        return 0;
    int32_t shift = 0;
    if (trackskew != 0 || (sideskew != 0 && sidemode != 0)) {
        int32_t track = logicaltrack;
        // In side mode 3 side 1 runs backwards, so its skew counts from the other end.
        if (sidemode == 3 && side == 1)
            track = tracks - track;
        shift = track * trackskew;
        if (sidemode != 0)
            shift += side * sideskew;
    }
    return sectorids[static_cast<size_t>((((position + shift) % n) + n) % n)];
}

// ---- TDSKImage --------------------------------------------------------------

TDSKImage::TDSKImage(std::string creatortext) : creator(std::move(creatortext)), disk(std::make_unique<TDSKDisk>(this))
{
}

std::unique_ptr<TDSKImage> TDSKImage::createempty(int format, int kind)
{
    auto image = std::make_unique<TDSKImage>(std::string(owndskcreator));
    // Kind 0 stays standard; every other value gives extended.
    image->kind = uint8_t(kind == 0 ? 0 : 1);
    const TDSKFormatPreset preset(uint8_t(std::clamp(format, 0, 3)));
    TDSKDiskParameters& s = image->diskparameters();
    s.setformattype(preset.formattype);
    s.setsidedness(preset.sidemode);
    s.setblocksize(preset.blocksize);
    s.setdirectoryblocks(preset.directoryblocks);
    s.setgapformat(preset.gapformat);
    s.setgaprw(preset.gaprw);
    s.setreservedtracks(preset.reservedtracks);
    s.setsectorspertrack(preset.sectorspertrack);
    s.setsectorsizecode(preset.sectorsizecode);
    s.setsectorsize(preset.sectorsize);
    s.settracks(preset.tracks);
    s.setfiddlebyte(0);
    // Set from the track count alone: more than 50 tracks counts as double-track.
    s.setdoubletrack(preset.tracks > 50);
    image->disk->formatdisk(preset);
    // Written after formatting, since the parameters go into the new first sector; with no
    // reserved tracks this does nothing.
    s.writediskparameters();
    return image;
}

Tdiskresult TDSKImage::loadfromstream(TMemoryStream& stream)
{
    // The image is reset before any check, so a refused stream leaves an empty disk of kind 2
    // rather than the last one read.
    label.clear();
    kind = 2;
    corrupt = false;
    disk->sides.clear();
    const size_t size = stream.size();
    // Too short for the Disk-Info block (an empty file too): cut short.
    if (size < Tdskheader::size)
        return dr_unexpectedend;
    if (size > maxdiskimagesize)
        return dr_badimagesize;
    filesize = static_cast<int64_t>(size);
    const std::string_view bytes = stream.bytes();
    if (bytes.substr(0, 8) == std::string_view(standardsignature, 8))
        kind = 0;
    else if (bytes.substr(0, 21) == std::string_view(extendedsignature, 21))
        kind = 1;
    else
        return dr_illegalsignature;  // not a DSK container: refused, not an empty disk
    stream.seek(0);
    // The parameters are read whatever readimage answered, so an image loaded as corrupt still
    // gets its geometry.
    const Tdiskresult result = readimage(stream);
    disk->diskparameters->readdiskparameters();
    return result;
}

std::unique_ptr<TDSKImage> TDSKImage::readdskfile(TMemoryStream& stream, Tdiskresult& result, uint8_t& format)
{
    // Any failure answers no image, with format left at 5.
    format = 5;
    auto image = std::make_unique<TDSKImage>(std::string(owndskcreator));
    result = image->loadfromstream(stream);
    if (result != dr_ok)
        return nullptr;
    format = image->diskparameters().formattype;
    // Blocks of no bytes make no CP/M disk, whatever the parameters say.
    if (format == 5 || image->getblocksize() <= 0)
        format = 5;
    else
        image->readdirectory();
    return image;
}

// Works on the stream's bytes directly; any defect sets corrupt and the result dr_corrupt, and
// reading goes on where possible, so as much of the disk as the file holds is kept.
Tdiskresult TDSKImage::readimage(TMemoryStream& stream)
{
    stream.seek(0);
    const std::string_view file = stream.bytes();
    filesize = static_cast<int64_t>(file.size());
    TByteReader reader(file);
    Tdskheader header;
    if (!header.read(reader))
        return dr_unexpectedend;
    Tdiskresult result = dr_ok;
    auto damaged = [&]() {
        corrupt = true;
        result = dr_corrupt;
    };

    static constexpr std::string_view du54 = "Disk Image (DU54)\r\n";
    if (file.substr(16, du54.size()) == du54) {
        creator = std::string(du54);
    } else {
        creator.clear();
        // Only bytes 32..127 of the creator field are kept, which drops its NUL padding too.
        for (char c : header.creator)
            if (static_cast<uint8_t>(c) >= 32 && static_cast<uint8_t>(c) <= 127)
                creator.push_back(c);
    }
    const uint8_t tracks = header.tracks;
    const uint8_t sides = header.sides;
    // Any side count other than 1 or 2 ends reading at once, with no tracks built.
    if (sides < 1 || sides > 2) {
        damaged();
        return result;
    }
    const size_t trackcount = static_cast<size_t>(tracks) * sides;
    // Only an extended file depends on the table; a standard one still reads every track, but the
    // count is marked corrupt.
    if (trackcount > tracktablesize)
        damaged();  // the header cannot list more track blocks
    disk->setsidecount(sides);
    for (auto& side : disk->sides)
        side->settrackcount(tracks);
    TByteReader table(header.tracktable);

    for (size_t t = 0; t < tracks; ++t) {
        for (size_t s = 0; s < sides; ++s) {
            TDSKTrack& track = *disk->sides[s]->tracks[t];
            // Logical numbers alternate sides: track 3 on side 1 of a two-sided disk is logical 7.
            track.logicaltrack = static_cast<uint16_t>(sides * t + s);
            // Extended track blocks are found through the header's table, which
            // cannot list more; standard blocks lie one after another, so
            // reading goes on past the table.
            uint8_t units = 0;
            if (kind == 1 && !table.u8(units))
                continue;
            int64_t blocksize = kind == 0 ? header.tracksize : 256 * static_cast<int64_t>(units);
            if (kind == 1 && blocksize == 0)
                continue;  // an absent track
            // A file cut short keeps what remains of the block, and reading goes on from there.
            if (blocksize > static_cast<int64_t>(reader.left())) {
                damaged();
                blocksize = static_cast<int64_t>(reader.left());
            }
            TByteReader block;
            // Only the first 33024 bytes are used and the rest is skipped, so the next block still
            // starts in its proper place.
            if (blocksize > maxtrackblock) {
                damaged();
                reader.sub(maxtrackblock, block);
                reader.skip(static_cast<size_t>(blocksize - maxtrackblock));
            } else {
                reader.sub(static_cast<size_t>(blocksize), block);
            }
            std::string_view signature;
            block.view(std::min<size_t>(13, block.size()), signature);
            signature = signature.substr(0, signature.find('\0'));
            // A missing Track-Info signature stops the whole read, since the block positions can
            // no longer be trusted.
            if (signature != tracksignature)
                return dr_badimagesize;
            block.seek(0);
            Tdsktrackinfo info;
            if (!info.read(block)) {
                damaged();
                continue;
            }
            track.tracknumber = info.track;
            track.sidenumber = info.side;
            track.datarate = info.datarate;
            track.recordingmode = info.recordingmode;
            track.gap = info.gap;
            track.filler = info.filler;
            uint8_t count = info.sectorcount;
            if (count > maxsectorentries) {
                damaged();  // the entries would run into the sector data
                count = maxsectorentries;
            }
            // Size codes above 6 give the track a sector size of 0.
            track.sectorsize = info.sizecode <= 6 ? fdcsectorsizes[info.sizecode] : 0;
            // The entry count is cut to the entries the block really holds, which keeps each
            // entry.read below in bounds.
            if (block.left() < static_cast<size_t>(count) * Tdsksectorinfo::size) {
                damaged();
                count = static_cast<uint8_t>(block.left() / Tdsksectorinfo::size);
            }
            track.setsectorcount(count);
            // area starts where the sector data starts, dataoffset bytes from the block's start; a
            // block too short for that gets an empty area, so every sector comes out empty.
            TByteReader area(block.rest());
            if (!area.seek(Tdsktrackinfo::dataoffset - Tdsktrackinfo::sectorsoffset))
                area = TByteReader();
            else
                area = TByteReader(area.rest());
            int64_t offset = 0;
            int32_t largest = 0;
            for (uint8_t k = 0; k < count; ++k) {
                TDSKSector& sector = *track.sectors[k];
                sector.index = k;
                Tdsksectorinfo entry;
                entry.read(block);  // there are count entries: checked above
                sector.idtrack = entry.c;
                sector.idside = entry.h;
                sector.idsector = entry.r;
                sector.idsize = entry.n;
                sector.status1 = entry.st1;
                sector.status2 = entry.st2;
                // A standard file stores no lengths, so they come from N (code 2 gives 512), or
                // the largest length so far when N is above 6.
                int64_t length = kind == 1 ? entry.length
                                 : entry.n <= 6 ? fdcsectorsizes[entry.n]
                                                : largest;
                largest = std::max<int32_t>(largest, static_cast<int32_t>(length));
                sector.storedlength = static_cast<int32_t>(length);
                int64_t take = length;
                if (offset + take > maxtrackdata) {
                    damaged();
                    take = std::max<int64_t>(0, maxtrackdata - offset);
                }
                // Data the track block does not hold is not invented.
                if (offset + take > static_cast<int64_t>(area.size())) {
                    damaged();
                    take = std::max<int64_t>(0, static_cast<int64_t>(area.size()) - offset);
                }
                std::string_view data;
                if (take > 0 && area.seek(static_cast<size_t>(offset)) && area.view(static_cast<size_t>(take), data))
                    sector.data.assign(data);
                else
                    sector.data.clear();
                // The offset moves on by the declared length even when data was cut, so later
                // sectors keep their places.
                offset += length;
            }
        }
    }
    return result;
}

Tdiskresult TDSKImage::savetostream(TMemoryStream& stream, bool option, uint8_t newkind)
{
    if (corrupt)
        return dr_corrupt;
    // newkind 2 keeps the image's own kind; kind 2 itself cannot be written.
    const uint8_t target = newkind != 2 ? newkind : kind;
    if (target > 1)
        return dr_unknownformat;  // nothing to write is not a successful save
    // The image takes the new kind only when it was written in it.
    const uint8_t previous = kind;
    // The kind has to be set before writeimage, which writes whatever kind is current.
    kind = target;
    const Tdiskresult result = writeimage(stream);
    if (result != dr_ok)
        kind = previous;
    return result;
}

namespace {

// Whether a standard container holds the track as it is: it stores no
// sector lengths, so every sector must be as long as a reader takes it from
// its size code N (the largest earlier sector's for N above 6).
bool fitsstandard(const TDSKTrack& track)
{
    // The lengths are worked out the same way readimage works them out for a standard file.
    int32_t largest = 0;
    for (const auto& sector : track.sectors) {
        const int32_t length = sector->idsize <= 6 ? fdcsectorsizes[sector->idsize] : largest;
        if (sector->size() != length)
            return false;
        largest = std::max(largest, length);
    }
    return true;
}

}  // namespace

Tdiskresult TDSKImage::writeimage(TMemoryStream& stream)
{
    const TDSKSide* side0 = disk->getside(0);
    const int32_t tracks = side0 ? side0->gettrackcount() : 0;
    const int32_t sides = disk->getsidecount();
    // Tracks go out track by track, sides alternating, the order readimage reads them back in; a
    // side with fewer tracks leaves a null slot.
    if (sides > 2)
        return dr_corrupt;
    // What the container cannot hold is refused rather than written wrongly.
    std::vector<const TDSKTrack*> order;
    for (int32_t t = 0; t < tracks; ++t)
        for (int32_t s = 0; s < sides; ++s) {
            const TDSKTrack* track = disk->getside(s)->gettrack(t);
            if (track && (track->getsectorcount() > maxsectorentries || track->gettotalsize() > maxtrackdata))
                return dr_corrupt;
            order.push_back(track);
        }
    if (kind == 1 && order.size() > tracktablesize)
        return dr_corrupt;
    // A standard file would give these sectors other lengths on reading: the
    // save is refused (an extended file keeps them).
    if (kind == 0)
        for (const TDSKTrack* track : order)
            if (track && !fitsstandard(*track))
                return dr_badimagesize;

    auto hasdata = [](const TDSKTrack* track) { return track && track->getsectorcount() > 0; };
    // An extended block holds its data in whole 256-byte units after the
    // Track-Info block; a standard one has the size of the largest track.
    auto extendedunits = [](const TDSKTrack* track) { return (track->gettotalsize() + 255) / 256 + 1; };
    Tdskheader header;
    header.creator = creator.substr(0, Tdskheader::creatorsize);
    std::string table;
    TByteWriter tablewriter(table);
    bool fits = true;
    if (kind == 0) {
        header.signature = standardsignature;
        // Every block has the size of the largest; a disk without any
        // formatted track still has its Track-Info blocks, so that it reads
        // back as the unformatted disk it is (no blocks at all could not be
        // read).
        int32_t standardsize = order.empty() ? 0 : static_cast<int32_t>(Tdsktrackinfo::dataoffset);
        for (const TDSKTrack* track : order)
            if (hasdata(track))
                standardsize = std::max(standardsize, track->gettotalsize() + 256);
        fits = standardsize <= UINT16_MAX;
        header.tracksize = static_cast<uint16_t>(standardsize);
    } else {
        header.signature = extendedsignature;
        for (const TDSKTrack* track : order)
            fits = fits && tablewriter.u8(hasdata(track) ? uint64_t(extendedunits(track)) : 0);
        header.tracktable = table;
    }
    if (!fits || tracks > UINT8_MAX)
        return dr_corrupt;
    std::string out;
    TByteWriter writer(out);
    header.tracks = static_cast<uint8_t>(tracks);
    header.sides = static_cast<uint8_t>(sides);
    if (!header.write(writer))
        return dr_corrupt;
    for (const TDSKTrack* track : order) {
        // Standard blocks are found by position, so every track is written
        // there; an extended file lists an absent track with size 0.
        if (kind == 1 && !hasdata(track))
            continue;
        // A size of 0 occurs only when there is no track at all.
        if (kind == 0 && header.tracksize == 0)
            continue;
        const size_t blockstart = out.size();
        const size_t blocksize = kind == 0 ? header.tracksize : static_cast<size_t>(extendedunits(track)) * 256;
        Tdsktrackinfo info;
        info.signature = tracksignature;
        // A null slot goes out as an empty Track-Info, which reads back as a track of no sectors.
        if (track) {
            info.track = track->tracknumber;
            info.side = track->sidenumber;
            info.datarate = track->datarate;
            info.recordingmode = track->recordingmode;
            info.sizecode = sectorsizecode(track->sectorsize);
            info.sectorcount = static_cast<uint8_t>(track->getsectorcount());
            info.gap = track->gap;
            info.filler = track->filler;
        }
        if (!info.write(writer))
            return dr_corrupt;
        if (track) {
            for (const auto& sector : track->sectors) {
                Tdsksectorinfo entry;
                entry.c = sector->idtrack;
                entry.h = sector->idside;
                entry.r = sector->idsector;
                entry.n = sector->idsize;
                entry.st1 = sector->status1;
                entry.st2 = sector->status2;
                // A standard file keeps no sector lengths, so the field is written as 0.
                entry.length = kind == 1 ? static_cast<uint16_t>(sector->size()) : 0;
                entry.write(writer);
            }
        }
        // Pads the sector list up to where the sector data starts.
        if (!writer.padto(blockstart + Tdsktrackinfo::dataoffset))
            return dr_corrupt;
        if (track)
            for (const auto& sector : track->sectors)
                writer.bytes(sector->data);
        if (!writer.padto(blockstart + blocksize))
            return dr_corrupt;
    }
    const size_t before = stream.position();
    stream.write(out);
    return stream.position() - before == out.size() ? dr_ok : dr_writeerror;
}

// Counts side 0 only; a second side may differ.
int32_t TDSKImage::gettracks()
{
    const TDSKSide* side = disk->getside(0);
    return side ? side->gettrackcount() : 0;
}

int32_t TDSKImage::getsectors()
{
    const TDSKSide* side = disk->getside(0);
    const TDSKTrack* track = side ? side->gettrack(0) : nullptr;
    return track ? track->getsectorcount() : 0;
}

// The total of all sector bytes on every side, capped at INT32_MAX.
int32_t TDSKImage::getimagesize()
{
    int64_t sum = 0;
    for (const auto& side : disk->sides)
        for (const auto& track : side->tracks)
            sum += track->gettotalsize();
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

int32_t TDSKImage::getmaxblocks()
{
    const int32_t blocksize = getblocksize();
    return blocksize > 0 ? getimagesize() / blocksize : 0;
}

// Kinds 0 and 1 agree here because the directory lies in the data area, after the reserved tracks;
// kind 2 adds the directory's size.
int32_t TDSKImage::getreservedsize(uint8_t kind_)
{
    switch (kind_) {
    case 0:
    case 1: return disk->diskparameters->getreservedsize();
    case 2: return disk->diskparameters->getreservedsize() + disk->diskparameters->getdirectorysize();
    default: return 0;
    }
}

void TDSKImage::getreservedsections(Tdisksections& sections)
{
    sections = {{0, disk->diskparameters->getreservedsize(), 0, 0}};
}

int32_t TDSKImage::getdirectorysize(int32_t& pieces, int32_t& piecesize)
{
    pieces = 1;
    piecesize = disk->diskparameters->getdirectorysize();
    return piecesize;
}

void TDSKImage::getdirectorysections(Tdisksections& sections)
{
    const TDSKDiskParameters& diskparams = *disk->diskparameters;
    const int32_t size = diskparams.getdirectorysize();
    // The directory starts after the reserved tracks; its block count is its size over the block
    // size, or 0 without blocks.
    sections = {{diskparams.getreservedsize(), size, 0, diskparams.blocksize > 0 ? size / diskparams.blocksize : 0}};
}

void TDSKImage::getdirectorydata(int32_t& pieces, int32_t& piecesize, std::string& data)
{
    const int64_t reserved = disk->diskparameters->getreservedsize();
    const int64_t size = disk->diskparameters->getdirectorysize();
    pieces = 1;
    piecesize = static_cast<int32_t>(size);
    data.clear();
    std::string logical;
    getimagedata(logical);
    // A logical image no longer than the reserved tracks plus the directory gives no directory
    // bytes, while pieces and piecesize are still set.
    if (static_cast<int64_t>(logical.size()) > reserved + size)
        data = logical.substr(static_cast<size_t>(reserved), static_cast<size_t>(size));
}

// Only one side, or two sides with the same track count, can be laid out; the order then runs
// track 0 side 0, track 0 side 1, track 1 side 0 and so on.
bool TDSKImage::logicalorder(std::vector<TDSKTrack*>& tracks) const
{
    tracks.clear();
    const int32_t sides = disk->getsidecount();
    if (sides != 1 && !(sides == 2 && disk->sides[0]->gettrackcount() == disk->sides[1]->gettrackcount()))
        return false;
    for (int32_t t = 0; t < disk->sides[0]->gettrackcount(); ++t)
        for (int32_t s = 0; s < sides; ++s)
            tracks.push_back(disk->sides[static_cast<size_t>(s)]->tracks[static_cast<size_t>(t)].get());
    return true;
}

namespace {

// The sectors of a track in the order their data runs: by ID when the IDs are
// distinct and contiguous, else as they lie.
std::vector<TDSKSector*> datasectors(const TDSKTrack& track)
{
    std::vector<TDSKSector*> out;
    for (const auto& s : track.sectors)
        out.push_back(s.get());
    int32_t lowest = 0, highest = 0;
    std::string ids;
    track.getsectororder(lowest, highest, ids);
    if (!ids.empty())
        std::sort(out.begin(), out.end(), [](TDSKSector* a, TDSKSector* b) { return a->idsector < b->idsector; });
    return out;
}

}  // namespace

// Sectors run in ID order where the IDs allow it, so an interleaved track still reads as
// contiguous data; sides of unequal length give no bytes at all.
void TDSKImage::getimagedata(std::string& data)
{
    data.clear();
    std::vector<TDSKTrack*> tracks;
    if (!logicalorder(tracks) || getimagesize() <= 0)
        return;
    data.reserve(static_cast<size_t>(getimagesize()));
    for (TDSKTrack* track : tracks)
        for (TDSKSector* sector : datasectors(*track))
            data += sector->data;
}

void TDSKImage::setimagedata(const std::string& data)
{
    std::vector<TDSKTrack*> tracks;
    // The bytes must match the image size exactly; anything else changes nothing.
    if (!logicalorder(tracks) || getimagesize() <= 0 || static_cast<int64_t>(data.size()) != getimagesize())
        return;
    size_t offset = 0;
    for (TDSKTrack* track : tracks)
        for (TDSKSector* sector : datasectors(*track)) {
            const size_t n = sector->data.size();
            // The slices follow the same order getimagedata uses, so reading and writing back stay
            // aligned; only sectors whose bytes differ are rewritten and marked changed.
            if (sector->data.compare(0, n, data, offset, n) != 0) {
                sector->data.replace(0, n, data, offset, n);
                sector->changed = true;
            }
            offset += n;
        }
}

bool TDSKImage::readblockfrom(const std::string& logical, int32_t block, std::string& data)
{
    data.clear();
    // Block numbers below 1 give no bytes and count as read: block 0 stands for an empty slot.
    if (block < 1)
        return true;
    const int64_t blocksize = getblocksize();
    if (blocksize <= 0)
        return false;
    const int64_t reserved = getreservedsize(1);
    // Blocks count from the end of the reserved tracks: with 4608 reserved bytes and 1024-byte
    // blocks, block 3 is bytes 7680..8703, and block 0 is the start of the directory.
    const int64_t start = reserved + static_cast<int64_t>(block) * blocksize;
    const int64_t end = start + blocksize;
    if (end <= static_cast<int64_t>(logical.size())) {
        data = logical.substr(static_cast<size_t>(start), static_cast<size_t>(blocksize));
        return true;
    }
    // The part of the block that lies inside the image is kept, zero-padded to a whole block, and
    // false tells the caller it was short.
    if (start < static_cast<int64_t>(logical.size()))
        data = logical.substr(static_cast<size_t>(start));
    data.resize(static_cast<size_t>(blocksize), '\0');
    return false;
}

bool TDSKImage::readblock(int32_t block, std::string& data)
{
    std::string logical;
    getimagedata(logical);
    return readblockfrom(logical, block, data);
}

int32_t TDSKImage::getblockoffset(int32_t block)
{
    // -1 for a block whose offset does not fit 32 bits.
    return blockoffset(getreservedsize(1), block, getblocksize());
}

void TDSKImage::getentryinfo(const std::string& directory, int32_t index, std::string& text, int32_t& number,
                             bool& valid)
{
    const TDSKDiskParameters& diskparams = *disk->diskparameters;
    // A directory of the wrong size or an index outside it leaves text, number and valid as the
    // caller set them.
    if (static_cast<int64_t>(directory.size()) != diskparams.getdirectorysize() || index < 0 ||
        index >= diskparams.getmaxentries())
        return;
    TByteReader reader(directory);
    Tcpmentry entry;
    if (!reader.skip(static_cast<size_t>(index) * Tcpmentry::size) || !entry.read(reader))
        return;
    // valid uses the same test as readdirectory's file entries.
    valid = entry.user <= 15 && entry.extent < 32;
    number = entry.extentnumber();
    std::string name = entry.name;
    stripcpmattributes(name);
    name = printableentrytext(name);
    text = trim(name.substr(0, 8));
    const std::string extension = name.substr(8, 3);
    if (extension != "   ")
        text += "." + trim(extension);
    // The text is the name with a dot and extension when there is one, then a NUL, then each block
    // number as four little-endian bytes, zero slots included.
    text.push_back('\0');
    for (int32_t block : entry.blocknumbers(diskparams.eightbitblocks()))
        appendint32(text, block);
}

// ---- CP/M names -------------------------------------------------------------

void getcpmattributes(std::string& name, bool& readonly, bool& system, bool& archive)
{
    name.resize(11, ' ');
    // Bit 7 of bytes 8, 9 and 10 carries the read-only, system and archive flags; they are
    // stripped after being read.
    readonly = (name[8] & 0x80) != 0;
    system = (name[9] & 0x80) != 0;
    archive = (name[10] & 0x80) != 0;
    stripcpmattributes(name);
}

void setcpmattributes(std::string& name, bool readonly, bool system, bool archive)
{
    name.resize(11, ' ');
    const bool flags[3] = {readonly, system, archive};
    for (int i = 0; i < 3; ++i)
        name[static_cast<size_t>(8 + i)] =
            static_cast<char>((static_cast<uint8_t>(name[static_cast<size_t>(8 + i)]) & 0x7F) | (flags[i] ? 0x80 : 0));
}

// Only the first 11 bytes lose bit 7; the name is not padded.
void stripcpmattributes(std::string& name)
{
    for (size_t i = 0; i < name.size() && i < 11; ++i)
        name[i] = static_cast<char>(static_cast<uint8_t>(name[i]) & 0x7F);
}

// "FOO     TXT" becomes "FOO     .TXT"; the blanks stay.
std::string cpmnametodotted(const std::string& name)
{
    std::string n = name;
    n.resize(11, ' ');
    return n.substr(0, 8) + "." + n.substr(8, 3);
}

// Padded to 12 so that both parts exist; the character at index 8 is dropped, whatever it is.
std::string dottedtocpmname(const std::string& dotted)
{
    std::string d = dotted;
    d.resize(12, ' ');
    return d.substr(0, 8) + d.substr(9, 3);
}

// Blanks are trimmed from each part: "FOO     TXT" gives "FOO.TXT", and a blank extension gives
// "FOO" with no dot.
std::string cpmnametotext(const std::string& name)
{
    std::string n = name;
    n.resize(11, ' ');
    std::string text = withouttrailingblanks(n.substr(0, 8));
    const std::string extension = withouttrailingblanks(n.substr(8, 3));
    if (!extension.empty())
        text += "." + extension;
    return text;
}

std::string dottedtotext(const std::string& dotted)
{
    return cpmnametotext(dottedtocpmname(dotted));
}

// The last dot splits name from extension, so "A.B.C" gives name "A.B" and extension "C"; each
// part is then fitted to 8 or 3 characters with blank fill.
std::string filenametocpmname(const std::string& filename)
{
    std::string name = filename;
    std::string extension;
    const size_t dot = filename.rfind('.');
    if (dot != std::string::npos) {
        name = filename.substr(0, dot);
        extension = filename.substr(dot + 1);
    }
    return fittedstring(name, 8, ' ', fit_left) + fittedstring(extension, 3, ' ', fit_left);
}

std::string filenametodotted(const std::string& filename)
{
    return cpmnametodotted(filenametocpmname(filename));
}
