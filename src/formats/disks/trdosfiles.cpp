// TR-DOS files (the TR-DOS 5.0x catalogue and system sector) into block
// records and back. TRD images go through the disk-image model (which keeps
// geometry, label and directory for the writers); SCL archives and Hobeta
// files are read straight from the stream with a checked cursor, every count
// and length tested against what the stream holds, and written from the
// collected files' 13-byte entries and sector-padded bodies.
#include "formats/disks/trdosfiles.h"

#include "common/binaryarray.h"
#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "common/utility.h"
#include "formats/disks/diskfiles.h"
#include "model/blockfields.h"
#include "model/blocktypes.h"
#include "model/disks/trdimage.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <memory>
#include <new>
#include <set>

namespace {

constexpr int trdsectorsize = 256;

// The fields of a 15-byte record; a record of another length gives zeros.
Ttrdosrecord fieldsof(const std::string& record)
{
    Ttrdosrecord fields;
    if (!fields.decode(record))
        fields = Ttrdosrecord();
    return fields;
}

void addheader(TSpectrumFile& file, int type, Ttemplatevalues params, const std::string& record)
{
    file.addblockparams(type, params, record, trdheaderrecordlength, -1, false);
}

}  // namespace

uint32_t sclchecksum(std::string_view bytes)
{
    uint32_t sum = 0;
    for (char c : bytes)
        sum += static_cast<uint8_t>(c);
    return sum;
}

uint32_t hobetachecksum(std::string_view bytes, int count)
{
    uint32_t sum = 0;
    for (int i = 0; i < count && static_cast<size_t>(i) < bytes.size(); ++i)
        sum += static_cast<uint8_t>(bytes[static_cast<size_t>(i)]) * 257u + static_cast<uint32_t>(i);
    return sum;
}

void convertrdprogram(std::string_view name, TSpectrumFile& file, const std::string& record)
{
    const Ttrdosrecord fields = fieldsof(record);
    const int program = fields.length;
    const int variables = std::max(fields.start - program, 0);
    const int autostart = fields.extra;
    if (autostart == 0)
        addheader(file, trdprogramheader, {std::string(name), int64_t(program), int64_t(variables)}, record);
    else
        addheader(file, trdprogramlineheader,
                  {std::string(name), int64_t(autostart), int64_t(program), int64_t(variables)}, record);
}

void convertrdbytes(std::string_view name, TSpectrumFile& file, const std::string& record)
{
    const Ttrdosrecord fields = fieldsof(record);
    if (fields.start == 16384 && fields.length == 6912)
        addheader(file, trdscreensheader, {std::string(name)}, record);
    else
        addheader(file, trdbyteheader, {std::string(name), int64_t(fields.start), int64_t(fields.length)}, record);
}

namespace {

// The array's letter from the high byte of the record's word 13 (bits 0-4).
std::string arrayletter(const Ttrdosrecord& fields)
{
    return std::string(1, static_cast<char>(((fields.extra >> 8) & 31) + 96));
}

}  // namespace

void convertrdnumarray(std::string_view name, TSpectrumFile& file, const std::string& record)
{
    const Ttrdosrecord fields = fieldsof(record);
    addheader(file, trdnumheader, {std::string(name), arrayletter(fields) + "()", int64_t(fields.length)}, record);
}

void convertrdalphaarray(std::string_view name, TSpectrumFile& file, const std::string& record)
{
    const Ttrdosrecord fields = fieldsof(record);
    addheader(file, trdalphaheader, {std::string(name), arrayletter(fields) + "$()", int64_t(fields.length)}, record);
}

void convertrdprint(std::string_view name, TSpectrumFile& file, const std::string& record)
{
    const Ttrdosrecord fields = fieldsof(record);
    const int64_t length = fields.length + 65536LL * fields.extra;
    std::string extent;
    if (fields.start == 0 && length > 4096)
        extent = "Connected";
    else
        extent = std::to_string(fields.start & 0xFF);  // byte 9: the part number
    addheader(file, trdprintheader, {std::string(name), extent, length}, record);
}

