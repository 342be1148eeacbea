// TZX data and pulse blocks (TZX 1.20 IDs 10h-18h): standard, turbo and pure
// data through the tape-block core of the TAP module, pure tones, pulse
// sequences, direct recordings, the two C64 blocks of the 1.1x revisions and
// CSW recordings through the CSW codec. Reader and writer of each ID side by
// side, in ID order.
#include "formats/tape/cswfile.h"
#include "formats/tape/tapfile.h"
#include "formats/tape/tzxblocks.h"
#include "formats/tape/tzxnames.h"

#include "common/utility.h"
#include "model/blockfields.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t defaultpause = 1000;  // a tape record without a pause of its own
constexpr int maxpulses = 255;

// The pause of a tape block: none gives the default.
int64_t tapepause(int32_t pause)
{
    return pause < 0 ? defaultpause : pause;
}

// The pause field of a block that writes a record without a pause (none) as
// 65535 ms.
int64_t pausefieldornone(int32_t pause)
{
    return pause < 0 ? tzxlongestpause : tzxpausefield(pause);
}

// A tape block written behind its head, and what its pause leaves over; a
// block refused names the record at index.
Ttzxresult writetapepart(Ttzxwriter& w, int index, int type, const std::string* data, int32_t length,
                  const std::string& params, int kind, int64_t pause)
{
    const Ttapresult tapcode = writetapblock(w.out, type, data, length, params, kind);
    const Ttzxresult code = tzxcodefromtap(tapcode);
    if (code == tzx_ok)
        writetzxpauserest(w, pause);
    return w.refuse(code, index, taprefusedvalue(tapcode, length, kind));
}

std::string datalengthtext(size_t length)
{
    return "data length " + std::to_string(length) + " bytes; a block holds at most 16777215";
}

std::string pulsetext(int64_t length)
{
    return "pulse length " + std::to_string(length) + " T-states";
}

// The fields of one fixed head, read in order from a cursor that holds them
// all (so no read of it can fail).
struct Thead {
    TByteReader in;
    template <typename T>
    T take(bool (TByteReader::*read)(T&))
    {
        T value = 0;
        (in.*read)(value);
        return value;
    }
    uint8_t u8() { return take(&TByteReader::u8); }
    uint16_t u16() { return take(&TByteReader::u16le); }
    uint32_t u24() { return take(&TByteReader::u24le); }
    uint32_t u32() { return take(&TByteReader::u32le); }
};

// The next count bytes as a head; false when fewer remain.
bool readhead(TByteReader& in, size_t count, Thead& head)
{
    return in.sub(count, head.in);
}

// The tape block of 10h, 11h and 14h, appended as the tape core classifies it.
Ttzxresult readtapepart(Ttzxreader& r, int kind, int32_t pause)
{
    uint8_t flag, parity;
    bool raw;
    int32_t length;
    Tblockdata data = readtapblock(r.in, kind, flag, parity, raw, length);
    if (length < 0)
        return tzx_nodata;
    addtaperecord(r.file, std::move(data), length, flag, parity, raw, pause);
    return tzx_ok;
}

using Trecord = Ttaperecord;

// The data behind a head that gave its length, appended as one record.
Ttzxresult adddatarecord(Ttzxreader& r, int type, const Ttemplatevalues& values, uint32_t length,
                  int32_t pause)
{
    std::string data;
    if (!r.in.bytes(length, data))
        return tzx_endoffile;
    r.file.addblockparams(type, values, std::move(data), int32_t(length), pause, false);
    return tzx_ok;
}

// Ends a block with the 3-byte length of its data and the data, and plays
// what its pause leaves over.
Ttzxresult writewithdata(Ttzxwriter& w, std::string& block, std::string_view data, int32_t pause)
{
    TByteWriter(block).u24le(data.size());
    w.out.write(block);
    w.out.write(data);
    writetzxpauserest(w, pause);
    return tzx_ok;
}

void put8(std::string& out, int64_t value)
{
    out.push_back(char(value & 0xFF));
}

}  // namespace

// ---------------------------------------------------------------- 10h standard speed data

