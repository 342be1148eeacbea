// The signal check of tapes saved between TZX and PZX: random tapes of
// either format, made from a seed or from a fuzzer's bytes, and the test of
// whether the signal a TZX file plays (tzxplayer.h) is the one a PZX file
// plays (tapeplayer.h), run by run. Allowed between the two, each counted:
//
// - the whole signal turned over, anew after each stop of the tape;
// - before a pause, a PZX written by the program plays a lead-in (a tape
//   block's tail of 945 T-states, or a millisecond at a high level) and then
//   the pause low, where a TZX player plays the whole pause at one level;
// - after a pause, the next stretch stands at the pause's level in one file
//   and at the other in the other: the program's PZX plays the pulse after a
//   pause low, as TZX 1.20 tells a pause, where libspectrum turns the level
//   after every pause. A stretch at a level its block sets (a recording's
//   samples, a forced symbol, a pulse after 2Bh) keeps its edge.
#pragma once

#include "common/memorystream.h"
#include "formats/tape/pzxfile.h"
#include "formats/tape/tzxfile.h"
#include "model/spectrumfile.h"
#include "tapeplayer.h"
#include "tzxplayer.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace signalcheck {

using tapeplayer::Tpiece;
using tapeplayer::Tpieces;
using tapeplayer::Tsignal;
using tapeplayer::Tstretch;

struct Tconventions {
    uint64_t tails = 0;         // a tail of 945 T-states before a pause
    uint64_t milliseconds = 0;  // a millisecond at a high level before a pause
    uint64_t joinedpzx = 0;     // after a pause, at its level in the PZX only
    uint64_t joinedtzx = 0;     // after a pause, at its level in the TZX only

    uint64_t total() const { return tails + milliseconds + joinedpzx + joinedtzx; }
    Tconventions& operator+=(const Tconventions& o)
    {
        tails += o.tails;
        milliseconds += o.milliseconds;
        joinedpzx += o.joinedpzx;
        joinedtzx += o.joinedtzx;
        return *this;
    }
};

// ---------------------------------------------------------------- the comparison

namespace detail {

struct Tstate {
    size_t j = 0;          // the PZX runs matched so far
    int level = -1;        // the run being gathered (-1: none)
    uint64_t length = 0;
    int inverted = 0;      // the PZX level is the TZX level turned over
    int pausetzx = -1;     // after a pause: its level in the TZX
    int pausepzx = -1;     // and in the PZX (its last part)
    Tconventions used;

