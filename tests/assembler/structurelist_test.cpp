// The context stack: what survives a reset, the DEFINE expansion with its
// limits, macro arguments, loop counters and steps, modules, recordings and
// the OUTPUT file of an entry.
#include "assembler/structurelist.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Statements are opaque to the stack: any distinct addresses will do.
struct Tfakestatements : Tstatementindex {
    char slots[16] = {};
    Tstatement* at(int i) { return reinterpret_cast<Tstatement*>(&slots[i]); }
    int32_t indexofstatement(const Tstatement* s) const override
    {
        const char* p = reinterpret_cast<const char*>(s);
        return p >= slots && p < slots + 16 ? static_cast<int32_t>(p - slots) : -1;
    }
};

Tacceptedcounts counts(std::initializer_list<int> list)
{
    Tacceptedcounts c;
    for (int n : list)
        c.set(static_cast<size_t>(n));
    return c;
}

TEST(StructureList, ResetKeepsOnlyCompleteDefinitions)
{
    Tfakestatements st;
    Tstructurelist list;
    list.reset(false);
    Tmacroentry* complete = list.pushmacro(st.at(0), "m", 0, counts({0}), {});
    list.closemacro(st.at(3));
    list.pushmacro(st.at(5), "open", 0, counts({0}), {});
    list.pushstruct(st.at(6), "s", 1, 0)->endstatement = st.at(8);
    list.pushrepeater(3, st.at(1), di_repeat, st.at(2));
    list.pushmodule("mod");
    list.pushdefinition("x", "1", false);
    EXPECT_EQ(list.instancecounter(), 1);

    list.reset(true);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.getentry(0), complete);
    EXPECT_EQ(list.getentry(1)->kind(), sk_struct);
    EXPECT_EQ(list.findloop(), nullptr);
    EXPECT_EQ(list.modulename(), "");
    EXPECT_EQ(list.instancecounter(), 0);
    Tdefinitionentry* tamsel = list.finddefinition("_TAMSEL", 0);
    ASSERT_NE(tamsel, nullptr);
    EXPECT_EQ(tamsel->replacement, "1");
    EXPECT_EQ(list.finddefinition("_tamsel", 0), nullptr); // case-sensitive

    list.reset(false);
    EXPECT_EQ(list.count(), 1);
}

struct Tdefine {
    Tdefine(const char* name, const char* replacement, std::vector<std::string> parameters = {},
            bool caseinsensitive = false)
        : name(name), replacement(replacement), parameters(std::move(parameters)), caseinsensitive(caseinsensitive)
    {
    }
    const char* name;
    const char* replacement;
    std::vector<std::string> parameters;
    bool caseinsensitive;
};

struct Texpandcase {
    std::vector<Tdefine> defines;
    const char* text;
    bool ok;
    const char* result;
    bool changed;
};

TEST(StructureList, DefineExpansion)
{
    const Texpandcase cases[] = {
        // Each hides itself while its replacement expands: the cycle ends at x
        // (x was replaced, by itself in the end, so the text counts as changed).
        {{{"x", "y"}, {"y", "x"}}, "x", true, "x", true},
        {{{"a", "{1, 2}"}}, "DB a", true, "DB 1, 2", true},
        {{{"a", "b"}}, "DB 'a',\"a\"", true, "DB 'a',\"a\"", false},
        {{{"a", "b"}}, "DB @'a',@\"a+a\"", true, "DB 'b',\"b+b\"", true},
        {{{"a", "b"}}, "DB @'a", true, "DB @'b", true}, // no closing quote: "@" and the quote are plain
        {{{"f", "p+1", {"p"}}}, "LD A,f(3)", true, "LD A,3+1", true},
        {{{"f", "p+1", {"p"}}, {"f", "9"}}, "LD A,f", true, "LD A,9", true},
        {{{"f", "p+q", {"p", "q"}}}, "f( (1,2) , 'a,b' )", true, "(1,2)+'a,b'", true},
        {{{"f", "p+1", {"p"}}}, "LD A,f", true, "LD A,f", false},
        // Calls one after the other and one inside another's argument: each
        // takes its own arguments.
        {{{"f", "p-q", {"p", "q"}}}, "f(1,2)+f(3,4)", true, "1-2+3-4", true},
        {{{"f", "p-q", {"p", "q"}}, {"g", "p*2", {"p"}}}, "f(g(5),1),g(f(7,8))", true, "5*2-1,7-8*2", true},
        {{{"f", "p-q", {"p", "q"}}}, "f(f(5,1),2)", true, "f(5,1)-2", true},
        {{{"a", "a+1"}}, "a", true, "a+1", true}, // no self-reference loop
        {{{"Big", "5", {}, true}}, "big+BIG", true, "5+5", true},
        {{{"Big", "5"}}, "big", true, "big", false},
        {{{"n", "  7  "}}, "n", true, "7", true},
        {{{"a", "1"}}, "a_b ab a", true, "a_b ab 1", true},
        // A name right after digits is replaced as any other (a number kept
        // its base letters whole, so 12h stayed 12h with DEFINE h 5).
        {{{"h", "5"}, {"FFh", "6"}}, "12h+0FFh+h", true, "125+06+5", true},
        {{{"e", ""}}, "e", true, "e", false}, // an empty replacement replaces nothing
        // "@" skipped only its first letter, so a DEFINE could replace the rest of a label name.
        {{{"oop", "x"}, {"loop", "y"}}, "JP @loop", true, "JP @loop", false},
        {{{"a", "b"}}, "@+a", true, "@+b", true},
    };
    for (const Texpandcase& c : cases) {
        Tstructurelist list;
        list.reset(false);
        for (const Tdefine& d : c.defines) {
            Tdefinitionentry* e = list.pushdefinition(d.name, d.replacement, d.caseinsensitive);
            e->parameters = d.parameters;
        }
        std::string text = c.text;
        bool changed = false;
        EXPECT_EQ(expandtext(list, text, changed, nullptr), c.ok) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
        EXPECT_EQ(changed, c.changed) << c.text;
    }
}

