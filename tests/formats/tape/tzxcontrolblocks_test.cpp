// TZX control blocks (20h-2Bh): each ID read from bytes built by hand, the
// targets of jumps, calls and selections as block numbers, the writers'
// limits, targets outside the tape kept and reported, and the distances
// written counted in the blocks of the file when records are left out
// (read back, and listed by tzxlist where it is installed).
#include "formats/tape/tzxfile.h"
#include "formats/tape/tapfile.h"
#include "formats/tape/tzxblocks.h"
#include "model/blockfields.h"

#include "support/testsupport.h"
#include "pzxtesting.h"
#include "tapetesting.h"
#include "tzxtesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using namespace tapetesting;
using namespace tzxtesting;

namespace {

std::string select(std::initializer_list<std::pair<int, std::string>> entries)
{
    std::string body = byte(unsigned(entries.size()));
    for (const auto& [target, text] : entries)
        body += le16(unsigned(target) & 0xFFFF) + tzxstring(text);
    return byte(0x28) + le16(unsigned(body.size())) + body;
}

}  // namespace

TEST(TzxControlBlocks, EachIdReadsIntoItsRecords)
{
    // Six blocks (numbers 2..7) before the control blocks: the jump is 8.
    std::string bytes = tzxheader(20);
    for (int i = 0; i < 6; ++i)
        bytes += tzx10(0, flagged(255, "x"));
    bytes += byte(0x23) + le16(0xFFFE);                             // 8: jump -2
    bytes += byte(0x20) + le16(0);                                  // 9: stop
    bytes += byte(0x20) + le16(1500);                               // 10: pause
    bytes += byte(0x21) + tzxstring("Side A");                      // 11
    bytes += byte(0x22);                                            // 12
    bytes += byte(0x24) + le16(5);                                  // 13
    bytes += byte(0x25);                                            // 14
    const std::string head = bytes;
    const std::string tail = byte(0x27) +                              // 16
                             select({{1, "Part 1"}, {-3, "Part 0"}}) +  // 17
                             byte(0x2A) + le32(0) +                     // 18
                             byte(0x2B) + le32(1) + byte(1);            // 19
    // Three calls (15), and a call sequence of none: a block of the file
    // that makes no record, which the distances across it count.
    bytes += byte(0x26) + le16(3) + le16(2) + le16(0xFFFF) + le16(0) + byte(0x26) + le16(0) + tail;
    Tread r;
    readtzx(r, bytes);
    ASSERT_EQ(r.code, tzx_ok);
    struct Trow {
        int type;
        std::string params;
        int number;
    };
    const Trow rows[] = {
        {tzxjumpblock, "0006", 8},
        {tzxstopblock, "", 9},
        {tzxpauseblock, "1500", 10},
        {tzxgroupstartblock, "Side A", 11},
        {tzxgroupendblock, "", 12},
        {tzxloopstartblock, "5", 13},
        {tzxloopendblock, "", 14},
        {tzxcallblock, "0016", 15},
        {tzxcallblock, "0014", 15},
        {tzxcallblock, "0015", 15},
        {tzxreturnblock, "", 16},
        {tzxselectionblock, values({"0018", "Part 1"}), 17},
        {tzxselectionblock, values({"0015", "Part 0"}), 17},
        {tzxstoptape48kblock, "", 18},
        {cswsetsignallevel, "high", 19},
    };
    const int first = firstblock + 6;
    ASSERT_EQ(r.file.getblockcount(), first + int(std::size(rows)));
    for (size_t k = 0; k < std::size(rows); ++k) {
        const int i = first + int(k);
        EXPECT_EQ(r.file.getblocktype(i), rows[k].type) << k;
        EXPECT_EQ(params(r.file, i), rows[k].params) << k;
        EXPECT_EQ(r.file.getblocknumber(i), rows[k].number) << k;
    }
    // Written back: the same bytes, 1.20 for the signal level, but for the
    // empty call sequence, which has no record to be written from: the
    // distances across it are one block shorter.
    const Twritten w = writetzx(r.file);
    ASSERT_EQ(w.code, tzx_ok);
    EXPECT_EQ(w.bytes, head + byte(0x26) + le16(3) + le16(1) + le16(0xFFFF) + le16(0) + byte(0x27) +
                           select({{1, "Part 1"}, {-2, "Part 0"}}) + byte(0x2A) + le32(0) + byte(0x2B) + le32(1) +
                           byte(1));
    // Mended: the targets were counted in the numbers of the list, so a block
    // that makes no record, or several (emulation information makes four),
    // moved every jump across it.
    const std::string emulation = byte(0x34) + le16(0x0003) + byte(1) + le16(50) + std::string(3, '\0');
    const std::string glue = byte(0x5A) + std::string("XTape!\x1A\x01\x0D", 9);
    const std::string tape = tzxheader(13) + tzx10(0, flagged(255, "a")) + emulation +  // 0, 1
                             byte(0x23) + le16(0xFFFE) + byte(0x23) + le16(0xFFFE) +    // 2: to 0, 3: to 1
                             glue + byte(0x23) + le16(0xFFFE) +                         // 4, 5: to 3
                             byte(0x23) + le16(1) + tzx10(0, flagged(255, "b"));        // 6: to 7
    // What each jump lands on: the type of the record named and its data.
    const auto landings = [](const TSpectrumFile& file) {
        std::vector<std::string> found;
        for (int i = 0; i < file.getblockcount(); ++i) {
            if (file.getblocktype(i) != tzxjumpblock)
                continue;
            const int at = file.findblocknumber(int(tzxparamnumber(params(file, i), jmf_target, -1)));
            if (at < 0) {
                found.push_back("none");
                continue;
            }
            // A block's records: the one it is written back from is the last.
            int first, last;
            if (!file.getblockgroup(at, first, last))
                last = at;
            found.push_back(std::to_string(file.getblocktype(last)) + ":" + file.getblockdatastring(last));
        }
        return found;
    };
    const std::vector<std::string> expectedlandings = {
        std::to_string(standardblock) + ":a", std::to_string(tzxemulationblock) + ":",
        std::to_string(tzxjumpblock) + ":", std::to_string(standardblock) + ":b"};
    Tread e;
    readtzx(e, tape);
    ASSERT_EQ(e.code, tzx_ok);
    EXPECT_EQ(landings(e.file), expectedlandings);
    // Written and read again (without the glue), they land on the same.
    const Twritten back = writetzx(e.file);
    ASSERT_EQ(back.code, tzx_ok);
    Tread again;
    readtzx(again, back.bytes);
    ASSERT_EQ(again.code, tzx_ok);
    EXPECT_EQ(landings(again.file), expectedlandings);
    EXPECT_EQ(writetzx(again.file).bytes, back.bytes);
}

