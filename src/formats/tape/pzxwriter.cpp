// The PZX writer (PZX 1.0): walks the block list and turns every tape kind
// into pulses, data chunks and pauses through the pulse list, with one
// conversion per kind of record, picked from a table by block type. Texts and
// group names become browse points, archive information the PZXT text. The
// signal level of the next pulse is carried from record to record; the chunks
// reach the stream only when every record was converted.
#include "formats/tape/pzxfile.h"

#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "common/utility.h"
#include "formats/tape/tapfile.h"
#include "formats/tape/tzxnames.h"
#include "model/blockfields.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_map>

namespace {

constexpr int32_t defaultpause = 1000;  // a tape record without a pause of its own
constexpr uint32_t millisecond = pzxtstatespermillisecond;
constexpr std::string_view defaulttitle = "Some tape";

using Trecord = Ttaperecord;

struct Tpzxwriter {
    Tpzxwriter(const TSpectrumFile& f, bool messages, std::vector<int>* indexes, bool once)
        : file(f), showmessages(messages), skippedrecords(indexes), skippedmarks(size_t(f.getblockcount()), false),
          parseonce(once), parsed(size_t(f.getblockcount()))
    {
    }

    const TSpectrumFile& file;
    bool showmessages;
    std::vector<int>* skippedrecords;
    Tpzxchunks chunks;
    Tpulselist pulses;
    // The level of the next pulse, and how the levels here stand against a
    // TZX player's; told where something was played last (pulsesatmark
    // and chunksatmark): pulses or data played since leave what was played
    // last standing as the pulses do.
    Tpzxtzxlevels levels;
    uint64_t pulsesatmark = 0;
    size_t chunksatmark = 1;
    bool skipped = false;
    // Signal levels set with nothing played since: a PZX chunk states its
    // own level, so one that nothing follows is not kept.
    std::vector<int> levelrecords;
    size_t chunksatlevel = 0;
    uint64_t pulsesatlevel = 0;
    // The record a failing code refused, with the value the user changes.
    Trefusedrecord refused;
    // The records reported as not written, each once however often the
    // walk passes it (a call sequence that calls itself passes its records
    // a million times): the list stays as long as the document at most.
    std::vector<bool> skippedmarks;

    Tpzxresult refuse(Tpzxresult code, int index, std::string value)
    {
        return refused.first(code, index, std::move(value), pzx_cancelled);
    }

    void skip(int index)
    {
        skipped = true;
        if (index < 0 || size_t(index) >= skippedmarks.size() || skippedmarks[size_t(index)])
            return;
        skippedmarks[size_t(index)] = true;
        if (skippedrecords)
            skippedrecords->push_back(index);
    }
    bool isskipped(int index) const
    {
        return index >= 0 && size_t(index) < skippedmarks.size() && skippedmarks[size_t(index)];
    }

