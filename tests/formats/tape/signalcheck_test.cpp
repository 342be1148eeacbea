// The signal check on generated tapes (signalcheck.h): a thousand random TZX
// files saved as PZX, and a thousand random PZX files saved as TZX, each
// played before and after, the conventions counted (in four shards of 250
// seeds each, which run side by side); and the tests' TZX player against
// tape2pulses on generated tapes.
#include "signalcheck.h"

#include "support/testsupport.h"
#include "tapetesting.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace signalcheck;
using namespace tapetesting;

namespace {

constexpr int generated = 1000;
constexpr int shards = 4;
constexpr int pershard = generated / shards;

std::string countstext(const Tconventions& c)
{
    return "tails before a pause " + std::to_string(c.tails) + ", milliseconds before a pause " +
           std::to_string(c.milliseconds) + ", first stretch after a pause joined to it in the PZX " +
           std::to_string(c.joinedpzx) + ", in the TZX " + std::to_string(c.joinedtzx);
}

struct Ttally {
    int checked = 0;
    Tconventions used, back;
    std::vector<std::string> failures;

    void add(uint64_t seed, const Tcheck& c)
    {
        checked += c.checked;
        used += c.used;
        back += c.back;
        if (!c.failure.empty())
            failures.push_back("seed " + std::to_string(seed) + ": " + c.failure);
    }
    void report(const char* what)
    {
        std::string text = std::to_string(checked) + " tapes checked; " + countstext(used);
        if (back.total() > 0)
            text += "; that PZX saved as TZX in turn: " + countstext(back);
        std::cout << what << ": " << text << "\n";
        testing::Test::RecordProperty(what, text);
        for (size_t k = 0; k < failures.size() && k < 5; ++k)
            ADD_FAILURE() << failures[k];
        EXPECT_EQ(failures.size(), 0u);
    }
};

}  // namespace

class SignalCheckShard : public testing::TestWithParam<int> {
protected:
    // The shard's tapes of one format made, checked and reported.
    void check(bool pzx)
    {
        Ttally tally;
        const uint64_t first = uint64_t(GetParam()) * pershard + 1;
        for (uint64_t seed = first; seed < first + pershard; ++seed) {
            Tchoices choices(seed);
            tally.add(seed, pzx ? checkpzx(randompzx(choices)) : checktzx(randomtzx(choices)));
        }
        // A tape the players do not take is a fault of the generator.
        EXPECT_EQ(tally.checked, pershard);
        tally.report(pzx ? "PZX saved as TZX" : "TZX saved as PZX");
    }
};

TEST_P(SignalCheckShard, GeneratedTzxPlaysTheSameSavedAsPzx)
{
    check(false);
}

TEST_P(SignalCheckShard, GeneratedPzxPlaysTheSameSavedAsTzx)
{
    check(true);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SignalCheckShard, testing::Range(0, shards),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param * pershard + 1) + "to" +
                                    std::to_string((info.param + 1) * pershard);
                         });

// The check allows what it says it allows and no more: a lost edge, one
// more edge, a pulse longer by a T-state are caught; a lead-in before a
// pause and a pulse joined to the pause before it are counted.
TEST(SignalCheck, TheComparisonAllowsOnlyTheConventions)
{
    using tapeplayer::high;
    using tapeplayer::low;
    using tapeplayer::pk_pause;
    using tapeplayer::pk_pulse;
    using tapeplayer::pk_set;
    // A TZX as libspectrum plays it: 500 high, a pause of 1 ms low, 600 high.
    const Tpieces tzx = {{high, 500, pk_pulse}, {low, 3500, pk_pause}, {high, 600, pk_pulse}};
    const Tpieces set = {{high, 500, pk_pulse}, {low, 3500, pk_pause}, {high, 600, pk_set}};
    const struct {
        const char* name;
        const Tpieces& tzx;
        Tsignal pzx;
        bool same;
        Tconventions used;
    } cases[] = {
        {"the same, turned over", tzx, {{low, 500}, {high, 3500}, {low, 600}}, true, {}},
        {"the pulse after the pause joined to it", tzx, {{low, 500}, {high, 4100}}, true, {0, 0, 1, 0}},
        {"a millisecond before the pause", tzx, {{high, 500}, {high, 3500}, {low, 4100}}, false, {}},
        {"a millisecond before the pause, which is low", tzx, {{low, 500}, {high, 3500}, {low, 3500}, {high, 600}},
         true, {0, 1, 0, 0}},
        {"a tail merged into the pause", tzx, {{high, 500}, {low, 4445}, {high, 600}}, true, {1, 0, 0, 0}},
        {"an edge lost", tzx, {{low, 4000}, {high, 600}}, false, {}},
        {"an edge more", tzx, {{low, 500}, {high, 3000}, {low, 500}, {high, 600}}, false, {}},
        {"a T-state more", tzx, {{low, 500}, {high, 3500}, {low, 601}}, false, {}},
        {"a level set after the pause keeps its edge", set, {{low, 500}, {high, 4100}}, false, {}},
        {"a level set after the pause", set, {{low, 500}, {high, 3500}, {low, 600}}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tconventions used;
        std::string why;
        EXPECT_EQ(samesignal(c.tzx, c.pzx, used, &why), c.same) << why;
        if (c.same) {
            EXPECT_EQ(used.tails, c.used.tails);
            EXPECT_EQ(used.milliseconds, c.used.milliseconds);
            EXPECT_EQ(used.joinedpzx, c.used.joinedpzx);
            EXPECT_EQ(used.joinedtzx, c.used.joinedtzx);
        }
    }
    // Stops part the signal; their kinds and number must agree.
    Tconventions used;
    const Tpieces stopped = {{high, 500, pk_pulse}, {tapeplayer::stop, 0, pk_pulse}, {low, 600, pk_pulse}};
    EXPECT_TRUE(samesignal(stopped, {{low, 500}, {tapeplayer::stop, 0}, {low, 600}}, used));
    EXPECT_FALSE(samesignal(stopped, {{low, 500}, {tapeplayer::stop48k, 0}, {low, 600}}, used));
    EXPECT_FALSE(samesignal(stopped, {{low, 500}, {high, 600}}, used));
}

// The TZX player against libspectrum's on generated tapes (without what
// libspectrum 1.5 does not play: CSW blocks, blocks of one byte that use no
// bit of it): the same runs of one level.
TEST(SignalCheck, TheTzxPlayerPlaysGeneratedTapesAsTape2pulses)
{
    if (!toolavailable("tape2pulses"))
        GTEST_SKIP() << "fuse-emulator-utils is not installed";
    TTempFolder folder;
    const QString where = QString::fromStdString(folder.path());
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        Tchoices choices(seed);
        const std::string tzx = randomtzx(choices, 12, true);
        std::string error;
        const Tpieces pieces = tapeplayer::playtzx(tzx, &error, true);
        ASSERT_EQ(error, "") << "seed " << seed;
        ASSERT_TRUE(writewholefile(folder.file("t.tzx"), tzx));
        ASSERT_TRUE(runtool("tape2pulses", {"t.tzx", "t.txt"}, where)) << "seed " << seed;
        EXPECT_EQ(tapeplayer::signalruns(pieces), playedruns(folder.file("t.txt"))) << "seed " << seed;
    }
}