// A text found to name no DEFINE stays so while no DEFINE takes a new
// name: the names of definitions that went are kept (up to a bound) so that
// defining one again is no news.
TEST(StructureList, DefinitionNamesOutliveTheirDefinitions)
{
    Tstructurelist list;
    const uint64_t start = list.definitionnames();
    list.pushdefinition("Val", "1", false);
    list.pushdefinition("Val", "2", false);
    list.pushdefinition("VAL", "3", true); // the same name, letter case folded
    EXPECT_EQ(list.definitionnames(), start + 1);
    list.removedefinitions();
    bool known = false;
    EXPECT_EQ(list.finddefinition("val", 0, &known), nullptr);
    EXPECT_TRUE(known);
    known = false;
    EXPECT_EQ(list.finddefinition("other", 0, &known), nullptr);
    EXPECT_FALSE(known);
    list.pushdefinition("Val", "4", false);
    list.reset(true);
    EXPECT_EQ(list.definitionnames(), start + 2); // _TAMSEL, which every reset defines
    list.reset(true);
    EXPECT_EQ(list.definitionnames(), start + 2);
    list.reset(false);
    EXPECT_EQ(list.definitionnames(), start + 4); // the reset, then _TAMSEL anew

    // Past the bound the names without definitions go: each is news again.
    const uint64_t before = list.definitionnames();
    for (size_t i = 0; i <= maxemptydefinitionnames; ++i) {
        list.pushdefinition("n" + std::to_string(i), "1", false);
        list.removedefinitions();
    }
    EXPECT_EQ(list.definitionnames(), before + maxemptydefinitionnames + 1);
    known = false;
    EXPECT_EQ(list.finddefinition("n0", 0, &known), nullptr);
    EXPECT_FALSE(known);
    list.pushdefinition("n0", "1", false);
    EXPECT_EQ(list.definitionnames(), before + maxemptydefinitionnames + 2);
}

TEST(StructureList, DefineChainsHitTheirLimits)
{
    Tstructurelist list;
    list.reset(false);
    // d0 -> d1 -> ... -> dN: depth 100 is the limit.
    for (int i = 0; i < 120; ++i)
        list.pushdefinition("d" + std::to_string(i), "d" + std::to_string(i + 1), false);
    std::string text = "d60";
    bool changed = false;
    EXPECT_TRUE(expandtext(list, text, changed, nullptr));
    EXPECT_EQ(text, "d120");
    text = "d0";
    EXPECT_FALSE(expandtext(list, text, changed, nullptr));
    EXPECT_EQ(text, "d0");
    // A text already changed by the names before the one that fails is
    // given back whole, and not told changed.
    text = "d60+d0";
    changed = false;
    EXPECT_FALSE(expandtext(list, text, changed, nullptr));
    EXPECT_EQ(text, "d60+d0");
    EXPECT_FALSE(changed);

    // Doubling DEFINEs used to grow without bound before the depth limit.
    Tstructurelist doubling;
    doubling.reset(false);
    doubling.pushdefinition("a0", "xx", false);
    for (int i = 1; i <= 60; ++i)
        doubling.pushdefinition("a" + std::to_string(i),
                                "a" + std::to_string(i - 1) + " a" + std::to_string(i - 1), false);
    text = "a60";
    EXPECT_FALSE(expandtext(doubling, text, changed, nullptr));
    text = "a10";
    EXPECT_TRUE(expandtext(doubling, text, changed, nullptr));
    EXPECT_EQ(text.size(), 1024u * 3 - 1);
    // Each half fits; the second makes the whole text too long.
    text = "a14+a14";
    changed = false;
    EXPECT_FALSE(expandtext(doubling, text, changed, nullptr));
    EXPECT_EQ(text, "a14+a14");
    EXPECT_FALSE(changed);

    // Doubling into nothing grows no text but used to take 2^60 steps.
    Tstructurelist empty;
    empty.reset(false);
    empty.pushdefinition("b0", "{}", false);
    for (int i = 1; i <= 60; ++i)
        empty.pushdefinition("b" + std::to_string(i), "b" + std::to_string(i - 1) + " b" + std::to_string(i - 1),
                             false);
    text = "b60";
    EXPECT_FALSE(expandtext(empty, text, changed, nullptr));
}