    // The records as the conversions read them, each record's text parsed
    // once per save (a loop or a call plays its records again and again),
    // or at every use without parseonce. The document does not change while
    // it is written. Null for a record that does not read.
    bool parseonce;
    std::vector<std::optional<Trecord>> parsed;
    const Trecord* record(int index)
    {
        if (index < 0 || size_t(index) >= parsed.size())
            return nullptr;
        std::optional<Trecord>& slot = parsed[size_t(index)];
        if (parseonce && slot)
            return &*slot;
        Trecord rec;
        if (!rec.read(file, index)) {
            slot.reset();
            return nullptr;
        }
        slot = std::move(rec);
        return &*slot;
    }
    // The records sharing the block number of the record at index,
    // first..last (false for a record alone), worked out once each: the
    // walk comes back to a call sequence of thousands of records again and
    // again.
    std::unordered_map<int, std::pair<int, int>> groups;
    bool group(int index, int& first, int& last)
    {
        const auto [at, added] = groups.try_emplace(index);
        if (added)
            file.getblockgroup(index, at->second.first, at->second.second);
        first = at->second.first;
        last = at->second.second;
        return last > first;
    }
};

// Tells the levels of what was played since they were last told: pulses
// added (the pulse list counts them, written or not) or data chunks that
// play some time (pulses of no length only turn the level).
void markplayed(Tpzxwriter& w)
{
    bool played = w.pulses.added() != w.pulsesatmark;
    for (size_t k = w.chunksatmark; k < w.chunks.size() && !played; ++k) {
        const std::string_view chunk(w.chunks[k]);
        Tpzxdata d;
        played = chunk.substr(0, 4) == "DATA" && readpzxdata(chunk.substr(8), d) == pzx_ok && pzxdataplays(d);
    }
    if (played)
        w.levels.played();
    w.pulsesatmark = w.pulses.added();
    w.chunksatmark = w.chunks.size();
}

// A pause at the level given, after whatever ends the signal before it (a
// tail pulse, a millisecond at the high level); started is the level of the
// next pulse where the pause begins.
Tpzxresult writepause(Tpzxwriter& w, uint8_t started, int64_t milliseconds, uint8_t level)
{
    w.levels.pause(started, level, milliseconds);
    const Tpzxresult code = w.pulses.writepausechunk(w.chunks, milliseconds, level);
    w.pulsesatmark = w.pulses.added();
    w.chunksatmark = w.chunks.size();
    return code;
}

bool isheadertype(int type)
{
    return (type >= tapeprogramheader && type <= tapescreensheader) || type == tapebrokenheader ||
           type == tapecustomheader;
}

// The pilot a ROM-timed block plays: the long one before a flag below 128,
// as the tape players tell a header from data, whatever the record's kind,
// and before a block of no bytes, which has no data flag.
bool headerpilot(std::string_view body)
{
    return body.empty() || uint8_t(body[0]) < 128;
}

bool istapetype(int type)
{
    return isheadertype(type) || (type >= romblock && type <= fragmentblock);
}

bool ispulsevalue(int64_t value)
{
    return value >= 0 && value <= 0xFFFF;
}

// A duration or count the pulse list takes: 32 bits.
bool isduration(int64_t value)
{
    return value >= 0 && value <= int64_t(UINT32_MAX);
}

int levelindex(std::string_view text)
{
    for (int k = 0; k < 2; ++k)
        if (sametext(pzxlevelnames[k], text))
            return k;
    return -1;
}

// The TAP block writer's codes as this module's.
Tpzxresult codefromtap(int tapcode)
{
    static constexpr Tpzxresult codes[] = {pzx_ok,         pzx_invalidtype,   pzx_invalidheaderlength,
                                    pzx_writeerror, pzx_invalidlength, pzx_internalerror};
    static_assert(std::size(codes) == tap_internalerror + 1);
    return tapcode >= 0 && tapcode <= tap_internalerror ? codes[tapcode] : pzx_internalerror;
}

Tpzxresult playpause(Tpzxwriter& w, int64_t milliseconds);

// Data told through two-pulse bit sequences, then the pause: the tape
// blocks and direct recordings. Without a pause there is no tail pulse.
Tpzxresult writepzxbitdata(Tpzxwriter& w, std::string_view data, uint8_t initial, int64_t zero1,
                    int64_t zero2, int64_t one1, int64_t one2, int64_t lastbits, int32_t pause,
                    int64_t tail, uint8_t afterzero, uint8_t afterone)
{
    for (int64_t value : {zero1, zero2, one1, one2})
        if (!ispulsevalue(value))
            return pzx_pulsevalue;
    if (pause <= 0)
        tail = 0;
    // No bits used in the last byte (TZX tells them 1..8): that byte plays
    // nothing, as the players take it; no bits at all, no DATA chunk.
    if (lastbits == 0 && !data.empty()) {
        data.remove_suffix(1);
        lastbits = 8;
    }
    const Twordarray s0{uint16_t(zero1), uint16_t(zero2)}, s1{uint16_t(one1), uint16_t(one2)};
    if (!data.empty()) {
        if (const auto code =
                writepzxdata(data, w.pulses, w.chunks, initial != 0, s0, s1, tail, lastbits);
            code != pzx_ok)
            return code;
        w.levels.level = (uint8_t(data.back()) & (0x80 >> (lastbits - 1))) ? afterone : afterzero;
    } else {
        // No bits and no tail: the pause as a pause record plays it, so that
        // the last sync pulse ends with its edge.
        return playpause(w, pause);
    }
    return pause > 0 ? writepause(w, w.levels.level, pause, 0) : pzx_ok;
}

// A tape block's body (flag, data, checksum) with ROM timing, or with the
// timing of the turbo or pure-data addition at additionindex.
Tpzxresult writepzxtapesignal(Tpzxwriter& w, std::string_view body, bool header, int additionindex,
                       int32_t recordpause)
{
    if (additionindex < 0) {
        const int32_t pause = recordpause < 0 ? defaultpause : recordpause;
        w.pulses.addpilotandsync(uint32_t(header ? romheaderpilots : romdatapilots), rompilotpulse,
                                 romsync1pulse, romsync2pulse, w.levels.level);
        return writepzxbitdata(w, body, w.levels.level, romzeropulse, romzeropulse, romonepulse, romonepulse,
                               fullbyte, pause,
                               pzxtapetail, w.levels.level, w.levels.level);
    }
    const Trecord* addition = w.record(additionindex);
    if (!addition)
        return pzx_internalerror;
    const Trecord& add = *addition;
    const int32_t pause = add.pause < 0 ? defaultpause : add.pause;
    if (add.type == tzxturbodata) {
        const int64_t pilot = add.number(tdf_pilot, rompilotpulse), sync1 = add.number(tdf_sync1, romsync1pulse),
                      sync2 = add.number(tdf_sync2, romsync2pulse),
                      count = add.number(tdf_pilotpulses, header ? romheaderpilots : romdatapilots);
        if (!isduration(pilot) || !isduration(sync1) || !isduration(sync2))
            return pzx_pulsevalue;
        if (!isduration(count))
            return pzx_pulsecount;
        w.pulses.addpilotandsync(uint32_t(count), uint32_t(pilot), uint32_t(sync1), uint32_t(sync2),
                                 w.levels.level);
        const int64_t zero = add.number(tdf_zero, romzeropulse), one = add.number(tdf_one, romonepulse);
        return writepzxbitdata(w, body, w.levels.level, zero, zero, one, one, add.number(tdf_lastbits, fullbyte), pause,
                               pzxtapetail, w.levels.level, w.levels.level);
    }
    if (add.type == tzxpuredata) {
        const int64_t zero = add.number(pdf_zero, romzeropulse), one = add.number(pdf_one, romonepulse);
        return writepzxbitdata(w, body, w.levels.level, zero, zero, one, one, add.number(pdf_lastbits, fullbyte), pause,
                               pzxtapetail, w.levels.level, w.levels.level);
    }
    return pzx_additionalinfo;
}

// A tape record's body as a TAP file holds it, without the length; a body
// refused names the record at index.
Tpzxresult tapebody(Tpzxwriter& w, int index, const Trecord& rec, std::string& body)
{
    TMemoryStream buffer;
    const Ttapresult tapcode = writetapblock(buffer, rec.type, rec.data, rec.length, rec.params, 0);
    body = buffer.bytes();
    return w.refuse(codefromtap(tapcode), index, taprefusedvalue(tapcode, rec.length, 0));
}

// A run of data sections as one flag-255 body.
Tpzxresult sectionbody(const std::string& joined, std::string& body)
{
    TMemoryStream buffer;
    const Tpzxresult code = codefromtap(writetapstandarddata(buffer, &joined,
                                                      int32_t(std::min<size_t>(joined.size(), INT32_MAX)), 0));
    body = buffer.bytes();
    return code;
}

// ---------------------------------------------------------------- conversions by record type
// Each takes the records first .. first + count - 1 (one unless its row
// takes groups).

Tpzxresult writepzxtapeblock(Tpzxwriter& w, int first, int)
{
    const Trecord* read = w.record(first);
    if (!read)
        return pzx_internalerror;
    const Trecord& rec = *read;
    std::string body;
    if (const Tpzxresult code = tapebody(w, first, rec, body); code != pzx_ok)
        return code;
    return writepzxtapesignal(w, body, headerpilot(body), -1, rec.pause);
}

// A pause as a TZX pause plays it: a high level ends a millisecond into it.
Tpzxresult playpause(Tpzxwriter& w, int64_t milliseconds)
{
    if (milliseconds <= 0)
        return pzx_ok;  // no pause: the pulses around it go on in one chunk
    const uint8_t started = w.levels.level;
    if (w.levels.level)
        w.pulses.addpulse(millisecond, w.levels.level);
    return writepause(w, started, milliseconds, 0);
}

Tpzxresult writepzxpause(Tpzxwriter& w, int first, int)
{
    const Trecord* read = w.record(first);
    if (!read)
        return pzx_internalerror;
    const Trecord& rec = *read;
    return playpause(w, rec.number(cnf_value, 0));
}

Tpzxresult writepzxstop(Tpzxwriter& w, int first, int)
{
    markplayed(w);
    w.levels.stopped();
    return w.pulses.writestopchunk(w.chunks, w.file.getblocktype(first) == tzxstopblock ? 0 : 1);
}

Tpzxresult writepzxpuretone(Tpzxwriter& w, int first, int)
{
    const Trecord* read = w.record(first);
    if (!read)
        return pzx_internalerror;
    const Trecord& rec = *read;
    const int64_t count = rec.number(ptf_pulses, 0), duration = rec.number(ptf_length, 0);
    if (!isduration(count))
        return w.refuse(pzx_pulsecount, first, std::to_string(count) + " pulses");
    if (!isduration(duration))
        return w.refuse(pzx_pulsevalue, first, "pulse length " + std::to_string(duration) + " T-states");
    w.pulses.addpulses(uint32_t(count), uint32_t(duration), w.levels.level);
    return pzx_ok;
}

// Pulses with equal neighbours gathered into one call each.
struct Tpulsegatherer {
    Tpzxwriter& w;
    int64_t duration = -1;
    uint64_t count = 0;

