// M.G.T. disk images as the +D and DISCiPLE system (G+DOS 2a, with the
// UNIDOS subdirectories of file type 12) lays them out: 80 directory entries
// of 256 bytes on tracks 0..3 of side 0, files in chains of 510 data bytes
// and a two-byte link per 512-byte sector.
#include "formats/disks/mgtfiles.h"

#include "common/binaryarray.h"
#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/progress.h"
#include "common/utility.h"
#include "formats/disks/diskfiles.h"
#include "model/blockfields.h"
#include "model/blocktypes.h"
#include "model/disks/mgtimage.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <set>

namespace {

// Record offsets.
using Trecord = Tmgtheaderrecord;

constexpr size_t snapshot48size = 49152;
constexpr size_t snapshot128size = 1 + 8 * 16384;
constexpr int32_t sectorbytes = 512;
constexpr int32_t linkedbytes = 510;
constexpr int32_t logicalsectors = 1600;
constexpr int32_t directorysectors = 40;
constexpr int32_t directorybytes = 20480;
constexpr int32_t entrybytes = 256;

// Starts as 0, so an offset the reader cannot peek yields 0 as long as peek leaves the value
// unset; the writers below rely on short records reading as zeros rather than failing.
uint8_t byteat(const std::string& record, size_t offset)
{
    uint8_t value = 0;
    TByteReader(record).peek(offset, value);
    return value;
}

// Little-endian: the byte at offset is the low byte, so bytes 0x34 0x12 give 0x1234; a pair past
// the end reads as 0 through byteat.
uint16_t wordat(const std::string& record, size_t offset)
{
    return static_cast<uint16_t>(byteat(record, offset) | (byteat(record, offset + 1) << 8));
}

// Stores little-endian and only when both bytes fit inside the record; a word that would run past
// the end is dropped without a report.
void putword(std::string& record, size_t offset, uint16_t value)
{
    if (offset + 2 <= record.size()) {
        record[offset] = static_cast<char>(value & 0xFF);
        record[offset + 1] = static_cast<char>(value >> 8);
    }
}

// Like putword, writes nothing when the offset lies past the end of the record.
void putbyte(std::string& record, size_t offset, uint8_t value)
{
    if (offset < record.size())
        record[offset] = static_cast<char>(value);
}

// Files whose data on disk starts with the 9-byte file header.
bool hasfileheader(uint8_t type)
{
    // placefiles prepends the 9 header bytes only for these types, and takefile checks a custom
    // header's length only for them.
    return (type >= mft_basic && type <= mft_code) || type == mft_screen;
}

// Every header block is the whole directory record of Trecord::size bytes, and params fill the
// fields of the given header kind in the order the callers list them.
void addheader(TSpectrumFile& file, int type, const Ttemplatevalues& params, const std::string& record)
{
    file.addblockparams(type, params, record, int(Trecord::size), -1, false);
}

// Types beyond the end of mgtfiletypenames show as "Unknown", so an odd type byte still gives a
// readable name.
std::string typename_(uint8_t type)
{
    return type < mgtfiletypenames.size() ? mgtfiletypenames[type] : "Unknown";
}

}  // namespace

// Two characters, protected then hidden: a protected file that is not hidden gives "R.".
std::string mgtattributetext(bool protectedflag, bool hidden)
{
    return {protectedflag ? 'R' : '.', hidden ? 'H' : '.'};
}

// Letters may appear anywhere and in any case: "r", "HR" and ".S" all parse, and any other
// character is ignored. A text with neither letter clears both flags.
void parsemgtattributes(std::string_view text, bool& protectedflag, bool& hidden)
{
    const std::string upper = uppercase(text);
    protectedflag = upper.find('R') != std::string::npos;
    hidden = upper.find_first_of("HS") != std::string::npos;
}

// ---------------------------------------------------------------- reading

void convertmgtprogram(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                       const std::string& record)
{
    // The param word is the program length; the variables take up the rest, clamped at 0. Length
    // 1000 with param 800 gives 200, and param 1200 gives 0 rather than a negative size.
    const int64_t length = wordat(record, Trecord::lengthoffset);
    const int64_t program = wordat(record, Trecord::paramoffset);
    const int64_t variables = std::max<int64_t>(length - program, 0);
    const int64_t start = wordat(record, Trecord::startoffset);
    const int64_t autostart = wordat(record, Trecord::autostartoffset);
    // An autostart word of 65535 picks the header kind without a line number; any other value is
    // kept as the autostart line.
    if (autostart == 65535)
        addheader(file, mgtprogramheader, {std::string(name), program, variables, std::string(attributes), start},
                  record);
    else
        addheader(file, mgtprogramlineheader,
                  {std::string(name), autostart, program, variables, std::string(attributes), start}, record);
}

namespace {

// The array letter comes from the low five bits of the name byte plus 96. Name byte 0x81 gives 1 +
// 96 = 97, "a", which becomes "a()" with the numeric suffix or "a$()" with the string suffix.
void convertarray(int type, std::string_view suffix, std::string_view name, std::string_view attributes,
                  TSpectrumFile& file, const std::string& record)
{
    const std::string letter(1, static_cast<char>((byteat(record, Trecord::paramoffset) & 31) + 96));
    addheader(file, type,
              {std::string(name), letter + std::string(suffix), int64_t(wordat(record, Trecord::lengthoffset)),
               std::string(attributes), int64_t(wordat(record, Trecord::startoffset))},
              record);
}

// An array header whose type byte and name byte agree with its file type.
bool isarray(const std::string& record, uint8_t headertype, uint8_t namebits)
{
    // Array headers need the header type byte (1 numeric, 2 string, given by the callers), a
    // letter of 1..26 and the top two bits of the name byte equal to namebits. Name byte 0x81
    // passes as a numeric array; 0x9B fails because letter 27 is out of range.
    const uint8_t namebyte = byteat(record, Trecord::paramoffset);
    const int letter = namebyte & 31;
    return byteat(record, Trecord::typeoffset) == headertype && letter >= 1 && letter <= 26 &&
           (namebyte & 0xC0) == namebits;
}

}  // namespace

// Only called after isarray has accepted the record as a numeric array.
void convertmgtnumarray(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                        const std::string& record)
{
    convertarray(mgtnumheader, "()", name, attributes, file, record);
}

// Only called after isarray has accepted the record as a string array.
void convertmgtalphaarray(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                          const std::string& record)
{
    convertarray(mgtalphaheader, "$()", name, attributes, file, record);
}

