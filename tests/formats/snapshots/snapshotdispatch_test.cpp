// Every snapshot format through the load dispatch: a file of each, named by
// its extension, reaches its own reader; SNA is the one that is written.
#include "common/memorystream.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"
#include "snapshotfixtures.h"

#include <gtest/gtest.h>

using namespace snapshotfixtures;

TEST(SnapshotDispatch, EachExtensionReachesItsReader)
{
    const Tsnapshotregisters r = knownregisters();
    const std::string memory64 = std::string(16384, '\0') + known48k();
    struct Tcase {
        const char* name;
        std::string bytes;
        int type;
    };
    const Tcase cases[] = {
        {"a.z80", z80v1(r, 1, known48k(), true), 4},
        {"a.SNA", sna48k(r, 1, known48k()), 5},
        {"a.szx", szxheader(1) + szxregisters(r) + szxrampage(5, knownpage(5), true), 6},
        {"a.slt", z80v23header(r, 0, 54, 0, 0) + z80page(4, knownpage(2), true) + z80page(5, knownpage(0), true) +
                      z80page(8, knownpage(5), true) + slttable({{1, 1, "level"}}),
         43},
        {"a.ach", achfile(r, 1, memory64), 44},
        {"a.sit", sitfile(r, 1, memory64), 45},
        {"a.snp", snpfile(r, known48k()), 46},
        {"a.prg", prgfile(r, known48k()), 47},
        {"a.zx", zxfile(r, std::string(132, '\0') + known48k(), true, 0, 0), 48},
        {"a.sp", spfile(r, known48k(), 16384, 1, 0), 49},
        {"a.sem", semfile(r, known48k(), 1, 2, 3), 50},
        {"a.raw", rawfile(1, "code", 40000), 51},
        {"a.snx", snxfile(r, 1, known48k()), 52},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile f;
        TMemoryStream stream(c.bytes);
        EXPECT_EQ(f.loadfromstream(stream, c.name, 0, 0, nullptr, false, true, false, nullptr), c.type) << c.name;
        Tsnapshotregisters back;
        EXPECT_TRUE(f.getregisters(0, f.getblockcount() - 1, back)) << c.name;
        EXPECT_NE(readertable().find(c.type), nullptr) << c.name;
        EXPECT_EQ(writertable().find(c.type) != nullptr, c.type == 5) << c.name;
    }
}

namespace {

// A page of a snapshot that tells it from the same page of another snapshot.
std::string ownpage(int page, int seed)
{
    std::string data = knownpage(page);
    for (char& c : data)
        c = char(c ^ seed);
    return data;
}

Tsnapshotregisters ownregisters(int seed)
{
    Tsnapshotregisters r = knownregisters();
    r.pc = 0x8000 + seed, r.sp = 0xF000 - 2 * seed, r.bc = seed;
    return r;
}

std::string ownsna48k(int seed)
{
    return sna48k(ownregisters(seed), 1, ownpage(5, seed) + ownpage(2, seed) + ownpage(0, seed));
}

std::string ownsna128k(int seed, int port7ffd)
{
    const Tsnapshotregisters r = ownregisters(seed);
    const int paged = port7ffd & 7;
    std::string file = snaheader(r, r.sp, 2) + ownpage(5, seed) + ownpage(2, seed) + ownpage(paged, seed);
    file += le16(uint32_t(r.pc)) + char(port7ffd) + char(0);
    for (int bank = 0; bank < 8; ++bank)
        if (bank != 2 && bank != 5 && bank != paged)
            file += ownpage(bank, seed);
    return file;
}

// Version 3, hardware mode 4 (128K) or 0 (48K: pages 8, 4 and 5 at 4000h,
// 8000h and C000h).
std::string ownz80(int seed, bool is128k, int port7ffd)
{
    std::string file = z80v23header(ownregisters(seed), 3, 54, is128k ? 4 : 0, port7ffd);
    if (is128k) {
        for (int bank = 0; bank < 8; ++bank)
            file += z80page(bank + 3, ownpage(bank, seed), true);
    } else {
        file += z80page(8, ownpage(5, seed), true) + z80page(4, ownpage(2, seed), true) +
                z80page(5, ownpage(0, seed), true);
    }
    return file;
}

std::string ownszx128k(int seed, int port7ffd)
{
    std::string file = szxheader(2) + szxregisters(ownregisters(seed)) + szxspecregs(3, port7ffd, 0, 0);
    for (int bank = 0; bank < 8; ++bank)
        file += szxrampage(bank, ownpage(bank, seed), true);
    return file;
}

// The records from first on as rows of every field but the block number,
// their data whole.
std::vector<std::string> ownrecords(const TSpectrumFile& file, int first = 0)
{
    std::vector<std::string> rows;
    for (int i = first; i < file.getblockcount(); ++i)
        rows.push_back(std::to_string(file.getblocktype(i)) + "|" + file.getblockname(i) + "|" + file.getblockinfo(i) +
                       "|" + std::to_string(file.getblocklength(i)) + "|" +
                       std::to_string(file.getblockaddress(i, false)) + "|" + file.getblockdatastring(i));
    return rows;
}

int readinto(TSpectrumFile& file, const std::string& name, const std::string& bytes)
{
    TMemoryStream stream(bytes);
    return file.loadfromstream(stream, name, 0, 0, nullptr, false, true, false, nullptr);
}

struct Tsnapshotfile {
    std::string name, bytes;
};

}  // namespace

