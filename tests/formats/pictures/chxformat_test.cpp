// Big character files: ID texts by table, files built here from the layout,
// damaged headers, and sets of coloured and transparent characters written
// and read back.
#include "formats/pictures/chxformat.h"

#include "model/filetypes.h"
#include "pictesting.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Low 16 bits of v as two bytes, low byte first, the way the layout stores its offsets: 517
// (0x205) becomes the bytes 0x05, 0x02.
std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// Fills n bytes with i * 11 + seed, cut to a byte, so each definition's cells differ and a
// record's data can be compared with cells() of the same length and seed.
std::string cells(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(i * 11 + size_t(seed));
    return s;
}

// One character definition: kind 0 is coloured and 1 transparent (see coloured() and
// transparent()); width and height count cells; data holds the cells that follow the 3-byte
// header.
struct Tdefinition {
    int kind, width, height;
    std::string data;
};

// A file of the definitions in ascending order; offsets as a writer gives them.
std::string chxfile(const std::map<int, Tdefinition>& characters, int version = 0)
{
    // 256 offsets of two bytes each, zero for every code with no definition; with the 4-byte magic
    // and the version byte before them, the first definition starts at byte 517.
    std::string offsets(512, '\0');
    std::string body;
    // std::map walks its keys in ascending order, so the definitions are laid down by ascending
    // code whatever order the initialiser lists them in.
    for (const auto& [id, d] : characters) {
        // Each offset is where its definition will sit: the first at 517, and the one after a 1 x
        // 1 coloured definition at 517 + 3 + 9 = 529.
        const unsigned offset = unsigned(517 + body.size());
        // Code id's entry lies 2 * id bytes into the table, e.g. code 65 at 130.
        offsets.replace(size_t(2 * id), 2, le16(offset));
        body += char(d.kind);
        body += char(d.width);
        body += char(d.height);
        body += d.data;
    }
    // The length 4 keeps the magic's NUL, where a plain literal would stop.
    return std::string("CHX\0", 4) + char(version) + offsets + body;
}

// A coloured cell takes 9 bytes and a transparent one 8, so coloured(4, 4) holds 144 bytes and
// transparent(2, 3) holds 48, the lengths the record checks below expect.
Tdefinition coloured(int w, int h, int seed) { return {0, w, h, cells(size_t(w * h * 9), seed)}; }
Tdefinition transparent(int w, int h, int seed) { return {1, w, h, cells(size_t(w * h * 8), seed)}; }

// Calls the reader directly so a test sees its result code, not a detected file type.
int readchx(TSpectrumFile& file, const std::string& bytes)
{
    TMemoryStream stream(bytes);
    return readchxfile(file, stream, "", false, int64_t(bytes.size()));
}

}  // namespace

TEST(ChxCharacters, IdTextsNameTheirCodes)
{
    struct Tcase {
        int id;
        const char* text;
    };
    // Codes 33 to 126 show as the character itself, '[' (91) included; 32, 127 and the codes
    // outside that range are written as a bracketed decimal number, and each text turns back into
    // its code.
    const Tcase cases[] = {{65, "A"}, {32, "[32]"}, {127, "[127]"}, {200, "[200]"},
                           {33, "!"}, {126, "~"},   {0, "[0]"},     {255, "[255]"}, {91, "["}};
    for (const Tcase& c : cases) {
        EXPECT_EQ(chxidtotext(c.id), c.text);
        EXPECT_EQ(chxtexttoid(c.text), c.id);
    }
    // Only 0 to 255 have a text; anything else gives an empty one.
    EXPECT_EQ(chxidtotext(256), "");
    EXPECT_EQ(chxidtotext(-1), "");
    EXPECT_EQ(chxtexttoid("[x]"), -1);
    EXPECT_EQ(chxtexttoid("AB"), -1);
    EXPECT_EQ(chxtexttoid(""), -1);
}

