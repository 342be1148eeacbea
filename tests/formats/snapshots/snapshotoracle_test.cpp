// Snapshots against an independent tool: a 48K and a 128K snapshot with known
// registers, border, paging and page contents are written as SNA by our
// writer, converted by snapconv (fuse-emulator-utils) to Z80 and SZX, and our
// readers must give the same registers and the same 16K pages (CRC-32 per
// page) from all three files; snapdump on our SNA prints the registers we set.
#include "common/crc32.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/snapshots/sltfile.h"
#include "formats/snapshots/snafile.h"
#include "formats/snapshots/szxfile.h"
#include "formats/snapshots/z80file.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"
#include "snapshotfixtures.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace snapshotfixtures;

namespace {

uint32_t crc(std::string_view bytes)
{
    return calculatecrc32(bytes.data(), int64_t(bytes.size()));
}

struct Tsnapshot {
    Tsnapshotregisters registers;
    int border = 0;
    int port7ffd = -1;  // -1: 48K
};

// The document a snapshot reader would leave, written by our SNA writer.
std::string writesna(const Tsnapshot& s)
{
    TSpectrumFile f;
    f.addinfoblock(hardwaretype, {std::string(s.port7ffd < 0 ? "Spectrum 48k" : "Spectrum 128k")}, false);
    f.addregisterblocks(s.registers, false);
    f.addinfoblock(borderinfo, {int64_t(s.border)}, false);
    if (s.port7ffd < 0) {
        f.addblock(standardblock, known48k(), 49152, -1, false);
    } else {
        f.addinfoblock(out7ffdinfo, {int64_t(s.port7ffd)}, false);
        for (int bank = 0; bank < 8; ++bank)
            f.addrampage(bank, knownpage(bank));
        f.make48kmemory(5, 2, s.port7ffd & 7, false);
    }
    TMemoryStream out;
    bool skipped;
    EXPECT_EQ(writesnafile(f, out, skipped, false), sna_ok);
    return out.bytes();
}

enum Tformat { of_sna, of_z80, of_szx, of_slt };

bool readback(Tformat format, const std::string& bytes, TSpectrumFile& file)
{
    TMemoryStream stream(bytes);
    switch (format) {
    case of_sna: return readsnafile(file, stream, "", false, int64_t(bytes.size())) == sna_ok;
    case of_z80: return readz80file(file, stream, "", false, false, int64_t(bytes.size())) == z80_ok;
    case of_slt: return readsltfile(file, stream, "", false, int64_t(bytes.size())) == slt_ok;
    default: return readszxfile(file, stream, "", nullptr, int64_t(bytes.size()));
    }
}

// CRC-32 of each 16K page the file holds: RAM page records by number, and
// for a 48K file the three pages of its memory image as 5, 2 and 0.
std::map<int, uint32_t> pagecrcs(const TSpectrumFile& file)
{
    std::map<int, uint32_t> crcs;
    for (int page = 0; page < 8; ++page) {
        const std::string data = pageof(file, page);
        if (!data.empty())
            crcs[page] = crc(data);
    }
    if (crcs.empty()) {
        std::string memory;
        int first, last;
        if (file.getmemory48k(0, file.getblockcount() - 1, memory, first, last)) {
            crcs[5] = crc(memory.substr(0, 16384));
            crcs[2] = crc(memory.substr(16384, 16384));
            crcs[0] = crc(memory.substr(32768, 16384));
        }
    }
    return crcs;
}

void expectsameregisters(const Tsnapshotregisters& back, const Tsnapshotregisters& r, const char* what)
{
    const std::pair<const char*, int32_t Tsnapshotregisters::*> fields[] = {
        {"A", &Tsnapshotregisters::a},     {"F", &Tsnapshotregisters::f},     {"A'", &Tsnapshotregisters::a_},
        {"F'", &Tsnapshotregisters::f_},   {"BC", &Tsnapshotregisters::bc},   {"DE", &Tsnapshotregisters::de},
        {"HL", &Tsnapshotregisters::hl},   {"BC'", &Tsnapshotregisters::bc_}, {"DE'", &Tsnapshotregisters::de_},
        {"HL'", &Tsnapshotregisters::hl_}, {"IX", &Tsnapshotregisters::ix},   {"IY", &Tsnapshotregisters::iy},
        {"SP", &Tsnapshotregisters::sp},   {"PC", &Tsnapshotregisters::pc},   {"I", &Tsnapshotregisters::i},
        {"R", &Tsnapshotregisters::r},     {"IM", &Tsnapshotregisters::im},   {"IFF1", &Tsnapshotregisters::iff1},
        {"IFF2", &Tsnapshotregisters::iff2},
    };
    for (const auto& [name, field] : fields)
        EXPECT_EQ(back.*field, r.*field) << what << " " << name;
}

Tsnapshot snapshot48k()
{
    Tsnapshot s;
    s.registers = knownregisters();
    s.registers.im = 2;
    s.registers.iff1 = s.registers.iff2 = 0;
    s.border = 6;
    return s;
}

Tsnapshot snapshot128k()
{
    Tsnapshot s;
    s.registers = knownregisters();
    s.registers.r = 0xD5;  // bit 7 set
    s.border = 2;
    s.port7ffd = 0x13;  // bank 3 at C000h, ROM 1
    return s;
}

// The pages as they must come back: the known contents, and for 48K PC in
// the two bytes below the stack pointer, where the SNA file keeps it.
std::map<int, uint32_t> expectedcrcs(const Tsnapshot& s)
{
    std::map<int, uint32_t> crcs;
    if (s.port7ffd >= 0) {
        for (int bank = 0; bank < 8; ++bank)
            crcs[bank] = crc(knownpage(bank));
        return crcs;
    }
    std::string memory = known48k();
    put16(memory, size_t(s.registers.sp - 2 - 16384), uint32_t(s.registers.pc));
    crcs[5] = crc(memory.substr(0, 16384));
    crcs[2] = crc(memory.substr(16384, 16384));
    crcs[0] = crc(memory.substr(32768, 16384));
    return crcs;
}

// The whole memory a document holds: the eight RAM pages of a 128K
// snapshot in page order, or the 48K image from 4000h (an SZX file keeps
// that as pages 5, 2 and 0).
std::string memoryof(const TSpectrumFile& file)
{
    std::string memory;
    for (int page = 0; page < 8; ++page) {
        const std::string data = pageof(file, page);
        if (data.empty()) {
            memory.clear();
            break;
        }
        memory += data;
    }
    if (!memory.empty())
        return memory;
    int first, last;
    if (file.getmemory48k(0, file.getblockcount() - 1, memory, first, last))
        return memory;
    return pageof(file, 5) + pageof(file, 2) + pageof(file, 0);
}

// Where two memories first differ, for the failure's text.
std::string firstdifference(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "offset " + inttohex(i, 5) + ": " + inttohex(uint8_t(a[i]), 2) + " became " +
                   inttohex(uint8_t(b[i]), 2);
    return "none";
}

int loadnamed(TSpectrumFile& file, const std::string& bytes, const std::string& name)
{
    TMemoryStream in(bytes);
    return file.loadfromstream(in, name, int32_t(bytes.size()), 0, nullptr, false, true, false, nullptr);
}

}  // namespace

