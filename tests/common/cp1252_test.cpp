// The Windows-1252 table, UTF-8 checks and text files in either encoding.
#include "common/cp1252.h"
#include "common/memorystream.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::string_literals;

TEST(Cp1252, KnownCodePoints)
{
    struct Row { unsigned char byte; uint32_t cp; };
    const Row rows[] = {
        {0x41, 0x41},     {0x00, 0x00},     {0x80, 0x20AC},  // euro sign
        {0x8A, 0x0160},   {0x99, 0x2122},   {0x9F, 0x0178},
        {0xA0, 0xA0},     {0xB4, 0xB4},     {0xE9, 0xE9},    // the prime of AF´ is B4h
        {0x81, 0x81},     {0x8D, 0x8D},     {0x8F, 0x8F},    // undefined: their C1 code points
        {0x90, 0x90},     {0x9D, 0x9D},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(cp1252tounicode(r.byte), r.cp) << int(r.byte);
        unsigned char b = 0;
        ASSERT_TRUE(unicodetocp1252(r.cp, b)) << r.cp;
        EXPECT_EQ(b, r.byte);
    }
    unsigned char b;
    for (uint32_t cp : {0x80u, 0x82u, 0x9Fu, 0x100u, 0x20ACu + 1, 0x1F600u})
        EXPECT_FALSE(unicodetocp1252(cp, b)) << cp;
}

TEST(Cp1252, EveryByteRoundTripsThroughUtf8)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    std::string utf8 = cp1252toutf8(all);
    EXPECT_TRUE(isvalidutf8(utf8));
    EXPECT_EQ(utf8tocp1252(utf8), all);
    std::string inplace = utf8;
    EXPECT_EQ(decodetextinplace(inplace).encoding, te_utf8);
    EXPECT_EQ(inplace, all);
    EXPECT_EQ(cp1252toutf8("\x80 caf\xE9 AF\xB4"), "\xE2\x82\xAC caf\xC3\xA9 AF\xC2\xB4");
}

TEST(Cp1252, Utf8WithoutA1252FormOrBrokenBecomesQuestionMark)
{
    EXPECT_EQ(utf8tocp1252("a\xE2\x86\x92" "b"), "a?b");        // U+2192 arrow
    EXPECT_EQ(utf8tocp1252("\xF0\x9F\x98\x80"), "?");            // emoji
    EXPECT_EQ(utf8tocp1252("x\xC3"), "x?");                       // cut short
    EXPECT_EQ(utf8tocp1252("\xC0\x80"), "??");                    // overlong NUL
    EXPECT_EQ(utf8tocp1252("\xC2\x80"), "?");                     // U+0080 is not the euro sign
}

