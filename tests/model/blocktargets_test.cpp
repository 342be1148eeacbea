// Jumps, calls and selections lead to the block they led to whatever is done
// to the records around them: a tape of loops, a selection, a call sequence
// and a jump, with records deleted, inserted and moved before, between and
// after them, copied to another document through the block clipboard and
// saved through meta files, plays as the tape it was read from (tape2pulses
// on both). A jump whose block is deleted is refused by the writers that play
// it, naming the jump. Meta files written before targets counted in the
// file's own numbers lead where they led.
#include "common/bytereader.h"
#include "formats/failedread/loadfailure.h"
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

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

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
// A pure tone's values in a meta file: 678 pulses of 303 T states.
const std::string tonevalues = std::string("678\x01") + "303";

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
    const auto metafile = [](uint32_t version, bool filetype, int64_t target, Tmetatarget state = mtt_record) {
        std::string bytes = "Vorrekhaus Meta File\x1A" + le16(version) + le16(0) + std::string(16, '\0');
        TMemoryStream out;
        int32_t number = 0;
        if (filetype)
            writemetablock(out, {.type = commonfiletypeinfo, .number = number++, .params = "TZX tape file"});
        const std::string targettext = std::to_string(target);
        writemetablock(out, {.type = tzxjumpblock, .number = number++, .params = targettext, .target = state});
        writemetablock(out, {.type = tzxpuretone, .number = number++, .params = tonevalues});
        writemetablock(out, {.type = tzxpuretone, .number = number++, .params = tonevalues});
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
    // The farthest distances out of the tape a field holds are written, one
    // farther refused.
    for (const int distance : {32767, -32768, 32768, -32769}) {
        SCOPED_TRACE(distance);
        Tdocument doc;
        ASSERT_TRUE(load(doc.file, metafile(106, true, 1 + distance, mtt_outside), "edge.vrm"));
        const Tsaved tzx = save(doc.file, "x.tzx");
        if (distance >= INT16_MIN && distance <= INT16_MAX) {
            ASSERT_EQ(tzx.code, 0) << tzx.message;
            EXPECT_EQ(tzx.bytes.substr(10, 3), "\x23" + le16(uint16_t(int16_t(distance))));
        } else {
            EXPECT_EQ(tzx.code, tzx_targetfar);
        }
    }

    // A jump out of the tape ahead, which files before 1.06 hold as the
    // record's own number plus the distance, past the file's last record:
    // read as that distance, as it was written (a 1.05 file's was read as
    // lost and refused at every save), and saved as it was. A number before
    // the first record, or on none between, stays lost.
    const struct {
        uint32_t version;
        bool filetype;
        int64_t target;
        int distance;  // 0: lost
    } older[] = {
        {105, true, 5, 4},       // numbers 0..3, the jump 1
        {105, false, 3, 3},      // numbers 0..2, the jump 0
        {105, true, 4, 3},       // just past the last
        {105, true, 32768, 32767},
        {104, true, 6, 4},       // the document's numbers: the file type record had 1
        {104, false, 5, 3},      // ... and the first record 2 without it
        {105, true, -3, 0},
        {104, true, 0, 0},
    };
    for (const auto& o : older) {
        SCOPED_TRACE(std::to_string(o.target) + ", version " + std::to_string(o.version) +
                     (o.filetype ? " with the file type record" : ""));
        Tdocument doc;
        ASSERT_TRUE(load(doc.file, metafile(o.version, o.filetype, o.target), "ahead.vrm"));
        const Ttarget target = doc.file.gettarget(doc.file.findblocktype(tzxjumpblock, true));
        const Tsaved tzx = save(doc.file, "x.tzx");
        if (o.distance == 0) {
            EXPECT_EQ(target.kind, tg_lost);
            EXPECT_EQ(tzx.code, tzx_losttarget);
            continue;
        }
        EXPECT_EQ(target.kind, tg_outside);
        EXPECT_EQ(target.distance, o.distance);
        ASSERT_EQ(tzx.code, 0) << tzx.message;
        EXPECT_EQ(tzx.bytes.substr(10, 3), jump(o.distance));
        // Through a meta file of this writer it stays out of the tape.
        throughmeta(doc);
        EXPECT_EQ(doc.file.gettarget(doc.file.findblocktype(tzxjumpblock, true)).kind, tg_outside);
    }

    // What this writer stores: version 1.06, the target in the file's numbers.
    Tdocument doc;
    ASSERT_TRUE(load(doc.file, tzxhead + jump(2) + tone(303, 678) + tone(303, 678), "t.tzx"));
    const Tsaved meta = save(doc.file, "x.vrm");
    ASSERT_EQ(meta.code, 0);
    EXPECT_EQ(meta.bytes.substr(21, 4), le16(106) + le16(0));
    TMemoryStream in{meta.bytes};
    TSpectrumFile back;
    ASSERT_EQ(readmetafile(back, in, "", int64_t(meta.bytes.size()), false, nullptr), meta_ok);
    int64_t target = -1;
    ASSERT_TRUE(back.gettargetnumber(1, target));
    EXPECT_EQ(target, back.getblocknumber(3));
}

