// Whole sources through the list assembler: INCLUDE files, the ROM labels
// file, the stop button and the progress of a long source, texts written as
// sources write them, and warnings.
#include "assembler/calculator.h"
#include "assembler/filedropbox.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "common/memorystream.h"
#include "common/progress.h"
#include "asmhost.h"
#include "support/testsupport.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

// ---- INCLUDE files ------------------------------------------------------------

TEST(ListAssemblerInclude, NamesResolveLikeThePlatformExpects)
{
    TRecordedMessages recorded;
    TTempFolder folder;
    std::filesystem::create_directories(folder.file("Sub/Deeper"));
    ASSERT_TRUE(writewholefile(folder.file("Sub/Part.asm"), "part: DEFB 1\r\n INCLUDE \"Deeper/inner.ASM\"\r\n"));
    ASSERT_TRUE(writewholefile(folder.file("Sub/Deeper/inner.asm"), "inner: DEFB 2\r DEFB 3\r"));
    ASSERT_TRUE(writewholefile(folder.file("main.asm"), ""));
    ASSERT_TRUE(writewholefile(folder.file("Amb.asm"), " DEFB 5\n"));
    ASSERT_TRUE(writewholefile(folder.file("AMB.asm"), " DEFB 6\n"));
    Tfiledropbox dropbox;
    struct Tcase {
        const char* what;
        std::string row;
        bool result;
        std::string bytes;
    } cases[] = {
        {"relative with a slash", "INCLUDE \"sub/part.asm\"", true, asmbytes({1, 2, 3})},
        {"relative with a backslash", "INCLUDE \"Sub\\Part.asm\"", true, asmbytes({1, 2, 3})},
        {"absolute", "INCLUDE \"" + folder.file("Sub/Part.asm") + "\"", true, asmbytes({1, 2, 3})},
        {"drive letter", "INCLUDE \"C:\\Sub\\Part.asm\"", false, ""},
        {"missing", "INCLUDE \"Sub/none.asm\"", false, ""},
        {"exact name among two that differ in case", "INCLUDE \"./AMB.asm\"", true, asmbytes({6})},
        // Two names that differ only in case: guessing one would be arbitrary.
        {"ambiguous case", "INCLUDE \"./amb.asm\"", false, ""},
        {"two operands", "INCLUDE \"Sub/Part.asm\",1", false, ""},
    };
    for (const auto& c : cases) {
        Ttesthost host;
        host.setsource({{"", c.row}});
        EXPECT_EQ(host.assemble(false, &dropbox, folder.file("main.asm")), c.result) << c.what;
        EXPECT_EQ(host.rows[0].out, c.bytes) << c.what;
        if (c.result && c.bytes.size() == 3) {
            EXPECT_EQ(host.label("part"), 0) << c.what;
            EXPECT_EQ(host.label("inner"), 1) << c.what;
        }
    }
}

