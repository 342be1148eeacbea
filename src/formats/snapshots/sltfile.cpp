// SLT snapshots: the Z80 snapshot, then the level table and its data (reader only).
#include "formats/snapshots/sltfile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "formats/snapshots/z80file.h"
#include "formats/snapshots/snapshotlayout.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <vector>

// Holds one message per Tsltresult, in enum order.
const std::string_view sltresultmessages[slt_resultcount] = {
    "",
    "File read error!",
    "Unexpected end of file!",
    "Cannot read included Z80 snapshot!",
    "Level data too long!",
    "Invalid signature!",
};
static_assert(std::size(sltresultmessages) == slt_resultcount);

namespace {

// The length must be given because the literal begins with zero bytes. Built from the literal
// alone, the view would end at the first zero and have length 0.
constexpr std::string_view sltsignature{"\0\0\0SLT", 6};
// An entry is two 16-bit words (type, level) and one 32-bit length.
constexpr size_t entrysize = 8;

enum Tsltdatatype : uint16_t { sd_end = 0, sd_level = 1, sd_screen = 3 };

struct Tsltentry {
    uint16_t type = 0;
    uint16_t level = 0;
    uint32_t length = 0;
};

// Reads entries until the all-zero one, which is not stored. Running out of bytes first gives
// slt_endoffile. An entry of type 0 with a nonzero level or length is kept and passed over later
// as an unknown type.
Tsltresult readtable(TByteReader& reader, std::vector<Tsltentry>& entries)
{
    for (;;) {
        if (reader.left() < entrysize)
            return slt_endoffile;
        Tsltentry entry;
        reader.u16le(entry.type);
        reader.u16le(entry.level);
        reader.u32le(entry.length);
        if (entry.type == sd_end && entry.level == 0 && entry.length == 0)
            return slt_ok;
        entries.push_back(entry);
    }
}

// One level or screen: its coded bytes decoded, never past sltmaxlevelsize.
Tsltresult decodeentry(std::string_view coded, std::string& decoded)
{
    // The unpacked size is checked before any output is made, so data that would pass 64K are
    // refused without being decoded.
    if (z80unpackedsize(false, coded) > sltmaxlevelsize)
        return slt_leveltoolong;
    decoded.clear();
    z80unpack(false, coded, sltmaxlevelsize, decoded);
    return slt_ok;
}

Tsltresult readentries(TSpectrumFile& file, TByteReader& reader, const std::vector<Tsltentry>& entries)
{
    // Each entry's data follow the one before it, whatever its type.
    uint64_t position = reader.position();
    for (const Tsltentry& entry : entries) {
        // A load that makes too many records, unpacks too much or that the
        // user breaks off stops here: the load dispatch tells why.
        if (file.loadhalted())
            return slt_ok;
        // start is the sum of all earlier lengths past the table, skipped entries included. With
        // lengths 100 and 50 before it, the third entry's data begin 150 bytes after the table.
        const uint64_t start = position;
        position += entry.length;
        // Other types and empty entries only advance position, so later entries still land where
        // they should.
        if ((entry.type != sd_level && entry.type != sd_screen) || entry.length == 0)
            continue;
        // The length is compared with what is left after start rather than added to start, so a
        // 32-bit length cannot overflow the test.
        if (start > reader.size() || reader.size() - start < entry.length)
            return slt_endoffile;
        reader.seek(size_t(start));
        std::string_view coded;
        reader.view(entry.length, coded);
        std::string decoded;
        if (const Tsltresult code = decodeentry(coded, decoded); code != slt_ok)
            return code;
        // Adds the decoded size to the load's count, which loadhalted checks before the next
        // entry.
        file.loadunpacked(decoded.size());
        const int32_t length = int32_t(decoded.size());
        // A level record carries its level number. For a screen, the level field is taken as the
        // border colour and goes in an info record after it.
        if (entry.type == sd_level) {
            file.addblockparams(sltlevelblock, {int64_t(entry.level)}, std::move(decoded), length, -1, false);
        } else {
            file.addblock(screensblock, std::move(decoded), length, -1, false);
            file.addinfoblock(sltborderblock, {int64_t(entry.level)}, true);
        }
    }
    return slt_ok;
}

Tsltresult readslt(TSpectrumFile& file, TMemoryStream& stream)
{
    const size_t start = stream.position();
    // Version 3 is tried first. If it fails, the stream goes back to where the snapshot began and
    // version 2 is tried from there.
    if (readz80v3(file, stream, true) != z80_ok) {
        stream.seek(start);
        if (readz80v2(file, stream, true) != z80_ok)
            return slt_snapshoterror;
    }
    // Whatever follows the snapshot is the level part.
    TByteReader reader(stream.remaining());
    // Emulators and converters write an SLT without levels as the bare
    // snapshot, with no signature and no table.
    if (reader.left() == 0)
        return slt_ok;
    std::string_view signature;
    if (!reader.view(sltsignature.size(), signature))
        return slt_endoffile;
    if (signature != sltsignature)
        return slt_badsignature;
    std::vector<Tsltentry> entries;
    if (const Tsltresult code = readtable(reader, entries); code != slt_ok)
        return code;
    // The stream is moved to its end even when readentries stops partway, and the records already
    // made stay.
    const Tsltresult code = readentries(file, reader, entries);
    stream.seek(stream.size());
    return code;
}

}  // namespace

Tsltresult readsltfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size)
{
    // The file-type record is added before readslt runs, whatever it returns.
    file.addfiletypeinfo(ft_slt, crctext, true, size);
    return reportsnapshotcode(readslt(file, stream), sltresultmessages, showmessages);
}

// ---------------------------------------------------------------- load dispatch row

void registersltreaders(Treadertable& table)
{
    table.add(ft_slt, codesnapshotrow<readsltfile>);
}
