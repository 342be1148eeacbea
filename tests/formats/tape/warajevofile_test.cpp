// Warajevo tape files: whole files built from the format's layout (header,
// a chain of raw, packed and tone-sample blocks), packed contents made by a
// small packer of the test's own that follows the format's bit and byte
// streams, the unpacker checked against bytes unpacked by hand, and damaged
// files answering with their codes.
#include "formats/tape/warajevofile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "pzxtesting.h"
#include "support/testsupport.h"
#include "tzxtesting.h"
#include "tapetesting.h"

#include <gtest/gtest.h>

using namespace tapetesting;
using pzxtesting::describeall;

namespace {

// ---------------------------------------------------------------- a packer

// Packs bytes as the unpacker reads them: control bits (most significant
// first) in the bit stream, literals, lengths and offsets in the byte
// stream behind it. Greedy: the longest match the encoding can tell.
struct Tpacked {
    std::string bytes;
    size_t split = 0;  // the last byte of the bit stream
};

class Tpacker {
public:
    Tpacked pack(const std::string& in)
    {
        size_t i = 0;
        while (i < in.size()) {
            size_t bestlength = 0, bestoffset = 0;
            for (size_t back = 1; back <= i && back + 1 <= maxoffset; ++back) {
                size_t n = 0;
                while (i + n < in.size() && n < 265 && in[i + n] == in[i + n - back])
                    ++n;
                const size_t offset = back + 1;
                if (n == 2 && offset > 255)
                    continue;
                if (n > bestlength) {
                    bestlength = n;
                    bestoffset = offset;
                }
            }
            if (bestlength < 2) {
                bit(0);
                bytes_ += in[i++];
                continue;
            }
            match(bestlength, bestoffset);
            i += bestlength;
        }
        Tpacked p;
        std::string control;
        for (size_t k = 0; k < bits_.size(); k += 8) {
            uint8_t c = 0;
            for (size_t b = 0; b < 8; ++b)
                c = uint8_t(c << 1 | (k + b < bits_.size() ? bits_[k + b] : 0));
            control += char(c);
        }
        if (control.empty())
            control += '\0';
        p.split = control.size() - 1;
        p.bytes = control + bytes_;
        return p;
    }

private:
    static constexpr size_t maxoffset = 22 * 256 + 255;

    void bit(int b) { bits_.push_back(b); }
    void bitsof(unsigned value, int count)
    {
        for (int k = count - 1; k >= 0; --k)
            bit(int(value >> k) & 1);
    }
    void match(size_t length, size_t offset)
    {
        bit(1);
        if (length == 2) {
            bitsof(0b010, 3);
            bytes_ += char(offset);
            return;
        }
        if (length == 3)
            bitsof(0b00, 2);
        else if (length <= 5)
            bitsof(0b100 | unsigned(length - 4), 3);
        else if (length <= 9)
            bitsof(0b1100 | unsigned(length - 6), 4);
        else {
            bitsof(0b011, 3);
            bytes_ += char(length - 10);
        }
        bytes_ += char(offset & 0xFF);
        const unsigned high = unsigned(offset >> 8);
        if (high == 0)
            bit(1);
        else if (high >= 7)
            bitsof(0b010000 | (high - 7), 6);
        else if (high >= 3)
            bitsof(0b00100 | (high - 3), 5);
        else
            bitsof(0b0000 | (high - 1), 4);
    }