TEST(StructureList, MacroArgumentsTurnLikeARing)
{
    Tstructurelist list;
    list.reset(false);
    Tmacroentry* m = list.pushmacro(nullptr, "m", 0, counts({1}), {});
    m->arguments = {" x "};
    std::string text;
    ASSERT_TRUE(m->getargument(1, text, false));
    EXPECT_EQ(text, "x");
    ASSERT_TRUE(m->getargument(0, text, false));
    EXPECT_EQ(text, "1");
    m->rotation = 1;
    ASSERT_TRUE(m->getargument(1, text, false));
    EXPECT_EQ(text, "x");
    EXPECT_FALSE(m->getargument(2, text, false));
    EXPECT_FALSE(m->getargument(-1, text, true));
    ASSERT_TRUE(m->getargument(2, text, true));
    EXPECT_EQ(text, "");

    m->arguments = {"a", "b", "c"};
    m->rotation = -1;
    ASSERT_TRUE(m->getargument(1, text, false));
    EXPECT_EQ(text, "c");
    m->rotation = 4;
    ASSERT_TRUE(m->getargument(3, text, false));
    EXPECT_EQ(text, "a");

    // Parameters of the running expansion come first, then "@n".
    m->rotation = 0;
    m->nested = std::make_unique<Tstructurelist>(); // as a call makes it
    m->nested->pushdefinition("p", "HL", false);
    std::string line = "LD p,@2 : DB @9, @0";
    bool changed = false;
    list.pushdefinition("HL", "DE", false); // parameters are expanded on, like any text
    ASSERT_TRUE(expandtext(list, line, changed, m));
    EXPECT_EQ(line, "LD DE,b : DB @9, 3");
    ASSERT_TRUE(m->findargument("p", text, false));
    EXPECT_EQ(text, "HL");
    ASSERT_TRUE(m->findargument("@3", text, false));
    EXPECT_EQ(text, "c");
    EXPECT_FALSE(m->findargument("q", text, false));
    EXPECT_FALSE(m->findargument("@x", text, false));
}

TEST(StructureList, MacroLookupByCountsAndOverlap)
{
    Tstructurelist list;
    list.pushmacro(nullptr, "m", 0, counts({1, 2}), {});
    Tmacroentry* greedy = list.pushmacro(nullptr, "m", 4, counts({0}), {});
    EXPECT_EQ(list.findmacro("m", 0), greedy);
    EXPECT_NE(list.findmacro("m", 2), nullptr);
    EXPECT_EQ(list.findmacro("m", 3), nullptr);
    EXPECT_EQ(list.findmacro("m", 200), greedy);
    EXPECT_EQ(list.findmacro("M", 1), nullptr);
    EXPECT_EQ(list.findmacrooverlap("m", counts({3}), 0), nullptr);
    EXPECT_EQ(list.findmacrooverlap("m", counts({3}), 2), list.getentry(0)); // 2.. overlaps {1,2}
    // The stored greedy extension of an existing macro is not counted.
    EXPECT_EQ(list.findmacrooverlap("m", counts({7}), 0), nullptr);
}

TEST(StructureList, NestedRepeatIsRefusedFromPass656)
{
    Tstructurelist list;
    EXPECT_TRUE(list.checkloopsteps(1000000)); // no loop: the count alone is not limited
    ASSERT_TRUE(list.checkloopsteps(1000));
    Trepeaterentry* outer = list.pushrepeater(1000, nullptr, di_repeat, nullptr);
    int firstrefused = 0;
    for (outer->counter = 1; outer->counter <= 1000; ++outer->counter)
        if (!list.checkloopsteps(100)) {
            firstrefused = outer->counter;
            break;
        }
    EXPECT_EQ(firstrefused, 656); // 656 * 100 >= 65536
    outer->counter = 0;
    EXPECT_TRUE(list.checkloopsteps(100000));
}

