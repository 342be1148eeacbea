// The tests' TZX player: a TZX file's bytes played as libspectrum 1.5 plays
// them (the player of Fuse and of tape2pulses), into pieces of signal that
// keep what each piece is, for the signal checks of signalcheck.h. It reads
// the blocks itself, from the layouts of TZX 1.20, and shares no code with
// the program's reader. How libspectrum plays a tape, as tape2pulses shows it:
//
// - The level starts low and every pulse turns it before it plays, so the
//   first pulse is high; a pulse of no length only turns it.
// - A pause plays as a pulse does: at the other level than what was played
//   last, all of it; the pulse after it turns the level again. A pause of
//   0 ms (and a 2Ah block) stops the tape and turns the level.
// - 2Bh sets the level of the next pulse, which then plays at that level.
// - A direct recording plays each sample at the level its bit names; its
//   pause is at the other level than the last sample.
// - A generalized-data symbol turns the level before its first pulse
//   (polarity 0), goes on at the level before it (1), or plays its first
//   pulse low (2) or high (3); a pulse of no length after the first ends it.
// - A CSW recording (18h, which libspectrum 1.5 does not read) plays as a
//   pulse sequence of its pulses, each the samples times 3500000 / rate.
// - Loops play their body the count given (0 once), jumps go where they
//   point; text and information blocks play nothing.
//
// tape2pulses prints the time a symbol of polarity 1 plays before its first
// edge with the stretch after the next edge (or level set, or stop); with
// tape2pulses set, the pieces are told the same way, so that they can be set
// against its output.
#pragma once

#include "tapeplayer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tapeplayer {

// What a piece of signal is: played by pulses, a pause, or the first piece
// at a level a block sets (2Bh, a forced symbol, a recording's samples).
enum Tpiecekind : uint8_t { pk_pulse = 0, pk_pause = 1, pk_set = 2 };

struct Tpiece {
    int level = low;  // low, high, or stop / stop48 for a stop of the tape
    uint64_t tstates = 0;
    uint8_t kind = pk_pulse;
};
using Tpieces = std::vector<Tpiece>;

class Ttzxplayer {
public:
    // tape2pulses: the time before the first edge of a polarity-1 symbol
    // goes with the piece after it, as tape2pulses prints it.
    Ttzxplayer(std::string_view bytes, bool tape2pulses) : bytes_(bytes), quirk_(tape2pulses) {}

    // The pieces; a file this player does not take gives an error text.
    Tpieces play(std::string* error, uint64_t maxpieces = UINT64_MAX)
    {
        maxpieces_ = maxpieces;
        if (bytes_.size() < 10 || bytes_.substr(0, 8) != std::string_view("ZXTape!\x1A", 8))
            fail("no TZX header");
        else
            index();
        pieces_.reserve(bytes_.size() * 4);
        size_t block = 0;
        uint64_t steps = 0;
        while (error_.empty() && block < starts_.size()) {
            if (++steps > 1000000) {
                fail("the tape plays for ever");
                break;
            }
            block = playblock(block);
        }
        if (carry_ > 0)
            add(level_ ^ 1, 0, pk_pulse);  // tape2pulses ends the tape with an edge
        if (error)
            *error = error_;
        return pieces_;
    }

private:
    std::string_view bytes_;
    bool quirk_;
    std::vector<size_t> starts_;  // where each block's ID stands
    Tpieces pieces_;
    std::string error_;
    int level_ = low;             // the level of what was played last
    bool setnext_ = false;        // a 2Bh block set the level of the next piece
    uint64_t carry_ = 0;          // tape2pulses: time before an edge not yet told
    uint64_t maxpieces_ = UINT64_MAX;
    size_t loopbody_ = SIZE_MAX;  // libspectrum keeps one loop, not nested ones
    uint64_t loopleft_ = 0;

    void fail(const std::string& text)
    {
        if (error_.empty())
            error_ = text;
    }

    uint64_t number(size_t at, int size) const
    {
        uint64_t value = 0;
        for (int k = size - 1; k >= 0; --k)
            value = value << 8 | uint8_t(bytes_[at + size_t(k)]);
        return value;
    }