TEST(TzxControlBlocks, TargetsAreBlockNumbersWrittenAsDistances)
{
    TSpectrumFile file;
    for (int i = 0; i < 7; ++i)
        file.addblock(standardblock, std::string("x"), 1, -1, false);
    file.addinfoblock(tzxjumpblock, {int64_t(6)}, false);  // number 8
    file.addinfoblock(tzxjumpblock, {int64_t(7)}, false);  // number 9
    ASSERT_EQ(file.getblocknumber(7), 8);
    const Twritten w = writetzx(file);
    ASSERT_EQ(w.code, tzx_ok);
    const size_t jumps = w.bytes.size() - 6;
    EXPECT_EQ(w.bytes.substr(jumps), byte(0x23) + le16(0xFFFE) + byte(0x23) + le16(0xFFFE));
}

// A pause of 0 ms is a stop in TZX: a pause record of 0 (a PZX pause of
// 0 T-states reads as one) was written as a stop, and a pause beyond 16 bits
// as what its low 16 bits said (65536 ms a stop again).
TEST(TzxControlBlocks, PausesAndStopsAreOneIdBothWaysAndNoPauseBecomesAStop)
{
    TSpectrumFile file;
    file.addinfoblock(tzxpauseblock, {int64_t(0)}, false);
    file.addemptyblock(tzxstopblock, false);
    file.addinfoblock(pzxpauseblock, {int64_t(70000), "high"}, false);
    file.addinfoblock(pzxpauseblock, {int64_t(0), "high"}, false);
    file.addinfoblock(tzxpauseblock, {int64_t(65536)}, false);
    const Twritten w = writetzx(file);
    ASSERT_EQ(w.code, tzx_ok);
    EXPECT_FALSE(w.flags.skipped);
    EXPECT_TRUE(w.flags.pzxpause);  // its initial level has no place in TZX
    EXPECT_EQ(w.bytes, tzxheader(13) + byte(0x20) + le16(0) + byte(0x20) + le16(65535) +
                           byte(0x20) + le16(70000 - 65535) + byte(0x20) + le16(65535) + byte(0x20) +
                           le16(1));
    Tread r;
    readtzx(r, w.bytes);
    EXPECT_EQ(r.file.getblocktype(firstblock), tzxstopblock);
    EXPECT_EQ(params(r.file, firstblock + 2), "4465");

    // A PZX pause of 0 T-states between pulses, read in both modes: the TZX
    // plays the pulses as the PZX does, without a stop between them.
    const std::string pzx = pzxtesting::pzxt() + pzxtesting::puls({1000, 2000}) +
                            pzxtesting::paus(0, true) + pzxtesting::puls({3000, 4000, 5000});
    for (bool compatibility : {true, false}) {
        pzxtesting::Tread p;
        pzxtesting::readpzx(p, pzx, compatibility);
        ASSERT_EQ(p.code, pzx_ok);
        const Twritten back = writetzx(p.file);
        ASSERT_EQ(back.code, tzx_ok) << compatibility;
        EXPECT_EQ(back.bytes.find(byte(0x20) + le16(0)), std::string::npos) << compatibility;
        if (!toolavailable("tape2pulses"))
            continue;
        TTempFolder folder;
        ASSERT_TRUE(writewholefile(folder.file("tape.pzx"), pzx));
        ASSERT_TRUE(writewholefile(folder.file("tape.tzx"), back.bytes));
        ASSERT_EQ(runtool({"tape2pulses", "tape.pzx", "pzx.txt"}, folder.path()), 0);
        ASSERT_EQ(runtool({"tape2pulses", "tape.tzx", "tzx.txt"}, folder.path()), 0);
        // libspectrum plays the PZX pause of no length as a pulse of 0.
        std::vector<int64_t> frompzx = playedpulses(folder.file("pzx.txt"));
        std::erase(frompzx, 0);
        EXPECT_EQ(playedpulses(folder.file("tzx.txt")), frompzx) << compatibility;
    }
}

