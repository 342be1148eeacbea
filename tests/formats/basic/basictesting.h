// What the BASIC tests share: program lines built byte by byte, TAP files
// around a program, and the two oracle tools (zmakebas, listbasic) run on
// files made in the test.
#pragma once

#include "common/memorystream.h"
#include "common/utility.h"
#include "support/testsupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace basictest {

inline std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += char(b);
    return s;
}

// One program line: number big-endian, length little-endian, body and 13.
inline std::string programline(int number, const std::string& body)
{
    const size_t length = body.size() + 1;
    return bytes({number >> 8, number & 0xFF, int(length & 0xFF), int(length >> 8)}) + body + "\r";
}

inline std::string hiddennumber(const std::string& five)
{
    return "\x0E" + five;
}

inline std::string smallint(int value)
{
    const int stored = value < 0 ? value + 65536 : value;
    return bytes({0, value < 0 ? 0xFF : 0, stored & 0xFF, stored >> 8, 0});
}

// A number as the tokeniser writes it: digits, then the hidden small integer.
inline std::string number(int value)
{
    return std::to_string(value) + hiddennumber(smallint(value));
}

// Lines that use every 48K and 128K keyword but DEF FN (zmakebas gives its
// parameters no room) and VAL$ (zmakebas reads it as VAL and "$").
inline const std::string keywordlines =
    "20 BORDER 1: PAPER 7: INK 0: BRIGHT 0: FLASH 0: INVERSE 0: OVER 0: CLS\n"
    "30 LET a=RND*10+PI: LET b$=INKEY$: LET c=FN f(2)\n"
    "40 PRINT AT 1,2;TAB 3;POINT (1,2);SCREEN$ (1,2);ATTR (1,2)\n"
    "50 LET d=VAL \"1\"+CODE \"a\"+LEN \"abc\"+SIN 1+COS 1+TAN 1+ASN 0.5+ACS 0.5+ATN 1\n"
    "60 LET d=LN 2+EXP 1+INT 2.5+SQR 4+SGN -1+ABS -2+PEEK 23635+IN 254+USR 0\n"
    "70 LET e$=STR$ 2+CHR$ 65: IF NOT a OR b AND c<=d OR c>=d OR c<>d THEN GO TO 10\n"
    "80 INPUT LINE a$: FOR i=1 TO 10 STEP 2: NEXT i\n"
    "90 CAT: FORMAT \"a\": MOVE \"a\",\"b\": ERASE \"a\"\n"
    "100 OPEN #3,\"p\": CLOSE #3: MERGE \"x\": VERIFY \"x\": BEEP 1,2: CIRCLE 10,10,5\n"
    "110 OUT 254,1: LPRINT \"x\": LLIST: STOP: READ x: DATA 1,2: RESTORE 10\n"
    "120 NEW: CONTINUE: DIM a(10): GO SUB 200: LOAD \"x\": LIST: PAUSE 0: POKE 23658,8\n"
    "130 PLOT 1,1: RUN: SAVE \"x\": RANDOMIZE 1: DRAW 1,1: CLEAR 30000: RETURN: COPY\n"
    "140 PLAY \"abc\": SPECTRUM\n";

inline std::string hex(const std::string& s)
{
    return bytestohexstring(s);
}

inline std::string tapblock(uint8_t flag, const std::string& data)
{
    uint8_t parity = flag;
    for (char c : data)
        parity ^= uint8_t(c);
    const size_t length = data.size() + 2;
    return bytes({int(length & 0xFF), int(length >> 8), flag}) + data + char(parity);
}

// A TAP file holding a program (and variables) under a program header.
inline std::string programtap(const std::string& program, const std::string& variables = {},
                              int autostart = 32768)
{
    const std::string data = program + variables;
    auto le = [](size_t v) { return bytes({int(v & 0xFF), int((v >> 8) & 0xFF)}); };
    const std::string header =
        std::string(1, '\0') + "test      " + le(data.size()) + le(size_t(autostart)) + le(program.size());
    return tapblock(0, header) + tapblock(255, data);
}

// Runs a tool with its arguments (runtool of the test support): its standard
// output, and its standard error in error; true when it ended with 0.
inline bool runtool(const std::vector<std::string>& command, std::string& output, std::string& error)
{
    const int code = ::runtool(command, {}, &output, &error);
    if (code < 0 && error.empty())
        error = "did not start or did not end";
    return code == 0;
}

// The program bytes zmakebas makes of a text (its raw, headerless output).
inline bool zmakebasprogram(const TTempFolder& folder, const std::string& text, std::string& program,
                            std::string& error)
{
    const std::string in = folder.file("zmakebas.txt"), out = folder.file("zmakebas.raw");
    if (!writewholefile(in, text))
        return false;
    std::string output;
    if (!runtool({"zmakebas", "-r", "-o", out, in}, output, error))
        return false;
    return readwholefile(out, program);
}

// The lines listbasic gives for a program held in a TAP file.
inline bool listbasiclines(const TTempFolder& folder, const std::string& program,
                           TStringList& lines, std::string& error, bool betabasic = false)
{
    const std::string tap = folder.file("listbasic.tap");
    if (!writewholefile(tap, programtap(program)))
        return false;
    std::vector<std::string> command = {"listbasic"};
    if (betabasic)
        command.push_back("-b");
    command.push_back(tap);
    std::string output;
    if (!runtool(command, output, error))
        return false;
    lines = splitstrings(output, '\n');
    return true;
}

}  // namespace basictest
