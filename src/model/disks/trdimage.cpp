/*
 * Loads a TRD image, copies its system sector from offset 2048 and accepts it only when the type
 * byte there names one of four geometries, zero-padding a short image to full size. readdirectory
 * then walks the catalogue in the first 2048 bytes, gathers each entry's sectors in logical order
 * into a TTRDFile and checks its body with checktrdfilebody; joinmultipartfiles and
 * filebeyondimage work on the files that leaves, so loading and readdirectory must come first.
 * TTRDFile keeps a 15-byte record beside its body and turns both back into padded bodies and
 * 16-byte catalogue entries for writing.
 */
#include "model/disks/trdimage.h"

#include "common/bytereader.h"
#include "common/utility.h"

#include <algorithm>
#include <map>
#include <set>

// Indexed by the type getdisktype returns: 0 for an unrecognised type byte, 1..4 for the
// geometries getsides and gettracks decode.
const std::array<const char*, 5> trddisktypenames = {
    "Unknown",
    "TR-DOS (double-sided, 80 tracks)",
    "TR-DOS (double-sided, 40 tracks)",
    "TR-DOS (single-sided, 80 tracks)",
    "TR-DOS (single-sided, 40 tracks)",
};

namespace {

constexpr int32_t sectorbytes = 256;
constexpr int32_t catalogbytes = 2048;      // 128 entries of 16 bytes
constexpr int32_t catalogentries = catalogbytes / int32_t(Ttrdosentry::size);
constexpr int32_t systemsectoroffset = 2048;
constexpr int32_t partbytes = 4096;          // one catalogue entry of a "#" file
// 4095, the highest block a one-byte track and a 0..15 sector can address.
constexpr int32_t maxfirstblock = 255 * 16 + 15;  // track 255, sector 15
constexpr uint8_t typeoffset = 0xE3;         // disk type byte in the system sector
constexpr uint8_t labeloffset = 0xF5;

// Rounded up: 256 bytes need 1 sector, 257 need 2, 0 need none.
int64_t sectorsfor(int64_t length)
{
    return (length + sectorbytes - 1) / sectorbytes;
}

}  // namespace

// ---- Ttrdosentry and Ttrdosrecord -----------------------------------------

bool Ttrdosentry::read(TByteReader& reader, size_t count)
{
    // sub takes exactly count bytes, so the caller's reader advances by the entry's size and no
    // further.
    if (count != hobetasize && count != sclsize && count != size)
        return false;
    TByteReader fields;
    if (!reader.sub(count, fields))
        return false;
    fields.bytes(namesize, name);
    fields.u8(type);
    fields.u16le(start);
    fields.u16le(length);
    // Reset first because the 13- and 14-byte forms do not carry all three of these fields.
    sectors = firstsector = firsttrack = 0;
    fields.u8(sectors);
    fields.u8(firstsector);
    fields.u8(firsttrack);
    return true;
}

bool Ttrdosentry::write(TByteWriter& writer, size_t count) const
{
    // The whole entry is built in a local buffer so a failing field leaves the caller's writer
    // untouched; only its first count bytes are passed on, 13 or 14 giving the Hobeta or SCL form.
    std::string bytes;
    TByteWriter out(bytes);
    if (!out.field(name, namesize) || !out.u8(type) || !out.u16le(start) || !out.u16le(length) ||
        !out.u8(sectors) || !out.u8(firstsector) || !out.u8(firsttrack) || count > size)
        return false;
    writer.bytes(std::string_view(bytes).substr(0, count));
    return true;
}

Ttrdosrecord Ttrdosentry::record() const
{
    Ttrdosrecord fields;
    fields.name = name;
    fields.type = type;
    fields.start = start;
    fields.length = length;
    return fields;
}

bool Ttrdosrecord::decode(std::string_view bytes)
{
    TByteReader reader(bytes);
    return bytes.size() == size && reader.bytes(Ttrdosentry::namesize, name) && reader.u8(type) &&
           reader.u16le(start) && reader.u16le(length) && reader.u16le(extra);
}