    std::vector<int> bits_;
    std::string bytes_;
};

// ---------------------------------------------------------------- files

struct Tblock {
    uint16_t size;  // raw size, FFFFh packed block, FFFEh packed tone
    uint8_t kind;
    std::string contents;
};

Tblock raw(uint8_t kind, const std::string& data)
{
    return {uint16_t(data.size()), kind, data};
}

Tblock packed(uint16_t size, uint8_t kind, const std::string& data)
{
    const Tpacked p = Tpacker().pack(data);
    return {size, kind,
            le16(unsigned(data.size())) + le16(unsigned(p.bytes.size())) + le16(unsigned(p.split)) +
                p.bytes};
}

// The blocks chained in the order given, but stored in the file in the
// order of placing (indexes into blocks), so the walk must follow the chain.
// The last block links to an end-of-tape link of its own behind the blocks
// (next offset FFFFFFFFh), or with endlink to the header's at offset 4, as
// the emulator writes its tapes; with lastatend the header names that link
// as the last block.
std::string warajevo(const std::vector<Tblock>& blocks, std::vector<size_t> placing = {}, bool endlink = false,
                     bool lastatend = false)
{
    if (placing.empty())
        for (size_t k = 0; k < blocks.size(); ++k)
            placing.push_back(k);
    std::vector<uint32_t> offsets(blocks.size());
    uint32_t at = 12;
    for (size_t k : placing) {
        offsets[k] = at;
        at += uint32_t(11 + blocks[k].contents.size());
    }
    const uint32_t end = endlink ? 4 : at;
    std::string file = le32(offsets.front()) + le32(lastatend ? end : offsets.back()) + le32(0xFFFFFFFF);
    for (size_t k : placing) {
        const Tblock& b = blocks[k];
        const uint32_t previous = k > 0 ? offsets[k - 1] : 0xFFFFFFFF;
        const uint32_t next = k + 1 < blocks.size() ? offsets[k + 1] : end;
        file += le32(previous) + le32(next) + le16(b.size) + byte(b.kind) + b.contents;
    }
    if (!endlink)
        file += le32(offsets.back()) + le32(0xFFFFFFFF);
    return file;
}

struct Tread {
    TSpectrumFile file;
    int code = -1;
};

void readwarajevo(Tread& r, const std::string& bytes, bool directrecording = true)
{
    TMemoryStream stream(bytes);
    r.code = readwarajevofile(directrecording, r.file, stream, int64_t(bytes.size()), "");
}

std::string hex(const std::string& bytes)
{
    return bytestohexstring(bytes);
}

std::string type(int t)
{
    return std::to_string(t) + ":";
}

}  // namespace

TEST(WarajevoFile, UnpacksTheBytesWorkedOutByHand)
{
    // Control bits 0, 0, 1 010: two literals, then a match of length 2 at
    // offset 3.
    std::string out;
    ASSERT_TRUE(warajevouncompress("\x28\x41\x42\x03", 4, 0, out));
    EXPECT_EQ(out, "ABAB");
}

TEST(WarajevoFile, WhatThePackerPacksUnpacksWhole)
{
    std::string runs = std::string(300, 'a') + "abcabcabc" + pattern(700, 3) + pattern(700, 3);
    runs += runs.substr(0, 2000);  // far matches, high offset bytes 1..7
    for (const std::string& data : {std::string(), std::string("x"), std::string("xyxyxyxy"),
                                    pattern(5000, 1), runs}) {
        const Tpacked p = Tpacker().pack(data);
        std::string out;
        ASSERT_TRUE(warajevouncompress(p.bytes, data.size(), p.split, out)) << data.size();
        EXPECT_EQ(out, data) << data.size();
        if (data.size() > 1000) {
            EXPECT_LT(p.bytes.size(), data.size());
        }
    }
}

TEST(WarajevoFile, AChainOfEveryKindReadsIntoItsRecords)
{
    const std::string header = tapeheader(3, "warajevo", 6912, 16384, 0);
    const std::string screen = std::string(6144, '\0') + std::string(768, '\x38');
    const std::string samples("\xF0\x0F\xA5", 3);
    const std::vector<Tblock> blocks = {
        raw(0, header),
        packed(0xFFFF, 255, screen),
        raw(0x42, "custom"),
        raw(255, ""),
        packed(0xFFFE, 0x0B, samples),  // 22050 Hz, 4 bits in the last byte
        raw(255, "last"),
    };
    // Stored back to front: the walk follows the chain.
    const std::string bytes = warajevo(blocks, {5, 4, 3, 2, 1, 0});
    for (bool direct : {true, false}) {
        Tread r;
        readwarajevo(r, bytes, direct);
        ASSERT_EQ(r.code, wj_ok);
        EXPECT_EQ(params(r.file, 0), "Warajevo tape files");
        EXPECT_EQ(describeall(r.file),
                  (std::vector<std::string>{
                      type(tapescreensheader) + "warajevo=" + hex(header),
                      type(standardblock) + "=" + hex(screen),
                      type(customblock) + "66=" + hex("custom"),
                      type(standardblock),
                      direct ? type(tzxdirectrecording) + "159|4@0=" + hex(samples)
                             : type(warajevotonesampleblock) + "22050|4=" + hex(samples),
                      type(standardblock) + "=" + hex("last"),
                  }));
    }
}