void convertrdcustom(std::string_view name, TSpectrumFile& file, const std::string& record)
{
    const Ttrdosrecord fields = fieldsof(record);
    const int type = fields.type;
    std::string typetext;
    if (type == '#' || (type >= '0' && type <= '9') || (type >= 'A' && type <= 'Z'))
        typetext = std::string("\"") + static_cast<char>(type) + "\"";
    else
        typetext = "#" + std::to_string(type);
    const int param2 = fields.extra;
    addheader(file, trdcustomheader,
              {std::string(name), typetext, int64_t(fields.length), int64_t(fields.start),
               param2 == 0 ? std::string("none") : std::to_string(param2)},
              record);
}

void convertrdentry(std::string_view name, TSpectrumFile& file, const std::string& record, int recordlength)
{
    Ttrdosrecord fields;
    if (recordlength != trdheaderrecordlength || !fields.decode(record))
        return;
    const int arrayname = fields.extra >> 8;  // byte 14
    const int letter = arrayname & 31;
    switch (fields.type) {
    case 'B': convertrdprogram(name, file, record); break;
    case 'C': convertrdbytes(name, file, record); break;
    case 'D':
        if (letter >= 1 && letter <= 26 && (arrayname & 0xC0) == 0x80)
            convertrdnumarray(name, file, record);
        else if (letter >= 1 && letter <= 26 && (arrayname & 0xC0) == 0xC0)
            convertrdalphaarray(name, file, record);
        else
            convertrdcustom(name, file, record);
        break;
    case '#': convertrdprint(name, file, record); break;
    default: convertrdcustom(name, file, record); break;
    }
}

namespace {

// How a file's data may end: SCL files and TRD images hold whole sectors;
// a Hobeta file may end as soon as every byte its length covers is there
// (the last sector not padded).
enum Tfileend : uint8_t { fe_wholesectors, fe_lengthcovered };

// Reads one file's data at the stream's position and appends its records.
// With marked, the data is shown as damaged whatever its own check says.
Tdiskresult readfiledata(TMemoryStream& stream, TSpectrumFile& file, const Ttrdosentry& entry, int sectors,
                         Tfileend end = fe_wholesectors, bool marked = false)
{
    if (sectors < 0)
        return dr_internalerror;
    const Ttrdosrecord fields = entry.record();
    const size_t bodysize = static_cast<size_t>(sectors) * trdsectorsize;
    TByteReader reader(stream.remaining());
    std::string body;
    if (!reader.bytes(bodysize, body)) {
        if (end != fe_lengthcovered || reader.left() < fields.datalength())
            return dr_badfilebody;  // the body runs past the end of the stream
        reader.bytes(reader.left(), body);
    }
    stream.seek(stream.position() + body.size());

    std::string record = fields.encode();
    Tdiskfilestatus status = dfs_intact;
    TTRDimage::checktrdfilebody(record, body, fields.datalength(), status, fields.hastrailer(), sectors);
    if (fields.isdeleted())
        return dr_ok;  // a deleted file keeps its sectors but gives no records
    convertrdentry(fields.shownname(), file, record, trdheaderrecordlength);
    adddiskdatarecord(file, std::move(body), status == dfs_intact && !marked);
    return dr_ok;
}

}  // namespace

Tdiskresult readtrdfiledata(TMemoryStream& stream, TSpectrumFile& file, std::string_view entrybytes, int sectors)
{
    TByteReader reader(entrybytes);
    Ttrdosentry entry;
    if (!entry.read(reader, Ttrdosentry::hobetasize))
        return dr_internalerror;
    return readfiledata(stream, file, entry, sectors);
}