// Included files nest 20 levels deep at most, the grid's row counting as
// the first. One level deeper the inclusion stops: that file adds nothing,
// and the rest of every file that included it and the rest of the grid's
// row are left out (so are the row's EDUPs), whatever the files include
// besides; the row's INCLUDE tells it. The next row follows as usual.
TEST(ListAssemblerInclude, NestingPastTheLimitEndsEveryEnclosingFile)
{
    TRecordedMessages recorded;
    TTempFolder folder;
    auto write = [&](const std::string& name, const std::string& text) {
        ASSERT_TRUE(writewholefile(folder.file(name), text));
    };
    write("self.asm", " DEFB 1\n INCLUDE \"./self.asm\"\n DEFB 2\n");
    // Three INCLUDEs of itself: going on with the next one after the first
    // came back made 3 to the power of the levels of copies (about 10^9).
    write("three.asm",
          " DEFB 1\n INCLUDE \"./three.asm\"\n INCLUDE \"./three.asm\"\n INCLUDE \"./three.asm\"\n DEFB 2\n");
    // Chains of files c1..c19 and e1..e19: file n holds DEFB n, the INCLUDE
    // of the next and DEFB n again; c19 includes c20 (DEFB 20), e19 d20 (an
    // empty file).
    for (const char* prefix : {"c", "e"})
        for (int n = 1; n <= 19; ++n) {
            const std::string next = n < 19 ? prefix + std::to_string(n + 1) : (prefix[0] == 'c' ? "c20" : "d20");
            write(prefix + std::to_string(n) + ".asm",
                  " DEFB " + std::to_string(n) + "\n INCLUDE \"./" + next + ".asm\"\n DEFB " + std::to_string(n) + "\n");
        }
    write("c20.asm", " DEFB 20\n");
    write("d20.asm", "");
    // The bytes of files first..19 in, middle, and back out.
    auto chain = [](int first, const std::string& middle, bool out) {
        std::string bytes;
        for (int n = first; n <= 19; ++n)
            bytes += static_cast<char>(n);
        bytes += middle;
        for (int n = 19; out && n >= first; --n)
            bytes += static_cast<char>(n);
        return bytes;
    };
    const std::string recursion = "Error in line 1, statement 1: Recursion not allowed!";
    struct Tcase {
        const char* what;
        std::string row;
        bool result;
        std::string bytes; // of the row
        std::vector<std::string> messages;
    } cases[] = {
        // 19 levels of the file: its first statement each time, nothing after.
        {"a file including itself", "INCLUDE \"./self.asm\": DEFB 9", false, std::string(19, '\x01'), {recursion}},
        {"a file including itself three times", "INCLUDE \"./three.asm\": DEFB 9", false, std::string(19, '\x01'),
         {recursion}},
        // c2 at level 2 to c20 at level 20.
        {"20 levels", "INCLUDE \"./c2.asm\": DEFB 99", true, chain(2, "\x14", true) + 'c', {}},
        // c1 at level 2: c20 would be at level 21.
        {"21 levels", "INCLUDE \"./c1.asm\": DEFB 99", false, chain(1, "", false), {recursion}},
        // A file without a line adds none at any level (one of comments
        // would: an empty statement).
        {"an empty file at level 21", "INCLUDE \"./e1.asm\": DEFB 99", true, chain(1, "", true) + 'c', {}},
        // The line repeater's DUP stays, its EDUP does not: it has no end.
        {"a line repeater before the INCLUDE", "[2] INCLUDE \"./self.asm\"", false, std::string(19, '\x01'),
         {"Error in line 1, statement 0: Missing loop end (endwhile/endrepeat)!", recursion}},
    };
    for (const auto& c : cases) {
        Tfiledropbox dropbox;
        Ttesthost host;
        host.setsource({{"", c.row}, {"", "DEFB 7"}});
        int32_t first = 0;
        EXPECT_EQ(host.assemble(false, &dropbox, folder.file("main.asm"), &first), c.result) << c.what;
        EXPECT_EQ(host.rows[0].out, c.bytes) << c.what;
        EXPECT_EQ(host.rows[1].out, asmbytes({7})) << c.what;
        EXPECT_EQ(host.messages, c.messages) << c.what;
        EXPECT_EQ(first, c.result ? -1 : 1) << c.what;
    }
}

TEST(ListAssemblerInclude, DropboxEntries)
{
    TRecordedMessages recorded;
    Tfiledropbox dropbox;
    TMemoryStream stream;
    stream.write(std::string(" DEFW 1234h\n"));
    dropbox.addstream("lib.asm", stream, false);
    Ttesthost host;
    host.setsource({{"", "INCLUDE LIB.ASM"}});
    ASSERT_TRUE(host.assemble(false, &dropbox));
    EXPECT_EQ(host.rows[0].out, asmbytes({0x34, 0x12}));
}

// ---- the ROM labels file ---------------------------------------------------------

// The ROM labels file the program ships.
std::string shippedromlabels() { return std::string(TAMSEL_SOURCE_DIR) + "/resources/ZX-Spectrum ROM labels.asm"; }

