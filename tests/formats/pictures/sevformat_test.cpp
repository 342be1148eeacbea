// SEV pictures: files built here from the header layout, read by case table,
// and documents of frames and masks written and read back.
#include "formats/pictures/sevformat.h"

#include "model/filetypes.h"
#include "pictesting.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// Two bytes, low byte first: 258 gives 0x02 then 0x01.
std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// Fourteen bytes: the magic, the major and minor version, then the map kind, the frame count less
// one, and the width and height in pixels, each two bytes low first. Three frames are stored as 2.
std::string header(int major, int minor, int kind, int frames, int width, int height)
{
    return std::string("Sev\0", 4) + char(major) + char(minor) + le16(unsigned(kind)) +
           le16(unsigned(frames - 1)) + le16(unsigned(width)) + le16(unsigned(height));
}

// Byte i is i*3 + seed*17 mod 256, so seed 1 starts 17, 20 and seed 2 starts 34, 37; a swapped or
// misplaced map shows as different bytes.
std::string bytes(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(i * 3 + size_t(seed) * 17);
    return s;
}

std::string frameparams(int id, int x, int y)
{
    return values({std::to_string(id), std::to_string(x), std::to_string(y)});
}

// A map of x by y cells takes 9 bytes a cell when coloured and 8 when a mask, so 2 by 1 cells give
// 18 and 16 bytes; a length given overrides this.
void addmap(TSpectrumFile& file, int type, int id, int x, int y, int length = -1)
{
    const int cell = type == colouredcharmap ? 9 : 8;
    if (length < 0)
        length = x * y * cell;
    // The seed is id*2, plus one for a coloured map: map 1 is seed 3 when coloured and seed 2 as a
    // mask.
    file.addblockparams(type, {std::to_string(id), int64_t(x), int64_t(y)},
                        bytes(size_t(length), id * 2 + (type == colouredcharmap)), length, -1, false);
}

int readsev(TSpectrumFile& file, const std::string& data)
{
    TMemoryStream stream(data);
    return readsevfile(file, stream, "", int64_t(data.size()), true, true, false);
}

}  // namespace

TEST(SevPictures, FramesAndMasksReadInTurn)
{
    // 20 x 10 pixels: 3 x 2 cells.
    std::string file = header(0, 8, 2, 3, 20, 10);
    // 20 by 10 pixels round up to 3 by 2 cells, so each frame is 54 coloured bytes then 48 mask
    // bytes; the mask is seeded 10 higher so the two maps differ.
    for (int frame = 1; frame <= 3; ++frame)
        file += bytes(54, frame) + bytes(48, frame + 10);
    TSpectrumFile doc;
    ASSERT_EQ(readsev(doc, file), sev_ok);
    // Four leading records come first, then the maps in file order.
    ASSERT_EQ(types(doc), (std::vector<int>{commonfiletypeinfo, commonfileinfo, commonversioninfo,
                                            imageformatdescription, colouredcharmap,
                                            transparentcharmap, colouredcharmap, transparentcharmap,
                                            colouredcharmap, transparentcharmap}));
    EXPECT_EQ(params(doc, 2), "v0.8");
    // The size record keeps pixels, not the cells the maps carry.
    EXPECT_EQ(params(doc, 3), values({"20", "10"}));
    for (int frame = 1; frame <= 3; ++frame) {
        // Frame 1's maps are records 4 and 5, and frame 3's are 8 and 9.
        const int at = 2 + 2 * frame;
        EXPECT_EQ(params(doc, at), frameparams(frame, 3, 2));
        EXPECT_EQ(params(doc, at + 1), frameparams(frame, 3, 2));
        EXPECT_EQ(doc.getblockdatastring(at), bytes(54, frame));
        EXPECT_EQ(doc.getblockdatastring(at + 1), bytes(48, frame + 10));
    }

    // Version 0.0: one coloured map.
    TSpectrumFile old;
    // Kind 1 at version 0.0 is one frame of 3 by 2 cells with no mask, so 54 bytes make the whole
    // body.
    ASSERT_EQ(readsev(old, header(0, 0, 1, 1, 24, 16) + bytes(54, 1)), sev_ok);
    ASSERT_EQ(old.getblockcount(), 5);
    EXPECT_EQ(old.getblocktype(4), colouredcharmap);
    EXPECT_EQ(params(old, 4), frameparams(1, 3, 2));
    EXPECT_EQ(old.getblocklength(4), 54);
}