Ttzxresult readtzxstandardspeed(Ttzxreader& r)
{
    uint16_t pause;
    if (!r.in.u16le(pause))
        return tzx_endoffile;
    return readtapepart(r, 1, pause);
}

Ttzxresult writetzxtapeentry(Ttzxwriter& w, uint8_t id, int first, int)
{
    Trecord rec;
    if (!rec.read(w.file, first))
        return tzx_internalerror;
    const int64_t pause = tapepause(rec.pause);
    std::string head(1, char(id));
    puttzx16(head, tzxpausefield(pause));
    w.out.write(head);
    return writetapepart(w, first, rec.type, rec.data, rec.length, rec.params, 1, pause);
}

Ttzxresult writetzxstandardentry(Ttzxwriter& w, int first, int)
{
    std::string joined;
    int32_t pause;
    if (!w.file.getjoineddata(first, joined, pause) || joined.size() > size_t(INT32_MAX))
        return tzx_internalerror;
    std::string head(1, char(0x10));
    puttzx16(head, tzxpausefield(tapepause(pause)));
    w.out.write(head);
    const Ttapresult tapcode = writetapstandarddata(w.out, &joined, int32_t(joined.size()), 1);
    const Ttzxresult code = tzxcodefromtap(tapcode);
    if (code == tzx_ok)
        writetzxpauserest(w, tapepause(pause));
    return w.refuse(code, first, taprefusedvalue(tapcode, int64_t(joined.size()), 1));
}

// ---------------------------------------------------------------- 11h turbo speed data

Ttzxresult readtzxturbospeed(Ttzxreader& r)
{
    Thead h;
    if (!readhead(r.in, 15, h))
        return tzx_endoffile;
    const int64_t pilot = h.u16(), sync1 = h.u16(), sync2 = h.u16(), zero = h.u16(),
                  one = h.u16(), tone = h.u16(), lastbits = h.u8();
    const int32_t pause = h.u16();
    if (const Ttzxresult code = readtapepart(r, 2, pause); code != tzx_ok)
        return code;
    Tfieldvalues values(tdf_lastbits);
    values[tdf_pilot] = pilot;
    values[tdf_sync1] = sync1;
    values[tdf_sync2] = sync2;
    values[tdf_zero] = zero;
    values[tdf_one] = one;
    values[tdf_pilotpulses] = tone;
    values[tdf_lastbits] = lastbits;
    r.file.addinfoblockpause(tzxturbodata, values, pause, true);
    return tzx_ok;
}

// 11h and 14h: a tape record with its turbo or pure-data addition.
Ttzxresult writetzxgroupeddata(Ttzxwriter& w, int first, bool header, const std::string* joined,
                        int additionindex)
{
    const int addition = additionindex >= 0 ? additionindex : first + 1;
    int additiontype;
    if (!w.file.readblocktype(addition, additiontype))
        return tzx_internalerror;
    if (additiontype != tzxturbodata && additiontype != tzxpuredata)
        return tzx_additionalinfo;
    Trecord rec, add;
    if (!rec.read(w.file, first) ||
        !w.file.getblockpauseparams(addition, add.type, add.params, add.pause))
        return tzx_internalerror;
    if (joined) {
        // A run of data sections stands for one flag-255 block.
        rec.type = standardblock;
        rec.data = joined;
        rec.length = int32_t(std::min<size_t>(joined->size(), INT32_MAX));
    }
    std::string head;
    if (additiontype == tzxturbodata) {
        head.push_back(char(0x11));
        puttzx16(head, add.number(tdf_pilot, rompilotpulse));
        puttzx16(head, add.number(tdf_sync1, romsync1pulse));
        puttzx16(head, add.number(tdf_sync2, romsync2pulse));
        puttzx16(head, add.number(tdf_zero, romzeropulse));
        puttzx16(head, add.number(tdf_one, romonepulse));
        puttzx16(head, add.number(tdf_pilotpulses, header ? romheaderpilots : romdatapilots));
        put8(head, add.number(tdf_lastbits, fullbyte));
    } else {
        head.push_back(char(0x14));
        puttzx16(head, add.number(pdf_zero, romzeropulse));
        puttzx16(head, add.number(pdf_one, romonepulse));
        put8(head, add.number(pdf_lastbits, fullbyte));
    }
    puttzx16(head, tzxpausefield(tapepause(add.pause)));
    w.out.write(head);
    return writetapepart(w, first, rec.type, rec.data, rec.length, rec.params, 2, tapepause(add.pause));
}