TEST(StructureList, LoopCountersAndIds)
{
    Tstructurelist list;
    Trepeaterentry* r = list.pushrepeater(5, nullptr, di_repeat, nullptr);
    list.pushif(nullptr, nullptr, true, nullptr);
    Twhileentry* w = list.pushwhile(nullptr, nullptr, "x<3");
    Trepeaterentry* line = list.pushrepeater(2, nullptr, di_linerepeat, nullptr);
    r->counter = 2;
    w->counter = 4;
    EXPECT_EQ(r->loopid, 0);
    EXPECT_EQ(w->loopid, 1);
    EXPECT_EQ(w->loopkind, di_while);
    EXPECT_EQ(list.drawinstance(), 3);
    int32_t id = 0;
    std::vector<int32_t> counters;
    list.getloopcounters(id, counters);
    EXPECT_EQ(id, line->loopid);
    EXPECT_EQ(counters, (std::vector<int32_t>{1, 4, 2}));
    Tdirectiveset whileorrepeat;
    whileorrepeat.set(di_while).set(di_repeat);
    EXPECT_EQ(list.getloopcounter(1, whileorrepeat), 0); // the line repeater's kind is not in the set
    EXPECT_EQ(list.getloopcounter(2, whileorrepeat), 4);
    EXPECT_EQ(list.getloopcounter(3, whileorrepeat), 2);
    EXPECT_EQ(list.getloopcounter(4, whileorrepeat), 0);
    EXPECT_EQ(list.findloop(), line);
    EXPECT_EQ(list.findwhile(), w);
    EXPECT_EQ(list.findrepeater(), line);
    // Depth ids count the entries of exactly the same class.
    EXPECT_EQ(r->depthid, 0);
    EXPECT_EQ(line->depthid, 1);
    EXPECT_EQ(w->depthid, 0);
    list.removeentry(line);
    list.getloopcounters(id, counters);
    EXPECT_EQ(id, w->loopid);
}

TEST(StructureList, ModulesPhasesMapsAndIncomplete)
{
    Tstructurelist list;
    list.pushmodule("outer");
    list.pushif(nullptr, nullptr, false, nullptr);
    list.pushmodule("inner");
    EXPECT_EQ(list.modulename(), "inner");
    EXPECT_FALSE(list.popmodule("none"));
    EXPECT_TRUE(list.popmodule("outer")); // removes both modules, keeps the if
    EXPECT_EQ(list.count(), 1);
    EXPECT_NE(list.findif(), nullptr);
    EXPECT_FALSE(list.popmodule(""));

    int32_t saved = 0, phase = 0;
    EXPECT_FALSE(list.popphase(saved, phase));
    list.pushphase(0x8000, 0xC000);
    EXPECT_TRUE(list.popphase(saved, phase));
    EXPECT_EQ(saved, 0x8000);
    EXPECT_EQ(phase, 0xC000);
    EXPECT_FALSE(list.popmap());
    list.pushmap(10)->counter += 2;
    EXPECT_EQ(list.findmap()->counter, 12);
    EXPECT_TRUE(list.popmap());

    bool opendefinition = true, openloop = true;
    EXPECT_FALSE(list.checkincomplete(opendefinition, openloop));
    list.pushwhile(nullptr, nullptr, "1");
    EXPECT_FALSE(list.checkincomplete(opendefinition, openloop)); // WHILE does not count
    list.pushstruct(nullptr, "s", 0, 0);
    EXPECT_TRUE(list.checkincomplete(opendefinition, openloop));
    EXPECT_TRUE(opendefinition);
    EXPECT_FALSE(openloop);
    list.pushrepeater(2, nullptr, di_repeat, nullptr);
    list.checkincomplete(opendefinition, openloop);
    EXPECT_TRUE(openloop);

    list.pushdefinition("a", "1", false);
    list.pushdefinition("b", "2", false);
    list.removedefinitions();
    EXPECT_EQ(list.finddefinition("a", -1), nullptr);
}

