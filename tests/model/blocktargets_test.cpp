// Jumps, calls and selections lead to the block they led to whatever is done
// to the records around them: a tape of loops, a selection, a call sequence
// and a jump, with records deleted, inserted and moved before, between and
// after them, copied to another document through the block clipboard and
// saved through meta files, plays as the tape it was read from (tape2pulses
// on both). A jump whose block is deleted is refused by the writers that play
// it, naming the jump. Meta files written before targets counted in the
// file's own numbers lead where they led.
#include "formats/meta/metafile.h"
#include "formats/tape/pzxfile.h"
#include "formats/tape/tzxfile.h"
#include "model/blockclipboardformat.h"
#include "model/blockfields.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"
#include "recordingview.h"
#include "targetdocuments.h"
#include "support/testsupport.h"

#include "common/memorystream.h"
#include "common/utility.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string tone(unsigned length, unsigned count) { return "\x12" + le16(length) + le16(count); }
std::string jump(int distance) { return "\x23" + le16(unsigned(distance)); }
std::string calls(std::initializer_list<int> distances)
{
    std::string body = "\x26" + le16(unsigned(distances.size()));
    for (int d : distances)
        body += le16(unsigned(d));
    return body;
}
std::string select(std::initializer_list<std::pair<int, std::string>> entries)
{
    std::string body(1, char(entries.size()));
    for (const auto& [d, text] : entries)
        body += le16(unsigned(d)) + char(text.size()) + text;
    return "\x28" + le16(unsigned(body.size())) + body;
}
const std::string tzxhead = std::string("ZXTape!\x1A\x01\x14", 10);

// Blocks 0..14: A, loop of B twice, a selection (+1, +3), calls of D and E
// (+4, +6), a text, a jump over C, D, E and F to G (+7). Played: A B B D E G.
// libspectrum plays no call sequence: without calls, texts stand in their
// places (A B B G).
std::string text(const std::string& t) { return "\x30" + std::string(1, char(t.size())) + t; }
std::string tape(bool withcalls = true)
{
    return tzxhead + tone(700, 3) + "\x24" + le16(2) + tone(800, 3) + "\x25" + select({{1, "on"}, {3, "jump"}}) +
           (withcalls ? calls({4, 6}) : text("no call")) + text("x") + jump(7) + tone(900, 3) /*C*/ +
           tone(1000, 3) /*D*/ +
           (withcalls ? "\x27" : text("no return")) + tone(1100, 3) /*E*/ +
           (withcalls ? "\x27" : text("no return")) + tone(1200, 3) /*F*/ + tone(1300, 3) /*G*/;
}

// A TAP file of one headerless block: other records before the tape.
std::string tapfile()
{
    const std::string body = std::string("\xFF", 1) + "abc";
    char sum = 0;
    for (char c : body)
        sum ^= c;
    return le16(unsigned(body.size() + 1)) + body + sum;
}

class Tdocument {
public:
    Tdocument() { file.setlistview(&view); }
    ~Tdocument() { file.setlistview(nullptr); }
    TRecordingView view;
    TSpectrumFile file;
};

bool load(TSpectrumFile& file, const std::string& bytes, const char* name)
{
    TMemoryStream stream{bytes};
    return file.loadfromstream(stream, name, int32_t(bytes.size()), 0, nullptr, false, false, false, nullptr) != 0;
}

struct Tsaved {
    int code = -1;
    std::string bytes, message;
};

Tsaved save(const TSpectrumFile& file, const char* name)
{
    TMemoryStream out;
    Twriterarguments a(file, out);
    Tsaved saved;
    saved.code = savetostream(a, name);
    saved.bytes = out.bytes();
    saved.message = a.message;
    return saved;
}