void convertmgtbytes(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                     const std::string& record)
{
    const int64_t start = wordat(record, Trecord::startoffset);
    const int64_t length = wordat(record, Trecord::lengthoffset);
    const int64_t autostart = wordat(record, Trecord::autostartoffset);
    const std::string n(name), a(attributes);
    // Start 16384 with length 6912 gives one of the two screen header kinds, whatever the file
    // type byte says. Any other range gives a bytes header. In both cases an autostart word of 0
    // picks the kind without an autostart.
    if (start == 16384 && length == 6912) {
        if (autostart == 0)
            addheader(file, mgtscreensheader, {n, a}, record);
        else
            addheader(file, mgtscreensautostartheader, {n, a, autostart}, record);
    } else if (autostart == 0) {
        addheader(file, mgtbyteheader, {n, start, length, a}, record);
    } else {
        addheader(file, mgtbyteautostartheader, {n, start, length, a, autostart}, record);
    }
}

// Keeps every header field as its raw number, together with the type name and the header type
// byte. Records that fit no other kind can therefore be written back unchanged, through
// checkcustom and takefile.
void convertmgtcustom(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                      const std::string& record)
{
    addheader(file, mgtcustomheader,
              {std::string(name), typename_(byteat(record, Trecord::filetypeoffset)),
               int64_t(byteat(record, Trecord::typeoffset)), int64_t(wordat(record, Trecord::lengthoffset)),
               int64_t(wordat(record, Trecord::startoffset)), int64_t(wordat(record, Trecord::paramoffset)),
               int64_t(wordat(record, Trecord::autostartoffset)), std::string(attributes)},
              record);
}

void convertmgtsamfile(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                       const std::string& record)
{
    // SAM files count whole 16K pages plus a remainder word: 2 pages and 100 bytes give 2 * 16384
    // + 100 = 32868.
    const int64_t length =
        int64_t(byteat(record, Trecord::sampagesoffset)) * 16384 + wordat(record, Trecord::samlengthoffset);
    addheader(file, mgtsamfile,
              {std::string(name), typename_(byteat(record, Trecord::filetypeoffset)), length, std::string(attributes)},
              record);
}

namespace {

int64_t opentypelength(const std::string& record)
{
    // A 24-bit length, with the high byte above the usual word: high byte 1 and word 0x0010 give
    // 65552.
    return int64_t(byteat(record, Trecord::lengthhighoffset)) * 65536 + wordat(record, Trecord::lengthoffset);
}

}  // namespace

Tmgtentryresult convertmgtopentype(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                                   const std::string& record, const std::string& body)
{
    const int64_t length = opentypelength(record);
    // A body shorter than the header's length marks the file broken and adds no header. A longer
    // body is accepted, since it is made of whole sectors.
    if (static_cast<int64_t>(body.size()) < length)
        return mer_broken;
    addheader(file, mgtopentypeheader, {std::string(name), length, std::string(attributes)}, record);
    return mer_header;
}

Tmgtentryresult convertmgtexecute(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                                  const std::string& record, const std::string& body)
{
    // An execute file must be exactly one sector's data, 510 bytes; any other size is broken and
    // adds no header.
    if (body.size() != size_t(linkedbytes))
        return mer_broken;
    addheader(file, mgtexecuteheader, {std::string(name), std::string(attributes)}, record);
    return mer_header;
}

void convertmgtcreate(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                      const std::string& record)
{
    // Only the length word is kept; checkcreate checks the same value on the way back.
    addheader(file, mgtcreateheader,
              {std::string(name), int64_t(wordat(record, Trecord::lengthoffset)), std::string(attributes)}, record);
}

void convertmgtsubdirectory(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                            const std::string& record)
{
    // The units byte is kept as the subdirectory's size; checksubdirectory later turns that field
    // into a body of capacity * 256 bytes.
    addheader(file, mgtunidossubdir,
              {std::string(name), int64_t(byteat(record, Trecord::unitsoffset)), std::string(attributes)}, record);
}

namespace {

// The registers the interface pushed when it took the snapshot: first the
// word of LD A,R and PUSH AF (R above, the flags below, whose P/V bit is the
// interrupt state IFF2 gave), then AF, then PC. Popped from memory, the
// record's SP raised with each pop.
bool popregisters(const std::string& memory, std::string& record, Tsnapshotregisters& r)
{
    // The popped SP is written back into the record even when a pop fails, so the header added by
    // the caller always shows the SP after the pops. The low byte of the first word feeds both
    // interrupt flags through bit 2: word 0x2A44 gives R 0x2A with both flags set.
    uint16_t sp = wordat(record, Trecord::spoffset);
    uint16_t rword = 0, af = 0, pc = 0;
    const bool popped = popword(memory, sp, rword) && popword(memory, sp, af) && popword(memory, sp, pc);
    putword(record, Trecord::spoffset, sp);
    if (!popped)
        return false;
    r.r = rword >> 8;
    r.iff1 = r.iff2 = (rword & 0x04) ? 1 : 0;
    r.a = af >> 8;
    r.f = af & 0xFF;
    r.pc = pc;
    r.sp = sp;
    r.i = byteat(record, Trecord::ioffset);
    r.im = r.i == 0 || r.i == 63 ? 1 : 2;
    r.a_ = byteat(record, Trecord::a_offset);
    r.f_ = byteat(record, Trecord::f_offset);
    r.bc = wordat(record, Trecord::bcoffset);
    r.de = wordat(record, Trecord::deoffset);
    r.hl = wordat(record, Trecord::hloffset);
    r.bc_ = wordat(record, Trecord::bc_offset);
    r.de_ = wordat(record, Trecord::de_offset);
    r.hl_ = wordat(record, Trecord::hl_offset);
    r.ix = wordat(record, Trecord::ixoffset);
    r.iy = wordat(record, Trecord::iyoffset);
    return true;
}

void addmemory48k(TSpectrumFile& file, std::string memory)
{
    // One block covers all 48K from address 16384, in the same order as the body of a 48K
    // snapshot.
    const int number = file.addblock(standardblock, std::move(memory), int32_t(snapshot48size), -1, false);
    file.setgroupaddress(number, 16384);
}

}  // namespace

Tmgtentryresult convertmgtsnapshot48k(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                                      const std::string& record, const std::string& body)
{
    // The header block is added before the popped registers are checked, so a snapshot whose stack
    // cannot be popped still keeps its record. Registers and memory are added only on success.
    // mer_complete tells the walk not to add a data record, since the memory block replaces it.
    if (body.size() != snapshot48size)
        return mer_broken;
    std::string header = record;
    Tsnapshotregisters r;
    const bool popped = popregisters(body, header, r);
    addheader(file, mgt48ksnapshotheader, {std::string(name), std::string(attributes)}, header);
    if (!popped)
        return mer_broken;
    file.addregisterblocks(r, false);
    addmemory48k(file, body);
    return mer_complete;
}