TEST(SnapshotOracle, SnapconvCopiesGiveOurRegistersAndPages)
{
    if (!toolavailable("snapconv"))
        GTEST_SKIP() << "snapconv (fuse-emulator-utils) is not installed";
    TTempFolder folder;
    // Pages compressed (the tool's default) and stored (-n).
    for (const auto& [s, option] : {std::pair{snapshot48k(), "-c"}, std::pair{snapshot48k(), "-n"},
                                    std::pair{snapshot128k(), "-c"}, std::pair{snapshot128k(), "-n"}}) {
        const std::string what = std::string(s.port7ffd < 0 ? "48K " : "128K ") + option;
        ASSERT_TRUE(writewholefile(folder.file("ours.sna"), writesna(s)));
        for (const char* target : {"copy.z80", "copy.szx"})
            ASSERT_EQ(runtool({"snapconv", option, "ours.sna", target}, folder.path()), 0) << what << " " << target;
        const std::pair<Tformat, const char*> files[] = {
            {of_sna, "ours.sna"}, {of_z80, "copy.z80"}, {of_szx, "copy.szx"}};
        for (const auto& [format, name] : files) {
            std::string bytes;
            ASSERT_TRUE(readwholefile(folder.file(name), bytes)) << name;
            TSpectrumFile file;
            ASSERT_TRUE(readback(format, bytes, file)) << what << " " << name;
            Tsnapshotregisters back;
            ASSERT_TRUE(file.getregisters(0, file.getblockcount() - 1, back)) << what << " " << name;
            expectsameregisters(back, s.registers, name);
            int border = -1;
            EXPECT_TRUE(file.getbordercolour(border)) << name;
            EXPECT_EQ(border, s.border) << what << " " << name;
            if (s.port7ffd >= 0) {  // Z80 and SZX give a 48K machine a port value of 0
                EXPECT_EQ(back.port7ffd, s.port7ffd) << what << " " << name;
                EXPECT_EQ(infoof(file, commonrambankinfo), "0000h:ROM;  4000h:RAM 5;  8000h:RAM 2;  C000h:RAM 3")
                    << name;
            }
            EXPECT_EQ(pagecrcs(file), expectedcrcs(s)) << what << " " << name;
        }
    }
}

