// The save dispatch: the writer by the target's extension, the formats
// without a writer answering unsupported, every writer row standing beside
// a reader of the same type, saves that would hold none of the document's
// data refused with the formats that can hold it, and a text for every code.
#include "model/savedispatch.h"

#include "common/memorystream.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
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
        {"out.z80", save_unsupported, false},  // no snapshot writer for this type
        {"out", save_unsupported, false},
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
        EXPECT_EQ(runwriter(writer, arguments), save_failed);
    EXPECT_EQ(runwriter(nullptr, arguments), save_unsupported);
}

namespace {

std::string description(const char* name)
{
    return std::string(filetypetable[getfiletype(name)].description);
}

}  // namespace

// A save that would hold none of the document's data records is refused with
// a text naming the formats that can hold them; the caller's stream is left
// as it was (was: an empty file and success, a hi-colour screen as .tap gave
// 0 bytes, as .tzx or .pzx a file of no blocks).
TEST(SaveDispatch, ASaveThatHoldsNoneOfTheBlocksIsRefused)
{
    struct Tcase {
        const char* source;  // read from a file of this name
        size_t size;
        const char* target;
    };
    const Tcase cases[] = {
        {"hicolour.scr", 12288, "x.tap"},
        {"hicolour.scr", 12288, "x.tzx"},
        {"hicolour.scr", 12288, "x.pzx"},
        {"screen.scr", 6912, "x.ctile"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " as " + c.target);
        TSpectrumFile f;
        TMemoryStream in(std::string(c.size, '\x55'));
        ASSERT_GT(f.loadfromstream(in, c.source, 0, 0, nullptr, false, true, false, nullptr), 0);
        TRecordedMessages recorded;
        TMemoryStream out(std::string("old"));
        Twriterarguments arguments(f, out);
        arguments.showmessages = true;
        EXPECT_EQ(savetostream(arguments, c.target), save_nothingkept);
        EXPECT_EQ(out.bytes(), "old");
        const std::string& text = arguments.message;
        EXPECT_EQ(text.rfind("Nothing was saved: " + description(c.target) + " cannot hold any of the blocks.", 0),
                  0u)
            << text;
        EXPECT_NE(text.find(description("x.scr")), std::string::npos) << text;
        EXPECT_NE(text.find(description("x.vrm")), std::string::npos) << text;
        EXPECT_EQ(text.find("  " + description(c.target)), std::string::npos) << text;
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text, text);
        EXPECT_EQ(recorded.sink.messages[0].kind, mk_error);
        EXPECT_TRUE(recorded.sink.questions.empty());
    }

    // A document of information records alone holds no data to lose: an
    // empty tape is written.
    TSpectrumFile info;
    info.addfiletypeinfo(ft_tap, "", true, 0);
    TMemoryStream out;
    Twriterarguments arguments(info, out);
    EXPECT_EQ(savetostream(arguments, "x.tap"), save_ok);
    EXPECT_EQ(out.size(), 0u);

    // Some of the data kept: saved, the rest named as skipped.
    TSpectrumFile mixed;
    loadtap(mixed);
    mixed.addblock(timexhicolorscreensblock, std::string(12288, 'x'), 12288, -1, false);
    TMemoryStream tap;
    Twriterarguments partial(mixed, tap);
    EXPECT_EQ(savetostream(partial, "x.tap"), save_ok);
    EXPECT_EQ(tap.bytes(), tapbytes);
    EXPECT_EQ(partial.skippedrecords, std::vector<int>{mixed.getblockcount() - 1});
}

