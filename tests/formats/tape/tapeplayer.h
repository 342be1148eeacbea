// The tests' own tape player: a document of tape records, or the chunks of a
// PZX file, played into the signal they stand for, as stretches of a level
// and a length in T-states. Two tapes that play the same signal give equal
// stretch lists: neighbours of one level are one stretch, a pulse of no
// length only turns the level, and a stop of the tape is a stretch of its
// own. The records are played as this program tells a tape (a PZX file states
// every level; the records carry it on from record to record):
//
// - The signal starts low. A pulse plays at the current level, and the level
//   turns after it.
// - A tape block plays its pilot, syncs and bits as the ROM or its turbo or
//   pure-data timing says (the ROM's long pilot before a flag below 128 or no
//   byte at all), its last byte to its used bits; with a pause, one tail
//   pulse of 945 T-states follows its bits, then the pause, low.
// - A pause record ends a high level one millisecond into it, then is low;
//   so do the pauses of recordings and of blocks without bits. A PZX pause
//   plays at the level it names. After any pause the level is low.
// - A direct recording plays every sample one sample long, each where a TZX
//   player puts it against what was played before it. Beside the signal the
//   player follows the levels a TZX player (libspectrum's) gives the same
//   records: the first pulse high, a pause where the next pulse would be and
//   the pulse after it at the other level, a pause longer than a TZX block
//   holds as several, the level turned at a stop, no tail pulses, a level
//   set for the next pulse, the samples at the levels they name. A sample,
//   and a pulse at a level a record sets (2Bh, a symbol forced low or
//   high), plays turned over where what was played last stands turned over
//   against that.
//   After it the level is the other one than its last sample's; a pause
//   plays at that level, all of it, and the level is low after it.
// - A CSW recording plays its pulses from the current level, each the
//   sample count times 3500000 / rate, cut to whole T-states, then its
//   pause as a pause record plays.
// - A recording of no samples or pulses plays its pause as a pause record.
// - Generalized data plays each symbol after setting the level by its
//   polarity, up to its first pulse of no length after the first; with a
//   pause a tail pulse of a millisecond follows the data part, then the
//   pause (without a data part, as a pause record plays).
// - A PZX data record plays from the level it names, then its tail pulse;
//   the level is low after it.
// - Loops, jumps and calls are followed as a TZX player follows them.
#pragma once

#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/tape/tapfile.h"
#include "formats/tape/tzxnames.h"
#include "model/blockfields.h"
#include "model/spectrumfile.h"

#include <climits>
#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tapeplayer {

enum Tlevel : int { low = 0, high = 1, stop = 2, stop48k = 3 };

struct Tstretch {
    int level = low;
    uint64_t tstates = 0;
    bool operator==(const Tstretch&) const = default;
};
using Tsignal = std::vector<Tstretch>;

inline std::ostream& operator<<(std::ostream& out, const Tstretch& s)
{
    static const char* const names[] = {"L", "H", "STOP", "STOP48"};
    return out << s.tstates << ":" << names[s.level & 3];
}

// A short text of a signal for messages: its length, and the stretches
// around the first place where it differs from another.
inline std::string difference(const Tsignal& a, const Tsignal& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    auto around = [at](const Tsignal& s) {
        std::string text;
        for (size_t k = at >= 3 ? at - 3 : 0; k < s.size() && k < at + 4; ++k) {
            std::ostringstream item;
            item << s[k];
            text += (k == at ? " [" : " ") + item.str() + (k == at ? "]" : "");
        }
        return text;
    };
    return "stretches " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at " + std::to_string(at) + ":\n  expected" + around(a) + "\n  played  " +
           around(b);
}

constexpr uint64_t millisecond = 3500;

// The records that describe a tape and play no signal.
inline bool playsnothing(int type)
{
    switch (type) {
    case commonversioninfo:
    case commonfiletypeinfo:
    case commonfileinfo:
    case commondescription:
    case tzxtextblock:
    case tzxmessageblock:
    case tzxarchiveblock:
    case tzxhardwareblock:
    case tzxgroupstartblock:
    case tzxgroupendblock:
    case tzxcustominfoblock:
    case tzxselectionblock:
    case browsepoint:
        return true;
    default:
        return false;
    }
}