TEST(SevPictures, DamagedFilesGiveTheirCodes)
{
    struct Tcase {
        const char* what;
        std::string file;
        int code;
    };
    // Where a body follows, it holds just what the header asks for: 297 bytes are 33 cells of 9
    // for width 257, and 17 bytes are one cell's map and mask. Each code therefore comes from the
    // header check, not from a short file. Version 0.0 allows only one frame of kind 1.
    const Tcase cases[] = {
        {"ten bytes", std::string(10, 'S'), sev_endoffile},
        {"another magic", "SEV" + std::string(11, '\0'), sev_noheader},
        {"version 0.7", header(0, 7, 1, 1, 8, 8) + bytes(9, 1), sev_badversion},
        {"version 1.0", header(1, 0, 1, 1, 8, 8) + bytes(9, 1), sev_badversion},
        {"width 257", header(0, 8, 1, 1, 257, 8) + bytes(33 * 9, 1), sev_badheader},
        {"width 0", header(0, 8, 1, 1, 0, 8), sev_badheader},
        {"height 193", header(0, 6, 1, 1, 8, 193), sev_badheader},
        {"33 frames", header(0, 8, 1, 33, 8, 8) + bytes(33 * 9, 1), sev_badheader},
        {"map kind 3", header(0, 8, 3, 1, 8, 8) + bytes(17, 1), sev_badheader},
        {"version 0.0 with two frames", header(0, 0, 1, 2, 8, 8) + bytes(18, 1), sev_badheader},
        {"version 0.0 with masks", header(0, 0, 2, 1, 8, 8) + bytes(17, 1), sev_badheader},
    };
    // A fresh document each time, so no records carry over from the case before.
    for (const Tcase& c : cases) {
        TSpectrumFile doc;
        EXPECT_EQ(readsev(doc, c.file), c.code) << c.what;
    }
}

// Frames were read one by one until the file ran out; the frame count and
// size the header claims are now checked against the file before any frame
// is read, so a file cut short adds no half a sprite.
TEST(SevPictures, AFileShorterThanItsHeaderClaimsReadsNoFrame)
{
    TRecordedMessages recorded;
    // 16 by 16 pixels make 68-byte frames (36 coloured, 32 mask). Three frames need 204 bytes, and
    // these 172 are two frames plus a third coloured map without its mask.
    const std::string file = header(0, 8, 2, 3, 16, 16) + bytes(2 * (36 + 32) + 36, 1);
    TSpectrumFile doc;
    TMemoryStream stream(file);
    EXPECT_EQ(readsevfile(doc, stream, "", int64_t(file.size()), true, true, true), sev_endoffile);
    // The refusal comes before even the image format record is added.
    EXPECT_EQ(types(doc), (std::vector<int>{commonfiletypeinfo, commonfileinfo, commonversioninfo}));
    // No frame byte was consumed.
    EXPECT_EQ(stream.position(), size_t(sevheadersize));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Unexpected end of file!");
}