// Was: a snapshot read after another one into the same document took its
// RAM pages from the first record of each page number on: a 128K SNA renamed
// the earlier file's page 0 as its own paged bank, and a snapshot built its
// memory image from the earlier file's pages (a 48K one deleting them). Each
// file read into a document holds the same records as when read alone, and
// the earlier file's records stay as they were.
TEST(SnapshotDispatch, SnapshotsReadOneAfterAnotherKeepTheirOwnPages)
{
    const Tsnapshotfile sna128a{"a.sna", ownsna128k(0x11, 3)}, sna128b{"b.sna", ownsna128k(0x22, 0x14)},
        sna128same{"c.sna", ownsna128k(0x33, 3)}, sna48{"d.sna", ownsna48k(0x44)},
        z80128{"e.z80", ownz80(0x55, true, 6)}, z8048{"f.z80", ownz80(0x66, false, 0)},
        szx128{"g.szx", ownszx128k(0x77, 1)};
    const std::pair<Tsnapshotfile, Tsnapshotfile> cases[] = {
        {sna128a, sna128b}, {sna128a, sna128same}, {sna128a, sna48},  {sna128a, z80128}, {sna128a, z8048},
        {sna128a, szx128},  {z80128, sna128b},     {szx128, sna128b}, {szx128, sna48},   {sna48, sna128b},
        {z80128, z80128},   {szx128, szx128},
    };
    for (const auto& [first, second] : cases) {
        SCOPED_TRACE(first.name + " then " + second.name);
        TSpectrumFile alonefirst, alonesecond, both;
        ASSERT_GT(readinto(alonefirst, first.name, first.bytes), 0);
        ASSERT_GT(readinto(alonesecond, second.name, second.bytes), 0);
        ASSERT_GT(readinto(both, first.name, first.bytes), 0);
        ASSERT_GT(readinto(both, second.name, second.bytes), 0);
        EXPECT_EQ(ownrecords(both, alonefirst.getblockcount()), ownrecords(alonesecond));
        ASSERT_GE(both.getblockcount(), alonefirst.getblockcount());
        std::vector<std::string> earlier = ownrecords(both);
        earlier.resize(size_t(alonefirst.getblockcount()));
        EXPECT_EQ(earlier, ownrecords(alonefirst));

        // Saved as SNA, the document gives the file of the snapshot of the
        // current record (else the first) as that one saved alone.
        for (const bool current : {false, true}) {
            both.selection().setfocus(current ? both.getblockcount() - 1 : -1);
            const TSpectrumFile& alone = current ? alonesecond : alonefirst;
            TMemoryStream fromboth, fromalone;
            Twriterarguments bothargs(both, fromboth), aloneargs(alone, fromalone);
            const int code = savetostream(aloneargs, "alone.sna");
            EXPECT_EQ(savetostream(bothargs, "both.sna"), code) << current;
            EXPECT_TRUE(fromboth.bytes() == fromalone.bytes()) << current;
            if (code == 0) {
                EXPECT_TRUE(bothargs.skipped);
                EXPECT_FALSE(aloneargs.skipped);
            }
        }
    }
}

namespace {

// A TAP block: length, flag, bytes, parity.
std::string tapblock(int flag, const std::string& data)
{
    char parity = char(flag);
    for (char c : data)
        parity = char(parity ^ c);
    return le16(uint32_t(data.size() + 2)) + char(flag) + data + parity;
}

}  // namespace

// Was: a tape holding CODE 16384,49152 read before a 48K SNA gave an SNA
// with the snapshot's registers and the CODE file's memory. The SNA saved is
// the snapshot's file as it was read, and the tape's two blocks are named as
// not written.
TEST(SnapshotDispatch, AnSnaAfterATapeKeepsItsOwnMemory)
{
    const std::string tap = tapblock(0x00, std::string(1, '\x03') + "screen    " + le16(49152) + le16(16384) +
                                               le16(32768)) +
                            tapblock(0xFF, std::string(49152, '\xCC'));
    const std::string sna = ownsna48k(0x5A);
    TSpectrumFile file;
    ASSERT_GT(readinto(file, "code.tap", tap), 0);
    const int tapecount = file.getblockcount();
    ASSERT_GT(readinto(file, "snap.sna", sna), 0);
    TMemoryStream out;
    Twriterarguments arguments(file, out);
    ASSERT_EQ(savetostream(arguments, "out.sna"), 0) << arguments.message;
    EXPECT_TRUE(out.bytes() == sna);
    std::vector<int> tapeblocks;
    for (int i = 0; i < tapecount; ++i)
        if (file.getblocktype(i) == tapebyteheader || file.getblocktype(i) == standardblock)
            tapeblocks.push_back(i);
    EXPECT_EQ(tapeblocks.size(), 2u);
    EXPECT_EQ(arguments.skippedrecords, tapeblocks);
}
