#include "model/disks/trdimage.h"

#include "common/bytereader.h"
#include "common/utility.h"

#include <algorithm>
#include <map>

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
constexpr int32_t systemsectoroffset = 2048;
constexpr int32_t partbytes = 4096;          // one catalogue entry of a "#" file
constexpr uint8_t typeoffset = 0xE3;         // disk type byte in the system sector
constexpr uint8_t labeloffset = 0xF5;

int64_t sectorsfor(int64_t length)
{
    return (length + sectorbytes - 1) / sectorbytes;
}

uint8_t byteat(const std::string& text, size_t i)
{
    return i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

}  // namespace

// ---- TTRDFile ---------------------------------------------------------------

TTRDFile::TTRDFile(std::string record, std::string body_, uint8_t status_, std::vector<int32_t> blocks_)
    : Tcommondiskfile(std::move(body_), status_, std::move(blocks_), false), entryrecord(std::move(record))
{
    entryrecord.resize(15, '\0');
}

uint32_t TTRDFile::joinedlength() const
{
    return byteat(entryrecord, 11) | (byteat(entryrecord, 12) << 8) | (byteat(entryrecord, 13) << 16) |
           (static_cast<uint32_t>(byteat(entryrecord, 14)) << 24);
}

bool TTRDFile::ismultipart() const
{
    return filetype() == '#' && entryrecord[9] == 0 && entryrecord[10] == 0 && joinedlength() > partbytes;
}

bool TTRDFile::appendfile(const TTRDFile& other)
{
    const std::string otherbody = other.body;  // other may be this file
    body += otherbody;
    appendblocks(other);
    const uint32_t length = static_cast<uint32_t>(body.size());
    entryrecord[9] = 0;
    entryrecord[10] = 0;
    entryrecord[11] = static_cast<char>(length & 0xFF);
    entryrecord[12] = static_cast<char>((length >> 8) & 0xFF);
    entryrecord[13] = static_cast<char>((length >> 16) & 0xFF);
    entryrecord[14] = static_cast<char>((length >> 24) & 0xFF);
    return true;
}

void TTRDFile::getdiskbody(bool pad, bool raw, std::string& out) const
{
    out = body;
    if (!raw && (filetype() == 'B' || filetype() == 'D')) {
        out.push_back(static_cast<char>(0x80));
        out.push_back(static_cast<char>(0xAA));
        out.push_back(entryrecord[13]);
        out.push_back(entryrecord[14]);
    }
    if (out.empty())
        out.push_back('\0');
    if (pad && out.size() % sectorbytes != 0)
        out.append(sectorbytes - out.size() % sectorbytes, '\0');
}