class Tsignalbuilder {
public:
    int level = low;
    Tsignal signal;
    // The level of the stretch played last (-1: none yet).
    int lastlevel = -1;
    // As a TZX player plays the same: the level of its next pulse and of
    // what it played last.
    int tzxlevel = high;
    int tzxlast = -1;

    void at(int stretchlevel, uint64_t tstates)
    {
        if (tstates == 0)
            return;
        lastlevel = stretchlevel;
        if (!signal.empty() && signal.back().level == stretchlevel)
            signal.back().tstates += tstates;
        else
            signal.push_back({stretchlevel, tstates});
    }
    void pulse(uint64_t tstates)
    {
        if (tstates > 0)
            tzxlast = tzxlevel;
        tzxlevel ^= 1;
        at(level, tstates);
        level ^= 1;
    }
    // A pulse a TZX player does not play: a tail, or a millisecond that
    // ends a high level before a pause.
    void ending(uint64_t tstates)
    {
        at(level, tstates);
        level ^= 1;
    }
    // A TZX player's pause: where its next pulse would be, in as many
    // blocks as it takes, each turning the level.
    void tzxpause(int64_t milliseconds)
    {
        const int64_t blocks = std::max<int64_t>(1, (milliseconds + 0xFFFE) / 0xFFFF);
        tzxlast = tzxlevel ^ int((blocks - 1) & 1);
        tzxlevel = tzxlast ^ 1;
    }
    // How the level here stands against a TZX player's for what was played
    // last; before anything is played, a level set stands as it is.
    int lastturned() const
    {
        if (lastlevel < 0)
            return 0;
        return tzxlast >= 0 ? lastlevel ^ tzxlast : level ^ tzxlevel;
    }
    // A record sets the level of the next pulse as a TZX player plays it.
    void set(int tzx)
    {
        level = tzx ^ lastturned();
        tzxlevel = tzx;
    }
    // A sample: at its level as a TZX player plays it, turned over here
    // where what was played last stands turned over against that.
    void sample(int tzx, uint64_t tstates)
    {
        const int turned = lastturned();
        at(tzx ^ turned, tstates);
        if (tstates > 0)
            tzxlast = tzx;
        tzxlevel = tzx ^ 1;
        level = tzx ^ turned ^ 1;
    }
    // A stop of the tape, where a TZX player turns its level.
    void stopping(int kind)
    {
        signal.push_back({kind, 0});
        tzxlevel ^= 1;
        if (tzxlast >= 0)
            tzxlast ^= 1;
    }
    // A pause after a record: low, the level low after it.
    void pause(int64_t milliseconds)
    {
        if (milliseconds > 0) {
            at(low, uint64_t(milliseconds) * millisecond);
            tzxpause(milliseconds);
        }
        level = low;
    }
    // Bits of data, most significant first, each told by its pulse list.
    void bits(std::string_view data, int lastbits, const std::vector<uint64_t>& zero,
              const std::vector<uint64_t>& one)
    {
        for (size_t k = 0; k < data.size(); ++k) {
            const int used = k + 1 == data.size() ? lastbits : 8;
            for (int b = 0; b < used; ++b)
                for (uint64_t p : ((uint8_t(data[k]) >> (7 - b)) & 1) ? one : zero)
                    pulse(p);
        }
    }
};

// ---------------------------------------------------------------- PZX files