namespace {

// count choice bytes of a generator of state.
std::string choicesof(uint32_t& state, int count)
{
    std::string choices;
    for (int k = 0; k < count; ++k) {
        state = state * 1103515245u + 12345u;
        choices.push_back(char(state >> 16));
    }
    return choices;
}

}  // namespace

// Generated tapes of every kind of target, with other files around them
// deleted, copied to another document and through meta files, save as the
// tape alone does; a block deleted that a target leads to is refused.
TEST(BlockTargets, GeneratedTapesSaveAsTheirOwnAfterEveryEdit)
{
    targetdocuments::Tfaults faults;
    uint32_t state = 12345;
    for (int run = 0; run < 300; ++run)
        targetdocuments::checktape(choicesof(state, 80), faults);
    EXPECT_EQ(faults.runs, 300);
    EXPECT_EQ(faults.differ, 0);
    EXPECT_EQ(faults.refused, 0);
    EXPECT_EQ(faults.saved, 0);
}

// The same with targets that lead back, to their own block and out of the
// tape, parts of the tape copied alone, lost targets through a meta file and
// a whole copy, and targets of 10 and 11 digits in a meta file.
TEST(BlockTargets, GeneratedTapesOfEveryTargetKeepWhatTheyLeadTo)
{
    targetdocuments::Tfaults faults;
    uint32_t state = 4242;
    for (int run = 0; run < 40; ++run)
        targetdocuments::checktape(choicesof(state, 120), faults, true);
    EXPECT_EQ(faults.runs, 40);
    EXPECT_EQ(faults.differ, 0);
    EXPECT_EQ(faults.refused, 0);
    EXPECT_EQ(faults.saved, 0);
    EXPECT_EQ(faults.partial, 0);
    EXPECT_EQ(faults.digits, 0);
}

// ---------------------------------------------------------------- the tapes of the report

namespace {

std::string fromhex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

std::string reported(const std::string& hex) { return tzxhead + fromhex(hex); }

// Records first..last copied through the block clipboard into a new document.
void copyinto(Tdocument& from, int first, int last, Tdocument& to) { paste(from, first, last, to, -1); }

// tape2pulses on a file: its exit code and the lengths of the pulses it
// played (a PZX starts low where libspectrum plays a TZX's first pulse high).
std::pair<int, std::string> pulsesof(const TTempFolder& folder, const std::string& name, const std::string& bytes)
{
    folder.write(name, bytes);
    // A tape that plays for ever (as a jump out of the tape once did) is
    // stopped after a few seconds, failing the test.
    const int code = runtool({"tape2pulses", name, name + ".txt"}, folder.path(), nullptr, nullptr, 8000);
    std::string lengths;
    for (const std::string& line : splitlines(readtestfile(folder.file(name + ".txt"))))
        lengths += line.substr(0, line.find(' ')) + "\n";
    return {code, lengths};
}

}  // namespace

