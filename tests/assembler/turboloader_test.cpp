// The turbo loading routine that the turbo loader generators put on tape: its
// source in resources/ assembles to the bytes kept beside it (and built into
// the program), the same with pasmo; the tape timing it measures by is the
// timing the generators write; and, run in the z80ex Z80 emulator against the
// pulses of the TZX blocks a generator writes, it loads them.
#include "asmhost.h"

#include "common/memorystream.h"
#include "formats/basic/loadergenerators.h"
#include "formats/tape/tzxfile.h"
#include "model/spectrumfile.h"
#include "support/tzxroundtrip.h"

#include <gtest/gtest.h>

#if TAMSEL_HAVE_Z80EX
#include <z80ex/z80ex.h>
#endif

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string sourcefile = std::string(TAMSEL_SOURCE_DIR) + "/resources/turboloader.asm";
const std::string bytesfile = std::string(TAMSEL_SOURCE_DIR) + "/resources/turboloader.bin";

struct Tassembled {
    bool ok = false;
    std::string bytes;
    std::map<std::string, int32_t> labels;
    std::vector<std::string> messages;
};

Tassembled assembleturboloader()
{
    Tassembled result;
    std::string source;
    if (!readwholefile(sourcefile, source))
        return result;
    TRecordedMessages recorded;
    Ttesthost host;
    host.settext(source);
    result.ok = host.assemble();
    result.bytes = host.allbytes();
    result.messages = host.messages;
    for (const char* name : {"TURBO_PILOT", "TURBO_SYNC1", "TURBO_SYNC2", "TURBO_ZERO", "TURBO_ONE", "TURBO_PILOTLEN",
                             "TURBO_LASTBITS", "tlentry", "tlldbytes", "PILOT_B0", "PILOT_LEAST", "SYNC_B0",
                             "SYNC_LIMIT", "BIT_B0", "BIT_LIMIT"})
        result.labels[name] = host.label(name);
    return result;
}

const Tassembled& turboloader()
{
    static const Tassembled assembled = assembleturboloader();
    return assembled;
}

TEST(TurboLoader, SourceAssemblesToTheBytesKeptBesideIt)
{
    const Tassembled& first = turboloader();
    ASSERT_TRUE(first.ok) << (first.messages.empty() ? "" : first.messages[0]);
    EXPECT_TRUE(first.messages.empty()) << first.messages[0];
    EXPECT_EQ(first.labels.at("tlentry"), turboloaderaddress);
    // A second run gives the same bytes: nothing in the source depends on a run.
    const Tassembled second = assembleturboloader();
    EXPECT_EQ(second.bytes, first.bytes);

    std::string kept;
    ASSERT_TRUE(readwholefile(bytesfile, kept));
    if (kept != first.bytes) {
        // What the source gives now, for copying over resources/turboloader.bin.
        writewholefile(std::string(TAMSEL_BINARY_DIR) + "/turboloader.bin.new", first.bytes);
    }
    EXPECT_EQ(kept, first.bytes) << "resources/turboloader.bin differs from the source; the assembled bytes are in "
                                 << TAMSEL_BINARY_DIR << "/turboloader.bin.new";
    // The program carries the kept bytes.
    EXPECT_EQ(loadresourcetext(lr_turboloader), kept);
}

TEST(TurboLoader, PasmoAssemblesTheSameBytes)
{
    if (!toolavailable("pasmo"))
        GTEST_SKIP() << "pasmo is not installed";
    TTempFolder folder;
    std::string error;
    ASSERT_EQ(runtool({"pasmo", sourcefile, folder.file("turboloader.bin")}, {}, nullptr, &error), 0) << error;
    std::string theirs;
    ASSERT_TRUE(readwholefile(folder.file("turboloader.bin"), theirs));
    EXPECT_EQ(theirs, turboloader().bytes);
}