TEST(RomLabels, ShippedFileAssemblesAndIsFound)
{
    TRecordedMessages recorded;
    const std::string file = shippedromlabels();
    TLabelList labels;
    loadromlabels(&labels, file);
    EXPECT_TRUE(recorded.sink.messages.empty()) << recorded.sink.messages[0].text;
    struct Tcase {
        const char* name;
        int32_t value;
    } cases[] = {{"PRINT_A_1", 0x10}, {"PR_STRING", 0x203C}, {"CLS", 0x0D6B}, {"LD_BYTES", 0x0556},
                 {"LAST_K", 0x5C08}, {"ERR_SP", 0x5C3D}, {"P_RAMT", 0x5CB4}, {"CHAR_SET", 0x3D00}};
    for (const auto& c : cases) {
        const int32_t n = labels.indexofname(c.name);
        ASSERT_GE(n, 0) << c.name;
        EXPECT_EQ(labels.getentry(n)->value(), c.value) << c.name;
        EXPECT_EQ(labels.getentry(n)->getsourcefile(), file) << c.name;
    }
}

TEST(RomLabels, SourceUsesThemAndMayRedefineThem)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.romlabelsfile = shippedromlabels();
    host.setsource({{"", "call PR_STRING"}, {"CLS", "ret"}});
    ASSERT_TRUE(host.assemble());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.rows[0].out, asmbytes({0xCD, 0x3C, 0x20}));
    EXPECT_EQ(host.label("CLS"), 3); // the source's value wins, without a clash
}

// A ROM label the source defines again after using it: pass 0 read the ROM's
// value, the later passes read the source's, and no label changes in them.
TEST(RomLabels, UseBeforeTheSourceDefinesThemAgain)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.romlabelsfile = shippedromlabels();
    host.setsource({{"", "ld hl,CLS"}, {"", "DEFW CLS+1"}, {"CLS", "ret"}});
    ASSERT_TRUE(host.assemble());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.rows[0].out, asmbytes({0x21, 5, 0}));
    EXPECT_EQ(host.rows[1].out, asmbytes({6, 0}));
}

TEST(RomLabels, MissingOrBrokenFiles)
{
    TRecordedMessages recorded;
    TLabelList labels;
    loadromlabels(&labels, "/nonexistent/rom.asm");
    loadromlabels(&labels, "");
    EXPECT_EQ(labels.count(), 0);
    EXPECT_TRUE(recorded.sink.messages.empty());
    TTempFolder folder;
    ASSERT_TRUE(writewholefile(folder.file("bad.asm"), "a EQU 1\nb EQU nowhere\n"));
    loadromlabels(&labels, folder.file("bad.asm"));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Error in ROM labels file\r" + folder.file("bad.asm") + "\rin line 2!");
    EXPECT_GE(labels.indexofname("a"), 0);
}

} // namespace

