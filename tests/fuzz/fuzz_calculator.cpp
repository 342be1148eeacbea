// The calculator on one expression, evaluated two ways: its own, and the
// reference (the evaluation made before it kept queues, referenceevaluator.h).
// Both must end with the same code, leave the same tokens (kind, value,
// text, operator) and ask the identifier handler the same questions in the
// same order, seeing the same neighbours; a difference stops the fuzzer with
// both. The first byte picks the operator table: even, the calculator's own
// built-in table; odd, the assembler's (its symbols and operators added, a
// label handler that knows the names l0 to l9 and @g and leaves the others).
//
// A first byte of F0h or more makes the rest the choices of a generator of
// long expressions of one shape, as a row of a thousand terms holds them:
// sums, "@name" terms, "@#" terms, runs of "~" and other prefixes, bracketed
// terms, and mixtures of all of these with signs, functions, lists and
// names that wait on a "." or "@".
#include "fuzzsupport.h"

#include "assembler/calculator.h"
#include "assembler/labellist.h"
#include "assembler/referenceevaluator.h"
#include "assembler/z80assembler.h"
#include "assembler/z80calculator.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A long expression of one shape, a few thousand tokens at most (the
// reference costs the square of them).
std::string generatedexpression(Tfuzzchoices& c)
{
    const unsigned shape = c.byte() % 6;
    const unsigned terms = 1 + c.below(c.byte() % 4 ? 300 : 800);
    static const char* const joins[] = {"+", "-", "*", "&", "|", "^", " AND ", " SHL ", "<<", "=>", "<?", ","};
    static const char* const prefixes[] = {"~", "!", "NOT ", "-", "+", "HIGH ", "LOW ", "ABS ", "SQR ", "NEG "};
    static const char* const bits[] = {"(x & 255)", "(x | 3)", "(x ^ 1)", "l3", "@g", "@#", "@@#", "x.",
                                       "MIN(1,2)", "(1,2)", "PI", "5!", "2**3", "'a'", "\"s\"", "%",
                                       "$", "@.l1", ".l2", "(l4)", "IF(1,2,3)", "VAL \"1+2\"", "RND"};
    std::string text;
    auto join = [&](unsigned k) { return k ? std::string(joins[c.byte() % (shape == 5 ? 12 : 2)]) : std::string(); };
    switch (shape) {
    case 0: // a sum
        for (unsigned k = 0; k < terms; ++k)
            text += join(k) + std::to_string(c.byte());
        break;
    case 1: // "@name" terms
        for (unsigned k = 0; k < terms; ++k)
            text += join(k) + (c.byte() % 8 ? "@g" : "@l5");
        break;
    case 2: // "@#" terms
        for (unsigned k = 0; k < terms; ++k)
            text += join(k) + std::string(c.byte() % 4 ? "@#" : "@@#");
        break;
    case 3: { // runs of one prefix, maybe more than one run
        const unsigned runs = 1 + c.byte() % 3;
        for (unsigned r = 0; r < runs; ++r) {
            const char* prefix = prefixes[c.byte() % 10];
            text += r ? join(1) : "";
            for (unsigned k = 0; k < terms; ++k)
                text += prefix;
            text += c.byte() % 2 ? "l1" : std::to_string(c.byte());
        }
        break;
    }
    case 4: // bracketed terms
        for (unsigned k = 0; k < terms; ++k)
            text += join(k) + bits[c.byte() % 3];
        break;
    default: // everything mixed
        for (unsigned k = 0; k < terms; ++k) {
            text += join(k);
            for (unsigned p = c.byte() % 4; p > 0; --p)
                text += prefixes[c.byte() % 10];
            text += bits[c.byte() % 23];
        }
        break;
    }
    return text;
}

// What a calculation left: its code, the tokens, and the names the handler
// was asked about with their neighbours, in order.
struct Toutcome {
    uint8_t code = 0;
    std::string tokens;
    std::string asked;
    uint64_t draws = 0;
};