// The pulses of a TZX turbo speed data block (ID 11h) of that timing.
struct Tturbopulses {
    std::vector<int64_t> lengths;

    Tturbopulses(const Tturbotiming& t, uint8_t flag, const std::string& data)
    {
        lengths.assign(size_t(t.pilotpulses), t.pilot);
        lengths.push_back(t.sync1);
        lengths.push_back(t.sync2);
        std::string bytes(1, char(flag));
        bytes += data;
        uint8_t parity = flag;
        for (char c : data)
            parity ^= uint8_t(c);
        bytes += char(parity);
        for (size_t n = 0; n < bytes.size(); ++n) {
            const int bits = n + 1 == bytes.size() ? t.lastbits : 8;
            for (int bit = 0; bit < bits; ++bit) {
                const int64_t length = (uint8_t(bytes[n]) & (0x80 >> bit)) ? t.one : t.zero;
                lengths.push_back(length);
                lengths.push_back(length);
            }
        }
    }
};

// The values of the turbo records of a document read back from TZX: the
// records before each, with the timing the record holds.
struct Tturboblock {
    uint8_t flag;
    std::string data;
    Tturbotiming timing;
};

std::vector<Tturboblock> turboblocks(const TSpectrumFile& file)
{
    std::vector<Tturboblock> blocks;
    for (int i = 1; i < file.getblockcount(); ++i) {
        int type;
        std::string params;
        if (!file.getblockparams(i, type, params) || type != tzxturbodata)
            continue;
        auto value = [&](int n) { return texttointeger(getfield(params, n, templatevalueseparator), -1); };
        Tturboblock block;
        block.timing = {value(1), value(2), value(3), value(4), value(5), value(6), value(7)};
        const int datatype = file.getblocktype(i - 1);
        block.flag = datatype == standardblock ? 0xFF : 0x00;
        block.data = file.getblockdatastring(i - 1);
        blocks.push_back(block);
    }
    return blocks;
}

std::vector<Tturboblock> generatedturboblocks()
{
    TSpectrumFile generated;
    EXPECT_TRUE(addturboloader(generated, 2, "loader", "game"));
    TSpectrumFile back;
    tzxroundtrip(generated, back);
    return turboblocks(back);
}

TEST(TurboLoader, TimingReadBackFromTheGeneratedTzxIsTheTimingTheLoaderMeasuresBy)
{
    const Tassembled& loader = turboloader();
    ASSERT_TRUE(loader.ok);
    const std::vector<Tturboblock> blocks = generatedturboblocks();
    // The one-byte block with its header and the placeholder program with its header.
    ASSERT_EQ(blocks.size(), 4u);
    for (const Tturboblock& block : blocks) {
        EXPECT_EQ(block.timing.pilot, loader.labels.at("TURBO_PILOT"));
        EXPECT_EQ(block.timing.sync1, loader.labels.at("TURBO_SYNC1"));
        EXPECT_EQ(block.timing.sync2, loader.labels.at("TURBO_SYNC2"));
        EXPECT_EQ(block.timing.zero, loader.labels.at("TURBO_ZERO"));
        EXPECT_EQ(block.timing.one, loader.labels.at("TURBO_ONE"));
        EXPECT_EQ(block.timing.pilotpulses, loader.labels.at("TURBO_PILOTLEN"));
        EXPECT_EQ(block.timing.lastbits, loader.labels.at("TURBO_LASTBITS"));
    }
    // Every limit lies inside the count's byte, and B cannot run out before it.
    for (const char* limit : {"PILOT_B0", "SYNC_B0", "BIT_B0"})
        EXPECT_GT(loader.labels.at(limit), 0) << limit;
    EXPECT_LT(loader.labels.at("PILOT_B0") + loader.labels.at("PILOT_LEAST"), 256);
    EXPECT_LT(loader.labels.at("SYNC_B0") + loader.labels.at("SYNC_LIMIT"), 256);
    EXPECT_LT(loader.labels.at("BIT_B0") + loader.labels.at("BIT_LIMIT"), 256);
}