TEST(WarajevoFile, ToneSamplesTakeTheirRateAndBits)
{
    const int expected[4] = {233, 159, 116, 79};
    for (unsigned index = 0; index < 4; ++index) {
        Tread r;
        readwarajevo(r, warajevo({packed(0xFFFE, uint8_t(index << 3 | 6), "\x55")}));
        ASSERT_EQ(r.code, wj_ok);
        EXPECT_EQ(describeall(r.file).at(0),
                  type(tzxdirectrecording) + std::to_string(expected[index]) + "|7@0=55");
    }
}

TEST(WarajevoFile, DamagedFilesAnswerWithCodesAndKeepWhatCameBefore)
{
    const std::string good = warajevo({raw(255, "one"), raw(255, "two")});
    const uint32_t second = 12 + 11 + 3;
    auto withword = [](std::string bytes, size_t at, uint32_t value) {
        return bytes.replace(at, 4, le32(value));
    };
    auto packedcontents = [](const std::string& packedbytes, unsigned length, unsigned split) {
        return Tblock{0xFFFF, 255,
                      le16(length) + le16(unsigned(packedbytes.size())) + le16(split) + packedbytes};
    };
    struct Tcase {
        const char* name;
        std::string bytes;
        int code;
        int records;  // after the file information
    };
    const Tcase cases[] = {
        {"a whole file", good, wj_ok, 2},
        {"the first and last block the same", good.substr(0, 4) + le32(12) + good.substr(8), wj_ok, 1},
        {"a header of 11 bytes", good.substr(0, 11), wj_endoffile, 0},
        {"an end marker of 0", withword(good, 8, 0), wj_badheader, 0},
        {"a first block at the end of the file", withword(good, 0, uint32_t(good.size())), wj_badoffset, 0},
        {"a first block before the start", withword(good, 0, 0xFFFFFFF0), wj_badoffset, 0},
        {"a next block outside the file", withword(good, 12 + 4, 100000), wj_badoffset, 1},
        {"a block header cut", good.substr(0, second + 5), wj_endoffile, 1},
        {"raw contents cut", good.substr(0, good.size() - 8 - 1), wj_endoffile, 1},  // 8: the end link
        // Was followed for ever: the chain never reaches the last block.
        {"a chain back to its start", withword(withword(good, 4, 5), second + 4, 12), wj_chainloop, 2},
        {"packed bytes cut", warajevo({raw(255, "one"), packedcontents("\x28\x41\x42\x03", 4, 0)}).substr(0, 12 + 14 + 17 + 3),
         wj_badpacked, 1},
        {"packed bytes that run out", warajevo({packedcontents("\x28\x41\x42", 4, 0)}), wj_badpacked, 0},
        {"a match before the first byte", warajevo({packedcontents("\x28\x41\x42\x04", 4, 0)}),
         wj_badpacked, 0},
        {"a match at offset 1", warajevo({packedcontents("\x28\x41\x42\x01", 4, 0)}), wj_badpacked, 0},
        {"a match at offset 0", warajevo({packedcontents("\x28\x41\x42\x00", 4, 0)}), wj_badpacked, 0},
        // Was left undefined: the packed bytes end before the length is reached.
        {"packed bytes that end early", warajevo({packedcontents("\x28\x41\x42\x03", 5, 0)}),
         wj_badpacked, 0},
        {"a split beyond the packed bytes", warajevo({packedcontents("\x00\x41", 1, 9)}), wj_badpacked, 0},
    };
    for (const Tcase& c : cases) {
        Tread r;
        readwarajevo(r, c.bytes);
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.file.getblockcount() - pzxtesting::firstblock, c.records) << c.name;
    }
}