uint8_t TTRDFile::getdirectoryentries(std::string& entries) const
{
    entries.clear();
    const int32_t count = getblockcount();
    auto place = [&](std::string& entry, int32_t block) -> bool {
        // A catalogue entry holds the first sector (0..15) and track (0..255).
        if (block < 0 || block > 255 * 16 + 15)
            return false;
        entry[14] = static_cast<char>(block % 16);
        entry[15] = static_cast<char>(block / 16);
        return true;
    };
    if (ismultipart()) {
        const int32_t parts = (count + 15) / 16;
        if (parts > 256)  // the part number is one byte
            return dr_badfilelength;
        uint32_t remaining = joinedlength();
        std::string out;
        for (int32_t k = 0; k < parts; ++k) {
            std::string entry = entryrecord.substr(0, 13) + std::string(3, '\0');
            entry[9] = static_cast<char>(k);
            entry[10] = ' ';
            const uint32_t length = std::min<uint32_t>(remaining, partbytes);
            remaining -= length;
            entry[11] = static_cast<char>(length & 0xFF);
            entry[12] = static_cast<char>(length >> 8);
            entry[13] = static_cast<char>(std::min(count - 16 * k, 16));
            if (!place(entry, blocks[static_cast<size_t>(16 * k)]))
                return dr_internalerror;
            out += entry;
        }
        entries = std::move(out);
        return dr_ok;
    }
    // The sector count is one byte: a longer file would be catalogued with its
    // count taken modulo 256 and lose its tail, so it is refused.
    if (count > 255)
        return dr_badfilelength;
    std::string entry = entryrecord.substr(0, 13) + std::string(3, '\0');
    entry[13] = static_cast<char>(count);
    if (count > 0 && !place(entry, blocks[0]))
        return dr_internalerror;
    entries = std::move(entry);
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

uint8_t TTRDimage::loadfromstream(TMemoryStream& stream)
{
    label.clear();
    uint8_t result = readimagebytes(stream, imagedata);
    if (result == dr_ok) {
        if (imagedata.size() < static_cast<size_t>(catalogbytes)) {
            result = dr_baddirectorysize;
        } else if (imagedata.size() < static_cast<size_t>(systemsectoroffset + sectorbytes)) {
            result = dr_badimagesize;
        } else {
            std::copy_n(imagedata.begin() + systemsectoroffset, sectorbytes, systemsector.begin());
            if (getdisktype() == 0) {
                result = dr_nospecification;
            } else {
                label = trim(std::string_view(reinterpret_cast<const char*>(&systemsector[labeloffset]), 8));
                const size_t full = static_cast<size_t>(getmaxblocks()) * getblocksize();
                if (imagedata.size() < full)
                    imagedata.resize(full, '\0');
            }
        }
    }
    if (result != dr_ok) {
        imagedata.clear();
        systemsector.fill(0);
    }
    return result;
}

uint8_t TTRDimage::savetostream(TMemoryStream& stream)
{
    return writeimagebytes(stream, imagedata);
}

bool TTRDimage::readblock(int32_t block, std::string& data)
{
    data.clear();
    const int64_t count = static_cast<int64_t>(imagedata.size()) / sectorbytes;
    if (block < 0 || block > count - 1)
        return false;
    data = imagedata.substr(static_cast<size_t>(block) * sectorbytes, sectorbytes);
    return true;
}

int32_t TTRDimage::getreservedsize(uint8_t kind)
{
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

void TTRDimage::checktrdfilebody(std::string& record, std::string& body, int32_t length, uint8_t& status,
                                 bool autostart)
{
    record.resize(15, '\0');
    length = std::max(length, 0);
    const std::string_view rest =
        body.size() > static_cast<size_t>(length) ? std::string_view(body).substr(static_cast<size_t>(length))
                                                  : std::string_view();
    const int64_t bodysectors = sectorsfor(static_cast<int64_t>(body.size()));
    if (autostart) {
        if (rest.size() >= 4 && static_cast<uint8_t>(rest[0]) == 0x80 && static_cast<uint8_t>(rest[1]) == 0xAA) {
            if (bodysectors == sectorsfor(static_cast<int64_t>(length) + 4)) {
                record[13] = rest[2];
                record[14] = rest[3];
            } else if (status == 1) {
                status = 4;
            }
        } else {
            status = 3;
        }
    } else if (bodysectors != sectorsfor(length) && status == 1) {
        status = 4;
    }
    if (status == 1) {
        if (body.size() < static_cast<size_t>(length))
            status = 2;
        else
            body.resize(static_cast<size_t>(length));
    }
}

void TTRDimage::readdirectory()
{
    entrystatus.clear();
    if (imagedata.size() < static_cast<size_t>(catalogbytes))
        return;
    setentrystatuscount(128, de_free);
    for (int32_t k = 0; k < 128; ++k) {
        TByteReader entry(std::string_view(imagedata).substr(static_cast<size_t>(k) * 16, 16));
        std::string record;
        uint8_t sectorcount = 0, firstsector = 0, firsttrack = 0;
        if (!entry.bytes(13, record) || !entry.u8(sectorcount) || !entry.u8(firstsector) || !entry.u8(firsttrack))
            break;
        if (record[0] == 0)
            break;
        uint8_t status = 1;
        std::string body;
        std::vector<int32_t> blocks;
        const int32_t first = firsttrack * 16 + firstsector;
        for (int32_t i = 0; i < sectorcount; ++i) {
            std::string sector;
            if (!readblock(first + i, sector)) {
                sector.assign(sectorbytes, '\0');
                status = 2;
            }
            body += sector;
            blocks.push_back(first + i);
        }
        record.append(2, '\0');
        const char type = record[8];
        const uint16_t start = static_cast<uint16_t>(byteat(record, 9) | (byteat(record, 10) << 8));
        const uint16_t length = static_cast<uint16_t>(byteat(record, 11) | (byteat(record, 12) << 8));
        checktrdfilebody(record, body, type == 'B' ? start : length, status, type == 'B' || type == 'D');
        setentrystatus(k, status == 1 ? de_fileok : de_filebroken);
        addfile(std::make_unique<TTRDFile>(record, std::move(body), status, std::move(blocks)));
    }
}

void TTRDimage::joinmultipartfiles()
{
    // Parts grouped by name without regard to case, each keyed by its number.
    std::map<std::string, std::vector<TTRDFile*>> groups;
    std::vector<std::string> order;
    for (auto& file : files) {
        auto* trd = dynamic_cast<TTRDFile*>(file.get());
        if (!trd || trd->filetype() != '#')
            continue;
        const std::string key = uppercase(std::string_view(trd->entryrecord).substr(0, 8));
        if (!groups.count(key))
            order.push_back(key);
        groups[key].push_back(trd);
    }
    for (const std::string& key : order) {
        std::vector<TTRDFile*>& parts = groups[key];
        if (parts.size() < 2 || parts.size() > 256)
            continue;
        std::vector<TTRDFile*> bynumber(parts.size(), nullptr);
        bool complete = true;
        for (TTRDFile* part : parts) {
            const size_t number = static_cast<uint8_t>(part->entryrecord[9]);
            if (number >= bynumber.size() || bynumber[number]) {
                complete = false;
                break;
            }
            bynumber[number] = part;
        }
        if (!complete)
            continue;
        auto joined = std::make_unique<TTRDFile>(bynumber[0]->entryrecord, std::string(), 1, std::vector<int32_t>());
        for (TTRDFile* part : bynumber) {
            joined->appendfile(*part);
            // A damaged part makes the joined file damaged, not intact.
            if (part->status != 1)
                joined->status = 2;
        }
        for (TTRDFile* part : bynumber)
            part->entryrecord[0] = 0;
        addfile(std::move(joined));
    }
    for (int32_t i = getcount() - 1; i >= 0; --i) {
        auto* trd = dynamic_cast<TTRDFile*>(getfile(i));
        if (trd && trd->entryrecord[0] == 0)
            deletefile(i, false);
    }
}

void TTRDimage::getentryinfo(const std::string& directory, int32_t index, std::string& text, int32_t& number,
                             bool& valid)
{
    if (directory.size() != static_cast<size_t>(catalogbytes) || index < 0 || index > 127)
        return;
    const std::string_view entry = std::string_view(directory).substr(static_cast<size_t>(index) * 16, 16);
    valid = static_cast<uint8_t>(entry[0]) != 1;
    number = entry[8] == '#' ? static_cast<uint8_t>(entry[9]) : 0;
    text = printableentrytext(std::string(entry.substr(0, 8)) + " (" + entry[8] + ")");
    text.push_back('\0');
    const int32_t first = static_cast<uint8_t>(entry[15]) * 16 + static_cast<uint8_t>(entry[14]);
    for (int32_t i = 0; i < static_cast<uint8_t>(entry[13]); ++i)
        appendint32(text, first + i);
}