std::string Ttrdosrecord::encode() const
{
    std::string bytes;
    TByteWriter writer(bytes);
    if (!writer.field(name, Ttrdosentry::namesize) || !writer.u8(type) || !writer.u16le(start) ||
        !writer.u16le(length) || !writer.u16le(extra))
        return {};
    return bytes;
}

std::string Ttrdosrecord::shownname() const
{
    return withouttrailingblanks(name);
}

// ---- TTRDFile ---------------------------------------------------------------

TTRDFile::TTRDFile(std::string record, std::string body_, Tdiskfilestatus status_, std::vector<int32_t> blocks_)
    : Tcommondiskfile(std::move(body_), status_, std::move(blocks_), false), entryrecord(std::move(record))
{
    entryrecord.resize(Ttrdosrecord::size, '\0');
}

Ttrdosrecord TTRDFile::record() const
{
    Ttrdosrecord fields;
    fields.decode(entryrecord);  // always a whole record: the constructor sizes it
    return fields;
}

uint32_t TTRDFile::joinedlength() const
{
    const Ttrdosrecord fields = record();
    // Example: length 2000h with extra 1 gives 12000h, 73728 bytes.
    return fields.length | (uint32_t(fields.extra) << 16);
}

bool TTRDFile::ismultipart() const
{
    const Ttrdosrecord fields = record();
    // Catalogue parts carry their number in the low byte and a blank (20h) in the high byte, so
    // even part 0 has start 2000h; only appendfile writes start 0.
    return fields.type == '#' && fields.start == 0 && joinedlength() > partbytes;
}

bool TTRDFile::appendfile(const TTRDFile& other)
{
    // Copied first so that appending a file to itself does not read from a string that is growing.
    const std::string otherbody = other.body;  // other may be this file
    body += otherbody;
    appendblocks(other);
    const uint64_t length = body.size();
    if (length > UINT32_MAX)
        return false;  // a length the record cannot carry
    Ttrdosrecord fields = record();
    // Example: parts of 4096, 4096 and 1808 bytes give 10000 = 2710h, stored as length 2710h and
    // extra 0.
    fields.start = 0;
    fields.length = static_cast<uint16_t>(length & 0xFFFF);
    fields.extra = static_cast<uint16_t>(length >> 16);
    entryrecord = fields.encode();
    return true;
}

void TTRDFile::getdiskbody(bool pad, bool raw, std::string& out) const
{
    out = body;
    const Ttrdosrecord fields = record();
    // The trailer is four bytes: 80h, AAh and the word kept at offset 13.
    if (!raw && fields.hastrailer()) {
        TByteWriter writer(out);
        writer.u8(0x80);
        writer.u8(0xAA);
        writer.u16le(fields.extra);
    }
    // Example: a 300-byte program plus its 4-byte trailer is 304 bytes, padded with 208 zeros to
    // 512; an empty body is already a multiple of 256 and stays empty.
    if (pad && out.size() % sectorbytes != 0)
        out.append(sectorbytes - out.size() % sectorbytes, '\0');
}

