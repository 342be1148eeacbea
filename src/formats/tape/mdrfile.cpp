// Microdrive cartridge images: the sector scan, the file table and the files.
#include "formats/tape/mdrfile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "common/utility.h"
#include "formats/tape/tapfile.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <algorithm>

// Indexed by Tmdrresult, so entry 0 belongs to mdr_ok and is never shown.
const std::string_view mdrresultmessages[4] = {
    "",
    "Unexpected end of file!",
    "A record claimed more bytes than its sector holds; it was cut and its file marked as broken.",
    "Files with missing or damaged records were left out.",
};
static_assert(std::size(mdrresultmessages) == mdr_incomplete + 1);
static_assert(mdrfilesize == mdrimagesize && mdrfilesectorsize == mdrsectorsize);

namespace {

// Sector layout: header (flag, number, 2 unused, cartridge name, checksum),
// record descriptor (flags, number, length, file name, checksum), data and
// its checksum.
constexpr size_t headerpart = 14;
// Both parts are 14 bytes before their checksum byte. The header is flag 1 + number 1 + unused 2 +
// name 10, and the descriptor is flags 1 + number 1 + length 2 + name 10. With the 512 data bytes
// and three checksums, a sector is 14+1+14+1+512+1 = 543 bytes.
constexpr size_t recordpart = 14;
constexpr size_t namesize = 10;
// Masks on recordflags: 0x02 marks a file's last record; 0x04 set means the file is not a PRINT
// file.
constexpr uint8_t endoffilebit = 0x02;
constexpr uint8_t notprintbit = 0x04;
// The type byte followed by four 16-bit words: 1 + 4*2 = 9.
constexpr size_t fileheadersize = 9;
// The largest length a 16-bit header field can state.
constexpr int64_t maxfilelength = 65535;

// Callers pass exactly one sector's bytes, read in layout order with the three checksums taken
// between the parts.
Tmdrsector decodemdrsector(std::string_view bytes)
{
    Tmdrsector s;
    TByteReader in(bytes);
    std::string_view header, record, data;
    uint8_t headersum = 0, recordsum = 0, datasum = 0;
    in.view(headerpart, header);
    in.u8(headersum);
    in.view(recordpart, record);
    in.u8(recordsum);
    in.view(mdrrecordsize, data);
    in.u8(datasum);
    TByteReader h(header), r(record);
    h.u8(s.headerflag);
    // Skips the sector number and the two unused bytes.
    h.skip(3);
    h.view(namesize, s.cartridgename);
    uint16_t length = 0;
    r.u8(s.recordflags);
    r.u8(s.recordnumber);
    r.u16le(length);
    r.view(namesize, s.filename);
    s.data = data;
    // A record of length 0 leaves the sector unused even when every checksum matches.
    s.used = mdrchecksumok(header, headersum) && mdrchecksumok(record, recordsum) &&
             mdrchecksumok(data, datasum) && length != 0;
    // A record that claims more than the sector holds is cut to the sector.
    s.cut = length > mdrrecordsize;
    // A claimed length of 600, for example, sets cut and keeps 512.
    s.length = std::min<uint16_t>(length, mdrrecordsize);
    return s;
}

// The fields of a file's 9 header bytes.
struct Tmdrfileheader {
    uint8_t type = 0;
    uint16_t length = 0, start = 0, program = 0, line = 0;
};

// Reads the type byte, then length, start, program and line as little-endian words in that order.
Tmdrfileheader decodefileheader(std::string_view bytes)
{
    Tmdrfileheader h;
    TByteReader in(bytes);
    in.u8(h.type);
    in.u16le(h.length);
    in.u16le(h.start);
    in.u16le(h.program);
    in.u16le(h.line);
    return h;
}

}  // namespace

// Reducing after every byte keeps the sum in 0..254. For example, bytes 200 and 100 give 300 % 255
// = 45.
bool mdrchecksumok(std::string_view bytes, uint8_t stored)
{
    unsigned sum = 0;
    for (char c : bytes)
        sum = (sum + uint8_t(c)) % 255;
    return sum == stored;
}

// ---------------------------------------------------------------- the scan

void addmdrfileentry(std::vector<Tmdrfileentry>& entries, std::string_view name, bool print,
                     bool endoffile, int record)
{
    // Entries are matched by the full 10-byte name, so names differing only in trailing bytes are
    // separate files.
    for (Tmdrfileentry& entry : entries) {
        if (entry.name != name)
            continue;
        // A later sector may raise highest or move the end-of-file record. The print flag is
        // whatever the latest sector of that name says.
        entry.highest = std::max(entry.highest, record);
        if (endoffile)
            entry.endoffile = record;
        entry.print = print;
        return;
    }
    Tmdrfileentry entry;
    entry.name = std::string(name);
    entry.highest = record;
    // 0 stands both for no end-of-file mark seen and for a mark on record 0.
    entry.endoffile = endoffile ? record : 0;
    entry.print = print;
    entries.push_back(std::move(entry));
}

