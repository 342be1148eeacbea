// The save dispatch: the writer by the target's extension, the formats
// without a writer answering unsupported, and every writer row standing
// beside a reader of the same type.
#include "model/savedispatch.h"

#include "common/memorystream.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

// A small TAP file: one data block.
const std::string tapbytes = std::string("\x05\x00\xFF" "abc", 6) + char(0xFF ^ 'a' ^ 'b' ^ 'c');

void loadtap(TSpectrumFile& f)
{
    TMemoryStream stream(tapbytes);
    ASSERT_EQ(f.loadfromstream(stream, "a.tap", 0, 0, nullptr, false, true, false, nullptr), 1);
}

}  // namespace

TEST(SaveDispatch, WritesByTheExtension)
{
    TSpectrumFile f;
    loadtap(f);
    struct Tcase {
        const char* name;
        int code;
        bool sameastap;
    };
    const Tcase cases[] = {
        {"out.tap", 0, true},
        {"OUT.BLK", 0, true},
        {"out.vrm", 0, false},
        {"out.z80", unsupportedsave, false},  // no snapshot writer for this type
        {"out", unsupportedsave, false},
    };
    for (const Tcase& c : cases) {
        TMemoryStream out;
        Twriterarguments arguments(f, out);
        EXPECT_EQ(savetostream(arguments, c.name), c.code) << c.name;
        EXPECT_FALSE(arguments.skipped) << c.name;  // file information is not a skipped record
        if (c.sameastap) {
            EXPECT_EQ(out.bytes(), tapbytes) << c.name;
        }
    }
}

TEST(SaveDispatch, AMetaFileSavedReadsBackToTheSameBlocks)
{
    TSpectrumFile f;
    loadtap(f);
    TMemoryStream out;
    Twriterarguments arguments(f, out);
    ASSERT_EQ(savetostream(arguments, "x.vrm"), 0);
    TSpectrumFile g;
    out.seek(0);
    ASSERT_EQ(g.loadfromstream(out, "x.vrm", 0, 0, nullptr, false, true, false, nullptr), 55);
    // The TAP's own file information is not carried over; the data block is.
    ASSERT_GE(g.getblockcount(), 1);
    EXPECT_EQ(g.getblockdatastring(g.getblockcount() - 1), "abc");
}

TEST(SaveDispatch, RecordsTapCannotCarryAreNamed)
{
    TSpectrumFile f;
    loadtap(f);
    // A text record has no tape form.
    f.addblock(tzxtextblock, std::string("note"), 4, 0, false);
    TMemoryStream out;
    Twriterarguments arguments(f, out);
    ASSERT_EQ(savetostream(arguments, "x.tap"), 0);
    EXPECT_TRUE(arguments.skipped);
    EXPECT_EQ(arguments.skippedrecords, std::vector<int>{f.getblockcount() - 1});
    EXPECT_EQ(out.bytes(), tapbytes);
}

TEST(SaveDispatch, EveryWriterHasAReader)
{
    const Twritertable& writers = writertable();
    EXPECT_GE(writers.count(), 2);
    for (int type = 0; type < int(filetypecount); ++type)
        if (writers.find(type)) {
            EXPECT_NE(readertable().find(type), nullptr) << "file type " << type;
        }
}

// A writer asked for more memory than there is, or for a string longer than
// one can be, fails its save; it does not take the program down.
TEST(SaveDispatch, AWriterOutOfMemoryFailsItsSave)
{
    TSpectrumFile f;
    TMemoryStream stream;
    Twriterarguments arguments(f, stream);
    const Twriterfunction writers[] = {
        [](Twriterarguments&) -> int { throw std::bad_alloc(); },
        [](Twriterarguments&) -> int { throw std::length_error("basic_string::_M_create"); },
    };
    for (const Twriterfunction& writer : writers)
        EXPECT_EQ(runwriter(writer, arguments), writerfailed);
    EXPECT_EQ(runwriter(nullptr, arguments), unsupportedsave);
}
