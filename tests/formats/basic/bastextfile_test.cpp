// BASIC text files read into program blocks and written back, BASin code and
// data files, the dispatch rows, and every mended fault as a row.
#include "formats/basic/bastextfile.h"

#include "basictesting.h"
#include "common/memorystream.h"
#include "formats/basic/basickeywords.h"
#include "formats/basic/basictokeniser.h"
#include "formats/basic/basicvariables.h"
#include "formats/basic/spectrumnumber.h"
#include "formats/tape/tapfile.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using basictest::bytes;
using basictest::hex;
using basictest::hiddennumber;
using basictest::number;
using basictest::programline;
using basictest::smallint;

std::string joinlines(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (std::string_view line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

// A text file read: its program and variables bytes and header values.
struct Tread {
    TSpectrumFile file;
    bool ok = false;
    std::string error;
    int headertype = -1;
    std::string name;
    int autostart = -1;
    std::string program, variables;
};

void readtext(Tread& r, const std::string& text, std::string_view filename = "prog.bas")
{
    TMemoryStream stream(text);
    r.ok = readbasfile(filename, r.file, stream, r.error, false, "", int64_t(text.size()));
    for (int i = 0; i < r.file.getblockcount(); ++i) {
        const int type = r.file.getblocktype(i);
        std::string params;
        r.file.getparams(i, params);
        if (type == tapeprogramheader || type == tapeprogramlineheader) {
            r.headertype = type;
            r.name = getfield(params, 1, templatevalueseparator);
            if (type == tapeprogramlineheader)
                r.autostart = texttointeger(getfield(params, 2, templatevalueseparator), -1);
        } else if (type == programblock) {
            r.program = r.file.getblockdatastring(i);
        } else if (type == varsblock) {
            r.variables = r.file.getblockdatastring(i);
        }
    }
}

// A block list holding a program as a tape header and one data block.
void addprogram(TSpectrumFile& file, const std::string& program, const std::string& variables,
                int autostart = 32768, std::string_view name = "test")
{
    const std::string data = program + variables;
    auto le = [](size_t v) { return bytes({int(v & 0xFF), int((v >> 8) & 0xFF)}); };
    std::string header = std::string(1, '\0') + fittedstring(name, 10, ' ', fit_left) +
                         le(data.size()) + le(size_t(autostart)) + le(program.size());
    addtapeprogramheader(file, true, 0, -1, header);
    addtapestandarddata(file, true, data, int32_t(data.size()), 0, -1);
}

std::string written(const TSpectrumFile& file, int& code, bool& skipped, std::string* message = nullptr,
                    std::vector<int>* records = nullptr)
{
    TMemoryStream out;
    code = writebasfile(file, out, skipped, false, records, message);
    return out.bytes();
}

TEST(BasTextFile, ReadsProgramsWithNumbersOrLabels)
{
    {
        Tread r;
        readtext(r, joinlines({"10 PRINT 1", "20 GOTO 10"}), "folder/My Program.bas");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.headertype, tapeprogramheader);  // no autostart: 32768
        EXPECT_EQ(r.name, "My Program");
        EXPECT_EQ(hex(r.program),
                  hex(programline(10, "\xF5" + number(1)) + programline(20, "\xEC" + number(10))));
        EXPECT_EQ(r.variables, "");
        EXPECT_EQ(r.file.getblocktype(0), commonfiletypeinfo);
    }
    {
        Tread r;
        readtext(r, joinlines({"auto 10", "10 CLS"}));
        EXPECT_EQ(r.autostart, 10);
    }
    {
        Tread r;
        readtext(r, joinlines({"AUTO", "10 CLS"}));
        EXPECT_EQ(r.autostart, 0);
    }
    {
        Tread r;
        readtext(r, joinlines({"@start", "PRINT 1", "GOTO @start"}));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(hex(r.program),
                  hex(programline(10, "\xF5" + number(1)) + programline(20, "\xEC" + number(10))));
    }
    {
        // Labels are numbered by the line that follows them, before or after use.
        Tread r;
        readtext(r, joinlines({"auto @go", "GO SUB @sub: STOP", "@sub: PRINT \"@sub \\@sub\"",
                               "@go", "RETURN: GO TO @none"}));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.autostart, 30);
        EXPECT_EQ(hex(r.program),
                  hex(programline(10, "\xED" + number(20) + ":\xE2") +
                      programline(20, "\xF5\"20 @sub\"") + programline(30, "\xFE:\xEC@none")));
    }
}