// Every road a document takes keeps what its jumps lead to: a target lost by
// a deletion stays lost through a meta file and a whole copy (it was saved
// as a jump past the tape, or to the tone that held its number then); a copy
// that leaves a jump's block behind refuses it (it led to another tone, or
// to itself); a jump out of the tape keeps its distance (it was written as
// -1, and played for ever); a jump's name keeps its four digits when its
// block is renumbered (it became "Jump to block 9"); a target of 11 digits
// or more is refused when the meta file or clipboard block is read, naming
// the record (it opened and then failed as "Internal error!"), one of ten
// read and refused at save by name; a call sequence that calls itself a
// thousand times is refused as a PZX (it took gigabytes). What is saved is
// judged by tape2pulses (what it plays, and where it stops) and tzxlist.
TEST(BlockTargets, TheReportedTapesKeepWhatTheirTargetsMean)
{
    // A road that refuses the document on the way answers why.
    using Troad = std::function<std::string(Tdocument&, Tdocument&)>;
    constexpr int roadrefuses = -1;
    struct Tcase {
        const char* what;
        std::string tape;                      // the blocks read, as hex
        std::function<void(Tdocument&)> edit;  // on the document read
        Troad road;                            // to the document saved (none: the one read)
        int tzxcode;                           // or roadrefuses
        std::string tzx;    // the blocks saved as hex; refused: what the message says
        int pzxcode;
        std::optional<std::string> plays = std::nullopt;  // the tones the saved TZX and PZX play, as hex
        int playcode = 0;   // tape2pulses on the TZX saved: 1 where it stops at a jump out of the tape
        const char* name = nullptr;  // the jump's name after the edit
    };
    const auto nothing = [](Tdocument&) {};
    const auto deleteblock = [](int k) {
        return [k](Tdocument& d) { deleterecords(d.file, blockrecord(d.file, k), blockrecord(d.file, k)); };
    };
    const Troad meta = [](Tdocument& from, Tdocument& to) {
        throughmeta(from);
        copyinto(from, 0, from.file.getblockcount() - 1, to);
        return std::string();
    };
    const Troad copyall = [](Tdocument& from, Tdocument& to) {
        copyinto(from, 0, from.file.getblockcount() - 1, to);
        return std::string();
    };
    const auto copyblocks = [](int first, int last) {
        return Troad([first, last](Tdocument& from, Tdocument& to) {
            const int end = last < 0 ? from.file.getblockcount() - 1 : blockrecord(from.file, last + 1) - 1;
            copyinto(from, blockrecord(from.file, first), end < 0 ? from.file.getblockcount() - 1 : end, to);
            return std::string();
        });
    };
    const auto copyfrom = [&](int k) { return copyblocks(k, -1); };
    // The document's meta file with its jump's target text made value, read
    // as a file and pasted as a clipboard block: both refuse it alike, or
    // both take it.
    const auto metatarget = [](const std::string& value) {
        return Troad([value](Tdocument& from, Tdocument& to) {
            const Tsaved saved = save(from.file, "x.vrm");
            EXPECT_EQ(saved.code, 0) << saved.message;
            const std::string bytes = targetdocuments::withjumptarget(saved.bytes, value);
            EXPECT_FALSE(bytes.empty());
            TSpectrumFile records;
            int metacode = 0;
            std::string pasted;
            const Tclipboardblockresult code = decodeclipboardblock(targetdocuments::clipboardblock(bytes), to.file,
                                                                    records, metacode, nullptr, &pasted);
            if (load(to.file, bytes, "x.vrm")) {
                EXPECT_EQ(code, cb_ok);
                return std::string();
            }
            TMemoryStream stream{bytes};
            const std::string why = loadfailure(stream, 0, "x.vrm", int64_t(bytes.size()));
            EXPECT_EQ(code, cb_metafile);
            EXPECT_EQ(pasted, why);
            return why;
        });
    };
    const std::string jumptzx = "230200 122f01a602 122f01a602";
    const std::string sixtones = "12f4012800 230300 1258022800 12bc022800 1220032800 1284032800";
    const std::string outside = "122c010200 23feff 1290010200 12f4010200";
    const std::string ahead = "122c010200 230400 1290010200";
    const std::string lostnote = "no longer in the document";
    // A data block, a call sequence of a thousand calls of its own block, a
    // return and a data block.
    const std::string data = "10e8030300ff01fe";
    std::string selfcalls = data + " 26e803";
    for (int k = 0; k < 1000; ++k)
        selfcalls += "0000";
    selfcalls += " 27 " + data;
    const Tcase cases[] = {
        // A lost target stays lost.
        {"jump.tzx, its last tone deleted", jumptzx, deleteblock(2), nullptr, tzx_losttarget, lostnote,
         pzx_losttarget},
        {"... then a meta file", jumptzx, deleteblock(2), meta, tzx_losttarget, lostnote, pzx_losttarget},
        {"... then a meta file, saved and read twice", jumptzx, deleteblock(2),
         [&](Tdocument& from, Tdocument& to) {
             throughmeta(from);
             return meta(from, to);
         },
         tzx_losttarget, lostnote, pzx_losttarget},
        {"six tones, the jump's deleted, copied whole", sixtones, deleteblock(4), copyall, tzx_losttarget, lostnote,
         pzx_losttarget},
        {"six tones, the jump's deleted, a meta file and copied whole", sixtones, deleteblock(4), meta,
         tzx_losttarget, lostnote, pzx_losttarget},
        {"six tones, copied whole", sixtones, nothing, copyall, 0, sixtones, 0,
         "12f4012800 1220032800 1284032800"},
        // A copy keeps a link only to a block copied with it.
        {"the jump back and the tone after it copied", "12f4012800 1258022800 23feff 12bc022800", nothing,
         copyfrom(2), tzx_losttarget, lostnote, pzx_losttarget},
        {"the jump back copied alone", "12f4012800 1258022800 23feff 12bc022800", nothing, copyblocks(2, 2),
         tzx_losttarget, lostnote, pzx_losttarget},
        {"a jump ahead and a jump back copied without the tone it leads to",
         "12f4012800 230200 23feff 1258022800", nothing, copyfrom(1), tzx_losttarget, lostnote, pzx_losttarget},
        {"a jump ahead copied with the tone it leads to", "12f4012800 230200 1258022800 12bc022800", nothing,
         copyfrom(1), 0, "230200 1258022800 12bc022800", 0, "12bc022800"},
        // A jump out of the tape keeps its distance.
        {"a jump back out of the tape, saved as read", outside, nothing, nullptr, 0, outside, 0, "122c010200", 1},
        {"... through a meta file", outside, nothing, meta, 0, outside, 0, "122c010200", 1},
        {"... copied whole", outside, nothing, copyall, 0, outside, 0, "122c010200", 1},
        {"... copied from the jump on", outside, nothing, copyfrom(1), 0, "23feff 1290010200 12f4010200", 0, "", 1},
        {"... its first tone deleted", outside, deleteblock(0), nullptr, 0, "23feff 1290010200 12f4010200", 0, "",
         1},
        {"a jump ahead out of the tape", ahead, nothing, nullptr, 0, ahead, 0, "122c010200", 1},
        {"... through a meta file", ahead, nothing, meta, 0, ahead, 0, "122c010200", 1},
        {"... a TAP before the tape, deleted", ahead,
         [](Tdocument& d) {
             const std::string bytes = reported("122c010200 230400 1290010200");
             d.file.clear();
             ASSERT_TRUE(load(d.file, tapfile(), "a.tap"));
             ASSERT_TRUE(load(d.file, bytes, "t.tzx"));
             deleterecords(d.file, 0, firsttone(d.file) - 1);
         },
         nullptr, 0, ahead, 0, "122c010200", 1},
        {"... a record inserted before the tape", ahead,
         [](Tdocument& d) {
             d.file.insertblockparams(firsttone(d.file), tzxtextblock, {std::string("before")}, std::nullopt, -1, -1);
         },
         nullptr, 0, "3006 6265666f7265 " + ahead, 0, "122c010200", 1},
        // Renumbered names keep their digits.
        {"a tape pasted before a jump to block 0006", "230400 122c010200 1290010200 12f4010200 1258020200",
         [](Tdocument& d) {
             Tdocument other;
             ASSERT_TRUE(load(other.file, reported("12bc020200 1220030200 1284030200"), "o.tzx"));
             paste(other, firsttone(other.file), other.file.getblockcount() - 1, d, 0);
         },
         nullptr, 0, "12bc020200 1220030200 1284030200 230400 122c010200 1290010200 12f4010200 1258020200", 0,
         "12bc020200 1220030200 1284030200 1258020200", 0, "Jump to block 0009"},
        // Numbers of more digits than a field holds.
        {"a meta file whose jump leads to block 12345678901", jumptzx, nothing, metatarget("12345678901"),
         roadrefuses, "\r\nRecord 2: Jump to block (12345678901)", 0},
        {"... to block -12345678901", jumptzx, nothing, metatarget("-12345678901"), roadrefuses,
         "\r\nRecord 2: Jump to block (-12345678901)", 0},
        {"... to a block of 20 nines", jumptzx, nothing, metatarget("99999999999999999999"), roadrefuses,
         "\r\nRecord 2: Jump to block (99999999999999999999)", 0},
        {"... to block 9999999999, read and refused at save", jumptzx, nothing, metatarget("9999999999"),
         tzx_targetfar, " (to block ", pzx_losttarget},
        // A call sequence that calls itself.
        {"a thousand calls of their own block", selfcalls, nothing, nullptr, 0, selfcalls, pzx_idlerun},
    };
    const bool tools = toolavailable("tape2pulses") && toolavailable("tzxlist");
    TTempFolder folder;
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        Tdocument read;
        ASSERT_TRUE(load(read.file, reported(c.tape), "t.tzx"));
        c.edit(read);
        if (HasFatalFailure())
            return;
        if (c.name) {
            EXPECT_EQ(trim(read.file.getblockname(read.file.findblocktype(tzxjumpblock, true))), c.name);
        }
        Tdocument copied;
        if (c.road) {
            const std::string refused = c.road(read, copied);
            if (c.tzxcode == roadrefuses) {
                EXPECT_EQ(refused, std::string(metaresultmessages[meta_badvalue]) + c.tzx);
                continue;
            }
            EXPECT_EQ(refused, "");
        }
        const TSpectrumFile& file = c.road ? copied.file : read.file;
        const Tsaved tzx = save(file, "x.tzx");
        EXPECT_EQ(tzx.code, c.tzxcode) << tzx.message;
        if (c.tzxcode == 0) {
            EXPECT_EQ(tzx.bytes.substr(10), fromhex(c.tzx));
        } else {
            EXPECT_TRUE(tzx.bytes.empty());
            EXPECT_NE(tzx.message.find(c.tzx), std::string::npos) << tzx.message;
        }
        const Tsaved pzx = save(file, "x.pzx");
        EXPECT_EQ(pzx.code, c.pzxcode) << pzx.message;
        // A copy never leads a jump to itself.
        const Ttargets targets = file.targets();
        for (const auto& [i, target] : targets.all()) {
            if (c.road && target.kind == tg_record) {
                EXPECT_NE(file.getblocknumber(target.record), file.getblocknumber(i)) << i;
            }
        }
        // The tools' word on what was saved: the tones it plays, and where
        // the TZX stops; tzxlist reads it.
        if (!tools || !c.plays || tzx.code != 0)
            continue;
        const auto [tonecode, tones] = pulsesof(folder, "tones.tzx", reported(*c.plays));
        ASSERT_EQ(tonecode, 0);
        // tape2pulses plays a tape of nothing as one pulse of 0, and one
        // stopped by a jump before any pulse as none.
        EXPECT_EQ(pulsesof(folder, "saved.tzx", tzx.bytes),
                  std::make_pair(c.playcode, c.plays->empty() && c.playcode != 0 ? std::string() : tones));
        EXPECT_EQ(runtool({"tzxlist", "saved.tzx"}, folder.path(), nullptr, nullptr, 8000), 0);
        if (pzx.code == 0) {
            EXPECT_EQ(pulsesof(folder, "saved.pzx", pzx.bytes).second, tones);
        }
    }
}

