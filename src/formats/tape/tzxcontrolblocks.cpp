// TZX control blocks (TZX 1.20 IDs 20h-2Bh): pause and stop, groups, jumps,
// loops, call sequences, selections, the 48K stop and the signal level.
// Jumps, calls and selections name their target as a distance in blocks in
// the file; in the block list a record leads to the record of that block, or
// out of the tape by the distance read (model/blocktargets.cpp says which);
// the writer turns it back into a distance among the blocks written, or the
// distance it was read with. Reader and writer of each ID side by side.
#include "formats/tape/tzxblocks.h"
#include "common/utility.h"
#include "model/blockfields.h"
#include "formats/tape/tzxnames.h"

#include "model/spectrumfile.h"

#include <algorithm>

namespace {

std::string u16text(int64_t value)
{
    std::string out;
    puttzx16(out, value);
    return out;
}

int16_t relative(uint16_t value)
{
    return int16_t(value);
}

// The template values of a record that must be of the type the block is
// written from.
bool recordof(const TSpectrumFile& file, int index, int type, std::string& params)
{
    int found;
    return file.getblockparams(index, found, params) && found == type;
}

}  // namespace

// ---------------------------------------------------------------- 20h pause / stop the tape

Ttzxresult readtzxpause(Ttzxreader& r)
{
    uint16_t pause;
    if (!r.in.u16le(pause))
        return tzx_endoffile;
    if (pause == 0)
        r.file.addemptyblock(tzxstopblock, false);
    else
        r.file.addinfoblock(tzxpauseblock, {int64_t(pause)}, false);
    return tzx_ok;
}

Ttzxresult writetzxpause(Ttzxwriter& w, uint8_t id, int first, int)
{
    int type;
    std::string params;
    if (!w.file.getblockparams(first, type, params))
        return tzx_internalerror;
    if (type != tzxpauseblock && type != pzxpauseblock)
        return writetzxbody(w, id, u16text(0));  // stop the tape
    // A pause of 0 ms is in TZX a stop: a pause that long is no pause and
    // writes nothing, and a longer one than a block holds takes several, so
    // that no pause becomes a stop.
    static_assert(int(ppf_delay) == int(cnf_value));
    const int64_t pause = std::min<int64_t>(tzxparamnumber(params, cnf_value, 0), INT32_MAX);
    if (pause <= 0)
        return tzx_ok;
    if (type == pzxpauseblock)
        w.flags.pzxpause = true;  // a TZX pause has no place for the initial signal level
    writetzxpauseblocks(w, pause);
    return tzx_ok;
}

// ---------------------------------------------------------------- 21h group start

Ttzxresult readtzxgroupstart(Ttzxreader& r)
{
    return readtzxstringblock(r, tzxgroupstartblock);
}

Ttzxresult writetzxgroupstart(Ttzxwriter& w, uint8_t id, int first, int)
{
    return writetzxstringblock(w, id, first);
}

// ---------------------------------------------------------------- 22h group end, 25h loop end, 27h return

Ttzxresult readtzxgroupend(Ttzxreader& r)
{
    r.file.addemptyblock(tzxgroupendblock, false);
    return tzx_ok;
}

Ttzxresult writetzxidonly(Ttzxwriter& w, uint8_t id, int, int)
{
    return writetzxbody(w, id, "");
}

// ---------------------------------------------------------------- 23h jump to block

Ttzxresult readtzxjump(Ttzxreader& r)
{
    uint16_t value;
    if (!r.in.u16le(value))
        return tzx_endoffile;
    const int64_t target = readtzxtarget(int64_t(r.file.lastblocknumber()) + 1, relative(value));
    r.file.addinfoblock(tzxjumpblock, {target}, false);
    notetzxreadtarget(r, relative(value));
    return tzx_ok;
}

Ttzxresult writetzxjump(Ttzxwriter& w, uint8_t id, int first, int)
{
    std::string params;
    if (!recordof(w.file, first, tzxjumpblock, params))
        return tzx_internalerror;
    const size_t block = w.out.position();
    if (const Ttzxresult code = notetzxtarget(w, block, block + 1, first, first, first); code != tzx_ok)
        return code;
    return writetzxbody(w, id, u16text(0));  // the distance once every block is written
}

