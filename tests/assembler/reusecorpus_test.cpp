// The shortcuts of the assembler change nothing on the corpus of test
// sources (the fuzz target's seeds and regressions, the shipped sources and
// the benchmark's generated ones), and skipping the DEFINE scan of a text
// known to name none gives the bytes of every way.
#include "asmhost.h"
#include "../../bench/asmsource.h"
#include "common/largepages.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Tsource = std::vector<std::pair<std::string, std::string>>;

// The corpus of test sources: the fuzz target's seeds and regressions, the
// sources the program ships, and the benchmarks' generated sources (plain,
// with local labels, shaped like a large project, and nesting blocks and
// definitions), each cut into rows as the editor opens a file.
struct Tcorpussource {
    std::string name;
    std::string text;
};

// What a case's CTest name carries of its parameter: the source's name. The
// bytes of the struct (the default) hold heap addresses, so the names
// changed from build to build and "ctest -R" with a full name broke.
void PrintTo(const Tcorpussource& source, std::ostream* out)
{
    *out << source.name;
}

// The fuzz inputs the replay leaves out while their fault is open (one path
// a line, relative to tests/fuzz/, "#" starting a comment): the corpus leaves
// them out too, as the replay does.
std::set<std::string> knownopen(const std::string& fuzzfolder)
{
    std::set<std::string> paths;
    std::string text;
    if (!readwholefile(fuzzfolder + "/known-open.txt", text))
        return paths;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        line = line.substr(0, line.find('#'));
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        if (!line.empty())
            paths.insert(fuzzfolder + "/" + line);
    }
    return paths;
}

std::vector<Tcorpussource> corpus()
{
    std::vector<Tcorpussource> sources;
    const std::string top = TAMSEL_SOURCE_DIR;
    const std::set<std::string> leftout = knownopen(top + "/tests/fuzz");
    for (const std::string folder : {"/tests/fuzz/seeds/assembler", "/tests/fuzz/regressions/assembler", "/resources"}) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(top + folder, error))
            if (entry.is_regular_file() && (folder != "/resources" || entry.path().extension() == ".asm") &&
                !leftout.contains(entry.path().string()))
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files) {
            std::string text;
            if (readwholefile(file.string(), text))
                sources.push_back({file.filename().string(), text});
        }
    }
    sources.push_back({"generated", generatebenchsource(2000)});
    sources.push_back({"generated-plain", generatebenchsource(2000, true)});
    sources.push_back({"generated-real", generaterealbenchsource(3000)});
    sources.push_back({"generated-common", generatecommonbenchsource(3000)});
    // The nesting benchmark's sources, small: IFs nested and flat in a loop,
    // DEFINEs and macros defined in a loop and before it, IFs nested past
    // the open structures allowed.
    for (const bool nested : {true, false}) {
        const std::string shape = nested ? "nested" : "flat";
        sources.push_back({"generated-loopedifs-" + shape, generateloopedifs(20, 30, nested)});
        sources.push_back({"generated-deepifs-" + shape, generatedeepifs(300, nested)});
    }
    for (const bool before : {true, false}) {
        const std::string where = before ? "before" : "in";
        sources.push_back({"generated-defines-" + where, generateloopeddefines(300, before)});
        sources.push_back({"generated-macros-" + where, generateloopedmacros(300, before)});
    }
    return sources;
}

class ReuseCorpus : public ::testing::TestWithParam<Tcorpussource> {
protected:
    // One run of the source with every shortcut on or off, and the one
    // `held` off besides.
    static Tasmrun run(bool shortcuts, bool Ttesthost::*held = nullptr)
    {
        TRecordedMessages recorded;
        Ttesthost host;
        host.setshortcuts(shortcuts);
        if (held)
            host.*held = false;
        host.settext(GetParam().text);
        return recordrun(host);
    }
    // Runs with all shortcuts on but one give what all on give; with
    // ShortcutsChangeNothing (all on against all off) they give what all off
    // give. A source looping long costs a run a few seconds under the
    // sanitizers, so the runs are shared out over three tests.
    static void eachheldgivesthesame(std::initializer_list<bool Ttesthost::*> helds)
    {
        const Tasmrun on = run(true);
        for (bool Ttesthost::*held : helds)
            EXPECT_EQ(firstdifference(run(true, held), on), "");
    }
};