// A jump out of the tape plays as the file it was read from: tape2pulses
// stops at it on the file read and on the TZX saved (which played for ever
// with the jump written as -1), and the PZX saved ends there.
TEST(BlockTargets, AJumpOutOfTheTapePlaysAsTheFileItWasReadFrom)
{
    if (!toolavailable("tape2pulses"))
        GTEST_SKIP() << "tape2pulses is not installed";
    TTempFolder folder;
    for (const std::string hex : {"122c010200 23feff 1290010200 12f4010200", "122c010200 230400 1290010200"}) {
        SCOPED_TRACE(hex);
        const auto [readcode, readpulses] = pulsesof(folder, "read.tzx", reported(hex));
        EXPECT_NE(readcode, 0);
        ASSERT_FALSE(readpulses.empty());
        Tdocument doc;
        ASSERT_TRUE(load(doc.file, reported(hex), "t.tzx"));
        throughmeta(doc);
        const Tsaved tzx = save(doc.file, "x.tzx");
        ASSERT_EQ(tzx.code, 0) << tzx.message;
        const auto [savedcode, savedpulses] = pulsesof(folder, "saved.tzx", tzx.bytes);
        EXPECT_EQ(savedcode, readcode);
        EXPECT_EQ(savedpulses, readpulses);
        const Tsaved pzx = save(doc.file, "x.pzx");
        ASSERT_EQ(pzx.code, 0) << pzx.message;
        EXPECT_EQ(pulsesof(folder, "saved.pzx", pzx.bytes).second, readpulses);
    }
}