Tdiskresult readtrdimage(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                         bool showmessages, TProgress* progress)
{
    int32_t beyond = 0;
    const Tdiskresult code = rundiskread(file, false, [&]() -> Tdiskresult {
        Tdiskresult result = dr_ok;
        file.freediskimage();
        auto owned = std::make_unique<TTRDimage>();
        TTRDimage* image = owned.get();
        file.setdiskimage(std::move(owned));
        const size_t heldbytes = stream.size();
        result = image->loadfromstream(stream);
        if (result == dr_ok) {
            image->readdirectory();
            if (image->filebeyondimage(heldbytes, beyond))
                return dr_beyondimage;
        }
        if (result == dr_ok) {
            file.addfiletypeinfo(ft_trd, crctext, true, size);
            file.addtrddiskinfo(image->getdisktype(), describediskimage(*image, 0));
            if (!image->label.empty())
                file.addinfoblock(volumelabel, {image->label}, false);
            image->joinmultipartfiles();
            const int32_t count = image->getcount();
            if (progress)
                progress->start("", count, false);
            for (int32_t k = 0; k < count && !file.loadhalted(); ++k) {
                auto* trd = dynamic_cast<TTRDFile*>(image->getfile(k));
                if (trd && !trd->record().isdeleted()) {
                    convertrdentry(trd->record().shownname(), file, trd->entryrecord,
                                   static_cast<int>(trd->entryrecord.size()));
                    adddiskdatarecord(file, trd->body, trd->status == dfs_intact);
                }
                if (progress)
                    progress->set(k + 1);
            }
            if (progress)
                progress->stop();
        }
        return result;
    });
    if (showmessages && code > dr_cancelled)
        showmessage(code == dr_beyondimage ? diskimagemessage(code, beyond / 16, beyond % 16) : diskimagemessage(code),
                    mk_error);
    return code;
}

Tdiskresult readsclfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                        bool showmessages, TProgress* progress)
{
    file.addfiletypeinfo(ft_scl, crctext, true, size);
    Tdiskresult result = dr_ok;
    TByteReader reader(stream.remaining());
    std::string_view signature;
    uint8_t count = 0;
    std::vector<Ttrdosentry> entries;
    if (!reader.view(8, signature) || !reader.u8(count)) {
        result = dr_unexpectedend;
    } else if (signature != "SINCLAIR") {
        result = dr_illegalsignature;
    } else {
        if (progress)
            progress->start("", 2 * count, false);
        for (int k = 0; k < count && result == dr_ok; ++k) {
            Ttrdosentry entry;
            if (entry.read(reader, Ttrdosentry::sclsize))
                entries.push_back(std::move(entry));
            else
                result = dr_unexpectedend;
            if (progress)
                progress->set(k + 1);
        }
        // The archive ends with the 32-bit sum of all its bytes. A mismatch
        // is reported and every file's data is shown as damaged, since which
        // one changed cannot be told. Archives written without the sum (the
        // file ends with the last sector) are taken as they are.
        bool intact = true;
        if (result == dr_ok) {
            uint64_t datasize = reader.position();
            for (const Ttrdosentry& entry : entries)
                datasize += uint64_t(entry.sectors) * trdsectorsize;
            TByteReader whole(stream.remaining());
            std::string_view archive;
            uint32_t stored = 0;
            if (whole.view(static_cast<size_t>(datasize), archive) && !whole.atend())
                intact = whole.u32le(stored) && stored == sclchecksum(archive);
        }
        if (result == dr_ok) {
            stream.seek(stream.position() + reader.position());
            for (size_t k = 0; k < entries.size() && result == dr_ok && !file.loadhalted(); ++k) {
                result = readfiledata(stream, file, entries[k], entries[k].sectors, fe_wholesectors, !intact);
                if (progress)
                    progress->set(static_cast<int64_t>(count + k + 1));
            }
        }
        if (result == dr_ok && !intact)
            result = dr_corrupt;
        if (progress)
            progress->stop();
    }
    showdiskresult(showmessages, result);
    return result;
}

Tdiskresult readhobetafile(bool fileinfo, std::string_view extension, TSpectrumFile& file, TMemoryStream& stream,
                           std::string_view crctext, int64_t size, bool showmessages)
{
    if (fileinfo) {
        file.addinfoblock(commonfiletypeinfo, {std::string("Hobeta TR-DOS file")}, false);
        file.addinfoblock(commonfileinfo, {uppercase(extension), std::string(crctext), size}, false);
    }
    // Header: the entry's first 13 bytes, a zero byte, the sector count and
    // the checksum of those 15 bytes.
    Tdiskresult result = dr_ok;
    TByteReader reader(stream.remaining());
    std::string_view checked;
    Ttrdosentry entry;
    uint8_t zero = 0, sectors = 0;
    uint16_t checksum = 0;
    if (reader.left() < 17) {
        result = dr_unexpectedend;
    } else {
        TByteReader header(reader);
        header.view(15, checked);
        entry.read(reader, Ttrdosentry::hobetasize);
        reader.u8(zero);
        reader.u8(sectors);
        reader.u16le(checksum);
        if (zero != 0 || (hobetachecksum(checked, 15) & 0xFFFF) != checksum) {
            result = dr_badfileinfo;
        } else {
            stream.seek(stream.position() + reader.position());
            result = readfiledata(stream, file, entry, sectors, fe_lengthcovered);
        }
    }
    showdiskresult(showmessages, result);
    return result;
}

