// TZX tape images (TZX 1.20 and 1.1x): the header, the reading tables by
// revision, the reading loop with its packing of groups into meta blocks, and
// the writing walk over the block list with its tables by block type.
#include "formats/tape/tzxfile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "common/utility.h"
#include "formats/meta/metafile.h"
#include "formats/tape/tapfile.h"
#include "formats/tape/tzxblocks.h"
#include "model/blockfields.h"
#include "formats/tape/tzxnames.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>

const std::string_view tzxresultmessages[tzxresultcount + 4] = {
    "",
    "File read error!",
    "Unexpected end of file!",
    "Data block has no data!",
    "Invalid block type!",
    "Invalid header length!",
    "File write error!",
    "Invalid block length!",
    "Internal error!",
    "Too many pulses (max. 255)!",
    "Pulse duration mismatch (max. 65535)!",
    "Pulse repeats mismatch (max. 255)!",
    "Illegal pulse sequence string!",
    "CSW reading/extracting error!",
    "Unknown CSW compression method!",
    "CSW writing error!",
    "Invalid string length (max. 255)!",
    "Too many calls (max. 65535)!",
    "Invalid signal level!",
    "Too many archive info items (max. 255)!",
    "Pulse string has no pulses!",
    "Archive info too big!",
    "Too many hardware ids (max. 255)!",
    "Invalid emulation info parameters!",
    "Invalid snapshot type!",
    "Bad signature!",
    "Illegal pulse value (0..65535)!",
    "Illegal polarity value!",
    "Missing generalized symbol!",
    "Illegal generalized symbol string!",
    "Bad generalized symbol index!",
    "Invalid or incomplete generalized block!",
    "Too many generalized sync definitions!",
    "Too many generalized data definitions!",
    "Missing POKEs!",
    "POKE trainer block mismatch!",
    "Missing POKE trainer!",
    "Too many POKE definitions (max. 255)!",
    "Invalid picture type!",
    "Invalid custom block identification (max. 16 characters)!",
    "Unknown TZX block!",
    "Invalid additional block info!",
    "Too many pilot sync symbols (max. 256)!",
    "Needs only one sync data stream!",
    "Too many data symbols (max. 256)!",
    "Needs only one data stream!",
    "Too many select definitions (max. 255)!",
    "Too many archive info items (max. 255)!",
    "Empty pilot/sync symbol!",
    "Empty pilot/sync data stream!",
    "Not enough pulse symbols!",
    "Invalid meta block!",
    "More than 4096 blocks in a row carry no data (jumps, calls, pauses, tones, texts): the program reads at "
    "most 4096 of them in a row!",
    "Invalid message display time (max. 255 seconds)!",
    "Invalid sampling rate (max. 16777215 Hz)!",
    "Invalid additional bits of C64 turbo data (max. 3)!",
    "A jump, call or selection leads to a block that is no longer in the document!",
    "A jump, call or selection leads farther than a TZX file can say (32768 blocks back, 32767 ahead)!",
    // The rows after the codes: the symbol polarities of generalized data.
    "Opposite as current",
    "Same as current",
    "Force low",
    "Force high",
};
static_assert(std::size(tzxresultmessages) == tzx_targetfar + 1 + 4);