namespace {

// A progress display whose stop button is pressed after a number of steps.
class Tbreakingprogress final : public TProgress {
public:
    explicit Tbreakingprogress(int after) : after_(after) {}
    int starts = 0, stops = 0, sets = 0;
    int64_t maximum = 0, last = -1;
    bool monotonic = true;
    void start(const std::string&, int64_t m, bool) override
    {
        ++starts;
        maximum = m;
    }
    void set(int64_t position) override
    {
        monotonic = monotonic && position >= last;
        last = position;
        ++sets;
    }
    void stop() override { ++stops; }
    bool userbreak() const override { return after_ >= 0 && sets >= after_; }

private:
    int after_;
};

TEST(ListAssembler, StopButtonEndsTheRun)
{
    for (int after : {1, 5, 7}) { // in pass 0, 1 and 2 of a four-statement list
        TRecordedMessages recorded;
        Tbreakingprogress display(after);
        Ttesthost host;
        host.progress = &display;
        host.setsource({{"", "nop"}, {"", "nop"}, {"", "nop"}});
        EXPECT_FALSE(host.assemble()) << after;
        ASSERT_FALSE(host.messages.empty()) << after;
        EXPECT_EQ(host.messages.back(), "Assembling interrupted by user!") << after;
        EXPECT_TRUE(host.stopped) << after;
        EXPECT_EQ(display.starts, 1);
        EXPECT_EQ(display.stops, 1); // the window closes however the run ends
        EXPECT_EQ(display.maximum, 12);
        EXPECT_TRUE(display.monotonic);
        for (const Ttestrow& row : host.rows) // a stopped run leaves the rows as they were
            EXPECT_EQ(row.address, -2) << after;
    }
}

// A long source moves the display in a thousand steps or so, not once per
// statement and pass, and still reaches the last pass's end.
TEST(ListAssembler, ProgressOfALongSourceMovesInLimitedSteps)
{
    TRecordedMessages recorded;
    Tbreakingprogress display(-1);
    Ttesthost host;
    host.progress = &display;
    host.setsource(std::vector<std::pair<std::string, std::string>>(20000, {"", "nop"}));
    EXPECT_TRUE(host.assemble());
    EXPECT_FALSE(host.stopped);
    EXPECT_EQ(display.maximum, 3 * 20001);
    EXPECT_TRUE(display.monotonic);
    EXPECT_GE(display.sets, 900);
    EXPECT_LE(display.sets, 1100);
    EXPECT_GE(display.last, display.maximum - display.maximum / 1000);
}

// The time of a run as the work it did: a clock that moves a millisecond
// each time the run looks at it, which it does every few units of work. A
// stop then lands at the same statement however loaded the machine.
int64_t workclocknow = 0;
int64_t workclock()
{
    return workclocknow += 1000;
}

// A display that takes the user's click only inside set, as the program's
// window does (it lets events through there); the click comes at clickat
// microseconds of the work clock.
class Tclickingprogress final : public TProgress {
public:
    explicit Tclickingprogress(int64_t clickat) : clickat_(clickat) {}
    int starts = 0, stops = 0, sets = 0;
    int64_t last = -1;
    bool monotonic = true;
    bool taken = false;
    void start(const std::string&, int64_t, bool) override { ++starts; }
    void set(int64_t position) override
    {
        monotonic = monotonic && position >= last;
        last = position;
        ++sets;
        taken = taken || workclocknow >= clickat_;
    }
    void stop() override { ++stops; }
    bool userbreak() const override { return taken; }

private:
    int64_t clickat_;
};

// A click on the stop button 1 s into a run ends it by 1.3 s, wherever the
// run is: in a long loop the position stands still until the loop ends,
// and so did the display (a click waited for the loop, minutes in one
// of long rows). Seconds here are those of the work clock.
TEST(ListAssembler, StopIsTakenWithinTheIntervalInsideLoopsMacrosAndLongRows)
{
    std::string terms = "1";
    for (int i = 1; i < 990; ++i)
        terms += "+1";
    const std::string longrow = "db (" + terms + ") & 255";
    using Trows = std::vector<std::pair<std::string, std::string>>;
    struct Tcase {
        const char* what;
        Trows rows;
    } cases[] = {
        {"DUP of a long row", {{"", "org 8000h"}, {"", "dup 3000"}, {"", longrow}, {"", "edup"}}},
        {"line repeater of a long row", {{"", "org 8000h"}, {"", "[3000] " + longrow}}},
        {"REPT of short statements", {{"", "rept 30000"}, {"", "nop"}, {"", "inc a"}, {"", "endr"}}},
        {"WHILE", {{"n", ":= 0"}, {"", "while n < 30000"}, {"n", ":= n+1"}, {"", "nop"}, {"", "endw"}}},
        {"macro calls in a loop",
         {{"", "macro m"}, {"", "nop"}, {"", "inc a"}, {"", "endm"}, {"", "rept 20000"}, {"", "m"}, {"", "endr"}}},
        {"a flat source", Trows(40000, {"", "ld a,(ix+1)"})},
    };
    for (const auto& c : cases) {
        TRecordedMessages recorded;
        Tclickingprogress display(1000000);
        Ttesthost host;
        host.progress = &display;
        host.progressclock = workclock;
        host.setsource(c.rows);
        workclocknow = 0;
        EXPECT_FALSE(host.assemble()) << c.what;
        EXPECT_TRUE(display.taken) << c.what;
        EXPECT_LE(workclocknow, 1300000) << c.what;
        EXPECT_EQ(host.messages.empty() ? "" : host.messages.back(), "Assembling interrupted by user!") << c.what;
        EXPECT_EQ(display.starts, 1) << c.what;
        EXPECT_EQ(display.stops, 1) << c.what;
        EXPECT_TRUE(display.monotonic) << c.what;
    }
}

// One row of many values is paced inside, value by value: the display is
// set as often for its work as for as many short statements, and a stop
// set in the middle of the row ends the run there, the row's work left
// unfinished (no error, no bytes, nothing written back).
TEST(ListAssembler, ALongRowIsPacedInsideAndStopsInTheMiddle)
{
    std::string values = "1";
    for (int i = 1; i < 100000; ++i)
        values += ",1";
    struct Tcase {
        const char* what;
        std::string row;
    };
    const Tcase cases[] = {
        {"DEFB of values (the quick way)", "db " + values},
        {"DEFW of signed values (the full way)", "dw -" + values},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        // Unstopped, on a clock that moves the whole interval at each look
        // of the pacer: every look sets the display, and there is one for
        // every 2,000 values at least (the row used to be one look).
        {
            TRecordedMessages recorded;
            Tclickingprogress display(INT64_MAX);
            Ttesthost host;
            host.progress = &display;
            host.progressclock = [] { return workclocknow += Tprogresspacer::interval; };
            host.setsource({{"", "org 8000h"}, {"", c.row}});
            workclocknow = 0;
            EXPECT_TRUE(host.assemble());
            EXPECT_EQ(host.rows[1].out.size(), c.row.starts_with("db") ? 100000u : 200000u);
            EXPECT_GE(display.sets, 100000 / 2000);
            EXPECT_TRUE(display.monotonic);
        }
        // Stopped 20 ms of work into the first pass, inside the row.
        TRecordedMessages recorded;
        Tclickingprogress display(20000);
        Ttesthost host;
        host.progress = &display;
        host.progressclock = workclock;
        host.setsource({{"", "org 8000h"}, {"", c.row}, {"", "nop"}});
        workclocknow = 0;
        EXPECT_FALSE(host.assemble());
        EXPECT_TRUE(display.taken);
        EXPECT_TRUE(host.stopped);
        EXPECT_LE(workclocknow, 20000 + Tprogresspacer::interval + 2000);
        EXPECT_EQ(host.messages, std::vector<std::string>{"Assembling interrupted by user!"});
        for (const Ttestrow& row : host.rows)
            EXPECT_EQ(row.address, -2);
        EXPECT_EQ(display.stops, 1);
    }
}

// The results are written back under the display: set as often for that
// work as for the passes, and a stop there ends the writing at the row it
// reached, saving no file; the run is interrupted.
TEST(ListAssembler, WritingBackIsPacedAndStops)
{
    // Takes the click once the writing has begun (its first row holds a result).
    class Twritebackclick final : public TProgress {
    public:
        explicit Twritebackclick(const Ttesthost& host, bool click) : host_(host), click_(click) {}
        int setsinwriting = 0;
        bool taken = false;
        void start(const std::string&, int64_t, bool) override {}
        void set(int64_t) override
        {
            const bool writing = host_.rows.front().address != -2;
            setsinwriting += writing ? 1 : 0;
            taken = taken || (click_ && writing);
        }
        void stop() override {}
        bool userbreak() const override { return taken; }

    private:
        const Ttesthost& host_;
        bool click_;
    };
    const int rows = 30000;
    for (const bool click : {false, true}) {
        SCOPED_TRACE(click);
        TRecordedMessages recorded;
        Tfiledropbox dropbox;
        Ttesthost host;
        Twritebackclick display(host, click);
        host.progress = &display;
        host.progressclock = workclock;
        std::vector<std::pair<std::string, std::string>> source(rows, {"", "nop"});
        source.front() = {"", "output \"x.bin\""};
        host.setsource(source);
        workclocknow = 0;
        const bool result = host.assemble(false, &dropbox);
        EXPECT_EQ(host.stopped, click);
        if (!click) {
            EXPECT_TRUE(result);
            EXPECT_TRUE(host.messages.empty());
            // rows / unitsperlook looks, a set every interval of them
            EXPECT_GE(display.setsinwriting, rows / Tprogresspacer::unitsperlook * 1000 / Tprogresspacer::interval - 4);
            EXPECT_EQ(host.rows.back().out, std::string(1, '\0'));
            EXPECT_NE(dropbox.findfile("x.bin"), nullptr);
            continue;
        }
        EXPECT_FALSE(result);
        EXPECT_EQ(host.messages, std::vector<std::string>{"Assembling interrupted by user!"});
        EXPECT_EQ(display.setsinwriting, 1);
        EXPECT_EQ(host.rows[1].out, std::string(1, '\0'));
        EXPECT_EQ(host.rows.back().address, -2); // not reached
        EXPECT_EQ(dropbox.findfile("x.bin"), nullptr);
    }
}

// The rows are read under the display too: the files they include may take
// longer than the passes. A stop there assembles nothing and leaves the rows
// as they were.
TEST(ListAssembler, StopWhileTheRowsAreReadLeavesThemAlone)
{
    TRecordedMessages recorded;
    TTempFolder folder;
    std::string big;
    for (int i = 0; i < 40000; ++i)
        big += " nop\n";
    ASSERT_TRUE(writewholefile(folder.file("big.asm"), big));
    Tfiledropbox dropbox;
    Tclickingprogress display(1000000);
    Ttesthost host;
    host.progress = &display;
    host.progressclock = workclock;
    host.setsource({{"", "nop"}, {"", "include \"./big.asm\""}, {"", "include \"./big.asm\""}});
    workclocknow = 0;
    int32_t first = 0;
    EXPECT_FALSE(host.assemble(false, &dropbox, folder.file("main.asm"), &first));
    EXPECT_TRUE(display.taken);
    EXPECT_TRUE(host.stopped);
    EXPECT_LE(workclocknow, 1300000);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Assembling interrupted by user!"});
    EXPECT_EQ(first, -1);
    for (const Ttestrow& row : host.rows)
        EXPECT_EQ(row.address, -2); // never written back
    EXPECT_EQ(display.starts, 1);
    EXPECT_EQ(display.stops, 1);
    EXPECT_EQ(display.last, 0); // no position yet
}

TEST(ListAssembler, AtForcesAnInstruction)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "@ORG 8000h"}, {"", "@LD A,B"}, {"", "LENGTH 4"}});
    EXPECT_FALSE(host.assemble());
    EXPECT_EQ(host.rows[1].address, 0x8000); // "@" before a directive changes nothing
    EXPECT_EQ(host.rows[1].out, asmbytes({0x78}));
    ASSERT_EQ(host.messages.size(), 1u); // LENGTH outside a structure is no directive
    EXPECT_EQ(host.messages[0], "Error in line 3, statement 1: " + assemblermessage(ae_unknowncommand));
}