// A jump's name keeps the digits its template writes when the block it leads
// to takes another number (a tape pasted before it made "Jump to block 9").
TEST(BlockTargets, RenumberedNamesKeepTheirDigits)
{
    Tdocument doc;
    ASSERT_TRUE(load(doc.file, tzxhead + jump(4) + tone(300, 2) + tone(400, 2) + tone(500, 2) + tone(600, 2), "t.tzx"));
    const int jumprecord = doc.file.findblocktype(tzxjumpblock, true);
    ASSERT_EQ(trim(doc.file.getblockname(jumprecord)), "Jump to block 0006");
    Tdocument other;
    ASSERT_TRUE(load(other.file, tzxhead + tone(700, 2) + tone(800, 2) + tone(900, 2), "o.tzx"));
    paste(other, firsttone(other.file), other.file.getblockcount() - 1, doc, 0);
    const int moved = doc.file.findblocktype(tzxjumpblock, true);
    EXPECT_EQ(trim(doc.file.getblockname(moved)), "Jump to block 0009");
    // A selection keeps its title with its digits.
    Tdocument selection;
    ASSERT_TRUE(load(selection.file, tzxhead + select({{2, "Part two"}}) + tone(300, 2) + tone(400, 2), "s.tzx"));
    paste(other, firsttone(other.file), other.file.getblockcount() - 1, selection, 0);
    const int chosen = selection.file.findblocktype(tzxselectionblock, true);
    EXPECT_EQ(trim(selection.file.getblockname(chosen)), "Select block 0007");
    EXPECT_EQ(selection.file.getblockinfo(chosen), "Title:\"Part two\"");
}