TEST(ChxCharacters, EachDefinedCharacterBecomesARecord)
{
    const std::string bytes = chxfile({{32, coloured(1, 1, 1)},
                                       {65, transparent(2, 3, 2)},
                                       {200, coloured(4, 4, 3)}});
    TSpectrumFile file;
    ASSERT_EQ(loadbytes(file, bytes, "c.chx"), ft_chx);
    // Two information records come first, then one record per defined code in ascending order,
    // typed by the definition's kind.
    ASSERT_EQ(types(file), (std::vector<int>{commonfiletypeinfo, commonfileinfo, colouredcharmap,
                                             transparentcharmap, colouredcharmap}));
    // A character record's parameters are its ID text, width and height.
    EXPECT_EQ(params(file, 2), values({"[32]", "1", "1"}));
    EXPECT_EQ(params(file, 3), values({"A", "2", "3"}));
    EXPECT_EQ(params(file, 4), values({"[200]", "4", "4"}));
    EXPECT_EQ(file.getblockdatastring(3), cells(48, 2));
    EXPECT_EQ(file.getblocklength(4), 144);
}

TEST(ChxCharacters, DamagedFilesGiveTheirCodes)
{
    // good holds code 32 at 517 with 3 + 9 bytes and code 40 at 529 with 3 + 36, 568 bytes in all.
    const std::string good = chxfile({{32, coloured(1, 1, 1)}, {40, coloured(2, 2, 5)}});
    // Only code 33 is defined; the reader, like the writer below, refuses a set without code 32.
    std::string nospace = chxfile({{33, coloured(1, 1, 1)}});
    std::string badkind = good;
    // Byte 517 is the first definition's kind; 2 is neither coloured nor transparent.
    badkind[517] = 2;
    std::string wide = good;
    // Byte 518 is its width; 5 cells is refused, while 4 (as in the test above) is read.
    wide[518] = 5;
    struct Tcase {
        const char* what;
        std::string bytes;
        int code;
        int characters;  // records read before the code
    };
    // 516 bytes is one short of the header and table; 517 + 12 + 2 keeps the whole first
    // definition and two of the second's three header bytes.
    const Tcase cases[] = {
        {"a whole file", good, chx_ok, 2},
        {"516 bytes", good.substr(0, 516), chx_endoffile, 0},
        {"another magic", "CHY" + good.substr(3), chx_noheader, 0},
        {"version 1", chxfile({{32, coloured(1, 1, 1)}}, 1), chx_badversion, 0},
        {"no space", nospace, chx_nospace, 0},
        {"a kind of 2", badkind, chx_badcharacterheader, 0},
        {"5 cells wide", wide, chx_badcharacterheader, 0},
        {"the second cut short", good.substr(0, good.size() - 1), chx_endoffile, 1},
        {"the second's header cut short", good.substr(0, 517 + 12 + 2), chx_endoffile, 1},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        EXPECT_EQ(readchx(file, c.bytes), c.code) << c.what;
        // Records read before a fault stay in the file: the two information records plus the
        // characters the case counts.
        EXPECT_EQ(file.getblockcount(), 2 + c.characters) << c.what;
    }
}

TEST(ChxCharacters, OffsetsOnlySayWhichCodesAreDefined)
{
    // Offsets out of order (and wrong): the definitions are still read one
    // after another in ascending code order.
    std::string bytes = chxfile({{32, coloured(1, 1, 1)}, {50, transparent(1, 2, 2)}});
    // The table starts after the 5 bytes of magic and version; code 32's entry gets 60000 and code
    // 50's gets 1, and neither points at a definition.
    bytes.replace(5 + 2 * 32, 2, le16(60000));
    bytes.replace(5 + 2 * 50, 2, le16(1));
    TSpectrumFile file;
    ASSERT_EQ(readchx(file, bytes), chx_ok);
    // Record 3 is code 50, whose ID text is the digit 2; its 1 x 2 transparent cells are 16 bytes,
    // read from just after code 32's definition.
    EXPECT_EQ(params(file, 3), values({"2", "1", "2"}));
    EXPECT_EQ(file.getblockdatastring(3), cells(16, 2));
}