    // The length of the block at at (its ID there), 0 where the bytes end first.
    size_t blocklength(size_t at) const
    {
        const size_t left = bytes_.size() - at;
        auto fixed = [&](size_t head, size_t lengthat, int lengthsize, uint64_t scale = 1) -> size_t {
            if (left < head)
                return 0;
            const uint64_t length = head + number(at + lengthat, lengthsize) * scale;
            return length <= left ? size_t(length) : 0;
        };
        switch (uint8_t(bytes_[at])) {
        case 0x10: return fixed(5, 3, 2);
        case 0x11: return fixed(19, 16, 3);
        case 0x12: return left >= 5 ? 5 : 0;
        case 0x13: return fixed(2, 1, 1, 2);
        case 0x14: return fixed(11, 8, 3);
        case 0x15: return fixed(9, 6, 3);
        case 0x18:
        case 0x19: return fixed(5, 1, 4);
        case 0x20:
        case 0x23:
        case 0x24: return left >= 3 ? 3 : 0;
        case 0x21:
        case 0x30: return fixed(2, 1, 1);
        case 0x22:
        case 0x25:
        case 0x27: return 1;
        case 0x28:
        case 0x32: return fixed(3, 1, 2);
        case 0x2A:
        case 0x2B: return fixed(5, 1, 4);
        case 0x31: return fixed(3, 2, 1);
        case 0x33: return fixed(2, 1, 1, 3);
        case 0x35: return fixed(15, 11, 4);
        case 0x5A: return left >= 10 ? 10 : 0;
        default: return 0;
        }
    }

    void index()
    {
        for (size_t at = 10; at < bytes_.size();) {
            const size_t length = blocklength(at);
            if (length == 0) {
                fail("block " + std::to_string(starts_.size()) + " (ID " + std::to_string(uint8_t(bytes_[at])) +
                     ") is not played here or runs past the end");
                return;
            }
            starts_.push_back(at);
            at += length;
        }
    }

    void add(int level, uint64_t tstates, uint8_t kind)
    {
        if (setnext_) {
            if (kind != pk_pause)  // a pause right after it plays at that level, and is a pause
                kind = pk_set;
            setnext_ = false;
        }
        tstates += carry_;
        carry_ = 0;
        if (tstates == 0)
            return;
        if (pieces_.size() >= maxpieces_) {
            fail("too many pieces");
            return;
        }
        pieces_.push_back({level, tstates, kind});
    }
    // A pulse: an edge, then the pulse at the level it leaves.
    void pulse(uint64_t tstates, uint8_t kind = pk_pulse)
    {
        level_ ^= 1;
        add(level_, tstates, kind);
    }
    void at(int level, uint64_t tstates, uint8_t kind)
    {
        level_ = level;
        add(level_, tstates, kind);
    }
    // A pause of a block or of its own (0 ms: none).
    void pause(uint64_t milliseconds)
    {
        if (milliseconds > 0)
            pulse(milliseconds * millisecond, pk_pause);
    }
    void stopping(int kind)
    {
        level_ ^= 1;
        add(level_, 0, pk_pulse);
        pieces_.push_back({kind, 0, pk_pulse});
    }

    void bits(std::string_view data, uint64_t lastbits, uint64_t zero, uint64_t one, uint64_t pulses)
    {
        for (size_t k = 0; k < data.size(); ++k) {
            const uint64_t used = k + 1 == data.size() ? lastbits : 8;
            for (uint64_t b = 0; b < used; ++b)
                for (uint64_t n = 0; n < pulses; ++n)
                    pulse((uint8_t(data[k]) >> (7 - b)) & 1 ? one : zero);
        }
    }

    struct Tsymbol {
        int polarity = 0;
        std::vector<uint64_t> pulses;
    };

    void symbol(const Tsymbol& s)
    {
        for (size_t k = 0; k < s.pulses.size(); ++k) {
            if (k > 0) {
                if (s.pulses[k] == 0)
                    return;  // a pulse of no length ends the symbol
                pulse(s.pulses[k]);
                continue;
            }
            switch (s.polarity) {
            case 0: pulse(s.pulses[0]); break;
            case 1:
                if (quirk_)
                    carry_ += s.pulses[0];
                else
                    add(level_, s.pulses[0], pk_pulse);
                break;
            default: at(s.polarity == 3 ? high : low, s.pulses[0], pk_set); break;
            }
        }
    }