// The index of the first record of the tape's block k (counted from the first
// record that is no file information at or after from).
int blockrecord(const TSpectrumFile& f, int k, int from = 0)
{
    int i = from;
    while (i < f.getblockcount() &&
           (f.getblocktype(i) == commonfiletypeinfo || f.getblocktype(i) == commonversioninfo ||
            f.getblocktype(i) == commonfileinfo))
        ++i;
    for (; i < f.getblockcount(); ++i) {
        if (i > from && f.getblocknumber(i) == f.getblocknumber(i - 1))
            continue;
        if (k-- == 0)
            return i;
    }
    return -1;
}

int firsttone(const TSpectrumFile& f) { return f.findblocktype(tzxpuretone, true); }

void deleterecords(TSpectrumFile& f, int first, int last)
{
    f.selection().clear();
    for (int i = first; i <= last; ++i)
        f.selection().setselected(i, true);
    f.deleteselection(false, false);
}

// Moves the records first to last up over the record before them.
void moveup(TSpectrumFile& f, int first, int last)
{
    f.selectlistrange(first, last);
    int oldfirst, newindex, moved;
    ASSERT_GT(f.moveselectionup(oldfirst, newindex, moved), 0);
}

void throughmeta(Tdocument& doc)
{
    const Tsaved meta = save(doc.file, "x.vrm");
    ASSERT_EQ(meta.code, 0) << meta.message;
    doc.file.clear();
    ASSERT_TRUE(load(doc.file, meta.bytes, "x.vrm"));
}

// Copies records first..last through the block clipboard into the other
// document at index (appended when outside).
void paste(Tdocument& from, int first, int last, Tdocument& to, int index)
{
    from.file.selectlistrange(first, last);
    TSpectrumFile copied;
    from.file.copyselection(copied, true, true);
    std::string block;
    ASSERT_EQ(encodeclipboardblock(copied, block), 0);
    TSpectrumFile records;
    int metacode = 0;
    ASSERT_EQ(decodeclipboardblock(block, to.file, records, metacode, nullptr), cb_ok);
    ASSERT_TRUE(to.file.insertblocks(records, index, true, true, false, nullptr));
}

std::string played(const TTempFolder& folder, const std::string& name, const std::string& bytes)
{
    folder.write(name, bytes);
    EXPECT_EQ(runtool({"tape2pulses", name, name + ".txt"}, folder.path()), 0) << name;
    return readtestfile(folder.file(name + ".txt"));
}

} // namespace

