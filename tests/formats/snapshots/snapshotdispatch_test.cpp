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