// ---------------------------------------------------------------- 12h pure tone

Ttzxresult readtzxpuretone(Ttzxreader& r)
{
    Thead h;
    if (!readhead(r.in, 4, h))
        return tzx_endoffile;
    const int64_t length = h.u16(), count = h.u16();
    r.file.addinfoblock(tzxpuretone, {count, length}, false);
    return tzx_ok;
}

Ttzxresult writetzxpuretone(Ttzxwriter& w, uint8_t id, int first, int)
{
    std::string params;
    if (!w.file.getparams(first, params))
        return tzx_internalerror;
    const int64_t length = tzxparamnumber(params, ptf_length, -1);
    if (length < 0 || length > 0xFFFF)
        return w.refuse(tzx_pulseduration, first, pulsetext(length));
    // A tone of more pulses than a block counts goes on in the next.
    int64_t count = tzxparamnumber(params, ptf_pulses, 0);
    do {
        const int64_t part = std::min<int64_t>(count, 0xFFFF);
        std::string block(1, char(id));
        puttzx16(block, length);
        puttzx16(block, part);
        w.out.write(block);
        count -= part;
    } while (count > 0);
    return tzx_ok;
}

// ---------------------------------------------------------------- 13h pulse sequence

Ttzxresult readtzxpulsesequence(Ttzxreader& r)
{
    uint8_t count;
    if (!r.in.u8(count))
        return tzx_endoffile;
    Thead h;
    if (!readhead(r.in, size_t(count) * 2, h))
        return tzx_endoffile;
    std::vector<uint16_t> pulses(count);
    for (uint16_t& p : pulses)
        p = h.u16();
    // Runs of equal pulses become one item "length *count".
    std::string text;
    for (size_t i = 0; i < pulses.size();) {
        size_t run = 1;
        while (i + run < pulses.size() && pulses[i + run] == pulses[i])
            ++run;
        if (!text.empty())
            text += ", ";
        text += std::to_string(pulses[i]);
        if (run > 1)
            text += " *" + std::to_string(run);
        i += run;
    }
    r.file.addinfoblock(tzxgenericpulses, {text}, false);
    return tzx_ok;
}

namespace {

// Appends count copies of a pulse; tzx_toomanypulses as soon as the list
// already holds 255 pulses before an append.
Ttzxresult addpulserepeats(int64_t length, int64_t count, std::vector<uint16_t>& pulses)
{
    for (int64_t k = 0; k < count; ++k) {
        if (pulses.size() >= size_t(maxpulses))
            return tzx_toomanypulses;
        pulses.push_back(uint16_t(length));
    }
    return tzx_ok;
}

Ttzxresult writepulses(Ttzxwriter& w, uint8_t id, const std::vector<uint16_t>& pulses)
{
    std::string block(1, char(id));
    put8(block, int64_t(pulses.size()));
    for (uint16_t p : pulses)
        puttzx16(block, p);
    w.out.write(block);
    return tzx_ok;
}

}  // namespace

Ttzxresult writetzxpulsesequence(Ttzxwriter& w, uint8_t id, int first, int count)
{
    if (count > maxpulses)
        return w.refuse(tzx_toomanypulses, first, std::to_string(count) + " pulses");
    std::vector<uint16_t> pulses;
    Ttzxresult code = tzx_ok;
    for (int i = first; i < first + count && code == tzx_ok; ++i) {
        int type;
        std::string params;
        if (!w.file.getblockparams(i, type, params) || type != tzxpulsesequence) {
            code = tzx_internalerror;
            break;
        }
        const int64_t length = tzxparamnumber(params, plsf_length, -1);
        if (length < 0 || length > 0xFFFF)
            code = w.refuse(tzx_pulseduration, i, pulsetext(length));
        else
            pulses.push_back(uint16_t(length));
    }
    // The pulses before an error are written all the same.
    std::string block(1, char(id));
    put8(block, count);
    for (uint16_t p : pulses)
        puttzx16(block, p);
    w.out.write(block);
    return code;
}

