// Writes the seeds of the BASIC fuzz targets (basictokenise, basiclist,
// bastext) with our own tokeniser, encoders and writers:
//   basicseeds <tests/fuzz/seeds folder>
// Each seed is small and shows one part of the formats: program text in each
// dialect, program and variables bytes with the lister's option bytes in
// front, BASIC text files with numbers, labels and variables, and BASin code
// and data files.
#include "common/memorystream.h"
#include "formats/basic/basickeywords.h"
#include "formats/basic/basictokeniser.h"
#include "formats/basic/basicvariables.h"
#include "formats/basic/bastextfile.h"
#include "formats/basic/spectrumnumber.h"
#include "formats/tape/tapfile.h"
#include "model/spectrumfile.h"

#include <cstdio>
#include <string>

namespace {

std::string folder;

bool put(const std::string& target, const std::string& name, const std::string& bytes)
{
    const std::string path = folder + "/" + target + "/" + name;
    if (!writewholefile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

const char* const texts[] = {
    "10 REM keywords\n20 BORDER 1: PAPER 7: INK 0: CLS\n30 LET a=RND*10+PI: LET b$=INKEY$\n"
    "40 PRINT AT 1,2;TAB 3;\"hi\";BIN 101;0.1;1E38;1E-38\n50 IF a<=b THEN GO TO 10\n"
    "60 DEF FN f(x,y$)=x: FOR i=1 TO 10 STEP 2: NEXT i\n70 OPEN #3,\"p\": CLOSE #3\n",
    "10 PLAY \"abc\": SPECTRUM\n20 PRINT \"\x0F\x16\x0F\x01\x0F\x02x\"\n\n30 PRINT%PRINT\nCLS\n",
    "10 KEYWORDS 1: DEF PROC a: PRINT AND(3,1);HEX$ 255: END PROC\n20 ON ERROR GO TO 10\n",
    "10 PRINT 1E;BIN 102;123456.789;-5;.5;1e5;7E-3\n20 REM \x10\x02\x90\x8F\n",
};

std::string tokenised(const char* text, int dialect)
{
    TStringList lines = splitstrings(text, '\n');
    std::string program, message;
    tokenisebasic(lines, program, dialect, message);
    return program;
}

std::string variablesarea()
{
    const std::string five = encodespectrumfloat(0.1);
    return encodestringvariable("a$", "hi\"\xC8") + encodenumvariable("x", encodespectrumfloat(-5)) +
           encodenumberarray("c", "2,2", 4, five + five + five + encodespectrumfloat(1e38)) +
           encodelongnumvariable("total1", encodespectrumfloat(3.25)) +
           encodechararray("b$", "2,3", 6, "ab\x01\x8F\\@") +
           encodeforvariable("i", encodespectrumfloat(1) + encodespectrumfloat(10) +
                                      encodespectrumfloat(0.5) + encodespectrumfloat(20) +
                                      encodespectrumfloat(2)) +
           "\x80";
}

std::string bastext(const std::string& program, const std::string& variables, int autostart)
{
    TSpectrumFile file;
    const std::string data = program + variables;
    auto le = [](size_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    const std::string header = std::string(1, '\0') + "seed      " + le(data.size()) +
                               le(size_t(autostart)) + le(program.size());
    addtapeprogramheader(file, true, 0, -1, header);
    addtapestandarddata(file, true, data, int32_t(data.size()), 0, -1);
    TMemoryStream out;
    bool skipped;
    writebasfile(file, out, skipped, false);
    return out.bytes();
}

std::string basinfile(int type, const std::string& body, int p1)
{
    auto le = [](size_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    return std::string(1, char(type)) + "seed      " + le(body.size()) + le(size_t(p1)) +
           le(32768) + body;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: basicseeds <seeds folder>\n");
        return 2;
    }
    folder = argv[1];
    bool ok = true;
    for (size_t t = 0; t < std::size(texts); ++t)
        for (int dialect = 0; dialect < basicdialectcount; ++dialect)
            ok &= put("basictokenise", "text" + std::to_string(t) + "-dialect" + std::to_string(dialect),
                      std::string(1, char(dialect)) + texts[t]);

    const std::string programs[] = {tokenised(texts[0], dl_basic128), tokenised(texts[1], dl_basic128),
                                    tokenised(texts[2], dl_betabasic), tokenised(texts[3], dl_basic48)};
    // Option bytes: dialect, colour mode and escape style; line flags and width.
    const unsigned char options[][2] = {{2 + 5 * 0 + 15 * 2, 0x09}, {1 + 5 * 1 + 15 * 1, 0x2F},
                                        {3 + 5 * 2 + 15 * 0, 0x1F}, {4, 0x0F}};
    for (size_t p = 0; p < std::size(programs); ++p)
        ok &= put("basiclist", "program" + std::to_string(p),
                  std::string{char(options[p][0]), char(options[p][1])} + programs[p]);
    ok &= put("basiclist", "variables", std::string{char(2 + 15 * 2), char(0x20)} + variablesarea());

    ok &= put("bastext", "program", bastext(programs[0], "", 32768));
    ok &= put("bastext", "program-variables", bastext(programs[1], variablesarea(), 10));
    ok &= put("bastext", "labels",
              "# labels\nauto @go\n@go: PRINT \"\\{i2}x\\a\\::\"\nGO TO @go\\\n: STOP\n");
    ok &= put("bastext", "variable-lines",
              "10 CLS\nVar a$: Str = \"x\"\"y\"\nVar c: NumArray(2,2) = 1,2,3,-4.5E-3\n"
              "Var b$: StrArray(2,2) = \"ab\",\"\\#200\\*\"\nVar i: NumFOR = 1, 10, 1, 20, 2\n");
    ok &= put("bastext", "code-file", basinfile(3, "\xF3\xC9", 32768));
    ok &= put("bastext", "data-file", basinfile(1, encodespectrumfloat(2.5), 0x8100));
    return ok ? 0 : 1;
}