TEST(ChxCharacters, ColouredAndTransparentCharactersRoundTrip)
{
    const std::map<int, Tdefinition> set = {{0, transparent(4, 4, 9)},
                                            {32, coloured(1, 1, 1)},
                                            {34, coloured(2, 1, 3)},  // the double quote
                                            {65, transparent(3, 2, 4)},
                                            {255, coloured(4, 4, 5)}};
    const std::string bytes = chxfile(set);
    // Written from records added in another order: ascending in the file.
    TSpectrumFile doc;
    // Records are added in descending code order, yet the writer's output must equal chxfile(set),
    // which lays the codes out ascending.
    for (int id : {255, 65, 34, 32, 0}) {
        const Tdefinition& d = set.at(id);
        doc.addblockparams(d.kind ? transparentcharmap : colouredcharmap,
                           {chxidtotext(id), int64_t(d.width), int64_t(d.height)}, d.data,
                           int32_t(d.data.size()), -1, false);
    }
    const Tsaved saved = savebytes(doc, "c.chx");
    ASSERT_EQ(saved.code, chx_ok);
    EXPECT_EQ(saved.bytes, bytes);
    TSpectrumFile back;
    ASSERT_EQ(loadbytes(back, saved.bytes, "c.chx"), ft_chx);
    // Record 4 is the third code, 34, whose text is the double quote itself.
    EXPECT_EQ(params(back, 4), values({"\"", "2", "1"}));
    EXPECT_EQ(savebytes(back, "d.chx").bytes, bytes);
}

TEST(ChxCharacters, TheWriterRefusesWhatTheFileCannotHold)
{
    // Builds a file of coloured character records; the data length is given apart from width and
    // height so a case can make them disagree.
    auto doc = [](std::initializer_list<std::tuple<std::string, int, int, int>> maps) {
        auto file = std::make_unique<TSpectrumFile>();
        for (const auto& [id, w, h, length] : maps)
            file->addblockparams(colouredcharmap, {id, int64_t(w), int64_t(h)},
                                 cells(size_t(length), 1), length, -1, false);
        return file;
    };
    struct Tcase {
        const char* what;
        std::unique_ptr<TSpectrumFile> file;
        int code;
    };
    Tcase cases[] = {
        {"the same ID twice", doc({{"[32]", 1, 1, 9}, {"[32]", 1, 1, 9}}), chx_duplicate},
        {"5 cells wide", doc({{"[32]", 5, 1, 45}}), chx_badsize},
        {"0 cells high", doc({{"[32]", 1, 0, 9}}), chx_badsize},
        {"an ID of two letters", doc({{"[32]", 1, 1, 9}, {"AB", 1, 1, 9}}), chx_badid},
        {"a bracketed non-number", doc({{"[x]", 1, 1, 9}}), chx_badid},
        {"an ID of 256", doc({{"[256]", 1, 1, 9}}), chx_badid},
        {"no space", doc({{"A", 1, 1, 9}}), chx_nospace},
        // Cells that are not the character's size would shift every
        // definition after it.
        {"8 bytes for a coloured cell", doc({{"[32]", 1, 1, 8}}), chx_badsize},
        {"a space", doc({{"[32]", 1, 1, 9}}), chx_ok},
    };
    for (Tcase& c : cases) {
        TMemoryStream out;
        bool skipped;
        EXPECT_EQ(writechxfile(*c.file, out, skipped), c.code) << c.what;
        if (c.code != chx_ok) {
            // A refused set writes nothing at all, so every check happens before the first byte is
            // written.
            EXPECT_EQ(out.size(), 0u) << c.what;
        }
    }
}