TEST(ListAssembler, RepeaterRowKeepsItsText)
{
    // A line repeater assembles its statements twice and the row's text comes
    // back exactly as it was written.
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "[2] ld a,1: inc a"}});
    EXPECT_TRUE(host.assemble());
    EXPECT_EQ(host.rows[0].outcommands, "[2] ld a,1: inc a");
    EXPECT_EQ(host.rows[0].out, asmbytes({0x3E, 0x01, 0x3C, 0x3E, 0x01, 0x3C}));
    EXPECT_TRUE(host.messages.empty());
}

} // namespace

namespace {

TEST(ListAssembler, BreakInTheLastPassStillTellsItsErrors)
{
    TRecordedMessages recorded;
    Tbreakingprogress display(7);
    Ttesthost host;
    host.progress = &display;
    host.setsource({{"", "jp nowhere"}, {"", "nop"}, {"", "nop"}});
    EXPECT_FALSE(host.assemble());
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].rfind("Error in line 1, statement 1: ", 0), 0u);
    EXPECT_EQ(host.messages[1], "Assembling interrupted by user!");
}

} // namespace

namespace {

TEST(ListAssembler, RunawaySourceIsStopped)
{
    // 300 rows of BLOCK 65535 would keep some 19 MB of zeros: past the
    // limit of a run, the rows report an error instead of growing memory.
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource(std::vector<std::pair<std::string, std::string>>(300, {"", "BLOCK 65535"}));
    EXPECT_FALSE(host.assemble());
    EXPECT_EQ(firsterrormessage(host.messages), "Error in line 257, statement 1: File too big!");
    EXPECT_EQ(host.rows[255].out.size(), 65535u);
    EXPECT_TRUE(host.rows[256].out.empty());
}

} // namespace