// The signal of a PZX file's chunks, played straight from its bytes; a
// signal of more than maxpulses pulses is not played on (an error).
inline Tsignal playpzx(std::string_view bytes, std::string* error = nullptr, uint64_t maxpulses = UINT64_MAX)
{
    Tsignalbuilder s;
    uint64_t pulses = 0;
    auto fail = [&](const std::string& text) {
        if (error && error->empty())
            *error = text;
        return s.signal;
    };
    auto word = [](std::string_view p, size_t at) {
        return unsigned(uint8_t(p[at])) | unsigned(uint8_t(p[at + 1])) << 8;
    };
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const std::string_view tag = bytes.substr(at, 4);
        const uint32_t size = uint32_t(word(bytes, at + 4)) | uint32_t(word(bytes, at + 6)) << 16;
        if (bytes.size() - at - 8 < size)
            return fail("a chunk runs past the end");
        const std::string_view p = bytes.substr(at + 8, size);
        at += 8 + size;
        if (tag == "PULS") {
            s.level = low;
            for (size_t k = 0; k + 1 < p.size();) {
                uint64_t count = 1, duration = word(p, k);
                k += 2;
                if (duration > 0x8000) {
                    count = duration - 0x8000;
                    if (k + 1 >= p.size())
                        return fail("a PULS count without its duration");
                    duration = word(p, k);
                    k += 2;
                }
                if (duration >= 0x8000) {
                    if (k + 1 >= p.size())
                        return fail("a long PULS duration without its low word");
                    duration = (duration - 0x8000) << 16 | word(p, k);
                    k += 2;
                }
                if ((pulses += count) > maxpulses)
                    return fail("too many pulses");
                for (uint64_t n = 0; n < count; ++n)
                    s.pulse(duration);
            }
        } else if (tag == "DATA") {
            if (p.size() < 8)
                return fail("a short DATA chunk");
            const uint32_t head = uint32_t(word(p, 0)) | uint32_t(word(p, 2)) << 16;
            const uint64_t bitcount = head & 0x7FFFFFFF;
            const unsigned tail = word(p, 4), p0 = uint8_t(p[6]), p1 = uint8_t(p[7]);
            if (p.size() != 8 + 2 * (p0 + p1) + (bitcount + 7) / 8)
                return fail("a DATA chunk of the wrong size");
            std::vector<uint64_t> s0, s1;
            for (unsigned k = 0; k < p0; ++k)
                s0.push_back(word(p, 8 + 2 * k));
            for (unsigned k = 0; k < p1; ++k)
                s1.push_back(word(p, 8 + 2 * (p0 + k)));
            if ((pulses += bitcount * std::max(p0, p1) + 1) > maxpulses)
                return fail("too many pulses");
            s.level = (head >> 31) & 1;
            const std::string_view data = p.substr(8 + 2 * (p0 + p1));
            if (!data.empty())
                s.bits(data, bitcount % 8 == 0 ? 8 : int(bitcount % 8), s0, s1);
            if (tail > 0)
                s.pulse(tail);
        } else if (tag == "PAUS") {
            if (p.size() != 4)
                return fail("a PAUS chunk of the wrong size");
            const uint32_t value = uint32_t(word(p, 0)) | uint32_t(word(p, 2)) << 16;
            s.at(int(value >> 31), value & 0x7FFFFFFF);
        } else if (tag == "STOP") {
            if (p.size() != 2)
                return fail("a STOP chunk of the wrong size");
            s.stopping(word(p, 0) == 0 ? stop : stop48k);
        } else if (tag != "PZXT" && tag != "BRWS") {
            return fail("an unknown chunk " + std::string(tag));
        }
    }
    if (at != bytes.size())
        return fail("bytes after the last chunk");
    return s.signal;
}

// ---------------------------------------------------------------- documents

class Tdocumentplayer {
public:
    explicit Tdocumentplayer(const TSpectrumFile& file) : file_(file)
    {
        for (int i = file.getblockcount() - 1; i >= 0; --i)
            firstofnumber_[file.getblocknumber(i)] = i;
    }

    Tsignal play(std::string* error)
    {
        int i = 0;
        int steps = 0;
        while (i < file_.getblockcount() && error_.empty()) {
            if (++steps > 100000) {
                fail("the tape plays for ever");
                break;
            }
            i = playat(i);
        }
        if (error)
            *error = error_;
        return s_.signal;
    }

private:
    struct Tvalues {
        int type = 0;
        std::string params;
        const std::string* data = nullptr;
        int32_t length = 0, pause = -1;

        std::string text(int n) const { return getfield(params, n, templatevalueseparator); }
        int64_t number(int n, int64_t fallback) const { return tapeparamnumber(params, n, fallback); }
        std::string_view bytes() const
        {
            return data && length > 0 ? std::string_view(*data).substr(0, size_t(length)) : std::string_view();
        }
    };