// Entries of every kind pushed and taken out in every order, with DEFINEs
// among them: the stack answers as a plain list of them searched from the
// top would (each kind's innermost entry, the loops and their counters, the
// entries by position), however many entries of other kinds lie between.
TEST(StructureList, KindsAnswerAsTheWholeStackSearchedWould)
{
    Tfakestatements st;
    Tstructurelist list;
    std::vector<Tstructureentry*> model; // bottom first
    uint32_t seed = 99;
    auto random = [&seed](size_t below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<size_t>((seed >> 8) % below);
    };
    auto innermost = [&model](std::initializer_list<Tstructurekind> kinds) -> Tstructureentry* {
        for (auto it = model.rbegin(); it != model.rend(); ++it)
            for (const Tstructurekind kind : kinds)
                if ((*it)->kind() == kind)
                    return *it;
        return nullptr;
    };
    auto forget = [&model](Tstructureentry* e) { std::erase(model, e); };
    for (int step = 0; step < 3000; ++step) {
        const size_t what = random(14);
        if (what <= 3) {
            model.push_back(list.pushdefinition("d" + std::to_string(random(50)), "1", false));
        } else if (what == 4) {
            if (Trepeaterentry* e = list.pushrepeater(3, st.at(1), di_repeat, st.at(2))) {
                e->counter = static_cast<int32_t>(1 + random(3));
                model.push_back(e);
            }
        } else if (what == 5) {
            if (Twhileentry* e = list.pushwhile(st.at(1), st.at(2), "1")) {
                e->counter = static_cast<int32_t>(1 + random(3));
                model.push_back(e);
            }
        } else if (what == 6) {
            if (Tstructureentry* e = list.pushif(st.at(1), nullptr, true, st.at(2)))
                model.push_back(e);
        } else if (what == 7) {
            if (Tstructureentry* e = list.pushmodule("m" + std::to_string(random(3))))
                model.push_back(e);
        } else if (what == 8) {
            if (Tstructureentry* e = random(2) ? static_cast<Tstructureentry*>(list.pushphase(1, 2))
                                               : static_cast<Tstructureentry*>(list.pushmap(5)))
                model.push_back(e);
        } else if (what == 9 && !model.empty()) {
            Tstructureentry* e = model[random(model.size())];
            forget(e);
            list.removeentry(e);
        } else if (what == 10) {
            // The IFs above the innermost loop (or all of them) go.
            // (The model first: what the list takes out is gone.)
            Tstructureentry* loop = innermost({sk_repeater, sk_while});
            std::erase_if(model, [&](Tstructureentry* e) {
                return e->kind() == sk_if && (!loop || e->order() > loop->order());
            });
            list.removeabove(sk_if, loop);
        } else if (what == 11) {
            const std::string name = random(2) ? "" : "m" + std::to_string(random(3));
            Tstructureentry* lowest = nullptr;
            for (Tstructureentry* e : model)
                if (e->kind() == sk_module && (name.empty() || static_cast<Tmoduleentry*>(e)->name == name) && !lowest)
                    lowest = e;
            if (name.empty())
                lowest = innermost({sk_module});
            if (lowest) {
                const uint64_t order = lowest->order();
                std::erase_if(model, [&](Tstructureentry* e) { return e->kind() == sk_module && e->order() >= order; });
            }
            EXPECT_EQ(list.popmodule(name), lowest != nullptr);
        } else if (what == 12 && random(20) == 0) {
            std::erase_if(model, [](Tstructureentry* e) { return e->kind() == sk_definition; });
            list.removedefinitions();
        } else if (what == 13) {
            int32_t saved = 0, phase = 0;
            Tstructureentry* phaseentry = innermost({sk_phase});
            forget(phaseentry);
            EXPECT_EQ(list.popphase(saved, phase), phaseentry != nullptr);
            Tstructureentry* mapentry = innermost({sk_map});
            forget(mapentry);
            EXPECT_EQ(list.popmap(), mapentry != nullptr);
        }
        ASSERT_EQ(list.count(), static_cast<int32_t>(model.size())) << step;
        for (size_t i = 0; i < model.size(); i += 1 + model.size() / 16)
            ASSERT_EQ(list.getentry(static_cast<int32_t>(i)), model[i]) << step;
        ASSERT_EQ(list.findloop(), innermost({sk_repeater, sk_while})) << step;
        ASSERT_EQ(list.findrepeater(), innermost({sk_repeater})) << step;
        ASSERT_EQ(list.findwhile(), innermost({sk_while})) << step;
        ASSERT_EQ(list.findif(), innermost({sk_if})) << step;
        ASSERT_EQ(list.findphase(), innermost({sk_phase})) << step;
        ASSERT_EQ(list.findmap(), innermost({sk_map})) << step;
        const Tstructureentry* module = innermost({sk_module});
        ASSERT_EQ(list.modulename(), module ? static_cast<const Tmoduleentry*>(module)->name : "") << step;
        std::vector<int32_t> counters, expected;
        int32_t loopid = 0, expectedid = -1;
        int64_t product = 1;
        for (auto it = model.rbegin(); it != model.rend(); ++it)
            if ((*it)->kind() == sk_repeater || (*it)->kind() == sk_while) {
                const auto* loop = static_cast<const Tloopentry*>(*it);
                if (expected.empty())
                    expectedid = loop->loopid;
                expected.push_back(loop->counter);
                product = std::min<int64_t>(product * loop->counter, 65536);
            }
        list.getloopcounters(loopid, counters);
        ASSERT_EQ(counters, expected) << step;
        ASSERT_EQ(loopid, expectedid) << step;
        ASSERT_EQ(list.checkloopsteps(7), expected.empty() || product * 7 < 65536) << step;
        if (!expected.empty()) {
            ASSERT_EQ(list.getloopcounter(static_cast<int32_t>(expected.size()), directiveset({di_repeat, di_while})),
                      expected.back());
        }
    }
}