TEST(Cp1252, ValidUtf8Table)
{
    struct Row { std::string bytes; bool valid; };
    const Row rows[] = {
        {"", true},
        {"plain ascii\0with nul"s, true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\xED\xA0\x80", false},         // a surrogate
        {"\xC1\xBF", false},             // overlong
        {"\xE0\x9F\xBF", false},         // overlong
        {"\xE9", false},                 // a 1252 e-acute
        {"\xC3", false},
        {"\x80", false},
        {"\xFF", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(isvalidutf8(r.bytes), r.valid) << bytestohexstring(r.bytes);
}

// A file name in a message keeps every letter: a Latin one as its
// Windows-1252 byte, one the code page lacks marked and read back whole.
// Mended: "Игра 3.tzx" was said as "???? 3.tzx".
TEST(Cp1252, FileNamesReachTheUserWhole)
{
    struct Row {
        std::string name;     // as the system writes it
        std::string cp1252;   // as a cell of the program's text holds it
    };
    const Row rows[] = {
        {"/tmp/game.tzx", "/tmp/game.tzx"},
        {"/tmp/caf\xC3\xA9 \xC3\xB1.tap", "/tmp/caf\xE9 \xF1.tap"},                       // Latin: kept
        {"/tmp/\xE2\x82\xAC.tap", "/tmp/\x80.tap"},                                        // the euro sign has a byte
        {"/tmp/\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 3.tzx", "/tmp/???? 3.tzx"},             // Игра
        {"/tmp/\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xC3\xB1 2.tzx", "/tmp/???? \xF1 2.tzx"}, // Игра ñ
        {"/tmp/\xF0\x9F\x98\x80.z80", "/tmp/?.z80"},                                       // beyond the first plane
        {"/tmp/caf\xE9.tap", "/tmp/caf\xE9.tap"},                                            // no UTF-8: taken as 1252
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(bytestohexstring(r.name));
        EXPECT_EQ(filenamecp1252(r.name), r.cp1252);
        const std::string message = "File \"" + filenametext(r.name) + "\" could not be read: \x80.";
        const std::string name = isvalidutf8(r.name) ? r.name : cp1252toutf8(r.name);
        EXPECT_EQ(messagetoutf8(message), "File \"" + name + "\" could not be read: \xE2\x82\xAC.");
    }
    // Only a mark before a character the code page lacks is read as one: a
    // program's own text with the byte 1Bh in it is shown as it is.
    EXPECT_EQ(messagetoutf8("\x1B\xC3\xA9"), "\x1B\xC3\x83\xC2\xA9");  // é has a byte
    EXPECT_EQ(messagetoutf8("\x1B" "a\x1B"), "\x1B" "a\x1B");
    EXPECT_EQ(messagetoutf8("\x1B\xD0"), "\x1B\xC3\x90");                  // cut short
}

TEST(TextFiles, DecodeTable)
{
    struct Row {
        std::string bytes;
        TStringList lines;
        Ttextencoding encoding;
        bool bom;
        Tlineending ending;
        bool finalnewline;
    };
    const Row rows[] = {
        {"", {}, te_utf8, false, le_lf, true},
        {"a\nb\n", {"a", "b"}, te_utf8, false, le_lf, true},
        {"a\r\nb", {"a", "b"}, te_utf8, false, le_crlf, false},
        {"a\rb\r", {"a", "b"}, te_utf8, false, le_cr, true},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}, te_utf8, false, le_crlf, true},
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}, te_utf8, false, le_lf, false},  // mixed: first wins
        {"\n", {""}, te_utf8, false, le_lf, true},
        {"caf\xC3\xA9\n", {"caf\xE9"}, te_utf8, false, le_lf, true},
        {"caf\xE9\r\n", {"caf\xE9"}, te_cp1252, false, le_crlf, true},
        {"\xEF\xBB\xBF" "ld a,\xC2\xB4\n", {"ld a,\xB4"}, te_utf8, true, le_lf, true},
        {"\xEF\xBB\xBF" "x\xE9", {"\xEF\xBB\xBFx\xE9"}, te_cp1252, false, le_lf, false},  // BOM but not UTF-8
        {"\xEF\xBB\xBF", {}, te_utf8, true, le_lf, true},
        {"a\xE2\x86\x92" "b\r\n\xF0\x9F\x98\x80", {"a?b", "?"}, te_utf8, false, le_crlf, false},  // no 1252 form
        {"\r", {""}, te_utf8, false, le_cr, true},
        {"\r\r\n", {"", ""}, te_utf8, false, le_cr, true},
        {"abcdefgh\r\nijklmnopq\rr\n", {"abcdefgh", "ijklmnopq", "r"}, te_utf8, false, le_crlf, true},
        {"abcdefg\r\nx", {"abcdefg", "x"}, te_utf8, false, le_crlf, false},  // CRLF across eight bytes
        {"\x80\x81\x8D\x8F\x90\x9D\xFF\n\xA0", {"\x80\x81\x8D\x8F\x90\x9D\xFF", "\xA0"}, te_cp1252, false, le_lf,
         false},
    };
    for (const Row& r : rows) {
        TStringList lines{"stale"};
        Ttextformat f = decodetext(r.bytes, lines);
        EXPECT_EQ(lines, r.lines) << bytestohexstring(r.bytes);
        EXPECT_EQ(f.encoding, r.encoding) << bytestohexstring(r.bytes);
        EXPECT_EQ(f.bom, r.bom) << bytestohexstring(r.bytes);
        EXPECT_EQ(f.lineending, r.ending) << bytestohexstring(r.bytes);
        EXPECT_EQ(f.finalnewline, r.finalnewline) << bytestohexstring(r.bytes);
        // Decoded in place and cut into views, the same lines and format.
        std::string text = r.bytes;
        EXPECT_EQ(decodetextinplace(text), f) << bytestohexstring(r.bytes);
        TStringList cut;
        Tlinecutter cutter(text);
        for (std::string_view line; cutter.next(line);)
            cut.emplace_back(line);
        EXPECT_EQ(cut, r.lines) << bytestohexstring(r.bytes);
        EXPECT_EQ(countlines(text), r.lines.size()) << bytestohexstring(r.bytes);
        // As a view: the same text, the bytes themselves when they are plain
        // ASCII (nothing copied), else the decoded copy.
        std::string storage;
        const std::string_view view = decodetextview(r.bytes, storage);
        EXPECT_EQ(view, text) << bytestohexstring(r.bytes);
        const bool ascii = std::all_of(r.bytes.begin(), r.bytes.end(), [](char c) { return uint8_t(c) < 0x80; });
        EXPECT_EQ(view.data() == r.bytes.data(), ascii) << bytestohexstring(r.bytes);
        // Every file without mixed line ends (or characters lost to "?") is
        // written back byte for byte.
        const bool mixed = r.bytes == "a\nb\r\nc\rd" || r.bytes == "\r\r\n" || r.bytes.find("abcdefgh") == 0;
        if (!mixed && r.bytes.find('?') == std::string::npos && lines != TStringList{"a?b", "?"}) {
            EXPECT_EQ(encodetext(lines, f), r.bytes) << bytestohexstring(r.bytes);
        }
    }
}

