// PZX tape files (PZX 1.0): the message list, the chunk readers and writers
// side by side in the order of the format's chunk table (PZXT, PULS, DATA,
// PAUS, BRWS, STOP), and the reader that walks a file's chunks and turns
// them into block records.
#include "formats/tape/pzxfile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "common/progress.h"
#include "common/utility.h"
#include "formats/tape/tapfile.h"
#include "formats/tape/tzxnames.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"
#include "model/blockfields.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <cstring>
#include <deque>

const std::string_view pzxresultmessages[pzxresultcount] = {
    "",
    "",
    "File read error!",
    "Unexpected end of file!",
    "Missing version number in PZXT header!",
    "Unsupported PZX version!",
    "Bad pause block!",
    "Bad stop block!",
    "Bad pulse block!",
    "Internal error!",
    "Bad data header!",
    "Pulse symbol not found!",
    "Too many pulse symbols!",
    "Invalid block type!",
    "Invalid header length!",
    "Invalid block length!",
    "File write error!",
    "Invalid additional block info!",
    "Invalid signal level!",
    "Too many archive info entries!",
    "Data block too large!",
    "Last bits value does not match to data block!",
    "Bad tail pulses!",
    "Bad pulse count!",
    "Bad pulse value (max. 65535)!",
    "Browse point too big!",
    "Illegal polarity value!",
    "Too many pulses (max. 255)!",
    "Illegal pulse value (0..65535)!",
    "Not enough pulse symbols!",
    "Empty pilot/sync symbol!",
    "Invalid or incomplete generalized block!",
    "Too many pilot sync symbols (max. 256)!",
    "Too many generalized sync definitions!",
    "Needs only one data stream!",
    "Too many data symbols (max. 256)!",
    "Too many generalized data definitions!",
    "Needs only one sync data stream!",
    "Bad generalized symbol index!",
    "Illegal generalized symbol string!",
    "Missing generalized symbol!",
    "Empty pilot/sync data stream!",
    "Bad or incomplete CSW pulses!",
    "Bad CSW sampling rate!",
    "Number of CSW pulses do not match!",
    "The loops, calls and jumps of the tape play more than 64 MiB of PZX data!",
    "More than 4096 empty blocks in a row: the file is damaged!",
    "A jump, call or selection leads to a block that is no longer in the document!",
    "The file does not begin with a PZXT header block!",
    "The loops, calls and jumps of the tape pass more than 1048576 blocks in a row that play nothing!",
    "The loops, calls and jumps of the tape play more than 16777216 blocks and pulses!",
    "A jump of the tape leads back for ever: the tape never ends, and a PZX file cannot hold that!",
};
static_assert(std::size(pzxresultmessages) == pzx_endless + 1);

const std::string_view* const pzxlevelnames = signalleveltexts;

namespace {

constexpr size_t chunkheadsize = 8;
constexpr uint32_t countflag = 0x8000;
constexpr uint32_t levelbit = 0x80000000;
constexpr int maxversion = 100;  // 1.0 as major * 100 + minor
constexpr size_t maxtext = 0x7FFFFFEE;

// ROM timing of a standard tape block.
constexpr uint32_t rompilot = rompilotpulse, romsync1 = romsync1pulse, romsync2 = romsync2pulse;
constexpr uint16_t romzero = romzeropulse, romone = romonepulse;
constexpr uint16_t minrompilots = 3000, maxrompilots = 9000;
// A pilot tone shorter than this is no pilot tone of a turbo block.
constexpr uint16_t minturbopilots = 256;
constexpr int maxtzxpulses = 255;

struct Tpzxchunk {
    std::string_view tag;
    std::string_view payload;
};

// A file's chunks as the conversion walks them, each read from the bytes
// when a step first asks for it and let go once the walk is past it: a file
// of many small chunks takes no memory by their number, and a damaged one is
// refused before the chunks behind the damage are read. A chunk whose size
// runs past the end ends the chunks (code 3 once the ones before are
// converted); fewer than 8 bytes after the last chunk end them silently.
class Tpzxchunklist {
public:
    explicit Tpzxchunklist(std::string_view bytes) : in_(bytes) {}

    // Whether chunk k (the one being converted or one after it) is there.
    bool has(size_t k)
    {
        while (first_ + window_.size() <= k && readnext()) {
        }
        return k >= first_ && k < first_ + window_.size();
    }
    // Chunk k, once has(k) said it is there.
    const Tpzxchunk& operator[](size_t k) const { return window_[k - first_]; }
    // The chunks before k are not asked for again.
    void release(size_t k)
    {
        for (; first_ < k && !window_.empty(); ++first_)
            window_.pop_front();
    }
    size_t position() const { return in_.position(); }
    Tpzxresult ending() const { return ending_; }

private:
    bool readnext()
    {
        if (ended_ || in_.left() < chunkheadsize) {
            ended_ = true;
            return false;
        }
        Tpzxchunk chunk;
        uint32_t size;
        in_.view(4, chunk.tag);
        in_.u32le(size);
        if (!in_.view(size, chunk.payload)) {
            ending_ = pzx_endoffile;
            ended_ = true;
            return false;
        }
        window_.push_back(chunk);
        return true;
    }