// A meta file's target before its first record, or on no record of it, is
// lost: refused by the writers that play it, never written as a distance (a
// target of -5 was written as a TZX jump of -7 without a word). A 1.06 file
// says a target out of the tape is one, and it keeps its distance.
TEST(BlockTargets, AMetaFileTargetOnNoRecordIsLost)
{
    const auto metafile = [](int64_t target, Tmetatarget state) {
        std::string bytes = "Vorrekhaus Meta File\x1A" + le16(106) + le16(0) + std::string(16, '\0');
        TMemoryStream out;
        const std::string targettext = std::to_string(target);
        writemetablock(out, {.type = tzxpuretone, .number = 0, .params = tonevalues});
        writemetablock(out, {.type = tzxjumpblock, .number = 1, .params = targettext, .target = state});
        writemetablock(out, {.type = tzxpuretone, .number = 2, .params = tonevalues});
        return bytes + out.bytes();
    };
    for (const int64_t target : {int64_t(-5), int64_t(-1), int64_t(3), int64_t(7)}) {
        SCOPED_TRACE(target);
        Tdocument doc;
        ASSERT_TRUE(load(doc.file, metafile(target, mtt_record), "x.vrm"));
        const int jumprecord = doc.file.findblocktype(tzxjumpblock, true);
        EXPECT_EQ(doc.file.gettarget(jumprecord).kind, tg_lost);
        EXPECT_EQ(save(doc.file, "x.tzx").code, tzx_losttarget);
        EXPECT_EQ(save(doc.file, "x.pzx").code, pzx_losttarget);
        // Lost it stays, through a meta file of its own.
        throughmeta(doc);
        EXPECT_EQ(save(doc.file, "x.tzx").code, tzx_losttarget);
        // The same number said to lead out of the tape keeps its distance.
        Tdocument outside;
        ASSERT_TRUE(load(outside.file, metafile(target, mtt_outside), "x.vrm"));
        const Tsaved tzx = save(outside.file, "x.tzx");
        ASSERT_EQ(tzx.code, 0) << tzx.message;
        EXPECT_EQ(tzx.bytes.substr(10 + 5, 3), jump(int(target - 1)));
    }
}