TEST(WarajevoFile, TheLoadDispatchReadsItBehindTapAndReportsItsType)
{
    const std::string bytes = warajevo({raw(255, "data")});
    TSpectrumFile file;
    TMemoryStream stream(bytes);
    EXPECT_EQ(file.loadfromstream(stream, "game.TAP", int32_t(bytes.size()), 0xABCD, nullptr, false,
                                  true, false, nullptr),
              ft_warajevo);
    EXPECT_EQ(params(file, 0), "Warajevo tape files");
    EXPECT_EQ(params(file, 1), values({"TAP/TAPW", "0000ABCD", std::to_string(bytes.size())}));
    EXPECT_EQ(file.getblockdatastring(2), "data");
    // A damaged one fails the load; the records read stay.
    std::string damaged = bytes;
    damaged.resize(damaged.size() - 8 - 1);  // the end link, and a byte of the block
    TSpectrumFile broken;
    TMemoryStream cut(damaged);
    EXPECT_EQ(broken.loadfromstream(cut, "game.tap", int32_t(damaged.size()), 0, nullptr, false, true,
                                    false, nullptr),
              0);
    EXPECT_EQ(params(broken, 0), "Warajevo tape files");
}

// The end of a tape is a link of its own at offset 4 of the header (previous
// 0, next FFFFFFFFh): an empty tape is the header alone, and a tape whose
// last block links there ends at that link.
TEST(WarajevoFile, TheEndOfTapeLinkEndsTheChain)
{
    Tread empty;
    readwarajevo(empty, le32(4) + le32(0) + le32(0xFFFFFFFF));
    EXPECT_EQ(empty.code, wj_ok);
    EXPECT_EQ(empty.file.getblockcount(), 2);  // the file information alone

    const std::string header = tapeheader(3, "linked", 4, 32768, 0);
    Tread linked;
    readwarajevo(linked, warajevo({raw(0, header), raw(255, "abcd")}, {1, 0}, true));
    ASSERT_EQ(linked.code, wj_ok);
    EXPECT_EQ(tapedata(linked.file), (std::vector<std::string>{header, "abcd"}));
}