int mdrsectorsin(size_t size)
{
    // For example, 1100 bytes hold 2 whole sectors; the 14 bytes left over are ignored.
    return int(std::min<size_t>(size / mdrsectorsize, mdrsectorcount));
}

void scanmdrsectors(std::string_view bytes, Tmdrimage& image, std::vector<Tmdrfileentry>& entries,
                    std::string& cartridgename)
{
    entries.clear();
    cartridgename.clear();
    bool named = false;
    image.sectorcount = mdrsectorsin(bytes.size());
    // Positions start at 1, so sector p starts at byte (p - 1) * 543.
    for (int p = 1; p <= image.sectorcount; ++p) {
        Tmdrsector& s = image.sectors[size_t(p)];
        s = decodemdrsector(bytes.substr(size_t(p - 1) * mdrsectorsize, mdrsectorsize));
        if (!s.used)
            continue;
        // The cartridge name comes from the first used sector whose header flag is 1; later ones
        // do not replace it.
        if (!named && s.headerflag == 1) {
            cartridgename = std::string(s.cartridgename);
            named = true;
        }
        addmdrfileentry(entries, s.filename, (s.recordflags & notprintbit) == 0,
                        (s.recordflags & endoffilebit) != 0, s.recordnumber);
    }
}

// When two used sectors carry the same record of a file, the lower position wins and the other is
// never read.
int findmdrsector(const Tmdrimage& image, const Tmdrfileentry& entry, int record)
{
    for (int p = 1; p <= image.sectorcount; ++p) {
        const Tmdrsector& s = image.sectors[size_t(p)];
        if (s.used && s.recordnumber == record && s.filename == entry.name)
            return p;
    }
    // 0 is free as "not found" because position 0 is never filled.
    return 0;
}

void computemdrlengths(const Tmdrimage& image, std::vector<Tmdrfileentry>& entries)
{
    for (Tmdrfileentry& entry : entries) {
        int64_t total = 0;
        entry.cut = false;
        // Every record from 0 to highest must be found, or the file gets -1.
        for (int r = 0; r <= entry.highest && total >= 0; ++r) {
            const int p = findmdrsector(image, entry, r);
            if (p == 0) {
                total = -1;
                break;
            }
            const Tmdrsector& s = image.sectors[size_t(p)];
            entry.cut |= s.cut;
            // For a non-PRINT file with records 0 (512 bytes) and 1 (100 bytes), the total is 503
            // + 100 = 603.
            if (r == 0 && !entry.print) {
                // A first record too short for the file header holds no file.
                if (s.length < fileheadersize)
                    total = -1;
                else
                    total += s.length - int64_t(fileheadersize);
            } else {
                total += s.length;
            }
        }
        // The highest record must carry the end-of-file mark, and the total must fit a 16-bit
        // length.
        if (total >= 0 && (entry.endoffile != entry.highest || total > maxfilelength))
            total = -1;
        // A file whose last record is lost looks whole by its record numbers
        // (the end-of-file mark went with the record): the length its header
        // gives tells.
        if (total >= 0 && !entry.print) {
            // Record 0 was found by the loop above whenever total is still non-negative, so the
            // position here is never 0.
            const Tmdrsector& first = image.sectors[size_t(findmdrsector(image, entry, 0))];
            const Tmdrfileheader h = decodefileheader(first.data);
            // Only types 0..3 carry a length to check against; other types keep their total.
            if (h.type <= 3 && h.length != total)
                total = -1;
        }
        entry.total = total;
    }
}

// ---------------------------------------------------------------- the files

void addmdrprintheader(TSpectrumFile& file, std::string_view name)
{
    // A PRINT file has no 9-byte header, so only its name goes into the record.
    file.addinfoblock(mdrprintheader, {std::string(name)}, false);
}

bool addmdrheader(TSpectrumFile& file, std::string_view name, std::string_view header)
{
    const Tmdrfileheader h = decodefileheader(header);
    // The bytes are decoded before the size check, but nothing is added unless both checks pass.
    if (header.size() != fileheadersize || h.type > 3)
        return false;
    const std::string title = tapeheadername(name);
    const int64_t length = h.length, start = h.start, program = h.program, line = h.line;
    // The low five bits of the program byte give the letter: for example, 1 gives 1 + 96 = 97,
    // 'a'.
    const std::string letter(1, char((h.program & 31) + 96));
    auto add = [&](int type, const Ttemplatevalues& values) {
        // The 9 header bytes become the record's data.
        file.addblockparams(type, values, std::string(header), int32_t(fileheadersize), -1, false);
    };
    switch (h.type) {
    case 0:
        if (line >= 32768)
            add(mdrprogramheader, {title, program, std::max<int64_t>(0, length - program)});
        else
            add(mdrprogramlineheader, {title, line, program, std::max<int64_t>(0, length - program)});
        break;
    case 1: add(mdrnumheader, {title, letter + "()", length}); break;
    case 2: add(mdralphaheader, {title, letter + "$()", length}); break;
    default:
        // Exactly 6912 bytes at 16384 take the screen record; any other code block takes the byte
        // record.
        if (start == 16384 && length == 6912)
            add(mdrscreensheader, {title});
        else
            add(mdrbyteheader, {title, start, length});
        break;
    }
    return true;
}