// Files snapconv writes: an SNA whose interrupt byte holds bit 2 alone, the
// way every SNA writer of the field sets it (was: IFF1 read from bit 0, so
// interrupts showed disabled), and an SLT without levels, which is the bare
// Z80 snapshot (was: refused for want of the level table).
TEST(SnapshotOracle, SnapconvSnaAndSltFilesGiveOurRegistersAndPages)
{
    if (!toolavailable("snapconv"))
        GTEST_SKIP() << "snapconv (fuse-emulator-utils) is not installed";
    TTempFolder folder;
    Tsnapshot enabled48k = snapshot48k();
    enabled48k.registers.iff1 = enabled48k.registers.iff2 = 1;
    for (const Tsnapshot& s : {snapshot48k(), enabled48k, snapshot128k()}) {
        const std::string what = std::string(s.port7ffd < 0 ? "48K" : "128K") + " IFF " +
                                 std::to_string(s.registers.iff1);
        ASSERT_TRUE(writewholefile(folder.file("ours.sna"), writesna(s)));
        for (const char* target : {"copy.sna", "copy.slt"})
            ASSERT_EQ(runtool({"snapconv", "ours.sna", target}, folder.path()), 0) << what << " " << target;
        std::string sna, slt;
        ASSERT_TRUE(readwholefile(folder.file("copy.sna"), sna));
        ASSERT_TRUE(readwholefile(folder.file("copy.slt"), slt));
        ASSERT_GT(sna.size(), snainterruptoffset);
        EXPECT_EQ(uint8_t(sna[snainterruptoffset]), s.registers.iff2 ? 0x04 : 0x00) << what;
        EXPECT_EQ(slt.find(std::string("\0\0\0SLT", 6)), std::string::npos) << what;  // no level table
        for (const auto& [format, bytes] : {std::pair{of_sna, sna}, std::pair{of_slt, slt}}) {
            TSpectrumFile file;
            ASSERT_TRUE(readback(format, bytes, file)) << what << " " << format;
            Tsnapshotregisters back;
            ASSERT_TRUE(file.getregisters(0, file.getblockcount() - 1, back)) << what << " " << format;
            expectsameregisters(back, s.registers, what.c_str());
            EXPECT_EQ(pagecrcs(file), expectedcrcs(s)) << what << " " << format;
        }
    }
}