// Files that emulators write and that were misread: a tone-sample block
// stored unpacked (packed length = unpacked length) made the whole file
// unreadable, and a header whose last-block offset names an end-of-tape
// link (the one at offset 4, or one of its own) showed one more, empty
// "Custom data" block. tapeconv reads each to the same blocks.
TEST(WarajevoFile, UnpackedToneSamplesAndALastOffsetAtTheEndLinkRead)
{
    const std::string samples("\xF0\x0F\xA5\x5A\x00\xFF", 6);
    const std::string header = tapeheader(3, "stored", 4, 32768, 0);
    const Tblock stored{0xFFFE, 0x1F, le16(6) + le16(6) + le16(0) + samples};  // 44100 Hz, 8 bits
    const std::string atlink = warajevo({raw(0, header), raw(255, "abcd")}, {}, true, true);
    struct Tcase {
        const char* name;
        std::string bytes;
        std::vector<std::string> records;
    };
    const Tcase cases[] = {
        {"a tone block stored as it stands", warajevo({raw(0, header), stored, raw(255, "abcd")}, {}, true),
         {type(tapebyteheader) + "stored|32768|4=" + hex(header),
          type(tzxdirectrecording) + "79|8@0=" + hex(samples), type(standardblock) + "=" + hex("abcd")}},
        {"the last block named at the end link", atlink,
         {type(tapebyteheader) + "stored|32768|4=" + hex(header), type(standardblock) + "=" + hex("abcd")}},
        // Was one more, empty "Custom data" block (and in every save one
        // more pilot tone): the end link of its own named as the last block.
        {"the last block named at an end link of its own",
         warajevo({raw(0, header), raw(255, "abcd")}, {}, false, true),
         {type(tapebyteheader) + "stored|32768|4=" + hex(header), type(standardblock) + "=" + hex("abcd")}},
    };
    const bool tapeconv = toolavailable("tapeconv");
    for (const Tcase& c : cases) {
        Tread r;
        readwarajevo(r, c.bytes);
        ASSERT_EQ(r.code, wj_ok) << c.name;
        EXPECT_EQ(describeall(r.file), c.records) << c.name;
        if (!tapeconv)
            continue;
        TTempFolder folder;
        ASSERT_TRUE(writewholefile(folder.file("ours.tap"), c.bytes));
        std::string output;
        ASSERT_TRUE(runtool("tapeconv", {"ours.tap", "theirs.tzx"},
                            QString::fromStdString(folder.path()), &output))
            << c.name << output;
        tzxtesting::Tread theirs;
        tzxtesting::readtzx(theirs, filebytes(folder.file("theirs.tzx")));
        ASSERT_EQ(theirs.code, tzx_ok) << c.name;
        EXPECT_EQ(tapedata(theirs.file), tapedata(r.file)) << c.name;
        std::vector<std::string> recordings, ours;
        for (int i = 0; i < theirs.file.getblockcount(); ++i)
            if (theirs.file.getblocktype(i) == tzxdirectrecording)
                recordings.push_back(theirs.file.getblockdatastring(i));
        for (int i = 0; i < r.file.getblockcount(); ++i)
            if (r.file.getblocktype(i) == tzxdirectrecording)
                ours.push_back(r.file.getblockdatastring(i));
        EXPECT_EQ(recordings, ours) << c.name;
    }
}

// libspectrum (fuse-emulator-utils) reads Warajevo tapes too: tapeconv
// turns one made here into a TZX, and our TZX reader finds the blocks our
// Warajevo reader found, raw and packed alike. libspectrum copies a match
// with memcpy, which does not repeat bytes when a match overlaps the bytes it
// copies (offset 2 and the like), so the packed data here repeats only at
// distances longer than any match.
TEST(WarajevoFile, TapeconvReadsTheBlocksWeRead)
{
    if (!toolavailable("tapeconv"))
        GTEST_SKIP() << "fuse-emulator-utils is not installed";
    std::string noise;
    uint32_t seed = 12345;
    for (int k = 0; k < 1500; ++k) {
        seed = seed * 1103515245u + 12345u;
        noise += char(seed >> 24);
    }
    const std::string repeated = noise + noise.substr(0, 1200) + noise.substr(300, 900);
    const std::string header = tapeheader(3, "oracle", uint16_t(repeated.size()), 16384, 0);
    const std::string bytes = warajevo(
        {raw(0, header), packed(0xFFFF, 255, repeated), raw(0x42, "custom"), raw(255, pattern(200, 4))},
        {2, 0, 3, 1}, true);
    Tread ours;
    readwarajevo(ours, bytes);
    ASSERT_EQ(ours.code, wj_ok);
    ASSERT_EQ(tapedata(ours.file), (std::vector<std::string>{header, repeated, "custom", pattern(200, 4)}));

    TTempFolder folder;
    ASSERT_TRUE(writewholefile(folder.file("ours.tap"), bytes));
    std::string output;
    ASSERT_TRUE(runtool("tapeconv", {"ours.tap", "theirs.tzx"}, QString::fromStdString(folder.path()), &output))
        << output;
    tzxtesting::Tread theirs;
    tzxtesting::readtzx(theirs, filebytes(folder.file("theirs.tzx")));
    ASSERT_EQ(theirs.code, tzx_ok);
    EXPECT_EQ(tapedata(theirs.file), tapedata(ours.file));
}

TEST(WarajevoFile, MessagesTableHasATextForEveryCode)
{
    for (int code = wj_endoffile; code <= wj_chainloop; ++code)
        EXPECT_FALSE(warajevoresultmessages[code].empty()) << code;
}