TEST(TextFiles, LineEndsAtEveryPosition)
{
    // Every line end at every offset of the eight-byte scan, in every mix
    // (the second line not empty, so that CR and LF never make one CRLF).
    const char* const endings[] = {"\n", "\r", "\r\n"};
    for (size_t first = 0; first < 20; ++first)
        for (size_t second = 1; second < 12; ++second)
            for (const char* a : endings)
                for (const char* b : endings)
                    for (bool final : {false, true}) {
                        const std::string one(first, 'x'), two(second, 'y');
                        const std::string text = one + a + two + b + "z" + (final ? a : "");
                        const TStringList expected{one, two, "z"};
                        TStringList lines;
                        const Ttextformat f = decodetext(text, lines);
                        EXPECT_EQ(lines, expected) << bytestohexstring(text);
                        EXPECT_EQ(f.finalnewline, final) << bytestohexstring(text);
                        EXPECT_EQ(f.lineending, a[1] ? le_crlf : a[0] == '\r' ? le_cr : le_lf);
                        EXPECT_EQ(countlines(text), 3u) << bytestohexstring(text);
                    }
}

TEST(TextFiles, ReadWholeTextInPlace)
{
    TTempFolder tmp;
    struct Row {
        std::string bytes;
        std::string text;
        Ttextencoding encoding;
    };
    const Row rows[] = {
        {"\xEF\xBB\xBF; caf\xC3\xA9\r\n\tld a,b\r\n", "; caf\xE9\r\n\tld a,b\r\n", te_utf8},
        {"; caf\xE9\n", "; caf\xE9\n", te_cp1252},
        {"ld a,1\rnop", "ld a,1\rnop", te_utf8},
        {" org 8000h\n ld a,1\n", " org 8000h\n ld a,1\n", te_utf8},
        {"", "", te_utf8},
    };
    for (const Row& r : rows) {
        const std::string name = tmp.file("src.asm");
        ASSERT_TRUE(writewholefile(name, r.bytes));
        std::string text = "stale";
        Ttextformat f;
        ASSERT_TRUE(readtextfile(name, text, f));
        EXPECT_EQ(text, r.text);
        EXPECT_EQ(f.encoding, r.encoding);
        // The same as reading it into lines.
        TStringList lines;
        Ttextformat g;
        ASSERT_TRUE(readtextfile(name, lines, g));
        EXPECT_EQ(f, g);
        EXPECT_EQ(encodetext(lines, f), r.bytes);
    }
    std::string text;
    Ttextformat f;
    EXPECT_FALSE(readtextfile(tmp.file("missing.asm"), text, f));
    EXPECT_FALSE(readtextfile(tmp.path(), text, f)); // a folder
}

TEST(TextFiles, CountLinesOfLongTexts)
{
    // Texts longer than a word, with the line ends before, across and after
    // word boundaries: the count is that of the lines cut.
    const std::string texts[] = {
        "ld a,1\nld b,2\nld c,3\n",
        "ld a,1\nld b,2\nld c,3",
        "ld a,1\nld b,2\r\nld c,3\r",
        "ld a,1\nld b,2\nld c,3\rnop",
        "0123456789abcdef\r",
        "0123456789abcdef\n\n\n\n\n\n\n\n\n",
        "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\r\n\n",
        "0123456789abcdefghij",
        "\x8A\x0A\xFF\x0A\x8D\x8D" "abcdefgh\x0A",
    };
    for (const std::string& text : texts) {
        Tlinecutter cutter(text);
        std::string_view line;
        size_t lines = 0;
        while (cutter.next(line))
            ++lines;
        EXPECT_EQ(countlines(text), lines) << bytestohexstring(text);
    }
}

TEST(TextFiles, SaveWritesBackInTheEncodingItCameIn)
{
    TTempFolder tmp;
    const std::string utf8name = tmp.file("utf8.asm");
    const std::string ansiname = tmp.file("ansi.asm");
    ASSERT_TRUE(writewholefile(utf8name, "\xEF\xBB\xBF; caf\xC3\xA9\r\n\tld a,b\r\n"));
    ASSERT_TRUE(writewholefile(ansiname, "; caf\xE9\n"));

    for (const std::string& name : {utf8name, ansiname}) {
        TStringList lines;
        Ttextformat f;
        ASSERT_TRUE(readtextfile(name, lines, f));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "; caf\xE9");
        lines[0] += " \x80";  // the euro sign, added in the editor
        ASSERT_TRUE(writetextfile(name, lines, f));
    }
    std::string bytes;
    ASSERT_TRUE(readwholefile(utf8name, bytes));
    EXPECT_EQ(bytes, "\xEF\xBB\xBF; caf\xC3\xA9 \xE2\x82\xAC\r\n\tld a,b\r\n");
    ASSERT_TRUE(readwholefile(ansiname, bytes));
    EXPECT_EQ(bytes, "; caf\xE9 \x80\n");

    // A new file is UTF-8 with LF.
    const std::string newname = tmp.file("new.asm");
    ASSERT_TRUE(writetextfile(newname, {"org $8000", "db \"\xA9\""}));
    ASSERT_TRUE(readwholefile(newname, bytes));
    EXPECT_EQ(bytes, "org $8000\ndb \"\xC2\xA9\"\n");

    TStringList lines{"x"};
    Ttextformat f;
    f.encoding = te_cp1252;
    EXPECT_FALSE(readtextfile(tmp.file("missing.asm"), lines, f));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(f, Ttextformat());
}