// Every source of the corpus gives the same result, first error line,
// messages, display lines, labels and rows with every shortcut on as with
// all of them off, also with the statements and labels in large-page regions.
TEST_P(ReuseCorpus, ShortcutsChangeNothing)
{
    const Tasmrun on = run(true), off = run(false);
    EXPECT_EQ(firstdifference(on, off), "");
    EXPECT_EQ(off.takenover, 0u);
    EXPECT_EQ(off.quicktaken, 0u);
    // The statements and labels kept in large-page regions from the first
    // block on, as a long source's are past the threshold.
    const size_t threshold = largepages::setthreshold(0);
    const Tasmrun pooled = run(true);
    largepages::setthreshold(threshold);
    EXPECT_EQ(firstdifference(pooled, off), "");
    EXPECT_EQ(largepages::regionbytes(), 0u);
}

// All on but one: the takeover of DEFINE-changed texts, that of relative
// jumps moved with their target, the DEFINE names known ahead ...
TEST_P(ReuseCorpus, TextShortcutsHeldBackOneByOneChangeNothing)
{
    eachheldgivesthesame({&Ttesthost::reuseexpanded, &Ttesthost::reuseshifted, &Ttesthost::reuseforeseen});
}

// ... the expansions taken from pass 0, or the verdicts on macro body texts.
TEST_P(ReuseCorpus, ExpansionShortcutsHeldBackOneByOneChangeNothing)
{
    eachheldgivesthesame({&Ttesthost::reuseexpansions, &Ttesthost::reusebodies});
}