Tdiskresult TTRDFile::getdirectoryentries(std::string& entries) const
{
    entries.clear();
    const int32_t count = getblockcount();
    const Ttrdosrecord fields = record();
    Ttrdosentry entry;
    entry.name = fields.name;
    entry.type = fields.type;
    entry.start = fields.start;
    entry.length = fields.length;
    // A catalogue entry holds the first sector (0..15) and track (0..255).
    auto place = [&entry](int32_t block) {
        // Example: block 17 becomes sector 1 of track 1, and 4095 sector 15 of track 255.
        if (block < 0 || block > maxfirstblock)
            return false;
        entry.firstsector = static_cast<uint8_t>(block % 16);
        entry.firsttrack = static_cast<uint8_t>(block / 16);
        return true;
    };
    std::string out;
    TByteWriter writer(out);
    if (ismultipart()) {
        // Each part covers 16 sectors (4096 bytes): 40 blocks give 3 parts.
        const int32_t parts = (count + 15) / 16;
        if (parts > 256)  // the part number is one byte
            return dr_badfilelength;
        uint32_t remaining = joinedlength();
        for (int32_t k = 0; k < parts; ++k) {
            entry.start = static_cast<uint16_t>(k | (' ' << 8));
            // A joined length of 10000 gives parts of 4096, 4096 and 1808 bytes holding 16, 16 and
            // 8 sectors, each part placed at block 16k of the file.
            entry.length = static_cast<uint16_t>(std::min<uint32_t>(remaining, partbytes));
            remaining -= entry.length;
            entry.sectors = static_cast<uint8_t>(std::min(count - 16 * k, 16));
            if (!place(blocks[static_cast<size_t>(16 * k)]) || !entry.write(writer))
                return dr_internalerror;
        }
        entries = std::move(out);
        return dr_ok;
    }
    // The sector count is one byte: a longer file would be catalogued with its
    // count taken modulo 256 and lose its tail, so it is refused.
    if (count > 255)
        return dr_badfilelength;
    entry.sectors = static_cast<uint8_t>(count);
    if ((count > 0 && !place(blocks[0])) || !entry.write(writer))
        return dr_internalerror;
    entries = std::move(out);
    return dr_ok;
}

int32_t TTRDFile::getdirectoryentrycount() const
{
    if (ismultipart())
        return static_cast<int32_t>((joinedlength() + partbytes - 1) / partbytes);
    return 1;
}

// ---- TTRDimage --------------------------------------------------------------

TTRDimage::TTRDimage() = default;

std::unique_ptr<TTRDimage> TTRDimage::createempty(int disktype)
{
    disktype = std::clamp(disktype, 1, 4);
    auto image = std::make_unique<TTRDimage>();
    image->setdisktype(disktype);
    // Type 1 gives 2 sides x 80 tracks x 16 sectors x 256 bytes = 655360 bytes.
    const int64_t size = int64_t(image->getsides()) * image->gettracks() * image->getsectors() * image->getsectorsize();
    std::array<uint8_t, 256> system{};
    system[0xE1] = 0;     // first free sector
    system[0xE2] = 1;     // first free track
    system[typeoffset] = trddisktypebyte(disktype);
    // All sectors but track 0's: for type 1, 655360 / 256 - 16 = 2544 (9F0h), stored low byte
    // first.
    const int64_t freesectors = size / std::max(image->getblocksize(), 1) - image->getsectors();
    system[0xE5] = uint8_t(freesectors & 0xFF);
    system[0xE6] = uint8_t((freesectors >> 8) & 0xFF);
    system[0xE7] = 0x10;  // TR-DOS identification
    std::fill(system.begin() + 0xEA, system.begin() + 0xF3, uint8_t(' '));
    const char label[] = "VORREKHA";
    std::copy_n(label, 8, system.begin() + labeloffset);
    image->systemsector = system;

    // The same 256 bytes also go into the image at offset 2048, where loadfromstream looks for
    // them.
    std::string bytes(size_t(std::max<int64_t>(size, 0)), '\0');
    if (bytes.size() >= size_t(systemsectoroffset + sectorbytes))
        std::copy(system.begin(), system.end(), bytes.begin() + systemsectoroffset);
    image->setimagedata(bytes);
    return image;
}

uint8_t TTRDimage::trddisktypebyte(int32_t disktype)
{
    return disktype >= 1 && disktype <= 4 ? static_cast<uint8_t>(21 + disktype) : 0;
}

int32_t TTRDimage::getdisktype() const
{
    const uint8_t type = systemsector[typeoffset];
    return type >= 22 && type <= 25 ? type - 21 : 0;
}