    // count symbols of 1 + 2 * pulses bytes at at.
    std::vector<Tsymbol> symbols(size_t& at, size_t end, size_t count, size_t pulses)
    {
        std::vector<Tsymbol> list;
        for (size_t k = 0; k < count; ++k) {
            if (at + 1 + 2 * pulses > end) {
                fail("a symbol table runs past its block");
                return list;
            }
            Tsymbol s;
            s.polarity = uint8_t(bytes_[at]) & 3;
            for (size_t n = 0; n < pulses; ++n)
                s.pulses.push_back(number(at + 1 + 2 * n, 2));
            at += 1 + 2 * pulses;
            list.push_back(s);
        }
        return list;
    }

    void generalized(size_t at, size_t end)
    {
        const uint64_t milliseconds = number(at, 2);
        const uint64_t totp = number(at + 2, 4), npp = uint8_t(bytes_[at + 6]);
        const uint64_t asp = uint8_t(bytes_[at + 7]) ? uint8_t(bytes_[at + 7]) : 256;
        const uint64_t totd = number(at + 8, 4), npd = uint8_t(bytes_[at + 12]);
        const uint64_t asd = uint8_t(bytes_[at + 13]) ? uint8_t(bytes_[at + 13]) : 256;
        at += 14;
        if (totp > 0) {
            const std::vector<Tsymbol> table = symbols(at, end, asp, npp);
            for (uint64_t k = 0; k < totp && error_.empty(); ++k, at += 3) {
                if (at + 3 > end) {
                    fail("a pilot stream runs past its block");
                    return;
                }
                const size_t s = uint8_t(bytes_[at]);
                if (s >= table.size()) {
                    fail("a pilot symbol outside its table");
                    return;
                }
                for (uint64_t r = number(at + 1, 2); r > 0 && error_.empty(); --r)
                    symbol(table[s]);
            }
        }
        if (totd > 0) {
            const std::vector<Tsymbol> table = symbols(at, end, asd, npd);
            int width = 0;
            while ((uint64_t(1) << width) < asd)
                ++width;
            if (width == 0 || (totd * uint64_t(width) + 7) / 8 > end - at) {
                fail("a data stream that is not there");
                return;
            }
            for (uint64_t n = 0; n < totd && error_.empty(); ++n) {
                size_t s = 0;
                for (int b = 0; b < width; ++b) {
                    const uint64_t bit = n * uint64_t(width) + uint64_t(b);
                    s = s << 1 | ((uint8_t(bytes_[at + size_t(bit / 8)]) >> (7 - bit % 8)) & 1);
                }
                if (s >= table.size()) {
                    fail("a data symbol outside its table");
                    return;
                }
                symbol(table[s]);
            }
        }
        pause(milliseconds);
    }

    void samples(std::string_view data, uint64_t lastbits, uint64_t length)
    {
        bool first = true;
        for (size_t k = 0; k < data.size(); ++k) {
            const uint64_t used = k + 1 == data.size() ? lastbits : 8;
            for (uint64_t b = 0; b < used; ++b) {
                at((uint8_t(data[k]) >> (7 - b)) & 1, length, first ? pk_set : pk_pulse);
                first = false;
            }
        }
    }

    void csw(std::string_view rle, uint64_t rate)
    {
        if (rate == 0) {
            fail("a CSW recording without a rate");
            return;
        }
        for (size_t k = 0; k < rle.size();) {
            uint64_t count = uint8_t(rle[k++]);
            if (count == 0) {
                if (rle.size() - k < 4) {
                    fail("a CSW recording cut short");
                    return;
                }
                count = number(size_t(rle.data() - bytes_.data()) + k, 4);
                k += 4;
            }
            pulse(count * 3500000 / rate);
        }
    }