TEST(BlockTargets, ATapePlaysAsReadAfterEveryEditAroundItsJumps)
{
    struct Tcase {
        const char* what;
        std::function<void(Tdocument&)> edit;
    };
    bool withcalls = false;
    const auto withtape = [&withcalls](Tdocument& d) { ASSERT_TRUE(load(d.file, tape(withcalls), "t.tzx")); };
    const auto tapafter = [&withcalls](Tdocument& d) {
        ASSERT_TRUE(load(d.file, tapfile(), "a.tap"));
        ASSERT_TRUE(load(d.file, tape(withcalls), "t.tzx"));
    };
    const auto dropbefore = [](Tdocument& d) { deleterecords(d.file, 0, firsttone(d.file) - 1); };
    const Tcase cases[] = {
        {"saved directly", withtape},
        {"through a meta file", [&](Tdocument& d) { withtape(d); throughmeta(d); }},
        {"through two meta files", [&](Tdocument& d) { withtape(d); throughmeta(d); throughmeta(d); }},
        {"a TAP before it, deleted", [&](Tdocument& d) { tapafter(d); dropbefore(d); }},
        // The meta file keeps the file type records: each takes a number.
        {"a TAP before it through a meta file, deleted",
         [&](Tdocument& d) { tapafter(d); throughmeta(d); dropbefore(d); }},
        {"a TAP before it deleted, then a meta file", [&](Tdocument& d) { tapafter(d); dropbefore(d); throughmeta(d); }},
        {"a record inserted before the tape",
         [&](Tdocument& d) {
             withtape(d);
             d.file.insertblockparams(firsttone(d.file), tzxtextblock, {std::string("before")}, std::nullopt, -1, -1);
         }},
        {"a record inserted between the jump and its block",
         [&](Tdocument& d) {
             withtape(d);
             d.file.insertblockparams(blockrecord(d.file, 13), tzxtextblock, {std::string("between")}, std::nullopt,
                                      -1, -1);
         }},
        {"a record inserted between the loop's start and its end",
         [&](Tdocument& d) {
             withtape(d);
             d.file.insertblockparams(blockrecord(d.file, 2), tzxtextblock, {std::string("in the loop")},
                                      std::nullopt, -1, -1);
         }},
        {"a record inserted and a meta file",
         [&](Tdocument& d) {
             withtape(d);
             d.file.insertblockparams(blockrecord(d.file, 11), tzxtextblock, {std::string("between")}, std::nullopt,
                                      -1, -1);
             throughmeta(d);
         }},
        {"a tone jumped over deleted between",
         [&](Tdocument& d) {
             withtape(d);
             deleterecords(d.file, blockrecord(d.file, 8), blockrecord(d.file, 8));
         }},
        {"a tone jumped over deleted, then a meta file",
         [&](Tdocument& d) {
             withtape(d);
             deleterecords(d.file, blockrecord(d.file, 13), blockrecord(d.file, 13));
             throughmeta(d);
         }},
        {"a called tone and its return moved up over the tone before them",
         [&](Tdocument& d) {
             withtape(d);
             moveup(d.file, blockrecord(d.file, 9), blockrecord(d.file, 10));
         }},
        {"the jump moved up over the text before it",
         [&](Tdocument& d) {
             withtape(d);
             moveup(d.file, blockrecord(d.file, 7), blockrecord(d.file, 7));
         }},
        {"the jump moved up and a meta file",
         [&](Tdocument& d) {
             withtape(d);
             moveup(d.file, blockrecord(d.file, 7), blockrecord(d.file, 7));
             throughmeta(d);
         }},
        {"a TAP after the tape through a meta file, deleted",
         [&](Tdocument& d) {
             withtape(d);
             ASSERT_TRUE(load(d.file, tapfile(), "a.tap"));
             throughmeta(d);
             deleterecords(d.file, blockrecord(d.file, 15), d.file.getblockcount() - 1);
         }},
        {"copied to another document holding a TAP, the TAP deleted",
         [&](Tdocument& d) {
             Tdocument source;
             withtape(source);
             ASSERT_TRUE(load(d.file, tapfile(), "a.tap"));
             paste(source, firsttone(source.file), source.file.getblockcount() - 1, d, -1);
             deleterecords(d.file, 0, firsttone(d.file) - 1);
         }},
        {"copied before the records of another document, those deleted",
         [&](Tdocument& d) {
             Tdocument source;
             withtape(source);
             ASSERT_TRUE(load(d.file, tapfile(), "a.tap"));
             paste(source, firsttone(source.file), source.file.getblockcount() - 1, d, 0);
             deleterecords(d.file, blockrecord(d.file, 15), d.file.getblockcount() - 1);
         }},
        {"copied with its file records to another document, through a meta file",
         [&](Tdocument& d) {
             Tdocument source;
             tapafter(source);
             ASSERT_TRUE(load(d.file, tapfile(), "b.tap"));
             paste(source, 0, source.file.getblockcount() - 1, d, -1);
             throughmeta(d);
             dropbefore(d);
         }},
    };
    if (!toolavailable("tape2pulses"))
        GTEST_SKIP() << "tape2pulses is not installed";
    TTempFolder folder;
    // The PZX writer plays loops, calls and jumps itself, and tape2pulses
    // plays what it wrote: a tape with calls is compared so, its TZX read
    // back first.
    const auto pzxplay = [&folder](const std::string& tzx, const std::string& name) {
        TSpectrumFile read;
        EXPECT_TRUE(load(read, tzx, "t.tzx"));
        const Tsaved pzx = save(read, "x.pzx");
        EXPECT_EQ(pzx.code, 0) << pzx.message;
        return played(folder, name, pzx.bytes);
    };
    const std::string original = played(folder, "original.tzx", tape(false));
    const std::string originalcalls = pzxplay(tape(true), "original.pzx");
    ASSERT_FALSE(original.empty());
    ASSERT_FALSE(originalcalls.empty());
    ASSERT_NE(original, originalcalls);
    for (bool calls : {false, true}) {
        withcalls = calls;
        for (const Tcase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (calls ? ", with calls" : ""));
            Tdocument doc;
            c.edit(doc);
            if (HasFatalFailure())
                return;
            const Tsaved tzx = save(doc.file, "x.tzx");
            ASSERT_EQ(tzx.code, 0) << tzx.message;
            if (calls) {
                EXPECT_EQ(pzxplay(tzx.bytes, "saved.pzx"), originalcalls);
                const Tsaved pzx = save(doc.file, "x.pzx");
                ASSERT_EQ(pzx.code, 0) << pzx.message;
                EXPECT_EQ(played(folder, "direct.pzx", pzx.bytes), originalcalls);
            } else {
                EXPECT_EQ(played(folder, "saved.tzx", tzx.bytes), original);
            }
        }
    }
}