void TTRDimage::setdisktype(int32_t disktype)
{
    systemsector[typeoffset] = trddisktypebyte(disktype);
}

int32_t TTRDimage::getsides()
{
    switch (getdisktype()) {
    case 1:
    case 2: return 2;
    case 3:
    case 4: return 1;
    default: return 0;
    }
}

int32_t TTRDimage::gettracks()
{
    switch (getdisktype()) {
    case 1:
    case 3: return 80;
    case 2:
    case 4: return 40;
    default: return 0;
    }
}

Tdiskresult TTRDimage::loadfromstream(TMemoryStream& stream)
{
    label.clear();
    Tdiskresult result = readimagebytes(stream, imagedata);
    if (result == dr_ok) {
        // Checked in this order: under 2048 bytes the catalogue is incomplete, under 2304 the
        // system sector is.
        if (imagedata.size() < static_cast<size_t>(catalogbytes)) {
            result = dr_baddirectorysize;
        } else if (imagedata.size() < static_cast<size_t>(systemsectoroffset + sectorbytes)) {
            result = dr_badimagesize;
        } else {
            std::copy_n(imagedata.begin() + systemsectoroffset, sectorbytes, systemsector.begin());
            if (getdisktype() == 0) {
                result = dr_unknowndiskformat;
            } else {
                label = trim(std::string_view(reinterpret_cast<const char*>(&systemsector[labeloffset]), 8));
                // A recognised but short image is zero-padded to its geometry, 655360 bytes for
                // type 1 and 163840 for type 4, so every block below getmaxblocks lies inside
                // imagedata.
                const size_t full = static_cast<size_t>(getmaxblocks()) * getblocksize();
                if (imagedata.size() < full)
                    imagedata.resize(full, '\0');
            }
        }
    }
    // After any failure no image bytes remain and the system sector is zero, so getdisktype then
    // returns 0.
    if (result != dr_ok) {
        imagedata.clear();
        systemsector.fill(0);
    }
    return result;
}

Tdiskresult TTRDimage::savetostream(TMemoryStream& stream)
{
    return writeimagebytes(stream, imagedata);
}

bool TTRDimage::readblock(int32_t block, std::string& data)
{
    return readimageblock(imagedata, block, sectorbytes, data);
}

int32_t TTRDimage::getreservedsize(uint8_t kind)
{
    // One reserved track is 16 x 256 = 4096 bytes; kind 1 gives 4096 - 2048 = 2048, the track
    // without the catalogue.
    const int32_t reserved = getreservedtracks() * 16 * sectorbytes;
    switch (kind) {
    case 0:
    case 2: return reserved;
    case 1: return reserved - catalogbytes;
    default: return 0;
    }
}

void TTRDimage::getreservedsections(Tdisksections& sections)
{
    const int32_t reserved = getreservedsize(0);
    sections = {{0, reserved, 0, reserved / getblocksize()}};
}

int32_t TTRDimage::getdirectorysize(int32_t& pieces, int32_t& piecesize)
{
    pieces = 1;
    piecesize = 128 * 16;
    return pieces * piecesize;
}

void TTRDimage::getdirectorysections(Tdisksections& sections)
{
    sections = {{0, catalogbytes, 0, catalogbytes / sectorbytes}};
}

int32_t TTRDimage::getdirectoryblocks(int32_t& a, int32_t& b)
{
    int32_t piecesize = 0;
    getdirectorysize(a, piecesize);
    return catalogbytes / getblocksize();
}

void TTRDimage::getdirectorydata(int32_t& pieces, int32_t& piecesize, std::string& data)
{
    pieces = 1;
    piecesize = catalogbytes;
    data.clear();
    if (imagedata.size() >= static_cast<size_t>(catalogbytes))
        data = imagedata.substr(0, catalogbytes);
}