TEST(TzxControlBlocks, WritersRefuseWhatTheirFieldsCannotHold)
{
    struct Tcase {
        const char* what;
        void (*build)(TSpectrumFile&);
        int code;
        size_t written;  // bytes after the header
    };
    const Tcase cases[] = {
        {"a description of 300 characters",
         [](TSpectrumFile& f) { f.addinfoblock(tzxselectionblock, {int64_t(1), std::string(300, 'd')}, false); },
         tzx_stringlength, 6},
        {"256 selections",
         [](TSpectrumFile& f) {
             for (int i = 0; i < 256; ++i)
                 f.addinfoblock(tzxselectionblock, {int64_t(1), "s"}, i > 0);
         },
         tzx_toomanyselections, 0},
        {"a group name of 256 characters",
         [](TSpectrumFile& f) { f.addinfoblock(tzxgroupstartblock, {std::string(256, 'g')}, false); },
         tzx_stringlength, 0},
        {"signal level mid",
         [](TSpectrumFile& f) { f.addinfoblock(cswsetsignallevel, {"mid"}, false); }, tzx_signallevel, 0},
        {"a call of another kind in the group",
         [](TSpectrumFile& f) {
             f.addinfoblock(tzxcallblock, {int64_t(1)}, false);
             f.addinfoblock(tzxcallblock, {int64_t(1)}, true);
             f.setblocktype(1, tzxjumpblock);
         },
         tzx_internalerror, 5},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        c.build(file);
        const Twritten w = writetzx(file);
        EXPECT_EQ(w.code, c.code) << c.what;
        EXPECT_EQ(w.bytes.size() - tzxheadersize, c.written) << c.what;
    }
    // The select block's length: 1 + per entry 2 + 1 + the description.
    TSpectrumFile file;
    file.addinfoblock(tzxselectionblock, {int64_t(1), "ab"}, false);
    file.addinfoblock(tzxselectionblock, {int64_t(1), ""}, true);
    const Twritten w = writetzx(file);
    EXPECT_EQ(w.bytes.substr(tzxheadersize + 1, 2), le16(1 + 5 + 3));
}