Ttzxresult writetzxgenericpulses(Ttzxwriter& w, uint8_t id, int first, int)
{
    std::string params;
    if (!w.file.getparams(first, params))
        return tzx_internalerror;
    std::vector<uint16_t> pulses;
    for (const std::string& item : splitstrings(params, ',')) {
        // "length" or "length*repeats"; a second "*" makes no item.
        const size_t star = item.find('*');
        if (star != std::string::npos && item.find('*', star + 1) != std::string::npos)
            return w.refuse(tzx_pulsestring, first, "\"" + trim(item) + "\"");
        const int64_t length = texttointeger(item.substr(0, star), -1);
        if (length < 0 || length > 0xFFFF)
            return w.refuse(tzx_pulseduration, first, pulsetext(length));
        int64_t repeats = 1;
        if (star != std::string::npos) {
            repeats = texttointeger(item.substr(star + 1), -1);
            if (repeats < 1 || repeats > maxpulses)
                return w.refuse(tzx_pulserepeats, first, "\"" + trim(item) + "\"");
        }
        if (const Ttzxresult code = addpulserepeats(length, repeats, pulses); code != tzx_ok)
            return w.refuse(code, first, "more than " + std::to_string(maxpulses) + " pulses");
    }
    if (pulses.empty()) {
        // An empty pulse sequence plays nothing: dropped, and said so.
        w.skip(first);
        return tzx_ok;
    }
    return writepulses(w, id, pulses);
}

// ---------------------------------------------------------------- 14h pure data

Ttzxresult readtzxpuredata(Ttzxreader& r)
{
    Thead h;
    if (!readhead(r.in, 7, h))
        return tzx_endoffile;
    const int64_t zero = h.u16(), one = h.u16(), lastbits = h.u8();
    const int32_t pause = h.u16();
    if (const Ttzxresult code = readtapepart(r, 2, pause); code != tzx_ok)
        return code;
    Tfieldvalues values(pdf_lastbits);
    values[pdf_zero] = zero;
    values[pdf_one] = one;
    values[pdf_lastbits] = lastbits;
    r.file.addinfoblockpause(tzxpuredata, values, pause, true);
    return tzx_ok;
}

// (The 14h writer is writetzxgroupeddata above, shared with 11h.)

// ---------------------------------------------------------------- 15h direct recording

Ttzxresult readtzxdirectrecording(Ttzxreader& r)
{
    Thead h;
    if (!readhead(r.in, 8, h))
        return tzx_endoffile;
    const int64_t tstates = h.u16();
    const int32_t pause = h.u16();
    const int64_t lastbits = h.u8();
    return adddatarecord(r, tzxdirectrecording, {tstates, lastbits}, h.u24(), pause);
}

Ttzxresult writetzxdirectrecording(Ttzxwriter& w, uint8_t id, int first, int)
{
    Trecord rec;
    if (!rec.read(w.file, first))
        return tzx_internalerror;
    const std::string_view samples = rec.bytes();
    if (samples.size() > 0xFFFFFF)
        return w.refuse(tzx_invalidlength, first, datalengthtext(samples.size()));
    std::string block(1, char(id));
    puttzx16(block, rec.number(drf_sample, 79));
    puttzx16(block, pausefieldornone(rec.pause));
    put8(block, rec.number(drf_lastbits, fullbyte));
    return writewithdata(w, block, samples, rec.pause);
}

// ---------------------------------------------------------------- 16h C64 ROM type data

namespace {

// The 16-bit fields of the 16h head in order, with the defaults the writer
// uses; the checksum field stands between the eighth and ninth of these.
struct Tc64word {
    Tc64romfield field;
    int64_t defaultvalue;
};
constexpr Tc64word c64romwords[] = {
    {c64f_pilotpulses, 616},   {c64f_pilotwaves, 0},      {c64f_sync1, 1176},         {c64f_sync2, 896},
    {c64f_zero1, 616},         {c64f_zero2, 896},         {c64f_one1, 896},           {c64f_one2, 616},
    {c64f_finishbyte1, 1176},  {c64f_finishbyte2, 896},   {c64f_finishdata1, 1176},   {c64f_finishdata2, 616},
    {c64f_trailingpulses, 616}, {c64f_trailingwaves, 0}};

std::string c64xortext(uint8_t value)
{
    return value <= 1 ? std::to_string(value) : "none";
}

}  // namespace

