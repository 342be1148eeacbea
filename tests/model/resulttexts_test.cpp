// Every table of result texts of the readers and writers: each code a module
// can answer has its text, so that no failure reaches the user as a bare
// number. A code that needs none (the user declined a question and knows)
// and a number that is no code are named with their table.
#include "formats/basic/basictokeniser.h"
#include "formats/basic/basicvariables.h"
#include "formats/basic/bastextfile.h"
#include "formats/basic/loadergenerators.h"
#include "formats/meta/metafile.h"
#include "formats/pictures/chxformat.h"
#include "formats/pictures/fnmformat.h"
#include "formats/pictures/fnpformat.h"
#include "formats/pictures/imagedecoders.h"
#include "formats/pictures/pictureformat.h"
#include "formats/pictures/scrformat.h"
#include "formats/pictures/sevformat.h"
#include "formats/pictures/tileformats.h"
#include "formats/pictures/ulapalette.h"
#include "formats/snapshots/prgfile.h"
#include "formats/snapshots/semfile.h"
#include "formats/snapshots/sltfile.h"
#include "formats/snapshots/snafile.h"
#include "formats/snapshots/snapshotlayout.h"
#include "formats/snapshots/snxfile.h"
#include "formats/snapshots/spfile.h"
#include "formats/snapshots/z80file.h"
#include "formats/snapshots/zxfile.h"
#include "formats/tape/cswfile.h"
#include "formats/tape/mdrfile.h"
#include "formats/tape/pzxfile.h"
#include "formats/tape/tapfile.h"
#include "formats/tape/tzxfile.h"
#include "formats/tape/warajevofile.h"
#include "model/blockclipboardformat.h"
#include "model/disks/commondisk.h"
#include "model/savedispatch.h"

#include <gtest/gtest.h>

#include <set>
#include <span>

namespace {

struct Ttable {
    const char* name;
    std::span<const std::string_view> texts;  // code n shows texts[n]
    std::set<int> without;                    // codes with no text, and why below
};

}  // namespace

TEST(ResultTexts, EveryCodeOfEveryTableHasItsText)
{
    const Ttable tables[] = {
        {"tap", tapresultmessages, {}},
        {"tzx", std::span(tzxresultmessages, tzxresultcount), {}},
        {"pzx", pzxresultmessages, {pzx_cancelled}},  // the user declined
        {"csw", cswresultmessages, {csw_declined, csw_unused, csw_stopped}},  // the user stopped it: nothing said
        {"mdr", mdrresultmessages, {}},
        {"warajevo", warajevoresultmessages, {}},
        {"meta", metaresultmessages, {}},
        {"clipboard", clipboardblockmessages, {}},
        {"sna", snaresultmessages, {}},
        {"z80", z80resultmessages, {}},
        {"slt", sltresultmessages, {}},
        {"sem", semresultmessages, {}},
        {"sp", spresultmessages, {}},
        {"snx", snxresultmessages, {}},
        {"prg", prgresultmessages, {}},
        {"zx", zxresultmessages, {}},
        {"plain snapshots", plainsnapshotmessages, {}},
        {"screens", scrresultmessages, {}},
        {"fnp", fnpresultmessages, {}},
        {"fnm", fnmresultmessages, {}},
        {"sev", sevresultmessages, {}},
        {"chx", chxresultmessages, {}},
        {"tiles", ctileresultmessages, {}},
        {"pictures", pictureresultmessages, {2}},  // 2 is no code of the module
        {"picture decoders", decoderesultmessages, {}},
        {"ulaplus loader", ulaplusloadermessages, {}},
        {"basic text", basresultmessages, {}},
        {"tokeniser", tokeniseresultmessages, {}},
        {"beta basic", betabasicresultmessages, {}},
        {"basic variables", variablesresultmessages, {}},
        {"save dispatch", saveresultmessages, {}},
    };
    for (const Ttable& t : tables) {
        ASSERT_GE(t.texts.size(), 2u) << t.name;
        EXPECT_TRUE(t.texts[0].empty()) << t.name << ": success has no text";
        for (size_t code = 1; code < t.texts.size(); ++code)
            EXPECT_EQ(t.texts[code].empty(), t.without.count(int(code)) == 1) << t.name << " code " << code;
    }
    // The disk images' texts start at their first failure (1 is the
    // user's own no, which needs none).
    for (size_t i = 0; i < diskimagemessages.size(); ++i)
        EXPECT_TRUE(diskimagemessages[i] != nullptr && *diskimagemessages[i] != 0)
            << "disk images code " << i + dr_internalerror;
}