TEST(TzxControlBlocks, EdgesOfReading)
{
    struct Tcase {
        const char* what;
        std::string body;
        int code;
        int records;
    };
    const Tcase cases[] = {
        {"call table past the end", byte(0x26) + le16(3) + le16(1), tzx_endoffile, 0},
        {"stop-48K length 4 and the next block right after", byte(0x2A) + le32(4) + byte(0x22),
         tzx_ok, 2},
        {"signal level 2", byte(0x2B) + le32(1) + byte(2), tzx_signallevel, 0},
        {"select entry cut", byte(0x28) + le16(10) + byte(2) + le16(1) + tzxstring("a") + le16(2),
         tzx_endoffile, 1},
        {"group name cut", byte(0x21) + byte(5) + "abc", tzx_endoffile, 0},
    };
    for (const Tcase& c : cases) {
        Tread r;
        readtzx(r, tzxheader(20) + c.body);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.file.getblockcount() - firstblock, c.records) << c.what;
    }
}

TEST(TzxControlBlocks, TargetsOutsideTheTapeAreKeptAndReported)
{
    std::string bytes = tzxheader(13) + tzx10(0, flagged(255, "a"));
    bytes += byte(0x23) + le16(0x8000);          // a jump far before the first block
    bytes += byte(0x26) + le16(2) + le16(1) + le16(40);  // one call fine, one beyond the end
    bytes += tzx10(0, flagged(255, "b"));
    TRecordedMessages recorded;
    Tread r;
    readtzx(r, bytes, false, true);
    ASSERT_EQ(r.code, tzx_ok);
    // What went wrong: such targets were taken at their word; now they stay
    // in the list as read, written back as they came, and named to the user.
    EXPECT_EQ(tzxtargetsoutside(r.file, firstblock), (std::vector<int>{firstblock + 1, firstblock + 3}));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].kind, mk_warning);
    EXPECT_NE(recorded.sink.messages[0].text.find("block 0003 to block -32765"), std::string::npos)
        << recorded.sink.messages[0].text;
    EXPECT_NE(recorded.sink.messages[0].text.find("block 0004 to block 0044"), std::string::npos);
    EXPECT_EQ(writetzx(r.file).bytes, bytes);
}