    void add(int64_t d, uint64_t n)
    {
        if (d != duration)
            flush();
        duration = d;
        count += n;
    }
    void flush()
    {
        for (uint64_t left = count; left > 0;) {
            const uint32_t part = uint32_t(std::min<uint64_t>(left, UINT32_MAX));
            w.pulses.addpulses(part, uint32_t(duration), w.levels.level);
            left -= part;
        }
        count = 0;
    }
};

Tpzxresult writepzxpulsesequence(Tpzxwriter& w, int first, int count)
{
    Tpulsegatherer gather{w};
    for (int i = first; i < first + count; ++i) {
        const Trecord* rec = w.record(i);
        if (!rec || rec->type != tzxpulsesequence)
            return pzx_internalerror;
        const int64_t duration = rec->number(plsf_length, 0);
        if (!isduration(duration))
            return w.refuse(pzx_pulsevalue, i, "pulse length " + std::to_string(duration) + " T-states");
        gather.add(duration, 1);
    }
    gather.flush();
    return pzx_ok;
}

Tpzxresult writepzxgenericpulses(Tpzxwriter& w, int first, int)
{
    const Trecord* read = w.record(first);
    if (!read)
        return pzx_internalerror;
    const Trecord& rec = *read;
    Tpulsegatherer gather{w};
    for (const std::string& item : splitstrings(rec.text(txf_text), ',')) {
        // "d" or "d *n"; an item without a pulse is left out.
        const size_t star = item.find('*');
        const int64_t duration = texttointeger(item.substr(0, star), -1);
        const int64_t repeats = star == std::string::npos ? 1 : texttointeger(item.substr(star + 1), -1);
        if (duration < 0 || repeats <= 0)
            continue;
        gather.add(duration, uint64_t(repeats));
    }
    if (gather.duration < 0)
        w.skip(first);  // an empty list plays nothing: dropped, and said so
    gather.flush();
    return pzx_ok;
}

Tpzxresult writepzxdirectrecording(Tpzxwriter& w, int first, int)
{
    const Trecord* read = w.record(first);
    if (!read)
        return pzx_internalerror;
    const Trecord& rec = *read;
    const int64_t sample = rec.number(drf_sample, 79), lastbits = rec.number(drf_lastbits, fullbyte);
    std::string_view samples = rec.bytes();
    // No bits used in the last byte: that byte plays nothing.
    if (samples.empty() || (samples.size() == 1 && lastbits == 0)) {
        // A recording of no samples plays only its pause; without one it
        // plays nothing, and is dropped and said so.
        if (rec.pause <= 0)
            w.skip(first);
        return playpause(w, rec.pause);
    }
    std::string inverted;
    markplayed(w);
    if (w.levels.recording()) {
        inverted.assign(samples);
        for (char& c : inverted)
            c = char(~uint8_t(c));
        samples = inverted;
    }
    // A chunk starting low plays a 0 sample low and a 1 sample high; the
    // next pulse plays at the other level than the last sample.
    if (const Tpzxresult code = writepzxbitdata(w, samples, 0, sample, 0, 0, sample, lastbits, 0, 0, 1, 0);
        code != pzx_ok)
        return code;
    if (rec.pause <= 0)
        return pzx_ok;
    // The pause goes on at that other level, so that the last sample ends
    // with its edge, as TZX players play a recording's pause; no tail, which
    // would merge into it.
    return writepause(w, w.levels.level, rec.pause, w.levels.level);
}

Tpzxresult writepzxbrowse(Tpzxwriter& w, int first, int)
{
    const Trecord* read = w.record(first);
    if (!read)
        return pzx_internalerror;
    const Trecord& rec = *read;
    // Texts are kept in the list with their control characters escaped.
    return w.pulses.writebrowsechunk(w.chunks, tzxtextfromrecord(rec.text(txf_text)));
}

Tpzxresult writepzxarchiveinfo(Tpzxwriter& w, int first, int count)
{
    std::vector<const Trecord*> records(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        if (!(records[size_t(k)] = w.record(first + k)) || records[size_t(k)]->type != tzxarchiveblock)
            return pzx_internalerror;
    std::string title;
    int titleindex = -1;
    for (int k = 0; k < count && titleindex < 0; ++k)
        if (sametext(records[size_t(k)]->text(arf_kind), "Title")) {
            titleindex = k;
            title = tzxtextfromrecord(records[size_t(k)]->text(arf_text));
        }
    if (title.empty())
        title = defaulttitle;
    std::vector<std::pair<std::string, std::string>> entries;
    for (int k = 0; k < count; ++k) {
        if (k == titleindex)
            continue;
        int row;
        uint8_t id;
        archiveinfoid(records[size_t(k)]->text(arf_kind), row, id);
        if (row <= 0) {
            // A second title, or a name the PZXT text has no key for.
            w.skip(first + k);
            continue;
        }
        // Another name of a row is written as the row's own name.
        const int named = tzxarchiveinfoids[row].rowoffset < 0 ? row - 1 : row;
        entries.emplace_back(tzxarchiveinfoids[named].name,
                             tzxtextfromrecord(records[size_t(k)]->text(arf_text)));
    }
    return writepzxinfochunk(w.pulses, w.chunks, title, entries);
}

Tpzxresult writepzxcswrecording(Tpzxwriter& w, int first, int)
{
    const Trecord* read = w.record(first);
    if (!read)
        return pzx_internalerror;
    const Trecord& rec = *read;
    const int64_t rate = rec.number(csf_rate, -1), expected = rec.number(csf_pulses, 0);
    if (rate <= 0)
        return w.refuse(pzx_cswrate, first, "sampling rate " + std::to_string(rate) + " Hz");
    const std::string_view rle = rec.bytes();
    if (rle.empty())
        return playpause(w, rec.pause);  // no pulses: only the pause plays
    // A first pass counts the pulses, so nothing is added when they are off.
    uint64_t pulses = 0;
    for (size_t i = 0; i < rle.size(); ++pulses) {
        if (rle[i] != 0) {
            ++i;
        } else if (rle.size() - i - 1 < 4) {
            return pzx_cswpulses;
        } else {
            i += 5;
        }
    }
    if (pulses != uint64_t(expected)) {
        if (!w.showmessages)
            return pzx_cswcount;
        char text[160];
        std::snprintf(text, sizeof text,
                      "There are %llu pulses in the CSW block, but there\n\nshould be %lld instead. "
                      "Save anyway?",
                      static_cast<unsigned long long>(pulses), static_cast<long long>(expected));
        if (askquestion(text, qb_yesnocancel, qa_no) != qa_yes)
            return pzx_cancelled;
    }
    // A pulse takes a word or two: room for them at once.
    w.pulses.reserve(size_t(pulses) * 2 + (rle.size() - size_t(pulses)) + 64);
    for (size_t i = 0; i < rle.size();) {
        uint64_t samples = uint8_t(rle[i]);
        if (samples == 0) {
            samples = uint64_t(uint8_t(rle[i + 1])) | uint64_t(uint8_t(rle[i + 2])) << 8 |
                      uint64_t(uint8_t(rle[i + 3])) << 16 | uint64_t(uint8_t(rle[i + 4])) << 24;
            i += 5;
        } else {
            ++i;
        }
        w.pulses.addlevelpulse(samples * 3500000 / uint64_t(rate), w.levels.level);
        w.levels.level ^= 1;
    }
    // The pause as a pause record plays it: a millisecond at the level after
    // the last pulse when that is high, so that the last pulse ends with
    // its edge, then low.
    return playpause(w, rec.pause);
}

Tpzxresult writepzxsignallevel(Tpzxwriter& w, int first, int)
{
    const Trecord* read = w.record(first);
    if (!read)
        return pzx_internalerror;
    const Trecord& rec = *read;
    const int level = levelindex(rec.text(txf_text));
    if (level < 0)
        return pzx_signallevel;
    // The level of the next pulse as a TZX player plays it, which here keeps
    // the edge it plays against what was played last.
    markplayed(w);
    w.levels.settzx(uint8_t(level));
    if (w.chunks.size() != w.chunksatlevel || w.pulses.added() != w.pulsesatlevel)
        w.levelrecords.clear();
    w.levelrecords.push_back(first);
    w.chunksatlevel = w.chunks.size();
    w.pulsesatlevel = w.pulses.added();
    return pzx_ok;
}

Tpzxresult writepzxpzxpause(Tpzxwriter& w, int first, int)
{
    const Trecord* read = w.record(first);
    if (!read)
        return pzx_internalerror;
    const Trecord& rec = *read;
    const int level = levelindex(rec.text(ppf_level));
    if (level < 0)
        return pzx_signallevel;
    const int64_t milliseconds = rec.number(ppf_delay, 0);
    if (milliseconds <= 0)
        return pzx_ok;
    return writepause(w, w.levels.level, milliseconds, uint8_t(level));  // the pulses after it start low again
}

Tpzxresult writepzxdatablock(Tpzxwriter& w, int first, int)
{
    const Trecord* read = w.record(first);
    if (!read)
        return pzx_internalerror;
    const Trecord& rec = *read;
    const int level = levelindex(rec.text(pdd_level));
    if (level < 0)
        return pzx_signallevel;
    const std::string s0 = rec.text(pdd_zero), s1 = rec.text(pdd_one);
    if (trim(s0).empty() || trim(s1).empty())
        return pzx_pulsecount;
    const int64_t lastbits = rec.number(pdd_lastbits, fullbyte), tail = rec.number(pdd_extrapulses, 0);
    w.levels.level = uint8_t(level);
    if (const Tpzxresult code = writepzxdatatext(rec.bytes(), w.pulses, w.chunks, level != 0, s0, s1, tail,
                                          lastbits);
        code != pzx_ok)
        return code;
    w.levels.level = 0;  // the pulses after a PZX data chunk start low, as the format plays them
    return pzx_ok;
}

// ---------------------------------------------------------------- generalized data

struct Tpulsesymbol {
    int polarity = 0;
    Twordarray pulses;
};

Tpzxresult readpzxsymbols(Tpzxwriter& w, int first, int count, int minimum, std::vector<Tpulsesymbol>& symbols)
{
    symbols.clear();
    for (int i = first; i < first + count; ++i) {
        const Trecord* read = w.record(i);
        if (!read)
            return pzx_emptysymbol;
        const Trecord& rec = *read;
        Tpulsesymbol symbol;
        symbol.polarity = polarityindex(rec.text(syf_polarity));
        const std::string list = rec.text(syf_pulses);
        const int pulses = getfieldcount(list, ',');
        if (pulses > 255)
            return pzx_toomanypulses;
        if (symbol.polarity < 0)
            return pzx_polarity;
        for (int n = 1; n <= pulses; ++n) {
            const int32_t value = texttointeger(getfield(list, n, ','), -1);
            if (!ispulsevalue(value))
                return pzx_illegalpulse;
            symbol.pulses.push_back(uint16_t(value));
        }
        // A pulse of no length after the first ends the symbol, as TZX
        // players play it: the zero pulses that fill a symbol up to the
        // longest one, and what stands behind one. A symbol has its first
        // pulse, of no length where the list names none.
        if (symbol.pulses.empty())
            symbol.pulses.push_back(0);
        const auto end = std::find(symbol.pulses.begin() + std::min<ptrdiff_t>(1, ptrdiff_t(symbol.pulses.size())),
                                   symbol.pulses.end(), uint16_t(0));
        symbol.pulses.erase(end, symbol.pulses.end());
        symbols.push_back(std::move(symbol));
    }
    return int(symbols.size()) < minimum ? pzx_notenoughsymbols : pzx_ok;
}

// A symbol forced low or high sets the level of its first pulse as a TZX
// player plays it, which here keeps the edge (or none) it plays against what
// was played before; the others keep or turn the level here.
void playsymbol(Tpzxwriter& w, const Tpulsesymbol& symbol)
{
    if (symbol.polarity >= 2) {
        markplayed(w);
        w.levels.settzx(symbol.polarity == 3 ? 1 : 0);
    } else {
        w.pulses.applypolarity(symbol.polarity, w.levels.level);
    }
    for (uint16_t p : symbol.pulses)
        w.pulses.addpulse(p, w.levels.level);
}

Tpzxresult writepzxpilotpart(Tpzxwriter& w, const Tgeneralizedparts& parts)
{
    enum { syncsymbols = 1, syncstream = 2 };
    std::vector<Tpulsesymbol> symbols;
    if (const Tpzxresult code = readpzxsymbols(w, parts.first[syncsymbols], parts.count[syncsymbols],
                                        0, symbols);
        code != pzx_ok)
        return code;
    const Trecord* stream = w.record(parts.first[syncstream]);
    if (!stream)
        return pzx_emptystream;
    const TStringList items = splitstrings(stream->text(txf_text), ',');
    if (items.empty())
        return pzx_missingsymbol;
    for (const std::string& raw : items) {
        const std::string item = trim(raw);
        if (item.size() < 2 || item[0] != '#')
            return pzx_symbolstring;
        const size_t star = item.find('*');
        const int32_t k = texttointeger(item.substr(1, star == std::string::npos ? std::string::npos : star - 1), -1);
        const int32_t repeats = star == std::string::npos ? 1 : texttointeger(item.substr(star + 1), -1);
        if (k < 0 || size_t(k) >= symbols.size() || repeats < 0 || repeats > 0xFFFF)
            return pzx_symbolindex;
        for (int32_t r = 0; r < repeats; ++r)
            playsymbol(w, symbols[size_t(k)]);
    }
    return pzx_ok;
}

int bitspersymbol(size_t alphabet)
{
    int bits = 0;
    while ((size_t(1) << bits) < alphabet)
        ++bits;
    return bits;
}

Tpzxresult writepzxdatapart(Tpzxwriter& w, const Tgeneralizedparts& parts, int32_t pause)
{
    enum { data = 3, datasymbols = 4, datastream = 5 };
    std::vector<Tpulsesymbol> symbols;
    if (const Tpzxresult code = readpzxsymbols(w, parts.first[datasymbols], parts.count[datasymbols],
                                        2, symbols);
        code != pzx_ok)
        return code;
    const Trecord* head = w.record(parts.first[data]);
    const Trecord* stream = w.record(parts.first[datastream]);
    if (!head || !stream)
        return pzx_internalerror;
    const std::string_view bytes = stream->bytes();
    const int bits = bitspersymbol(symbols.size());
    const uint64_t count = std::min<uint64_t>(uint64_t(std::max<int64_t>(0, head->number(gdf_symbols, 0))),
                                              uint64_t(bytes.size()) * 8 / uint64_t(bits));
    const int64_t tail = pause > 0 ? millisecond : 0;
    // Two symbols that a DATA chunk can tell: its pulses toggle from the
    // level before, so a symbol that keeps the level starts with a zero pulse.
    auto sequence = [](const Tpulsesymbol& s) {
        Twordarray words;
        if (s.polarity == 1)
            words.push_back(0);
        words.insert(words.end(), s.pulses.begin(), s.pulses.end());
        return words;
    };
    if (symbols.size() == 2 && symbols[0].polarity <= 1 && symbols[1].polarity <= 1) {
        const Twordarray s0 = sequence(symbols[0]), s1 = sequence(symbols[1]);
        if (!s0.empty() && s0.size() <= 255 && !s1.empty() && s1.size() <= 255) {
            const int lastbits = count % 8 == 0 ? 8 : int(count % 8);
            const std::string_view used = bytes.substr(0, size_t((count + 7) / 8));
            if (const Tpzxresult code = writepzxdata(used, w.pulses, w.chunks, w.levels.level != 0, s0, s1, tail,
                                              lastbits);
                code != pzx_ok)
                return code;
            w.levels.level = pzxlevelafterdata(w.levels.level, used, lastbits, s0.size(), s1.size(), tail > 0);
            return pzx_ok;
        }
    }
    for (uint64_t n = 0; n < count; ++n) {
        size_t index = 0;
        for (int b = 0; b < bits; ++b) {
            const uint64_t bit = n * uint64_t(bits) + uint64_t(b);
            index = index << 1 | ((uint8_t(bytes[size_t(bit / 8)]) >> (7 - bit % 8)) & 1);
        }
        if (index >= symbols.size())
            return pzx_symbolindex;
        playsymbol(w, symbols[index]);
    }
    if (pause > 0)
        w.pulses.addpulse(millisecond, w.levels.level);
    return pzx_ok;
}

Tpzxresult writepzxgeneralizedblock(Tpzxwriter& w, int first, int count)
{
    Tgeneralizedparts parts;
    static constexpr Tpzxresult checkcodes[] = {
        pzx_ok,                     // gc_ok
        pzx_internalerror,          // gc_badtype
        pzx_generalizedblock,       // gc_incomplete
        pzx_toomanysyncsymbols,     // gc_syncsymbols
        pzx_toomanysyncdefinitions, // gc_manysync
        pzx_onedatastream,          // gc_datastreams
        pzx_toomanydatasymbols,     // gc_datasymbols
        pzx_toomanydatadefinitions, // gc_manydata
        pzx_onesyncstream,          // gc_syncstreams
    };
    static_assert(std::size(checkcodes) == gc_syncstreams + 1);
    if (const int check = checkgeneralizedgroup(w.file, first, count, parts); check != gc_ok)
        return check > 0 && check <= gc_syncstreams ? checkcodes[check] : pzx_internalerror;
    enum { sync = 0, data = 3 };
    int32_t pause = -1;
    for (int part : {sync, data}) {
        const Trecord* rec = parts.count[part] > 0 ? w.record(parts.first[part]) : nullptr;
        if (rec && rec->pause >= 0 && rec->pause <= 0xFFFF)
            pause = rec->pause;
    }
    Tpzxresult code = pzx_ok;
    if (parts.count[sync] > 0)
        code = writepzxpilotpart(w, parts);
    if (code == pzx_ok && parts.count[data] > 0)
        code = writepzxdatapart(w, parts, pause);
    if (code != pzx_ok || pause <= 0)
        return code;
    // The data part ends in a pulse of a millisecond that stands where the
    // pause begins; without one, the pause is played as a pause record.
    if (parts.count[data] == 0)
        return playpause(w, pause);
    return writepause(w, w.levels.level ^ 1, pause, 0);
}

// ---------------------------------------------------------------- the table

using Tpzxconversion = Tpzxresult (*)(Tpzxwriter& w, int first, int count);
struct Tpzxwriterow {
    uint16_t firsttype, lasttype;
    Tpzxconversion writer;  // null: passed over in silence
    bool group;             // as the first record of a group, takes the whole group
    bool grouponly;         // written only as a group
};

constexpr Tpzxwriterow writerows[] = {
    {tapeprogramheader, tapescreensheader, writepzxtapeblock, false, false},
    {tapebrokenheader, fragmentblock, writepzxtapeblock, false, false},
    {tapecustomheader, tapecustomheader, writepzxtapeblock, false, false},
    {tzxpauseblock, tzxpauseblock, writepzxpause, false, false},
    {tzxstopblock, tzxstopblock, writepzxstop, false, false},
    {tzxstoptape48kblock, tzxstoptape48kblock, writepzxstop, false, false},
    {tzxpuretone, tzxpuretone, writepzxpuretone, false, false},
    {tzxpulsesequence, tzxpulsesequence, writepzxpulsesequence, true, false},
    {tzxgenericpulses, tzxgenericpulses, writepzxgenericpulses, false, false},
    {tzxdirectrecording, tzxdirectrecording, writepzxdirectrecording, false, false},
    {tzxgroupstartblock, tzxgroupstartblock, writepzxbrowse, false, false},
    {tzxgroupendblock, tzxgroupendblock, nullptr, false, false},
    {tzxtextblock, tzxtextblock, writepzxbrowse, false, false},
    {tzxarchiveblock, tzxarchiveblock, writepzxarchiveinfo, true, false},
    {cswrecordingblock, cswrecordingblock, writepzxcswrecording, false, false},
    {tzxgeneralizedsync, tzxgeneralizedsync, writepzxgeneralizedblock, true, true},
    {tzxgeneralizeddata, tzxgeneralizeddata, writepzxgeneralizedblock, true, true},
    {cswsetsignallevel, cswsetsignallevel, writepzxsignallevel, false, false},
    {pzxpauseblock, pzxpauseblock, writepzxpzxpause, false, false},
    {pzxdatablock, pzxdatablock, writepzxdatablock, false, false},
    {browsepoint, browsepoint, writepzxbrowse, false, false},
    // File information: nothing to write.
    {commonversioninfo, commonversioninfo, nullptr, false, false},
    {commonfiletypeinfo, commonfileinfo, nullptr, false, false},
};

const Tpzxwriterow* findwriterow(int type)
{
    for (const Tpzxwriterow& row : writerows)
        if (type >= row.firsttype && type <= row.lasttype)
            return &row;
    return nullptr;
}

Tpzxresult writepzxsingle(Tpzxwriter& w, int index)
{
    int type;
    if (!w.file.readblocktype(index, type))
        return pzx_internalerror;
    const Tpzxwriterow* row = findwriterow(type);
    if (!row || row->grouponly) {
        w.skip(index);  // no PZX chunk holds it
        return pzx_ok;
    }
    return row->writer ? row->writer(w, index, 1) : pzx_ok;
}

// A group of records that share one block number.
Tpzxresult writepzxgroup(Tpzxwriter& w, int first, int last)
{
    Tpzxresult code = pzx_ok;
    int j = first;
    while (code == pzx_ok && j <= last) {
        int runfirst, runlast;
        bool addition;
        if (w.file.getsectionrun(j, runfirst, runlast, addition) && runfirst == j) {
            // Data sections joined into one block, with the timing of a
            // turbo or pure-data addition behind them when there is one.
            std::string joined, body;
            int32_t pause;
            w.file.getjoineddata(j, joined, pause);
            code = sectionbody(joined, body);
            if (code == pzx_ok)
                code = writepzxtapesignal(w, body, false, addition ? runlast + 1 : -1, pause);
            j = runlast + (addition ? 2 : 1);
            continue;
        }
        if (j == first) {
            int pairfirst = first;
            if (w.file.isturbodatablock(pairfirst)) {
                const Trecord* read = w.record(first);
                if (!read)
                    return pzx_internalerror;
                const Trecord& rec = *read;
                if (istapetype(rec.type)) {
                    std::string body;
                    code = tapebody(w, first, rec, body);
                    if (code == pzx_ok)
                        code = writepzxtapesignal(w, body, headerpilot(body), first + 1, rec.pause);
                } else {
                    w.skip(first);
                    w.skip(last);
                }
                j = last + 1;
                continue;
            }
            const Tpzxwriterow* row = findwriterow(w.file.getblocktype(first));
            if (row && row->group) {
                code = row->writer(w, first, last - first + 1);
                j = last + 1;
                continue;
            }
        }
        code = writepzxsingle(w, j);
        ++j;
    }
    return code;
}

}  // namespace

namespace {

// The walk over the block list in the order a TZX player plays it: loops
// repeated, calls made and returned from, jumps followed. What the walk plays
// again (after a loop's end, a jump back or a call) is measured against the
// writer's limits (pzxfile.h): the bytes it adds to the file, the blocks it
// passes in a row that play nothing, and the blocks and pulses it plays.
class Tpzxplayer {
public:
    Tpzxplayer(Tpzxwriter& w, const Tpzxlimits& limits) : w_(w), limits_(limits), targets_(w.file.targets()) {}