namespace {

// A source as Spectrum programmers write it today: tabs between label,
// mnemonic and operands, and EX AF,AF' with an apostrophe (before a comment
// that holds one too, and before a second statement). Its 200 lines
// assemble to the bytes of the same source written with blanks and the
// acute accent; a tab inside quotes stays a byte of the string.
TEST(ListAssembler, TabsAndThePrimeOfAfAsSourcesWriteThem)
{
    auto source = [](bool today) {
        const std::string tab = today ? "\t" : " ", prime = today ? "af'" : "AF\xB4";
        std::string text = today ? "\torg\t8000h\n" : " org 8000h\n";
        for (int block = 0; block < 20; ++block) {
            const std::string n = std::to_string(block), next = std::to_string(block + 1);
            text += "block" + n + ":" + tab + "ld" + tab + "hl,table" + n + tab + "; the table's start\n";
            text += tab + "ld" + tab + "b,8\n";
            text += "loop" + n + ":" + tab + "ld" + tab + "a,(hl)\n";
            text += tab + "ex" + tab + "af," + prime + tab + "; keep it, it's needed\n";
            text += tab + "add" + tab + "a,(ix+" + n + ")\n";
            text += tab + "ex af," + prime + " : inc" + tab + "hl\n";
            text += tab + "djnz" + tab + "loop" + n + "\n";
            text += tab + "jr" + tab + "nz,block" + next + "\n";
            text += "table" + n + tab + "defb" + tab + "1,'x',\"a\tb\"\n";
            text += tab + "IF" + tab + n + " & 1" + tab + ": nop : ENDIF\n";
        }
        text += "block20:" + tab + "ret\n";
        return text;
    };
    TRecordedMessages recorded;
    Ttesthost today, plain;
    today.settext(source(true));
    plain.settext(source(false));
    ASSERT_EQ(today.rows.size(), 202u);
    EXPECT_TRUE(today.assemble());
    EXPECT_EQ(today.messages, std::vector<std::string>());
    EXPECT_TRUE(plain.assemble());
    EXPECT_EQ(plain.messages, std::vector<std::string>());
    EXPECT_EQ(today.allbytes(), plain.allbytes());
    // Row by row as well: the EX rows make 08h, the table keeps its tab.
    for (size_t i = 0; i < today.rows.size(); ++i) {
        EXPECT_EQ(today.rows[i].out, plain.rows[i].out) << "row " << i + 1;
        EXPECT_EQ(today.rows[i].address, plain.rows[i].address) << "row " << i + 1;
    }
    EXPECT_EQ(today.rows[4].out, asmbytes({0x08}));
    EXPECT_EQ(today.rows[6].out, asmbytes({0x08, 0x23}));
    EXPECT_EQ(today.rows[9].out, asmbytes({0x01, 'x', 'a', '\t', 'b'}));
    EXPECT_EQ(today.rows[1].out, asmbytes({0x21, 0x10, 0x80}));
}

// EX AF,AF' in any case, with or without blanks, is EX AF,AF´ (08h); an
// apostrophe anywhere else still opens a character.
TEST(ListAssembler, PrimeOfAfInEveryCase)
{
    expectsourcebytes({
        {"lower", {{"", "ex af,af'"}}, asmbytes({0x08})},
        {"upper", {{"", "EX AF,AF'"}}, asmbytes({0x08})},
        {"mixed, blanks", {{"", "Ex  aF , Af'"}}, asmbytes({0x08})},
        {"tabs", {{"", "ex\taf,\taf'"}}, asmbytes({0x08})},
        {"acute", {{"", "EX AF,AF\xB4"}}, asmbytes({0x08})},
        {"then a character", {{"", "ex af,af' : ld a,'f'"}}, asmbytes({0x08, 0x3E, 'f'})},
        {"tab after a directive", {{"", "org\t100"}, {"x", "defw\t$"}}, asmbytes({100, 0})},
        {"line repeater with a tab", {{"", ".2\tnop"}}, asmbytes({0, 0})},
    });
}

} // namespace