// A macro or structure is found by the statement that ends it, the
// outermost first, until it is taken out.
TEST(StructureList, DefinitionsFoundByTheirEnd)
{
    Tfakestatements st;
    Tstructurelist list;
    Tmacroentry* a = list.pushmacro(st.at(1), "a", 0, counts({0}), {});
    list.pushdefinition("x", "1", false);
    Tmacroentry* b = list.pushmacro(st.at(2), "b", 0, counts({0}), {});
    EXPECT_EQ(list.closemacro(st.at(5)), b);
    EXPECT_EQ(list.closemacro(st.at(5)), a);
    Tstructentry* s = list.pushstruct(st.at(6), "s", 0, 0);
    EXPECT_TRUE(list.findending(sk_struct, st.at(8)).empty()); // not complete yet
    EXPECT_EQ(list.closestruct(st.at(8)), s);
    EXPECT_EQ(list.findending(sk_macro, st.at(5)), (std::vector<Tcommonmacroentry*>{a, b}));
    EXPECT_EQ(list.findending(sk_struct, st.at(8)), (std::vector<Tcommonmacroentry*>{s}));
    EXPECT_TRUE(list.findending(sk_struct, st.at(5)).empty());
    EXPECT_TRUE(list.findending(sk_macro, st.at(8)).empty());
    list.removeentry(a);
    EXPECT_EQ(list.findending(sk_macro, st.at(5)), (std::vector<Tcommonmacroentry*>{b}));
    list.reset(true); // complete definitions stay
    EXPECT_EQ(list.findending(sk_macro, st.at(5)), (std::vector<Tcommonmacroentry*>{b}));
    list.reset(false);
    EXPECT_TRUE(list.findending(sk_macro, st.at(5)).empty());
    EXPECT_TRUE(list.findending(sk_struct, st.at(8)).empty());
}

TEST(StructureList, FindRecordingAndDefinitions)
{
    Tfakestatements st;
    Tstructurelist list;
    Tmacroentry* outer = list.pushmacro(st.at(1), "outer", 0, counts({0}), {});
    Tmacroentry* inner = list.pushmacro(st.at(3), "inner", 0, counts({0}), {});
    EXPECT_EQ(list.closemacro(st.at(5)), inner);
    EXPECT_EQ(list.closemacro(st.at(9)), outer);
    EXPECT_EQ(list.closemacro(st.at(10)), nullptr);
    EXPECT_EQ(list.findrecording(st, st.at(4)), inner);
    EXPECT_EQ(list.findrecording(st, st.at(5)), inner);
    EXPECT_EQ(list.findrecording(st, st.at(7)), outer);
    EXPECT_EQ(list.findrecording(st, st.at(0)), nullptr);
    Tstructentry* s = list.pushstruct(st.at(11), "rec", 2, -1);
    EXPECT_EQ(list.findrecording(st, st.at(12)), nullptr); // not complete yet
    EXPECT_EQ(list.closestruct(st.at(13)), s);
    EXPECT_EQ(list.findrecording(st, st.at(12)), s);
    EXPECT_EQ(list.findstruct("rec"), s);
    EXPECT_EQ(s->currentalignment, 2);

    Tdefinitionentry* one = list.pushdefinition("f", "1", false);
    Tdefinitionentry* two = list.pushdefinition("f", "2", false);
    two->parameters = {"a", "b"};
    EXPECT_EQ(list.finddefinition("f", 0), one);
    EXPECT_EQ(list.finddefinition("f", 2), two);
    EXPECT_EQ(list.finddefinition("f", -1), two);
    two->enter();
    EXPECT_EQ(list.finddefinition("f", -1), one); // hidden while it expands
    two->leave();

    // exact and case-ignoring definitions of one name: the newest that
    // matches wins, and removing it brings back the one before
    Tdefinitionentry* exact = list.pushdefinition("Val", "1", false);
    Tdefinitionentry* anycase = list.pushdefinition("VAL", "2", true);
    EXPECT_EQ(list.finddefinition("val", 0), anycase);
    EXPECT_EQ(list.finddefinition("Val", 0), anycase);
    list.removeentry(anycase);
    EXPECT_EQ(list.finddefinition("Val", 0), exact);
    EXPECT_EQ(list.finddefinition("val", 0), nullptr);
    EXPECT_EQ(list.finddefinition("VAL", 0), nullptr);
}