TEST(BasTextFile, LinesJoinCommentsAndContinuations)
{
    Tread r;
    readtext(r, joinlines({"# a comment", "check this", "10 PRINT \\", "1", "20 PRINT \"\\\\\"",
                           "CLS", "\t  ", "30 PRINT\t2"}));
    ASSERT_TRUE(r.ok) << r.error;
    // One backslash joins the next line; two are one backslash character.
    EXPECT_EQ(hex(r.program), hex(programline(10, "\xF5" + number(1)) +
                                  programline(20, "\xF5\"\\\":\xFB") +
                                  programline(30, "\xF5" + number(2))));
}

// The lines are joined as they are read, keeping count of the backslashes
// the joined text ends in. Texts of blanks, backslashes, tabs and letters
// in every mix read as the same text joined the plain way first (each line
// trimmed, an odd number of backslashes at its end taking the last one off
// and the next line on, the result trimmed) and written one joined line a
// line.
TEST(BasTextFile, LinesJoinAsTheyAreRead)
{
    auto joinedplainly = [](const std::vector<std::string>& lines) {
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            for (;;) {
                const std::string t = trim(line);
                const size_t end = t.find_last_not_of('\\');
                const size_t count = end == std::string::npos ? t.size() : t.size() - 1 - end;
                if (count % 2 == 0)
                    break;
                line = t.substr(0, t.size() - 1);
                if (i + 1 >= lines.size())
                    break;
                line += lines[++i];
            }
            text += trim(line) + "\n";
        }
        return text;
    };
    const std::string_view pieces[] = {"\\", "\\", " ", "\t", "x", "\\\\", "  "};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> lines = {"10 REM"};
        const uint32_t count = 1 + next(6);
        for (uint32_t k = 0; k < count; ++k) {
            std::string line = "PRINT ";
            for (uint32_t n = next(6); n > 0; --n)
                line += pieces[next(std::size(pieces))];
            lines.push_back(line);
        }
        // A last line that ends in no backslash, so that no line joined
        // plainly ends in an odd number of them (which would join again).
        lines.push_back("PRINT 0");
        std::string text;
        for (const std::string& line : lines)
            text += line + (next(2) ? "\r\n" : "\n");
        Tread joined, plain;
        readtext(joined, text);
        readtext(plain, joinedplainly(lines));
        ASSERT_EQ(joined.ok, plain.ok) << text;
        ASSERT_EQ(joined.error, plain.error) << text;
        ASSERT_EQ(hex(joined.program), hex(plain.program)) << text;
    }
}

TEST(BasTextFile, EscapesBecomeBytes)
{
    const struct {
        std::string text;
        std::string bytes;
    } rows[] = {
        {"PRINT \"\\a\\U\\ '\\::\"", "\xF5\"\x90\xA4\x81\x8F\""},
        {"PRINT \"\\'x\"", "\xF5\"x\""},  // no drawing: the first character goes
        {"PRINT \"\\*\\`\\@\\\\\\#\"", "\xF5\"\x7F`@\\#\""},
        {"PRINT \"\\#200\\#0x41\\#2561\"", "\xF5\"\xC8" "A\x19" "61\""},
        {"PRINT \"\\{i2 p7 f1 b1 o1 vi vn v1}x\"",
         bytes({0xF5, '"', 16, 2, 17, 7, 18, 1, 19, 1, 21, 1, 20, 1, 20, 0, 20, 1, 'x', '"'})},
        {"PRINT \\{a3,10 t5}\"x\"", "\xF5\x16\x03\x0A\x17\x05\"x\""},
        {"PRINT \\{i}\"x\"", "\xF5\"x\""},  // an item without its value goes
        {"PRINT \"\\#014\\#013\"", bytes({0xF5, '"', 14, 13, '"'})},
        {"PRINT \\#234;1", "\xF5\xEA;" + number(1)},  // a coded REM starts no REM text
        {"PRINT \"\xA3\"", "\xF5\"\xA3\""},           // characters from 128 stay
        {"\xA4\"a\"", "\xA4\"a\""},                   // 164 is PLAY in 128K BASIC
    };
    for (const auto& row : rows) {
        Tread r;
        readtext(r, "10 " + row.text + "\n");
        ASSERT_TRUE(r.ok) << row.text << ": " << r.error;
        EXPECT_EQ(hex(r.program), hex(programline(10, row.bytes))) << row.text;
    }
}