Tmgtentryresult convertmgtsnapshot128k(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                                       const std::string& record, const std::string& body)
{
    if (body.size() != snapshot128size)
        return mer_broken;
    // The first body byte is the value written to port 7FFD, and its low three bits choose the
    // page at 49152. Port value 0x13 pages in page 3, and memory becomes pages 5, 2 and 3, in the
    // order they sit from 16384 up. The registers are popped from that 48K view.
    const uint8_t port = static_cast<uint8_t>(body[0]);
    const int paged = port & 7;
    auto page = [&body](int n) { return body.substr(1 + size_t(n) * 16384, 16384); };
    const std::string memory = page(5) + page(2) + page(paged);
    std::string header = record;
    Tsnapshotregisters r;
    const bool popped = popregisters(memory, header, r);
    addheader(file, mgt128ksnapshotheader, {std::string(name), std::string(attributes)}, header);
    if (!popped)
        return mer_broken;
    file.addregisterblocks(r, false);
    file.addinfoblock(out7ffdinfo, {int64_t(port)}, false);
    addmemory48k(file, memory);
    // Only pages not already in the 48K block become RAM page records. With page 3 paged in, pages
    // 0, 1, 4, 6 and 7 are added; with page 5 or 2 paged in, six pages are added.
    for (int n = 0; n < 8; ++n)
        if (n != 5 && n != 2 && n != paged)
            file.addrampage(n, page(n));
    return mer_complete;
}

Tmgtentryresult convertmgtentry(std::string_view name, std::string_view attributes, TSpectrumFile& file,
                                const std::string& record, int recordlength, const std::string& body)
{
    // A record of the wrong size adds no header, but still returns mer_header, so the caller keeps
    // the file's data as a data record.
    if (recordlength != int(Trecord::size) || record.size() != Trecord::size)
        return mer_header;
    const uint8_t type = byteat(record, Trecord::filetypeoffset);
    const uint8_t headertype = byteat(record, Trecord::typeoffset);
    // mer_header asks the caller to add the body as a data record, and mer_complete asks for
    // nothing more. Each case checks that the header type byte matches the file type; a mismatch
    // falls back to a custom header, so unusual records survive being read and written back.
    switch (type) {
        case mft_basic:
            if (headertype == 0)
                convertmgtprogram(name, attributes, file, record);
            else
                convertmgtcustom(name, attributes, file, record);
            return mer_header;
        case mft_numarray:
            if (isarray(record, 1, 0x80))
                convertmgtnumarray(name, attributes, file, record);
            else
                convertmgtcustom(name, attributes, file, record);
            return mer_header;
        case mft_stringarray:
            if (isarray(record, 2, 0xC0))
                convertmgtalphaarray(name, attributes, file, record);
            else
                convertmgtcustom(name, attributes, file, record);
            return mer_header;
        case mft_code:
        case mft_screen:
            if (headertype == 3)
                convertmgtbytes(name, attributes, file, record);
            else
                convertmgtcustom(name, attributes, file, record);
            return mer_header;
        case mft_snapshot48k: return convertmgtsnapshot48k(name, attributes, file, record, body);
        case mft_snapshot128k: return convertmgtsnapshot128k(name, attributes, file, record, body);
        case mft_microdrive:
        case mft_special: convertmgtcustom(name, attributes, file, record); return mer_header;
        case mft_opentype: return convertmgtopentype(name, attributes, file, record, body);
        case mft_execute: return convertmgtexecute(name, attributes, file, record, body);
        case mft_subdirectory: convertmgtsubdirectory(name, attributes, file, record); return mer_header;
        case mft_create: convertmgtcreate(name, attributes, file, record); return mer_header;
        case mft_sambasic:
        case mft_sambasic + 1:
        case mft_sambasic + 2:
        case mft_sambasic + 3:
        case mft_samscreen: convertmgtsamfile(name, attributes, file, record); return mer_header;
        default: return mer_complete;  // reserved, MASTERDOS and EDOS types: no record
    }
}

namespace {

// One directory and the subdirectories below it. The disk model reads each
// subdirectory at most once and not below its depth limit; this walk keeps
// its own depth and the first sectors of the subdirectories it entered, so
// a subdirectory that names itself or an ancestor ends here too.
void walkdirectory(TSpectrumFile& file, const std::string& path, Tcommondiskdirectory& directory,
                   TProgress* progress, int32_t depth, std::set<int32_t>& visited)
{
    // Entries of file type 0 are skipped. Progress is shown only at the top level, since the
    // recursion passes nullptr, and the loop stops at once when the load is halted.
    directory.readdirectory();
    const int32_t count = directory.getcount();
    if (progress)
        progress->start("", count, false);
    for (int32_t k = 0; k < count && !file.loadhalted(); ++k) {
        auto* mgt = dynamic_cast<TMGTFile*>(directory.getfile(k));
        if (mgt && mgt->filetype() != 0) {
            const std::string record = mgt->mgtrecord;
            const std::string attributes = mgtattributetext(byteat(record, Trecord::protectedoffset) != 0,
                                                            byteat(record, Trecord::hiddenoffset) != 0);
            // The path is set before getfullname, so the name used for the records and for deeper
            // recursion includes the directories above.
            mgt->path = path;
            const std::string name = mgt->getfullname();
            const Tmgtentryresult result =
                convertmgtentry(name, attributes, file, record, int(record.size()), mgt->body);
            if (result == mer_header) {
                adddiskdatarecord(file, mgt->body, mgt->status == dfs_intact);
                auto* sub = dynamic_cast<TMGTsubdirectory*>(mgt);
                // Descends only into an intact subdirectory that has sectors, lies above the depth
                // limit, and starts at a first sector not entered before. insert returns false for
                // a sector already in visited, which ends cycles.
                if (sub && sub->directory && mgt->status == dfs_intact && !sub->blocks.empty() && depth < maxmgtdepth &&
                    visited.insert(sub->blocks.front()).second)
                    walkdirectory(file, name, *sub->directory, nullptr, depth + 1, visited);
            } else if (result == mer_broken) {
                // A broken file gets no data record, and its status is downgraded so the disk
                // model knows it is damaged.
                mgt->status = dfs_damaged;
            }
        }
        if (progress)
            progress->set(k + 1);
    }
    if (progress)
        progress->stop();
}

}  // namespace