std::string describe(const Ttoken* t)
{
    if (!t)
        return "-";
    char number[64];
    switch (t->kind()) {
    case tk_integer:
        return "i" + std::to_string(t->integervalue());
    case tk_float:
        std::snprintf(number, sizeof number, "f%La", t->floatvalue());
        return number;
    case tk_string:
        return "s'" + t->gettext() + "'";
    case tk_identifier:
        return "n'" + t->gettext() + "'";
    case tk_operator:
        return "o'" + t->getoperator()->name + "'" + std::to_string(t->getoperator()->kind);
    default:
        return "k" + std::to_string(t->kind()) + std::string(1, t->character());
    }
}

std::string tokensof(const Tcalculator& calculator)
{
    std::string text;
    for (int i = 0; i < calculator.count(); ++i)
        text += describe(calculator.gettoken(i)) + " ";
    return text;
}

// A label handler that resolves some names and leaves the others, noting
// every question.
uint8_t answer(Ttoken& token, std::string& asked, bool& resolved)
{
    asked += token.gettext() + "<" + describe(token.previous()) + "|" + describe(token.next()) + "> ";
    const std::string& name = token.gettext();
    resolved = false;
    if ((name.size() == 2 && name[0] == 'l' && name[1] >= '0' && name[1] <= '9') || name == "@g") {
        token.setinteger(name.back() * 3);
        resolved = true;
    }
    return ce_ok;
}

void same(const Toutcome& own, const Toutcome& reference, std::string_view text)
{
    if (own.code == reference.code && own.tokens == reference.tokens && own.asked == reference.asked &&
        own.draws == reference.draws)
        return;
    std::fprintf(stderr, "the calculator and its reference differ on \"%.*s\"\n", static_cast<int>(text.size()),
                 text.data());
    std::fprintf(stderr, "code %d / %d\ntokens %s\n     / %s\nasked %s\n    / %s\n", own.code, reference.code,
                 own.tokens.c_str(), reference.tokens.c_str(), own.asked.c_str(), reference.asked.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An expression is one source line; longer texts add nothing new.
    if (size < 1 || size > 4096)
        return 0;
    quietmessages();
    std::string generated;
    std::string_view text = fuzzbytes(data + 1, size - 1);
    if (data[0] >= 0xF0) {
        Tfuzzchoices choices(text);
        generated = generatedexpression(choices);
        text = generated;
    }
    std::string asked;
    if (data[0] % 2 == 0) {
        static const std::unique_ptr<Toperatorlist> operators = [] {
            auto list = std::make_unique<Toperatorlist>();
            list->adddefaults();
            return list;
        }();
        auto run = [&](bool reference) {
            Tcalculator calculator;
            calculator.seedrandom(7);
            if (reference)
                calculator.evaluator = &Treferenceevaluator::instance();
            asked.clear();
            calculator.OnIdentifier = [&](Ttoken& token, bool& repeat) -> uint8_t {
                bool resolved = false;
                const uint8_t code = answer(token, asked, resolved);
                repeat = resolved;
                return code;
            };
            Toutcome outcome;
            outcome.code = calculator.calculate(*operators, text);
            outcome.tokens = tokensof(calculator);
            outcome.asked = asked;
            outcome.draws = calculator.randomdraws();
            return outcome;
        };
        same(run(false), run(true), text);
    } else {
        // Made once: setting up the assembler's table costs more than a calculation.
        static TLabelList labels;
        static Tz80assembler assembler(&labels, true, 0);
        assembler.OnGetLabelValue = [&](Tz80assembler&, TLabelList*, Ttoken& token, bool& resolved) {
            return answer(token, asked, resolved);
        };
        auto run = [&](bool reference) {
            assembler.calculator->seedrandom(7);
            assembler.calculator->evaluator = reference ? &Treferenceevaluator::instance() : nullptr;
            asked.clear();
            const uint64_t drawsbefore = assembler.calculator->randomdraws();
            Toutcome outcome;
            outcome.code = assembler.calculator->calculate(*assembler.operators, text);
            outcome.tokens = tokensof(*assembler.calculator);
            outcome.asked = asked;
            outcome.draws = assembler.calculator->randomdraws() - drawsbefore;
            return outcome;
        };
        same(run(false), run(true), text);
    }
    return 0;
}
