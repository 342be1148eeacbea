// The pulse list of the PZX writer (PZX 1.0): it takes single pulses with the
// signal level each is played at, merges neighbours of the same level into one
// pulse, gathers equal durations into runs and encodes the runs as the 16-bit
// words of a PULS chunk. Every other chunk is written through it as well, so
// that the pulses collected before a chunk are always written first and each
// PULS chunk starts at low level, as the format plays it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum Tpzxresult : int;

// The chunks of a PZX file being written, each whole: tag, size, payload.
using Tpzxchunks = std::vector<std::string>;

// Appends one chunk; false (nothing appended) when the payload does not fit
// the 32-bit size the format gives it.
bool addpzxchunk(Tpzxchunks& chunks, std::string_view tag, std::string_view payload);

class Tpulselist {
public:
    // The longest duration one run, one pending pulse and one PULS word pair hold.
    static constexpr uint32_t maxduration = 0x7FFFFFFF;
    // The most repeats one count word holds.
    static constexpr uint32_t maxrepeats = 0x7FFF;

    // One pulse at currentlevel, then the level toggles. A pulse of 0 only
    // toggles the level.
    void addpulse(uint32_t duration, uint8_t& currentlevel);
    void addpulses(uint32_t count, uint32_t duration, uint8_t& currentlevel);
    void addpilotandsync(uint32_t count, uint32_t pilot, uint32_t sync1, uint32_t sync2,
                         uint8_t& currentlevel);
    // Sets the level a TZX generalized-data symbol starts at: 0 keeps it
    // (the edge between pulses), 1 toggles it, 2 makes it low, 3 high.
    void applypolarity(int polarity, uint8_t& currentlevel);
    // A stretch of signal at a level, without any toggle: added to the
    // stretch before it when that has the same level.
    void addlevelpulse(uint64_t duration, uint8_t level);

    // Writes the collected pulses as one PULS chunk (none when there are none).
    Tpzxresult writepulsechunk(Tpzxchunks& chunks);
    // Makes room for that many more bytes of words (a long recording), so
    // that they are not copied as they grow.
    void reserve(size_t bytes) { words_.reserve(chunkheadsize + words_.size() + bytes); }
    // Each writes the collected pulses first. A pause longer than one PAUS
    // chunk holds goes into as many chunks as it needs; 0 ms or less writes
    // nothing.
    Tpzxresult writepausechunk(Tpzxchunks& chunks, int64_t milliseconds, uint8_t level);
    Tpzxresult writestopchunk(Tpzxchunks& chunks, uint16_t flag);
    Tpzxresult writebrowsechunk(Tpzxchunks& chunks, std::string_view text);

    // The words collected and not yet written (for the tests).
    const std::string& words() const { return words_; }
    // How many stretches of signal were added so far.
    uint64_t added() const { return added_; }
    void flushpending();

private:
    void addduration(uint32_t duration);
    void addrepeated(uint32_t duration, uint64_t count);
    void emitrun(uint32_t count, uint32_t duration);

    // The head of a chunk, put in front of the words when they are written.
    static constexpr size_t chunkheadsize = 8;
    std::string words_;
    uint32_t runduration_ = 0;
    uint32_t runcount_ = 0;
    uint32_t pendingduration_ = 0;
    uint8_t pendinglevel_ = 0;
    uint64_t added_ = 0;
};

// The T-states one PAUS chunk holds at most: whole milliseconds only, so that
// a pause split over several chunks reads back as the same milliseconds.
constexpr uint32_t pzxmaxpausechunk = (Tpulselist::maxduration / 3500) * 3500;