    // Handles a loop, jump, call or return at index (true), giving the next
    // record to play in next.
    bool control(int index, int& next);
    // Measures what the records played since the last call added (records:
    // how many the step passed, a group's all): pzx_ok, or the code of the
    // limit the replayed part went past.
    Tpzxresult account(int records);

private:
    struct Tloop {
        int body;        // the first record of the loop's body
        int64_t repeats; // the repetitions still to play after this one
    };
    struct Tcall {
        int group;       // the first record of the call sequence
        int count;       // its calls
        int made;        // the calls made so far
    };

    // Where a target leads: the first record of its block, outofthetape,
    // or -1 where it leads nowhere (its block is gone: a save that plays
    // such a record is refused before this).
    static constexpr int outofthetape = -2;
    int target(int index);
    bool makecall(Tcall& call, int& next);
    // The group of records the record belongs to.
    std::pair<int, int> group(int index);
    // Reports the records of a group as not written (once: the walk may
    // come back to them many times).
    void skipgroup(int first, int last);
    // A jump back is taken at index. The walk goes on from where it stands
    // and the loops and calls in progress alone, so where a jump back finds
    // them all as a jump back found them before, the tape plays for ever.
    // Brent's cycle finding: the state at the 1st, 2nd, 4th, 8th, ... jump
    // back is kept, and every jump back compared with it, so a cycle is
    // found within a few times its length, in the room of one state.
    void jumpback(int index);

