#include "model/disks/dskimage.h"

#include "common/bytereader.h"
#include "common/utility.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

const std::array<const char*, 3> dskkindnames = {"Standard DSK", "Extended DSK", "Invalid"};
const std::array<uint16_t, 7> fdcsectorsizes = {128, 256, 512, 1024, 2048, 4096, 6144};
const std::array<const char*, 6> dskformatnames = {
    "Amstrad PCW/Spectrum +3 (single-sided)", "Amstrad CPC (system-formatted)",
    "Amstrad CPC (data-formatted)",           "Amstrad PCW/Spectrum +3 (double-sided)",
    "Amstrad PCW/Spectrum +3 (assumed)",      "Unknown",
};

namespace {

const char standardsignature[] = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
const char extendedsignature[] = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
const char tracksignature[] = "Track-Info\r\n";
constexpr size_t headersize = 256;
constexpr size_t tracktablesize = headersize - 0x34;  // 204 track sizes fit the header
constexpr int32_t maxtrackdata = 32768;
constexpr int32_t maxtrackblock = 256 + maxtrackdata;
constexpr int32_t maxsectorentries = (256 - 0x18) / 8;  // 29 fit the Track-Info block
constexpr int32_t recordsize = 128;
constexpr int32_t logicalextent = 16384;  // bytes one extent number stands for

uint8_t at(const std::string& s, size_t i)
{
    return i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
}

// Extents an entry's extent number counts beyond its own (the CP/M extent mask).
int32_t extentmask(int32_t blocksize, bool eightbit)
{
    const int64_t perentry = static_cast<int64_t>(eightbit ? 16 : 8) * blocksize;
    return perentry > logicalextent ? static_cast<int32_t>(perentry / logicalextent - 1) : 0;
}

}  // namespace

uint8_t sectorsizecode(int32_t size)
{
    for (uint8_t n = 0; n < fdcsectorsizes.size(); ++n)
        if (fdcsectorsizes[n] >= size)
            return n;
    return 6;
}

// ---- TDSKSector -------------------------------------------------------------

void TDSKSector::setdatastring(const std::string& bytes)
{
    data = bytes.substr(0, maxdsksectorsize);
}

void TDSKSector::setsize(int32_t newsize)
{
    newsize = std::clamp(newsize, 0, maxdsksectorsize);
    if (newsize == size())
        return;
    data.resize(static_cast<size_t>(newsize), static_cast<char>(track ? track->filler : 0));
}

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
    if (status1 != 0 || status2 != 0)
        changed = true;
    status1 = 0;
    status2 = 0;
}

void TDSKSector::fill(uint8_t value)
{
    if (data.empty() || getfillbyte() == value)
        return;
    std::fill(data.begin(), data.end(), static_cast<char>(value));
    changed = true;
}

// ---- TDSKTrack and TDSKSide -------------------------------------------------