// ---------------------------------------------------------------- 24h loop start

Ttzxresult readtzxloopstart(Ttzxreader& r)
{
    uint16_t repetitions;
    if (!r.in.u16le(repetitions))
        return tzx_endoffile;
    r.file.addinfoblock(tzxloopstartblock, {int64_t(repetitions)}, false);
    return tzx_ok;
}

Ttzxresult writetzxloopstart(Ttzxwriter& w, uint8_t id, int first, int)
{
    std::string params;
    if (!w.file.getparams(first, params))
        return tzx_internalerror;
    return writetzxbody(w, id, u16text(tzxparamnumber(params, cnf_value, 0)));
}

Ttzxresult readtzxloopend(Ttzxreader& r)
{
    r.file.addemptyblock(tzxloopendblock, false);
    return tzx_ok;
}

// ---------------------------------------------------------------- 26h call sequence

Ttzxresult readtzxcallsequence(Ttzxreader& r)
{
    uint16_t count;
    if (!r.in.u16le(count))
        return tzx_endoffile;
    if (const Ttzxresult code = tzxneed(r.in, size_t(count) * 2); code != tzx_ok)
        return code;
    const int64_t base = int64_t(r.file.lastblocknumber()) + 1;
    for (int i = 0; i < count && !r.halted(); ++i) {
        uint16_t value = 0;
        r.in.u16le(value);
        r.file.addinfoblock(tzxcallblock, {readtzxtarget(base, relative(value))}, i > 0);
        notetzxreadtarget(r, relative(value));
    }
    return tzx_ok;
}

Ttzxresult writetzxcallsequence(Ttzxwriter& w, uint8_t id, int first, int count)
{
    if (count < 0 || count > 0xFFFF)
        return tzx_toomanycalls;
    std::string body = u16text(count);
    Ttzxresult code = tzx_ok;
    const size_t block = w.out.position();
    for (int i = first; i < first + count && code == tzx_ok; ++i) {
        std::string params;
        if (!recordof(w.file, i, tzxcallblock, params)) {
            code = tzx_internalerror;
            break;
        }
        code = notetzxtarget(w, block, block + 1 + body.size(), i, first, first + count - 1);
        body += u16text(0);
    }
    writetzxbody(w, id, body);
    return code;
}

Ttzxresult readtzxreturn(Ttzxreader& r)
{
    r.file.addemptyblock(tzxreturnblock, false);
    return tzx_ok;
}

// ---------------------------------------------------------------- 28h select block

Ttzxresult readtzxselect(Ttzxreader& r)
{
    uint16_t length;  // the length of the rest: the entries say it again
    uint8_t count;
    if (!r.in.u16le(length))
        return tzx_endoffile;
    if (!r.in.u8(count))
        return tzx_endoffile;
    const int64_t base = int64_t(r.file.lastblocknumber()) + 1;
    for (int i = 0; i < count && !r.halted(); ++i) {
        uint16_t value;
        if (!r.in.u16le(value))
            return tzx_endoffile;
        std::string description;
        if (const Ttzxresult code = readtzxstring(r.in, description); code != tzx_ok)
            return code;
        r.file.addinfoblock(tzxselectionblock, {readtzxtarget(base, relative(value)), tzxtexttorecord(description)},
                            i > 0);
        notetzxreadtarget(r, relative(value));
    }
    return tzx_ok;
}

Ttzxresult writetzxselect(Ttzxwriter& w, uint8_t id, int first, int count)
{
    if (count < 0 || count > 0xFF)
        return tzx_toomanyselections;
    std::string entries(1, char(count));
    Ttzxresult code = tzx_ok;
    // The ID byte and the length field come before the entries.
    const size_t block = w.out.position();
    for (int i = first; i < first + count && code == tzx_ok; ++i) {
        std::string params;
        if (!recordof(w.file, i, tzxselectionblock, params)) {
            code = tzx_internalerror;
            break;
        }
        code = notetzxtarget(w, block, block + 3 + entries.size(), i, first, first + count - 1);
        entries += u16text(0);
        if (code == tzx_ok)
            code = writetzxstring(entries, tzxtextfromrecord(tzxparam(params, slf_title)));
    }
    if (entries.size() > 0xFFFF)
        return tzx_writeerror;
    writetzxbody(w, id, u16text(int64_t(entries.size())) + entries);
    return code;
}

