// TZX control blocks (TZX 1.20 IDs 20h-2Bh): pause and stop, groups, jumps,
// loops, call sequences, selections, the 48K stop and the signal level.
// Jumps, calls and selections name their target as a distance in blocks in
// the file and as a block number in the block list, which keeps that number
// on the record it names through every edit (model/blocktargets.cpp); the
// writer turns it back into a distance among the blocks written. Reader and
// writer of each ID side by side.
#include "formats/tape/tzxblocks.h"
#include "common/utility.h"
#include "model/blockfields.h"
#include "formats/tape/tzxnames.h"

#include "model/spectrumfile.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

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

// A record's target block number, and its distance from the record's own
// number in the list (what the field holds until the blocks of the file are
// counted).
bool recordtarget(const TSpectrumFile& file, int index, int type, int64_t& target, int64_t& distance,
                  std::string& params)
{
    int found;
    if (!file.getblockparams(index, found, params) || found != type)
        return false;
    static_assert(int(slf_target) == int(jmf_target));
    target = tzxparamnumber(params, jmf_target, 0);
    distance = target - file.getblocknumber(index);
    return true;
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
    const int64_t target = readtzxtarget(r, int64_t(r.file.lastblocknumber()) + 1, relative(value));
    r.file.addinfoblock(tzxjumpblock, {target}, false);
    return tzx_ok;
}

Ttzxresult writetzxjump(Ttzxwriter& w, uint8_t id, int first, int)
{
    int64_t target, distance;
    std::string params;
    if (!recordtarget(w.file, first, tzxjumpblock, target, distance, params))
        return tzx_internalerror;
    const size_t block = w.out.position();
    notetzxtarget(w, block, block + 1, target, first, first);
    return writetzxbody(w, id, u16text(distance));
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
        r.file.addinfoblock(tzxcallblock, {readtzxtarget(r, base, relative(value))}, i > 0);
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
    for (int i = first; i < first + count; ++i) {
        int64_t target, distance;
        std::string params;
        if (!recordtarget(w.file, i, tzxcallblock, target, distance, params)) {
            code = tzx_internalerror;
            break;
        }
        notetzxtarget(w, block, block + 1 + body.size(), target, first, first + count - 1);
        body += u16text(distance);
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
        r.file.addinfoblock(tzxselectionblock, {readtzxtarget(r, base, relative(value)), tzxtexttorecord(description)},
                            i > 0);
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
        int64_t target, distance;
        std::string params;
        if (!recordtarget(w.file, i, tzxselectionblock, target, distance, params)) {
            code = tzx_internalerror;
            break;
        }
        notetzxtarget(w, block, block + 3 + entries.size(), target, first, first + count - 1);
        entries += u16text(distance);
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

int64_t readtzxtarget(Ttzxreader& r, int64_t base, int distance)
{
    if (r.targets)
        r.targets->push_back({r.file.getblockcount(), r.block + distance});
    return base + distance;
}

void placetzxreadtargets(TSpectrumFile& file, std::vector<int> blocknumbers,
                         const std::vector<Ttzxreadtarget>& targets)
{
    if (targets.empty() || blocknumbers.empty())
        return;
    const int64_t last = file.lastblocknumber();
    int next = int(last) + 1;
    for (size_t k = blocknumbers.size(); k-- > 0;) {
        if (blocknumbers[k] < 0)
            blocknumbers[k] = next;
        else
            next = blocknumbers[k];
    }
    const int64_t count = int64_t(blocknumbers.size());
    std::unique_ptr<TSpectrumFile> scratch;  // where a record is made again
    for (const Ttzxreadtarget& target : targets) {
        int type;
        std::string params;
        if (!file.getblockparams(target.record, type, params) ||
            (type != tzxjumpblock && type != tzxcallblock && type != tzxselectionblock))
            continue;
        int64_t number;
        if (target.block < 0)
            number = blocknumbers.front() + target.block;
        else if (target.block >= count)
            number = last + 1 + (target.block - count);
        else
            number = blocknumbers[size_t(target.block)];
        if (tzxparamnumber(params, jmf_target, 0) == number)
            continue;
        // The record made again with that target, under its own number.
        Ttemplatevalues values;
        for (int n = 1; n <= getfieldcount(params, templatevalueseparator); ++n)
            values.emplace_back(n == jmf_target ? Ttemplatevalue(number) : Ttemplatevalue(tzxparam(params, n)));
        if (!scratch)
            scratch = std::make_unique<TSpectrumFile>();
        scratch->clear();
        scratch->addinfoblockpause(type, values, parsepause(file.getpause(target.record)), false);
        file.replaceblock(target.record, scratch->getblockrecord(0), {});
    }
}

std::vector<int> tzxtargetsoutside(const TSpectrumFile& file, int firstindex)
{
    std::unordered_set<int> numbers;
    for (int i = std::max(firstindex, 0); i < file.getblockcount(); ++i)
        numbers.insert(file.getblocknumber(i));
    std::vector<int> outside;
    for (int i = std::max(firstindex, 0); i < file.getblockcount(); ++i) {
        const int type = file.getblocktype(i);
        if (type != tzxjumpblock && type != tzxcallblock && type != tzxselectionblock)
            continue;
        std::string params;
        const int64_t target = file.getparams(i, params) ? tzxparamnumber(params, jmf_target, -1) : -1;
        if (target < INT32_MIN || target > INT32_MAX || !numbers.count(int(target)))
            outside.push_back(i);
    }
    return outside;
}