    bool samekey(const Tstate& o) const
    {
        return j == o.j && level == o.level && length == o.length && inverted == o.inverted &&
               pausetzx == o.pausetzx && pausepzx == o.pausepzx;
    }
};

using Truns = std::span<const Tstretch>;

inline bool emit(Tstate& s, Truns runs, int level, uint64_t tstates)
{
    if (s.level == level) {
        s.length += tstates;
        return true;
    }
    if (s.level >= 0) {
        if (s.j >= runs.size() || runs[s.j].level != s.level || runs[s.j].tstates != s.length)
            return false;
        ++s.j;
    }
    s.level = level;
    s.length = tstates;
    return true;
}

inline void keep(std::vector<Tstate>& states, Tstate s)
{
    for (Tstate& t : states)
        if (t.samekey(s)) {
            if (s.used.total() < t.used.total())
                t = s;
            return;
        }
    states.push_back(s);
}

// One stretch of tape between stops: the pieces from .. to - 1.
inline bool matchsegment(const Tpieces& all, size_t from, size_t to, Truns runs,
                         Tconventions& used, size_t& failedat, size_t& reached)
{
    reached = 0;
    std::vector<Tstate> states(2), next;
    states[1].inverted = 1;
    for (size_t k = from; k < to && !states.empty(); ++k) {
        const Tpiece& p = all[k];
        if (p.tstates == 0)
            continue;
        if (p.kind != tapeplayer::pk_pause &&
            std::none_of(states.begin(), states.end(), [](const Tstate& s) { return s.pausetzx >= 0; })) {
            // The common case: each way goes on with the piece at the level
            // its turn gives it, or ends.
            for (const Tstate& s : states)
                reached = std::max(reached, s.j);
            size_t kept = 0;
            for (Tstate& s : states)
                if (emit(s, runs, p.level ^ s.inverted, p.tstates))
                    states[kept++] = s;
            states.resize(kept);
            if (kept == 0)
                failedat = k - from;
            continue;
        }
        next.clear();
        for (const Tstate& s : states) {
            if (s.pausetzx < 0 && p.kind != tapeplayer::pk_pause) {
                Tstate t = s;
                if (emit(t, runs, p.level ^ s.inverted, p.tstates))
                    keep(next, t);
                continue;
            }
            // The level this piece may have in the PZX, and what that counts.
            struct Tchoice {
                int level;
                int joined;  // 0 none, 1 in the PZX only, 2 in the TZX only
            };
            Tchoice choices[2];
            int count = 0;
            if (s.pausetzx >= 0) {
                for (int level : {s.pausepzx, s.pausepzx ^ 1}) {
                    const bool intzx = p.level == s.pausetzx, inpzx = level == s.pausepzx;
                    const int joined = intzx == inpzx ? 0 : inpzx ? 1 : 2;
                    if (joined != 0 && p.kind == tapeplayer::pk_set)
                        continue;  // a level a block sets keeps its edge
                    choices[count++] = {level, joined};
                }
            } else {
                choices[count++] = {p.level ^ s.inverted, 0};
            }
            for (int c = 0; c < count; ++c) {
                Tstate base = s;
                base.used.joinedpzx += choices[c].joined == 1;
                base.used.joinedtzx += choices[c].joined == 2;
                base.inverted = p.level ^ choices[c].level;
                base.pausetzx = base.pausepzx = -1;
                const int level = choices[c].level;
                if (p.kind != tapeplayer::pk_pause) {
                    if (emit(base, runs, level, p.tstates))
                        keep(next, base);
                    continue;
                }
                // A pause: at its level, or after a lead-in and then low.
                Tstate plain = base;
                plain.pausetzx = p.level;
                plain.pausepzx = level;
                if (emit(plain, runs, level, p.tstates))
                    keep(next, plain);
                for (uint64_t leadin : {uint64_t(945), uint64_t(3500)}) {
                    Tstate led = base;
                    (leadin == 945 ? led.used.tails : led.used.milliseconds) += 1;
                    led.pausetzx = p.level;
                    led.pausepzx = tapeplayer::low;
                    if (emit(led, runs, level, leadin) && emit(led, runs, tapeplayer::low, p.tstates))
                        keep(next, led);
                }
            }
        }
        if (next.empty())
            failedat = k - from;
        for (const Tstate& s : states)
            reached = std::max(reached, s.j);
        states.swap(next);
    }
    const Tstate* best = nullptr;
    for (Tstate& s : states) {
        const bool whole = s.level < 0 ? s.j == runs.size()
                                       : s.j + 1 == runs.size() && runs[s.j].level == s.level &&
                                             runs[s.j].tstates == s.length;
        if (whole && (!best || s.used.total() < best->used.total()))
            best = &s;
    }
    if (!best) {
        if (failedat == SIZE_MAX)
            failedat = to - from;
        return false;
    }
    used += best->used;
    return true;
}

inline std::string piecestext(const std::vector<Tpiece>& pieces, size_t at)
{
    std::string text;
    for (size_t k = at >= 6 ? at - 6 : 0; k < pieces.size() && k < at + 4; ++k) {
        static const char* const kinds[] = {"", "P", "S"};
        text += (k == at ? " [" : " ") + std::to_string(pieces[k].tstates) + (pieces[k].level ? "H" : "L") +
                kinds[pieces[k].kind % 3] + (k == at ? "]" : "");
    }
    return text;
}

inline std::string runstext(Truns runs, size_t at)
{
    std::string text;
    for (size_t k = at >= 4 ? at - 4 : 0; k < runs.size() && k < at + 6; ++k)
        text += (k == at ? " [" : " ") + std::to_string(runs[k].tstates) + (runs[k].level ? "H" : "L") +
                (k == at ? "]" : "");
    return text;
}

}  // namespace detail