TEST(BasTextFile, ReadErrorsNameTheirLine)
{
    const struct {
        std::vector<std::string> lines;
        std::string error;
    } rows[] = {
        {{"30 CLS", "20 PRINT"}, "Text line 2: Line number must be greater than 30 (20)!"},
        {{"10 CLS", "10000 CLS"}, "Text line 2: Invalid line number (10000)!"},
        {{"@a", "CLS", "10 CLS"}, "Text line 3: Labels and line numbers cannot be used together!"},
        {{"@a", "@a"}, "Text line 2: Duplicate label (@a)!"},
        {{"@", "CLS"}, "Text line 1: Missing label after label indicator (@)!"},
        {{"auto 10000"}, "Text line 1: Integer must be between 0 and 9999!"},
        {{"auto x"}, "Text line 1: Integer or a label expected!"},
        {{"auto @x", "@y", "CLS"}, "Text line 1: No reference for label found (@x)!"},
        {{"10 PRINT \\{i2"}, "Text line 1: Missing } after color attributes!"},
        {{"10 PRINT 1E39"}, "Error generating BASIC block! Number too big (1E39) in line 10!"},
        {{"10 REM " + std::string(48200, 'x')},
         "Error generating BASIC block! Line 10 uses 48202 bytes. Max. 48152 bytes allowed!"},
    };
    for (const auto& row : rows) {
        std::string text;
        for (const std::string& line : row.lines)
            text += line + "\n";
        Tread r;
        readtext(r, text);
        EXPECT_FALSE(r.ok) << row.error;
        EXPECT_EQ(r.error, row.error);
        EXPECT_EQ(r.headertype, -1) << row.error;
        EXPECT_EQ(r.file.getblocktype(0), commonfiletypeinfo);  // the file type stays
    }
    // With messages on, the error is shown as well.
    TRecordedMessages recorded;
    TSpectrumFile file;
    TMemoryStream stream("30 CLS\n20 CLS\n");
    std::string error;
    EXPECT_FALSE(readbasfile("a.bas", file, stream, error, true, "", 14));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, error);
}

TEST(BasTextFile, VariableLines)
{
    Tread r;
    readtext(r, joinlines({"Var a$: Str = \"x\"\"y\"", "var total 1: num = -2.5", "Var n: Num = @here",
                           "VAR c: NumArray(2, 2) = 1,2, 3 ,4", "Var b$: StrArray(2,2) = \"ab\", \"\\a\\#200\"",
                           "Var i: NumFOR = 1, 10, 0.5, 20, 2", "@here", "CLS"}));
    ASSERT_TRUE(r.ok) << r.error;
    const std::string expected =
        bytes({0x41, 3, 0}) + "x\"y" + bytes({0xB4, 'o', 't', 'a', 'l', '1' | 0x80}) +
        encodespectrumfloat(-2.5) + bytes({0x6E}) + smallint(10) +
        bytes({0x83, 25, 0, 2, 2, 0, 2, 0}) + smallint(1) + smallint(2) + smallint(3) + smallint(4) +
        bytes({0xC2, 9, 0, 2, 2, 0, 2, 0, 'a', 'b', 0x90, 200}) + bytes({0xE9}) + smallint(1) +
        smallint(10) + encodespectrumfloat(0.5) + bytes({20, 0, 2});
    EXPECT_EQ(hex(r.variables), hex(expected));
}

TEST(BasTextFile, VariableLineErrors)
{
    const struct {
        std::string line;
        std::string error;
    } rows[] = {
        {"Var a = 1", "Missing colon after variable name!"},
        {"Var : Num = 1", "Missing variable name!"},
        {"Var a: Num 1", "Missing equal sign after variable type!"},
        {"Var a: = 1", "Missing variable type!"},
        {"Var a: Float = 1", "Invalid variable type (FLOAT)!"},
        {"Var a$: Num = 1", "Illegal variable name (a$)!"},
        {"Var ab: NumFOR = 1,2,3,4,5", "Illegal variable name (ab)!"},
        {"Var a: Num = 1 2", "Missing comma after number!"},
        {"Var a: Num = x", "Number or label expected!"},
        {"Var a: Num = 1E", "Invalid number!"},
        {"Var a: Num = @nowhere", "No reference for label found (@nowhere)!"},
        {"Var a$: Str = x", "Missing string marker (\")!"},
        {"Var b$: StrArray(2) = \"a\" \"b\"", "Missing comma after string!"},
        {"Var a$: Str = \"abc", "Missing \" after string expression!"},
        {"Var b$: StrArray(2,2) = \"ab\",\"c\"", "Wrong string length of b$ (3 instead of 4)!"},
        {"Var i: NumFOR = 1, 10, 1, 20.5, 2", "Error in FOR variable!"},
        {"Var c: NumArray = 1", "Missing dimension list!"},
        {"Var c: NumArray(2 = 1,2", "Missing ) after dimension(s)!"},
        {"Var c: NumArray() = 1", "At least one dimension needed!"},
        {"Var c: NumArray(2 2) = 1", "Missing comma after dimension!"},
        {"Var c: NumArray(0) = 1", "Illegal or missing dimension!"},
        {"Var c: NumArray(300,300) = 1", "Dimensions too big!"},
        {"Var c: NumArray(2) = 1", "Number or label expected!"},
        // Mended: a number outside the five-byte range, a record the encoder
        // refuses and surplus values used to be dropped without a word.
        {"Var a: Num = 1E39", "Invalid number!"},
        {"Var c: NumArray(2) = 1,2,3", "Too many values!"},
        {"Var c: NumArray(13107) = 0" + [] {
             std::string zeros;
             for (int k = 1; k < 13107; ++k)
                 zeros += ",0";
             return zeros;
         }(),
         "Variable too big for the variables area!"},
    };
    for (const auto& row : rows) {
        Tread r;
        readtext(r, joinlines({"10 CLS", row.line}));
        EXPECT_FALSE(r.ok) << row.line;
        EXPECT_EQ(r.error, "Text line 2: " + row.error) << row.line;
    }
    {
        std::string many = "Var c: NumArray(1";
        for (int k = 1; k < 256; ++k)
            many += ",1";
        Tread r;
        readtext(r, joinlines({many + ") = 1"}));
        EXPECT_EQ(r.error, "Text line 1: Too many dimensions (256)!");
    }
    {
        // A string variable of 65536 characters has no record.
        Tread r;
        readtext(r, "Var a$: Str = \"" + std::string(65536, 'x') + "\"\n");
        EXPECT_EQ(r.error, "Text line 1: Variable too big for the variables area!");
    }
}