    Tpzxwriter& w_;
    const Tpzxlimits limits_;
    const Ttargets targets_;
    std::vector<Tloop> loops_;
    std::vector<Tcall> calls_;
    // Loops and calls inside each other go this deep at most (the format
    // allows none); a jump back into a loop start could nest them for ever.
    static constexpr size_t maxdepth = 64;
    bool jumpedback_ = false;
    bool loopedback_ = false;
    std::vector<int64_t> keptstate_;
    uint64_t jumpsback_ = 0;
    uint64_t nextkept_ = 1;
    bool endless_ = false;
    // What was measured last: the chunks (the header chunk is not played)
    // and their bytes, and the stretches of signal the pulse list took.
    size_t countedchunks_ = 1;
    uint64_t chunkbytes_ = 0;
    uint64_t filebytes_ = 0;
    uint64_t added_ = 0;
    uint64_t replayed_ = 0;  // bytes
    uint64_t idle_ = 0;      // blocks in a row
    uint64_t played_ = 0;    // blocks and pulses
    uint64_t examined_ = 0;  // calls of a sequence looked at since
};

std::pair<int, int> Tpzxplayer::group(int index)
{
    std::pair<int, int> g;
    w_.group(index, g.first, g.second);
    return g;
}

int Tpzxplayer::target(int index)
{
    const Ttarget to = targets_.of(index);
    if (to.kind == tg_outside)
        return outofthetape;
    if (to.kind != tg_record)
        return -1;
    return group(to.record).first;
}

void Tpzxplayer::jumpback(int index)
{
    jumpedback_ = true;
    std::vector<int64_t> state{index, int64_t(loops_.size()), int64_t(calls_.size())};
    for (const Tloop& loop : loops_)
        state.insert(state.end(), {loop.body, loop.repeats});
    for (const Tcall& call : calls_)
        state.insert(state.end(), {call.group, call.count, call.made});
    if (state == keptstate_)
        endless_ = true;
    if (++jumpsback_ == nextkept_) {
        keptstate_ = std::move(state);
        nextkept_ *= 2;
    }
}

void Tpzxplayer::skipgroup(int first, int last)
{
    if (w_.isskipped(first) && w_.isskipped(last))
        return;
    for (int k = first; k <= last; ++k)
        w_.skip(k);
}

// Goes to the next call of a sequence that leads somewhere; false when none
// is left (the calls that lead nowhere reported). A call out of the tape
// ends the tape there, as a player stops at it.
bool Tpzxplayer::makecall(Tcall& call, int& next)
{
    while (call.made < call.count) {
        ++examined_;
        const int to = target(call.group + call.made++);
        if (to == outofthetape) {
            w_.skip(call.group + call.made - 1);  // PZX says no call: the tape ends
            next = w_.file.getblockcount();
            return true;
        }
        if (to >= 0) {
            next = to;
            return true;
        }
        w_.skip(call.group + call.made - 1);
    }
    return false;
}

bool Tpzxplayer::control(int index, int& next)
{
    int type;
    if (!w_.file.readblocktype(index, type))
        return false;
    switch (type) {
    case tzxloopstartblock: {
        const Trecord* rec = w_.record(index);
        const int64_t repetitions = rec ? rec->number(cnf_value, 1) : 1;
        if (loops_.size() < maxdepth)
            loops_.push_back({index + 1, std::max<int64_t>(0, repetitions - 1)});
        next = index + 1;
        return true;
    }
    case tzxloopendblock:
        next = index + 1;
        if (!loops_.empty()) {
            if (loops_.back().repeats > 0) {
                --loops_.back().repeats;
                next = loops_.back().body;
                loopedback_ = true;
            } else {
                loops_.pop_back();
                loopedback_ = loopedback_ && !loops_.empty();
            }
        }
        return true;
    case tzxjumpblock: {
        const int to = target(index);
        if (to == outofthetape) {
            w_.skip(index);  // PZX says no jump: the tape ends here, as a player stops at it
            next = w_.file.getblockcount();
        } else if (to < 0) {
            w_.skip(index);  // leads nowhere: nothing to play there
            next = index + 1;
        } else {
            if (to <= index)
                jumpback(index);
            next = to;
        }
        return true;
    }
    case tzxcallblock: {
        const auto [first, last] = group(index);
        if (calls_.size() >= maxdepth) {
            skipgroup(first, last);
            next = last + 1;
            return true;
        }
        calls_.push_back({first, last - first + 1, 0});
        if (!makecall(calls_.back(), next)) {
            calls_.pop_back();
            next = last + 1;
        }
        return true;
    }
    case tzxreturnblock:
        next = index + 1;
        // A return outside a call plays nothing, as the players take it.
        if (!calls_.empty() && !makecall(calls_.back(), next)) {
            next = calls_.back().group + calls_.back().count;
            calls_.pop_back();
        }
        return true;
    case tzxselectionblock: {
        // A choice the user makes while the tape plays: PZX cannot ask.
        const int last = group(index).second;
        skipgroup(index, last);
        next = last + 1;
        return true;
    }
    default:
        return false;
    }
}

Tpzxresult Tpzxplayer::account(int records)
{
    const uint64_t passed = uint64_t(std::max(records, 1)) + examined_;
    examined_ = 0;
    // The bytes the file holds so far: the chunks and the words of pulses
    // not yet written as one.
    const bool more = w_.chunks.size() != countedchunks_;
    for (; countedchunks_ < w_.chunks.size(); ++countedchunks_)
        chunkbytes_ += w_.chunks[countedchunks_].size();
    const uint64_t bytes = chunkbytes_ + w_.pulses.words().size();
    const uint64_t added = w_.pulses.added();
    const bool playedsome = more || bytes != filebytes_ || added != added_;
    const uint64_t grown = bytes > filebytes_ ? bytes - filebytes_ : 0;
    const uint64_t stretches = added - added_;
    filebytes_ = bytes;
    added_ = added;
    if (endless_)
        return pzx_endless;
    if (!jumpedback_ && !loopedback_ && calls_.empty())
        return pzx_ok;
    replayed_ += grown;
    idle_ = playedsome ? 0 : idle_ + passed;
    played_ += passed + stretches;
    if (replayed_ > limits_.replayedbytes)
        return pzx_toolong;
    if (idle_ > limits_.idleblocks)
        return pzx_idlerun;
    return played_ > limits_.played ? pzx_toomuchplay : pzx_ok;
}

// The chunks into the stream, each let go once written, so that the file is
// not held twice over. Into an empty stream the longest chunk (a recording's
// pulses) becomes the stream's bytes, the others put around it.
void writepzxchunks(Tpzxchunks& chunks, TMemoryStream& stream)
{
    size_t total = 0, longest = 0;
    for (size_t k = 0; k < chunks.size(); ++k) {
        total += chunks[k].size();
        if (chunks[k].size() > chunks[longest].size())
            longest = k;
    }
    if (stream.size() == 0 && !chunks.empty()) {
        std::string before;
        for (size_t k = 0; k < longest; ++k) {
            before += chunks[k];
            std::string().swap(chunks[k]);
        }
        std::string bytes = std::move(chunks[longest]);
        bytes.reserve(total);
        bytes.insert(0, before);
        for (size_t k = longest + 1; k < chunks.size(); ++k) {
            bytes += chunks[k];
            std::string().swap(chunks[k]);
        }
        stream.bytes() = std::move(bytes);
        stream.seek(stream.size());
        return;
    }
    stream.bytes().reserve(stream.position() + total);
    for (std::string& chunk : chunks) {
        stream.write(chunk);
        std::string().swap(chunk);
    }
}

}  // namespace

Tpzxresult writepzxfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 bool showmessages, TProgress* progress, std::vector<int>* skippedrecords,
                 Trefusedrecord* refused, bool parseonce, const Tpzxlimits& limits)
{
    Tpzxwriter w{file, showmessages, skippedrecords, parseonce};
    w.chunks.push_back(pzxheaderchunk());
    Tpzxplayer player(w, limits);
    const int count = file.getblockcount();
    if (progress)
        progress->start("", std::max(0, count - 1), false);
    Tpzxresult code = pzx_ok;
    int i = 0;
    while (code == pzx_ok && i < count) {
        int first, last, next;
        int records = 1;
        if (player.control(i, next)) {
            i = next;
        } else if (w.group(i, first, last)) {
            // A refusal that no conversion named names the block written.
            code = w.refuse(writepzxgroup(w, first, last), first, "");
            records = last - first + 1;
            i = last + 1;
        } else {
            code = w.refuse(writepzxsingle(w, i), i, "");
            ++i;
        }
        if (code == pzx_ok)
            code = player.account(records);
        if (progress)
            progress->set(i);
    }
    if (code == pzx_ok && w.chunks.size() == w.chunksatlevel && w.pulses.added() == w.pulsesatlevel)
        for (int index : w.levelrecords)
            w.skip(index);
    if (code == pzx_ok)
        code = w.pulses.writepulsechunk(w.chunks);
    // Nothing reaches the stream unless every record was converted.
    if (code == pzx_ok)
        writepzxchunks(w.chunks, stream);
    if (progress)
        progress->stop();
    skipped = w.skipped;
    if (refused)
        *refused = std::move(w.refused);
    return code;
}