    const TSpectrumFile& file_;
    Tsignalbuilder s_;
    std::string error_;
    std::map<int, int> firstofnumber_;
    struct Tloop {
        int body;
        int64_t left;
    };
    std::vector<Tloop> loops_;
    struct Tcall {
        int first, count, made;
    };
    std::vector<Tcall> calls_;

    void fail(const std::string& text)
    {
        if (error_.empty())
            error_ = text;
    }

    Tvalues values(int index)
    {
        Tvalues v;
        if (!file_.getblock(index, v.type, v.params, v.data, v.length, v.pause, 0))
            fail("record " + std::to_string(index) + " does not read");
        return v;
    }

    int target(int index)
    {
        const int64_t number = values(index).number(jmf_target, -1);
        const auto found = firstofnumber_.find(int(number));
        if (found == firstofnumber_.end()) {
            fail("record " + std::to_string(index) + " aims outside the tape");
            return file_.getblockcount();
        }
        return found->second;
    }

    static bool istape(int type)
    {
        return (type >= tapeprogramheader && type <= tapescreensheader) || type == tapebrokenheader ||
               type == tapecustomheader || (type >= romblock && type <= fragmentblock);
    }

    // A tape block's bytes (flag, data, parity) with its timing: the ROM's,
    // or that of the turbo or pure-data addition at addition.
    void tapeblock(const std::string& body, int32_t recordpause, int addition, bool datapilot)
    {
        const bool longpilot = body.empty() || uint8_t(body[0]) < 128;
        if (addition < 0) {
            for (int k = 0; k < (longpilot && !datapilot ? romheaderpilots : romdatapilots); ++k)
                s_.pulse(rompilotpulse);
            s_.pulse(romsync1pulse);
            s_.pulse(romsync2pulse);
            databits(body, fullbyte, romzeropulse, romonepulse, recordpause < 0 ? 1000 : recordpause);
            return;
        }
        const Tvalues add = values(addition);
        const int32_t pause = add.pause < 0 ? 1000 : add.pause;
        if (add.type == tzxturbodata) {
            const int64_t pilots =
                add.number(tdf_pilotpulses, longpilot && !datapilot ? romheaderpilots : romdatapilots);
            for (int64_t k = 0; k < pilots; ++k)
                s_.pulse(uint64_t(add.number(tdf_pilot, rompilotpulse)));
            s_.pulse(uint64_t(add.number(tdf_sync1, romsync1pulse)));
            s_.pulse(uint64_t(add.number(tdf_sync2, romsync2pulse)));
            databits(body, add.number(tdf_lastbits, fullbyte), add.number(tdf_zero, romzeropulse),
                     add.number(tdf_one, romonepulse), pause);
        } else if (add.type == tzxpuredata) {
            databits(body, add.number(pdf_lastbits, fullbyte), add.number(pdf_zero, romzeropulse),
                     add.number(pdf_one, romonepulse), pause);
        } else {
            fail("record " + std::to_string(addition) + " is no turbo or pure-data addition");
        }
    }

    void databits(std::string_view body, int64_t lastbits, int64_t zero, int64_t one, int32_t pause)
    {
        // No bit used in the last byte: that byte plays nothing.
        if (lastbits == 0 && !body.empty()) {
            body.remove_suffix(1);
            lastbits = 8;
        }
        s_.bits(body, int(lastbits), {uint64_t(zero), uint64_t(zero)}, {uint64_t(one), uint64_t(one)});
        if (body.empty()) {
            pauserecord(pause);  // no bits, no tail
        } else if (pause > 0) {
            s_.ending(945);
            s_.pause(pause);
        }
    }

    std::string tapebody(const Tvalues& v)
    {
        TMemoryStream buffer;
        if (writetapblock(buffer, v.type, v.data, v.length, v.params, 0) != tap_ok)
            fail("a tape record without its bytes");
        return buffer.bytes();
    }