// ---------------------------------------------------------------- writing

namespace {

constexpr int32_t catalogueentries = 128;
constexpr size_t systemsectoroffset = 2048;
// Joined print files of SCL archives and Hobeta files may run to a whole disk.
constexpr int64_t archivelimit = 651264;

// The system sector fields the TRD writer sets (offsets in the sector).
struct Ttrdsystemfield {
    static constexpr size_t firstfreesector = 0xE1;
    static constexpr size_t firstfreetrack = 0xE2;
    static constexpr size_t files = 0xE4;
    static constexpr size_t freesectors = 0xE5;
    static constexpr size_t identification = 0xE7;  // 10h on every TR-DOS disk
    static constexpr size_t deletedfiles = 0xF4;
};

// A custom header's type text: the letter between double quotes, or "#"
// and the byte's value.
bool istrdtypetext(const std::string& text)
{
    if (text.size() == 3 && text.front() == '"' && text.back() == '"')
        return true;
    if (text.size() < 2 || text.front() != '#')
        return false;
    const int32_t value = texttointeger(std::string_view(text).substr(1), -1);
    return value >= 0 && value <= 255;
}

// A custom file's word after 80h AAh: "none" for none (-1), else its value
// (-2 for a text that is no number).
int32_t customautostart(const std::string& params)
{
    const std::string word = diskheadertext(params, tcf_param2);
    return sametext(trim(word), "none") ? -1 : texttointeger(word, -2);
}

std::optional<int64_t> checkcustom(const std::string& params, int64_t)
{
    const int32_t length = diskheadervalue(params, tcf_length);
    const int32_t autostart = customautostart(params);
    if (!istrdtypetext(diskheadertext(params, tcf_type)) || !isdiskword(length) ||
        !isdiskword(diskheadervalue(params, tcf_param1)) || autostart < -1 || autostart > 65535)
        return std::nullopt;
    return length;
}

// A part of a print file, or a print file joined over several entries (its
// length at most what the writer can hold).
std::optional<int64_t> checkprint(const std::string& params, int64_t limit)
{
    const std::string extent = diskheadertext(params, tpf_extent);
    const int32_t part = sametext(trim(extent), "Connected") ? -1 : texttointeger(extent, -2);
    const int32_t length = diskheadervalue(params, tpf_length);
    if (part == -1 ? (length < 0 || length > limit) : (part < 0 || part > 255 || !isdiskword(length)))
        return std::nullopt;
    return length;
}

const std::vector<Tdiskheaderrow> headerrows = diskheaderrows(
    {trdprogramheader, trdprogramlineheader, trdnumheader, trdalphaheader, trdbyteheader, trdscreensheader}, false,
    {
        {trdcustomheader, dr_badcustomheader, ddk_code, checkcustom, 0},
        {trdprintheader, dr_badprintheader, ddk_long, checkprint, 0},
    });

// A file taken from the records, with the header record it came from.
struct Ttrdcollected {
    std::unique_ptr<TTRDFile> file;
    int record = -1;
};

// The files of a block list, as all three writers take them.
class Ttrdcollector {
public:
    Ttrdcollector(const TSpectrumFile& file, bool& skipped, std::vector<int>* skippedrecords)
        : file_(file), skipped_(skipped), skippedrecords_(skippedrecords)
    {
    }

    Tdiskwriteresult collecttrdfiles(int64_t limit, TProgress* progress);
    std::vector<Ttrdcollected> files;

private:
    Tdiskresult takefile(const Tdiskheaderrow& row, const std::string& params, int64_t expected, int& index,
                         int last);
    Tdiskwriteresult checkduplicates() const;