// The two tapes of the report: a jump of +2 over two tones, and a selection,
// a call and a jump, through a meta file give back their distances.
TEST(BlockTargets, DistancesComeBackThroughAMetaFile)
{
    const std::string tones = tone(0x012F, 0x02A6) + tone(0x012F, 0x02A6);
    const struct {
        const char* what;
        std::string tape;
    } cases[] = {
        {"a jump over two tones", tzxhead + jump(2) + tones},
        {"a selection, a call and a jump",
         tzxhead + select({{3, "one"}, {4, "two"}}) + calls({2}) + jump(2) + tone(500, 2) + "\x27" + tones},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tdocument doc;
        ASSERT_TRUE(load(doc.file, c.tape, "t.tzx"));
        const Tsaved direct = save(doc.file, "x.tzx");
        ASSERT_EQ(direct.code, 0);
        EXPECT_EQ(direct.bytes.substr(10), c.tape.substr(10));
        throughmeta(doc);
        const Tsaved again = save(doc.file, "x.tzx");
        ASSERT_EQ(again.code, 0);
        EXPECT_EQ(again.bytes, direct.bytes);
    }
}

// A jump whose block is deleted (or left behind in a copy) is never sent to
// the block that has its number now: the writers that play it refuse, naming
// it; given a new block, as the composer gives one, it leads there.
TEST(BlockTargets, AJumpWhoseBlockIsGoneIsRefusedUntilGivenAnother)
{
    Tdocument doc;
    ASSERT_TRUE(load(doc.file, tape(), "t.tzx"));
    const int jumprecord = blockrecord(doc.file, 7);
    const std::string jumpnumber = doc.file.getblocknumbertext(jumprecord);
    const uint64_t jumpid = doc.file.getrecordid(jumprecord);
    deleterecords(doc.file, blockrecord(doc.file, 14), blockrecord(doc.file, 14));
    EXPECT_EQ(doc.file.losttargets(), std::vector<int>{jumprecord});
    const Tsaved tzx = save(doc.file, "x.tzx");
    EXPECT_EQ(tzx.code, tzx_losttarget);
    EXPECT_NE(tzx.message.find("block " + jumpnumber), std::string::npos) << tzx.message;
    EXPECT_TRUE(tzx.bytes.empty());
    EXPECT_EQ(save(doc.file, "x.pzx").code, pzx_losttarget);

    // The composer gives the jump back as a new record that names F, the
    // record it edits (the selection leads to it).
    const int f = blockrecord(doc.file, 13);
    TSpectrumFile output;
    output.addinfoblock(tzxjumpblock, {int64_t(doc.file.getblocknumber(f))}, false);
    doc.file.selectlistrange(jumprecord, jumprecord);
    doc.file.deleteselection(false, false);
    int at = jumprecord;
    ASSERT_TRUE(doc.file.insertblocks(output, at, true, false, false));
    doc.file.blocks().setids(at, {jumpid});
    EXPECT_TRUE(doc.file.losttargets().empty());
    // Inserted before F, it still names F.
    doc.file.insertblockparams(blockrecord(doc.file, 8), tzxtextblock, {std::string("note")}, std::nullopt, -1, -1);
    const Tsaved given = save(doc.file, "x.tzx");
    ASSERT_EQ(given.code, 0) << given.message;
    EXPECT_NE(given.bytes.find(jump(7) + "\x30"), std::string::npos);

    // A jump copied without its block leads nowhere in the other document.
    Tdocument other;
    ASSERT_TRUE(load(other.file, tape(), "t.tzx"));
    Tdocument target;
    paste(other, blockrecord(other.file, 7), blockrecord(other.file, 7), target, -1);
    ASSERT_EQ(target.file.losttargets().size(), 1u);
    EXPECT_EQ(save(target.file, "x.tzx").code, tzx_losttarget);
}

