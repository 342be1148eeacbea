#include "model/disks/mgtimage.h"

#include "common/binaryarray.h"
#include "common/utility.h"

#include <algorithm>

const std::array<const char*, 3> mgtformatnames = {"Unknown", "MGT (double-sided, 80 tracks)",
                                                   "DSK/IMG (double-sided, 80 tracks)"};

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
constexpr int32_t logicalsectors = 2 * tracksperside * sectorspertrack;  // 1600
constexpr int32_t imagebytes = logicalsectors * sectorbytes;           // 819200
constexpr int32_t directorybytes = 4 * sectorspertrack * sectorbytes;  // 20480
constexpr int32_t firstfilesector = 40;
constexpr int32_t maxchainsteps = 1607;
constexpr uint8_t subdirectorytype = 12;
// Every sector of the disk read a few times over: far beyond any real disk,
// small enough that forged chains cannot make reading slow or huge.
constexpr int64_t chainbudgetperimage = int64_t(logicalsectors) * 16;

uint8_t at(const std::string& s, size_t i)
{
    return i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
}

uint32_t word(const std::string& entry, size_t i)
{
    return at(entry, i) | (at(entry, i + 1) << 8);
}

// Entry bytes 211..219, the Spectrum file header; bytes an entry lacks read as 0.
std::string headerofentry(const std::string& entry)
{
    std::string header;
    for (size_t i = 211; i < 220; ++i)
        header.push_back(static_cast<char>(at(entry, i)));
    return header;
}

// The 59-byte record of a 256-byte directory entry.
std::string recordofentry(const std::string& entry)
{
    std::string record = entry.substr(1, 10);
    record.push_back(static_cast<char>(at(entry, 0) & 0x1F));
    record.push_back(static_cast<char>((at(entry, 0) >> 6) & 1));
    record.push_back(static_cast<char>((at(entry, 0) >> 7) & 1));
    record += entry.substr(210, 46);
    record.resize(59, '\0');
    return record;
}

struct Tchain {
    std::string body;
    std::vector<int32_t> visited;
    uint8_t status = 1;
    bool toolong = false;
    bool faulty = false;  // any step that could not be followed
};