// A number of more digits than a template's field holds, in a meta file or a
// clipboard block, is refused when read, naming the record (it opened
// without a word and could never be saved: "Internal error!"); one of ten
// digits and a sign reads and is refused at save by name.
TEST(BlockTargets, NumbersTooLongForTheirFieldsAreRefusedByName)
{
    const auto metafile = [](int type, const std::string& value) {
        std::string bytes = "Vorrekhaus Meta File\x1A" + le16(105) + le16(0) + std::string(16, '\0');
        TMemoryStream out;
        const std::string data = "\x01\x02\x03";
        writemetablock(out, {.type = standardblock, .length = 3, .number = 0, .data = &data});
        writemetablock(out, {.type = type, .number = 1, .params = value});
        return bytes + out.bytes();
    };
    const struct {
        int type;
        std::string value;
        bool reads;
    } cases[] = {
        {tzxjumpblock, "12345678901", false},
        {commondisktracksinfo, "12345678901", false},
        {commondisktracksinfo, "99999999999999999999", false},
        {tzxjumpblock, "-12345678901", false},
        {tzxjumpblock, "9999999999", true},
        {tzxjumpblock, "-2147483649", true},
        {commondisktracksinfo, "-2147483649", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value + (c.type == tzxjumpblock ? " jump" : " tracks"));
        const std::string meta = metafile(c.type, c.value);
        if (c.type == tzxjumpblock && c.value == "12345678901") {
            EXPECT_EQ(meta.size(), 123u);  // the file of the report
        }
        Tdocument doc;
        EXPECT_EQ(load(doc.file, meta, "x.vrm"), c.reads);
        // What the user is told: the record and its value.
        TMemoryStream stream{meta};
        const std::string why = loadfailure(stream, 0, "x.vrm", int64_t(meta.size()));
        const std::string named = "\r\nRecord 2: " + trim(std::string(gettemplatenamepart(getblockdescription(c.type)).substr(0, gettemplatenamepart(getblockdescription(c.type)).find('%')))) + " (" + c.value + ")";
        // The clipboard says the same.
        std::string block;
        TByteWriter(block).u32le(meta.size());
        block += meta;
        TSpectrumFile records;
        int metacode = 0;
        std::string metatext;
        const Tclipboardblockresult pasted = decodeclipboardblock(block, doc.file, records, metacode, nullptr, &metatext);
        if (!c.reads) {
            EXPECT_EQ(why, std::string(metaresultmessages[meta_badvalue]) + named);
            EXPECT_EQ(pasted, cb_metafile);
            EXPECT_EQ(metacode, meta_badvalue);
            EXPECT_EQ(metatext, why);
            continue;
        }
        EXPECT_EQ(pasted, cb_ok);
        // Read, it is written back or refused by name by every writer.
        for (int type = ft_none + 1; type < filetypecount; ++type) {
            if (!writertable().find(type))
                continue;
            const std::string name = std::string("x.") + std::string(filetypetable[type].extensions[0]);
            const Tsaved saved = save(doc.file, name.c_str());
            EXPECT_EQ(saved.message.find("Internal error!"), std::string::npos) << name << ": " << saved.message;
        }
        if (c.type == tzxjumpblock) {
            // Lost (no record has its number), it is named with the number
            // it shows.
            const int jumprecord = doc.file.findblocktype(tzxjumpblock, true);
            EXPECT_EQ(doc.file.gettarget(jumprecord).kind, tg_lost);
            int64_t number = 0;
            ASSERT_TRUE(doc.file.gettargetnumber(jumprecord, number));
            const Tsaved tzx = save(doc.file, "x.tzx");
            EXPECT_EQ(tzx.code, tzx_targetfar);
            EXPECT_NE(tzx.message.find("(to block " + std::to_string(number) + ")"), std::string::npos)
                << tzx.message;
        }
        const Tsaved again = save(doc.file, "x.vrm");
        EXPECT_EQ(again.code, 0) << again.message;
    }
}

// A call sequence that calls itself a thousand times, or two thousand, is
// refused as a PZX quickly and in little memory: the records passed over are
// reported once each (the list of them grew by every call at every step, to
// 2 GB and then out of memory).
TEST(BlockTargets, ACallSequenceThatCallsItselfIsRefusedInLittleRoom)
{
    const std::string data = std::string("\x10", 1) + le16(1000) + le16(3) + "\xFF\x01\xFE";
    for (const unsigned calls : {1000u, 2000u}) {
        SCOPED_TRACE(calls);
        std::string tape = tzxhead + data + "\x26" + le16(calls);
        for (unsigned k = 0; k < calls; ++k)
            tape += le16(0);
        tape += "\x27" + data;
        Tdocument doc;
        ASSERT_TRUE(load(doc.file, tape, "t.tzx"));
        TMemoryStream out;
        Twriterarguments a(doc.file, out);
        EXPECT_EQ(savetostream(a, "x.pzx"), pzx_idlerun);
        EXPECT_EQ(a.message, pzxresultmessages[pzx_idlerun]);
        std::vector<int> reported = a.skippedrecords;
        std::sort(reported.begin(), reported.end());
        EXPECT_EQ(std::adjacent_find(reported.begin(), reported.end()), reported.end());
        EXPECT_LE(reported.size(), size_t(doc.file.getblockcount()));
    }
}