void addmgtdirectoryblocks(TSpectrumFile& file, const std::string& path, Tcommondiskdirectory& directory,
                           TProgress* progress)
{
    // A fresh set for each top-level walk, so sectors seen on an earlier disk do not stop this
    // one.
    std::set<int32_t> visited;
    walkdirectory(file, path, directory, progress, 0, visited);
}

Tdiskresult readmgtimage(int layout, TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                         bool showmessages, TProgress* progress)
{
    // The new image is handed to the file before it loads, so the file owns it even when loading
    // fails. The info and directory records are added only after a good load. Layout 2 is used
    // only when the caller asks for 2; any other value gives layout 1.
    return rundiskread(file, showmessages, [&]() -> Tdiskresult {
        Tdiskresult result = dr_ok;
        file.freediskimage();
        auto owned = std::make_unique<TMGTimage>(uint8_t(layout == 2 ? 2 : 1));
        TMGTimage* image = owned.get();
        file.setdiskimage(std::move(owned));
        result = image->loadfromstream(stream);
        if (result == dr_ok) {
            file.addfiletypeinfo(ft_mgt, crctext, true, size);
            file.addmgtdiskinfo(image->getlayout(), describediskimage(*image, 0));
            addmgtdirectoryblocks(file, std::string(), *image, progress);
        }
        return result;
    });
}

// ---------------------------------------------------------------- writing

namespace {

const Tblockarray& memorysections()
{
    // The block types that may make up the 48K memory run after the snapshot's register records.
    static const Tblockarray types = makeblockarray({screensblock, sysvarblock, channelblock, programblock,
                                                     varsblock, stacksblock, mcodeblock, udgblock, standardblock});
    return types;
}

const Tblockarray& ramrecords()
{
    // Page records 0..7; takesnapshot turns a block type into a page number by subtracting
    // rampage0block, so the order here does not matter to it.
    static const Tblockarray types = makeblockarray({rampage0block, rampage1block, rampage2block, rampage3block,
                                                     rampage4block, rampage5block, rampage6block, rampage7block});
    return types;
}

// The number of levels of a directory path ("A/B" has two).
int32_t pathlevels(const std::string& path)
{
    // An empty path is the root and has 0 levels; "A" has one.
    return path.empty() ? 0 : int32_t(std::count(path.begin(), path.end(), '/')) + 1;
}

// A file's full name as its header record shows it (control characters are
// shown as "?" there).
std::string shownfullname(const TMGTFile& file)
{
    // Used both for the duplicate check and for matching subdirectory names against file paths, so
    // both compare the same sanitized form.
    std::string name = file.getfullname();
    sanitizetext(name);
    return name;
}

// The directory a header's file lies in: its full name without the file's
// own name (the record's); the part before the last "/" when the full name
// does not end with that name.
std::string directorypath(std::string fullname, const std::string& record)
{
    // The record's own name, with trailing blanks removed and sanitized like the shown name. Full
    // name "GAMES/PROG" with record name "PROG" gives "GAMES", and a full name equal to the name
    // gives the root.
    std::string name = withouttrailingblanks(std::string_view(record).substr(Trecord::nameoffset, Trecord::namesize));
    sanitizetext(name);
    if (fullname == name)
        return {};
    if (fullname.size() > name.size() + 1 && fullname.compare(fullname.size() - name.size(), name.size(), name) == 0 &&
        fullname[fullname.size() - name.size() - 1] == '/')
        return fullname.substr(0, fullname.size() - name.size() - 1);
    return splitdirectorypath(fullname);
}

// The entries of a directory rebuilt from its files, one entry each.
Tdiskwriteresult buildmgtdirectory(TMGTimage& image, Tcommondiskdirectory& directory, std::string& data,
                                   const std::map<const Tcommondiskfile*, int>& records)
{
    // Each file's entry comes from the file itself, and the record found in records is reported if
    // that fails. A file missing from the map reports -1. The slot index given to the callback is
    // not used.
    return rebuilddiskdirectory(
        directory, data, entrybytes, '\0', int32_t(directory.files.size()), directory.getcount(),
        [&](int32_t f, int32_t, std::string& entry, int& record) {
            Tdiskwriteresult result;
            Tcommondiskfile* file = directory.files[size_t(f)].get();
            auto* mgt = dynamic_cast<TMGTFile*>(file);
            const auto found = records.find(file);
            record = found == records.end() ? -1 : found->second;
            if (!mgt || !mgt->getdirectoryentry(image, entry))
                return result.fail(dr_internalerror, record);
            return result;
        });
}

// An empty data type text means 3; text that is not a number becomes -1 and is refused. The file
// type must be a known name, and length and the three params must be words. The result is the
// length expected of the data record.
std::optional<int64_t> checkcustom(const std::string& params, int64_t)
{
    uint8_t type = 0;
    const std::string datatypetext = diskheadertext(params, mcf_datatype);
    const int32_t datatype = datatypetext.empty() ? 3 : texttointeger(datatypetext, -1);
    const int32_t length = diskheadervalue(params, mcf_length);
    if (!findmgtfiletype(diskheadertext(params, mcf_filetype), type) || datatype < 0 || datatype > 255 ||
        !isdiskword(length) || !isdiskword(diskheadervalue(params, mcf_param1)) ||
        !isdiskword(diskheadervalue(params, mcf_param2)) || !isdiskword(diskheadervalue(params, mcf_param3)))
        return std::nullopt;
    return length;
}

std::optional<int64_t> checkopentype(const std::string& params, int64_t)
{
    // 16777215 is the largest value of the 24-bit length that opentypelength reads back.
    const int32_t length = diskheadervalue(params, msf_size);
    if (length < 0 || length > 16777215)
        return std::nullopt;
    return length;
}

std::optional<int64_t> checkexecute(const std::string&, int64_t)
{
    // Always one sector's data, matching the exact size convertmgtexecute demands when reading.
    return linkedbytes;
}

std::optional<int64_t> checkcreate(const std::string& params, int64_t)
{
    // Create files store only a word length, so anything above 65535 is refused.
    const int32_t length = diskheadervalue(params, msf_size);
    return isdiskword(length) ? std::optional<int64_t>(length) : std::nullopt;
}

// A subdirectory's body: its capacity in entries.
std::optional<int64_t> checksubdirectory(const std::string& params, int64_t)
{
    // A capacity of 1..99 entries of 256 bytes each: capacity 10 gives a body of 2560 bytes.
    const int32_t capacity = diskheadervalue(params, msf_size);
    if (capacity < 1 || capacity > 99)
        return std::nullopt;
    return int64_t(capacity) * entrybytes;
}

// The header kinds of the DISCiPLE and +D, UNIDOS's, and SAM files (refused:
// this writer has no SAM disk). The headers with a memory address or an
// autostart check that field as well.
const std::vector<Tdiskheaderrow> headerrows = diskheaderrows(
    {mgtprogramheader, mgtprogramlineheader, mgtnumheader, mgtalphaheader, mgtbyteheader, mgtscreensheader}, true,
    {
        {mgtbyteautostartheader, dr_badbyteheader, ddk_code, checkdiskbytes, bhf_autostart},
        {mgtscreensautostartheader, dr_badbyteheader, ddk_screen, checkdiskscreen, shf_autostart},
        {mgtcustomheader, dr_badcustomheader, ddk_code, checkcustom, 0},
        {mgt48ksnapshotheader, dr_badregisters, ddk_code, checkdiskanylength, 0},
        {mgt128ksnapshotheader, dr_badregisters, ddk_code, checkdiskanylength, 0},
        {mgtopentypeheader, dr_badopentypeheader, ddk_long, checkopentype, 0},
        {mgtexecuteheader, dr_badcustomheader, ddk_whole, checkexecute, 0},
        {mgtunidossubdir, dr_baddirectorycapacity, ddk_whole, checksubdirectory, 0},
        {mgtcreateheader, dr_badcreateheader, ddk_whole, checkcreate, 0},
        {mgtsamfile, dr_samfile, ddk_code, nullptr, 0},
    });

// Builds an image through phases run in a fixed order by write. Files are collected into
// collected_ and checked while the list is still flat, then given sectors, moved into their
// subdirectories and listed in directories. records_ lets any phase name the header record behind
// a failure.
class Tmgtwriter {
public:
    Tmgtwriter(const TSpectrumFile& file, bool img, bool& skipped, std::vector<int>* skippedrecords)
        : file_(file), layout_(img ? 2 : 1), skipped_(skipped), skippedrecords_(skippedrecords)
    {
    }