// Follows the chain of one directory entry.
Tchain followchain(TMGTimage& image, const std::string& entry, bool budgeted)
{
    Tchain chain;
    const uint8_t type = at(entry, 0) & 0x1F;
    const int64_t count = type == subdirectorytype ? (at(entry, 213) * 256 + sectorbytes - 1) / sectorbytes
                                                   : at(entry, 11) * 256 + at(entry, 12);
    uint8_t trackbyte = at(entry, 13);
    uint8_t sector = at(entry, 14);
    std::set<int32_t> seen;
    for (int64_t step = 1; step <= count; ++step) {
        if (budgeted && image.chainbudget-- <= 0) {
            chain.toolong = true;
            break;
        }
        const int32_t index = image.findsector(trackbyte, sector);
        std::string data;
        bool ended = false;
        if (trackbyte < 4 || index < 0 || seen.count(index)) {
            data.assign(sectorbytes, '\0');
            chain.status = 2;
            chain.faulty = true;
        } else {
            seen.insert(index);
            chain.visited.push_back(index);
            image.readsector(index, data);
            if (static_cast<int32_t>(data.size()) == sectorbytes) {
                const uint8_t nexttrack = static_cast<uint8_t>(data[510]);
                const uint8_t nextsector = static_cast<uint8_t>(data[511]);
                if (type == subdirectorytype) {
                    if (nexttrack == 255 && nextsector == 255) {
                        ended = true;
                    } else {
                        // Subdirectory sectors run on in logical order.
                        const int32_t next = image.logicaltoimagesector(image.imagetologicalsector(index) + 1);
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
                chain.status = 2;
                chain.faulty = true;
            }
        }
        chain.body.append(data, 0, type == subdirectorytype ? sectorbytes : 510);
        if (step >= maxchainsteps) {
            chain.toolong = true;
            break;
        }
        if (ended)
            break;
    }
    if (chain.toolong) {
        chain.status = 0;
        chain.body.clear();
    }
    return chain;
}

}  // namespace

bool findmgtfiletype(std::string_view name, uint8_t& type)
{
    for (size_t i = 0; i < mgtfiletypenames.size(); ++i)
        if (sametext(name, mgtfiletypenames[i])) {
            type = static_cast<uint8_t>(i);
            return true;
        }
    return false;
}

std::string splitdirectorypath(std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    std::string result = path.substr(0, slash);
    path = path.substr(slash + 1);
    return result;
}

void checkmgtfilebody(const std::string& record, std::string& body, const std::string& entry, bool& toolong,
                      uint8_t& status)
{
    toolong = false;
    const uint8_t type = at(record, 10);
    // Files of a fixed length: whole 510-byte sector pieces, cut to the length.
    auto whole = [&](int64_t length, int64_t piece) {
        if (static_cast<int64_t>(body.size()) == (length + piece - 1) / piece * piece)
            body.resize(static_cast<size_t>(length));
        else
            status = 2;
    };
    // Files that begin with a 9-byte header and carry their length.
    auto headed = [&](int64_t length) {
        body.erase(0, 9);
        if (length > static_cast<int64_t>(body.size()))
            status = 2;
        else
            body.resize(static_cast<size_t>(length));
    };
    switch (type) {
    case 0: status = 0; break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
        if (body.size() > 9 + 65535) {
            status = 0;
            toolong = true;
        } else if (body.size() < 9 || body.compare(0, 9, headerofentry(entry)) != 0) {
            status = 5;
        } else {
            headed(word(entry, 212));
        }
        break;
    case 5: whole(49152, 510); break;
    case 9: whole(131073, 510); break;
    case 10: whole(static_cast<int64_t>(at(entry, 210)) * 65536 + word(entry, 212), 510); break;
    case 11: whole(510, 510); break;
    case 12: whole(static_cast<int64_t>(at(entry, 213)) * 256, 512); break;
    case 13: whole(word(entry, 212), 510); break;
    case 6:
    case 8: break;
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
        if (body.size() < 9)
            status = 5;
        else
            headed(static_cast<int64_t>(at(entry, 239)) * 16384 + word(entry, 240));
        break;
    default:
        status = 0;
        toolong = true;
        break;
    }
}

void readmgtdirectory(const std::string& path, TMGTimage& image, Tcommondiskdirectory& directory, int32_t depth)
{
    directory.entrystatus.clear();
    int32_t pieces = 0, piecesize = 0;
    std::string data;
    directory.getdirectorydata(pieces, piecesize, data);
    const int32_t entries = std::min<int32_t>(directory.getmaxentries(), static_cast<int32_t>(data.size() / 256));
    directory.setentrystatuscount(directory.getmaxentries(), de_free);
    for (int32_t e = 0; e < entries; ++e) {
        const std::string entry = data.substr(static_cast<size_t>(e) * 256, 256);
        const uint8_t type = at(entry, 0) & 0x1F;
        const int32_t count = type == subdirectorytype ? (at(entry, 213) * 256 + sectorbytes - 1) / sectorbytes
                                                       : at(entry, 11) * 256 + at(entry, 12);
        if (count == 0 || at(entry, 13) == 0 || at(entry, 14) == 0)
            continue;
        Tchain chain = followchain(image, entry, true);
        const std::string record = recordofentry(entry);
        bool toolong = chain.toolong;
        if (!toolong) {
            bool typetoolong = false;
            checkmgtfilebody(record, chain.body, entry, typetoolong, chain.status);
            toolong = typetoolong;
        }
        directory.setentrystatus(e, toolong ? de_reserved : chain.status == 1 ? de_fileok : de_filebroken);
        if (chain.status == 0)
            continue;
        if (type == subdirectorytype) {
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

TMGTFile::TMGTFile(std::string path_, std::vector<int32_t> blocks_, uint8_t status_, std::string body_,
                   std::string record)
    : Tcommondiskfile(std::move(body_), status_, std::move(blocks_), false), mgtrecord(std::move(record)),
      path(std::move(path_))
{
    mgtrecord.resize(59, '\0');
}

std::string TMGTFile::getfullname() const
{
    const std::string name = withouttrailingblanks(std::string_view(mgtrecord).substr(0, 10));
    return path.empty() ? name : path + "/" + name;
}

namespace {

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

void TMGTFile::getdirectoryentry(TMGTimage& image, std::string& entry)
{
    entry.assign(256, '\0');
    entry[0] = static_cast<char>((mgtrecord[10] & 0x1F) | (mgtrecord[11] ? 0x40 : 0) | (mgtrecord[12] ? 0x80 : 0));
    entry.replace(1, 10, mgtrecord.substr(0, 10));
    const int64_t count = std::min<int64_t>(countblocks(*this, 0), 65535);
    entry[11] = static_cast<char>(count / 256);
    entry[12] = static_cast<char>(count % 256);
    if (!blocks.empty()) {
        uint8_t trackbyte = 0, sector = 0;
        image.getsectoraddress(blocks[0], trackbyte, sector);
        entry[13] = static_cast<char>(trackbyte);
        entry[14] = static_cast<char>(sector);
        TBinaryArray map(firstfilesector, logicalsectors - 1);
        image.markusedsectors(*this, map);
        entry.replace(15, 195, map.bytes().substr(0, 195));
    }
    entry.replace(210, 46, mgtrecord.substr(13, 46));
}

TMGTsubdirectory::TMGTsubdirectory(std::string path_, std::vector<int32_t> blocks_, uint8_t status_,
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
    return owner ? static_cast<int32_t>(owner->body.size() / 256) : 0;
}

int32_t TMGTdirectory::getdirectoryblocks(int32_t& a, int32_t& b)
{
    a = 1;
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

uint8_t TMGTimage::loadfromstream(TMemoryStream& stream)
{
    label.clear();
    uint8_t result = readimagebytes(stream, imagedata);
    if (result == dr_ok && imagedata.size() < static_cast<size_t>(imagebytes))
        result = dr_badimagesize;
    if (result != dr_ok)
        imagedata.clear();
    return result;
}

uint8_t TMGTimage::savetostream(TMemoryStream& stream)
{
    return writeimagebytes(stream, imagedata);
}

int32_t TMGTimage::logicaltoimagesector(int32_t logical) const
{
    if (logical < 0 || logical >= logicalsectors)
        return -1;
    if (layout != 1)
        return logical;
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
    trackbyte = static_cast<uint8_t>(track | (side << 7));
    sector = static_cast<uint8_t>(logical % sectorspertrack + 1);
    return true;
}

int32_t TMGTimage::getsectorindex(int32_t side, int32_t track, int32_t sector) const
{
    if (side < 0 || side > 1 || track < 0 || track >= tracksperside || sector < 1 || sector > sectorspertrack)
        return -1;
    return logicaltoimagesector(side * 800 + track * sectorspertrack + sector - 1);
}

int32_t TMGTimage::findsector(uint8_t trackbyte, uint8_t sector) const
{
    return getsectorindex(trackbyte >> 7, trackbyte & 0x7F, sector);
}

bool TMGTimage::readblock(int32_t block, std::string& data)
{
    data.clear();
    const int64_t count = static_cast<int64_t>(imagedata.size()) / sectorbytes;
    if (block < 0 || block > count - 1)
        return false;
    data = imagedata.substr(static_cast<size_t>(block) * sectorbytes, sectorbytes);
    return true;
}

void TMGTimage::writesector(int32_t index, const std::string& data)
{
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
    int64_t sum = 0;
    for (const auto& file : files)
        if (const auto* f = dynamic_cast<const TMGTFile*>(file.get()))
            sum += countblocks(*f, 0) * sectorbytes;
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

void TMGTimage::getentryinfo(const std::string& directory, int32_t index, std::string& text, int32_t& number,
                             bool& valid)
{
    if (directory.size() != static_cast<size_t>(directorybytes) || index < 0 || index >= 80)
        return;
    const std::string entry = directory.substr(static_cast<size_t>(index) * 256, 256);
    const uint8_t type = at(entry, 0) & 0x1F;
    valid = type != 0;
    number = 0;
    text = printableentrytext(trim(entry.substr(1, 10)) + " (" + mgtfiletypenames[type] + ")");
    text.push_back('\0');
    Tchain chain = followchain(*this, entry, false);
    for (int32_t sector : chain.visited)
        appendint32(text, sector);
    if (type == subdirectorytype) {
        const TBinaryArray map = TBinaryArray::createfromstring(std::string_view(entry).substr(15, 195));
        for (int32_t bit = 0; bit < 195 * 8; ++bit)
            if (map.getbit(bit)) {
                const int32_t sector = logicaltoimagesector(firstfilesector + bit);
                if (sector >= 0 && std::find(chain.visited.begin(), chain.visited.end(), sector) == chain.visited.end())
                    appendint32(text, sector);
            }
    }
    if (chain.faulty || chain.toolong)
        valid = false;
}