std::string corpusname(const ::testing::TestParamInfo<Tcorpussource>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(TestSources, ReuseCorpus, ::testing::ValuesIn(corpus()), corpusname);

// A source of the DEFINE-scan tests: the bytes it must give by row (from 1)
// and how many statement texts a run scans for DEFINEs with reuse off, on
// without the shortcut under test, and on with it.
struct Tscancase {
    const char* what;
    Tsource source;
    std::vector<std::pair<int, std::string>> bytes;
    size_t scansoff, scanswithout, scanswith;
};

// Assembles each source the three ways, with the shortcuts named in `held`
// off throughout, and checks its bytes and its count of scans.
void checkdefinescans(const std::vector<Tscancase>& cases, bool Ttesthost::*shortcut, const char* name,
                      std::initializer_list<bool Ttesthost::*> held = {})
{
    for (const Tscancase& c : cases)
        for (const auto& [reuse, with] : {std::pair{false, false}, {true, false}, {true, true}}) {
            SCOPED_TRACE(std::string(c.what) + (reuse ? ", reuse on" : ", reuse off") +
                         (with ? std::string(", ") + name : std::string()));
            TRecordedMessages recorded;
            Ttesthost host;
            host.reusebytes = reuse;
            host.*shortcut = with;
            for (bool Ttesthost::*off : held)
                host.*off = false;
            host.setsource(c.source);
            ASSERT_TRUE(host.assemble());
            for (const auto& [row, bytes] : c.bytes)
                EXPECT_EQ(host.rows[row - 1].out, bytes) << "row " << row;
            EXPECT_EQ(host.definescans, !reuse ? c.scansoff : with ? c.scanswith : c.scanswithout);
        }
}

// A text found to name no DEFINE is not scanned again while no DEFINE takes
// a new name. With the names of the source's DEFINEs known from its first
// DEFINE on, the DEFINEs after such a text take none, and passes 1 and 2
// scan only the texts that name one; the bytes stay those of every way.
TEST(DefineScan, NamesOfLaterDefinesKnownFromTheFirst)
{
    const std::vector<Tscancase> cases = {
        // Rows 4 and 7 change in each pass; the others after the first
        // DEFINE (and the END the source is given) name none. A new name
        // at row 6 makes pass 1 scan rows 3 and 5 again.
        {"DEFINEs spread through the source",
         {{"", "ORG 8000h"}, {"", "DEFINE ONE 1"}, {"", "nop"}, {"", "ld a,ONE"}, {"", "ld c,2"},
          {"", "DEFINE TWO 2"}, {"", "ld d,TWO"}, {"", "ld e,3"}},
         {{4, asmbytes({0x3E, 0x01})}, {5, asmbytes({0x0E, 0x02})}, {7, asmbytes({0x16, 0x02})},
          {8, asmbytes({0x1E, 0x03})}},
         18, 12, 10},
        // A name given again, taken away and given by IDEFINE in other
        // letters: no new name after the first DEFINE (IDEFINE's would make
        // pass 1 scan rows 4 and 8 again).
        {"a name defined again, undefined, and in other letters",
         {{"", "ORG 8000h"}, {"", "DEFINE V 1"}, {"", "ld a,V"}, {"", "ld c,5"}, {"", "UNDEFINE V"},
          {"", "DEFINE V 2"}, {"", "ld b,V"}, {"", "ld e,6"}, {"", "IDEFINE w 3"}, {"", "ld d,W"}, {"", "ld h,7"}},
         {{3, asmbytes({0x3E, 0x01})}, {4, asmbytes({0x0E, 0x05})}, {7, asmbytes({0x06, 0x02})},
          {8, asmbytes({0x1E, 0x06})}, {10, asmbytes({0x16, 0x03})}, {11, asmbytes({0x26, 0x07})}},
         21, 15, 13},
        // A label read before a DEFINE takes its name: its text names a
        // DEFINE to come, and is scanned in every pass; rows 3 and 5 are
        // not scanned again.
        {"a label's name taken by a later DEFINE",
         {{"", "ORG 8000h"}, {"", "DEFINE A0 0"}, {"late", "EQU 9"}, {"", "ld a,late"}, {"", "ld c,8"},
          {"", "DEFINE late 5"}, {"", "ld b,late"}, {"", "ld e,A0"}},
         {{4, asmbytes({0x3E, 0x09})}, {5, asmbytes({0x0E, 0x08})}, {7, asmbytes({0x06, 0x05})},
          {8, asmbytes({0x1E, 0x00})}},
         18, 14, 12},
        // A label a DEFINE names, and texts before and after a new name.
        {"a label changed by a DEFINE",
         {{"", "ORG 8000h"}, {"", "DEFINE NM there"}, {"NM", "nop"}, {"second", "nop"}, {"", "DEFINE X 1"},
          {"third", "nop"}, {"", "jp there"}, {"", "jp second+X"}, {"", "jp third"}},
         {{3, asmbytes({0x00})},
          {7, asmbytes({0xC3, 0x00, 0x80})},
          {8, asmbytes({0xC3, 0x02, 0x80})},
          {9, asmbytes({0xC3, 0x02, 0x80})}},
         21, 11, 9},
    };
    // The texts DEFINEs change are counted in every pass here.
    checkdefinescans(cases, &Ttesthost::reuseforeseen, "names foreseen", {&Ttesthost::reuseexpansions});
}

// A text of the source a DEFINE changed takes the expansion pass 0 made of
// it while the DEFINEs of the pass changed as in pass 0 up to that text;
// else it is scanned again. The bytes are those of every way; the scans
// are counted with reuse off, on without the expansions taken, and on.
TEST(DefineScan, ChangedTextsTakePassZerosExpansion)
{
    const std::vector<Tscancase> cases = {
        // Each pass scans three texts; rows 3 and 4 are scanned in pass 0
        // only.
        {"one DEFINE, two texts",
         {{"", "ORG 8000h"}, {"", "DEFINE V 1"}, {"", "ld a,V"}, {"", "ld b,V+V"}},
         {{3, asmbytes({0x3E, 0x01})}, {4, asmbytes({0x06, 0x02})}},
         9, 7, 3},
        // A name given again, undefined (the label of row 1 shows through),
        // given by IDEFINE in other letters; a DEFINE naming another. The
        // four texts changed are scanned in pass 0 only.
        {"redefined, undefined, in other letters, nested",
         {{"V", "EQU 9"}, {"", "ORG 8000h"}, {"", "DEFINE V 1"}, {"", "ld a,V"}, {"", "DEFINE V 2"},
          {"", "ld b,V"}, {"", "UNDEFINE V"}, {"", "ld c,V"}, {"", "IDEFINE v 3"}, {"", "ld d,V"},
          {"", "DEFINE A B"}, {"", "DEFINE B 7"}, {"", "ld e,A"}},
         {{4, asmbytes({0x3E, 0x01})}, {6, asmbytes({0x06, 0x02})}, {8, asmbytes({0x0E, 0x09})},
          {10, asmbytes({0x16, 0x03})}, {13, asmbytes({0x1E, 0x07})}},
         15, 13, 5},
        // ASSIGN of a label read ahead gives another text in pass 0 than
        // after: from there on the DEFINEs are out of step with pass 0, and
        // rows 3, 4 and 6 are scanned in every pass.
        {"ASSIGN of a label that moves",
         {{"", "ORG 8000h"}, {"", "ASSIGN V fwd&0FFh"}, {"", "ld a,V"}, {"", "ld b,V"}, {"", "DEFINE W 5"},
          {"", "ld c,W"}, {"fwd", "nop"}},
         {{3, asmbytes({0x3E, 0x06})}, {4, asmbytes({0x06, 0x06})}, {6, asmbytes({0x0E, 0x05})}},
         15, 11, 11},
        // A DEFINE given again in passes 1 and 2 only (the IF reads a label
        // ahead): row 2 is scanned in pass 0 only, row 7 in every pass.
        {"a DEFINE given again in a later pass",
         {{"", "DEFINE V 1"}, {"", "ld b,V"}, {"", "ORG 8000h"}, {"", "IF fwd > 8000h"}, {"", "DEFINE V 2"},
          {"", "ENDIF"}, {"", "ld a,V"}, {"fwd", "nop"}},
         {{2, asmbytes({0x06, 0x01})}, {7, asmbytes({0x3E, 0x02})}},
         21, 11, 9},
        // A macro's parameter named like a DEFINE: the body's texts are
        // expanded in every call and pass; row 6, outside, is taken.
        {"a macro parameter named like a DEFINE",
         {{"", "ORG 8000h"}, {"", "DEFINE x 5"}, {"", "MACRO m x"}, {"", "ld a,x"}, {"", "ENDM"},
          {"", "ld b,x"}, {"", "m 3"}, {"", "m 4"}},
         {{6, asmbytes({0x06, 0x05})}, {7, asmbytes({0x3E, 0x03})}, {8, asmbytes({0x3E, 0x04})}},
         35, 22, 20},
        // A parameterised DEFINE, and a DEFINE inside a loop, whose body's
        // text is scanned in every round: rows 3 and 8 are taken.
        {"a parameterised DEFINE, a loop",
         {{"", "ORG 8000h"}, {"", "DEFINE SUM(p,q) p+q"}, {"", "ld a,SUM(1,2)"}, {"", "REPT 2"},
          {"", "DEFINE L 6"}, {"", "ld c,L"}, {"", "ENDR"}, {"", "ld d,SUM(L,1)"}},
         {{3, asmbytes({0x3E, 0x03})}, {7, asmbytes({0x0E, 0x06, 0x0E, 0x06})}, {8, asmbytes({0x16, 0x07})}},
         24, 15, 11},
    };
    // Macro body texts are counted in every call here.
    checkdefinescans(cases, &Ttesthost::reuseexpansions, "expansions taken", {&Ttesthost::reusebodies});
}

// A text of a macro's body found to name no parameter of the macro and no
// DEFINE is scanned once, not in every call, while neither takes a new
// name. The bytes are those of every way; the scans are counted with reuse
// off, on without the verdicts on bodies, and on.
TEST(DefineScan, BodyTextsNamingNoParameterScannedOnce)
{
    const std::vector<Tscancase> cases = {
        // Row 4 names the parameter and is scanned in every call; row 5
        // and the body's end name nothing and are scanned in the first call
        // of pass 0 only.
        {"a text naming no parameter",
         {{"", "ORG 8000h"}, {"", "DEFINE D 1"}, {"", "MACRO m p"}, {"", "ld a,p"}, {"", "ld b,c"}, {"", "ENDM"},
          {"", "m 1"}, {"", "m 2"}, {"", "m 3"}},
         {{7, asmbytes({0x3E, 0x01, 0x41})}, {9, asmbytes({0x3E, 0x03, 0x41})}},
         53, 35, 17},
        // A label of a body text becomes a DEFINE's name between two calls:
        // the verdict goes, the second call expands it (and passes 1 and 2
        // scan it in every call).
        {"a DEFINE taking a body text's name",
         {{"Q", "EQU 5"}, {"", "ORG 8000h"}, {"", "MACRO m p"}, {"", "ld b,Q"}, {"", "ENDM"}, {"", "m 1"},
          {"", "DEFINE Q 7"}, {"", "m 2"}, {"", "m 3"}},
         {{6, asmbytes({0x06, 0x05})}, {8, asmbytes({0x06, 0x07})}, {9, asmbytes({0x06, 0x07})}},
         46, 28, 19},
        // A parameter named like a DEFINE, and a macro calling another:
        // each text naming a parameter is scanned in every call, rows 5 and
        // 10 in the first call of each macro.
        {"a parameter named like a DEFINE, a macro calling another",
         {{"", "ORG 8000h"}, {"", "DEFINE x 5"}, {"", "MACRO inner x"}, {"", "ld a,x"}, {"", "ld e,h"}, {"", "ENDM"},
          {"", "MACRO outer q"}, {"", "inner q+1"}, {"", "ld c,q"}, {"", "ld l,h"}, {"", "ENDM"}, {"", "outer 1"},
          {"", "outer 2"}, {"", "ld d,x"}},
         {{12, asmbytes({0x3E, 0x02, 0x5C, 0x0E, 0x01, 0x6C})}, {13, asmbytes({0x3E, 0x03, 0x5C, 0x0E, 0x02, 0x6C})},
          {14, asmbytes({0x16, 0x05})}},
         74, 59, 35},
    };
    checkdefinescans(cases, &Ttesthost::reusebodies, "verdicts on bodies");
}

// The benchmark's generated sources assemble without a message and make
// bytes: a benchmark that times a source full of errors measures nothing.
class GeneratedBenchSource : public ::testing::TestWithParam<Tcorpussource> {};

TEST_P(GeneratedBenchSource, AssemblesCleanly)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.settext(GetParam().text);
    const Tasmrun run = recordrun(host);
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.firsterror, -1);
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
    size_t bytes = 0;
    for (const Tasmrowresult& row : run.rows)
        bytes += row.out.size();
    EXPECT_GT(bytes, 1000u);
}

INSTANTIATE_TEST_SUITE_P(BenchSources, GeneratedBenchSource,
                         ::testing::Values(Tcorpussource{"plain", generatebenchsource(2000, true)},
                                           Tcorpussource{"local", generatebenchsource(2000)},
                                           Tcorpussource{"real", generaterealbenchsource(3000)},
                                           Tcorpussource{"common", generatecommonbenchsource(3000)}),
                         corpusname);

} // namespace