// A record replaced by a jump (a block edited in another program and given
// back) leads where its number says and follows that block from then on.
// Mended: only a record that was a jump before was tied to its block.
TEST(BlockTargets, ARecordReplacedByAJumpFollowsItsBlock)
{
    Tdocument doc;
    ASSERT_TRUE(load(doc.file, tzxhead + std::string("\x30\x04note") + tone(303, 678) + tone(303, 678), "t.tzx"));
    const int text = doc.file.findblocktype(tzxtextblock, true);
    ASSERT_GE(text, 0);
    const int last = doc.file.getblockcount() - 1;
    Tdocument other;
    ASSERT_TRUE(load(other.file, tzxhead + jump(2) + tone(303, 678) + tone(303, 678), "j.tzx"));
    const int jumprecord = other.file.findblocktype(tzxjumpblock, true);
    ASSERT_TRUE(other.file.settargetnumber(jumprecord, doc.file.getblocknumber(last)));
    ASSERT_TRUE(doc.file.replaceblock(text, other.file.getblockrecord(jumprecord), {}));
    doc.file.insertblockparams(last, tzxtextblock, {std::string("between")}, std::nullopt, -1, -1);
    int64_t target = 0;
    ASSERT_TRUE(doc.file.gettargetnumber(text, target));
    EXPECT_EQ(target, doc.file.getblocknumber(doc.file.getblockcount() - 1));
    const Tsaved tzx = save(doc.file, "x.tzx");
    ASSERT_EQ(tzx.code, 0) << tzx.message;
    EXPECT_EQ(tzx.bytes.substr(10, 3), jump(3));
}