namespace {

constexpr std::string_view tzxsignature = "ZXTape!";
constexpr uint8_t endoftext = 26;
constexpr uint8_t groupstartid = 0x21;
constexpr uint8_t groupendid = 0x22;
// Meta blocks inside meta blocks are expanded this deep at most.
constexpr int maxmetadepth = 16;

std::string decimal(int value)
{
    return std::to_string(value);
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

std::string tzxparam(std::string_view params, int n)
{
    return getfield(params, n, templatevalueseparator);
}

int64_t tzxparamnumber(std::string_view params, int n, int64_t defaultvalue)
{
    return tapeparamnumber(params, n, defaultvalue);
}

Ttzxresult tzxcodefromtap(int tapcode)
{
    static constexpr Ttzxresult codes[] = {tzx_ok,         tzx_invalidtype,   tzx_invalidheaderlength,
                                    tzx_writeerror, tzx_invalidlength, tzx_internalerror};
    static_assert(std::size(codes) == tap_internalerror + 1);
    return tapcode >= 0 && tapcode <= tap_internalerror ? codes[tapcode] : tzx_internalerror;
}

Ttzxresult tzxneed(const TByteReader& in, size_t count)
{
    return in.left() < count ? tzx_endoffile : tzx_ok;
}

void puttzx16(std::string& out, int64_t value)
{
    TByteWriter(out).u16le(uint64_t(value) & 0xFFFF);
}

Ttzxresult writetzxbody(Ttzxwriter& w, uint8_t id, const std::string& body)
{
    w.out.write(std::string(1, char(id)));
    w.out.write(body);
    return tzx_ok;
}

int64_t tzxpausefield(int64_t pause)
{
    return std::clamp<int64_t>(pause, 0, tzxlongestpause);
}

void writetzxpauseblocks(Ttzxwriter& w, int64_t pause)
{
    for (; pause > 0; pause -= tzxlongestpause) {
        std::string body;
        puttzx16(body, std::min(pause, tzxlongestpause));
        writetzxbody(w, 0x20, body);
    }
}

void writetzxpauserest(Ttzxwriter& w, int64_t pause)
{
    writetzxpauseblocks(w, pause - tzxlongestpause);
}

Ttzxresult readtzxstringblock(Ttzxreader& r, int type)
{
    std::string text;
    if (const Ttzxresult code = readtzxstring(r.in, text); code != tzx_ok)
        return code;
    r.file.addinfoblock(type, {tzxtexttorecord(text)}, false);
    return tzx_ok;
}

Ttzxresult writetzxstringblock(Ttzxwriter& w, uint8_t id, int index)
{
    std::string params;
    if (!w.file.getparams(index, params))
        return tzx_internalerror;
    std::string body;
    if (const Ttzxresult code = writetzxstring(body, tzxtextfromrecord(tzxparam(params, txf_text))); code != tzx_ok)
        return code;
    return writetzxbody(w, id, body);
}

Ttzxresult Ttzxwriter::refuse(Ttzxresult code, int index, std::string value)
{
    return flags.refused.first(code, outerindex >= 0 ? outerindex : index, std::move(value));
}

void Ttzxwriter::skip(int index)
{
    const int reported = outerindex >= 0 ? outerindex : index;
    if (layout)
        ++layout->skips;
    flags.skipped = true;
    if (flags.skippedrecords.empty() || flags.skippedrecords.back() != reported)
        flags.skippedrecords.push_back(reported);
}

bool Ttzxwriter::allows(Ttzxkind kind, int index)
{
    switch (kind) {
    case tk_old:
        // A 1.20 reader refuses these IDs: such a file would end there.
        if (rules == tzxw_120) {
            skip(index);
            return false;
        }
        flags.oldkinds = true;
        return true;
    case tk_old35:
        // Written, but a 1.20 file reads it back as plain custom information.
        flags.oldkinds = true;
        if (rules == tzxw_120)
            skip(index);
        return true;
    case tk_120:
        if (rules == tzxw_113) {
            skip(index);
            return false;
        }
        flags.needs120 = true;
        return true;
    default:
        return true;
    }
}

// ---------------------------------------------------------------- block distances

namespace {

// How long a block is behind its ID byte: a fixed part and a length field
// in it (little-endian, 0 to 4 bytes) times a unit, as the block table of
// the format lays each ID out.
struct Ttzxlengthrow {
    uint8_t id;
    uint8_t fixed;
    uint8_t at;    // where the length field lies
    uint8_t size;  // its bytes; 0: none
    uint8_t unit;  // what one of it counts in bytes
};
constexpr Ttzxlengthrow lengthrows[] = {
    {0x10, 0x04, 0x02, 2, 1}, {0x11, 0x12, 0x0F, 3, 1}, {0x12, 0x04, 0, 0, 0},    {0x13, 0x01, 0x00, 1, 2},
    {0x14, 0x0A, 0x07, 3, 1}, {0x15, 0x08, 0x05, 3, 1}, {0x16, 0x28, 0x25, 3, 1}, {0x17, 0x16, 0x13, 3, 1},
    {0x18, 0x04, 0x00, 4, 1}, {0x19, 0x04, 0x00, 4, 1}, {0x20, 0x02, 0, 0, 0},    {0x21, 0x01, 0x00, 1, 1},
    {0x22, 0x00, 0, 0, 0},    {0x23, 0x02, 0, 0, 0},    {0x24, 0x02, 0, 0, 0},    {0x25, 0x00, 0, 0, 0},
    {0x26, 0x02, 0x00, 2, 2}, {0x27, 0x00, 0, 0, 0},    {0x28, 0x02, 0x00, 2, 1}, {0x2A, 0x04, 0, 0, 0},
    {0x2B, 0x05, 0, 0, 0},    {0x30, 0x01, 0x00, 1, 1}, {0x31, 0x02, 0x01, 1, 1}, {0x32, 0x02, 0x00, 2, 1},
    {0x33, 0x01, 0x00, 1, 3}, {0x34, 0x08, 0, 0, 0},    {0x35, 0x14, 0x10, 4, 1}, {0x40, 0x04, 0x01, 3, 1},
    {0x5A, 0x09, 0, 0, 0},
};

const Ttzxlengthrow* findlengthrow(uint8_t id)
{
    for (const Ttzxlengthrow& row : lengthrows)
        if (row.id == id)
            return &row;
    return nullptr;
}

}  // namespace

bool tzxblockstarts(std::string_view blocks, std::vector<size_t>& starts)
{
    starts.clear();
    size_t at = 0;
    while (at < blocks.size()) {
        const Ttzxlengthrow* row = findlengthrow(uint8_t(blocks[at]));
        if (!row)
            return false;
        const size_t body = at + 1;
        if (blocks.size() - body < row->fixed)
            return false;
        uint64_t length = row->fixed;
        if (row->size > 0) {
            uint64_t value = 0;
            for (int k = row->size - 1; k >= 0; --k)
                value = (value << 8) | uint8_t(blocks[body + row->at + size_t(k)]);
            length += value * row->unit;
        }
        if (length > blocks.size() - body)
            return false;
        starts.push_back(at);
        at = body + size_t(length);
    }
    return true;
}

Ttzxresult notetzxtarget(Ttzxwriter& w, size_t block, size_t field, int index, int first, int last)
{
    const Ttarget target = w.targets ? w.targets->of(index) : w.file.gettarget(index);
    if (target.kind != tg_record && target.kind != tg_outside)
        return w.refuse(tzx_losttarget, index, "");
    if (!w.layout)
        return tzx_ok;
    const int reportedfirst = w.outerindex >= 0 ? w.outerindex : first;
    const int reportedlast = w.outerindex >= 0 ? w.outerindex : last;
    const bool outside = target.kind == tg_outside;
    w.layout->fields.push_back({w.scope, w.file.getblocknumber(first), block, field, outside,
                                outside ? int64_t(target.distance) : int64_t(w.file.getblocknumber(target.record)),
                                reportedfirst, reportedlast});
    return tzx_ok;
}

// ---------------------------------------------------------------- reading

namespace {

// The block IDs in the order of the format's block table.
constexpr Ttzxreadrow readrows[] = {
    {0x10, ri_both, readtzxstandardspeed},
    {0x11, ri_both, readtzxturbospeed},
    {0x12, ri_both, readtzxpuretone},
    {0x13, ri_both, readtzxpulsesequence},
    {0x14, ri_both, readtzxpuredata},
    {0x15, ri_both, readtzxdirectrecording},
    {0x16, ri_old, readtzxc64rom},
    {0x17, ri_old, readtzxc64turbo},
    {0x18, ri_120, readtzxcswrecording},
    {0x19, ri_120, readtzxgeneralized},
    {0x20, ri_both, readtzxpause},
    {0x21, ri_both, readtzxgroupstart},
    {0x22, ri_both, readtzxgroupend},
    {0x23, ri_both, readtzxjump},
    {0x24, ri_both, readtzxloopstart},
    {0x25, ri_both, readtzxloopend},
    {0x26, ri_both, readtzxcallsequence},
    {0x27, ri_both, readtzxreturn},
    {0x28, ri_both, readtzxselect},
    {0x2A, ri_both, readtzxstop48k},
    {0x2B, ri_120, readtzxsignallevel},
    {0x30, ri_both, readtzxtext},
    {0x31, ri_both, readtzxmessage},
    {0x32, ri_both, readtzxarchiveinfo},
    {0x33, ri_both, readtzxhardwaretype},
    {0x34, ri_old, readtzxemulationinfo},
    {0x35, ri_both, readtzxcustominfo},
    {0x40, ri_old, readtzxsnapshot},
    {0x5A, ri_both, readtzxglue},
};

}  // namespace

const std::span<const Ttzxreadrow> tzxreadtable(readrows);

namespace {

// Tells the user of jumps, calls and selections that lead out of the tape;
// they stay in the list as they were read.
void reporttargetsoutside(const TSpectrumFile& file, int firstblock)
{
    if (file.blocks().targetcount() == 0)
        return;
    const std::vector<int> outside = tzxtargetsoutside(file, firstblock);
    if (outside.empty())
        return;
    std::string text = "Jumps, calls or selections that lead outside the tape (kept as they are):";
    constexpr size_t shown = 10;
    for (size_t k = 0; k < outside.size() && k < shown; ++k) {
        std::string params;
        file.getparams(outside[k], params);
        text += "\nblock " + file.getblocknumbertext(outside[k]) + " to block " +
                tzxparam(params, jmf_target);
    }
    if (outside.size() > shown)
        text += "\n...";
    showmessage(text, mk_warning);
}

Ttzxresult readtzxblock(uint8_t id, Ttzxreader& reader)
{
    for (const Ttzxreadrow& row : tzxreadtable) {
        if (row.id != id)
            continue;
        const bool inrevision = row.readin == ri_both || (row.readin == ri_120) == reader.is120();
        if (!inrevision && reader.outofrevision &&
            reader.outofrevision->find(char(id)) == std::string::npos)
            reader.outofrevision->push_back(char(id));
        return row.reader(reader);
    }
    return tzx_unknownblock;
}

// The version record says which IDs read lie outside the file's revision,
// and how many blocks that play nothing were left out.
void notereading(TSpectrumFile& file, int versionrecord, std::string_view ids, int emptyblocks)
{
    std::string note;
    if (!ids.empty()) {
        note += " (blocks of another revision:";
        for (size_t k = 0; k < ids.size(); ++k)
            note += (k ? ", " : " ") + inttohex(uint8_t(ids[k]), 2) + "h";
        note += ")";
    }
    if (emptyblocks > 0)
        note += " (empty blocks left out: " + decimal(emptyblocks) + ")";
    if (!note.empty())
        file.setblockinfo(versionrecord, file.getblockinfo(versionrecord) + note);
}

// The last record of each of the first count blocks read, each of which
// made one record, the first of them record first.
void writeblocklast(std::vector<int>& blocklast, int first, int64_t count)
{
    blocklast.reserve(size_t(count) + 1);
    for (int64_t k = 0; k < count; ++k)
        blocklast.push_back(int(first + k));
}

// Moves the records a group collection holds to the file, the group around
// its first record packed into one meta block when asked.
void flushgroup(TSpectrumFile& temporary, TSpectrumFile& file, bool pack)
{
    if (temporary.getblockcount() == 0)
        return;
    if (pack)
        temporary.grouptometablock(0);
    file.appendblocks(temporary, 0, temporary.getblockcount() - 1);
    temporary.clear();
}

}  // namespace

bool Ttzxreader::halted() const
{
    return loading ? loading->loadhalted(file.getblockcount()) : file.loadhalted();
}

Ttzxresult readtzxfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                std::vector<std::string>* infolist, TProgress* progress, bool collectgroups,
                bool showmessages, int64_t size)
{
    TByteReader in(stream.remaining());
    const size_t start = stream.position();
    Ttzxresult code = tzx_ok;
    int firstblock = -1;
    std::string_view header;
    if (!in.view(tzxheadersize, header)) {
        code = tzx_endoffile;
    } else if (header.substr(0, tzxsignature.size()) != tzxsignature ||
               uint8_t(header[7]) != endoftext) {
        code = tzx_badsignature;
    } else {
        const int major = uint8_t(header[8]);
        const int minor = uint8_t(header[9]);
        file.addfileversioninfo(ft_tzx, crctext, decimal(major) + "." + decimal(minor), size);
        firstblock = file.getblockcount();
        if (progress)
            progress->start("", int64_t(stream.size()), false);
        std::string outofrevision;
        int emptyblocks = 0;
        Ttzxreader reader{file, in, major * 100 + minor, infolist, &outofrevision, &emptyblocks};
        // The targets of jumps, calls and selections, and the last record
        // each block read made (packed groups keep their distances). While
        // every block made one record, block k made record firstblock + k:
        // the list is written out only at the first block that made none or
        // several, or for the targets at the end.
        std::vector<Ttzxreadtarget> targets;
        std::vector<int> blocklast;
        int64_t blocks = 0;
        bool oneeach = true;
        if (!collectgroups)
            reader.targets = &targets;
        // The collection of a group, made only when groups are packed (a
        // document is not free to make: it draws its block icons).
        std::unique_ptr<TSpectrumFile> temporary;
        if (collectgroups)
            temporary = std::make_unique<TSpectrumFile>();
        Ttzxreader grouped{collectgroups ? *temporary : file, in, reader.version, infolist,
                           &outofrevision, &emptyblocks,
                           collectgroups ? &file : nullptr};
        int depth = 0;
        int emptyrun = 0;
        while (code == tzx_ok && !in.atend() &&
               !file.loadhalted(temporary ? temporary->getblockcount() : 0)) {
            uint8_t id;
            in.u8(id);
            // The document the block's records go to, and how many it held.
            TSpectrumFile* target = &file;
            int before = 0;
            if (!collectgroups) {
                before = file.getblockcount();
                reader.block = blocks;
                code = readtzxblock(id, reader);
                const int made = file.getblockcount();
                if (oneeach && made != before + 1) {
                    oneeach = false;
                    writeblocklast(blocklast, firstblock, blocks);
                }
                if (!oneeach)
                    blocklast.push_back(made > before ? made - 1 : -1);
                ++blocks;
            } else {
                // A group start at depth 0 opens a collection that its
                // matching end closes; nested groups stay inside it.
                if (id == groupstartid)
                    ++depth;
                if (depth > 0) {
                    target = temporary.get();
                    before = target->getblockcount();
                    code = readtzxblock(id, grouped);
                } else {
                    flushgroup(*temporary, file, id == groupendid);
                    before = file.getblockcount();
                    code = readtzxblock(id, reader);
                }
                if (id == groupendid && --depth == 0) {
                    flushgroup(*temporary, file, true);
                    target = nullptr;
                }
            }
            // A block that made records and no data: a pause, a tone, a
            // text, a jump. A TZX may hold any number of them, but the
            // reader takes a long run as the limit it draws, not damage: a
            // file of such blocks alone would make a record of every few
            // bytes.
            if (target && target->getblockcount() > before) {
                bool empty = true;
                for (int i = before; empty && i < target->getblockcount(); ++i)
                    empty = target->getblocklength(i) <= 0;
                emptyrun = empty ? emptyrun + 1 : 0;
                if (code == tzx_ok && emptyrun > maxemptyblockrun)
                    code = tzx_emptyrun;
            }
            if (progress)
                progress->set(int64_t(start + in.position()));
        }
        // A group without its end stays as plain records.
        if (temporary)
            flushgroup(*temporary, file, false);
        if (!targets.empty()) {
            if (oneeach)
                writeblocklast(blocklast, firstblock, blocks);
            placetzxreadtargets(file, blocklast, targets);
        }
        if (progress)
            progress->stop();
        notereading(file, firstblock - 1, outofrevision, emptyblocks);
    }
    stream.seek(start + in.position());
    // A load that stopped at its limits says why in the load dispatch; what
    // was read of it goes.
    showmessages = showmessages && !file.loadhalted();
    if (showmessages && code != tzx_ok)
        showmessage(std::string(tzxresultmessages[code]), mk_error);
    if (showmessages && firstblock >= 0)
        reporttargetsoutside(file, firstblock);
    return code;
}

// ---------------------------------------------------------------- writing

namespace {

// Rows by the order of the block IDs written.
constexpr Ttzxwriterow writerows[] = {
    {tapeprogramheader, tapescreensheader, 0x10, tk_both, writetzxtapeentry, false, false},
    {tapebrokenheader, fragmentblock, 0x10, tk_both, writetzxtapeentry, false, false},
    {tapecustomheader, tapecustomheader, 0x10, tk_both, writetzxtapeentry, false, false},
    {tzxpuretone, tzxpuretone, 0x12, tk_both, writetzxpuretone, false, false},
    {tzxpulsesequence, tzxpulsesequence, 0x13, tk_both, writetzxpulsesequence, true, false},
    {tzxgenericpulses, tzxgenericpulses, 0x13, tk_both, writetzxgenericpulses, false, false},
    {tzxdirectrecording, tzxdirectrecording, 0x15, tk_both, writetzxdirectrecording, false, false},
    {tzxc64block, tzxc64block, 0x16, tk_old, writetzxc64rom, false, false},
    {tzxc64turboblock, tzxc64turboblock, 0x17, tk_old, writetzxc64turbo, false, false},
    {cswrecordingblock, cswrecordingblock, 0x18, tk_120, writetzxcswrecording, false, false},
    {tzxgeneralizedsync, tzxgeneralizedsync, 0x19, tk_120, writetzxgeneralizeddata, true, true},
    {tzxgeneralizeddata, tzxgeneralizeddata, 0x19, tk_120, writetzxgeneralizeddata, true, true},
    {tzxpauseblock, tzxstopblock, 0x20, tk_both, writetzxpause, false, false},
    {pzxpauseblock, pzxpauseblock, 0x20, tk_both, writetzxpause, false, false},
    {tzxgroupstartblock, tzxgroupstartblock, 0x21, tk_both, writetzxgroupstart, false, false},
    {tzxgroupendblock, tzxgroupendblock, 0x22, tk_both, writetzxidonly, false, false},
    {tzxjumpblock, tzxjumpblock, 0x23, tk_both, writetzxjump, false, false},
    {tzxloopstartblock, tzxloopstartblock, 0x24, tk_both, writetzxloopstart, false, false},
    {tzxloopendblock, tzxloopendblock, 0x25, tk_both, writetzxidonly, false, false},
    {tzxcallblock, tzxcallblock, 0x26, tk_both, writetzxcallsequence, true, false},
    {tzxreturnblock, tzxreturnblock, 0x27, tk_both, writetzxidonly, false, false},
    {tzxselectionblock, tzxselectionblock, 0x28, tk_both, writetzxselect, true, false},
    {tzxstoptape48kblock, tzxstoptape48kblock, 0x2A, tk_both, writetzxstop48k, false, false},
    {cswsetsignallevel, cswsetsignallevel, 0x2B, tk_120, writetzxsignallevel, false, false},
    {tzxtextblock, tzxtextblock, 0x30, tk_both, writetzxtext, false, false},
    {tzxmessageblock, tzxmessageblock, 0x31, tk_both, writetzxmessage, false, false},
    {tzxarchiveblock, tzxarchiveblock, 0x32, tk_both, writetzxarchiveinfo, true, false},
    {tzxhardwareblock, tzxhardwareblock, 0x33, tk_both, writetzxhardwaretype, true, false},
    {tzxemulationblock, tzxemulationblock, 0x34, tk_old, writetzxemulationinfo, true, false},
    {tzxcustominfoblock, tzxcustominfoblock, 0x35, tk_both, writetzxcustominfo, false, false},
    {tzxpoketrainerlist, tzxpoketrainerlist, 0x35, tk_old35, writetzxpokes, true, false},
    {tzxasciiblock, tzxasciiblock, 0x35, tk_old35, writetzxinstructions, false, false},
    {tzxdrovanblock, tzxdrovanblock, 0x35, tk_old35, writetzxdrovan, false, false},
    {tzxpictureblock, tzxpictureblock, 0x35, tk_old35, writetzxpicture, false, false},
    {tzxseparatescreensblock, tzxseparatescreensblock, 0x35, tk_old35, writetzxscreen, false, false},
    {tzxsnapshotblock, tzxsnapshotblock, 0x40, tk_old, writetzxsnapshot, false, false},
    // File information: nothing to write.
    {commonversioninfo, commonversioninfo, 0, tk_both, nullptr, false, false},
    {commonfiletypeinfo, commonfileinfo, 0, tk_both, nullptr, false, false},
};

}  // namespace

const std::span<const Ttzxwriterow> tzxwritetable(writerows);

namespace {

const Ttzxwriterow* findwriterow(int type)
{
    for (const Ttzxwriterow& row : tzxwritetable)
        if (type >= row.firsttype && type <= row.lasttype)
            return &row;
    return nullptr;
}

bool isheadertype(int type)
{
    return (type >= tapeprogramheader && type <= tapescreensheader) || type == tapebrokenheader ||
           type == tapecustomheader;
}

bool isdatatype(int type)
{
    return type >= romblock && type <= fragmentblock;
}

Ttzxresult writetzxblocks(Ttzxwriter& w, TProgress* progress);

// A meta block: its inner records written in its place, in the same stream
// and under the same rules.
Ttzxresult expandmetablock(Ttzxwriter& w, int index)
{
    int type;
    std::string params;
    const std::string* data;
    int32_t length, pause;
    if (w.depth >= maxmetadepth || !w.file.getblock(index, type, params, data, length, pause, 0) ||
        type != metablock || !data || length <= 0)
        return tzx_invalidmetablock;
    TMemoryStream stream(data->substr(0, size_t(length)));
    TSpectrumFile inner;
    if (readmetafile(inner, stream, "", int64_t(length), false, nullptr) != meta_ok)
        return tzx_invalidmetablock;
    Ttzxwriter innerwriter{inner, w.out, w.rules, w.flags, w.outerindex >= 0 ? w.outerindex : index,
                           w.depth + 1, w.layout, w.scope};
    const Ttargets innertargets = inner.targets();
    innerwriter.targets = &innertargets;
    if (w.layout) {
        // The meta block's records number their own list.
        innerwriter.scope = int(w.layout->scopes.size());
        w.layout->scopes.push_back({{}, 0, w.scope, w.file.getblocknumber(index)});
    }
    return writetzxblocks(innerwriter, nullptr);
}

// One record by its type.
Ttzxresult writetzxsingle(Ttzxwriter& w, int index)
{
    int type;
    if (!w.file.readblocktype(index, type))
        return tzx_internalerror;
    if (type == metablock)
        return expandmetablock(w, index);
    const Ttzxwriterow* row = findwriterow(type);
    if (!row || row->grouponly) {
        w.skip(index);  // no TZX block holds it
        return tzx_ok;
    }
    if (!row->writer || !w.allows(row->kind, index))
        return tzx_ok;
    return row->writer(w, row->id, index, 1);
}

// A group of records that share one block number.
Ttzxresult writetzxgroup(Ttzxwriter& w, int first, int last)
{
    Ttzxresult code = tzx_ok;
    int j = first;
    while (code == tzx_ok && j <= last) {
        int runfirst, runlast;
        bool addition;
        if (w.file.getsectionrun(j, runfirst, runlast, addition) && runfirst == j) {
            // Data sections joined into one block; with a turbo or pure-data
            // addition behind them, into the block the addition describes.
            if (addition) {
                std::string joined;
                int32_t pause;
                w.file.getjoineddata(j, joined, pause);
                code = writetzxgroupeddata(w, j, false, &joined, runlast + 1);
                j = runlast + 2;
            } else {
                code = writetzxstandardentry(w, j, runlast);
                j = runlast + 1;
            }
            continue;
        }
        if (j == first) {
            int pairfirst = first;
            if (w.file.isturbodatablock(pairfirst)) {
                const int type = w.file.getblocktype(first);
                if (isheadertype(type) || isdatatype(type)) {
                    code = writetzxgroupeddata(w, first, isheadertype(type));
                } else {
                    w.skip(first);
                    w.skip(last);
                }
                j = last + 1;
                continue;
            }
            const Ttzxwriterow* row = findwriterow(w.file.getblocktype(first));
            if (row && row->group) {
                if (w.allows(row->kind, first))
                    code = row->writer(w, row->id, first, last - first + 1);
                j = last + 1;
                continue;
            }
        }
        // Anything else in a group goes out record by record.
        code = writetzxsingle(w, j);
        ++j;
    }
    return code;
}

// Notes the bytes a block number's records wrote.
void notenumber(Ttzxwriter& w, int number, size_t start, int64_t skipsbefore)
{
    if (!w.layout || number < 0)
        return;
    const bool skipped = w.layout->skips != skipsbefore;
    const size_t end = w.out.position();
    Ttzxscope& scope = w.layout->scopes[size_t(w.scope)];
    const auto [at, added] = scope.numbers.try_emplace(number, Ttzxnumberspan{start, end, skipped});
    if (!added) {
        at->second.start = std::min(at->second.start, start);
        at->second.end = std::max(at->second.end, end);
        at->second.skipped = at->second.skipped || skipped;
    }
}

Ttzxresult writetzxblocks(Ttzxwriter& w, TProgress* progress)
{
    const int count = w.file.getblockcount();
    if (progress)
        progress->start("", std::max(0, count - 1), false);
    Ttzxresult code = tzx_ok;
    int i = 0;
    while (code == tzx_ok && i < count) {
        const size_t start = w.out.position();
        const int64_t skips = w.layout ? w.layout->skips : 0;
        const int number = w.file.getblocknumber(i);
        int first, last;
        if (w.file.getblockgroup(i, first, last)) {
            code = writetzxgroup(w, first, last);
            i = last + 1;
        } else {
            first = i;
            code = writetzxsingle(w, i);
            ++i;
        }
        // A refusal that no block writer named names the block written.
        w.refuse(code, first, "");
        notenumber(w, number, start, skips);
        if (progress)
            progress->set(i);
    }
    if (w.layout)
        w.layout->scopes[size_t(w.scope)].end = w.out.position();
    if (progress)
        progress->stop();
    return code;
}

// Sets every distance field to the distance between the blocks written, and
// takes a jump, call sequence or selection whose target was left out out of
// the file, reported as not written (see Ttzxlayout). A target out of the
// tape keeps the distance it was read with. A distance a field cannot hold
// (a signed 16-bit number) refuses the save, naming the record: it is never
// cut to another block.
Ttzxresult placetargets(TMemoryStream& out, size_t first, const Ttzxlayout& layout, Ttzxwriteflags& flags)
{
    if (layout.fields.empty())
        return tzx_ok;
    const size_t end = out.position();
    std::vector<size_t> starts;
    if (end < first || !tzxblockstarts(std::string_view(out.bytes()).substr(first, end - first), starts))
        return tzx_ok;
    for (size_t& start : starts)
        start += first;
    // The first block that begins at or after a position.
    const auto blockat = [&starts](size_t position) {
        return size_t(std::lower_bound(starts.begin(), starts.end(), position) - starts.begin());
    };

    // How many blocks each number wrote, and how many of them were taken out.
    struct Tcount {
        size_t blocks = 0, removed = 0;
        bool leftout = false;
    };
    std::vector<std::map<int, Tcount>> counts(layout.scopes.size());
    std::vector<std::pair<int, int>> pending;
    for (size_t s = 0; s < layout.scopes.size(); ++s)
        for (const auto& [number, span] : layout.scopes[s].numbers) {
            Tcount& count = counts[s][number];
            count.blocks = blockat(span.end) - blockat(span.start);
            count.leftout = count.blocks == 0 && span.skipped;
            if (count.leftout)
                pending.emplace_back(int(s), number);
        }
    std::map<std::pair<int, int>, std::vector<size_t>> naming;
    for (size_t k = 0; k < layout.fields.size(); ++k) {
        const Ttzxtargetfield& field = layout.fields[k];
        if (!field.outside && field.target >= INT32_MIN && field.target <= INT32_MAX)
            naming[{field.scope, int(field.target)}].push_back(k);
    }

    // A field whose target is left out takes its own block out, which may
    // leave out the number that holds it, and every meta record around it.
    std::vector<char> removed(starts.size(), 0);
    bool anyremoved = false;
    while (!pending.empty()) {
        const std::pair<int, int> leftout = pending.back();
        pending.pop_back();
        const auto named = naming.find(leftout);
        if (named == naming.end())
            continue;
        for (size_t k : named->second) {
            const Ttzxtargetfield& field = layout.fields[k];
            const size_t b = blockat(field.block);
            if (b >= starts.size() || starts[b] != field.block || removed[b])
                continue;
            removed[b] = 1;
            anyremoved = true;
            flags.skipped = true;
            for (int record = field.firstrecord; record <= field.lastrecord; ++record)
                flags.skippedrecords.push_back(record);
            int scope = field.scope, number = field.ownnumber;
            while (scope >= 0) {
                const auto count = counts[size_t(scope)].find(number);
                if (count == counts[size_t(scope)].end())
                    break;
                if (++count->second.removed == count->second.blocks && !count->second.leftout) {
                    count->second.leftout = true;
                    pending.emplace_back(scope, number);
                }
                number = layout.scopes[size_t(scope)].parentnumber;
                scope = layout.scopes[size_t(scope)].parent;
            }
        }
    }
    if (anyremoved) {
        std::sort(flags.skippedrecords.begin(), flags.skippedrecords.end());
        flags.skippedrecords.erase(std::unique(flags.skippedrecords.begin(), flags.skippedrecords.end()),
                                   flags.skippedrecords.end());
    }

    // The blocks kept before each block: a block's index in the file.
    std::vector<int64_t> kept(starts.size() + 1, 0);
    for (size_t b = 0; b < starts.size(); ++b)
        kept[b + 1] = kept[b] + (removed[b] ? 0 : 1);
    const auto indexat = [&](size_t position) { return kept[blockat(position)]; };
    for (const Ttzxtargetfield& field : layout.fields) {
        const size_t b = blockat(field.block);
        if (b >= starts.size() || starts[b] != field.block || removed[b] || field.field + 2 > end)
            continue;
        int64_t distance = field.target;
        if (!field.outside) {
            // The record led to wrote its blocks here, or nothing, and then
            // the block after it is where the tape plays on.
            const Ttzxscope& scope = layout.scopes[size_t(field.scope)];
            const auto to = field.target >= INT32_MIN && field.target <= INT32_MAX
                                ? scope.numbers.find(int(field.target))
                                : scope.numbers.end();
            if (to == scope.numbers.end())
                return flags.refused.first(tzx_losttarget, field.firstrecord, "");
            distance = indexat(to->second.start) - kept[b];
        }
        if (distance < INT16_MIN || distance > INT16_MAX)
            return flags.refused.first(tzx_targetfar, field.firstrecord,
                                       field.outside ? "by " + std::to_string(distance) + " blocks"
                                                     : "to block " + std::to_string(field.target));
        std::string bytes;
        puttzx16(bytes, distance);
        out.seek(field.field);
        out.write(bytes);
    }
    out.seek(end);

    if (anyremoved) {
        std::string blocks;
        for (size_t b = 0; b < starts.size(); ++b)
            if (!removed[b])
                blocks.append(out.bytes(), starts[b], (b + 1 < starts.size() ? starts[b + 1] : end) - starts[b]);
        out.seek(first);
        out.truncate();
        out.write(blocks);
    }
    return tzx_ok;
}

void writeheader(TMemoryStream& out, int minor)
{
    std::string header(tzxsignature);
    header.push_back(char(endoftext));
    header.push_back(char(1));
    header.push_back(char(minor));
    out.write(header);
}

}  // namespace

Ttzxresult writetzxfile(const TSpectrumFile& file, TMemoryStream& stream, Ttzxwriteflags& flags,
                 TProgress* progress, Ttzxwriteversion version)
{
    const size_t start = stream.position();
    Ttzxresult code = tzx_ok;
    const Ttargets targets = file.targets();
    auto run = [&](Ttzxwriteversion rules) {
        flags = Ttzxwriteflags();
        if (stream.position() != start) {  // a second run replaces the first
            stream.seek(start);
            stream.truncate();
        }
        writeheader(stream, rules == tzxw_120 ? 20 : 13);
        Ttzxlayout layout;
        layout.scopes.emplace_back();
        Ttzxwriter writer{file, stream, rules, flags, -1, 0, &layout, 0};
        writer.targets = &targets;
        code = writetzxblocks(writer, progress);
        if (code == tzx_ok)
            code = placetargets(stream, start + tzxheadersize, layout, flags);
    };
    run(version);
    if (version == tzxw_auto && code == tzx_ok && flags.needs120) {
        // A 1.20 block was written: the file becomes 1.20. Blocks that a 1.20
        // file may not hold are then left out and reported, never written
        // under a header that makes the file unreadable at them.
        if (flags.oldkinds) {
            run(tzxw_120);
        } else {
            const size_t end = stream.position();
            stream.seek(start + tzxheadersize - 1);
            stream.write(std::string(1, char(20)));
            stream.seek(end);
        }
    }
    return code;
}

Ttzxresult writetzxfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 TProgress* progress, bool& pzxpause, Ttzxwriteversion version,
                 std::vector<int>* skippedrecords, Trefusedrecord* refused)
{
    Ttzxwriteflags flags;
    const Ttzxresult code = writetzxfile(file, stream, flags, progress, version);
    skipped = flags.skipped;
    pzxpause = flags.pzxpause;
    if (skippedrecords)
        *skippedrecords = std::move(flags.skippedrecords);
    if (refused)
        *refused = std::move(flags.refused);
    return code;
}