    const TSpectrumFile& file_;
    bool& skipped_;
    std::vector<int>* skippedrecords_;
};

Tdiskresult Ttrdcollector::takefile(const Tdiskheaderrow& row, const std::string& params, int64_t expected,
                                    int& index, int last)
{
    Tcollecteddata taken;
    if (const Tdiskresult code = takediskfile(file_, index, last, size_t(trdheaderrecordlength),
                                              diskdatatypes(row.data), expected, fr_anylength, taken))
        return code;
    // A word after 80h AAh for a custom file; programs and arrays carry
    // theirs in the record, and the disk body adds it.
    const int32_t autostart = row.type == trdcustomheader ? customautostart(params) : -1;
    Ttrdosrecord fields;
    fields.decode(taken.record);
    if (taken.intact && autostart >= 0 && !fields.hastrailer()) {
        TByteWriter trailer(taken.bytes);
        trailer.u8(0x80);
        trailer.u8(0xAA);
        trailer.u16le(uint64_t(autostart));
    }
    files.push_back({std::make_unique<TTRDFile>(taken.record, std::move(taken.bytes), taken.intact ? dfs_intact : dfs_damaged,
                                                std::vector<int32_t>()),
                     taken.header});
    return dr_ok;
}

Tdiskwriteresult Ttrdcollector::checkduplicates() const
{
    Tdiskwriteresult result;
    std::set<std::string> keys;
    for (const Ttrdcollected& c : files) {
        const Ttrdosrecord fields = c.file->record();
        // A file is its name and type, and a print file's part its number too.
        std::string key = fields.name + " (";
        if (fields.type == '#')
            key += "#" + std::to_string(fields.start & 0xFF);
        else
            key += static_cast<char>(fields.type);
        if (!keys.insert(key + ")").second)
            return result.fail(dr_duplicatefile, c.record);
    }
    return result;
}

Tdiskwriteresult Ttrdcollector::collecttrdfiles(int64_t limit, TProgress* progress)
{
    Tdiskwriteresult result =
        collectdiskfiles(file_, skipped_, skippedrecords_, progress, headerrows, limit,
                         std::bind_front(&Ttrdcollector::takefile, this));
    return result.ok() ? checkduplicates() : result;
}

// The entries a file needs in an archive, where a file is one entry of at
// most 255 whole sectors: joined print files are TRD files only.
Tdiskwriteresult archiveentry(const Ttrdcollected& c, int32_t total, std::string& entry, std::string& body)
{
    Tdiskwriteresult result;
    if (c.file->ismultipart())
        return result.fail(dr_noentries, c.record, 255, total);
    c.file->getdiskbody(true, c.file->status != dfs_intact, body);
    const size_t sectors = body.size() / 256;
    if (sectors > 255)
        return result.fail(dr_badfilelength, c.record);
    entry = c.file->entryrecord.substr(0, Ttrdosentry::hobetasize);
    entry += static_cast<char>(sectors);
    return result;
}

// The TRD writer: the files on a copy of the loaded image of the recorded
// disk, or on an empty one.
class Ttrdwriter {
public:
    Ttrdwriter(const TSpectrumFile& file, bool& skipped, std::vector<int>* skippedrecords)
        : file_(file), collector_(file, skipped, skippedrecords)
    {
    }

    Tdiskwriteresult write(TMemoryStream& stream, TProgress* progress);

private:
    Tdiskwriteresult prepareimage();
    Tdiskwriteresult placefiles();
    Tdiskwriteresult buildcatalogue();
    void writesystemsector(int32_t files, int32_t deleted);