// Every result a save can give has a text, and a failed save leaves one in
// the arguments whether or not messages are shown: the dispatch's own
// (negative) results and every code of every writer row's table, but the
// one a user gave by declining a question.
TEST(SaveDispatch, EveryResultHasAText)
{
    for (int n = 1; n < saveresultcount; ++n)
        EXPECT_FALSE(saveresultmessages[n].empty()) << -n;
    const Twritertable& writers = writertable();
    for (int type = 1; type < int(filetypecount); ++type) {
        const Twriterrow& row = writers.row(type);
        if (!row.writer)
            continue;
        EXPECT_GT(row.texts.count, 1) << "file type " << type;
        for (int code = 1; code < row.texts.count; ++code)
            if (code != row.texts.silent) {
                EXPECT_FALSE(row.texts.of(code).empty()) << "file type " << type << " code " << code;
            }
        EXPECT_TRUE(row.texts.of(0).empty());
    }

    // A type without a writer and a writer's failure each leave their text
    // (was: code -2 for a screen saved as .btile, code 38 for a PNG picture
    // in a TZX, and no text).
    TSpectrumFile screen;
    screen.addblock(screensblock, std::string(6912, 'x'), 6912, -1, false);
    TMemoryStream out;
    Twriterarguments unsupported(screen, out);
    EXPECT_EQ(savetostream(unsupported, "x.btile"), save_unsupported);
    EXPECT_EQ(unsupported.message, "Could not save unsupported file format!");
    TSpectrumFile png;
    png.addblockparams(tzxpictureblock, {std::string("picture"), std::string("PNG")}, std::string("\x89PNG"), 4,
                       -1, false);
    Twriterarguments picture(png, out);
    const int code = savetostream(picture, "x.tzx");
    EXPECT_GT(code, 0);
    // The code's text, and the block it refuses.
    EXPECT_EQ(picture.message, writers.row(getfiletype("x.tzx")).texts.of(code) + "\r\nBlock 0001: Picture data");
    EXPECT_FALSE(picture.message.empty());
    EXPECT_EQ(out.size(), 0u);
}

namespace {

// Documents of content without bytes: what a tape plays without data, and
// the POKEs of a POKE file; and a record of no kind that carries bytes, as a
// meta file may store one (was: saved as .bas, a file of no bytes and
// success).
struct Tcontentcase {
    const char* name;
    std::function<void(TSpectrumFile&)> make;
};

const Tcontentcase contentcases[] = {
    {"pure tone and pulses",
     [](TSpectrumFile& f) {
         f.addfiletypeinfo(ft_tzx, "", true, 0);
         f.addinfoblock(tzxpuretone, {int64_t(100), int64_t(2168)}, false);
         f.addinfoblock(tzxgenericpulses, {std::string("667, 735")}, false);
     }},
    {"signal level", [](TSpectrumFile& f) { f.addinfoblock(cswsetsignallevel, {std::string("high")}, false); }},
    {"pokes",
     [](TSpectrumFile& f) {
         const std::string pok = "NInfinite lives\r\nZ 8 32768 0 0\r\nY\r\n";
         TMemoryStream in(pok);
         ASSERT_GT(f.loadfromstream(in, "game.pok", int32_t(pok.size()), 0, nullptr, false, true, false, nullptr),
                   0);
     }},
    {"record of no kind with bytes",
     [](TSpectrumFile& f) { f.insertblockrecord(-1, noblock, {}, 0, std::string("\x01\x02\x03"), 3, false); }},
};

}  // namespace