TEST(BasTextFile, MendedReadFaults)
{
    const struct {
        std::string_view fault;
        std::string text;
        std::string program;
    } rows[] = {
        // A first line that is blank or only a comment used to end the file.
        {"blank first line", "\n10 CLS\n", programline(10, "\xFB")},
        {"comment first line", "# made by hand\n10 CLS\n", programline(10, "\xFB")},
        // Line 0, which the writer writes, could not be read back.
        {"line 0 first", "0 REM x\n10 CLS\n", programline(0, "\xEA" "x") + programline(10, "\xFB")},
        {"statements before any number are line 0", "CLS\n10 CLS\n",
         programline(0, "\xFB") + programline(10, "\xFB")},
        // A statement after a line number without statements belongs to that line.
        {"continuation after a bare number", "5 CLS\n10\nPRINT 2\n",
         programline(5, "\xFB") + programline(10, "\xF5" + number(2))},
    };
    for (const auto& row : rows) {
        Tread r;
        readtext(r, row.text);
        ASSERT_TRUE(r.ok) << row.fault << ": " << r.error;
        EXPECT_EQ(hex(r.program), hex(row.program)) << row.fault;
    }
    Tread r;
    readtext(r, "0 CLS\n0 CLS\n");
    EXPECT_EQ(r.error, "Text line 2: Line number must be greater than 0 (0)!");
    // A file without program or variables adds no program.
    Tread empty;
    readtext(empty, "# nothing\n\n");
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.headertype, -1);
}

// Was: every line of a file was held as a string of its own, twice, before
// the first was looked at, and the program text grew with every statement
// line: 80 MB of lines took over 700 MB before the file was refused. Now the
// lines are read where the file holds them, and a file whose statements or
// variables need more bytes than a program may hold is refused as soon as
// that is so: a flood below that ends in a line that is wrong never reaches
// it.
TEST(BasTextFile, TextsTooBigAreRefusedBeforeTheEnd)
{
    auto repeated = [](std::string_view line, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += line;
        return text;
    };
    const std::string wrong = "Var x\n";  // no colon
    const struct {
        std::string_view what;
        std::string text;
        std::string error;
    } rows[] = {
        {"statement lines going on with line 10",
         "10 REM\n" + repeated("PRINT \"twenty-nine characters!\"\n", 100000) + wrong,
         "BASIC/variables Data too big!"},
        {"statement lines numbered from labels", "@start\n" + repeated("PRINT 1\n", 100000) + wrong,
         "BASIC/variables Data too big!"},
        // Each line makes no byte of its own, but the ":" before it.
        {"empty statements going on with line 10", "10 REM\n" + repeated("\\{}\n", 100000) + wrong,
         "BASIC/variables Data too big!"},
        // Pass 0 does not know whether a label is defined further on; pass 1
        // holds the lines to the bound as it builds them.
        {"references to a label never defined", "@start\n" + repeated("\\{}@nowhere\n", 100000),
         "BASIC/variables Data too big!"},
        {"lines of backslashes going on with one line",
         "10 PRINT \"\\\n" + repeated(std::string(31, '\\') + "\n", 50000) + "\"\n" + wrong,
         "BASIC/variables Data too big!"},
        {"one line joined from many", "10 REM\n" + repeated("PRINT 1234567890:\\\n", 100000) + "CLS\n" + wrong,
         "BASIC/variables Data too big!"},
        {"variables", repeated("Var a:NUM=1\n", 20000) + wrong, "BASIC/variables Data too big!"},
        {"string variables with labels", "@start\n" + repeated("Var a$:STR=\"" + std::string(100, 'x') + "\"\n", 1000) + wrong,
         "BASIC/variables Data too big!"},
        {"lines of one number", repeated("1 REM\n", 100000), "Text line 2: Line number must be greater than 1 (1)!"},
    };
    for (const auto& row : rows) {
        Tread r;
        readtext(r, row.text);
        EXPECT_FALSE(r.ok) << row.what;
        EXPECT_EQ(r.error, row.error) << row.what;
        EXPECT_EQ(r.headertype, -1) << row.what;
    }
}