// computemdrlengths must have run on the same image, because only entries with total >= 0 are
// joined.
void readmdrfiles(TSpectrumFile& file, const Tmdrimage& image,
                  const std::vector<Tmdrfileentry>& entries, TProgress* progress)
{
    if (progress)
        progress->start("", int64_t(entries.size()), false);
    int64_t done = 0;
    for (const Tmdrfileentry& entry : entries) {
        if (entry.total >= 0) {
            std::string data;
            data.reserve(size_t(entry.total));
            for (int r = 0; r <= entry.highest; ++r) {
                // Every record 0..highest was found when the total was computed, so the position
                // is never 0 here.
                const Tmdrsector& s = image.sectors[size_t(findmdrsector(image, entry, r))];
                std::string_view record = s.data.substr(0, s.length);
                if (r == 0 && entry.print) {
                    addmdrprintheader(file, entry.name);
                } else if (r == 0) {
                    // When addmdrheader refuses (type above 3), no header record is added, but the
                    // data still follows without the 9 header bytes.
                    addmdrheader(file, entry.name, record.substr(0, fileheadersize));
                    record.remove_prefix(fileheadersize);
                }
                data.append(record);
            }
            const int32_t length = int32_t(data.size());
            Tblockdata bytes;
            // A file with no data bytes gets an empty block of length 0.
            if (!data.empty())
                bytes = data;
            if (entry.cut) {
                // Marked as broken: its stored parity does not match, so the
                // mark stays on any tape the file is written to.
                const uint8_t parity = uint8_t(~tapeparity(255, data));
                file.addblockparams(brokenblock, {int64_t(parity)}, std::move(bytes), length, -1,
                                    false);
            } else {
                file.addblock(standardblock, std::move(bytes), length, -1, false);
            }
        }
        // Progress counts every entry, including the incomplete ones that were skipped.
        if (progress)
            progress->set(++done);
    }
    if (progress)
        progress->stop();
}

Tmdrresult readmdrfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                TProgress* progress, int64_t size, bool showmessages)
{
    file.addfiletypeinfo(ft_mdr, crctext, true, size);
    const std::string_view bytes = stream.remaining();
    Tmdrresult code = mdr_ok;
    const int sectors = mdrsectorsin(bytes.size());
    if (sectors == 0) {
        code = mdr_endoffile;
    } else {
        const size_t sectorbytes = size_t(sectors) * mdrsectorsize;
        Tmdrimage image;
        // For a full image of 137923 bytes, sectorbytes is 254 * 543 = 137922, and the byte at
        // that offset is the write-protection byte.
        image.writeprotected = bytes.size() > sectorbytes && bytes[sectorbytes] != 0;
        // The stream moves past the whole sectors and the write-protection byte if there is one;
        // any bytes beyond stay unread.
        stream.seek(stream.position() + std::min(bytes.size(), sectorbytes + 1));
        std::vector<Tmdrfileentry> entries;
        std::string name;
        scanmdrsectors(bytes.substr(0, sectorbytes), image, entries, name);
        file.addinfoblock(volumelabel, {trimright(name)}, false);
        file.addinfoblock(writeprotection, {std::string(noyestexts[image.writeprotected ? 1 : 0])},
                          false);
        computemdrlengths(image, entries);
        readmdrfiles(file, image, entries, progress);
        // A cut file outranks an incomplete one whatever their order, because mdr_incomplete is
        // only set while the code is still mdr_ok.
        for (const Tmdrfileentry& entry : entries) {
            if (entry.total >= 0 && entry.cut)
                code = mdr_recordcut;
            else if (entry.total < 0 && code == mdr_ok)
                code = mdr_incomplete;
        }
    }
    // Only a missing sector is shown as an error; a cut or incomplete file is shown as a warning.
    if (showmessages && code != mdr_ok)
        showmessage(std::string(mdrresultmessages[code]),
                    code == mdr_endoffile ? mk_error : mk_warning);
    return code;
}

// ---------------------------------------------------------------- load dispatch row

namespace {

// The row fails only when not one whole sector is present; damaged cartridges still load.
bool readmdrrow(Treaderarguments& a)
{
    return readmdrfile(a.file, a.stream, a.crctext, a.progress, a.size, a.showmessages) !=
           mdr_endoffile;
}

}  // namespace

void registermdrreaders(Treadertable& table)
{
    table.add(ft_mdr, readmdrrow);
}