    Tdiskwriteresult write(TMemoryStream& stream, TProgress* progress);

private:
    Tdiskwriteresult prepareimage();
    Tdiskwriteresult checknames() const;
    Tdiskwriteresult placefiles();
    Tdiskwriteresult resolvesubdirectories();
    Tdiskwriteresult writesubdirectories(Tcommondiskfiles& list, int32_t depth);
    Tdiskwriteresult builddirectories();
    void protectreservedentries(TBinaryArray& map);

    Tdiskresult takefile(const Tdiskheaderrow& row, const std::string& params, int64_t expected, int& index,
                         int last);
    Tdiskresult takeemptysubdirectory(const std::string& params, int64_t size, int index);
    Tdiskresult takesnapshot(bool is128k, const std::string& params, int& index, int last);
    void addcollected(bool subdirectory, const std::string& params, const std::string& record, Tdiskfilestatus state,
                      std::string body, int header);

    const TSpectrumFile& file_;
    // 2 for an IMG image and 1 otherwise; prepareimage accepts a loaded disk only when its
    // recorded format equals this.
    uint8_t layout_;
    bool& skipped_;
    std::vector<int>* skippedrecords_;
    std::unique_ptr<TMGTimage> image_;
    // Set when the loaded image was copied rather than created empty; only then does
    // protectreservedentries keep sectors of entries that gave no record.
    bool reused_ = false;
    Tcommondiskfiles collected_;
    std::map<const Tcommondiskfile*, int> records_;  // each file's header record
};

void Tmgtwriter::addcollected(bool subdirectory, const std::string& params, const std::string& record, Tdiskfilestatus state,
                              std::string body, int header)
{
    // A new subdirectory starts with one free entry per 256 bytes of its body: a body of 2560
    // bytes gives 10 free entries. The pointer is entered in records_ before the file moves into
    // collected_, and it stays valid because only the unique_ptr moves.
    const std::string path = directorypath(diskheadertext(params, nhf_name), record);
    std::unique_ptr<TMGTFile> made;
    if (subdirectory) {
        auto sub = std::make_unique<TMGTsubdirectory>(path, std::vector<int32_t>(), state, std::move(body), record,
                                                      image_.get());
        sub->directory->setentrystatuscount(int32_t(sub->body.size() / entrybytes), de_free);
        made = std::move(sub);
    } else {
        made = std::make_unique<TMGTFile>(path, std::vector<int32_t>(), state, std::move(body), record);
    }
    records_[made.get()] = header;
    collected_.addfile(std::move(made));
}

// A file is its header record and its data; files without the Spectrum
// file header (microdrive and special files) have no length of their own:
// their bodies are whole sectors, as read.
Tdiskresult Tmgtwriter::takefile(const Tdiskheaderrow& row, const std::string& params, int64_t expected, int& index,
                                 int last)
{
    // Snapshots and a subdirectory header with no standard data block after it are built here
    // without takediskfile. A custom header whose record is missing, or whose file type has no
    // file header, has its expected length dropped to -1, so its sectors are taken at any length.
    switch (row.type) {
    case mgt48ksnapshotheader:
    case mgt128ksnapshotheader: return takesnapshot(row.type == mgt128ksnapshotheader, params, index, last);
    case mgtunidossubdir:
        if (index >= last || file_.getblocktype(index + 1) != standardblock)
            return takeemptysubdirectory(params, expected, index);
        break;
    case mgtcustomheader:
        if (const std::string* record = file_.getblockdata(index);
            !record || !hasfileheader(byteat(*record, Trecord::filetypeoffset)))
            expected = -1;
        break;
    default: break;
    }
    Tcollecteddata taken;
    if (const Tdiskresult code =
            takediskfile(file_, index, last, Trecord::size, diskdatatypes(row.data), expected, fr_anylength, taken))
        return code;
    // taken.intact decides whether the file is written as intact or damaged.
    addcollected(row.type == mgtunidossubdir, params, taken.record, taken.intact ? dfs_intact : dfs_damaged, std::move(taken.bytes),
                 taken.header);
    return dr_ok;
}

// A subdirectory's header alone: an empty subdirectory of its capacity (size
// bytes), its end mark in the last two bytes.
Tdiskresult Tmgtwriter::takeemptysubdirectory(const std::string& params, int64_t size, int index)
{
    const std::string* data = file_.getblockdata(index);
    if (!data || data->size() != Trecord::size)
        return dr_lengthmismatch;
    // size is capacity * 256 from checksubdirectory, so it is at least 256: capacity 1 gives 254
    // zero bytes followed by 0xFF 0xFF.
    std::string body(size_t(size) - 2, '\0');
    body += "\xFF\xFF";
    addcollected(true, params, *data, dfs_intact, std::move(body), index);
    return dr_ok;
}

Tdiskresult Tmgtwriter::takesnapshot(bool is128k, const std::string& params, int& index, int last)
{
    // The header record must be exactly one directory record; its register fields are then
    // overwritten in a copy, and the block itself is left as it is.
    const std::string* data = file_.getblockdata(index);
    if (!data || data->size() != Trecord::size)
        return dr_lengthmismatch;
    std::string record = *data;
    const int header = index;

    // The register records directly after the header, all of them there.
    int memoryfirst = 0;
    Tsnapshotregisters r;
    // The register records must directly follow the header, with one extra record for 128K.
    // Negative values mean a register is missing. A 128K snapshot also needs a port 7FFD value of
    // 0..255.
    if (!file_.skipregisterinfo(index + 1, last, is128k ? 1 : 0, memoryfirst) ||
        !file_.getregisters(index + 1, memoryfirst - 1, r) || r.pc < 0 || r.im < 0 || r.iff1 < 0 || r.iff2 < 0 ||
        (is128k && (r.port7ffd < 0 || r.port7ffd > 255)))
        return dr_badregisters;
    // The record carries the registers the interface restores itself.
    const std::pair<size_t, int32_t> words[] = {{Trecord::iyoffset, r.iy},   {Trecord::ixoffset, r.ix},
                                                {Trecord::de_offset, r.de_}, {Trecord::bc_offset, r.bc_},
                                                {Trecord::hl_offset, r.hl_}, {Trecord::deoffset, r.de},
                                                {Trecord::bcoffset, r.bc},   {Trecord::hloffset, r.hl}};
    const std::pair<size_t, int32_t> bytes[] = {
        {Trecord::f_offset, r.f_}, {Trecord::a_offset, r.a_}, {Trecord::ioffset, r.i}};
    for (const auto& [offset, value] : words) {
        if (!isdiskword(value))
            return dr_badregisters;
        putword(record, offset, uint16_t(value));
    }
    for (const auto& [offset, value] : bytes) {
        if (value < 0 || value > 255)
            return dr_badregisters;
        putbyte(record, offset, uint8_t(value));
    }
    // A, F and R are not stored in the record but go onto the stack below, so they must fit in a
    // byte as well.
    for (int32_t value : {r.a, r.f, r.r})
        if (value < 0 || value > 255)
            return dr_badregisters;

    int memorynext = 0;
    std::string memory;
    int runfirst = 0, runlast = 0;
    // index is left unchanged on these failures; it moves only once the whole snapshot has been
    // taken.
    if (!file_.skipblocksof(memoryfirst, last, memorysections(), memorynext) ||
        !file_.getmemory48k(memoryfirst, memorynext - 1, memory, runfirst, runlast))
        return dr_nomemory48k;
    // The stack as the interface leaves it: PC, AF, then R with the flags
    // of LD A,R below it, whose P/V bit (bit 2) is the interrupt state. The
    // flags byte the memory holds there is kept (a snapshot read and written
    // back keeps every byte); only bit 2 follows the interrupt state.
    int32_t sp = r.sp;
    if (!pushword(memory, sp, r.pc) || !pushword(memory, sp, r.a * 256 + r.f))
        return dr_cannotpushregisters;
    // memory starts at address 16384, so flagsat indexes the byte at sp - 2, where the flags of
    // the next pushed word go. After the pushes, sp 32768 gives index 16382. Below 16386 there is
    // no such byte in memory, and 0 is used instead.
    const size_t flagsat = size_t(sp) - 2 - 16384;
    const uint8_t stored = sp >= 16386 && flagsat < memory.size() ? uint8_t(memory[flagsat]) : 0;
    if (!pushword(memory, sp, r.r * 256 + ((stored & ~0x04) | (r.iff1 ? 0x04 : 0))))
        return dr_cannotpushregisters;
    // The record's SP ends below all three words, which is the value popregisters raises again
    // when reading.
    putword(record, Trecord::spoffset, uint16_t(sp));
    // Points at the last memory record so that collection continues after it.
    index = memorynext - 1;
    if (!is128k) {
        addcollected(false, params, record, dfs_intact, std::move(memory), header);
        return dr_ok;
    }

    int pagesnext = 0;
    if (!file_.skipblocksof(memorynext, last, ramrecords(), pagesnext))
        return dr_norampages;
    // Pages not found among the records stay zero-filled; a page record of the wrong size or type
    // stops the write.
    const int paged = r.port7ffd & 7;
    std::string pages(8 * 16384, '\0');
    for (int i = memorynext; i < pagesnext; ++i) {
        const int page = file_.getblocktype(i) - rampage0block;
        const std::string* bytes = file_.getblockdata(i);
        if (!bytes || bytes->size() != 16384 || page < 0 || page > 7)
            return dr_internalerror;
        // The three pages in memory come from the 48K image, which holds the
        // pushed registers: a record of one of them is not written.
        if (page == 5 || page == 2 || page == paged)
            skipdiskrecord(skipped_, skippedrecords_, i);
        else
            pages.replace(size_t(page) * 16384, 16384, *bytes);
    }
    // The three 16K parts of the 48K image, with the pushed stack in them, replace pages 5, 2 and
    // the paged page. When the paged page is 5 or 2, its third part is written last and wins.
    const int inmemory[3] = {5, 2, paged};
    for (int k = 0; k < 3; ++k)
        pages.replace(size_t(inmemory[k]) * 16384, 16384, memory, size_t(k) * 16384, 16384);
    index = pagesnext - 1;
    // The body is the port byte followed by eight pages, 131073 bytes, the layout and size
    // convertmgtsnapshot128k requires.
    addcollected(false, params, record, dfs_intact, static_cast<char>(r.port7ffd) + pages, header);
    return dr_ok;
}

Tdiskwriteresult Tmgtwriter::checknames() const
{
    Tdiskwriteresult result;
    std::set<std::string> names;
    for (const auto& f : collected_.files) {
        const auto* mgt = dynamic_cast<const TMGTFile*>(f.get());
        const int record = records_.at(f.get());
        // Names are compared in upper case on their shown, sanitized form, so "a/x" and "A/X"
        // clash.
        if (!names.insert(uppercase(shownfullname(*mgt))).second)
            return result.fail(dr_duplicatefile, record);
        // Files deeper than the disk model reads could not be read back.
        if (pathlevels(mgt->path) > maxmgtdepth)
            return result.fail(dr_baddirectorycapacity, record);
    }
    return result;
}

Tdiskwriteresult Tmgtwriter::prepareimage()
{
    // A loaded disk is reused only when its recorded format equals layout_, and its image data is
    // copied so the document's disk stays as it is. Otherwise an empty disk of that format is
    // created.
    const Tdiskimagerow<TMGTimage> row = {
        [this](int& format, int&, Tdiskdescription& d) {
            return file_.getmgtdiskinfo(format, d) && format == layout_;
        },
        [](TMGTimage& image) { return int(image.getlayout()); },
        0,
        nullptr,
        [](TMGTimage& loaded, Tdiskresult&) {
            auto copy = std::make_unique<TMGTimage>(loaded.layout);
            copy->imagedata = loaded.imagedata;
            return copy;
        },
        [](int format, int) { return TMGTimage::createempty(format); },
        true,
    };
    Tdiskdescription d;
    Tdiskwriteresult result = preparediskimage(file_.diskimage(), row, image_, d, reused_);
    if (!result.ok())
        return result;
    int32_t pieces = 0, piecesize = 0;
    const int32_t size = image_->getdirectorysize(pieces, piecesize);
    // Every image must have exactly the 40 directory sectors of 512 bytes (20480) and 1600 logical
    // sectors of its block size.
    if (size != directorybytes)
        return result.fail(dr_baddirectorysize);
    if (image_->imagedata.empty() || image_->getblocksize() <= 0 || image_->getentrysize() > size ||
        image_->getimagesize() <= size)
        return result.fail(dr_writeerror);
    if (image_->getimagesize() / image_->getblocksize() != logicalsectors)
        return result.fail(dr_badimagesize);
    return result;
}

// Entries of a loaded disk that give no record (types this system does not
// show) stay in the directory: their sectors stay theirs.
void Tmgtwriter::protectreservedentries(TBinaryArray& map)
{
    // An empty disk has no such entries, and its map stays as placefiles set it.
    if (!reused_)
        return;
    int32_t pieces = 0, piecesize = 0;
    std::string directory;
    image_->getdirectorydata(pieces, piecesize, directory);
    TByteReader reader(directory);
    // Stops at the first entry that cannot be read. Map bit 0 of an entry is logical sector 40,
    // the first sector after the directory, which is why each bit is offset by directorysectors.
    for (int32_t e = 0; e < image_->getmaxentries(); ++e) {
        Tmgtentry entry;
        if (!entry.read(reader))
            break;
        if (image_->getentrystatus(e) != de_reserved || entry.type() == 0)
            continue;
        const TBinaryArray bits = TBinaryArray::createfromstring(entry.map);
        for (int32_t bit = 0; bit < int32_t(Tmgtentry::mapsize) * 8; ++bit)
            if (bits.getbit(bit))
                map.setbit(directorysectors + bit, true);
    }
}

Tdiskwriteresult Tmgtwriter::placefiles()
{
    Tdiskwriteresult result;
    // One bit per logical sector, set when taken: the directory's sectors 0..39 first, then
    // reserved entries, then each placed file in turn.
    TBinaryArray map(0, logicalsectors - 1);
    for (int32_t s = 0; s < directorysectors; ++s)
        map.setbit(s, true);
    protectreservedentries(map);
    for (const auto& f : collected_.files) {
        auto* mgt = dynamic_cast<TMGTFile*>(f.get());
        const int record = records_.at(f.get());
        const bool subdirectory = mgt->filetype() == mft_subdirectory;
        // A subdirectory is cut into 512-byte pieces with their last two bytes replaced by the
        // link, so its sector count matches what writesubdirectories expects. Other files fill 510
        // bytes per sector. A 1030-byte file needs (1030 + 509) / 510 = 3 sectors.
        const int32_t piece = subdirectory ? sectorbytes : linkedbytes;
        std::string data;
        if (hasfileheader(mgt->filetype()))
            data = mgt->mgtrecord.substr(Trecord::typeoffset, Trecord::headersize);
        data += mgt->body;
        const int32_t n = int32_t((int64_t(data.size()) + piece - 1) / piece);
        int32_t first = 0;
        // Each file takes one unbroken run of free logical sectors, searched from sector 0. When
        // none is long enough, the failure reports the free bytes and the bytes needed. A file
        // with no data takes no sector.
        if (n > 0 && !map.findbitrun(false, n, first, 0))
            return result.fail(dr_nospace, record, map.countbits(false) * sectorbytes, n * sectorbytes);
        mgt->blocks.clear();
        for (int32_t k = 0; k < n; ++k) {
            const int32_t logical = first + k;
            map.setbit(logical, true);
            const int32_t sector = image_->logicaltoimagesector(logical);
            mgt->blocks.push_back(sector);
            std::string bytes = data.substr(size_t(k) * size_t(piece), size_t(piece));
            bytes.resize(linkedbytes, '\0');
            uint8_t track = 0, next = 0;
            if (subdirectory) {
                // Links give the track and sector of the next logical sector. A file's last sector
                // links 0, 0; a subdirectory's sectors link 0, 0 except the last, which is 0xFF,
                // 0xFF.
                track = next = k == n - 1 ? 0xFF : 0;
            } else if (k < n - 1 && !image_->getsectoraddress(image_->logicaltoimagesector(logical + 1), track, next)) {
                return result.fail(dr_internalerror, record);
            }
            bytes += static_cast<char>(track);
            bytes += static_cast<char>(next);
            // A sector beyond the image data stops the write before writesector is called.
            if (sector < 0 || (int64_t(sector) + 1) * sectorbytes > int64_t(image_->imagedata.size()))
                return result.fail(dr_internalerror, record);
            image_->writesector(sector, bytes);
        }
    }
    return result;
}

Tdiskwriteresult Tmgtwriter::resolvesubdirectories()
{
    Tdiskwriteresult result;
    std::vector<std::string> paths;
    std::set<std::string> seen;
    // Distinct directory paths, compared without regard to case; files at the root have an empty
    // path and stay where they are.
    for (const auto& f : collected_.files) {
        const std::string& path = dynamic_cast<const TMGTFile&>(*f).path;
        if (!path.empty() && seen.insert(uppercase(path)).second)
            paths.push_back(path);
    }
    // Deepest first, so a subdirectory has its own files before it moves.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        const int32_t la = pathlevels(a), lb = pathlevels(b);
        return la != lb ? la > lb : uppercase(a) < uppercase(b);
    });
    for (const std::string& path : paths) {
        TMGTsubdirectory* target = nullptr;
        for (const auto& f : collected_.files)
            if (auto* sub = dynamic_cast<TMGTsubdirectory*>(f.get()); sub && sametext(shownfullname(*sub), path)) {
                target = sub;
                break;
            }
        // i advances only when the file stays, because deletefile removes entry i and shifts the
        // rest down. A path whose subdirectory is not among the files stops the write.
        for (int32_t i = 0; i < collected_.getcount();) {
            auto* mgt = dynamic_cast<TMGTFile*>(collected_.getfile(i));
            if (!sametext(mgt->path, path)) {
                ++i;
                continue;
            }
            if (!target)
                return result.fail(dr_nosubdirectory, records_.at(mgt));
            target->directory->addfile(collected_.deletefile(i, true));
        }
    }
    return result;
}