// Each call leads to the first record of the block it names, however many
// records that block made: the calls of a sequence that calls its own block
// were each led there by walking the sequence's records, so 65535 of them
// took the square of that (15 s); a block that made no record leads on to
// the next one, and past the last one out of the tape. The tape is written
// back as read where no block was left out.
TEST(TzxControlBlocks, CallsLeadToTheFirstRecordOfTheBlockTheyName)
{
    // A generalized data block of no symbols and no pause: no record.
    const std::string norecord = byte(0x19) + le32(14) + le16(0) + le32(0) + byte(0) + byte(0) + le32(0) +
                                 byte(0) + byte(0);
    const auto calls = [](unsigned count, unsigned distance) {
        std::string block = byte(0x26) + le16(count);
        for (unsigned k = 0; k < count; ++k)
            block += le16(distance);
        return block;
    };
    constexpr int outside = -1;
    const struct {
        const char* what;
        std::string tape;
        unsigned count;  // the calls, first in the tape
        int leadsto;     // the record after the file information, or outside
        bool asread;     // written back as read
    } cases[] = {
        {"three calls of their own block", calls(3, 0) + tzx12(1000, 2), 3, 0, true},
        {"65535 calls of their own block", calls(0xFFFF, 0) + tzx12(1000, 2), 0xFFFF, 0, true},
        {"a call of a turbo block's two records", calls(1, 1) + tzx11(2168, 667, 735, 855, 1710, 3223, 8, 0, "ab"), 1,
         1, true},
        {"a call of a block that made none, and the tone after it", calls(2, 1) + norecord + tzx12(1000, 2), 2, 2,
         false},
        {"a call of a block that made none at the end", calls(2, 1) + norecord, 2, outside, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = tzxheader(20) + c.tape;
        // Read under one update, as the load reads.
        Tread r;
        r.file.beginupdate();
        readtzx(r, bytes);
        r.file.endupdate();
        ASSERT_EQ(r.code, tzx_ok);
        const Ttargets targets = r.file.targets();
        ASSERT_EQ(targets.all().size(), c.count);
        size_t wrong = 0;
        for (const auto& [i, target] : targets.all()) {
            const bool right = c.leadsto == outside
                                   ? target.kind == tg_outside && target.distance == 1
                                   : target.kind == tg_record && target.record == firstblock + c.leadsto;
            wrong += right ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0u);
        if (c.asread) {
            const Twritten w = writetzx(r.file);
            ASSERT_EQ(w.code, tzx_ok);
            EXPECT_EQ(firstdifference(w.bytes.substr(tzxheadersize), bytes.substr(tzxheadersize)), std::string::npos);
        }
    }
}

// A valid tape of more blocks without data in a row than the reader takes
// (jumps in a ring, a run of jumps) is refused by the limit, in words that
// name it: it was called damaged. A run just at the limit reads.
TEST(TzxControlBlocks, ALongRunOfJumpsIsRefusedByTheLimitItReaches)
{
    const auto jumps = [](int count, bool ring) {
        std::string blocks;
        for (int k = 0; k < count; ++k)
            blocks += byte(0x23) + le16(ring && k == count - 1 ? unsigned(-(count - 1)) & 0xFFFF : 1);
        return blocks;
    };
    const std::string data = tzx10(1000, flagged(255, "data"));
    const struct {
        const char* what;
        std::string tape;
        int code;
    } cases[] = {
        {"a ring of 32766 jumps", data + jumps(32766, true), tzx_emptyrun},
        {"a run of 32766 jumps", data + jumps(32766, false) + data, tzx_emptyrun},
        {"a run of jumps one over the limit", data + jumps(maxemptyblockrun + 1, false) + data, tzx_emptyrun},
        {"a run of jumps at the limit", data + jumps(maxemptyblockrun, false) + data, tzx_ok},
    };
    const std::string message(tzxresultmessages[tzx_emptyrun]);
    EXPECT_NE(message.find(std::to_string(maxemptyblockrun)), std::string::npos) << message;
    EXPECT_EQ(message.find("damaged"), std::string::npos) << message;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRecordedMessages recorded;
        Tread r;
        r.file.beginupdate();
        readtzx(r, tzxheader(20) + c.tape, false, true);
        r.file.endupdate();
        EXPECT_EQ(r.code, c.code);
        if (c.code == tzx_ok)
            continue;
        // (Then the jumps that lead past the blocks read, as they do.)
        ASSERT_GE(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text, message);
        EXPECT_EQ(recorded.sink.messages[0].kind, mk_error);
    }
}

// ---------------------------------------------------------------- distances across blocks left out