Ttzxresult readtzxc64rom(Ttzxreader& r)
{
    Thead h;
    if (!readhead(r.in, 40, h))
        return tzx_endoffile;
    h.u32();  // block length: the data length below says it again
    // Sized first and filled in place: growing the vector of variants one
    // push at a time leads GCC 12 at -O2 into a false uninitialised warning.
    Tfieldvalues values(c64f_endianess);
    for (int k = 0; k < 14; ++k) {
        if (k == 8)
            values[c64f_xorbit] = c64xortext(h.u8());
        values[c64romwords[k].field] = int64_t(h.u16());
    }
    values[c64f_lastbits] = int64_t(h.u8());
    values[c64f_endianess] = std::string(tzxbitordernames[h.u8() & 1]);
    const int32_t pause = h.u16();
    return adddatarecord(r, tzxc64block, values, h.u24(), pause);
}

Ttzxresult writetzxc64rom(Ttzxwriter& w, uint8_t id, int first, int)
{
    Trecord rec;
    if (!rec.read(w.file, first))
        return tzx_internalerror;
    const std::string_view data = rec.bytes();
    if (data.size() > 0xFFFFFF)
        return w.refuse(tzx_invalidlength, first, datalengthtext(data.size()));
    std::string block(1, char(id));
    TByteWriter(block).u32le(data.size() + 36);
    for (int k = 0; k < 14; ++k) {
        if (k == 8)
            put8(block, rec.number(c64f_xorbit, 255));  // "none" is no number: 255
        puttzx16(block, rec.number(c64romwords[k].field, c64romwords[k].defaultvalue));
    }
    put8(block, rec.number(c64f_lastbits, fullbyte));
    put8(block, std::max(0, bitorderindex(tzxparam(rec.params, c64f_endianess))));
    puttzx16(block, pausefieldornone(rec.pause));
    return writewithdata(w, block, data, rec.pause);
}

// ---------------------------------------------------------------- 17h C64 turbo tape data

Ttzxresult readtzxc64turbo(Ttzxreader& r)
{
    Thead h;
    if (!readhead(r.in, 22, h))
        return tzx_endoffile;
    h.u32();  // block length
    const int64_t zero = h.u16(), one = h.u16();
    const uint8_t additional = h.u8();
    const int64_t leadincount = h.u16(), leadin = h.u8(), lastbits = h.u8();
    const uint8_t general = h.u8();
    const int64_t trailingcount = h.u16(), trailing = h.u8();
    const int32_t pause = h.u16();
    Tfieldvalues values(c64t_trailingbyte);
    values[c64t_zero] = zero;
    values[c64t_one] = one;
    values[c64t_additionalbits] = int64_t(additional & 3);
    values[c64t_bitsplaying] = std::string(tzxbytepositionnames[(additional >> 2) & 1]);
    values[c64t_bitsvalue] = int64_t((additional >> 3) & 1);
    values[c64t_leadincount] = leadincount;
    values[c64t_leadinbyte] = leadin;
    values[c64t_lastbits] = lastbits;
    values[c64t_endianess] = std::string(tzxbitordernames[general & 1]);
    values[c64t_trailingcount] = trailingcount;
    values[c64t_trailingbyte] = trailing;
    return adddatarecord(r, tzxc64turboblock, values, h.u24(), pause);
}