Tdiskwriteresult Tmgtwriter::writesubdirectories(Tcommondiskfiles& list, int32_t depth)
{
    Tdiskwriteresult result;
    // Subdirectories are handled depth-first, so a parent's entries are built after its children's
    // bodies are final. At the top depth is 1, and a subdirectory deeper than maxmgtdepth stops
    // the write.
    for (const auto& f : list.files) {
        auto* sub = dynamic_cast<TMGTsubdirectory*>(f.get());
        if (!sub)
            continue;
        const int record = records_.at(sub);
        if (depth > maxmgtdepth)
            return result.fail(dr_baddirectorycapacity, record);
        result = writesubdirectories(*sub->directory, depth + 1);
        if (!result.ok())
            return result;
        // Rebuilt from its own files alone: entries of a body read from
        // another disk would point at sectors this disk gives to others.
        std::string data(sub->body.size(), '\0');
        sub->directory->setentrystatuscount(int32_t(data.size() / entrybytes), de_free);
        result = buildmgtdirectory(*image_, *sub->directory, data, records_);
        if (!result.ok()) {
            result.record = record;
            return result;
        }
        // The rebuilt body must keep its capacity, and its 512-byte pieces must match the sectors
        // placefiles gave it. Each sector receives 510 bytes of the body followed by the link,
        // 0xFF 0xFF on the last.
        if (data.size() != sub->body.size())
            return result.fail(dr_badsubdirectorysize, record);
        sub->body = data;
        const size_t pieces = (data.size() + sectorbytes - 1) / sectorbytes;
        if (pieces != sub->blocks.size())
            return result.fail(dr_badsubdirectorysize, record);
        for (size_t k = 0; k < pieces; ++k) {
            std::string bytes = data.substr(k * sectorbytes, linkedbytes);
            bytes.resize(linkedbytes, '\0');
            bytes += k + 1 == pieces ? "\xFF\xFF" : std::string(2, '\0');
            const int32_t sector = sub->blocks[k];
            if (sector < 0 || (int64_t(sector) + 1) * sectorbytes > int64_t(image_->imagedata.size()))
                return result.fail(dr_internalerror, record);
            image_->writesector(sector, bytes);
        }
    }
    return result;
}