// The refusal above counts a statement's text at the most characters one
// byte can stand for: the densest text there is, a chain of the longest
// keyword, reads whole up to the last byte a program may hold.
TEST(BasTextFile, TheDensestTextReadsUpToTheLimit)
{
    std::string text, program;
    int line = 0;
    // 65 lines of 1000 RANDOMIZE tokens make 65,325 bytes; one more token
    // in line 1 for each byte left to the limit.
    const int extra = 65535 - 65 * 1005;
    for (line = 1; line <= 65; ++line) {
        const int tokens = 1000 + (line == 1 ? extra : 0);
        text += std::to_string(line);
        for (int k = 0; k < tokens; ++k)
            text += " RANDOMIZE";
        text += "\n";
        program += programline(line, std::string(size_t(tokens), '\xF9'));
    }
    ASSERT_EQ(program.size(), 65535u);
    Tread r;
    readtext(r, text);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.program == program);
    EXPECT_GT(text.size(), size_t(10) * 65000);
    // One byte more is refused.
    readtext(r, text + "66 RANDOMIZE\n");
    EXPECT_EQ(r.error, "BASIC/variables Data too big!");
}

// Labels are found by name among hundreds, also one whose definition a
// backslash splits over two lines, and references to labels defined further
// on.
TEST(BasTextFile, ManyLabelsAreFoundByName)
{
    constexpr int count = 900;
    std::string text, program;
    for (int k = 0; k < count; ++k) {
        const int target = (k * 7 + 11) % count;
        text += "@label" + std::to_string(k) + "\nGO TO @label" + std::to_string(target) + "\n";
        program += programline(10 * (k + 1), "\xEC" + number(10 * (target + 1)));
    }
    text += "@spl\\\nit: GO TO @split\nGO TO @label0\n";
    program += programline(10 * (count + 1), "\xEC" + number(10 * (count + 1)));
    program += programline(10 * (count + 2), "\xEC" + number(10));
    Tread r;
    readtext(r, text);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(hex(r.program), hex(program));
    readtext(r, text + "@label899\n");
    EXPECT_EQ(r.error, "Text line " + std::to_string(2 * count + 4) + ": Duplicate label (@label899)!");
}

TEST(BasTextFile, WritesTheTextForm)
{
    TSpectrumFile file;
    file.addfiletypeinfo(ft_tap, "", true, 0);
    const std::string program = programline(10, "\xF5\"\x10\x02\x90\"") + programline(20, "\xEC" + number(10));
    const std::string variables = bytes({0x41, 2, 0}) + "hi";
    addprogram(file, program, variables, 10, "de\x0Dmo");
    int code;
    bool skipped;
    const std::string text = written(file, code, skipped);
    ASSERT_EQ(code, bas_ok);
    EXPECT_FALSE(skipped);
    EXPECT_EQ(text, joinlines({"", "# BAS file \"de?mo\" created by Vorrekhaus", "", "auto 10", "",
                               "# Run-time Variables", "", "Var a$: Str = \"hi\"", "",
                               "# End Run-time Variables", "", "  10 PRINT \"\\{i2}\\a\"",
                               "  20 GO TO 10"}));
}