void TDSKTrack::setsectorcount(uint8_t count)
{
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

void TDSKTrack::formattrack(const TDSKFormatSpecification& preset)
{
    filler = preset.filler;
    sectorsize = preset.sectorsize;
    gap = preset.gapformat;
    switch (preset.sidemode) {
    case 0: logicaltrack = tracknumber; break;
    case 1: logicaltrack = static_cast<uint16_t>(tracknumber * 2 + sidenumber); break;
    case 2: logicaltrack = static_cast<uint16_t>(preset.tracks * sidenumber + tracknumber); break;
    default:
        logicaltrack = static_cast<uint16_t>(sidenumber == 1 ? preset.tracks - tracknumber : tracknumber);
        break;
    }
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

TDSKDisk::TDSKDisk(TDSKImage* owner) : image(owner), specification(std::make_unique<TDSKSpecification>(this)) {}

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

TDSKTrack* TDSKDisk::gettrack(int32_t logical) const
{
    if (sides.empty() || logical < 0)
        return nullptr;
    const TDSKSide* side = getside(logical % getsidecount());
    return side ? side->gettrack(logical / getsidecount()) : nullptr;
}

bool TDSKDisk::isformatted() const
{
    const TDSKSide* side = getside(0);
    const TDSKTrack* track = side ? side->gettrack(0) : nullptr;
    return track && track->getsectorcount() > 0;
}

void TDSKDisk::formatdisk(const TDSKFormatSpecification& preset)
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

// ---- TDSKSpecification ------------------------------------------------------

uint8_t TDSKSpecification::readspecification()
{
    formattype = 5;
    if (!disk->isformatted())
        return formattype;
    const TDSKSector& first = *disk->getside(0)->gettrack(0)->sectors[0];
    uint8_t b[16];
    for (int i = 0; i < 16; ++i)
        b[i] = first.getbyte(i);
    const bool valid = b[0] < 4 && (b[1] & 3) < 3 && b[4] <= 2 && b[6] <= 4;
    if (valid) {
        formattype = b[0];
        sidedness = b[1] & 3;
        doubletrack = (b[1] & 0x80) != 0;
        tracks = b[2];
        sectorspertrack = b[3];
        sectorsizecode = b[4];
        sectorsize = static_cast<uint16_t>(128u << b[4]);
        reservedtracks = b[5];
        blocksize = 128 << b[6];
        directoryblocks = b[7];
        gaprw = b[8];
        gapformat = b[9];
        fiddlebyte = b[15];
    } else {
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

bool TDSKSpecification::writespecification()
{
    // Without reserved tracks the first sector is the first directory
    // sector (CPC data format): the specification would become a file entry.
    if (!disk->isformatted() || reservedtracks == 0)
        return false;
    TDSKSector& first = *disk->getside(0)->gettrack(0)->sectors[0];
    auto log2of = [](int32_t value) {
        int32_t n = 0;
        while (value > 1) {
            value >>= 1;
            ++n;
        }
        return n;
    };
    if (formattype <= 3)
        first.setbyte(0, formattype);
    first.setbyte(1, static_cast<uint8_t>(std::min<uint8_t>(sidedness, 2) | (doubletrack ? 0x80 : 0)));
    first.setbyte(2, tracks);
    first.setbyte(3, sectorspertrack);
    first.setbyte(4, static_cast<uint8_t>(log2of(sectorsize) - 7));
    first.setbyte(5, reservedtracks);
    first.setbyte(6, static_cast<uint8_t>(log2of(blocksize / 128)));
    first.setbyte(7, directoryblocks);
    first.setbyte(8, gaprw);
    first.setbyte(9, gapformat);
    for (int i = 10; i < 15; ++i)
        first.setbyte(i, 0);
    first.setbyte(15, fiddlebyte);
    first.changed = true;
    return true;
}

int32_t TDSKSpecification::getreservedsize() const
{
    int32_t sum = 0;
    for (int32_t n = 0; n < reservedtracks; ++n)
        if (const TDSKTrack* t = disk->gettrack(n))
            sum += t->gettotalsize();
    return sum;
}

bool TDSKSpecification::eightbitblocks() const
{
    if (blocksize <= 0)
        return true;
    const int64_t datasize = static_cast<int64_t>(disk->image->getimagesize()) - getreservedsize();
    return datasize / blocksize <= 256;
}

void TDSKSpecification::readdirectory()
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
    const bool eightbit = blockcount <= 256;
    const int32_t mask = extentmask(blocksize, eightbit);

    auto entryat = [&](int32_t e) { return directory.substr(static_cast<size_t>(e) * 32, 32); };
    auto isfileentry = [](std::string_view entry) {
        return static_cast<uint8_t>(entry[0]) < 16 && static_cast<uint8_t>(entry[12]) < 32;
    };
    // A formatted but never used first entry: a half-written directory sector.
    auto isskippedfirst = [&](int32_t e) {
        if (e != 0)
            return false;
        const std::string_view entry = entryat(0);
        const bool tailfree = std::all_of(entry.begin() + 16, entry.end(), [](char c) { return c == '\xE5'; });
        const bool headfree = std::all_of(entry.begin(), entry.begin() + 16, [](char c) { return c == '\xE5'; });
        return tailfree && !headfree;
    };
    auto namekey = [](std::string_view entry) {
        std::string name(entry.substr(1, 11));
        stripcpmattributes(name);
        return uppercase(name);
    };

    struct Textent {
        int32_t entry;
        int32_t number;
        std::string allocation;
        uint8_t bytecount;
        uint8_t records;
    };
    struct Trecord {
        std::string name;
        std::vector<Textent> extents;
    };
    std::vector<Trecord> records;
    std::map<std::string, size_t> byname;
    for (int32_t e = 0; e < entries; ++e) {
        const std::string_view entry = entryat(e);
        if (!isfileentry(entry) || isskippedfirst(e))
            continue;
        const std::string key = namekey(entry);
        if (!byname.count(key)) {
            byname[key] = records.size();
            records.push_back({});
        }
    }
    image.setentrystatuscount(entries, de_reserved);
    for (int32_t e = 0; e < entries; ++e) {
        const std::string_view entry = entryat(e);
        const uint8_t user = static_cast<uint8_t>(entry[0]);
        if (isfileentry(entry)) {
            if (isskippedfirst(e))
                continue;
            Trecord& record = records[byname[namekey(entry)]];
            image.setentrystatus(e, de_fileok);
            record.name = std::string(entry.substr(1, 11));
            // CP/M 3 layout: byte 13 the last record's byte count, byte 14 the
            // high part of the extent number.
            record.extents.push_back({e, static_cast<uint8_t>(entry[12]) + 32 * static_cast<uint8_t>(entry[14]),
                                      std::string(entry.substr(16, 16)), static_cast<uint8_t>(entry[13]),
                                      static_cast<uint8_t>(entry[15])});
        } else if (user == 0x20) {
            std::string name(entry.substr(1, 11));
            stripcpmattributes(name);
            image.label = name;
        } else if (user == 0xE5) {
            image.setentrystatus(e, de_free);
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
        uint8_t status = 1;
        if (!exact) {
            status = 2;
            for (const Textent& x : record.extents)
                image.setentrystatus(x.entry, de_filebroken);
        }
        std::string body;
        std::vector<int32_t> blocks;
        for (int32_t j = 0; j < n; ++j) {
            const Textent* x = byordinal[static_cast<size_t>(j)];
            if (!x) {
                status = 0;
                break;
            }
            std::vector<int32_t> numbers;
            if (eightbit) {
                for (char c : x->allocation)
                    numbers.push_back(static_cast<uint8_t>(c));
            } else {
                for (size_t i = 0; i < 16; i += 2)
                    numbers.push_back(at(x->allocation, i) | (at(x->allocation, i + 1) << 8));
            }
            blocks.insert(blocks.end(), numbers.begin(), numbers.end());
            const int64_t recordcount =
                static_cast<int64_t>(x->number & mask) * recordsize + std::min<int32_t>(x->records, 128);
            int64_t length = recordcount * recordsize;
            // The last record of the file holds only byte 13's count of bytes.
            if (j == n - 1 && x->bytecount != 0 && x->bytecount < recordsize && recordcount > 0)
                length -= recordsize - x->bytecount;
            if (length > budget) {
                status = 2;
                break;
            }
            std::string extent;
            for (int32_t number : numbers) {
                if (number < 1 || static_cast<int64_t>(extent.size()) >= length)
                    continue;
                std::string block;
                if (!image.readblockfrom(logical, number, block))
                    status = 2;
                extent += block;
            }
            extent.resize(static_cast<size_t>(length), '\0');
            budget -= length;
            body += extent;
        }
        image.addfile(std::make_unique<TDSKFile>(record.name, std::move(body), status, std::move(blocks)));
    }
}

// ---- TDSKFile ---------------------------------------------------------------

TDSKFile::TDSKFile(const std::string& name, std::string body_, uint8_t status_, std::vector<int32_t> blocks_)
    : Tcommondiskfile(std::move(body_), status_, std::move(blocks_), true), cpmname(name)
{
    cpmname.resize(11, ' ');
    getcpmattributes(cpmname, readonly, system, archive);
}

std::unique_ptr<TDSKFile> TDSKFile::createwithattributes(const std::string& name, std::string body, uint8_t status,
                                                         std::vector<int32_t> blocks, bool readonly, bool system,
                                                         bool archive)
{
    auto file = std::make_unique<TDSKFile>(name, std::move(body), status, std::move(blocks));
    file->readonly = readonly;
    file->system = system;
    file->archive = archive;
    return file;
}

uint8_t TDSKFile::getdirectoryentries(int32_t blocksize, bool eightbit, std::string& entries) const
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
    std::string out;
    for (int32_t e = 0; e < count; ++e) {
        std::string entry(32, '\0');
        entry.replace(1, 11, name);
        int64_t bytes = 0;
        for (int32_t j = 0; j < perentry; ++j) {
            const int64_t k = static_cast<int64_t>(e) * perentry + j;
            if (k >= getblockcount())
                break;
            const int32_t number = blocks[static_cast<size_t>(k)];
            const int64_t take = std::min<int64_t>(blocksize, remaining);
            bytes += take;
            remaining -= take;
            if (eightbit) {
                if (number < 0 || number > 255)
                    return dr_internalerror;
                entry[static_cast<size_t>(16 + j)] = static_cast<char>(number);
            } else {
                if (number < 0 || number > 65535)
                    return dr_internalerror;
                entry[static_cast<size_t>(16 + 2 * j)] = static_cast<char>(number & 0xFF);
                entry[static_cast<size_t>(17 + 2 * j)] = static_cast<char>(number >> 8);
            }
        }
        const int64_t records = (bytes + recordsize - 1) / recordsize;
        // Records beyond the first 128 of the entry go into its extent number.
        const int64_t extra = records > 0 ? (records - 1) / 128 : 0;
        const int64_t number = static_cast<int64_t>(e) * (mask + 1) + extra;
        if (number / 32 > 0x3F)
            return dr_badfilelength;
        entry[12] = static_cast<char>(number % 32);
        entry[14] = static_cast<char>(number / 32);
        entry[15] = static_cast<char>(records - extra * 128);
        if (e == count - 1)
            entry[13] = static_cast<char>(static_cast<int64_t>(body.size()) % recordsize);
        out += entry;
    }
    entries = std::move(out);
    return dr_ok;
}

int32_t TDSKFile::getdirectoryentrycount(bool eightbit) const
{
    const int32_t perentry = eightbit ? 16 : 8;
    return getblockcount() == 0 ? 1 : (getblockcount() + perentry - 1) / perentry;
}

// ---- TDSKFormatSpecification ------------------------------------------------

TDSKFormatSpecification::TDSKFormatSpecification(uint8_t type)
{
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

void TDSKFormatSpecification::buildsectorids()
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

uint8_t TDSKFormatSpecification::getsectorid(int32_t side, int32_t logicaltrack, int32_t position) const
{
    const int32_t n = static_cast<int32_t>(sectorids.size());
    if (n == 0)
        return 0;
    int32_t shift = 0;
    if (trackskew != 0 || (sideskew != 0 && sidemode != 0)) {
        int32_t track = logicaltrack;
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

uint8_t TDSKImage::loadfromstream(TMemoryStream& stream)
{
    label.clear();
    kind = 2;
    corrupt = false;
    disk->sides.clear();
    const size_t size = stream.size();
    // Too short for the Disk-Info block: a read error, as the container says.
    if (size < headersize)
        return dr_readerror;
    if (size > maxdiskimagesize)
        return dr_badimagesize;
    std::string header(headersize, '\0');
    stream.seek(0);
    if (stream.read(header.data(), headersize) != headersize)
        return dr_readerror;
    stream.seek(0);
    filesize = static_cast<int64_t>(size);
    if (header.compare(0, 8, "MV - CPC") == 0)
        kind = 0;
    else if (header.compare(0, 21, "EXTENDED CPC DSK File") == 0)
        kind = 1;
    else
        return dr_illegalsignature;  // not a DSK container: refused, not an empty disk
    const uint8_t result = readimage(stream);
    disk->specification->readspecification();
    return result;
}

uint8_t TDSKImage::readimage(TMemoryStream& stream)
{
    std::string file(stream.size(), '\0');
    stream.seek(0);
    if (stream.read(file.data(), file.size()) != file.size())
        return dr_readerror;
    filesize = static_cast<int64_t>(file.size());
    TByteReader reader(file);
    std::string header;
    if (!reader.bytes(headersize, header))
        return dr_readerror;
    uint8_t result = dr_ok;
    auto damaged = [&]() {
        corrupt = true;
        result = dr_corrupt;
    };

    if (header.compare(16, 19, "Disk Image (DU54)\r\n") == 0) {
        creator = "Disk Image (DU54)\r\n";
    } else {
        creator.clear();
        for (size_t i = 0x22; i < 0x30; ++i)
            if (at(header, i) >= 32 && at(header, i) <= 127)
                creator.push_back(header[i]);
    }
    const uint8_t tracks = at(header, 0x30);
    const uint8_t sides = at(header, 0x31);
    if (sides < 1 || sides > 2) {
        damaged();
        return result;
    }
    const size_t trackcount = static_cast<size_t>(tracks) * sides;
    if (trackcount > tracktablesize)
        damaged();  // the header cannot list more track blocks
    disk->setsidecount(sides);
    for (auto& side : disk->sides)
        side->settrackcount(tracks);

    for (size_t t = 0; t < tracks; ++t) {
        for (size_t s = 0; s < sides; ++s) {
            TDSKTrack& track = *disk->sides[s]->tracks[t];
            track.logicaltrack = static_cast<uint16_t>(sides * t + s);
            const size_t number = t * sides + s;
            // Extended track blocks are found through the header's table, which
            // cannot list more; standard blocks lie one after another, so
            // reading goes on past the table.
            if (kind == 1 && number >= tracktablesize)
                continue;
            int64_t blocksize = kind == 0 ? at(header, 0x32) | (at(header, 0x33) << 8)
                                          : 256 * static_cast<int64_t>(at(header, 0x34 + number));
            if (kind == 1 && blocksize == 0)
                continue;  // an absent track
            if (blocksize > static_cast<int64_t>(reader.left())) {
                damaged();
                blocksize = static_cast<int64_t>(reader.left());
            }
            TByteReader block;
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
            if (signature != tracksignature)
                return dr_badimagesize;
            uint8_t sizecode = 0, count = 0;
            if (!block.seek(0x10) || !block.u8(track.tracknumber) || !block.u8(track.sidenumber) ||
                !block.u8(track.datarate) || !block.u8(track.recordingmode) || !block.u8(sizecode) ||
                !block.u8(count) || !block.u8(track.gap) || !block.u8(track.filler)) {
                damaged();
                continue;
            }
            if (count > maxsectorentries) {
                damaged();  // the entries would run into the sector data
                count = maxsectorentries;
            }
            track.sectorsize = sizecode <= 6 ? fdcsectorsizes[sizecode] : 0;
            const size_t available = block.left();
            if (available < static_cast<size_t>(count) * 8) {
                damaged();
                count = static_cast<uint8_t>(available / 8);
            }
            track.setsectorcount(count);
            std::string_view area;
            if (block.size() > 0x100) {
                TByteReader rest(block);
                rest.seek(0x100);
                area = rest.rest();
            }
            int64_t offset = 0;
            int32_t largest = 0;
            for (uint8_t k = 0; k < count; ++k) {
                TDSKSector& sector = *track.sectors[k];
                sector.index = k;
                uint16_t datalength = 0;
                block.u8(sector.idtrack);
                block.u8(sector.idside);
                block.u8(sector.idsector);
                block.u8(sector.idsize);
                block.u8(sector.status1);
                block.u8(sector.status2);
                block.u16le(datalength);
                int64_t length = kind == 1 ? datalength
                                 : sector.idsize <= 6 ? fdcsectorsizes[sector.idsize]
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
                sector.data = take > 0 ? std::string(area.substr(static_cast<size_t>(offset), static_cast<size_t>(take)))
                                       : std::string();
                offset += length;
            }
        }
    }
    return result;
}

uint8_t TDSKImage::savetostream(TMemoryStream& stream, bool option, uint8_t newkind)
{
    if (newkind != 2)
        kind = newkind;
    if (corrupt)
        return dr_corrupt;
    if (kind > 1)
        return dr_unknownformat;  // nothing to write is not a successful save
    return writeimage(stream);
}

uint8_t TDSKImage::writeimage(TMemoryStream& stream)
{
    const TDSKSide* side0 = disk->getside(0);
    const int32_t tracks = side0 ? side0->gettrackcount() : 0;
    const int32_t sides = disk->getsidecount();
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

    std::string header(headersize, '\0');
    header.replace(0x22, std::min<size_t>(14, creator.size()), creator.substr(0, 14));
    header[0x30] = static_cast<char>(tracks);
    header[0x31] = static_cast<char>(sides);
    int32_t standardsize = 0;
    if (kind == 0) {
        header.replace(0, 34, standardsignature);
        for (const TDSKTrack* track : order)
            if (track && track->getsectorcount() > 0)
                standardsize = std::max(standardsize, track->gettotalsize() + 256);
        header[0x32] = static_cast<char>(standardsize & 0xFF);
        header[0x33] = static_cast<char>(standardsize >> 8);
    } else {
        header.replace(0, 34, extendedsignature);
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] && order[i]->getsectorcount() > 0)
                header[0x34 + i] = static_cast<char>((order[i]->gettotalsize() + 255) / 256 + 1);
    }
    std::string out = header;
    for (const TDSKTrack* track : order) {
        const bool hasdata = track && track->getsectorcount() > 0;
        // Standard blocks are found by position, so every track is written
        // there; an extended file lists an absent track with size 0.
        if (kind == 1 && !hasdata)
            continue;
        if (kind == 0 && standardsize == 0)
            continue;
        std::string block(static_cast<size_t>(maxtrackblock), '\0');
        block.replace(0, 12, tracksignature);
        if (track) {
            block[0x10] = static_cast<char>(track->tracknumber);
            block[0x11] = static_cast<char>(track->sidenumber);
            block[0x12] = static_cast<char>(track->datarate);
            block[0x13] = static_cast<char>(track->recordingmode);
            block[0x14] = static_cast<char>(sectorsizecode(track->sectorsize));
            block[0x15] = static_cast<char>(track->getsectorcount());
            block[0x16] = static_cast<char>(track->gap);
            block[0x17] = static_cast<char>(track->filler);
            size_t offset = 0x100;
            for (int32_t k = 0; k < track->getsectorcount(); ++k) {
                const TDSKSector& sector = *track->sectors[static_cast<size_t>(k)];
                const size_t entry = 0x18 + 8 * static_cast<size_t>(k);
                block[entry] = static_cast<char>(sector.idtrack);
                block[entry + 1] = static_cast<char>(sector.idside);
                block[entry + 2] = static_cast<char>(sector.idsector);
                block[entry + 3] = static_cast<char>(sector.idsize);
                block[entry + 4] = static_cast<char>(sector.status1);
                block[entry + 5] = static_cast<char>(sector.status2);
                if (kind == 1) {
                    block[entry + 6] = static_cast<char>(sector.size() & 0xFF);
                    block[entry + 7] = static_cast<char>(sector.size() >> 8);
                }
                block.replace(offset, sector.data.size(), sector.data);
                offset += sector.data.size();
            }
        }
        const size_t length = kind == 0 ? static_cast<size_t>(standardsize)
                                        : static_cast<size_t>(((track->gettotalsize() + 255) / 256 + 1) * 256);
        block.resize(length, '\0');
        out += block;
    }
    const size_t before = stream.position();
    stream.write(out);
    return stream.position() - before == out.size() ? dr_ok : dr_writeerror;
}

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

int32_t TDSKImage::getreservedsize(uint8_t kind_)
{
    switch (kind_) {
    case 0:
    case 1: return disk->specification->getreservedsize();
    case 2: return disk->specification->getreservedsize() + disk->specification->getdirectorysize();
    default: return 0;
    }
}

void TDSKImage::getreservedsections(Tdisksections& sections)
{
    sections = {{0, disk->specification->getreservedsize(), 0, 0}};
}

int32_t TDSKImage::getdirectorysize(int32_t& pieces, int32_t& piecesize)
{
    pieces = 1;
    piecesize = disk->specification->getdirectorysize();
    return piecesize;
}

void TDSKImage::getdirectorysections(Tdisksections& sections)
{
    const TDSKSpecification& diskspec = *disk->specification;
    const int32_t size = diskspec.getdirectorysize();
    sections = {{diskspec.getreservedsize(), size, 0, diskspec.blocksize > 0 ? size / diskspec.blocksize : 0}};
}

void TDSKImage::getdirectorydata(int32_t& pieces, int32_t& piecesize, std::string& data)
{
    const int64_t reserved = disk->specification->getreservedsize();
    const int64_t size = disk->specification->getdirectorysize();
    pieces = 1;
    piecesize = static_cast<int32_t>(size);
    data.clear();
    std::string logical;
    getimagedata(logical);
    if (static_cast<int64_t>(logical.size()) > reserved + size)
        data = logical.substr(static_cast<size_t>(reserved), static_cast<size_t>(size));
}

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
    if (!logicalorder(tracks) || getimagesize() <= 0 || static_cast<int64_t>(data.size()) != getimagesize())
        return;
    size_t offset = 0;
    for (TDSKTrack* track : tracks)
        for (TDSKSector* sector : datasectors(*track)) {
            const size_t n = sector->data.size();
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
    if (block < 1)
        return true;
    const int64_t blocksize = getblocksize();
    if (blocksize <= 0)
        return false;
    const int64_t reserved = getreservedsize(1);
    const int64_t start = reserved + static_cast<int64_t>(block) * blocksize;
    const int64_t end = start + blocksize;
    if (end <= static_cast<int64_t>(logical.size())) {
        data = logical.substr(static_cast<size_t>(start), static_cast<size_t>(blocksize));
        return true;
    }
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
    return blockoffset(getreservedsize(1), block, getblocksize());
}

void TDSKImage::getentryinfo(const std::string& directory, int32_t index, std::string& text, int32_t& number,
                             bool& valid)
{
    const TDSKSpecification& diskspec = *disk->specification;
    if (static_cast<int64_t>(directory.size()) != diskspec.getdirectorysize() || index < 0 || index >= diskspec.getmaxentries())
        return;
    const std::string_view entry = std::string_view(directory).substr(static_cast<size_t>(index) * 32, 32);
    valid = static_cast<uint8_t>(entry[0]) <= 15 && static_cast<uint8_t>(entry[12]) < 32;
    number = static_cast<uint8_t>(entry[12]) + 32 * static_cast<uint8_t>(entry[14]);
    std::string name(entry.substr(1, 11));
    stripcpmattributes(name);
    name = printableentrytext(name);
    text = trim(name.substr(0, 8));
    const std::string extension = name.substr(8, 3);
    if (extension != "   ")
        text += "." + trim(extension);
    text.push_back('\0');
    const bool eightbit = diskspec.eightbitblocks();
    if (eightbit) {
        for (size_t i = 16; i < 32; ++i)
            appendint32(text, static_cast<uint8_t>(entry[i]));
    } else {
        for (size_t i = 16; i < 32; i += 2)
            appendint32(text, static_cast<uint8_t>(entry[i]) | (static_cast<uint8_t>(entry[i + 1]) << 8));
    }
}

// ---- CP/M names -------------------------------------------------------------

void getcpmattributes(std::string& name, bool& readonly, bool& system, bool& archive)
{
    name.resize(11, ' ');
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

void stripcpmattributes(std::string& name)
{
    for (size_t i = 0; i < name.size() && i < 11; ++i)
        name[i] = static_cast<char>(static_cast<uint8_t>(name[i]) & 0x7F);
}

std::string cpmnametodotted(const std::string& name)
{
    std::string n = name;
    n.resize(11, ' ');
    return n.substr(0, 8) + "." + n.substr(8, 3);
}

std::string dottedtocpmname(const std::string& dotted)
{
    std::string d = dotted;
    d.resize(12, ' ');
    return d.substr(0, 8) + d.substr(9, 3);
}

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