// Whether the PZX signal is the TZX signal but for what the conventions
// allow, which are added to used; why says where they part.
inline bool samesignal(const Tpieces& tzx, const Tsignal& pzx, Tconventions& used, std::string* why = nullptr)
{
    auto fail = [&](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    std::vector<size_t> a{0};  // where each stretch between stops starts, and after the last
    std::vector<int> astops;
    for (size_t k = 0; k < tzx.size(); ++k)
        if (tzx[k].level > tapeplayer::high) {
            astops.push_back(tzx[k].level);
            a.push_back(k);
            a.push_back(k + 1);
        }
    a.push_back(tzx.size());
    // The PZX as runs (the player gives them so; a signal made otherwise
    // is merged first), parted at its stops.
    Tsignal merged;
    const Tsignal* runs = &pzx;
    for (size_t k = 1; k < pzx.size() && runs == &pzx; ++k)
        if (pzx[k].level == pzx[k - 1].level)
            runs = &merged;
    if (runs == &merged) {
        for (const Tstretch& s : pzx) {
            if (!merged.empty() && merged.back().level == s.level && s.level <= tapeplayer::high)
                merged.back().tstates += s.tstates;
            else
                merged.push_back(s);
        }
    }
    std::vector<detail::Truns> b;
    std::vector<int> bstops;
    size_t start = 0;
    for (size_t k = 0; k < runs->size(); ++k)
        if ((*runs)[k].level > tapeplayer::high) {
            bstops.push_back((*runs)[k].level);
            b.emplace_back(runs->data() + start, k - start);
            start = k + 1;
        }
    b.emplace_back(runs->data() + start, runs->size() - start);
    if (astops != bstops)
        return fail("the stops differ: " + std::to_string(astops.size()) + " in the TZX, " +
                    std::to_string(bstops.size()) + " in the PZX");
    Tconventions counted;
    for (size_t k = 0; k < b.size(); ++k) {
        size_t failedat = SIZE_MAX, reached = 0;
        const size_t from = a[2 * k], to = a[2 * k + 1];
        if (!detail::matchsegment(tzx, from, to, b[k], counted, failedat, reached))
            return fail("between stops " + std::to_string(k) + ": the TZX plays" +
                        detail::piecestext(tzx, from + failedat) + " (piece " + std::to_string(failedat) +
                        " of " + std::to_string(to - from) + "), the PZX" + detail::runstext(b[k], reached) +
                        " (run " + std::to_string(reached) + " of " + std::to_string(b[k].size()) + ")");
    }
    used += counted;
    return true;
}

// ---------------------------------------------------------------- where the choices come from

// The choices a generator makes: from a seed, or from a fuzzer's bytes (read
// as little-endian numbers; once they run out every choice is 0).
class Tchoices {
public:
    explicit Tchoices(uint64_t seed) : random_(seed) {}
    Tchoices(const uint8_t* data, size_t size) : data_(data), size_(size), bytes_(true) {}

    // 0 .. n - 1 (0 for n of 0).
    uint64_t below(uint64_t n)
    {
        if (n <= 1)
            return 0;
        if (!bytes_)
            return std::uniform_int_distribution<uint64_t>(0, n - 1)(random_);
        uint64_t value = 0;
        int used = 0;
        for (uint64_t range = n - 1; range > 0; range >>= 8, ++used)
            value |= uint64_t(at_ < size_ ? data_[at_++] : 0) << (8 * used);
        return value % n;
    }
    uint64_t between(uint64_t low, uint64_t high) { return low + below(high - low + 1); }
    bool percent(unsigned p) { return below(100) < p; }
    bool exhausted() const { return bytes_ && at_ >= size_; }

private:
    std::mt19937_64 random_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0, at_ = 0;
    bool bytes_ = false;
};

// ---------------------------------------------------------------- TZX tapes

namespace detail {

inline std::string le(uint64_t value, int size)
{
    std::string s;
    for (int k = 0; k < size; ++k)
        s.push_back(char((value >> (8 * k)) & 0xFF));
    return s;
}

inline std::string randombytes(Tchoices& c, size_t n)
{
    std::string s;
    for (size_t k = 0; k < n; ++k)
        s.push_back(char(c.below(256)));
    return s;
}

// A pause field: mostly none or short, now and then long.
inline uint64_t pausefield(Tchoices& c)
{
    switch (c.below(10)) {
    case 0:
    case 1:
    case 2:
    case 3: return 0;
    case 4:
    case 5:
    case 6: return c.between(1, 20);
    case 7:
    case 8: return c.between(21, 3000);
    default: return c.between(3001, 65535);
    }
}

inline uint64_t duration(Tchoices& c, bool zero)
{
    if (zero && c.percent(8))
        return 0;
    return c.percent(85) ? c.between(1, 4000) : c.between(4001, 65535);
}

// lastbits: the used bits of a last byte, 0 to 8; libspectrum (1.5) plays
// on for ever where a block's only byte uses none.
inline uint64_t lastbits(Tchoices& c, size_t bytes, bool libspectrum)
{
    return libspectrum && bytes == 1 ? c.between(1, 8) : c.below(9);
}

inline std::string tzxblock(Tchoices& c, int kind, bool libspectrum)
{
    switch (kind) {
    case 0: {  // 10h: ROM timing
        std::string data;
        if (!c.percent(15)) {
            const uint64_t flag = c.percent(40) ? 0 : c.percent(60) ? 0xFF : c.below(256);
            data = char(flag) + randombytes(c, c.below(6));
        }
        return "\x10" + le(pausefield(c), 2) + le(data.size(), 2) + data;
    }
    case 1: {  // 11h: turbo
        const std::string data = randombytes(c, c.below(6));
        const uint64_t pilots = c.percent(10) ? 0 : c.between(1, 400);
        return "\x11" + le(duration(c, false), 2) + le(duration(c, false), 2) + le(duration(c, false), 2) +
               le(duration(c, false), 2) + le(duration(c, false), 2) + le(pilots, 2) +
               le(lastbits(c, data.size(), libspectrum), 1) +
               le(pausefield(c), 2) + le(data.size(), 3) + data;
    }
    case 2:  // 12h: pure tone
        return "\x12" + le(duration(c, true), 2) + le(c.percent(70) ? c.between(1, 20) : c.between(21, 300), 2);
    case 3: {  // 13h: pulse sequence
        const uint64_t n = c.between(1, 12);
        std::string s = "\x13" + le(n, 1);
        for (uint64_t k = 0; k < n; ++k)
            s += le(duration(c, true), 2);
        return s;
    }
    case 4: {  // 14h: pure data
        const std::string data = randombytes(c, c.below(6));
        return "\x14" + le(duration(c, false), 2) + le(duration(c, false), 2) +
               le(lastbits(c, data.size(), libspectrum), 1) +
               le(pausefield(c), 2) + le(data.size(), 3) + data;
    }
    case 5: {  // 15h: direct recording
        const std::string data = randombytes(c, c.below(7));
        return "\x15" + le(c.between(1, 400), 2) + le(pausefield(c), 2) + le(lastbits(c, data.size(), libspectrum), 1) +
               le(data.size(), 3) + data;
    }
    case 6: {  // 18h: CSW recording, run-length coded
        const uint64_t n = c.between(1, 12);
        std::string rle;
        for (uint64_t k = 0; k < n; ++k) {
            if (c.percent(10))
                rle += '\0' + le(c.between(1, 200000), 4);
            else
                rle += char(c.between(1, 255));
        }
        static const uint64_t rates[] = {22050, 44100, 48000, 0};
        uint64_t rate = rates[c.below(4)];
        if (rate == 0)
            rate = c.between(1000, 200000);
        const std::string body = le(pausefield(c), 2) + le(rate, 3) + "\x01" + le(n, 4) + rle;
        return "\x18" + le(body.size(), 4) + body;
    }
    case 7: {  // 19h: generalized data
        auto symbol = [&](uint64_t pulses) {
            std::string s = le(c.below(4), 1);  // every polarity
            const uint64_t used = c.between(1, pulses);
            for (uint64_t k = 0; k < pulses; ++k)
                s += le(k < used ? (c.percent(5) ? 0 : c.between(1, 5000)) : 0, 2);
            return s;
        };
        std::string pilot;
        uint64_t totp = 0, npp = 0, asp = 0;
        if (c.percent(50)) {
            npp = c.between(1, 3);
            asp = c.between(1, 3);
            for (uint64_t k = 0; k < asp; ++k)
                pilot += symbol(npp);
            totp = c.between(1, 5);
            for (uint64_t k = 0; k < totp; ++k)
                pilot += le(c.below(asp), 1) + le(c.percent(80) ? c.between(1, 12) : c.between(13, 300), 2);
        }
        const uint64_t npd = c.between(1, 3), asd = c.percent(75) ? 2 : 4;
        std::string data;
        for (uint64_t k = 0; k < asd; ++k)
            data += symbol(npd);
        const uint64_t totd = c.between(1, 40);
        data += randombytes(c, (totd * (asd == 2 ? 1 : 2) + 7) / 8);
        const std::string body = le(pausefield(c), 2) + le(totp, 4) + le(npp, 1) + le(asp, 1) + le(totd, 4) +
                                 le(npd, 1) + le(asd, 1) + pilot + data;
        return "\x19" + le(body.size(), 4) + body;
    }
    case 8:  // 20h: pause, or stop the tape
        return "\x20" + le(c.percent(15) ? 0 : std::max<uint64_t>(1, pausefield(c)), 2);
    case 9:  // 2Ah: stop the tape in 48K mode
        return std::string("\x2A", 1) + le(0, 4);
    case 10:  // 2Bh: set the signal level
        return std::string("\x2B", 1) + le(1, 4) + le(c.below(2), 1);
    default: {  // 30h: a text, which plays nothing
        const std::string text = "note";
        return "\x30" + le(text.size(), 1) + text;
    }
    }
}

inline int tzxkind(Tchoices& c)
{
    // ROM blocks, with their long pilots, come seldom.
    static const int weights[] = {1, 8, 12, 12, 8, 12, 5, 12, 12, 3, 10, 2};
    int total = 0;
    for (int w : weights)
        total += w;
    int pick = int(c.below(uint64_t(total)));
    for (int k = 0; k < int(std::size(weights)); ++k) {
        if (pick < weights[k])
            return k;
        pick -= weights[k];
    }
    return 0;
}

}  // namespace detail

// A TZX 1.20 file of random blocks of the kinds that play a signal: 10h to
// 15h, 18h, 19h (symbols of every polarity, pulses of no length at their
// start, inside and at their end), 20h (stops, and pauses of up to 65535 ms),
// loops of them (24h/25h), 2Ah, 2Bh and a text now and then.
// For libspectrum: no 18h block (libspectrum 1.5 does not read one), and no
// block of one byte that uses no bit of it.
inline std::string randomtzx(Tchoices& c, int maxblocks = 24, bool libspectrum = false)
{
    auto kind = [&] {
        int k = detail::tzxkind(c);
        while (libspectrum && k == 6)
            k = detail::tzxkind(c);
        return k;
    };
    std::string bytes = std::string("ZXTape!\x1A\x01\x14", 10);
    const int blocks = int(c.between(1, uint64_t(maxblocks)));
    for (int k = 0; k < blocks && !c.exhausted(); ++k) {
        if (c.percent(5)) {
            std::string body;
            for (uint64_t n = c.between(1, 3); n > 0; --n)
                body += detail::tzxblock(c, kind(), libspectrum);
            bytes += "\x24" + detail::le(c.below(4), 2) + body + "\x25";
            continue;
        }
        bytes += detail::tzxblock(c, kind(), libspectrum);
    }
    return bytes;
}

// ---------------------------------------------------------------- PZX tapes

namespace detail {

inline std::string chunk(const std::string& tag, const std::string& payload)
{
    return tag + le(payload.size(), 4) + payload;
}

// A PULS word run: count pulses of one duration.
inline std::string pulsewords(uint64_t count, uint64_t duration)
{
    std::string s;
    if (count > 1 || duration > 0xFFFF)
        s += le(0x8000 + count, 2);
    if (duration < 0x8000)
        s += le(duration, 2);
    else
        s += le(0x8000 + (duration >> 16), 2) + le(duration & 0xFFFF, 2);
    return s;
}

inline std::string pulschunk(Tchoices& c)
{
    std::string words;
    if (c.percent(25))
        words += pulsewords(c.between(1, 2), 0);  // zero pulses in front set the level it starts at
    for (uint64_t n = c.between(1, 8); n > 0; --n) {
        const uint64_t count = c.percent(70) ? 1 : c.percent(80) ? c.between(2, 20) : c.between(21, 400);
        uint64_t length = c.percent(90) ? c.between(1, 5000) : c.between(5001, 65535);
        if (c.percent(4))
            length = 0;
        else if (c.percent(3))
            length = c.between(65536, 400000);  // longer than a TZX pulse holds
        words += pulsewords(count, length);
    }
    return chunk("PULS", words);
}

inline std::string pauschunk(Tchoices& c)
{
    uint64_t tstates = c.percent(50) ? 3500 * c.between(1, 300) : c.between(1, 2000000);
    if (c.percent(3))
        tstates = c.between(2000001, 0x7FFFFFFF);
    return chunk("PAUS", le(tstates | (c.percent(50) ? 0x80000000u : 0), 4));
}

inline std::string datachunk(Tchoices& c, bool tapelike = false)
{
    std::vector<uint64_t> s0, s1;
    const uint64_t kind = tapelike ? 0 : c.below(3);
    if (kind == 0) {  // two equal pulses a bit: tape data
        const uint64_t zero = c.between(1, 4000), one = c.between(1, 4000);
        s0 = {zero, zero};
        s1 = {one, one};
    } else if (kind == 1) {  // a direct recording's samples
        const uint64_t sample = c.between(1, 400);
        s0 = {sample, 0};
        s1 = {0, sample};
    } else {  // any two sequences, a pulse of no length only at the start
        for (auto* s : {&s0, &s1})
            for (uint64_t n = c.between(1, 3), k = 0; k < n; ++k)
                s->push_back(k == 0 && c.percent(5) ? 0 : c.between(1, 4000));
    }
    const uint64_t bits = c.between(1, 48);
    const uint64_t tail = c.percent(40) ? 0 : c.percent(50) ? 945 : c.percent(50) ? 3500 : c.between(1, 5000);
    std::string payload = le(bits | (c.percent(50) ? 0x80000000u : 0), 4) + le(tail, 2) + le(s0.size(), 1) +
                          le(s1.size(), 1);
    for (const auto* s : {&s0, &s1})
        for (uint64_t w : *s)
            payload += le(w, 2);
    payload += randombytes(c, (bits + 7) / 8);
    return chunk("DATA", payload);
}

}  // namespace detail

// A PZX 1.0 file of random PULS, PAUS and DATA chunks at both levels (pulses
// of no length in front, pulses too long for TZX, pauses low and high, data
// told by tape-like, sample-like and other pulse sequences, tails), now and
// then a pilot tone and syncs before tape-like data, and a STOP.
inline std::string randompzx(Tchoices& c, int maxchunks = 16)
{
    std::string bytes = detail::chunk("PZXT", std::string("\x01\x00", 2));
    const int chunks = int(c.between(1, uint64_t(maxchunks)));
    for (int k = 0; k < chunks && !c.exhausted(); ++k) {
        switch (c.below(10)) {
        case 0:
        case 1:
        case 2: bytes += detail::pulschunk(c); break;
        case 3:
        case 4:
        case 5: bytes += detail::pauschunk(c); break;
        case 6:
        case 7: bytes += detail::datachunk(c); break;
        case 8: {
            const uint64_t pilot = c.between(1, 4000);
            std::string words = c.percent(30) ? detail::pulsewords(1, 0) : "";
            words += detail::pulsewords(c.between(256, 600), pilot) + detail::pulsewords(1, c.between(1, 3000)) +
                     detail::pulsewords(1, c.between(1, 3000));
            bytes += detail::chunk("PULS", words) + detail::datachunk(c, true);
            break;
        }
        default:
            if (c.percent(30))
                bytes += detail::chunk("STOP", detail::le(c.below(2), 2));
            else
                bytes += detail::pulschunk(c);
            break;
        }
    }
    return bytes;
}

// ---------------------------------------------------------------- the round trips

// A tape that plays more pieces of signal than this is not checked (a fuzzed
// tape of long tones), unless a check is given another limit.
constexpr uint64_t maxpieces = 400000;

struct Tcheck {
    bool checked = false;  // false: the tape was too long to check, or not a tape the players take
    std::string failure;   // what went wrong ("" when nothing did)
    Tconventions used;     // between the tape and its save in the other format
    Tconventions back;     // a TZX's PZX saved as TZX in turn, against that PZX
};

namespace detail {

inline std::string savedpzx(const TSpectrumFile& file, std::string& failure)
{
    TMemoryStream out;
    bool skipped = false;
    const Tpzxresult code = writepzxfile(file, out, skipped, false, nullptr);
    if (code != pzx_ok)
        failure = "the PZX writer says " + std::string(pzxresultmessages[code]);
    return out.bytes();
}

inline std::string savedtzx(const TSpectrumFile& file, std::string& failure)
{
    TMemoryStream out;
    Ttzxwriteflags flags;
    const Ttzxresult code = writetzxfile(file, out, flags, nullptr, tzxw_auto);
    if (code != tzx_ok)
        failure = "the TZX writer says " + std::string(tzxresultmessages[code]);
    return out.bytes();
}

inline bool readpzx(TSpectrumFile& file, const std::string& bytes)
{
    TMemoryStream in(bytes);
    return readpzxfile(true, file, in, nullptr, nullptr, false, int64_t(bytes.size()), "") == pzx_ok;
}

inline bool readtzx(TSpectrumFile& file, const std::string& bytes)
{
    TMemoryStream in(bytes);
    return readtzxfile(file, in, "", nullptr, nullptr, false, false, int64_t(bytes.size())) == tzx_ok;
}

// A PZX file read and saved as TZX: the TZX plays the PZX's signal; saved
// as PZX again, it plays it exactly.
inline void pzxleg(const std::string& pzx, const Tsignal& signal, const char* what, Tcheck& check,
                   Tconventions& used, uint64_t limit)
{
    TSpectrumFile file;
    if (!readpzx(file, pzx)) {
        check.failure = std::string(what) + ": the PZX does not read";
        return;
    }
    const std::string tzx = savedtzx(file, check.failure);
    if (!check.failure.empty())
        return;
    std::string error, why;
    const Tpieces played = tapeplayer::playtzx(tzx, &error, false, limit * 4);
    if (!error.empty()) {
        check.failure = std::string(what) + ": the TZX saved does not play: " + error;
        return;
    }
    if (!samesignal(played, signal, used, &why)) {
        check.failure = std::string(what) + ", saved as TZX: " + why;
        return;
    }
    const std::string again = savedpzx(file, check.failure);
    if (!check.failure.empty())
        return;
    if (tapeplayer::playpzx(again, &error) != signal)
        check.failure = std::string(what) + ": saved as PZX again, it plays otherwise";
}

}  // namespace detail

// A TZX file read and saved as PZX: the PZX plays the TZX's signal; read
// back, it plays the same saved as TZX and saved as PZX again.
inline Tcheck checktzx(const std::string& tzx, uint64_t limit = maxpieces)
{
    Tcheck check;
    std::string error;
    const Tpieces played = tapeplayer::playtzx(tzx, &error, false, limit);
    if (!error.empty())
        return check;
    check.checked = true;
    TSpectrumFile file;
    if (!detail::readtzx(file, tzx)) {
        check.failure = "the TZX does not read";
        return check;
    }
    const std::string pzx = detail::savedpzx(file, check.failure);
    if (!check.failure.empty())
        return check;
    const Tsignal signal = tapeplayer::playpzx(pzx, &error);
    std::string why;
    if (!error.empty())
        check.failure = "the PZX saved does not play: " + error;
    else if (!samesignal(played, signal, check.used, &why))
        check.failure = "saved as PZX: " + why;
    else
        detail::pzxleg(pzx, signal, "the PZX saved", check, check.back, limit);
    return check;
}

// A PZX file read and saved as TZX: the TZX plays the PZX's signal, and
// saved as PZX again it plays it exactly.
inline Tcheck checkpzx(const std::string& pzx, uint64_t limit = maxpieces)
{
    Tcheck check;
    std::string error;
    const Tsignal signal = tapeplayer::playpzx(pzx, &error, limit);
    if (!error.empty())
        return check;
    check.checked = true;
    detail::pzxleg(pzx, signal, "the PZX", check, check.used, limit);
    return check;
}

}  // namespace signalcheck