// A program of every kind of line the writer meets and a variables area of
// every kind of record: written and read back to the same bytes.
TEST(BasTextFile, ProgramAndVariablesRoundTrip)
{
    TStringList source = {
        "0 REM line zero \x90\x8F\x7F`@\\ \x01",
        "10 BORDER 1: PAPER 7: INK 0: CLS: PRINT AT 1,2;\"a\"\"b\";TAB 5;\"\x10\x02x\x11\x07\x14\x01y\"",
        "20 LET a=RND*10+PI: LET b$=INKEY$: DEF FN f(x,y$)=x",
        "30 PRINT BIN 101;0.1;1E38;1E-38;.5;1e5;7E-3;123456.789;-5: GO TO 10",
        "40 IF a<=b THEN PLAY \"c\": SPECTRUM",
        "50 PRINT \x0F\x16\x0F\x03\x0F\x04\"x\";\x0F\x17\x0F\x09;\x0F\x14\x0F\x05;\x0F\x07",
        "9999 STOP",
    };
    std::string program, message;
    ASSERT_EQ(tokenisebasic(source, program, dl_basic128, message), bt_ok) << message;
    // Blanks a trimmed text line or the keyword pass would lose: first and
    // last in the line, before a keyword, and in a drawing at the line's end.
    program.insert(program.size() - programline(9999, "\xE2").size(),
                   programline(60, " \xF5" "a \xC5" "b") + programline(70, "\xEA" "abc  ") +
                       programline(80, "\xEA" "x\x88") + programline(90, "7" + hiddennumber(smallint(7)) + "\xEA"));
    const std::string variables =
        bytes({0x41, 5, 0}) + "a\"\xC8\x90@" + bytes({0x78}) + smallint(-5) +
        bytes({0x83, 25, 0, 2, 2, 0, 2, 0}) + smallint(1) + encodespectrumfloat(0.1) +
        encodespectrumfloat(1e38) + encodespectrumfloat(-1e-38) +
        bytes({0xA1, 'b', '1' | 0x80}) + encodespectrumfloat(3.141592653589793) +
        bytes({0xC2, 11, 0, 2, 2, 0, 3, 0}) + "ab\"\x01\x8F\\" + bytes({0xE9}) + smallint(1) +
        smallint(10) + encodespectrumfloat(0.25) + bytes({0x0F, 0x27, 255});
    for (const int autostart : {32768, 0, 9999}) {
        TSpectrumFile file;
        addprogram(file, program, variables, autostart);
        int code;
        bool skipped;
        const std::string text = written(file, code, skipped);
        ASSERT_EQ(code, bas_ok);
        EXPECT_FALSE(skipped);
        Tread r;
        readtext(r, text);
        ASSERT_TRUE(r.ok) << r.error << "\n" << text;
        EXPECT_EQ(hex(r.program), hex(program)) << text;
        EXPECT_EQ(hex(r.variables), hex(variables)) << text;
        EXPECT_EQ(r.autostart, autostart == 32768 ? -1 : autostart);
        // Exploded into program and variables blocks, the program writes the same.
        int again;
        const std::string text2 = written(r.file, again, skipped);
        EXPECT_EQ(again, bas_ok);
        EXPECT_EQ(text2.substr(text2.find("created")), text.substr(text.find("created")));
    }
}

TEST(BasTextFile, WriterRefusals)
{
    const struct {
        std::string_view fault;
        std::string program;
        int autostart;
        int code;
        std::string message;
    } rows[] = {
        // Lines above 9999 and lines out of order were written into a file
        // the reader then refused.
        {"line above 9999", programline(10, "\xFB") + programline(10000, "\xFB"), 32768,
         bas_linenumber, "Basic line numbers above 9999 cannot be written as text! (10000)"},
        {"lines out of order", programline(20, "\xFB") + programline(10, "\xFB"), 32768,
         bas_lineorder, "Basic line numbers out of order cannot be written as text! (10)"},
        {"autostart above 9999", programline(10, "\xFB"), 10000, bas_linenumber,
         "Basic line numbers above 9999 cannot be written as text! (auto 10000)"},
        // PRINT 1+1+...+1 stored without the hidden forms of its numbers:
        // a line of 24,006 bytes, whose text reads back as one of 96,009,
        // more than a line may hold. Written, the text opened nowhere.
        {"line that grows as it reads back", programline(10, "\xF5" + [] { std::string s; for (int k = 0; k < 12000; ++k) s += "1+"; return s + "1"; }()), 32768,
         bas_textunreadable,
         "Basic program cannot be written as text that reads back! (Error generating BASIC block! Line 10 uses "
         "96009 bytes. Max. 48152 bytes allowed!)"},
        // A first line whose length runs past the program: the text kept
        // nothing of it, yet was written with success and opened empty.
        {"no whole line", std::string("\x00\x0A\xC9\xC9\xF5\x0D", 6), 32768, bas_nolines,
         "Basic program has no whole line and no variables: nothing of it can be written as text!"},
        // A program of length 0, with or without LINE: written with success
        // as a text that opened as no program, its name and LINE lost.
        {"program of length 0 with LINE 10", "", 10, bas_nolines,
         "Basic program has no whole line and no variables: nothing of it can be written as text!"},
        {"program of length 0", "", 32768, bas_nolines,
         "Basic program has no whole line and no variables: nothing of it can be written as text!"},
    };
    for (const auto& row : rows) {
        TSpectrumFile file;
        addprogram(file, row.program, "", row.autostart);
        int code;
        bool skipped;
        std::string message;
        EXPECT_EQ(written(file, code, skipped, &message), "") << row.fault;
        EXPECT_EQ(code, row.code) << row.fault;
        EXPECT_EQ(message, row.message) << row.fault;
    }
    // The same cut line with a variable the text keeps: written, the body
    // named as not stored whole.
    {
        TSpectrumFile file;
        addprogram(file, std::string("\x00\x0A\xC9\xC9\xF5\x0D", 6), bytes({0x78}) + smallint(-5) + "\x80", 32768);
        int code;
        bool skipped;
        EXPECT_NE(written(file, code, skipped), "");
        EXPECT_EQ(code, bas_ok);
        EXPECT_TRUE(skipped);
    }
}