TEST(StructureList, RecordingFoundInAnyOrderOfQuestions)
{
    // Bodies with gaps between them, one inside another, two side by side;
    // each statement's answer is the innermost (latest) body holding it,
    // whatever statement was asked before (a pass walks on, a call jumps
    // into a body and back).
    Tfakestatements st;
    Tstructurelist list;
    struct Tspan {
        int first, last;
        Tcommonmacroentry* entry;
    };
    std::vector<Tspan> spans;
    auto macro = [&](int first, int last, const char* name) {
        Tmacroentry* m = list.pushmacro(st.at(first), name, 0, counts({0}), {});
        spans.push_back({first, last, m});
        return m;
    };
    EXPECT_EQ(list.closemacro(st.at(3)), macro(1, 3, "a"));
    Tmacroentry* b = macro(5, 9, "b");
    Tmacroentry* c = macro(6, 7, "c");
    EXPECT_EQ(list.closemacro(st.at(7)), c);
    EXPECT_EQ(list.closemacro(st.at(9)), b);
    Tstructentry* d = list.pushstruct(st.at(10), "d", 0, 0);
    list.closestruct(st.at(11));
    spans.push_back({10, 11, d});
    auto expected = [&](int at) {
        Tcommonmacroentry* found = nullptr;
        for (const Tspan& span : spans)
            if (span.first <= at && at <= span.last)
                found = span.entry;
        return found;
    };
    auto ask = [&](std::initializer_list<int> order) {
        for (int at : order)
            EXPECT_EQ(list.findrecording(st, st.at(at)), expected(at)) << "statement " << at;
    };
    // A body completed after the last, where the statements were in none.
    ask({12, 13, 14, 15});
    macro(14, 15, "e");
    list.closemacro(st.at(15));
    ask({15, 14, 13});
    ask({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    ask({15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    ask({0, 2, 4, 6, 4, 8, 12, 10, 11, 13, 15, 12, 3, 13, 5, 7, 9, 6, 8, 12, 14, 0});
    // A body completed in a gap asked before, then one taken out.
    ask({12, 13});
    macro(12, 13, "f");
    list.closemacro(st.at(13));
    ask({12, 13, 4, 12, 11, 13, 14});
    list.removeentry(b);
    spans.erase(spans.begin() + 1);
    ask({0, 5, 6, 7, 8, 9, 5, 4, 6, 12, 10, 9, 7});
}

TEST(StructureList, RecordingFollowsNewDefinitionsAndRemovals)
{
    Tfakestatements st;
    Tstructurelist list;
    Tmacroentry* first = list.pushmacro(st.at(1), "a", 0, counts({0}), {});
    list.closemacro(st.at(3));
    EXPECT_EQ(list.findrecording(st, st.at(2)), first);
    EXPECT_EQ(list.findrecording(st, st.at(5)), nullptr);
    // a body set without closemacro is seen once the list is told
    Tmacroentry* second = list.pushmacro(st.at(4), "b", 0, counts({0}), {});
    second->endstatement = st.at(6);
    list.recordingschanged();
    EXPECT_EQ(list.findrecording(st, st.at(5)), second);
    EXPECT_EQ(list.findmacro("b", 0), second);
    list.removeentry(first);
    EXPECT_EQ(list.findrecording(st, st.at(2)), nullptr);
    EXPECT_EQ(list.findmacro("a", 0), nullptr);
    EXPECT_EQ(list.findrecording(st, st.at(5)), second);
}

// Bodies completed one after the other are each found at once, with the
// earlier ones; a body that starts before a known one, a body completed
// around a complete one and a removed one are found as a fresh sort would.
TEST(StructureList, RecordingFindsBodiesAsTheyAreCompleted)
{
    Tfakestatements st;
    Tstructurelist list;
    std::vector<Tcommonmacroentry*> bodies;
    for (int first = 0; first < 6; first += 2) {
        bodies.push_back(list.pushmacro(st.at(first), "m" + std::to_string(first), 0, counts({0}), {}));
        EXPECT_EQ(list.findrecording(st, st.at(first)), nullptr) << first; // not complete yet
        EXPECT_EQ(list.closemacro(st.at(first + 1)), bodies.back());
        for (int at = 0; at <= first + 1; ++at)
            EXPECT_EQ(list.findrecording(st, st.at(at)), bodies[static_cast<size_t>(at / 2)]) << first << " " << at;
        EXPECT_EQ(list.findrecording(st, st.at(first + 2)), nullptr) << first;
    }

    Tstructentry* late = list.pushstruct(st.at(9), "late", 0, 0);
    EXPECT_EQ(list.closestruct(st.at(10)), late);
    EXPECT_EQ(list.findrecording(st, st.at(10)), late);
    Tstructentry* early = list.pushstruct(st.at(6), "early", 0, 0);
    EXPECT_EQ(list.closestruct(st.at(7)), early);
    EXPECT_EQ(list.findrecording(st, st.at(6)), early);
    EXPECT_EQ(list.findrecording(st, st.at(8)), nullptr);
    EXPECT_EQ(list.findrecording(st, st.at(9)), late);

    Tmacroentry* outer = list.pushmacro(st.at(11), "outer", 0, counts({0}), {});
    Tmacroentry* inner = list.pushmacro(st.at(12), "inner", 0, counts({0}), {});
    EXPECT_EQ(list.closemacro(st.at(13)), inner);
    EXPECT_EQ(list.findrecording(st, st.at(12)), inner);
    EXPECT_EQ(list.closemacro(st.at(14)), outer);
    EXPECT_EQ(list.findrecording(st, st.at(11)), outer);
    EXPECT_EQ(list.findrecording(st, st.at(13)), inner);
    EXPECT_EQ(list.findrecording(st, st.at(14)), outer);
    list.removeentry(inner);
    EXPECT_EQ(list.findrecording(st, st.at(12)), outer);
    EXPECT_EQ(list.findrecording(st, st.at(1)), bodies[0]);

    // Statement after statement, as a pass asks, forwards and back.
    const std::vector<Tcommonmacroentry*> expected = {
        bodies[0], bodies[0], bodies[1], bodies[1], bodies[2], bodies[2], early, early,
        nullptr,   late,      late,      outer,     outer,     outer,     outer,     nullptr};
    for (int at = 0; at < 16; ++at)
        EXPECT_EQ(list.findrecording(st, st.at(at)), expected[static_cast<size_t>(at)]) << at;
    for (int at = 15; at >= 0; --at)
        EXPECT_EQ(list.findrecording(st, st.at(at)), expected[static_cast<size_t>(at)]) << at;
}

// The quick test of a word for a macro or structure name never turns away a
// name that one has (kept over a reset that keeps definitions); a reset
// that keeps none forgets them all.
TEST(StructureList, MacroAndStructureNamesPassTheQuickTest)
{
    Tfakestatements st;
    Tstructurelist list;
    list.reset(false);
    for (const char* word : {"pair", "addto", "rec0", "ld", "x"})
        EXPECT_FALSE(list.maynamecall(word)) << word;
    list.pushmacro(st.at(0), "pair", 0, counts({2}), {});
    list.closemacro(st.at(1));
    list.pushmacro(st.at(2), "a_name_longer_than_thirty_one_characters", 0, counts({0}), {});
    list.closemacro(st.at(3));
    list.pushstruct(st.at(4), "rec0", 0, 0);
    list.closestruct(st.at(5));
    list.reset(true);
    for (const char* word : {"pair", "a_name_longer_than_thirty_one_characters", "rec0", ""})
        EXPECT_TRUE(list.maynamecall(word)) << word;
    EXPECT_FALSE(list.maynamecall("ld"));
    list.reset(false);
    EXPECT_FALSE(list.maynamecall("pair"));
    EXPECT_FALSE(list.maynamecall("rec0"));
}

TEST(StructureList, OutputEntryFile)
{
    Tfiledropbox box;
    TMemoryStream old(std::string("\x01\x02\x03", 3));
    box.addstream("out.bin", old, false);
    Tstructurelist list;

    Toutputentry* keep = list.pushoutput("out.bin", om_rewrite, &box);
    EXPECT_EQ(keep->getposition(), 0);
    EXPECT_EQ(keep->getsize(), 3);
    EXPECT_EQ(keep->readword(1), 0x0302);
    EXPECT_EQ(keep->readword(2), -1); // the last byte has no partner
    EXPECT_EQ(keep->readbyte(2), 3);
    EXPECT_EQ(keep->readbyte(3), -1);
    EXPECT_EQ(keep->readbyte(-1), -1);
    EXPECT_TRUE(keep->write("\xAA", 1));
    EXPECT_EQ(keep->readbyte(0), 0xAA);
    EXPECT_EQ(keep->getposition(), 1);

    Toutputentry* append = list.pushoutput("OUT.BIN", om_append, &box);
    EXPECT_EQ(append->getposition(), 3);
    EXPECT_TRUE(append->seek(6));
    EXPECT_EQ(append->getsize(), 6);
    EXPECT_TRUE(append->extend(8));
    EXPECT_EQ(append->getposition(), 6);
    EXPECT_FALSE(append->seek(int64_t(1) << 34)); // refused, not allocated
    EXPECT_FALSE(append->extend(int64_t(maxfileitemsize) + 1));
    EXPECT_EQ(append->getsize(), 8);

    Toutputentry* fresh = list.pushoutput("out.bin", om_truncate, &box);
    EXPECT_EQ(fresh->getsize(), 0);
    EXPECT_EQ(fresh->readbyte(0), -1);
    EXPECT_EQ(list.findoutput(), fresh);
    EXPECT_TRUE(fresh->write("xy", 2));
    // The dropbox sees the bytes only when the entry is saved.
    EXPECT_EQ(box.findfile("out.bin")->size(), 3u);
    EXPECT_EQ(fresh->save(), 0);
    EXPECT_EQ(box.findfile("out.bin")->bytes(), "xy");

    Toutputentry* nobox = list.pushoutput("new.bin", om_rewrite, nullptr);
    EXPECT_EQ(nobox->getsize(), 0);
}

} // namespace

TEST(StructureList, OpenNestingEntriesAreCapped)
{
    // Definitions do not count: a source may hold many more of them.
    Tstructurelist list;
    list.reset(false);
    for (int i = 0; i < 2 * maxnestingentries; ++i)
        ASSERT_NE(list.pushdefinition("d" + std::to_string(i), "1", false), nullptr) << i;
    const int32_t before = list.count();
    int added = 0;
    while (list.pushmodule("m") && added <= maxnestingentries)
        ++added;
    EXPECT_EQ(added, maxnestingentries);
    EXPECT_EQ(list.pushif(nullptr, nullptr, true, nullptr), nullptr);
    EXPECT_EQ(list.count(), before + maxnestingentries);
}