TEST(SnapshotOracle, SnapdumpPrintsTheRegistersWeSet)
{
    if (!toolavailable("snapdump"))
        GTEST_SKIP() << "snapdump (fuse-emulator-utils) is not installed";
    TTempFolder folder;
    for (const Tsnapshot& s : {snapshot48k(), snapshot128k()}) {
        ASSERT_TRUE(writewholefile(folder.file("ours.sna"), writesna(s)));
        std::string dump;
        ASSERT_EQ(runtool({"snapdump", "ours.sna"}, folder.path(), &dump), 0);
        const Tsnapshotregisters& r = s.registers;
        auto hex = [](int32_t value, int digits) { return "0x" + inttohex(uint64_t(value), digits); };
        const std::pair<std::string, std::string> lines[] = {
            {"PC:  ", hex(r.pc, 4)},
            {"SP:  ", hex(r.sp, 4)},
            {"AF:  ", hex((r.a << 8) | r.f, 4)},
            {"AF': ", hex((r.a_ << 8) | r.f_, 4)},
            {"BC:  ", hex(r.bc, 4)},
            {"BC': ", hex(r.bc_, 4)},
            {"DE:  ", hex(r.de, 4)},
            {"DE': ", hex(r.de_, 4)},
            {"HL:  ", hex(r.hl, 4)},
            {"HL': ", hex(r.hl_, 4)},
            {"IX:  ", hex(r.ix, 4)},
            {"IY:  ", hex(r.iy, 4)},
            {"I:   ", hex(r.i, 2)},
            {"R:   ", hex(r.r, 2)},
            {"IFF1:   ", std::to_string(r.iff1)},
            {"IFF2:   ", std::to_string(r.iff2)},
            {"IM:     ", std::to_string(r.im)},
        };
        for (const auto& [label, value] : lines)
            EXPECT_NE(dump.find("\n" + label + value + "\n"), std::string::npos) << label << value << "\n" << dump;
        if (s.port7ffd >= 0) {
            EXPECT_NE(dump.find("128 mem: 0x13"), std::string::npos) << dump;
        }
    }
}

// A snapshot read from any format and written by each of our writers that
// holds one reads back with every memory byte, the registers and the border
// as they were read: one generated snapshot, 48K and 128K, converted by
// snapconv to Z80, SZX, SNA and SLT (as it writes one, without levels).
// A 48K SNA keeps PC in the two bytes below SP; they hold PC already in
// these files, which all come from our SNA. (Was: the 128K Z80 and SZX
// copies, which name a Pentagon, refused as SNA with "Internal error!".)
TEST(SnapshotOracle, SnapconvFilesReadAndWrittenKeepEveryMemoryByte)
{
    if (!toolavailable("snapconv"))
        GTEST_SKIP() << "snapconv (fuse-emulator-utils) is not installed";
    TTempFolder folder;
    for (const Tsnapshot& s : {snapshot48k(), snapshot128k()}) {
        const std::string machine = s.port7ffd < 0 ? "48K " : "128K ";
        ASSERT_TRUE(writewholefile(folder.file("ours.sna"), writesna(s)));
        for (const char* source : {"copy.z80", "copy.szx", "copy.sna", "copy.slt"}) {
            const std::string what = machine + source;
            ASSERT_EQ(runtool({"snapconv", "ours.sna", source}, folder.path()), 0) << what;
            std::string bytes;
            ASSERT_TRUE(readwholefile(folder.file(source), bytes)) << what;
            TSpectrumFile read;
            ASSERT_GT(loadnamed(read, bytes, source), 0) << what;
            const std::string memory = memoryof(read);
            ASSERT_EQ(memory.size(), s.port7ffd < 0 ? 49152u : 131072u) << what;
            Tsnapshotregisters registers;
            ASSERT_TRUE(read.getregisters(0, read.getblockcount() - 1, registers)) << what;
            expectsameregisters(registers, s.registers, what.c_str());
            for (const char* target : {"back.sna", "back.vrm"}) {
                SCOPED_TRACE(what + " as " + target);
                TMemoryStream out;
                Twriterarguments arguments(read, out);
                ASSERT_EQ(savetostream(arguments, target), save_ok) << arguments.message;
                TSpectrumFile back;
                ASSERT_GT(loadnamed(back, out.bytes(), target), 0);
                const std::string kept = memoryof(back);
                EXPECT_TRUE(kept == memory) << firstdifference(memory, kept);
                Tsnapshotregisters again;
                ASSERT_TRUE(back.getregisters(0, back.getblockcount() - 1, again));
                expectsameregisters(again, registers, target);
                if (s.port7ffd >= 0) {
                    EXPECT_EQ(again.port7ffd, s.port7ffd);
                }
                int border = -1;
                EXPECT_TRUE(back.getbordercolour(border));
                EXPECT_EQ(border, s.border);
            }
        }
    }
}