// The reported tape: a program header "prog", LINE 10, length 0, variables
// 0, and an empty data block. Saved as BASIC text it was written with
// success (56 bytes) and read back as no program at all; now the save is
// refused with the writer's text and what the stream held before stays.
TEST(BasTextFile, AProgramOfLengthZeroIsRefusedAndTheOldFileKept)
{
    const std::string tape("\x13\x00\x00\x00prog      \x00\x00\x0A\x00\x00\x00\x00\x02\x00\xFF\xFF", 25);
    TSpectrumFile file;
    TMemoryStream in(tape);
    ASSERT_EQ(file.loadfromstream(in, "empty.tap", int32_t(tape.size()), 0, nullptr, false, true, false, nullptr),
              ft_tap);
    ASSERT_EQ(file.getblocktype(2), tapeprogramlineheader);
    ASSERT_EQ(file.getblocklength(3), 0);
    const std::string old = "old bytes";
    TMemoryStream out(old);
    out.seek(old.size());
    Twriterarguments arguments(file, out);
    EXPECT_EQ(savetostream(arguments, "empty.bas"), bas_nolines);
    EXPECT_EQ(arguments.message,
              "Basic program has no whole line and no variables: nothing of it can be written as text!");
    EXPECT_EQ(out.bytes(), old);
}

TEST(BasTextFile, WriterWalksTheBlockList)
{
    const std::string program = programline(10, "\xFB");
    int code;
    bool skipped;
    {
        TSpectrumFile file;
        addprogram(file, program, "");
        addprogram(file, program, "");
        EXPECT_EQ(written(file, code, skipped), "");
        EXPECT_EQ(code, bas_toomanyprograms);
    }
    {
        // The bytes header is passed over; its body has no header then.
        TSpectrumFile file;
        const std::string header = std::string(1, '\3') + "code      " + bytes({3, 0, 0, 0x80, 0, 0x80});
        addtapebyteheader(file, true, 0, -1, header);
        addtapestandarddata(file, true, std::string("abc"), 3, 0, -1);
        EXPECT_EQ(written(file, code, skipped), "");
        EXPECT_EQ(code, bas_bodywithoutheader);
    }
    {
        TSpectrumFile file;
        addprogram(file, program, "");
        file.deleteblock(1);
        EXPECT_EQ(written(file, code, skipped), "");
        EXPECT_EQ(code, bas_missingbody);
    }
    {
        // A body of another length than the header says.
        TSpectrumFile file;
        addprogram(file, program, "");
        file.setblockdata(1, 3, std::string("abc"));
        written(file, code, skipped);
        EXPECT_EQ(code, bas_headermismatch);
    }
    {
        // Records the text cannot carry are named; a variables area that
        // cannot be listed whole marks its block.
        TSpectrumFile file;
        file.addfiletypeinfo(ft_tap, "", true, 0);
        file.addinfoblock(tzxtextblock, {std::string("hello")}, false);
        addprogram(file, program, bytes({0x41, 9, 0}) + "ab");
        std::vector<int> records;
        const std::string text = written(file, code, skipped, nullptr, &records);
        EXPECT_EQ(code, bas_ok);
        EXPECT_TRUE(skipped);
        EXPECT_EQ(records, (std::vector<int>{2, 4}));
        EXPECT_NE(text.find("  10 CLS"), std::string::npos);
    }
    {
        // What reads back otherwise is reported: a hidden number that is not
        // the value of its digits, a keyword's letters in a string.
        for (const std::string& body : {std::string("\xF5" "1" + hiddennumber(smallint(2))),
                                        std::string("\xF5\"\xF5\"")}) {
            TSpectrumFile file;
            addprogram(file, programline(10, body), "");
            std::vector<int> records;
            const std::string text = written(file, code, skipped, nullptr, &records);
            EXPECT_EQ(code, bas_ok);
            EXPECT_TRUE(skipped) << text;
            EXPECT_EQ(records, (std::vector<int>{1}));
        }
    }
    {
        // The end marker of a variables area is no variable: not reported.
        TSpectrumFile file;
        addprogram(file, program, bytes({0x41, 2, 0}) + "ab\x80");
        written(file, code, skipped);
        EXPECT_EQ(code, bas_ok);
        EXPECT_FALSE(skipped);
    }
}