void TTRDimage::checktrdfilebody(std::string& record, std::string& body, int32_t length, Tdiskfilestatus& status,
                                 bool autostart, int32_t sectors)
{
    record.resize(Ttrdosrecord::size, '\0');
    Ttrdosrecord fields;
    fields.decode(record);
    length = std::max(length, 0);
    // With sectors -1 the count comes from the body: 600 bytes count as 3 sectors.
    const int64_t bodysectors = sectors >= 0 ? sectors : sectorsfor(static_cast<int64_t>(body.size()));
    TByteReader rest(body);
    // A body shorter than length leaves an empty reader, so an expected trailer then reads as
    // missing.
    if (!rest.skip(static_cast<size_t>(length)))
        rest = TByteReader();
    if (autostart) {
        uint8_t mark = 0, id = 0;
        uint16_t word = 0;
        if (rest.u8(mark) && rest.u8(id) && rest.u16le(word) && mark == 0x80 && id == 0xAA) {
            // The trailer must fit exactly: 300 data bytes plus 4 need 2 sectors, so a 2-sector
            // body has its word stored at offset 13, while a 3-sector one is marked with the wrong
            // count.
            if (bodysectors == sectorsfor(static_cast<int64_t>(length) + 4)) {
                fields.extra = word;
                record = fields.encode();
            } else if (status == dfs_intact) {
                status = dfs_sectorcount;
            }
        } else {
            status = dfs_notrailer;
        }
    } else if (bodysectors != sectorsfor(length) && !(length == 0 && bodysectors == 1) && status == dfs_intact) {
        // An empty file may be given one sector (a Hobeta file always has
        // one), so one sector is its size too.
        status = dfs_sectorcount;
    }
    // Only an intact body is cut to its length, dropping the trailer and sector padding; a body
    // shorter than its length is marked damaged instead.
    if (status == dfs_intact) {
        if (body.size() < static_cast<size_t>(length))
            status = dfs_damaged;
        else
            body.resize(static_cast<size_t>(length));
    }
}

void TTRDimage::readdirectory()
{
    entrystatus.clear();
    if (imagedata.size() < static_cast<size_t>(catalogbytes))
        return;
    setentrystatuscount(catalogentries, de_free);
    TByteReader catalogue(std::string_view(imagedata).substr(0, catalogbytes));
    for (int32_t k = 0; k < catalogentries; ++k) {
        Ttrdosentry entry;
        // The walk ends at the first entry whose name starts with byte 0; deleted entries,
        // starting with byte 1, are still read and listed.
        if (!entry.read(catalogue) || entry.isend())
            break;
        Tdiskfilestatus status = dfs_intact;
        std::string body;
        std::vector<int32_t> blocks;
        // Sectors are numbered 16 per logical track: track 1, sector 14 gives 30, and the file
        // takes consecutive numbers from there.
        const int32_t first = entry.firsttrack * 16 + entry.firstsector;
        for (int32_t i = 0; i < entry.sectors; ++i) {
            std::string sector;
            if (!readblock(first + i, sector)) {
                // An unreadable sector is kept as 256 zeros so later sectors stay at their
                // offsets, and the file is marked damaged.
                sector.assign(sectorbytes, '\0');
                status = dfs_damaged;
            }
            body += sector;
            blocks.push_back(first + i);
        }
        const Ttrdosrecord fields = entry.record();
        std::string record = fields.encode();
        // A "B" file is checked against its start field (program and variables); "B" and "D" files
        // must end in the trailer.
        checktrdfilebody(record, body, fields.datalength(), status, fields.hastrailer());
        setentrystatus(k, status == dfs_intact ? de_fileok : de_filebroken);
        addfile(std::make_unique<TTRDFile>(record, std::move(body), status, std::move(blocks)));
    }
}