#if TAMSEL_HAVE_Z80EX

// A 48K machine without ROM running the loader's block routine, with a tape
// of pulses on the EAR bit and SPACE pressed once the tape has ended.
class Tz80machine {
public:
    std::vector<uint8_t> memory = std::vector<uint8_t>(65536, 0);
    std::vector<int64_t> edges;  // T-states at which the EAR level flips
    int64_t now = 0;
    int64_t tapeend = 0;

    Tz80machine()
    {
        cpu_ = z80ex_create(&readmemory, this, &writememory, this, &readport, this, &writeport, this, &readint,
                            this);
    }
    ~Tz80machine() { z80ex_destroy(cpu_); }

    void settape(const std::vector<int64_t>& pulses, int64_t silence)
    {
        edges.clear();
        int64_t t = now + silence;
        for (int64_t length : pulses) {
            edges.push_back(t);
            t += length;
        }
        edges.push_back(t);  // the end of the last pulse
        tapeend = t + silence;
    }

    // Calls the routine; answers the address it ended at: the return address
    // 0001h after a return (carry in *carry), 0008h after RST 08h.
    int call(int32_t routine, int32_t ix, int32_t de, uint8_t a, bool& carry)
    {
        const uint16_t sp = 0xFF00;
        memory[sp] = 0x01;
        memory[sp + 1] = 0x00;
        z80ex_set_reg(cpu_, regSP, sp);
        z80ex_set_reg(cpu_, regPC, uint16_t(routine));
        z80ex_set_reg(cpu_, regIX, uint16_t(ix));
        z80ex_set_reg(cpu_, regDE, uint16_t(de));
        z80ex_set_reg(cpu_, regAF, uint16_t(a << 8));
        const int64_t limit = tapeend + 2000000;
        while (now < limit) {
            const uint16_t pc = z80ex_get_reg(cpu_, regPC);
            if (pc < 0x4000) {
                carry = (z80ex_get_reg(cpu_, regAF) & 1) != 0;
                return pc;
            }
            stepstart_ = now;
            now += z80ex_step(cpu_);
        }
        return -1;
    }

private:
    Z80EX_CONTEXT* cpu_ = nullptr;
    int64_t stepstart_ = 0;

    int earlevel(int64_t t) const
    {
        // Levels flip at each edge; low before the first.
        const auto passed = std::upper_bound(edges.begin(), edges.end(), t) - edges.begin();
        return int(passed & 1);
    }

    static Z80EX_BYTE readmemory(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* self)
    {
        return static_cast<Tz80machine*>(self)->memory[address];
    }
    static void writememory(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* self)
    {
        if (address >= 0x4000)
            static_cast<Tz80machine*>(self)->memory[address] = value;
    }
    static Z80EX_BYTE readport(Z80EX_CONTEXT* cpu, Z80EX_WORD port, void* self)
    {
        auto* m = static_cast<Tz80machine*>(self);
        if ((port & 1) != 0)
            return 0xFF;
        const int64_t t = m->stepstart_ + z80ex_op_tstate(cpu);
        const bool space = t > m->tapeend;
        return uint8_t(0xBF | (m->earlevel(t) << 6)) & uint8_t(space ? 0xFE : 0xFF);
    }
    static void writeport(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
    static Z80EX_BYTE readint(Z80EX_CONTEXT*, void*) { return 0xFF; }
};

class TurboLoaderRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Tassembled& loader = turboloader();
        ASSERT_TRUE(loader.ok);
        std::copy(loader.bytes.begin(), loader.bytes.end(), machine.memory.begin() + turboloaderaddress);
        routine = loader.labels.at("tlldbytes");
    }
    Tz80machine machine;
    int32_t routine = 0;
    static constexpr int32_t target = 0x8000;
};