std::string basinheader(int type, const std::string& name, int length, int p1, int p2)
{
    return bytes({type}) + fittedstring(name, 10, ' ', fit_left) +
           bytes({length & 0xFF, length >> 8, p1 & 0xFF, p1 >> 8, p2 & 0xFF, p2 >> 8});
}

TEST(BasTextFile, BasinCodeAndDataFiles)
{
    const struct {
        std::string_view why;
        bool datafile;
        std::string bytes;
        int code;
        int headertype;  // -1: no blocks
    } rows[] = {
        {"code file", false, basinheader(3, "code", 3, 32768, 32768) + "abc", bas_ok, tapebyteheader},
        {"screen", false, basinheader(3, "scr", 6912, 16384, 32768) + std::string(6912, '\0'), bas_ok,
         tapescreensheader},
        {"number array", true, basinheader(1, "d", 2, 0x8100, 32768) + "xy", bas_ok, tapenumheader},
        {"character array", true, basinheader(2, "d", 2, 0xC100, 32768) + "xy", bas_ok,
         tapealphaheader},
        {"header only", false, basinheader(3, "code", 3, 0, 0), bas_ok, -1},
        {"short header", false, "abc", bas_endoffile, -1},
        {"length field apart", false, basinheader(3, "code", 4, 0, 0) + "abc", bas_datalength, -1},
        {"data file of a bytes header", true, basinheader(3, "d", 2, 0, 0) + "xy",
         bas_arrayindicator, -1},
    };
    for (const auto& row : rows) {
        TSpectrumFile file;
        TMemoryStream stream(row.bytes);
        const int code = row.datafile ? readbsdfile(file, stream, "", false, 0)
                                      : readbscfile(file, stream, "", false, 0);
        EXPECT_EQ(code, row.code) << row.why;
        EXPECT_EQ(file.getblocktype(0), commonfiletypeinfo) << row.why;
        if (row.headertype < 0) {
            EXPECT_EQ(file.getblockcount(), 2) << row.why;
            continue;
        }
        ASSERT_EQ(file.getblockcount(), 4) << row.why;
        EXPECT_EQ(file.getblocktype(2), row.headertype) << row.why;
        EXPECT_EQ(file.getblocktype(3), standardblock) << row.why;
        EXPECT_EQ(file.getblockdatastring(3), row.bytes.substr(17)) << row.why;
    }
}

TEST(BasTextFile, DispatchRows)
{
    const std::string text = "10 CLS\n";
    TSpectrumFile file;
    TMemoryStream stream(text);
    EXPECT_EQ(file.loadfromstream(stream, "/tmp/Some Name.BAS", int32_t(text.size()), 0, nullptr,
                                  false, true, false, nullptr),
              ft_bas);
    int header = -1;
    for (int i = 0; i < file.getblockcount(); ++i)
        if (file.getblocktype(i) == tapeprogramheader)
            header = i;
    ASSERT_GE(header, 0);
    std::string params;
    file.getparams(header, params);
    EXPECT_EQ(getfield(params, 1, templatevalueseparator), "Some Name");

    TMemoryStream out;
    Twriterarguments arguments(file, out);
    EXPECT_EQ(savetostream(arguments, "out.bas"), bas_ok);
    EXPECT_NE(out.bytes().find("  10 CLS "), std::string::npos);

    for (const char* name : {"a.bsc", "a.bsd"}) {
        TSpectrumFile f;
        TMemoryStream s(basinheader(1, "d", 1, 0x8100, 32768) + "x");
        const int type = f.loadfromstream(s, name, 0, 0, nullptr, false, true, false, nullptr);
        EXPECT_EQ(type, std::string(name) == "a.bsc" ? ft_bsc : ft_bsd);
    }
    EXPECT_NE(readertable().find(ft_bsc), nullptr);
    EXPECT_NE(writertable().find(ft_bas), nullptr);
    EXPECT_EQ(writertable().find(ft_bsd), nullptr);
}

}  // namespace

namespace {

// Every result code of the BASIC modules has its own text.
TEST(BasTextFile, MessageTablesHoldATextPerCode)
{
    auto check = [](const auto& table) {
        std::set<std::string_view> seen;
        EXPECT_TRUE(table[0].empty());
        for (size_t code = 1; code < std::size(table); ++code) {
            EXPECT_FALSE(table[code].empty()) << code;
            EXPECT_EQ(table[code].back(), '!') << table[code];
            EXPECT_TRUE(seen.insert(table[code]).second) << table[code];
        }
    };
    check(tokeniseresultmessages);
    check(variablesresultmessages);
    check(basresultmessages);
}

}  // namespace