    void pulselist(const std::string& text)
    {
        for (const std::string& item : splitstrings(text, ',')) {
            const size_t star = item.find('*');
            const int64_t duration = texttointeger(trim(item.substr(0, star)), -1);
            const int64_t repeats = star == std::string::npos ? 1 : texttointeger(trim(item.substr(star + 1)), -1);
            if (duration < 0 || repeats < 0) {
                fail("a pulse list item \"" + item + "\"");
                return;
            }
            for (int64_t n = 0; n < repeats; ++n)
                s_.pulse(uint64_t(duration));
        }
    }

    void directrecording(const Tvalues& v)
    {
        std::string_view samples = v.bytes();
        int64_t lastbits = v.number(drf_lastbits, fullbyte);
        if (lastbits == 0 && !samples.empty()) {
            samples.remove_suffix(1);
            lastbits = 8;
        }
        const uint64_t length = uint64_t(v.number(drf_sample, 79));
        bool any = false;
        for (size_t k = 0; k < samples.size(); ++k)
            for (int b = 0; b < (k + 1 == samples.size() ? lastbits : 8); ++b) {
                s_.sample((uint8_t(samples[k]) >> (7 - b)) & 1, length);
                any = true;
            }
        if (!any) {
            pauserecord(v.pause);  // no samples: only the pause plays
            return;
        }
        if (v.pause > 0) {
            s_.at(s_.level, uint64_t(v.pause) * millisecond);
            s_.tzxpause(v.pause);
            s_.level = low;
        }
    }

    // A pause of its own: a high level ends a millisecond into it.
    void pauserecord(int64_t milliseconds)
    {
        if (milliseconds > 0 && s_.level == high)
            s_.ending(millisecond);
        s_.pause(milliseconds);
    }

    void cswrecording(const Tvalues& v)
    {
        const int64_t rate = v.number(csf_rate, -1);
        const std::string_view rle = v.bytes();
        if (rate <= 0) {
            fail("a CSW recording without a rate");
            return;
        }
        for (size_t k = 0; k < rle.size();) {
            uint64_t samples = uint8_t(rle[k]);
            if (samples == 0) {
                if (rle.size() - k < 5) {
                    fail("a CSW recording cut short");
                    return;
                }
                samples = uint64_t(uint8_t(rle[k + 1])) | uint64_t(uint8_t(rle[k + 2])) << 8 |
                          uint64_t(uint8_t(rle[k + 3])) << 16 | uint64_t(uint8_t(rle[k + 4])) << 24;
                k += 5;
            } else {
                ++k;
            }
            s_.pulse(samples * 3500000 / uint64_t(rate));
        }
        pauserecord(v.pause);
    }

    struct Tsymbol {
        int polarity = 0;
        std::vector<uint64_t> pulses;
    };

    std::vector<Tsymbol> symbols(int first, int count)
    {
        std::vector<Tsymbol> list;
        for (int i = first; i < first + count; ++i) {
            const Tvalues v = values(i);
            Tsymbol symbol;
            symbol.polarity = polarityindex(v.text(syf_polarity));
            for (const std::string& item : splitstrings(v.text(syf_pulses), ','))
                symbol.pulses.push_back(uint64_t(texttointeger(trim(item), 0)));
            // The first pulse is there, of no length where none is named;
            // a pulse of no length after it ends the symbol.
            if (symbol.pulses.empty())
                symbol.pulses.push_back(0);
            symbol.pulses.erase(std::find(symbol.pulses.begin() + 1, symbol.pulses.end(), 0), symbol.pulses.end());
            list.push_back(symbol);
        }
        return list;
    }

    void symbol(const Tsymbol& sym)
    {
        // The levels here keep standing as they stood against a TZX
        // player's; a forced level keeps the edge it plays there against
        // what was played last.
        const int turned = s_.level ^ s_.tzxlevel;
        switch (sym.polarity) {
        case 1:
            s_.level ^= 1;
            s_.tzxlevel = s_.level ^ turned;
            break;
        case 2:
        case 3: s_.set(sym.polarity == 3 ? high : low); break;
        default: break;
        }
        for (uint64_t p : sym.pulses)
            s_.pulse(p);
    }