// ---------------------------------------------------------------- 2Ah stop the tape if in 48K mode

Ttzxresult readtzxstop48k(Ttzxreader& r)
{
    uint32_t length;  // always 0; nothing follows whatever it says
    if (!r.in.u32le(length))
        return tzx_endoffile;
    r.file.addemptyblock(tzxstoptape48kblock, false);
    return tzx_ok;
}

Ttzxresult writetzxstop48k(Ttzxwriter& w, uint8_t id, int, int)
{
    return writetzxbody(w, id, std::string(4, '\0'));
}

// ---------------------------------------------------------------- 2Bh set signal level

Ttzxresult readtzxsignallevel(Ttzxreader& r)
{
    uint32_t length;
    uint8_t level;
    if (tzxneed(r.in, 5) != tzx_ok)
        return tzx_endoffile;
    r.in.u32le(length);
    r.in.u8(level);
    if (level > 1)
        return tzx_signallevel;
    r.file.addinfoblock(cswsetsignallevel, {std::string(signalleveltexts[level])}, false);
    return tzx_ok;
}

Ttzxresult writetzxsignallevel(Ttzxwriter& w, uint8_t id, int first, int)
{
    std::string params;
    if (!w.file.getparams(first, params))
        return tzx_internalerror;
    const int level = signallevelindex(tzxparam(params, txf_text));
    if (level < 0)
        return tzx_signallevel;
    std::string body;
    TByteWriter(body).u32le(1);
    body.push_back(char(level));
    return writetzxbody(w, id, body);
}

// ---------------------------------------------------------------- targets

int64_t readtzxtarget(int64_t base, int distance)
{
    return base + distance;
}

void notetzxreadtarget(Ttzxreader& r, int distance)
{
    const int record = r.file.getblockcount() - 1;
    r.file.setoutsidetarget(record, distance);
    if (r.targets)
        r.targets->push_back({record, r.block + distance});
}

void placetzxreadtargets(TSpectrumFile& file, const std::vector<int>& blocklast,
                         const std::vector<Ttzxreadtarget>& targets)
{
    // The record each block leads to, worked out for every block in two
    // sweeps, so that no target walks over records: the first record of
    // the group its last record stands in (a group of many blocks is
    // walked once), and for a block that made none that of the block after
    // it, or -1 where no block after it made one.
    const size_t count = blocklast.size();
    std::vector<int> leadsto(count, -1);
    int previous = -1;   // the last record of the latest block that made one
    size_t before = 0;   // and that block
    for (size_t block = 0; block < count; ++block) {
        const int last = blocklast[block];
        if (last < 0)
            continue;
        const int number = file.getblocknumber(last);
        int first = last;
        while (first > previous + 1 && file.getblocknumber(first - 1) == number)
            --first;
        if (first == previous + 1 && previous >= 0 && file.getblocknumber(previous) == number)
            first = leadsto[before];
        leadsto[block] = first;
        previous = last;
        before = block;
    }
    for (size_t block = count; block-- > 1;)
        if (blocklast[block - 1] < 0)
            leadsto[block - 1] = leadsto[block];
    for (const Ttzxreadtarget& target : targets) {
        // Before the first block or after the last one that made a record:
        // out of the tape, as read.
        if (target.block >= 0 && target.block < int64_t(count) && leadsto[size_t(target.block)] >= 0)
            file.settargetrecord(target.record, leadsto[size_t(target.block)]);
    }
}

std::vector<int> tzxtargetsoutside(const TSpectrumFile& file, int firstindex)
{
    std::vector<int> outside;
    const Ttargets targets = file.targets();
    for (const auto& [i, target] : targets.all())
        if (i >= firstindex && target.kind == tg_outside)
            outside.push_back(i);
    return outside;
}