namespace {

// A tape told item by item, each item one block number of the list: a data
// block (its letter), a record no TZX block holds (a ULAplus palette), a
// pause long enough for two pause blocks, a record that plays nothing and
// writes no block (a pause of 0 ms), a group packed into one meta block
// (four blocks), or a jump, call sequence or selection naming other items.
enum Titemkind { ik_data, ik_leftout, ik_longpause, ik_nothing, ik_meta, ik_jump, ik_calls, ik_select };
struct Titem {
    Titemkind kind;
    std::vector<int> targets = {};
};

// The TZX blocks an item writes when it is kept.
int blocksof(Titemkind kind)
{
    switch (kind) {
    case ik_leftout:
    case ik_nothing: return 0;
    case ik_longpause: return 2;
    case ik_meta: return 4;
    default: return 1;
    }
}

struct Tjumpcase {
    const char* what;
    std::vector<Titem> items;
    std::vector<int> dropped;  // the relative items not written: their target is left out
};

// The list of the items: the index of each item's first record in out.
std::vector<int> buildjumptape(const std::vector<Titem>& items, TSpectrumFile& file)
{
    std::vector<int> records, numbers;
    char letter = 'a';
    // Every item takes the next number: targets are named before the items
    // after them are made.
    const int first = file.nextblocknumber();
    for (size_t k = 0; k < items.size(); ++k) {
        records.push_back(file.getblockcount());
        const auto number = [&](int item) { return int64_t(first + item); };
        const Titem& item = items[k];
        switch (item.kind) {
        case ik_data: {
            const std::string data(1, letter++);
            file.addblock(standardblock, data, 1, 1000, false);
            break;
        }
        case ik_leftout: file.addblock(ulapluspalette, std::string(64, '\x1C'), 64, -1, false); break;
        case ik_longpause: file.addinfoblock(tzxpauseblock, {int64_t(100000)}, false); break;
        case ik_nothing: file.addinfoblock(tzxpauseblock, {int64_t(0)}, false); break;
        case ik_meta: {
            TSpectrumFile group;
            group.addinfoblock(tzxgroupstartblock, {"inside"}, false);
            group.addblock(standardblock, std::string("x"), 1, 1000, false);
            group.addblock(standardblock, std::string("y"), 1, 1000, false);
            group.addemptyblock(tzxgroupendblock, false);
            EXPECT_TRUE(group.grouptometablock(0));
            EXPECT_EQ(group.getblockcount(), 1);
            group.copyblock(file, 0, false, false);
            break;
        }
        case ik_jump: file.addinfoblock(tzxjumpblock, {number(item.targets[0])}, false); break;
        case ik_calls:
            for (size_t t = 0; t < item.targets.size(); ++t)
                file.addinfoblock(tzxcallblock, {number(item.targets[t])}, t > 0);
            break;
        case ik_select:
            for (size_t t = 0; t < item.targets.size(); ++t)
                file.addinfoblock(tzxselectionblock, {number(item.targets[t]), "choice " + std::to_string(t)}, t > 0);
            break;
        }
        EXPECT_EQ(file.getblocknumber(records.back()), number(int(k))) << k;
    }
    return records;
}

bool isrelative(Titemkind kind) { return kind == ik_jump || kind == ik_calls || kind == ik_select; }

// The distances tzxlist lists, by the block that holds them.
std::map<int, std::vector<int>> listeddistances(const std::string& listing)
{
    std::map<int, std::vector<int>> distances;
    int block = -1;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("--= Block #"))
            block = std::stoi(line.substr(11));
        const size_t offset = line.find("Offset");
        if (offset == std::string::npos || block < 0)
            continue;
        std::string digits = line.substr(offset + 6);
        digits.erase(0, digits.find_first_not_of(": "));
        const int value = std::stoi(digits.substr(0, digits.find_first_of(": ")));
        // A selection's offset is listed as the field's unsigned value.
        distances[block].push_back(int(int16_t(uint16_t(value))));
    }
    return distances;
}

}  // namespace