    TByteReader in_;
    std::deque<Tpzxchunk> window_;
    size_t first_ = 0;  // the index of window_'s first chunk
    bool ended_ = false;
    Tpzxresult ending_ = pzx_ok;
};

// The state of converting one file's chunks: the chunk being converted is
// chunks[index]; a step may take the chunks after it as well.
struct Tpzxreader {
    TSpectrumFile& file;
    bool compatibility;
    std::vector<std::string>* infolist;
    Tpzxchunklist& chunks;
    size_t index = 0;
    // Compatibility: the level the writer will play the next pulse at, as it
    // follows from the records made so far, so that pulses keep their level,
    // and how it will play them against a TZX player, so that direct
    // recordings keep their levels.
    Tpzxtzxlevels levels{};
    // Compatibility: the bytes of direct recordings made of long pulses.
    size_t longpulsebytes = 0;

    bool istag(size_t k, std::string_view tag) const
    {
        return chunks.has(k) && chunks[k].tag == tag;
    }
};

std::string decimal(int64_t value)
{
    return std::to_string(value);
}

std::string words(const Twordarray& values)
{
    std::string text;
    wordarraytotext(values, text);
    return text;
}

}  // namespace

// ---------------------------------------------------------------- PZXT header and information

namespace {

// The text's strings, each ended by NUL; the last may lack its NUL.
TStringList nulfields(std::string_view text)
{
    TStringList fields;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\0', start);
        if (end == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            break;
        }
        fields.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

Tpzxresult readpzxheaderchunk(Tpzxreader& r)
{
    const std::string_view payload = r.chunks[r.index++].payload;
    if (payload.size() < 2)
        return pzx_noversion;
    const int major = uint8_t(payload[0]), minor = uint8_t(payload[1]);
    if (major * 100 + minor > maxversion)
        return pzx_version;
    // The title is the first string; as the value of a "Title" name it reads
    // as one more pair.
    std::string text("Title");
    text.push_back('\0');
    text.append(payload.substr(2));
    const TStringList fields = nulfields(text);
    bool first = true;
    for (size_t k = 0; k + 1 < fields.size(); k += 2) {
        int row;
        uint8_t id;
        archiveinfoid(fields[k], row, id);
        if (row < 0)
            continue;
        const Ttzxarchiveinfoid& entry = tzxarchiveinfoids[row];
        const std::string value = tzxtexttorecord(fields[k + 1]);
        r.file.addinfoblock(tzxarchiveblock, {std::string(entry.name), value}, !first);
        first = false;
        if (r.infolist && !entry.listname.empty()) {
            r.infolist->emplace_back(entry.listname);
            r.infolist->push_back(value + '\x01');
        }
    }
    return pzx_ok;
}

}  // namespace

std::string pzxheaderchunk()
{
    Tpzxchunks chunks;
    addpzxchunk(chunks, "PZXT", std::string("\x01\x00", 2));
    return chunks.front();
}

Tpzxresult writepzxinfochunk(Tpulselist& pulses, Tpzxchunks& chunks, std::string_view title,
                      const std::vector<std::pair<std::string, std::string>>& entries)
{
    if (const Tpzxresult code = pulses.writepulsechunk(chunks); code != pzx_ok)
        return code;
    std::string text(title);
    for (const auto& [name, value] : entries) {
        if (text.size() > maxtext)
            break;
        text.push_back('\0');
        text.append(name);
        text.push_back('\0');
        text.append(value);
    }
    // No NUL follows the last string, unless it is empty: a reader takes a
    // NUL at the end as the end of the string before it.
    if (!entries.empty() && entries.back().second.empty())
        text.push_back('\0');
    if (text.size() > maxtext)
        return pzx_toomanyarchiveinfo;
    const std::string payload = std::string("\x01\x00", 2) + text;
    if (!chunks.empty() && chunks.back() == pzxheaderchunk())
        chunks.pop_back();
    return addpzxchunk(chunks, "PZXT", payload) ? pzx_ok : pzx_toomanyarchiveinfo;
}

// ---------------------------------------------------------------- PULS pulse sequence

Tpzxresult readpzxpulses(std::string_view payload, Tpulsearray& pulses)
{
    pulses.clear();
    TByteReader in(payload);
    // A single byte at the end is no word: it is left alone.
    while (in.left() >= 2) {
        uint16_t word;
        in.u16le(word);
        Tpzxpulse pulse{1, word};
        if (word > countflag) {
            pulse.count = uint16_t(word - countflag);
            if (!in.u16le(word))
                return pzx_badpulses;
            pulse.duration = word;
        }
        if (pulse.duration >= countflag) {
            uint16_t low;
            if (!in.u16le(low))
                return pzx_badpulses;
            pulse.duration = ((pulse.duration - countflag) << 16) | low;
        }
        pulses.push_back(pulse);
    }
    return pzx_ok;
}

namespace {

std::string pulseitem(const Tpzxpulse& p)
{
    return p.count == 1 ? decimal(p.duration) : decimal(p.duration) + " *" + decimal(p.count);
}

// Native: the whole chunk as one pulse list, however long.
void addpzxnativepulses(TSpectrumFile& file, const Tpulsearray& pulses)
{
    TStringList items;
    items.reserve(pulses.size());
    for (const Tpzxpulse& p : pulses)
        items.push_back(pulseitem(p));
    file.addinfoblock(tzxgenericpulses, {joinstrings(items, ", ")}, false);
}

// A pulse longer than a TZX pulse holds, as the samples of a direct
// recording at its level as TZX plays it: as few samples as fit, of one
// length that divides the pulse where one near does. Where none does, each
// pulse is that many samples of the length that fits and one more sample of
// what is left, at the same level, so that the pulse keeps its length to
// the T-state. Runs of such pulses alternate the level; nothing is made past
// maxlongpulsebytes of samples (the pulses beyond stay a pulse list).
constexpr uint32_t maxtzxduration = 0xFFFF;
constexpr size_t maxlongpulsebytes = size_t(1) * 1024 * 1024;  // 42 hours of signal

// count samples of one length, each at the level of its pulse: the pulses
// alternate from the reader's level, every pulse samples long.
void addlongsamples(Tpzxreader& r, uint32_t length, uint64_t samples, uint64_t count, size_t bytes)
{
    const uint64_t bits = samples * count;
    std::string data(bytes, '\0');
    // Sets the bits from .. from + count - 1, whole bytes at a time.
    auto sethigh = [&data](uint64_t from, uint64_t n) {
        for (; n > 0 && from % 8 != 0; ++from, --n)
            data[size_t(from / 8)] = char(uint8_t(data[size_t(from / 8)]) | (0x80 >> (from % 8)));
        std::memset(data.data() + from / 8, 0xFF, size_t(n / 8));
        for (from += n / 8 * 8, n %= 8; n > 0; ++from, --n)
            data[size_t(from / 8)] = char(uint8_t(data[size_t(from / 8)]) | (0x80 >> (from % 8)));
    };
    // The samples at the level a TZX player plays the pulse at, which the
    // writer turns over where the signal before them stands turned over.
    const uint8_t turned = r.levels.recording() ? 1 : 0;
    for (uint64_t k = 0, bit = 0; k < count; ++k, bit += samples) {
        if (r.levels.level != turned)
            sethigh(bit, samples);
        r.levels.level ^= 1;
    }
    r.longpulsebytes += data.size();
    const int64_t lastbits = bits % 8 == 0 ? 8 : int64_t(bits % 8);
    const int32_t size = int32_t(data.size());
    r.file.addblockparams(tzxdirectrecording, {int64_t(length), lastbits}, std::move(data), size, 0, false);
}

bool addlongpulses(Tpzxreader& r, const Tpzxpulse& p)
{
    uint64_t samples = (uint64_t(p.duration) + maxtzxduration - 1) / maxtzxduration;
    bool exact = false;
    for (uint64_t n = samples; n < samples + 256 && !exact; ++n)
        if (p.duration % n == 0 && p.duration / n <= maxtzxduration) {
            samples = n;
            exact = true;
        }
    const uint32_t length = uint32_t(p.duration / samples);
    const uint32_t rest = uint32_t(p.duration - samples * length);
    const size_t bytes = size_t((samples * p.count + 7) / 8);
    if ((rest == 0 ? bytes : (bytes + 1) * p.count) + r.longpulsebytes > maxlongpulsebytes)
        return false;
    if (rest == 0) {
        addlongsamples(r, length, samples, p.count, bytes);
        return true;
    }
    for (uint32_t k = 0; k < p.count; ++k) {
        const uint8_t level = r.levels.level;
        addlongsamples(r, length, samples, 1, size_t((samples + 7) / 8));
        r.levels.level = level;
        addlongsamples(r, rest, 1, 1, 1);
    }
    return true;
}

// Compatibility: pulse lists of at most 255 pulses each (what one TZX pulse
// sequence holds), a run of 255 or more pulses as a pure tone. A chunk starts
// low; zero pulses in front say it starts high, zero pulses at the end say
// nothing. The records start with one zero pulse when that level is not the
// one the records before end at, and with none when it is.
void addpzxcompatiblepulses(Tpzxreader& r, Tpulsearray pulses)
{
    uint8_t start = 0;
    size_t first = 0;
    while (first < pulses.size() && pulses[first].duration == 0)
        start ^= uint8_t(pulses[first++].count & 1);
    pulses.erase(pulses.begin(), pulses.begin() + ptrdiff_t(first));
    while (!pulses.empty() && pulses.back().duration == 0)
        pulses.pop_back();
    if (pulses.empty())
        return;
    if (start != r.levels.level)
        pulses.insert(pulses.begin(), Tpzxpulse{1, 0});
    TStringList items;
    int sum = 0;
    auto flush = [&] {
        if (!items.empty())
            r.file.addinfoblock(tzxgenericpulses, {joinstrings(items, ", ")}, false);
        items.clear();
        sum = 0;
    };
    for (const Tpzxpulse& p : pulses) {
        if (p.duration > maxtzxduration) {
            flush();
            if (addlongpulses(r, p))
                continue;
        }
        r.levels.level ^= uint8_t(p.count & 1);
        if (p.duration > 0)
            r.levels.played();
        if (sum + p.count > maxtzxpulses || p.count >= maxtzxpulses)
            flush();
        if (p.count >= maxtzxpulses) {
            r.file.addinfoblock(tzxpuretone, {int64_t(p.count), int64_t(p.duration)}, false);
            continue;
        }
        // Single pulses count as well: a list of 256 different pulses would
        // be no TZX pulse sequence.
        items.push_back(pulseitem(p));
        sum += p.count;
    }
    flush();
}

bool iszero(const Tpzxpulse& p)
{
    return p.duration == 0;
}

bool isstandardpilot(const Tpulsearray& p)
{
    const size_t at = p.size() == 4 && iszero(p[0]) ? 1 : 0;
    if (p.size() != at + 3)
        return false;
    return p[at].count >= minrompilots && p[at].count <= maxrompilots &&
           p[at].duration == rompilot && p[at + 1] == Tpzxpulse{1, romsync1} &&
           p[at + 2] == Tpzxpulse{1, romsync2};
}

// The pilot and sync pulses of a turbo block: a pilot tone and two sync
// pulses (given as one run of two when they are equal), after a zero pulse
// when the tone starts high. Durations must fit the turbo record's 16 bits.
struct Tturbopilot {
    uint32_t pilot = 0, sync1 = 0, sync2 = 0;
    uint16_t count = 0;
    size_t at = 0;  // the pilot's run: 1 behind zero pulses
};

bool getturbopilot(const Tpulsearray& p, Tturbopilot& t)
{
    auto frompulses = [&](size_t at) {
        if (p.size() <= at || p[at].count < minturbopilots)
            return false;
        const size_t rest = p.size() - at - 1;
        if (rest == 1 && p[at + 1].count == 2) {
            t = {p[at].duration, p[at + 1].duration, p[at + 1].duration, p[at].count, at};
        } else if (rest == 2 && p[at + 1].count == 1 && p[at + 2].count == 1) {
            t = {p[at].duration, p[at + 1].duration, p[at + 2].duration, p[at].count, at};
        } else {
            return false;
        }
        return t.pilot <= 0xFFFF && t.sync1 <= 0xFFFF && t.sync2 <= 0xFFFF;
    };
    if (frompulses(0))
        return true;
    return !p.empty() && iszero(p[0]) && frompulses(1);
}

bool isstandardbitpulses(const Tpzxdata& d)
{
    return d.lastbits == 8 && d.s0 == Twordarray{romzero, romzero} &&
           d.s1 == Twordarray{romone, romone};
}

bool ispairedbitpulses(const Tpzxdata& d)
{
    return d.s0.size() == 2 && d.s0[0] == d.s0[1] && d.s1.size() == 2 && d.s1[0] == d.s1[1];
}

bool isdirectrecordingpulses(const Tpzxdata& d)
{
    return d.s0.size() == 2 && d.s1.size() == 2 && d.s0[1] == 0 && d.s1[0] == 0 &&
           d.s0[0] == d.s1[1];
}

// The records carry a level on from record to record where a PZX chunk
// states its own: a pulse of no length (in a pulse list of its own) turns
// the level to the one the chunk starts at.
void matchlevel(Tpzxreader& r, uint8_t level)
{
    if (r.levels.level == level)
        return;
    r.file.addinfoblock(tzxgenericpulses, {std::string("0")}, false);
    r.levels.level = level;
}

// One pulse at a level: a pulse list, with a pulse of no length in front
// where the level is the other one.
void addpulseat(Tpzxreader& r, uint8_t level, uint32_t duration)
{
    const std::string pulse = decimal(duration);
    r.file.addinfoblock(tzxgenericpulses, {r.levels.level == level ? pulse : "0, " + pulse}, false);
    r.levels.level = level ^ 1;
    if (duration > 0)
        r.levels.played();
}

// The pause of the record made of the DATA chunk before k. The writer plays
// a record's pause after a tail pulse of writertail T-states, at the level
// it gives that record's pause (low but after a direct recording), and no
// tail without a pause: so a PAUS right after the chunk goes into the record
// only behind that tail, at that level and of whole milliseconds, and is
// then taken. Otherwise the record has no pause, and the tail and the PAUS
// are read as records of their own.
int32_t takepause(Tpzxreader& r, size_t k, uint16_t tail, uint16_t writertail, bool writerhigh = false)
{
    if (tail != writertail || !r.istag(k, "PAUS"))
        return 0;
    uint32_t tstates;
    bool high;
    if (readpzxpause(r.chunks[k].payload, tstates, high) != pzx_ok || high != writerhigh || tstates == 0 ||
        tstates % pzxtstatespermillisecond != 0)
        return 0;
    r.index = k + 1;
    return pzxpausemilliseconds(tstates);
}

// After the records of a DATA chunk whose bits leave the level at level:
// low after the pause taken (played at pauselevel); without one, the tail a
// pulse of its own at its level.
void afterdata(Tpzxreader& r, const Tpzxdata& d, int32_t pause, uint8_t level, uint16_t tail, uint8_t taillevel,
               uint8_t pauselevel = 0)
{
    if (pzxdataplays(d))
        r.levels.played();
    if (pause > 0) {
        r.levels.pause(level, pauselevel, pause);
        return;
    }
    r.levels.level = level;
    if (tail > 0)
        addpulseat(r, taillevel, tail);
}

// A DATA chunk's bytes taken as a tape block (flag, data, checksum), as the
// TAP reader classifies one.
void addpzxtapeblock(TSpectrumFile& file, std::string_view bytes, int32_t pause)
{
    uint8_t flag, parity;
    int32_t length;
    bool raw;
    Tblockdata data = splittapblock(bytes, flag, parity, length, raw);
    addtaperecord(file, std::move(data), length, flag, parity, raw, pause);
}

Tpzxresult readpzxdatachunk(Tpzxreader& r);

// Pauses right after pulses that go on at the level of the last pulse, with
// no edge into them, become part of that pulse while it stays within what a
// TZX pulse holds: so every TZX player plays them as they are (a TZX pause
// of its own is played at the other level by some, low after a millisecond
// by others). The pauses taken are passed over.
void foldpauses(Tpzxreader& r, size_t k, Tpulsearray& pulses)
{
    size_t last = pulses.size();
    uint8_t level = 0;  // the level of the last pulse of some length (a chunk starts low)
    uint64_t toggles = 0;
    for (size_t n = 0; n < pulses.size(); ++n) {
        if (pulses[n].duration > 0) {
            last = n;
            level = uint8_t(toggles + pulses[n].count - 1) & 1;
        }
        toggles += pulses[n].count;
    }
    if (last == pulses.size() || pulses[last].duration > maxtzxduration)
        return;
    // (Zero pulses after the last one say nothing: a pause states its level.)
    uint32_t extra = 0;
    for (; r.istag(k, "PAUS"); ++k) {
        uint32_t tstates;
        bool high;
        if (readpzxpause(r.chunks[k].payload, tstates, high) != pzx_ok || uint8_t(high) != level ||
            uint64_t(pulses[last].duration) + extra + tstates > maxtzxduration)
            break;
        extra += tstates;
    }
    if (extra == 0)
        return;
    r.index = k;
    pulses.erase(pulses.begin() + ptrdiff_t(last) + 1, pulses.end());
    Tpzxpulse& pulse = pulses[last];
    if (pulse.count > 1) {
        --pulse.count;
        pulses.push_back({1, pulse.duration + extra});
    } else {
        pulse.duration += extra;
    }
}

Tpzxresult readpzxpulsechunk(Tpzxreader& r)
{
    const size_t at = r.index++;
    Tpulsearray pulses;
    if (const Tpzxresult code = readpzxpulses(r.chunks[at].payload, pulses); code != pzx_ok)
        return code;
    if (!r.compatibility) {
        addpzxnativepulses(r.file, pulses);
        return pzx_ok;
    }
    // A pilot tone and syncs with the data behind them make one tape block,
    // when the data starts at the level the syncs leave.
    Tpzxdata data;
    if (r.istag(at + 1, "DATA") && readpzxdata(r.chunks[at + 1].payload, data) == pzx_ok &&
        !data.data.empty()) {
        Tturbopilot turbo;
        // The writer plays a standard block's pilot by its flag.
        const bool header = uint8_t(data.data[0]) < 128;
        const bool standard = isstandardpilot(pulses) && isstandardbitpulses(data) &&
                              pulses[pulses.size() - 3].count == (header ? romheaderpilots : romdatapilots);
        if (standard || (getturbopilot(pulses, turbo) && ispairedbitpulses(data))) {
            // Zero pulses in front of the pilot set the level it starts at.
            const size_t pilot = standard ? pulses.size() - 3 : turbo.at;
            const uint8_t start = pilot > 0 ? uint8_t(pulses[0].count & 1) : 0;
            if ((start ^ (pulses[pilot].count & 1)) == uint8_t(data.high)) {
                r.index = at + 2;
                matchlevel(r, start);
                const int32_t pause = takepause(r, at + 2, data.tail, pzxtapetail);
                addpzxtapeblock(r.file, data.data, pause);
                if (!standard) {
                    Tfieldvalues values(tdf_lastbits);
                    values[tdf_pilot] = int64_t(turbo.pilot);
                    values[tdf_sync1] = int64_t(turbo.sync1);
                    values[tdf_sync2] = int64_t(turbo.sync2);
                    values[tdf_zero] = int64_t(data.s0[0]);
                    values[tdf_one] = int64_t(data.s1[0]);
                    values[tdf_pilotpulses] = int64_t(turbo.count);
                    values[tdf_lastbits] = int64_t(data.lastbits);
                    r.file.addinfoblockpause(tzxturbodata, values, pause, true);
                }
                // The pilot and syncs play as the bits do.
                if (std::any_of(pulses.begin(), pulses.end(), [](const Tpzxpulse& p) { return p.duration > 0; }))
                    r.levels.played();
                // The bits come in pairs: they end at the level they start at.
                afterdata(r, data, pause, uint8_t(data.high), data.tail, uint8_t(data.high));
                return pzx_ok;
            }
        }
    }
    foldpauses(r, at + 1, pulses);
    addpzxcompatiblepulses(r, std::move(pulses));
    return pzx_ok;
}

}  // namespace

// ---------------------------------------------------------------- DATA data block

Tpzxresult readpzxdata(std::string_view payload, Tpzxdata& d)
{
    TByteReader in(payload);
    uint32_t head;
    uint8_t p0, p1;
    if (!in.u32le(head) || !in.u16le(d.tail) || !in.u8(p0) || !in.u8(p1))
        return pzx_baddata;
    d.high = (head & levelbit) != 0;
    d.bits = head & ~levelbit;
    d.s0.assign(p0, 0);
    d.s1.assign(p1, 0);
    for (Twordarray* s : {&d.s0, &d.s1})
        for (uint16_t& w : *s)
            if (!in.u16le(w))
                return pzx_baddata;
    const uint64_t bytes = (uint64_t(d.bits) + 7) / 8;
    if (in.left() != bytes)
        return pzx_baddata;
    d.data = in.rest();
    d.lastbits = d.bits % 8 == 0 ? 8 : int(d.bits % 8);
    return pzx_ok;
}

void Tpzxtzxlevels::pause(uint8_t started, uint8_t pauselevel, int64_t milliseconds)
{
    constexpr int64_t longesttzxpause = 0xFFFF;  // one TZX block's pause field
    const int64_t blocks = std::max<int64_t>(1, (milliseconds + longesttzxpause - 1) / longesttzxpause);
    const bool tzxhigh = ((started != 0) != nextinverted_) != ((blocks - 1) % 2 != 0);
    lastinverted_ = (pauselevel != 0) != tzxhigh;
    nextinverted_ = !tzxhigh;  // the pulse after it: here low, in TZX at the other level than the pause
    level = 0;
    played_ = true;
}

bool pzxdataplays(const Tpzxdata& d)
{
    if (d.tail > 0)
        return true;
    auto timed = [](const Twordarray& s) { return std::find_if(s.begin(), s.end(), [](uint16_t w) { return w > 0; }) != s.end(); };
    const bool zero = timed(d.s0), one = timed(d.s1);
    for (size_t k = 0; k < d.data.size() && (zero || one); ++k) {
        const int used = k + 1 == d.data.size() ? d.lastbits : 8;
        for (int b = 0; b < used; ++b)
            if ((uint8_t(d.data[k]) >> (7 - b)) & 1 ? one : zero)
                return true;
    }
    return false;
}

uint8_t pzxlevelafterdata(uint8_t level, std::string_view data, int lastbits, size_t p0, size_t p1,
                          bool tail)
{
    uint64_t ones = 0, bits = 0;
    for (size_t k = 0; k < data.size(); ++k) {
        const int used = k + 1 == data.size() ? lastbits : 8;
        for (int b = 0; b < used; ++b)
            ones += (uint8_t(data[k]) >> (7 - b)) & 1;
        bits += uint64_t(used);
    }
    const uint64_t pulses = ones * p1 + (bits - ones) * p0 + (tail ? 1 : 0);
    return uint8_t(level ^ (pulses & 1));
}

namespace {

// A DATA chunk's pulse sequence as a TZX symbol: a sequence that starts with
// a pulse of no length and goes on is a symbol without an edge before its
// first pulse (polarity 1: its first pulse goes on at the level of the pulse
// before it), the writer's form of such a symbol; any other sequence is a
// symbol with an edge before it (polarity 0).
struct Tpzxsymbol {
    int polarity = 0;
    Twordarray pulses;
};

Tpzxsymbol pzxsymbol(const Twordarray& sequence)
{
    if (sequence.size() > 1 && sequence[0] == 0)
        return {1, Twordarray(sequence.begin() + 1, sequence.end())};
    return {0, sequence};
}

// Whether a TZX symbol plays the sequence: a pulse of no length after its
// first would end the symbol there.
bool symbolholds(const Twordarray& sequence)
{
    const Twordarray pulses = pzxsymbol(sequence).pulses;
    return pulses.size() < 2 || std::find(pulses.begin() + 1, pulses.end(), 0) == pulses.end();
}

// Data told through any two pulse sequences: a TZX generalized-data block
// of two one-bit symbols.
void addpzxgeneralizeddata(TSpectrumFile& file, const Tpzxdata& d, int32_t pause)
{
    const Tpzxsymbol symbols[2] = {pzxsymbol(d.s0), pzxsymbol(d.s1)};
    const size_t longest = std::max(symbols[0].pulses.size(), symbols[1].pulses.size());
    const int64_t total = int64_t(d.bits);
    file.addinfoblockpause(tzxgeneralizeddata,
                           {total, int64_t(longest), total, int64_t(1)}, pause, false);
    int64_t number = 0;
    for (const Tpzxsymbol& symbol : symbols) {
        Twordarray padded = symbol.pulses;
        padded.resize(longest, 0);
        file.addinfoblock(tzxdatasymbols,
                          {number++, std::string(tzxpolaritynames[symbol.polarity]), words(padded)}, true);
    }
    Tblockdata data;
    if (!d.data.empty())
        data = std::string(d.data);
    file.addblock(tzxdatastream, std::move(data), int32_t(d.data.size()), -1, true);
}

Tpzxresult readpzxdatachunk(Tpzxreader& r)
{
    const size_t at = r.index++;
    Tpzxdata d;
    if (const Tpzxresult code = readpzxdata(r.chunks[at].payload, d); code != pzx_ok)
        return code;
    Tblockdata bytes;
    if (!d.data.empty())
        bytes = std::string(d.data);
    const int32_t length = int32_t(d.data.size());
    if (!r.compatibility) {
        r.file.addblockparams(pzxdatablock,
                              {int64_t(d.lastbits), int64_t(d.tail), words(d.s0), words(d.s1),
                               std::string(pzxlevelnames[d.high ? 1 : 0])},
                              std::move(bytes), length, -1, false);
        return pzx_ok;
    }
    if (!ispairedbitpulses(d) && !isdirectrecordingpulses(d) && (!symbolholds(d.s0) || !symbolholds(d.s1))) {
        // A zero pulse after the first of a bit would end a TZX symbol there:
        // the chunk is kept as it is.
        r.file.addblockparams(pzxdatablock,
                              {int64_t(d.lastbits), int64_t(d.tail), words(d.s0), words(d.s1),
                               std::string(pzxlevelnames[d.high ? 1 : 0])},
                              std::move(bytes), length, -1, false);
        if (pzxdataplays(d))
            r.levels.played();
        r.levels.level = 0;
        return pzx_ok;
    }
    // No bits: only the tail plays.
    if (d.data.empty()) {
        if (d.tail > 0)
            addpulseat(r, uint8_t(d.high), d.tail);
        return pzx_ok;
    }
    if (ispairedbitpulses(d)) {
        matchlevel(r, uint8_t(d.high));
        const int32_t pause = takepause(r, at + 1, d.tail, pzxtapetail);
        addpzxtapeblock(r.file, d.data, pause);
        Tfieldvalues values(pdf_lastbits);
        values[pdf_zero] = int64_t(d.s0[0]);
        values[pdf_one] = int64_t(d.s1[0]);
        values[pdf_lastbits] = int64_t(d.lastbits);
        r.file.addinfoblockpause(tzxpuredata, values, pause, true);
        afterdata(r, d, pause, uint8_t(d.high), d.tail, uint8_t(d.high));
    } else if (isdirectrecordingpulses(d)) {
        // The samples at the levels a TZX player gives them, which the
        // writer turns over where the signal before them stands turned over
        // (see writepzxdirectrecording); a chunk starting low plays a bit 0
        // low, one starting high a bit 0 high. The next pulse is at the other
        // level than the last sample here; the writer plays a pause at that
        // level, with no tail before it.
        std::string samples(d.data);
        if (d.high != r.levels.recording())
            for (char& c : samples)
                c = char(~uint8_t(c));
        const uint8_t next = ((uint8_t(d.data.back()) >> (8 - d.lastbits)) & 1) == uint8_t(d.high);
        const int32_t pause = d.high ? 0 : takepause(r, at + 1, d.tail, 0, next != 0);
        // Counted as the long pulses made into recordings are, so that a
        // file read and written makes the same choice read again.
        r.longpulsebytes += samples.size();
        r.file.addblockparams(tzxdirectrecording, {int64_t(d.s0[0]), int64_t(d.lastbits)},
                              std::move(samples), length, pause, false);
        afterdata(r, d, pause, next, d.tail, uint8_t(d.high), next);
    } else {
        matchlevel(r, uint8_t(d.high));
        const int32_t pause = takepause(r, at + 1, d.tail, pzxtstatespermillisecond);
        addpzxgeneralizeddata(r.file, d, pause);
        const uint8_t level = pzxlevelafterdata(r.levels.level, d.data, d.lastbits, d.s0.size(), d.s1.size(), false);
        afterdata(r, d, pause, level, d.tail, level);
    }
    return pzx_ok;
}

}  // namespace

Tpzxresult writepzxdata(std::string_view data, Tpulselist& pulses, Tpzxchunks& chunks, bool high,
                 const Twordarray& s0, const Twordarray& s1, int64_t tail, int64_t lastbits)
{
    if (const Tpzxresult code = pulses.writepulsechunk(chunks); code != pzx_ok)
        return code;
    if (data.size() > 0x0FFFFFFF)
        return pzx_datatoolarge;
    if (lastbits < 1 || lastbits > 8)
        return pzx_lastbits;
    // No data is no bits, whatever the last bits say.
    const uint32_t bits = data.empty() ? 0 : uint32_t(8 * data.size() - 8 + uint64_t(lastbits));
    if (tail < 0 || tail > 0xFFFF)
        return pzx_tailpulse;
    if (s0.empty() || s0.size() > 255 || s1.empty() || s1.size() > 255)
        return pzx_pulsecount;
    std::string payload;
    payload.reserve(8 + 2 * (s0.size() + s1.size()) + data.size());
    TByteWriter out(payload);
    out.u32le(bits | (high ? levelbit : 0));
    out.u16le(uint64_t(tail));
    out.u8(s0.size());
    out.u8(s1.size());
    for (const Twordarray* s : {&s0, &s1})
        for (uint16_t w : *s)
            out.u16le(w);
    out.bytes(data);
    return addpzxchunk(chunks, "DATA", payload) ? pzx_ok : pzx_datatoolarge;
}

Tpzxresult writepzxdatatext(std::string_view data, Tpulselist& pulses, Tpzxchunks& chunks, bool high,
                     std::string_view s0, std::string_view s1, int64_t tail, int64_t lastbits)
{
    Twordarray lists[2];
    const std::string_view texts[2] = {s0, s1};
    for (int k = 0; k < 2; ++k) {
        const int count = getfieldcount(texts[k], ',');
        if (count < 1 || count > 255)
            return pzx_pulsecount;
        for (int n = 1; n <= count; ++n) {
            const int32_t value = texttointeger(getfield(texts[k], n, ','), -1);
            if (value < 0 || value > 0xFFFF)
                return pzx_pulsevalue;
            lists[k].push_back(uint16_t(value));
        }
    }
    return writepzxdata(data, pulses, chunks, high, lists[0], lists[1], tail, lastbits);
}

// ---------------------------------------------------------------- PAUS pause

Tpzxresult readpzxpause(std::string_view payload, uint32_t& tstates, bool& high)
{
    TByteReader in(payload);
    uint32_t value = 0;
    if (payload.size() != 4 || !in.u32le(value))
        return pzx_badpause;
    tstates = value & ~levelbit;
    high = (value & levelbit) != 0;
    return pzx_ok;
}

int32_t pzxpausemilliseconds(uint32_t tstates)
{
    const int32_t milliseconds = int32_t(tstates / pzxtstatespermillisecond);
    return milliseconds == 0 && tstates > 0 ? 1 : milliseconds;
}

namespace {

Tpzxresult readpzxpausechunk(Tpzxreader& r)
{
    uint32_t tstates;
    bool high;
    if (const Tpzxresult code = readpzxpause(r.chunks[r.index++].payload, tstates, high); code != pzx_ok)
        return code;
    if (!r.compatibility) {
        r.file.addinfoblock(pzxpauseblock,
                            {int64_t(pzxpausemilliseconds(tstates)), std::string(pzxlevelnames[high ? 1 : 0])},
                            false);
        return pzx_ok;
    }
    // A pause at the level of the pulse before it goes on from that pulse:
    // a TZX pause after the other level would end it a millisecond into the
    // pause first. A pause held high keeps its level in a PZX pause record.
    // What is left over the whole milliseconds is a pulse at the pause's level.
    const int64_t milliseconds = tstates / pzxtstatespermillisecond;
    const uint32_t rest = tstates % pzxtstatespermillisecond;
    if (milliseconds > 0) {
        // The writer plays the pause at the level of the next pulse where
        // it begins (a low one without the millisecond that ends a high
        // level), and so does a TZX player: so a pause without an edge into
        // it keeps its edges both ways.
        matchlevel(r, high ? 1 : 0);
        if (high)
            r.file.addinfoblock(pzxpauseblock, {milliseconds, std::string(pzxlevelnames[1])}, false);
        else
            r.file.addinfoblock(tzxpauseblock, {milliseconds}, false);
        r.levels.pause(r.levels.level, high ? 1 : 0, milliseconds);
    }
    if (rest > 0)
        addpulseat(r, high ? 1 : 0, rest);
    return pzx_ok;
}

// ---------------------------------------------------------------- BRWS browse point

Tpzxresult readpzxbrowsechunk(Tpzxreader& r)
{
    r.file.addinfoblock(browsepoint, {tzxtexttorecord(r.chunks[r.index++].payload)}, false);
    return pzx_ok;
}

// (The BRWS writer is Tpulselist::writebrowsechunk.)

// ---------------------------------------------------------------- STOP stop the tape

Tpzxresult readpzxstopchunk(Tpzxreader& r)
{
    TByteReader in(r.chunks[r.index++].payload);
    uint16_t flag;
    if (in.size() != 2 || !in.u16le(flag))
        return pzx_badstop;
    r.file.addemptyblock(flag == 0 ? tzxstopblock : tzxstoptape48kblock, false);
    r.levels.stopped();
    return pzx_ok;
}

// (The STOP writer is Tpulselist::writestopchunk.)

// ---------------------------------------------------------------- any other tag

Tpzxresult readpzxotherchunk(Tpzxreader& r)
{
    const Tpzxchunk& chunk = r.chunks[r.index++];
    Tblockdata data;
    if (!chunk.payload.empty())
        data = std::string(chunk.payload);
    r.file.addblockparams(tzxcustominfoblock, {trim(chunk.tag)}, std::move(data),
                          int32_t(std::min<size_t>(chunk.payload.size(), INT32_MAX)), -1, false);
    return pzx_ok;
}

using Tpzxchunkreader = Tpzxresult (*)(Tpzxreader& r);
struct Tpzxchunkrow {
    std::string_view tag;
    Tpzxchunkreader reader;
};

// The chunk tags the reader knows, in the order of the format's chunk table.
constexpr Tpzxchunkrow chunkrows[] = {
    {"PZXT", readpzxheaderchunk}, {"PULS", readpzxpulsechunk}, {"DATA", readpzxdatachunk},
    {"PAUS", readpzxpausechunk},  {"BRWS", readpzxbrowsechunk}, {"STOP", readpzxstopchunk},
};

Tpzxchunkreader findchunkreader(std::string_view tag)
{
    for (const Tpzxchunkrow& row : chunkrows)
        if (row.tag == tag)
            return row.reader;
    return readpzxotherchunk;
}

}  // namespace

// ---------------------------------------------------------------- reading a file

Tpzxresult readpzxfile(bool compatibility, TSpectrumFile& file, TMemoryStream& stream,
                std::vector<std::string>* infolist, TProgress* progress, bool showmessages,
                int64_t filesize, std::string_view crctext)
{
    file.addfiletypeinfo(ft_pzx, crctext, true, filesize);
    const std::string_view bytes = stream.remaining();
    Tpzxchunklist chunks(bytes);
    if (progress)
        progress->start("", int64_t(bytes.size()), false);
    Tpzxreader reader{file, compatibility, infolist, chunks};
    Tpzxresult code = pzx_ok;
    // A PZX file begins with its header block: bytes that do not are no PZX
    // file, or one cut at the front; a file that ends before a whole first
    // block ends before its header.
    if (!chunks.has(0))
        code = pzx_endoffile;
    else if (chunks[0].tag != "PZXT")
        code = pzx_noheader;
    int emptyrun = 0;
    while (code == pzx_ok && chunks.has(reader.index) && !file.loadhalted()) {
        chunks.release(reader.index);
        const int before = file.getblockcount();
        code = findchunkreader(chunks[reader.index].tag)(reader);
        // A chunk that made records and no data (a pause, a browse point, a
        // pulse or an unknown chunk of no bytes): a long run of them is damage.
        if (file.getblockcount() > before) {
            bool empty = true;
            for (int i = before; empty && i < file.getblockcount(); ++i)
                empty = file.getblocklength(i) <= 0;
            emptyrun = empty ? emptyrun + 1 : 0;
            if (code == pzx_ok && emptyrun > maxemptyblockrun)
                code = pzx_emptyrun;
        }
        if (progress)
            progress->set(int64_t(chunks.position()));
    }
    stream.seek(stream.position() + chunks.position());
    if (progress)
        progress->stop();
    if (code == pzx_ok)
        code = chunks.ending();
    if (showmessages && code >= pzx_readerror)
        showmessage(std::string(pzxresultmessages[code]), mk_error);
    return code;
}

// ---------------------------------------------------------------- dispatch rows

namespace {

bool readpzxrow(Treaderarguments& a)
{
    return readpzxfile(a.conversion, a.file, a.stream, a.messages, a.progress, a.showmessages,
                       a.size, a.crctext) == pzx_ok;
}

int writepzxrow(Twriterarguments& a)
{
    // A jump whose block was deleted would play another: the save names it.
    if (std::string lost = a.file.losttargetsmessage(); !lost.empty()) {
        a.message = std::move(lost);
        return pzx_losttarget;
    }
    return writepzxfile(a.file, a.stream, a.skipped, a.showmessages, a.progress,
                        &a.skippedrecords, &a.refused);
}

}  // namespace

void registerpzxreaders(Treadertable& table)
{
    table.add(ft_pzx, readpzxrow);
}

void registerpzxwriters(Twritertable& table)
{
    table.add(ft_pzx, writepzxrow, {pzxresultmessages, pzx_cancelled});
}