TEST_F(TurboLoaderRun, LoadsEveryTurboBlockTheGeneratorWrites)
{
    const std::vector<Tturboblock> blocks = generatedturboblocks();
    ASSERT_EQ(blocks.size(), 4u);
    for (const Tturboblock& block : blocks) {
        SCOPED_TRACE("block of " + std::to_string(block.data.size()) + " bytes, flag " + std::to_string(block.flag));
        machine.settape(Tturbopulses(block.timing, block.flag, block.data).lengths, 20000);
        std::fill(machine.memory.begin() + target, machine.memory.begin() + target + 0x4000, 0x55);
        bool carry = false;
        EXPECT_EQ(machine.call(routine, target, int32_t(block.data.size()), block.flag, carry), 0x0001);
        EXPECT_TRUE(carry);
        const std::string loaded(machine.memory.begin() + target,
                                 machine.memory.begin() + target + int64_t(block.data.size()));
        EXPECT_EQ(loaded, block.data);
    }
}

TEST_F(TurboLoaderRun, LoadsEveryByteValueAtBothEndsOfTheTiming)
{
    std::string data;
    for (int n = 0; n < 256; ++n)
        data += char(n);
    // Pulses a tenth shorter and a tenth longer than written still load.
    for (const double scale : {0.9, 1.0, 1.1}) {
        SCOPED_TRACE(scale);
        Tturbotiming t = turboloadertiming;
        for (int32_t* value : {&t.pilot, &t.sync1, &t.sync2, &t.zero, &t.one})
            *value = int32_t(*value * scale);
        machine.settape(Tturbopulses(t, 0xFF, data).lengths, 20000);
        bool carry = false;
        EXPECT_EQ(machine.call(routine, target, int32_t(data.size()), 0xFF, carry), 0x0001);
        EXPECT_TRUE(carry);
        EXPECT_EQ(std::string(machine.memory.begin() + target, machine.memory.begin() + target + 256), data);
    }
}

TEST_F(TurboLoaderRun, RefusesAWrongFlagAndAWrongParity)
{
    const std::string data = "turbo";
    struct Tcase {
        const char* what;
        uint8_t wantedflag;
        bool breakparity;
    } cases[] = {
        {"a data block where a header is wanted", 0x00, false},
        {"a block whose parity byte does not fit", 0xFF, true},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        Tturbopulses pulses(turboloadertiming, 0xFF, data);
        if (c.breakparity) {
            // The first bit of the parity byte (the last 16 pulses) turned over.
            const size_t first = pulses.lengths.size() - 16;
            const int64_t other = pulses.lengths[first] == turboloadertiming.one ? turboloadertiming.zero
                                                                                 : turboloadertiming.one;
            pulses.lengths[first] = pulses.lengths[first + 1] = other;
        }
        machine.settape(pulses.lengths, 20000);
        bool carry = true;
        EXPECT_EQ(machine.call(routine, target, int32_t(data.size()), c.wantedflag, carry), 0x0001);
        EXPECT_FALSE(carry);
    }
}

TEST_F(TurboLoaderRun, StandardSpeedBlocksAreNotTaken)
{
    // The ROM's pilot and sync pass for turbo ones, but its 1 bits are too
    // long: the block fails at its flag byte.
    const Tturbotiming rom{2168, 667, 735, 855, 1710, 8063, 8};
    machine.settape(Tturbopulses(rom, 0xFF, "standard").lengths, 20000);
    bool carry = true;
    EXPECT_EQ(machine.call(routine, target, 8, 0xFF, carry), 0x0001);
    EXPECT_FALSE(carry);
}

TEST_F(TurboLoaderRun, SilenceIsSearchedUntilSpaceGivesBreak)
{
    machine.settape({}, 100000);
    bool carry = true;
    EXPECT_EQ(machine.call(routine, target, 8, 0xFF, carry), 0x0008);
}

#endif  // TAMSEL_HAVE_Z80EX

}  // namespace