    const TSpectrumFile& file_;
    Ttrdcollector collector_;
    std::unique_ptr<TTRDimage> image_;
    Tdiskdescription d_;
    std::vector<int32_t> emptyat_;  // the sector an empty file's entry names, or -1
    int32_t firstfree_ = 0;
};

Tdiskwriteresult Ttrdwriter::prepareimage()
{
    const Tdiskimagerow<TTRDimage> row = {
        [this](int& format, int&, Tdiskdescription& d) { return file_.gettrddiskinfo(format, d); },
        [](TTRDimage& image) { return int(image.getdisktype()); },
        0,
        nullptr,
        // Its label, disk type and the bytes no file takes stay.
        [](TTRDimage& loaded, Tdiskresult&) {
            auto copy = std::make_unique<TTRDimage>();
            copy->imagedata = loaded.imagedata;
            copy->systemsector = loaded.systemsector;
            copy->label = loaded.label;
            return copy;
        },
        [](int format, int) { return TTRDimage::createempty(format); },
        true,
    };
    bool reused = false;
    Tdiskwriteresult result = preparediskimage(file_.diskimage(), row, image_, d_, reused);
    if (!result.ok())
        return result;
    int32_t pieces = 0, piecesize = 0;
    const int32_t directorysize = image_->getdirectorysize(pieces, piecesize);
    if (image_->imagedata.empty() || image_->getblocksize() <= 0 || directorysize < image_->getentrysize() ||
        image_->getimagesize() <= image_->getreservedsize(1) + directorysize)
        return result.fail(dr_writeerror);
    return result;
}

// Each file on a run of free sectors, the first fit.
Tdiskwriteresult Ttrdwriter::placefiles()
{
    Tdiskwriteresult result;
    // The catalogue the image had: a file written where it was read, with
    // the same entry, keeps the bytes after its end in its last sector.
    std::set<std::string> oldentries;
    for (int32_t e = 0; e < catalogueentries && size_t(e + 1) * Ttrdosentry::size <= image_->imagedata.size(); ++e)
        oldentries.insert(image_->imagedata.substr(size_t(e) * Ttrdosentry::size, Ttrdosentry::size));

    const int32_t sectors = image_->getimagesize() / image_->getblocksize();
    TBinaryArray map(0, sectors - 1);
    for (int32_t s = 0; s < 16; ++s)
        map.setbit(s, true);
    emptyat_.assign(collector_.files.size(), -1);
    for (size_t f = 0; f < collector_.files.size(); ++f) {
        Ttrdcollected& c = collector_.files[f];
        std::string body;
        c.file->getdiskbody(false, c.file->status != dfs_intact, body);
        const int32_t n = int32_t((body.size() + trdsectorsize - 1) / trdsectorsize);
        // One entry counts its sectors in a byte; only a joined print file
        // spreads over several entries.
        if (n > 255 && !c.file->ismultipart())
            return result.fail(dr_badfilelength, c.record);
        int32_t first = 0;
        c.file->blocks.clear();
        if (n == 0) {
            // An empty file takes no sector; its entry names the first free
            // one, as TR-DOS writes it.
            if (!map.findbit(false, first))
                first = d_.maxblocks;
            emptyat_[f] = first;
            continue;
        }
        if (!map.findbitrun(false, n, first, 0))
            return result.fail(dr_nospace, c.record, map.countbits(false) * trdsectorsize, n * trdsectorsize);
        for (int32_t k = 0; k < n; ++k) {
            map.setbit(first + k, true);
            c.file->blocks.push_back(first + k);
        }
        std::string entries;
        const bool inplace = c.file->getdirectoryentries(entries) == dr_ok && !entries.empty() &&
                             oldentries.count(entries.substr(0, Ttrdosentry::size)) != 0;
        if ((size_t(first) + size_t(n)) * trdsectorsize > image_->imagedata.size())
            return result.fail(dr_internalerror, c.record);
        // Anywhere else the rest of the last sector is zeros, never what
        // another file left there.
        if (!inplace)
            body.resize(size_t(n) * trdsectorsize, '\0');
        image_->imagedata.replace(size_t(first) * trdsectorsize, body.size(), body);
    }
    if (!map.findbit(false, firstfree_))
        firstfree_ = d_.maxblocks;
    return result;
}

// The catalogue holds the files' entries in order and nothing after them.
Tdiskwriteresult Ttrdwriter::buildcatalogue()
{
    Tdiskwriteresult result;
    int32_t needed = 0;
    for (const Ttrdcollected& c : collector_.files)
        needed += c.file->getdirectoryentrycount();
    if (needed > catalogueentries || image_->imagedata.size() < size_t(catalogueentries) * Ttrdosentry::size)
        return result.fail(dr_noentries, -1, catalogueentries, needed);
    for (int32_t e = 0; e < catalogueentries; ++e) {
        image_->imagedata[size_t(e) * Ttrdosentry::size] = '\0';
        image_->setentrystatus(e, de_free);
    }
    int32_t entry = 0, deleted = 0;
    for (size_t f = 0; f < collector_.files.size(); ++f) {
        const Ttrdcollected& c = collector_.files[f];
        std::string entries;
        if (const Tdiskresult code = c.file->getdirectoryentries(entries))
            return result.fail(code, c.record);
        if (emptyat_[f] >= 0 && entries.size() == Ttrdosentry::size) {
            entries[Ttrdosentry::firstsectoroffset] = static_cast<char>(emptyat_[f] % 16);
            entries[Ttrdosentry::firsttrackoffset] = static_cast<char>(std::min(emptyat_[f] / 16, 255));
        }
        for (size_t at = 0; at < entries.size(); at += Ttrdosentry::size) {
            if (entry >= catalogueentries)
                return result.fail(dr_internalerror, c.record);
            image_->imagedata.replace(size_t(entry) * Ttrdosentry::size, Ttrdosentry::size, entries, at,
                                      Ttrdosentry::size);
            image_->setentrystatus(entry, c.file->status == dfs_intact ? de_fileok : de_filebroken);
            deleted += entries[at] == 1;
            ++entry;
        }
    }
    writesystemsector(entry, deleted);
    return result;
}

void Ttrdwriter::writesystemsector(int32_t files, int32_t deleted)
{
    std::string system;
    image_->readsector(int32_t(systemsectoroffset / trdsectorsize), system);
    system[Ttrdsystemfield::firstfreesector] = static_cast<char>(firstfree_ % 16);
    system[Ttrdsystemfield::firstfreetrack] = static_cast<char>(std::min(firstfree_ / 16, 255));
    system[Ttrdsystemfield::files] = static_cast<char>(files);
    const int32_t freesectors = std::clamp(d_.maxblocks - firstfree_, 0, 65535);
    system[Ttrdsystemfield::freesectors] = static_cast<char>(freesectors & 0xFF);
    system[Ttrdsystemfield::freesectors + 1] = static_cast<char>(freesectors >> 8);
    system[Ttrdsystemfield::identification] = 0x10;
    system[Ttrdsystemfield::deletedfiles] = static_cast<char>(deleted);
    image_->imagedata.replace(systemsectoroffset, system.size(), system);
    std::copy(system.begin(), system.end(), image_->systemsector.begin());
}

Tdiskwriteresult Ttrdwriter::write(TMemoryStream& stream, TProgress* progress)
{
    return rundiskwriter({
        .prepare = [this] { return prepareimage(); },
        .collect = [&] { return collector_.collecttrdfiles(image_->getimagesize(), progress); },
        // Names are checked as the files are collected, for all three writers.
        .check = {},
        .place = [this] { return placefiles(); },
        .directory = [this] { return buildcatalogue(); },
        // The image is whole in memory, so it goes out whole.
        .save = [&] {
            Tdiskwriteresult result;
            Tcommondiskfiles taken;
            for (Ttrdcollected& c : collector_.files)
                taken.addfile(std::move(c.file));
            image_->takeoverfiles(taken);
            if (const Tdiskresult code = image_->savetostream(stream))
                result.fail(code);
            return result;
        },
    });
}

Tdiskwriteresult writescl(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                          std::vector<int>* skippedrecords, TProgress* progress)
{
    Ttrdcollector collector(file, skipped, skippedrecords);
    Tdiskwriteresult result = collector.collecttrdfiles(archivelimit, progress);
    if (!result.ok())
        return result;
    int32_t total = 0;
    for (const Ttrdcollected& c : collector.files)
        total += c.file->getdirectoryentrycount();
    if (total > 255)
        return result.fail(dr_noentries, -1, 255, total);
    std::string out = "SINCLAIR";
    out += static_cast<char>(collector.files.size());
    std::string bodies;
    for (const Ttrdcollected& c : collector.files) {
        std::string entry, body;
        result = archiveentry(c, total, entry, body);
        if (!result.ok())
            return result;
        out += entry;
        bodies += body;
    }
    out += bodies;
    const uint32_t sum = sclchecksum(out);
    TByteWriter(out).u32le(sum);
    stream.write(out);
    return result;
}

Tdiskwriteresult writehobeta(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                             std::vector<int>* skippedrecords)
{
    Ttrdcollector collector(file, skipped, skippedrecords);
    Tdiskwriteresult result = collector.collecttrdfiles(archivelimit, nullptr);
    if (!result.ok())
        return result;
    if (collector.files.size() != 1)
        return result.fail(dr_toomanyfiles, collector.files.size() > 1 ? collector.files[1].record : -1);
    const Ttrdcollected& c = collector.files[0];
    if (c.file->getdirectoryentrycount() != 1)
        return result.fail(dr_toomanyfiles, c.record);
    std::string entry, body;
    result = archiveentry(c, 1, entry, body);
    if (!result.ok())
        return result;
    // A Hobeta file holds one sector at least: an empty file gets one of zeros.
    if (body.empty()) {
        body.assign(trdsectorsize, '\0');
        entry.back() = 1;
    }
    // The entry's first 13 bytes, 0, the sector count, then their checksum.
    std::string header = entry.substr(0, Ttrdosentry::hobetasize);
    header += '\0';
    header += entry.back();
    TByteWriter(header).u16le(hobetachecksum(header, 15) & 0xFFFF);
    stream.write(header + body);
    return result;
}

}  // namespace