Ttzxresult writetzxc64turbo(Ttzxwriter& w, uint8_t id, int first, int)
{
    Trecord rec;
    if (!rec.read(w.file, first))
        return tzx_internalerror;
    const std::string_view data = rec.bytes();
    if (data.size() > 0xFFFFFF)
        return w.refuse(tzx_invalidlength, first, datalengthtext(data.size()));
    const int position = std::max(0, bytepositionindex(tzxparam(rec.params, c64t_bitsplaying)));
    // Two bits of the field count them.
    const int64_t additional = rec.number(c64t_additionalbits, 0);
    if (additional < 0 || additional > 3)
        return w.refuse(tzx_c64bits, first, "additional bits " + std::to_string(additional));
    std::string block(1, char(id));
    TByteWriter(block).u32le(data.size() + 18);
    puttzx16(block, rec.number(c64t_zero, 0));
    puttzx16(block, rec.number(c64t_one, 0));
    put8(block, ((position << 2) | additional) + 8 * (rec.number(c64t_bitsvalue, 0) & 1));
    puttzx16(block, rec.number(c64t_leadincount, 0));
    put8(block, rec.number(c64t_leadinbyte, 0));
    put8(block, rec.number(c64t_lastbits, fullbyte));
    put8(block, std::max(0, bitorderindex(tzxparam(rec.params, c64t_endianess))));
    puttzx16(block, rec.number(c64t_trailingcount, 0));
    put8(block, rec.number(c64t_trailingbyte, 0));
    puttzx16(block, pausefieldornone(rec.pause));
    return writewithdata(w, block, data, rec.pause);
}

// ---------------------------------------------------------------- 18h CSW recording

Ttzxresult readtzxcswrecording(Ttzxreader& r)
{
    Thead h;
    if (!readhead(r.in, 14, h))
        return tzx_endoffile;
    const uint32_t blocklength = h.u32();
    const int32_t pause = h.u16();
    const int64_t rate = h.u24();
    const uint8_t compression = h.u8();
    const uint32_t stored = h.u32();
    if (compression != cswrle && compression != cswzrle)
        return tzx_cswcompression;
    // The length covers the ten bytes of the head behind it.
    if (blocklength < 10)
        return tzx_invalidlength;
    std::string data;
    int64_t pulses = 0;
    // The stored number of pulses must come out: the unpacked data can take
    // no more than 5 bytes a pulse, and is never unpacked further, nor past
    // the load's budget (the load stops then).
    const size_t most = std::max<size_t>(1, cswmaxbytesfor(stored));
    const size_t limit = std::min(most, r.load().loadunpacklimit());
    bool toolarge = false;
    if (readcswdata(r.in, int64_t(blocklength) - 10, compression, pulses, data, limit, stored, &toolarge) !=
            csw_ok ||
        pulses != int64_t(stored)) {
        if (toolarge && limit < most) {
            r.load().loadunpacked(limit + 1);
            return tzx_ok;
        }
        return tzx_cswreading;
    }
    if (compression == cswzrle)
        r.load().loadunpacked(data.size());
    const int32_t length = int32_t(std::min<size_t>(data.size(), INT32_MAX));
    Tblockdata buffer;
    if (!data.empty())
        buffer = std::move(data);
    r.file.addblockparams(cswrecordingblock, {rate, pulses}, std::move(buffer), length, pause, false);
    return tzx_ok;
}

Ttzxresult writetzxcswrecording(Ttzxwriter& w, uint8_t id, int first, int)
{
    Trecord rec;
    if (!rec.read(w.file, first))
        return tzx_internalerror;
    const int64_t rate = rec.number(csf_rate, -1);
    int compression;
    int64_t pulses;
    std::string packed;
    // The rate field has 24 bits: a higher rate is refused, never cut.
    if (rate < 0 || rate > 0xFFFFFF)
        return w.refuse(tzx_samplingrate, first, "sampling rate " + std::to_string(rate) + " Hz");
    if (packcswdata(rec.bytes(), compression, pulses, packed) != csw_ok || pulses > 0xFFFFFFFF)
        return w.refuse(tzx_cswwriting, first, "");
    if (packed.size() > 0xFFFFFFFF - 10)
        return w.refuse(tzx_invalidlength, first, "");
    std::string block(1, char(id));
    TByteWriter head(block);
    head.u32le(packed.size() + 10);
    head.u16le(uint64_t(tzxpausefield(rec.pause)));
    head.u24le(uint64_t(rate));
    head.u8(uint64_t(compression));
    head.u32le(uint64_t(pulses));
    w.out.write(block);
    w.out.write(packed);
    writetzxpauserest(w, rec.pause);
    return tzx_ok;
}