// Mended: a jump was written as the distance between the block numbers of
// the list, so a save that left a block out (a ULAplus palette has no TZX
// block) moved it by one block per block left out, and a call sequence or a
// selection the same. Now each distance counts the blocks written; a jump
// whose target is itself left out is not written and named as such.
TEST(TzxControlBlocks, DistancesCountTheBlocksWrittenAndATargetLeftOutLeavesItsJumpOut)
{
    const Tjumpcase cases[] = {
        {"one left out before a jump back", {{ik_data}, {ik_data}, {ik_data}, {ik_data}, {ik_leftout}, {ik_jump, {3}}}, {}},
        {"two left out", {{ik_data}, {ik_data}, {ik_data}, {ik_data}, {ik_leftout}, {ik_leftout}, {ik_jump, {3}}}, {}},
        {"none left out", {{ik_data}, {ik_data}, {ik_data}, {ik_jump, {1}}}, {}},
        {"a jump forward over one left out", {{ik_jump, {3}}, {ik_data}, {ik_leftout}, {ik_data}}, {}},
        {"long pauses and a meta block between",
         {{ik_jump, {5}}, {ik_longpause}, {ik_meta}, {ik_leftout}, {ik_data}, {ik_data}, {ik_meta}, {ik_jump, {2}}},
         {}},
        {"calls across blocks left out", {{ik_data}, {ik_leftout}, {ik_calls, {0, 4}}, {ik_leftout}, {ik_data}}, {}},
        {"a selection across blocks left out",
         {{ik_data}, {ik_leftout}, {ik_select, {0, 4, 2}}, {ik_leftout}, {ik_data}}, {}},
        {"a record that writes no block: the block after it", {{ik_data}, {ik_nothing}, {ik_data}, {ik_jump, {1}}}, {}},
        {"a target left out, and a jump to that jump",
         {{ik_data}, {ik_leftout}, {ik_jump, {1}}, {ik_jump, {2}}, {ik_data}, {ik_jump, {4}}}, {2, 3}},
        {"a call to a block left out: the whole sequence",
         {{ik_data}, {ik_leftout}, {ik_calls, {0, 1}}, {ik_data}, {ik_jump, {3}}, {ik_jump, {2}}}, {2, 5}},
        {"a selection of a block left out", {{ik_select, {1, 2}}, {ik_leftout}, {ik_data}}, {0}},
    };
    const bool tzxlist = toolavailable("tzxlist");
    for (const Tjumpcase& c : cases) {
        SCOPED_TRACE(c.what);
        TSpectrumFile file;
        const std::vector<int> records = buildjumptape(c.items, file);
        const std::set<int> dropped(c.dropped.begin(), c.dropped.end());
        // Where each item's first block lands in the file written.
        std::vector<int> position;
        int blocks = 0;
        for (size_t k = 0; k < c.items.size(); ++k) {
            position.push_back(blocks);
            if (!dropped.count(int(k)))
                blocks += blocksof(c.items[k].kind);
        }
        const Twritten w = writetzx(file);
        ASSERT_EQ(w.code, tzx_ok);
        // Reported: every record left out and every record of a relative
        // block not written.
        std::vector<int> expectedskips;
        for (size_t k = 0; k < c.items.size(); ++k) {
            if (c.items[k].kind != ik_leftout && !dropped.count(int(k)))
                continue;
            const int end = k + 1 < c.items.size() ? records[k + 1] : file.getblockcount();
            for (int i = records[k]; i < end; ++i)
                expectedskips.push_back(i);
        }
        EXPECT_EQ(w.flags.skipped, !expectedskips.empty());
        EXPECT_EQ(w.flags.skippedrecords, expectedskips);

        // Read back, each kept relative record names the block number of
        // its target's first block.
        Tread r;
        readtzx(r, w.bytes);
        ASSERT_EQ(r.code, tzx_ok);
        const int firstnumber = r.file.getblocknumber(firstblock);
        EXPECT_EQ(r.file.lastblocknumber() - firstnumber + 1, blocks);
        for (size_t k = 0; k < c.items.size(); ++k) {
            if (!isrelative(c.items[k].kind) || dropped.count(int(k)))
                continue;
            const int at = r.file.findblocknumber(firstnumber + position[k]);
            ASSERT_GE(at, 0) << k;
            for (size_t t = 0; t < c.items[k].targets.size(); ++t) {
                const int target = c.items[k].targets[t];
                EXPECT_EQ(tzxparamnumber(params(r.file, at + int(t)), jmf_target, -1), firstnumber + position[target])
                    << "item " << k << " target " << target;
                if (c.items[target].kind == ik_data) {
                    EXPECT_EQ(r.file.getblockdatastring(r.file.findblocknumber(firstnumber + position[target])),
                              file.getblockdatastring(records[target]));
                }
            }
        }

        // tzxlist counts the same distances (its libspectrum reads no call
        // sequence).
        const bool calls = std::any_of(c.items.begin(), c.items.end(), [](const Titem& i) { return i.kind == ik_calls; });
        if (!tzxlist || calls)
            continue;
        TTempFolder folder;
        ASSERT_TRUE(writewholefile(folder.file("jumps.tzx"), w.bytes));
        std::string listing;
        ASSERT_EQ(runtool({"tzxlist", "jumps.tzx"}, folder.path(), &listing), 0) << listing;
        const std::map<int, std::vector<int>> listed = listeddistances(listing);
        for (size_t k = 0; k < c.items.size(); ++k) {
            if (!isrelative(c.items[k].kind) || dropped.count(int(k)))
                continue;
            const auto found = listed.find(position[k]);
            ASSERT_NE(found, listed.end()) << listing;
            ASSERT_EQ(found->second.size(), c.items[k].targets.size()) << listing;
            for (size_t t = 0; t < c.items[k].targets.size(); ++t)
                EXPECT_EQ(position[k] + found->second[t], position[c.items[k].targets[t]]) << listing;
        }
    }
}