namespace {

// Warnings fail nothing and are told in the last pass with the errors: a
// label that ends the last pass with another value than the pass before (a
// statement before it read the old one) is named with both values; bytes
// that run past FFFFh name their line once (a macro's at its call), also
// when the bytes before ended exactly at FFFFh; an ORG in between is none.
TEST(ListAssembler, WarningsNameTheLabelOrTheLine)
{
    const std::string wrap = "the address runs past FFFFh and wraps to 0000h!";
    expectsourcebytes({
        {"a forward chain one pass too long",
         {{"", "ld a,b2"}, {"b2", "equ b1+1"}, {"b1", "equ b0+1"}, {"b0", "equ 5"}},
         asmbytes({0x3E, 0x04}),
         {"Warning: label \"b2\" has another value in the last pass (7 (0007h)) than in the pass before (4 (0004h))!"}},
        {"a module's label, read before its chain",
         {{"", "MODULE m"}, {"", "ld hl,top"}, {"top", "equ mid+100h"}, {"mid", "equ bottom*2"}, {"bottom", "equ 1"},
          {"", "ENDMODULE"}},
         asmbytes({0x21, 0x06, 0x01}),
         {"Warning: label \"m.top\" has another value in the last pass (258 (0102h)) than in the pass before "
          "(262 (0106h))!"}},
        {"a chain that settles in time", {{"", "ld a,b1"}, {"b1", "equ b0+1"}, {"b0", "equ 5"}}, asmbytes({0x3E, 0x06})},
        // A structure instance makes no bytes in the first pass, so the
        // labels after it move in the last pass; an EQU of one of them set
        // before anything reads it gives right bytes, and once warned.
        {"labels moved by an instance, read only after they were set",
         {{"", " STRUCT S"}, {"a", "BYTE 1"}, {"", " ENDS"}, {"ins", "S"}, {"e1", "equ lab1"}, {"lab1", "nop"},
          {"", " dw e1"}},
         asmbytes({0x01, 0x00, 0x01, 0x00})},
        {"labels moved by an instance, one read before it was set",
         {{"", " STRUCT S"}, {"a", "BYTE 1"}, {"", " ENDS"}, {"", "db v"}, {"ins", "S"}, {"v", "= lab1"},
          {"lab1", "nop"}},
         asmbytes({0x01, 0x01, 0x00}),
         {"Warning: label \"v\" has another value in the last pass (2 (0002h)) than in the pass before (1 (0001h))!"}},
        {"a word at FFFFh", {{"", "ORG 0FFFFh"}, {"", "DEFW 1"}}, asmbytes({0x01, 0x00}), {"Warning in line 2: " + wrap}},
        {"a byte after the last one", {{"", "ORG 0FFFFh"}, {"", "DB 1"}, {"", "DB 2"}}, asmbytes({0x01, 0x02}),
         {"Warning in line 3: " + wrap}},
        {"the top filled, then an ORG", {{"", "ORG 0FFFFh"}, {"", "DB 1"}, {"", "ORG 0"}, {"", "DB 2"}},
         asmbytes({0x01, 0x02})},
        {"a loop over the top, once", {{"", "ORG 0FFFEh"}, {"", "DUP 4"}, {"", "nop"}, {"", "EDUP"}},
         std::string(4, '\0'), {"Warning in line 3: " + wrap}},
        {"a macro's bytes, at the call",
         {{"", "MACRO fill"}, {"", "DS 3"}, {"", "ENDM"}, {"", "ORG 0FFFEh"}, {"", "fill"}}, std::string(3, '\0'),
         {"Warning in line 5: " + wrap}},
        {"a block across", {{"", "ORG 8000h"}, {"", "DS 8001h,1"}}, std::string(0x8001, '\1'),
         {"Warning in line 2: " + wrap}},
    });
}

// The row of a loop whose bytes ran past FFFFh keeps the address the loop
// started at (it was once below zero), and a label after it the address
// after the wrap.
TEST(ListAssembler, LoopOverTheTopKeepsItsAddress)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "ORG 0FFF0h"}, {"", "DUP 20h"}, {"", "nop"}, {"", "EDUP"}, {"after", "ld hl,after"}});
    EXPECT_TRUE(host.assemble());
    EXPECT_EQ(host.rows[3].address, 0xFFF0);
    EXPECT_EQ(host.rows[3].out, std::string(0x20, '\0'));
    EXPECT_EQ(host.rows[4].address, 0x0010);
    EXPECT_EQ(host.rows[4].out, asmbytes({0x21, 0x10, 0x00}));
}

} // namespace