    // A generalized-data group: the head records and their symbols, streams
    // and data, in the order they stand.
    void generalized(int first, int last)
    {
        int32_t pause = -1;
        int syncsymbols = -1, nsync = 0, datahead = -1, datasymbols = -1, ndata = 0, stream = -1;
        for (int i = first; i <= last; ++i) {
            const Tvalues v = values(i);
            switch (v.type) {
            case tzxgeneralizedsync:
            case tzxgeneralizeddata:
                if (v.pause >= 0 && v.pause <= 0xFFFF)
                    pause = v.pause;
                if (v.type == tzxgeneralizeddata)
                    datahead = i;
                break;
            case tzxpilotsyncsymbols:
                if (syncsymbols < 0)
                    syncsymbols = i;
                ++nsync;
                break;
            case tzxdatasymbols:
                if (datasymbols < 0)
                    datasymbols = i;
                ++ndata;
                break;
            case tzxpilotsyncdatastream: {
                const std::vector<Tsymbol> alphabet = symbols(syncsymbols, nsync);
                for (const std::string& raw : splitstrings(v.text(txf_text), ',')) {
                    const std::string item = trim(raw);
                    const size_t star = item.find('*');
                    const bool once = star == std::string::npos;
                    const int64_t k = texttointeger(item.substr(1, once ? std::string::npos : star - 1), -1);
                    const int64_t repeats = once ? 1 : texttointeger(item.substr(star + 1), -1);
                    if (k < 0 || size_t(k) >= alphabet.size() || repeats < 0) {
                        fail("a pilot/sync stream item \"" + item + "\"");
                        return;
                    }
                    for (int64_t n = 0; n < repeats; ++n)
                        symbol(alphabet[size_t(k)]);
                }
                break;
            }
            case tzxdatastream:
                stream = i;
                break;
            default:
                fail("record " + std::to_string(i) + " in a generalized-data group");
                return;
            }
        }
        if (datahead >= 0 && stream >= 0) {
            const std::vector<Tsymbol> alphabet = symbols(datasymbols, ndata);
            int bits = 0;
            while ((size_t(1) << bits) < alphabet.size())
                ++bits;
            const Tvalues v = values(stream);
            const std::string_view data = v.bytes();
            const int64_t wanted = std::max<int64_t>(0, values(datahead).number(gdf_symbols, 0));
            const uint64_t count =
                std::min<uint64_t>(uint64_t(wanted), bits ? uint64_t(data.size()) * 8 / uint64_t(bits) : 0);
            for (uint64_t n = 0; n < count; ++n) {
                size_t index = 0;
                for (int b = 0; b < bits; ++b) {
                    const uint64_t bit = n * uint64_t(bits) + uint64_t(b);
                    index = index << 1 | ((uint8_t(data[size_t(bit / 8)]) >> (7 - bit % 8)) & 1);
                }
                if (index >= alphabet.size()) {
                    fail("a data symbol outside its alphabet");
                    return;
                }
                symbol(alphabet[index]);
            }
            if (pause > 0)
                s_.ending(millisecond);
            if (pause > 0)
                s_.pause(pause);
            return;
        }
        pauserecord(pause);
    }

    void pzxdata(const Tvalues& v)
    {
        auto list = [](const std::string& text) {
            std::vector<uint64_t> pulses;
            for (const std::string& item : splitstrings(text, ','))
                pulses.push_back(uint64_t(texttointeger(trim(item), 0)));
            return pulses;
        };
        // The levels here keep standing as they stood against a TZX player's.
        const int turned = s_.level ^ s_.tzxlevel;
        s_.level = sametext(v.text(pdd_level), "high") ? high : low;
        s_.tzxlevel = s_.level ^ turned;
        const int64_t lastbits = v.number(pdd_lastbits, fullbyte);
        s_.bits(v.bytes(), int(lastbits), list(v.text(pdd_zero)), list(v.text(pdd_one)));
        const int64_t tail = v.number(pdd_extrapulses, 0);
        if (tail > 0)
            s_.pulse(uint64_t(tail));
        s_.level = low;
        s_.tzxlevel = low ^ turned;
    }