    // Plays block k; the block to go on at.
    size_t playblock(size_t k)
    {
        const size_t at = starts_[k] + 1;
        const size_t end = k + 1 < starts_.size() ? starts_[k + 1] : bytes_.size();
        switch (uint8_t(bytes_[at - 1])) {
        case 0x10: {
            const std::string_view data = bytes_.substr(at + 4, end - at - 4);
            const uint64_t pilots = data.empty() || uint8_t(data[0]) < 128 ? romheaderpilots : romdatapilots;
            for (uint64_t n = 0; n < pilots; ++n)
                pulse(rompilotpulse);
            pulse(romsync1pulse);
            pulse(romsync2pulse);
            bits(data, 8, romzeropulse, romonepulse, 2);
            pause(number(at, 2));
            break;
        }
        case 0x11: {
            for (uint64_t n = number(at + 10, 2); n > 0; --n)
                pulse(number(at, 2));
            pulse(number(at + 2, 2));
            pulse(number(at + 4, 2));
            bits(bytes_.substr(at + 18, end - at - 18), uint8_t(bytes_[at + 12]), number(at + 6, 2),
                 number(at + 8, 2), 2);
            pause(number(at + 13, 2));
            break;
        }
        case 0x12:
            for (uint64_t n = number(at + 2, 2); n > 0; --n)
                pulse(number(at, 2));
            break;
        case 0x13:
            for (size_t n = 0; n < uint8_t(bytes_[at]); ++n)
                pulse(number(at + 1 + 2 * n, 2));
            break;
        case 0x14:
            bits(bytes_.substr(at + 10, end - at - 10), uint8_t(bytes_[at + 4]), number(at, 2), number(at + 2, 2), 2);
            pause(number(at + 5, 2));
            break;
        case 0x15:
            samples(bytes_.substr(at + 8, end - at - 8), uint8_t(bytes_[at + 4]), number(at, 2));
            pause(number(at + 2, 2));
            break;
        case 0x18:
            if (end - at < 14 || uint8_t(bytes_[at + 9]) != 1) {
                fail("a CSW recording this player does not unpack");
                break;
            }
            csw(bytes_.substr(at + 14, end - at - 14), number(at + 6, 3));
            pause(number(at + 4, 2));
            break;
        case 0x19:
            if (end - at < 18) {
                fail("a generalized-data block too short");
                break;
            }
            generalized(at + 4, end);
            break;
        case 0x20: {
            const uint64_t milliseconds = number(at, 2);
            if (milliseconds == 0)
                stopping(stop);
            else
                pause(milliseconds);
            break;
        }
        case 0x23: {
            const int64_t target = int64_t(k) + int16_t(number(at, 2));
            if (target < 0 || target >= int64_t(starts_.size())) {
                fail("a jump out of the tape");
                return k + 1;
            }
            return size_t(target);
        }
        case 0x24:
            if (number(at, 2) > 0 && k + 1 < starts_.size()) {
                loopbody_ = k + 1;
                loopleft_ = number(at, 2);
            }
            break;
        case 0x25:
            if (loopbody_ != SIZE_MAX) {
                if (--loopleft_ > 0)
                    return loopbody_;
                loopbody_ = SIZE_MAX;
            }
            break;
        case 0x26:
        case 0x27:
            fail("call sequences are not played by libspectrum 1.5");
            break;
        case 0x2A: stopping(stop48k); break;
        case 0x2B:
            // The next pulse turns the level to the one given. (tape2pulses
            // tells the time before it at the level it turns from.)
            level_ = (uint8_t(bytes_[at + 4]) & 1) ^ 1;
            add(level_, 0, pk_pulse);
            setnext_ = true;
            break;
        default: break;  // texts and information
        }
        return k + 1;
    }
};

inline Tpieces playtzx(std::string_view bytes, std::string* error = nullptr, bool tape2pulses = false,
                       uint64_t maxpieces = UINT64_MAX)
{
    return Ttzxplayer(bytes, tape2pulses).play(error, maxpieces);
}

// A signal's pieces or stretches as runs of one level, as tape2pulses shows
// a tape: neighbours of one level are one run, and stops do not part them
// (tape2pulses tells a stop as an edge of no length).
template <typename T>
std::vector<int64_t> signalruns(const std::vector<T>& signal)
{
    std::vector<int64_t> runs;
    int last = -1;
    for (const T& s : signal) {
        if (s.level > high || s.tstates == 0)
            continue;
        if (s.level == last)
            runs.back() += int64_t(s.tstates);
        else
            runs.push_back(int64_t(s.tstates));
        last = s.level;
    }
    return runs;
}

}  // namespace tapeplayer