// ---------------------------------------------------------------- dispatch rows

namespace {

bool readtzxrow(Treaderarguments& a)
{
    return readtzxfile(a.file, a.stream, a.crctext, a.messages, a.progress, a.groupflag,
                       a.showmessages, a.size) == tzx_ok;
}

int writetzxrow(Twriterarguments& a)
{
    // A jump whose block is not there would lead elsewhere: the save names
    // it; one whose number lies farther than a field can say is said so.
    const Ttargets targets = a.file.targets();
    for (const auto& [i, target] : targets.all()) {
        int64_t number;
        if (target.kind == tg_lost && a.file.gettargetnumber(i, number) &&
            std::abs(number - a.file.getblocknumber(i)) > INT16_MAX) {
            return a.refused.first(tzx_targetfar, i, "to block " + std::to_string(number));
        }
    }
    if (std::string lost = a.file.losttargetsmessage(); !lost.empty()) {
        a.message = std::move(lost);
        return tzx_losttarget;
    }
    bool pzxpause = false;
    return writetzxfile(a.file, a.stream, a.skipped, a.progress, pzxpause, tzxw_auto, &a.skippedrecords,
                        &a.refused);
}

}  // namespace

void registertzxreaders(Treadertable& table)
{
    table.add(ft_tzx, readtzxrow);
}

void registertzxwriters(Twritertable& table)
{
    table.add(ft_tzx, writetzxrow, {std::span(tzxresultmessages, tzxresultcount)});
}