    // One record or group at index; the index to go on at.
    int playat(int index)
    {
        const Tvalues v = values(index);
        switch (v.type) {
        case tzxloopstartblock:
            loops_.push_back({index + 1, std::max<int64_t>(0, v.number(cnf_value, 1) - 1)});
            return index + 1;
        case tzxloopendblock:
            if (!loops_.empty()) {
                if (loops_.back().left-- > 0)
                    return loops_.back().body;
                loops_.pop_back();
            }
            return index + 1;
        case tzxjumpblock:
            return target(index);
        case tzxcallblock: {
            int first, last;
            if (!file_.getblockgroup(index, first, last))
                first = last = index;
            calls_.push_back({first, last - first + 1, 1});
            return target(first);
        }
        case tzxreturnblock:
            if (calls_.empty())
                return index + 1;
            if (calls_.back().made < calls_.back().count)
                return target(calls_.back().first + calls_.back().made++);
            index = calls_.back().first + calls_.back().count - 1;
            calls_.pop_back();
            return index + 1;
        default:
            break;
        }
        int first, last;
        if (file_.getblockgroup(index, first, last)) {
            int runfirst, runlast;
            bool addition;
            if (file_.getsectionrun(first, runfirst, runlast, addition) && runfirst == first) {
                std::string joined;
                int32_t pause;
                file_.getjoineddata(first, joined, pause);
                TMemoryStream buffer;
                writetapstandarddata(buffer, &joined, int32_t(joined.size()), 0);
                tapeblock(buffer.bytes(), pause, addition ? runlast + 1 : -1, true);
                if (runlast + (addition ? 1 : 0) != last)
                    fail("a section run with more records after it");
                return last + 1;
            }
            int pair = first;
            if (file_.isturbodatablock(pair) && istape(file_.getblocktype(first))) {
                const Tvalues block = values(first);
                tapeblock(tapebody(block), block.pause, first + 1, false);
                return last + 1;
            }
            const int type = file_.getblocktype(first);
            if (type == tzxgeneralizedsync || type == tzxgeneralizeddata) {
                generalized(first, last);
                return last + 1;
            }
            if (type == tzxpulsesequence) {
                for (int i = first; i <= last; ++i)
                    s_.pulse(uint64_t(values(i).number(plsf_length, 0)));
                return last + 1;
            }
            // Any other group plays its records one after the other.
            for (int i = first; i <= last && error_.empty(); ++i)
                playsingle(i);
            return last + 1;
        }
        playsingle(index);
        return index + 1;
    }

    void playsingle(int index)
    {
        const Tvalues v = values(index);
        if (istape(v.type)) {
            tapeblock(tapebody(v), v.pause, -1, false);
            return;
        }
        switch (v.type) {
        case tzxpauseblock: pauserecord(v.number(cnf_value, 0)); break;
        case pzxpauseblock: {
            const int64_t milliseconds = v.number(ppf_delay, 0);
            if (milliseconds > 0) {
                s_.at(sametext(v.text(ppf_level), "high") ? high : low, uint64_t(milliseconds) * millisecond);
                s_.tzxpause(milliseconds);
            }
            s_.level = low;
            break;
        }
        case tzxstopblock: s_.stopping(stop); break;
        case tzxstoptape48kblock: s_.stopping(stop48k); break;
        case tzxpuretone:
            for (int64_t n = 0; n < v.number(ptf_pulses, 0); ++n)
                s_.pulse(uint64_t(v.number(ptf_length, 0)));
            break;
        case tzxpulsesequence: s_.pulse(uint64_t(v.number(plsf_length, 0))); break;
        case tzxgenericpulses: pulselist(v.text(txf_text)); break;
        case tzxdirectrecording: directrecording(v); break;
        case cswrecordingblock: cswrecording(v); break;
        case cswsetsignallevel: s_.set(sametext(v.text(txf_text), "high") ? high : low); break;
        case pzxdatablock: pzxdata(v); break;
        case tzxgeneralizedsync:
        case tzxgeneralizeddata: generalized(index, index); break;
        default:
            if (playsnothing(v.type))
                break;
            fail("record " + std::to_string(index) + " of type " + std::to_string(v.type) + " has no signal");
            break;
        }
    }
};

inline Tsignal playdocument(const TSpectrumFile& file, std::string* error = nullptr)
{
    return Tdocumentplayer(file).play(error);
}

}  // namespace tapeplayer