Tdiskresult writetrdimage(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showmessages,
                          TProgress* progress, std::vector<int>* skippedrecords, std::string* message)
{
    return rundiskwrite(file, skipped, showmessages, message,
                        [&] { return Ttrdwriter(file, skipped, skippedrecords).write(stream, progress); });
}

Tdiskresult writesclfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showmessages,
                         TProgress* progress, std::vector<int>* skippedrecords, std::string* message)
{
    return rundiskwrite(file, skipped, showmessages, message, [&] {
        return writescl(file, stream, skipped, skippedrecords, progress);
    });
}

Tdiskresult writehobetafile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showmessages,
                            std::vector<int>* skippedrecords, std::string* message)
{
    return rundiskwrite(file, skipped, showmessages, message, [&] {
        return writehobeta(file, stream, skipped, skippedrecords);
    });
}

// ---------------------------------------------------------------- load dispatch rows

namespace {

bool readtrdrow(Treaderarguments& a)
{
    return readtrdimage(a.file, a.stream, a.crctext, a.size, a.showmessages, a.progress) == dr_ok;
}

bool readsclrow(Treaderarguments& a)
{
    return readsclfile(a.file, a.stream, a.crctext, a.size, a.showmessages, a.progress) == dr_ok;
}

bool readhobetarow(Treaderarguments& a)
{
    const char* extension = a.type == ft_hobetabasic ? "$B" : a.type == ft_hobetacode ? "$C" : "$D";
    return readhobetafile(true, extension, a.file, a.stream, a.crctext, a.size, a.showmessages) == dr_ok;
}

int writetrdrow(Twriterarguments& a)
{
    return writetrdimage(a.file, a.stream, a.skipped, a.showmessages, a.progress, &a.skippedrecords, &a.message);
}

int writesclrow(Twriterarguments& a)
{
    return writesclfile(a.file, a.stream, a.skipped, a.showmessages, a.progress, &a.skippedrecords, &a.message);
}

int writehobetarow(Twriterarguments& a)
{
    return writehobetafile(a.file, a.stream, a.skipped, a.showmessages, &a.skippedrecords, &a.message);
}

}  // namespace

void registertrdosreaders(Treadertable& table)
{
    table.add(ft_trd, readtrdrow);
    table.add(ft_scl, readsclrow);
    table.add(ft_hobetabasic, readhobetarow);
    table.add(ft_hobetacode, readhobetarow);
    table.add(ft_hobetadata, readhobetarow);
}

void registertrdoswriters(Twritertable& table)
{
    table.add(ft_trd, writetrdrow, diskwritertexts());
    table.add(ft_scl, writesclrow, diskwritertexts());
    table.add(ft_hobetabasic, writehobetarow, diskwritertexts());
    table.add(ft_hobetacode, writehobetarow, diskwritertexts());
    table.add(ft_hobetadata, writehobetarow, diskwritertexts());
}