// Subdirectories are written from the deepest up, then the root lists every
// file that is not in a subdirectory.
Tdiskwriteresult Tmgtwriter::builddirectories()
{
    // Must run after resolvesubdirectories, when collected_ holds only the root's files.
    Tdiskwriteresult result = writesubdirectories(collected_, 1);
    if (!result.ok())
        return result;
    int32_t pieces = 0, piecesize = 0;
    std::string directory;
    image_->getdirectorydata(pieces, piecesize, directory);
    if (directory.size() != size_t(directorybytes))
        return result.fail(dr_badimagesize);
    // Ownership passes to the image, and the emptied collected_ holds nothing afterwards; records_
    // keys stay valid because only the unique_ptrs move.
    image_->files.clear();
    for (auto& f : collected_.files)
        image_->files.push_back(std::move(f));
    collected_.files.clear();
    result = buildmgtdirectory(*image_, *image_, directory, records_);
    if (!result.ok())
        return result;
    // The rebuilt 20480 bytes replace the image's directory; a size the image refuses stops the
    // write.
    if (!image_->setdirectorydata(directory))
        return result.fail(dr_baddirectorysize);
    return result;
}

Tdiskwriteresult Tmgtwriter::write(TMemoryStream& stream, TProgress* progress)
{
    // The phases run in this order. Placement works on the flat list before resolvesubdirectories
    // moves files into the tree that the directory phase walks. The save phase writes the image to
    // the stream whole.
    return rundiskwriter({
        .prepare = [this] { return prepareimage(); },
        .collect = [&] { return collectdiskfiles(file_, skipped_, skippedrecords_, progress, headerrows, 0,
                                                 std::bind_front(&Tmgtwriter::takefile, this)); },
        .check = [this] { return checknames(); },
        .place = [this] {
            const Tdiskwriteresult result = placefiles();
            return result.ok() ? resolvesubdirectories() : result;
        },
        .directory = [this] { return builddirectories(); },
        // The image is whole in memory, so it goes out whole.
        .save = [&] {
            Tdiskwriteresult result;
            if (const Tdiskresult code = image_->savetostream(stream))
                result.fail(code);
            return result;
        },
    });
}

}  // namespace