// A document of content without bytes saved as TAP, BASIC text or a tile
// file gave a file of no bytes and success, as SCL an empty archive, and the
// file window asked "Save without them?" and wrote it. Every writer either
// writes a file that reads back to some of the document's content, or
// refuses with a text (the formats that can hold it named where it is the
// format that cannot hold any of it) and leaves the stream as it was.
TEST(SaveDispatch, ContentWithoutBytesIsSavedOrRefusedByEveryWriter)
{
    const Twritertable& writers = writertable();
    for (const Tcontentcase& c : contentcases) {
        TSpectrumFile document;
        c.make(document);
        for (int type = 1; type < int(filetypecount); ++type) {
            if (!writers.find(type))
                continue;
            const std::string name = "x." + std::string(filetypetable[type].extensions[0]);
            SCOPED_TRACE(std::string(c.name) + " as " + name);
            TRecordedMessages recorded;
            TMemoryStream out(std::string("old"));
            out.seek(out.size());
            Twriterarguments arguments(document, out);
            arguments.showmessages = true;
            const int code = savetostream(arguments, name);
            if (code != save_ok) {
                EXPECT_EQ(out.bytes(), "old");
                EXPECT_FALSE(arguments.message.empty());
                continue;
            }
            TSpectrumFile back;
            TMemoryStream written(out.bytes().substr(3));
            ASSERT_GT(back.loadfromstream(written, name, int32_t(written.size()), 0, nullptr, false, true, false,
                                          nullptr),
                      0);
            bool content = false;
            for (int i = 0; i < back.getblockcount(); ++i)
                content = content || isdatarecord(back, i);
            EXPECT_TRUE(content) << "a file that holds none of the document";
        }
        for (const char* name : {"x.tap", "x.bas", "x.ctile", "x.scl"}) {
            TMemoryStream out(std::string("old"));
            Twriterarguments arguments(document, out);
            EXPECT_EQ(savetostream(arguments, name), save_nothingkept) << c.name << " as " << name;
            EXPECT_EQ(arguments.message.rfind("Nothing was saved: " + description(name), 0), 0u) << arguments.message;
            EXPECT_NE(arguments.message.find(description("x.vrm")), std::string::npos) << arguments.message;
        }
    }
}