TEST(SevPictures, TheWriterChecksOrderCountsAndSizes)
{
    // Each case gets its own document on the heap, filled by the lambda given.
    auto doc = [](auto fill) {
        auto file = std::make_unique<TSpectrumFile>();
        fill(*file);
        return file;
    };
    // 16 by 8 pixels are 2 by 1 cells, the size of the maps added below.
    auto format = [](TSpectrumFile& f, int w = 16, int h = 8) {
        f.addinfoblock(imageformatdescription, {int64_t(w), int64_t(h)}, false);
    };
    struct Tcase {
        const char* what;
        std::unique_ptr<TSpectrumFile> file;
        int code;
    };
    Tcase cases[] = {
        {"a mask straight after the format", doc([&](TSpectrumFile& f) {
             format(f);
             addmap(f, transparentcharmap, 1, 2, 1);
             addmap(f, colouredcharmap, 1, 2, 1);
         }),
         sev_ok},
        {"two masks in a row", doc([&](TSpectrumFile& f) {
             format(f);
             addmap(f, colouredcharmap, 1, 2, 1);
             addmap(f, transparentcharmap, 1, 2, 1);
             addmap(f, transparentcharmap, 2, 2, 1);
         }),
         sev_badorder},
        {"FILE INFO between two maps", doc([&](TSpectrumFile& f) {
             format(f);
             addmap(f, colouredcharmap, 1, 2, 1);
             // A file type record between maps is out of order, while a text record after them is
             // accepted (the last case).
             f.addfiletypeinfo(ft_sev, "", true, 0);
             addmap(f, colouredcharmap, 2, 2, 1);
         }),
         sev_badorder},
        {"33 coloured maps", doc([&](TSpectrumFile& f) {
             format(f);
             // 33 frames are one too many, as on reading, whether the maps come alone or in pairs.
             for (int i = 1; i <= 33; ++i)
                 addmap(f, colouredcharmap, i, 2, 1);
         }),
         sev_toomanymaps},
        {"33 pairs", doc([&](TSpectrumFile& f) {
             format(f);
             for (int i = 1; i <= 33; ++i) {
                 addmap(f, colouredcharmap, i, 2, 1);
                 addmap(f, transparentcharmap, i, 2, 1);
             }
         }),
         sev_toomanymaps},
        {"no image format", doc([&](TSpectrumFile& f) { addmap(f, colouredcharmap, 1, 2, 1); }),
         sev_noimageformat},
        {"nothing", doc([&](TSpectrumFile&) {}), sev_noimageformat},
        {"no maps", doc([&](TSpectrumFile& f) { format(f); }), sev_nomaps},
        {"two formats", doc([&](TSpectrumFile& f) {
             format(f);
             format(f);
         }),
         sev_twoimageformats},
        {"a format after a map", doc([&](TSpectrumFile& f) {
             format(f);
             addmap(f, colouredcharmap, 1, 2, 1);
             format(f);
         }),
         sev_formatnotfirst},
        {"300 pixels wide", doc([&](TSpectrumFile& f) { format(f, 300, 8); }), sev_badpixelsize},
        {"0 pixels wide", doc([&](TSpectrumFile& f) { format(f, 0, 8); }), sev_badpixelsize},
        {"masks alone", doc([&](TSpectrumFile& f) {
             format(f);
             addmap(f, transparentcharmap, 1, 2, 1);
         }),
         sev_unmatchedmasks},
        {"two coloured, one mask", doc([&](TSpectrumFile& f) {
             format(f);
             addmap(f, colouredcharmap, 1, 2, 1);
             addmap(f, transparentcharmap, 1, 2, 1);
             addmap(f, colouredcharmap, 2, 2, 1);
         }),
         sev_unmatchedmasks},
        {"a map of other cells", doc([&](TSpectrumFile& f) {
             format(f);
             // Three cells wide, where 16 pixels give two.
             addmap(f, colouredcharmap, 1, 3, 1);
         }),
         sev_mapmismatch},
        // A map whose bytes are not its cells would shift every later frame.
        {"a map of 17 bytes for 2 cells", doc([&](TSpectrumFile& f) {
             format(f);
             // 17 bytes, where 2 cells of 9 need 18.
             addmap(f, colouredcharmap, 1, 2, 1, 17);
         }),
         sev_mapmismatch},
        {"a text record", doc([&](TSpectrumFile& f) {
             format(f);
             addmap(f, colouredcharmap, 1, 2, 1);
             f.addinfoblock(tzxtextblock, {std::string("x")}, false);
         }),
         sev_ok},
    };
    for (Tcase& c : cases) {
        TMemoryStream out;
        bool skipped;
        EXPECT_EQ(writesevfile(*c.file, out, skipped), c.code) << c.what;
        if (c.code != sev_ok) {
            // A refused document writes no byte, even when its fault comes after the first maps.
            EXPECT_EQ(out.size(), 0u) << c.what;
        }
    }

    // Mask before coloured map: the frame is still written coloured map
    // first, so the file reads back right.
    TMemoryStream out;
    bool skipped;
    ASSERT_EQ(writesevfile(*cases[0].file, out, skipped), sev_ok);
    // Map 1's coloured bytes (seed 3, 2 cells of 9) come before its mask (seed 2, 2 cells of 8).
    EXPECT_EQ(out.bytes(), header(0, 8, 2, 1, 16, 8) + bytes(18, 3) + bytes(16, 2));
}

TEST(SevPictures, ASpriteOfFramesAndMasksRoundTrips)
{
    TSpectrumFile doc;
    doc.addinfoblock(imageformatdescription, {int64_t(40), int64_t(20)}, false);
    for (int frame = 1; frame <= 4; ++frame) {
        addmap(doc, colouredcharmap, frame, 5, 3);
        addmap(doc, transparentcharmap, frame, 5, 3);
    }
    const Tsaved saved = savebytes(doc, "s.sev");
    ASSERT_EQ(saved.code, sev_ok);
    EXPECT_FALSE(saved.skipped);
    // 40 by 20 pixels are 5 by 3 cells, so a frame is 15 * 9 + 15 * 8 = 255 bytes and four frames
    // give 1020.
    EXPECT_EQ(saved.bytes.size(), size_t(sevheadersize + 4 * 15 * 17));
    // Kind 2 marks frames with masks, and the count of 4 is stored as 3.
    EXPECT_EQ(saved.bytes.substr(0, 14), header(0, 8, 2, 4, 40, 20));

    // Read through the picture import: the same records after the file type.
    TSpectrumFile back;
    ASSERT_EQ(loadbytes(back, saved.bytes, "s.sev"), ft_sev);
    ASSERT_EQ(back.getblockcount(), 2 + 1 + 8);
    EXPECT_EQ(back.getblocktype(0), commonfiletypeinfo);
    std::vector<std::string> a = records(doc), b = records(back);
    // Only the loaded document starts with a file type record.
    b.erase(b.begin());  // FILE TYPE
    EXPECT_EQ(a, b);
    // Saving what was read gives back the same bytes.
    EXPECT_EQ(savebytes(back, "t.sev").bytes, saved.bytes);
}