Tdiskresult writemgtimage(bool img, const TSpectrumFile& file, TMemoryStream& stream, bool& skipped, bool showmessages,
                          TProgress* progress, std::vector<int>* skippedrecords, std::string* message)
{
    // A fresh writer per call, so no image or collected files carry over between writes.
    return rundiskwrite(file, skipped, showmessages, message,
                        [&] { return Tmgtwriter(file, img, skipped, skippedrecords).write(stream, progress); });
}

// ---------------------------------------------------------------- dispatch rows

namespace {

bool readmgtrow(Treaderarguments& a)
{
    // IMG files are read with layout 2 and MGT files with layout 1.
    return readmgtimage(a.type == ft_img ? 2 : 1, a.file, a.stream, a.crctext, a.size, a.showmessages,
                        a.progress) == dr_ok;
}

int writemgtrow(Twriterarguments& a)
{
    // The writer's skipped records and message are filled in the caller's arguments.
    return writemgtimage(a.type == ft_img, a.file, a.stream, a.skipped, a.showmessages, a.progress,
                         &a.skippedrecords, &a.message);
}

}  // namespace

void registermgtreaders(Treadertable& table)
{
    // Both extensions use the one reader, which picks the layout from the type.
    table.add(ft_mgt, readmgtrow);
    table.add(ft_img, readmgtrow);
}

void registermgtwriters(Twritertable& table)
{
    // Both extensions share the one writer and the common disk texts.
    table.add(ft_mgt, writemgtrow, diskwritertexts());
    table.add(ft_img, writemgtrow, diskwritertexts());
}