bool TTRDimage::filebeyondimage(size_t heldbytes, int32_t& firstblock) const
{
    // Only whole sectors count: 1000 bytes hold sectors 0..2, so a file using sector 3 or a
    // negative one is reported by its first block.
    const int64_t held = int64_t(heldbytes / sectorbytes);
    for (int32_t k = 0; k < getcount(); ++k) {
        const auto* trd = dynamic_cast<const TTRDFile*>(getfile(k));
        if (!trd || trd->record().isdeleted())
            continue;
        for (int32_t i = 0; i < trd->getblockcount(); ++i)
            if (trd->getblock(i) < 0 || trd->getblock(i) >= held) {
                firstblock = trd->getblock(0);
                return true;
            }
    }
    return false;
}

void TTRDimage::joinmultipartfiles()
{
    // Parts grouped by name without regard to case, each keyed by its number.
    std::map<std::string, std::vector<TTRDFile*>> groups;
    // Groups are kept in the order their first part appears, since the map sorts by key.
    std::vector<std::string> order;
    for (auto& file : files) {
        auto* trd = dynamic_cast<TTRDFile*>(file.get());
        if (!trd || trd->filetype() != '#')
            continue;
        const std::string key = uppercase(trd->record().name);
        if (!groups.count(key))
            order.push_back(key);
        groups[key].push_back(trd);
    }
    std::set<const Tcommondiskfile*> joinedparts;
    for (const std::string& key : order) {
        std::vector<TTRDFile*>& parts = groups[key];
        // A single part needs no join, and a one-byte part number cannot tell more than 256 apart.
        if (parts.size() < 2 || parts.size() > 256)
            continue;
        std::vector<TTRDFile*> bynumber(parts.size(), nullptr);
        bool complete = true;
        for (TTRDFile* part : parts) {
            const size_t number = part->record().start & 0xFF;  // byte 9: the part number
            // With n parts, every number must be below n and none repeated, so the numbers are
            // exactly 0..n-1: parts 0 and 2 alone fail because 2 is not below 2.
            if (number >= bynumber.size() || bynumber[number]) {
                complete = false;
                break;
            }
            bynumber[number] = part;
        }
        if (!complete)
            continue;
        // Starts from part 0's record with no body; appendfile then sets start 0 and the total
        // length, so ismultipart holds once it exceeds 4096 bytes.
        auto joined = std::make_unique<TTRDFile>(bynumber[0]->entryrecord, std::string(), dfs_intact, std::vector<int32_t>());
        for (TTRDFile* part : bynumber) {
            joined->appendfile(*part);
            // A damaged part makes the joined file damaged, not intact.
            if (part->status != dfs_intact)
                joined->status = dfs_damaged;
            joinedparts.insert(part);
        }
        addfile(std::move(joined));
    }
    // Removed from the highest index down so each deletion leaves the indices still to visit in
    // place.
    for (int32_t i = getcount() - 1; i >= 0; --i)
        if (joinedparts.count(getfile(i)))
            deletefile(i, false);
}

void TTRDimage::getentryinfo(const std::string& directory, int32_t index, std::string& text, int32_t& number,
                             bool& valid)
{
    // A directory that is not exactly 2048 bytes or an index outside 0..127 leaves text, number
    // and valid unchanged.
    if (directory.size() != static_cast<size_t>(catalogbytes) || index < 0 || index >= catalogentries)
        return;
    TByteReader reader(directory);
    Ttrdosentry entry;
    if (!reader.skip(static_cast<size_t>(index) * Ttrdosentry::size) || !entry.read(reader))
        return;
    valid = !entry.record().isdeleted();
    number = entry.type == '#' ? entry.start & 0xFF : 0;
    text = printableentrytext(entry.name + " (" + static_cast<char>(entry.type) + ")");
    // A NUL separates the text from the sector numbers that follow, one int32 each: 3 sectors from
    // track 1, sector 14 append 30, 31 and 32.
    text.push_back('\0');
    const int32_t first = entry.firsttrack * 16 + entry.firstsector;
    for (int32_t i = 0; i < entry.sectors; ++i)
        appendint32(text, first + i);
}