// A jump given back by an edit (the composer's) with the number it showed
// leads where it led: out of the tape by its distance, or lost; it was
// linked to the record its number named then (the file's type record, for
// the jump back of the report, written as -1). A number changed leads to the
// block it names.
TEST(BlockTargets, AJumpEditedWithItsNumberLeadsWhereItLed)
{
    const auto edit = [](Tdocument& doc, int index, int64_t number) {
        TSpectrumFile output;
        output.addinfoblock(tzxjumpblock, {number}, false);
        doc.file.beginupdate();
        const uint64_t id = doc.file.getrecordid(index);
        const TSpectrumFile::Ttargetlinks links = doc.file.gettargetlinks(index, index);
        doc.file.deleteblock(index);
        int at = index;
        ASSERT_TRUE(doc.file.insertblocks(output, at, true, false, false));
        doc.file.blocks().setids(index, {id});
        doc.file.keeptargetlinks(index, links);
        doc.file.endupdate();
    };
    const std::string outside = "122c010200 23feff 1290010200 12f4010200";
    {
        Tdocument doc;
        ASSERT_TRUE(load(doc.file, reported(outside), "t.tzx"));
        const int jumprecord = doc.file.findblocktype(tzxjumpblock, true);
        int64_t number = 0;
        ASSERT_TRUE(doc.file.gettargetnumber(jumprecord, number));
        edit(doc, jumprecord, number);
        EXPECT_EQ(doc.file.gettarget(jumprecord).kind, tg_outside);
        const Tsaved tzx = save(doc.file, "x.tzx");
        ASSERT_EQ(tzx.code, 0) << tzx.message;
        EXPECT_EQ(tzx.bytes.substr(10), fromhex(outside));
        // Given the number of the last tone, it leads there.
        edit(doc, jumprecord, doc.file.getblocknumber(doc.file.getblockcount() - 1));
        const Tsaved aimed = save(doc.file, "x.tzx");
        ASSERT_EQ(aimed.code, 0) << aimed.message;
        EXPECT_EQ(aimed.bytes.substr(10 + 5, 3), jump(2));
    }
    {
        Tdocument doc;
        ASSERT_TRUE(load(doc.file, reported("230200 122f01a602 122f01a602"), "t.tzx"));
        deleterecords(doc.file, blockrecord(doc.file, 2), blockrecord(doc.file, 2));
        const int jumprecord = doc.file.findblocktype(tzxjumpblock, true);
        int64_t number = 0;
        ASSERT_TRUE(doc.file.gettargetnumber(jumprecord, number));
        // A record comes where the block was: the lost jump's number names it.
        doc.file.insertblockparams(doc.file.getblockcount(), tzxtextblock, {std::string("after")}, std::nullopt,
                                   -1, -1);
        edit(doc, jumprecord, number);
        EXPECT_EQ(doc.file.gettarget(jumprecord).kind, tg_lost);
        EXPECT_EQ(save(doc.file, "x.tzx").code, tzx_losttarget);
    }
}

// A jump leads to a block: with the first record of its block deleted it
// leads to the block's next record, which is still that block (it was lost,
// and the save refused, though the block was there).
TEST(BlockTargets, AJumpToABlockWhoseFirstRecordGoesLeadsToTheRest)
{
    for (const bool caching : {true, false}) {
        SCOPED_TRACE(caching);
        Tdocument doc;
        doc.file.blocks().setcaching(caching);
        // A jump of +2 over a tone to a selection of two entries (the second
        // leads to the tone after it).
        ASSERT_TRUE(load(doc.file, tzxhead + jump(2) + tone(300, 2) + select({{1, "one"}, {1, "two"}}) + tone(400, 2),
                         "t.tzx"));
        const int selection = doc.file.findblocktype(tzxselectionblock, true);
        deleterecords(doc.file, selection, selection);
        const int jumprecord = doc.file.findblocktype(tzxjumpblock, true);
        EXPECT_EQ(doc.file.gettarget(jumprecord).kind, tg_record);
        const Tsaved tzx = save(doc.file, "x.tzx");
        ASSERT_EQ(tzx.code, 0) << tzx.message;
        EXPECT_EQ(tzx.bytes.substr(10), jump(2) + tone(300, 2) + select({{1, "two"}}) + tone(400, 2));
    }
}