// Meta files written before targets counted in their own numbers: the
// numbers of the document they were written from, which began at 1 with a
// file type record, or at 2 where the writer left that record out.
TEST(BlockTargets, OlderMetaFilesLeadWhereTheyLed)
{
    const auto metafile = [](uint32_t version, bool filetype, int64_t target) {
        std::string bytes = "Vorrekhaus Meta File\x1A" + le16(version) + le16(0) + std::string(16, '\0');
        TMemoryStream out;
        int32_t number = 0;
        if (filetype)
            writemetablock(out, commonfiletypeinfo, 0, -1, number++, "TZX tape file", nullptr, "");
        writemetablock(out, tzxjumpblock, 0, -1, number++, std::to_string(target), nullptr, "");
        writemetablock(out, tzxpuretone, 0, -1, number++, std::string("678\x01") + "303", nullptr, "");
        writemetablock(out, tzxpuretone, 0, -1, number++, std::string("678\x01") + "303", nullptr, "");
        return bytes + out.bytes();
    };
    const struct {
        const char* what;
        std::string meta;
    } cases[] = {
        {"1.04 with the file type record", metafile(104, true, 4)},
        {"1.04 without it", metafile(104, false, 4)},
        {"1.05: the file's own numbers", metafile(105, true, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tdocument doc;
        ASSERT_TRUE(load(doc.file, c.meta, "old.vrm"));
        const Tsaved tzx = save(doc.file, "x.tzx");
        ASSERT_EQ(tzx.code, 0) << tzx.message;
        EXPECT_EQ(tzx.bytes.substr(10, 3), jump(2));
    }
    // A target far outside the document, as a damaged or edited meta file
    // may hold one: the TZX save refuses it, naming the jump and its target,
    // where it wrote the distance cut to 16 bits (a jump to 4,000,000,000
    // became one of 10238 blocks, without a word).
    for (const int64_t far : {int64_t(4000000000), int64_t(-999999999)})
        for (const uint32_t version : {104u, 105u}) {
            SCOPED_TRACE(std::to_string(far) + ", version " + std::to_string(version));
            Tdocument doc;
            ASSERT_TRUE(load(doc.file, metafile(version, true, far), "far.vrm"));
            const int jump = doc.file.findblocktype(tzxjumpblock, true);
            int64_t target = 0;
            ASSERT_TRUE(doc.file.gettargetnumber(jump, target));
            const Tsaved tzx = save(doc.file, "x.tzx");
            EXPECT_EQ(tzx.code, tzx_targetfar);
            EXPECT_EQ(tzx.message, std::string(tzxresultmessages[tzx_targetfar]) + "\r\nBlock " +
                                       doc.file.getblocknumbertext(jump) + ": " +
                                       trim(doc.file.getblockname(jump)) + " (to block " +
                                       std::to_string(target) + ")");
            EXPECT_TRUE(tzx.bytes.empty());
        }
    // The farthest distances a field holds are written, one farther refused.
    for (const int distance : {32767, -32768, 32768, -32769}) {
        SCOPED_TRACE(distance);
        Tdocument doc;
        ASSERT_TRUE(load(doc.file, metafile(105, true, 1 + distance), "edge.vrm"));
        const Tsaved tzx = save(doc.file, "x.tzx");
        if (distance >= INT16_MIN && distance <= INT16_MAX) {
            ASSERT_EQ(tzx.code, 0) << tzx.message;
            EXPECT_EQ(tzx.bytes.substr(10, 3), "\x23" + le16(uint16_t(int16_t(distance))));
        } else {
            EXPECT_EQ(tzx.code, tzx_targetfar);
        }
    }

    // What this writer stores: version 1.05, the target in the file's numbers.
    Tdocument doc;
    ASSERT_TRUE(load(doc.file, tzxhead + jump(2) + tone(303, 678) + tone(303, 678), "t.tzx"));
    const Tsaved meta = save(doc.file, "x.vrm");
    ASSERT_EQ(meta.code, 0);
    EXPECT_EQ(meta.bytes.substr(21, 4), le16(105) + le16(0));
    TMemoryStream in{meta.bytes};
    TSpectrumFile back;
    ASSERT_EQ(readmetafile(back, in, "", int64_t(meta.bytes.size()), false, nullptr), meta_ok);
    int64_t target = -1;
    ASSERT_TRUE(back.gettargetnumber(1, target));
    EXPECT_EQ(target, back.getblocknumber(3));
}

// Generated tapes of every kind of target, with other files around them
// deleted, copied to another document and through meta files, save as the
// tape alone does; a block deleted that a target leads to is refused.
TEST(BlockTargets, GeneratedTapesSaveAsTheirOwnAfterEveryEdit)
{
    targetdocuments::Tfaults faults;
    uint32_t state = 12345;
    for (int run = 0; run < 300; ++run) {
        std::string choices;
        for (int k = 0; k < 80; ++k) {
            state = state * 1103515245u + 12345u;
            choices.push_back(char(state >> 16));
        }
        targetdocuments::checktape(choices, faults);
    }
    EXPECT_EQ(faults.runs, 300);
    EXPECT_EQ(faults.differ, 0);
    EXPECT_EQ(faults.refused, 0);
    EXPECT_EQ(faults.saved, 0);
}
