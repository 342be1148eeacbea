// TR-DOS files into block records. TRD images go through the disk-image
// model (which keeps geometry, label and directory for the writers); SCL
// archives and Hobeta files are read straight from the stream with a checked
// cursor, every count and length tested against what the stream holds.
#include "formats/disks/trdosfiles.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "common/utility.h"
#include "model/blocktypes.h"
#include "model/disks/trdimage.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <memory>
#include <new>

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

void showresult(bool showmessages, uint8_t code)
{
    if (showmessages && code > dr_cancelled)
        showmessage(diskimagemessage(code), mk_error);
}

// The data record of a body: whole-block types only for an intact file.
void adddatarecord(TSpectrumFile& file, std::string body, bool intact)
{
    const auto length = static_cast<int32_t>(body.size());
    const bool big = body.size() > 65535;
    const int type = intact ? (big ? extendeddatablock : standardblock) : (big ? extendedfragmentblock : fragmentblock);
    Tblockdata data;
    if (!body.empty())
        data = std::move(body);
    file.addblock(type, std::move(data), length, -1, false);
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

void addtrddiskinfo(TSpectrumFile& file, int disktype, int sides, int tracks, int sectors, int sectorsize,
                    int blocksize, int maxblocks, int reservedsize, int reservedtracks, int directorysize,
                    int maxentries)
{
    const int index = disktype >= 1 && disktype <= 4 ? disktype : 0;
    file.addinfoblock(commondisktypeinfo, {std::string(trddisktypenames[static_cast<size_t>(index)])}, false);
    file.addinfoblock(commondisksidesinfo, {int64_t(sides)}, true);
    file.addinfoblock(commondisktracksinfo, {int64_t(tracks)}, true);
    file.addinfoblock(commondisksectorinfo, {int64_t(sectors), int64_t(sectorsize)}, true);
    file.addinfoblock(commondiskblocksinfo, {int64_t(blocksize), int64_t(maxblocks)}, true);
    file.addinfoblock(commondiskreservedinfo, {int64_t(reservedsize), int64_t(reservedtracks)}, true);
    file.addinfoblock(commondiskfatinfo, {int64_t(directorysize), int64_t(maxentries)}, true);
}

namespace {

// How a file's data may end: SCL files and TRD images hold whole sectors;
// a Hobeta file may end as soon as every byte its length covers is there
// (the last sector not padded).
enum Tfileend : uint8_t { fe_wholesectors, fe_lengthcovered };

// Reads one file's data at the stream's position and appends its records.
// With marked, the data is shown as damaged whatever its own check says.
uint8_t readfiledata(TMemoryStream& stream, TSpectrumFile& file, const Ttrdosentry& entry, int sectors,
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
    uint8_t status = 1;
    TTRDimage::checktrdfilebody(record, body, fields.datalength(), status, fields.hastrailer(), sectors);
    if (fields.isdeleted())
        return dr_ok;  // a deleted file keeps its sectors but gives no records
    convertrdentry(fields.shownname(), file, record, trdheaderrecordlength);
    adddatarecord(file, std::move(body), status == 1 && !marked);
    return dr_ok;
}

}  // namespace

uint8_t readtrdfiledata(TMemoryStream& stream, TSpectrumFile& file, std::string_view entrybytes, int sectors)
{
    TByteReader reader(entrybytes);
    Ttrdosentry entry;
    if (!entry.read(reader, Ttrdosentry::hobetasize))
        return dr_internalerror;
    return readfiledata(stream, file, entry, sectors);
}

uint8_t readtrdimage(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                     bool showmessages, TProgress* progress)
{
    uint8_t result = dr_ok;
    try {
        file.freediskimage();
        auto owned = std::make_unique<TTRDimage>();
        TTRDimage* image = owned.get();
        file.setdiskimage(std::move(owned));
        result = image->loadfromstream(stream);
        if (result == dr_ok) {
            file.addfiletypeinfo(trdfiletype, crctext, true, size);
            int32_t pieces = 0, piecesize = 0;
            addtrddiskinfo(file, image->getdisktype(), image->getsides(), image->gettracks(), image->getsectors(),
                           image->getsectorsize(), image->getblocksize(), image->getmaxblocks(),
                           image->getreservedsize(0), image->getreservedtracks(),
                           image->getdirectorysize(pieces, piecesize), image->getmaxentries());
            if (!image->label.empty())
                file.addinfoblock(volumelabel, {image->label}, false);
            image->readdirectory();
            image->joinmultipartfiles();
            const int32_t count = image->getcount();
            if (progress)
                progress->start("", count, false);
            for (int32_t k = 0; k < count; ++k) {
                auto* trd = dynamic_cast<TTRDFile*>(image->getfile(k));
                if (trd && !trd->record().isdeleted()) {
                    convertrdentry(trd->record().shownname(), file, trd->entryrecord,
                                   static_cast<int>(trd->entryrecord.size()));
                    adddatarecord(file, trd->body, trd->status == 1);
                }
                if (progress)
                    progress->set(k + 1);
            }
            if (progress)
                progress->stop();
        }
    } catch (const std::bad_alloc&) {
        result = dr_readerror;
    }
    if (result != dr_ok)
        file.freediskimage();
    showresult(showmessages, result);
    return result;
}

uint8_t readsclfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                    bool showmessages, TProgress* progress)
{
    file.addfiletypeinfo(sclfiletype, crctext, true, size);
    uint8_t result = dr_ok;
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
            for (size_t k = 0; k < entries.size() && result == dr_ok; ++k) {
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
    showresult(showmessages, result);
    return result;
}

uint8_t readhobetafile(bool fileinfo, std::string_view extension, TSpectrumFile& file, TMemoryStream& stream,
                       std::string_view crctext, int64_t size, bool showmessages)
{
    if (fileinfo) {
        file.addinfoblock(commonfiletypeinfo, {std::string("Hobeta TR-DOS file")}, false);
        file.addinfoblock(commonfileinfo, {uppercase(extension), std::string(crctext), size}, false);
    }
    // Header: the entry's first 13 bytes, a zero byte, the sector count and
    // the checksum of those 15 bytes.
    uint8_t result = dr_ok;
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
    showresult(showmessages, result);
    return result;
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
    const char* extension = a.type == hobetafiletypeb ? "$B" : a.type == hobetafiletypec ? "$C" : "$D";
    return readhobetafile(true, extension, a.file, a.stream, a.crctext, a.size, a.showmessages) == dr_ok;
}

}  // namespace

void registertrdosreaders(Treadertable& table)
{
    table.add(trdfiletype, readtrdrow);
    table.add(sclfiletype, readsclrow);
    table.add(hobetafiletypeb, readhobetarow);
    table.add(hobetafiletypec, readhobetarow);
    table.add(hobetafiletyped, readhobetarow);
}
