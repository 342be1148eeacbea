// The PZX writer's pulse list: level stage, run stage and word encoding.
#include "formats/tape/pzxpulselist.h"

#include "common/bytereader.h"
#include "formats/tape/pzxfile.h"

#include <algorithm>

namespace {

constexpr uint32_t countflag = 0x8000;
constexpr uint32_t tstatespermillisecond = 3500;
// A chunk's payload beyond this does not fit its 32-bit size with room to spare.
constexpr size_t maxpayload = 0x7FFFFFEE;

void putword(std::string& out, uint32_t word)
{
    out.push_back(char(word & 0xFF));
    out.push_back(char((word >> 8) & 0xFF));
}

}  // namespace

bool addpzxchunk(Tpzxchunks& chunks, std::string_view tag, std::string_view payload)
{
    if (payload.size() > maxpayload || tag.size() != 4)
        return false;
    std::string chunk(tag);
    TByteWriter(chunk).u32le(payload.size());
    chunk.append(payload);
    chunks.push_back(std::move(chunk));
    return true;
}

// ---------------------------------------------------------------- the three stages

void Tpulselist::emitrun(uint32_t count, uint32_t duration)
{
    if (count == 0 || count >= countflag || duration > maxduration)
        return;
    // A count word is needed for repeats, and for a duration whose first word
    // would itself read as a count word.
    if (count > 1 || duration > 0xFFFF)
        putword(words_, countflag + count);
    if (duration < countflag) {
        putword(words_, duration);
    } else {
        putword(words_, countflag + (duration >> 16));
        putword(words_, duration & 0xFFFF);
    }
}

void Tpulselist::addduration(uint32_t duration)
{
    if (duration > maxduration)
        return;
    if (runcount_ > 0 && runduration_ == duration && runcount_ < maxrepeats) {
        ++runcount_;
        return;
    }
    emitrun(runcount_, runduration_);
    runduration_ = duration;
    runcount_ = 1;
}

// The same as count calls of addduration.
void Tpulselist::addrepeated(uint32_t duration, uint64_t count)
{
    while (count > 0) {
        if (runcount_ > 0 && runduration_ == duration && runcount_ < maxrepeats) {
            const uint64_t take = std::min<uint64_t>(count, maxrepeats - runcount_);
            runcount_ += uint32_t(take);
            count -= take;
        } else {
            addduration(duration);
            --count;
        }
    }
}

void Tpulselist::addlevelpulse(uint64_t duration, uint8_t level)
{
    if (duration == 0)
        return;
    ++added_;
    while (duration > maxduration) {
        addlevelpulse(maxduration, level);
        duration -= maxduration;
    }
    if (level != pendinglevel_) {
        // Also a pending duration of 0: a chunk whose first pulse is high
        // starts with a pulse of no length.
        addduration(pendingduration_);
        pendingduration_ = 0;
        pendinglevel_ = level;
    }
    uint64_t sum = uint64_t(pendingduration_) + duration;
    if (sum > maxduration) {
        addduration(maxduration);
        addduration(0);
        sum -= maxduration;
    }
    pendingduration_ = uint32_t(sum);
}

void Tpulselist::flushpending()
{
    if (pendingduration_ != 0)
        addduration(pendingduration_);
    pendingduration_ = 0;
    pendinglevel_ = 0;
    emitrun(runcount_, runduration_);
    runcount_ = 0;
    runduration_ = 0;
}

// ---------------------------------------------------------------- pulses

void Tpulselist::addpulse(uint32_t duration, uint8_t& currentlevel)
{
    addlevelpulse(duration, currentlevel);
    currentlevel ^= 1;
}

void Tpulselist::addpulses(uint32_t count, uint32_t duration, uint8_t& currentlevel)
{
    if (duration == 0) {
        currentlevel ^= uint8_t(count & 1);
        return;
    }
    if (count < 3 || duration > maxduration) {
        for (uint32_t k = 0; k < count; ++k)
            addpulse(duration, currentlevel);
        return;
    }
    // After two pulses the pending stretch is one pulse of this duration;
    // each further pulse passes it to the run stage and takes its place.
    addpulse(duration, currentlevel);
    addpulse(duration, currentlevel);
    const uint32_t rest = count - 2;
    addrepeated(duration, rest);
    pendinglevel_ ^= uint8_t(rest & 1);
    currentlevel ^= uint8_t(rest & 1);
}

void Tpulselist::addpilotandsync(uint32_t count, uint32_t pilot, uint32_t sync1, uint32_t sync2,
                                 uint8_t& currentlevel)
{
    addpulses(count, pilot, currentlevel);
    addpulse(sync1, currentlevel);
    addpulse(sync2, currentlevel);
}

void Tpulselist::applypolarity(int polarity, uint8_t& currentlevel)
{
    switch (polarity) {
    case 1: currentlevel ^= 1; break;
    case 2: currentlevel = 0; break;
    case 3: currentlevel = 1; break;
    default: break;
    }
}

// ---------------------------------------------------------------- chunks

Tpzxresult Tpulselist::writepulsechunk(Tpzxchunks& chunks)
{
    flushpending();
    if (words_.empty())
        return pzx_ok;
    if (words_.size() > maxpayload)
        return pzx_toomanysymbols;
    // The words become the chunk in place, the head put in front of them
    // (a recording's words can be hundreds of megabytes).
    std::string head("PULS");
    TByteWriter(head).u32le(words_.size());
    words_.insert(0, head);
    chunks.push_back(std::move(words_));
    words_ = std::string();
    return pzx_ok;
}

Tpzxresult Tpulselist::writepausechunk(Tpzxchunks& chunks, int64_t milliseconds, uint8_t level)
{
    if (const auto code = writepulsechunk(chunks); code != pzx_ok)
        return code;
    if (milliseconds <= 0)
        return pzx_ok;
    if (milliseconds > INT32_MAX)
        return pzx_badpause;  // no record holds a pause of 24 days and more
    uint64_t left = uint64_t(milliseconds) * tstatespermillisecond;
    while (left > 0) {
        const uint32_t part = uint32_t(std::min<uint64_t>(left, pzxmaxpausechunk));
        std::string payload;
        TByteWriter(payload).u32le(part | (level ? 0x80000000u : 0));
        addpzxchunk(chunks, "PAUS", payload);
        left -= part;
    }
    return pzx_ok;
}

Tpzxresult Tpulselist::writestopchunk(Tpzxchunks& chunks, uint16_t flag)
{
    if (const auto code = writepulsechunk(chunks); code != pzx_ok)
        return code;
    std::string payload;
    TByteWriter(payload).u16le(flag);
    addpzxchunk(chunks, "STOP", payload);
    return pzx_ok;
}

Tpzxresult Tpulselist::writebrowsechunk(Tpzxchunks& chunks, std::string_view text)
{
    if (const auto code = writepulsechunk(chunks); code != pzx_ok)
        return code;
    return addpzxchunk(chunks, "BRWS", text) ? pzx_ok : pzx_browsetoolarge;
}