// Mended: custom data of 65535 bytes was refused by the TZX save with
// "Invalid block length!" alone, and a pure tone of 70000 T-states with
// "Pulse duration mismatch (max. 65535)!": neither named the block to
// change. Every writer's refusal of a block's value names it one way, with
// its number, its name and the value; the writer's own box says the same as
// the save's text, once; nothing is written. What another format holds (a
// PZX tone of 70000 T-states) is saved there.
TEST(SaveDispatch, ARefusedBlockIsNamedWithItsValue)
{
    struct Tcase {
        const char* what;
        std::function<void(TSpectrumFile&)> make;
        const char* name;
        std::string message;  // empty: saved
        int record = -1;      // the record named; -1: the last
    };
    const std::string rle = std::string("\x05\x06\x07\x08", 4);
    const std::vector<Tcase> cases = {
        {"custom data of 65535 bytes as TZX",
         [](TSpectrumFile& f) { ASSERT_TRUE(f.appendcustomblock(65535, 7, std::string(65535, 'c'), -1)); }, "x.tzx",
         "Invalid block length!\r\nBlock 0001: Custom data (data length 65535 bytes; a block holds at most 65533)"},
        {"custom data of 65535 bytes as TAP",
         [](TSpectrumFile& f) { ASSERT_TRUE(f.appendcustomblock(65535, 7, std::string(65535, 'c'), -1)); }, "x.tap",
         "Invalid block length!\r\nBlock 0001: Custom data (data length 65535 bytes; a block holds at most 65533)"},
        {"custom data of 65533 bytes, the most a block holds",
         [](TSpectrumFile& f) { ASSERT_TRUE(f.appendcustomblock(65533, 7, std::string(65533, 'c'), -1)); }, "x.tzx",
         ""},
        {"a pure tone of 70000 T-states as TZX, behind another block",
         [](TSpectrumFile& f) {
             f.addinfoblock(tzxpauseblock, {int64_t(100)}, false);
             f.addinfoblock(tzxpuretone, {int64_t(10), int64_t(70000)}, false);
         },
         "x.tzx", "Pulse duration mismatch (max. 65535)!\r\nBlock 0002: Pure tone (pulse length 70000 T-states)"},
        {"a pure tone of 70000 T-states as PZX", [](TSpectrumFile& f) {
             f.addinfoblock(tzxpuretone, {int64_t(10), int64_t(70000)}, false);
         }, "x.pzx", ""},
        {"a pulse of 70000 T-states in a sequence as TZX",
         [](TSpectrumFile& f) {
             f.addinfoblock(tzxpulsesequence, {int64_t(855)}, false);
             f.addinfoblock(tzxpulsesequence, {int64_t(70000)}, true);
         },
         "x.tzx", "Pulse duration mismatch (max. 65535)!\r\nBlock 0001: Sequence of pulses (pulse length 70000 T-states)"},
        {"a pulse list of 70000 T-states as TZX",
         [](TSpectrumFile& f) { f.addinfoblock(tzxgenericpulses, {std::string("855, 70000 *2")}, false); }, "x.tzx",
         "Pulse duration mismatch (max. 65535)!\r\nBlock 0001: Sequence of pulses (pulse length 70000 T-states)"},
        {"a message shown 300 seconds as TZX",
         [](TSpectrumFile& f) { f.addinfoblock(tzxmessageblock, {std::string("hi"), int64_t(300)}, false); }, "x.tzx",
         "Invalid message display time (max. 255 seconds)!\r\nBlock 0001: Message (display time 300 seconds)"},
        {"a CSW recording at 20000000 Hz as TZX",
         [&](TSpectrumFile& f) {
             f.addblockparams(cswrecordingblock, {int64_t(20000000), int64_t(4)}, rle, 4, -1, false);
         },
         "x.tzx", "Invalid sampling rate (max. 16777215 Hz)!\r\nBlock 0001: CSW recording (sampling rate 20000000 Hz)"},
        {"a CSW recording at 16777216 Hz as TZX",
         [&](TSpectrumFile& f) {
             f.addblockparams(cswrecordingblock, {int64_t(16777216), int64_t(4)}, rle, 4, -1, false);
         },
         "x.tzx", "Invalid sampling rate (max. 16777215 Hz)!\r\nBlock 0001: CSW recording (sampling rate 16777216 Hz)"},
        {"a CSW recording at 20000000 Hz as PZX",
         [&](TSpectrumFile& f) {
             f.addblockparams(cswrecordingblock, {int64_t(20000000), int64_t(4)}, rle, 4, -1, false);
         },
         "x.pzx", ""},
        {"a picture's image format of 300 x 192 pixels as SEV",
         [](TSpectrumFile& f) {
             f.addinfoblock(imageformatdescription, {int64_t(300), int64_t(192)}, false);
             f.addblockparams(colouredcharmap, {std::string("A"), int64_t(38), int64_t(24)},
                              std::string(38 * 24 * 9, 'x'), 38 * 24 * 9, -1, false);
         },
         "x.sev",
         "Wrong pixel size; max. 256x192 pixels allowed!\r\nBlock 0001: IMAGE FORMAT (300 x 192 pixels)", 0},
        {"a character of 5 x 1 cells as CHX",
         [](TSpectrumFile& f) {
             f.addblockparams(colouredcharmap, {std::string("A"), int64_t(5), int64_t(1)}, std::string(45, 'x'), 45,
                              -1, false);
         },
         "x.chx", "Illegal character size!\r\nBlock 0001: Color char map (5 x 1 characters)"},
        {"a CSW recording at 0 Hz as PZX",
         [&](TSpectrumFile& f) { f.addblockparams(cswrecordingblock, {int64_t(0), int64_t(4)}, rle, 4, -1, false); },
         "x.pzx", "Bad CSW sampling rate!\r\nBlock 0001: CSW recording (sampling rate 0 Hz)"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        TSpectrumFile f;
        c.make(f);
        TRecordedMessages recorded;
        TMemoryStream out;
        Twriterarguments arguments(f, out);
        arguments.showmessages = true;
        const int code = savetostream(arguments, c.name);
        if (c.message.empty()) {
            EXPECT_EQ(code, 0) << arguments.message;
            EXPECT_GT(out.size(), 0u);
            EXPECT_TRUE(recorded.sink.messages.empty());
            continue;
        }
        EXPECT_NE(code, 0);
        EXPECT_EQ(out.size(), 0u);
        EXPECT_EQ(arguments.message, c.message);
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text, c.message);
        EXPECT_EQ(arguments.refused.index, c.record >= 0 ? c.record : f.getblockcount() - 1);
    }
}
