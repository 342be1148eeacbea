// The calculator's evaluation as it was made before it kept queues: every
// sweep walks the whole range, every token taken out closes the vector's gap
// at once, and a token a handler consumed is looked for over the whole
// range. It costs the square of a long expression, so the program does not
// use it; the checks hand it to a calculator (Tcalculator::evaluator) to
// compare the calculator's own evaluation with it: the same results, codes
// and handler calls. Plain C++: the unit tests and the fuzz targets share it.
#pragma once

#include "assembler/calculator.h"

#include <algorithm>
#include <limits>
#include <vector>

class Treferenceevaluator final : public Tevaluator {
public:
    // The range is clamped to the list, and an empty range gives ce_ok with nothing removed.
    // removed counts every token this call takes out, so the caller can shift its own indices. The
    // calculator's current depth is the starting depth.
    uint8_t evaluate(Tcalculator& calculator, const Toperatorlist& operators, int first, int& removed,
                     int last) const override
    {
        removed = 0;
        first = std::max(first, 0);
        last = std::min(last, calculator.count() - 1);
        if (first > last)
            return ce_ok;
        // The list is compact here: a calculation handed to this evaluation
        // never takes a token out but at once.
        return evaluaterange(calculator, operators, first, last, removed, calculator.currentdepth_);
    }

    // One for every check.
    static const Treferenceevaluator& instance()
    {
        static const Treferenceevaluator reference;
        return reference;
    }

private:
    // This is an unchecked index into the calculator's token list.
    static Ttoken* at(Tcalculator& c, int i) { return c.list_[static_cast<size_t>(i)]; }

    // It is true only for a prefix operator whose unary code is negate or plus; a null operator
    // gives false.
    static bool isbuiltinsign(const Toperator* op)
    {
        return op && op->kind == ok_prefix && (op->unarycode() == uc_negate || op->unarycode() == uc_plus);
    }

    // Every removal shortens the range by one and adds one to removed, which keeps last and
    // removed in step with the list.
    static void erase(Tcalculator& c, int n, int& last, int& removed)
    {
        c.removetoken(n);
        --last;
        ++removed;
    }

    template <class Tevaluate>
    static uint8_t bracketsfirst(Tcalculator& c, int first, int& last, int& removed, Tevaluate&& evaluate)
    {
        // Each open bracket's inside is evaluated first through the callback, and close and last
        // are then moved back by the tokens the inside lost. A bracket with no match, or with its
        // match past last, gives ce_bracket.
        for (int i = first; i <= last; ++i) {
            if (at(c, i)->kind() != tk_open)
                continue;
            int close = c.matchingbracket(i);
            if (close < 0 || close > last)
                return ce_bracket;
            int innerlast = close - 1;
            int inner = 0;
            if (const uint8_t err = evaluate(i + 1, innerlast, inner))
                return err;
            close -= inner;
            last -= inner;
            removed += inner;
            const int enclosed = close - i - 1;
            // When at most one token is left inside, the brackets go, unless the token before is a
            // list operator. OnRemoveBrackets can clear remove to keep them, or fail.
            if (enclosed <= 1) {
                const Ttoken* before = i > 0 ? at(c, i - 1) : nullptr;
                bool remove = !(before && before->kind() == tk_operator && before->getoperator() &&
                                before->getoperator()->kind == ok_list);
                if (remove && c.OnRemoveBrackets)
                    if (const uint8_t err = c.OnRemoveBrackets(c, i, remove, close))
                        return err;
                if (remove) {
                    erase(c, close, last, removed);
                    erase(c, i, last, removed);
                    // Take "( 7 )" with the open bracket at 3: once both are erased 7 sits at 3, i
                    // stays 3, and ++i moves past it. Take "( )": i becomes 2 and ++i looks at 3
                    // again, which now holds the token that followed.
                    i += enclosed - 1;
                    continue;
                }
            }
            // Kept brackets are skipped whole, so their inside is not looked at twice.
            i = close;
        }
        return ce_ok;
    }

    static uint8_t applysigns(Tcalculator& c, const Toperatorlist& operators, int first, int& last, int& removed)
    {
        int m = first;
        // m ends on the first token after a run of builtin signs. Nothing happens if there is no
        // run, if the run reaches the end, or if no value follows it.
        while (m <= last && at(c, m)->kind() == tk_operator && isbuiltinsign(at(c, m)->getoperator()))
            ++m;
        if (m == first || m > last || !at(c, m)->isvaluelike())
            return ce_ok;
        // The signs work on the value from the one nearest it outward: "- + 5" applies plus, then
        // negate.
        for (int s = m - 1; s >= first; --s)
            if (const uint8_t err = c.builtinunary(operators, at(c, s)->getoperator()->unarycode(), *at(c, m)))
                return err;
        // The signs are erased from the back, so the lower indices stay valid.
        for (int s = m - 1; s >= first; --s)
            erase(c, s, last, removed);
        return ce_ok;
    }

    static uint8_t applylist(Tcalculator& c, Toperator* op, int i, int& last, int& removed, bool& applied)
    {
        applied = false;
        const int open = i + 1;
        // The operator must be followed by a bracketed list that closes inside the range. An
        // operator with neither builtin code nor onlist handler leaves everything and reports not
        // applied.
        if (open > last || at(c, open)->kind() != tk_open)
            return ce_listexpected;
        int close = c.matchingbracket(open);
        if (close < 0 || close > last)
            return ce_listexpected;
        if (op->code == 0 && !op->onlist)
            return ce_ok;
        // Consumed tokens and separators are dropped from the inside first: "( 3 , 5 )" becomes "(
        // 3 5 )". An empty list gives ce_parameter.
        const int r = c.removekinds(open + 1, close - 1, (1u << tk_consumed) | (1u << tk_separator));
        close -= r;
        last -= r;
        removed += r;
        const int first = open + 1;
        const int lastargument = close - 1;
        if (lastargument < first)
            return ce_parameter;
        const int before = c.count();
        uint8_t err;
        if (op->code) {
            std::vector<Ttoken*> arguments;
            for (int k = first; k <= lastargument; ++k)
                arguments.push_back(at(c, k));
            err = c.builtinlist(op->listcode(), arguments);
        } else {
            err = op->onlist(c, first, lastargument);
        }
        if (err)
            return err;
        // The list's work must leave the token count as it was.
        if (c.count() != before)
            return ce_internal;
        // Everything is erased back to front, the close, the later arguments, the open and the
        // operator, so the first argument's token alone stays, at index i.
        erase(c, close, last, removed);
        for (int s = lastargument; s > first; --s)
            erase(c, s, last, removed);
        erase(c, open, last, removed);
        erase(c, i, last, removed);
        applied = true;
        return ce_ok;
    }

    static uint8_t sweep(Tcalculator& c, const Toperatorlist& operators, int32_t priority, int first, int& last,
                         int& removed, bool& changed)
    {
        // One left-to-right pass works only on operators of exactly this priority. After an
        // operator is applied, next = i, so the token now at i is looked at again and can take the
        // next operator.
        int i = first;
        while (i <= last) {
            Ttoken* t = at(c, i);
            int next = i + 1;
            uint8_t err = ce_ok;
            if (t->kind() == tk_operator && t->getoperator() && t->getoperator()->priority == priority) {
                Toperator* op = t->getoperator();
                auto applyunary = [&](Ttoken& operand) {
                    err = op->code ? c.builtinunary(operators, op->unarycode(), operand) : op->onunary(operand);
                    if (!err) {
                        erase(c, i, last, removed);
                        next = i;
                        changed = true;
                    }
                };
                switch (op->kind) {
                case ok_symbol:
                    if (op->code) {
                        // A builtin constant rewrites the symbol token in place and always counts
                        // as a change.
                        err = c.builtinconstant(op->constantcode(), *t);
                        changed = true;
                    } else if (op->onsymbol) {
                        bool repeat = false;
                        err = op->onsymbol(*t, repeat);
                        // A handled symbol counts as a change if the handler asks for a repeat or
                        // the token is no longer this operator.
                        if (repeat || t->kind() != tk_operator || t->getoperator() != op)
                            changed = true;
                    }
                    break;
                case ok_postfix:
                    // A postfix operator needs a value just before it and, unless it is last, no
                    // value just after it.
                    if ((op->code || op->onunary) && i > first && at(c, i - 1)->isvaluelike() &&
                        (i == last || !at(c, i + 1)->isvaluelike()))
                        applyunary(*at(c, i - 1));
                    break;
                case ok_prefix:
                    if (op->code == 0 && !op->onunary)
                        break;
                    // Signs right after the operator are folded first, so that "3 * -2" has a
                    // value on the right.
                    if (i < last)
                        err = applysigns(c, operators, i + 1, last, removed);
                    if (!err && i < last && at(c, i + 1)->isvaluelike() &&
                        (i == first || !at(c, i - 1)->isvaluelike()))
                        applyunary(*at(c, i + 1));
                    break;
                case ok_infix:
                    if (op->code == 0 && !op->oninfix)
                        break;
                    if (i < last)
                        err = applysigns(c, operators, i + 1, last, removed);
                    if (!err && i > first && i < last && at(c, i - 1)->isvaluelike() && at(c, i + 1)->isvaluelike()) {
                        Ttoken& left = *at(c, i - 1);
                        Ttoken& right = *at(c, i + 1);
                        err = op->code ? c.builtininfix(op->infixcode(), left, right) : op->oninfix(left, right);
                        if (!err) {
                            // The right operand goes first and then the operator, so the result
                            // stays in the left token.
                            erase(c, i + 1, last, removed);
                            erase(c, i, last, removed);
                            next = i;
                            changed = true;
                        }
                    }
                    break;
                case ok_list: {
                    bool applied = false;
                    err = applylist(c, op, i, last, removed, applied);
                    if (applied) {
                        next = i;
                        changed = true;
                    }
                    break;
                }
                default:
                    break;
                }
            } else if (t->kind() == tk_identifier && c.OnIdentifier) {
                bool repeat = false;
                err = c.OnIdentifier(*t, repeat);
                if (repeat || t->kind() != tk_identifier)
                    changed = true;
            }
            if (err)
                return err;
            // Every token visited counts as one unit of work, and a break set meanwhile gives
            // ce_aborted.
            c.worked(1);
            if (c.broken_)
                return ce_aborted;
            if (c.consumed_) {
                c.consumed_ = false;
                // Tokens a handler marked consumed are looked for over the whole range from the
                // end. Each one erased before next moves next back by one.
                for (int k = last; k >= first; --k) {
                    if (at(c, k)->kind() == tk_consumed) {
                        erase(c, k, last, removed);
                        if (k < next)
                            --next;
                        changed = true;
                    }
                }
            }
            i = next;
        }
        return ce_ok;
    }

    static uint8_t evaluaterange(Tcalculator& c, const Toperatorlist& operators, int first, int& last, int& removed,
                                 int depth)
    {
        // The depth of this range plus the calculator's base depth may not pass
        // calculatormaxdepth. The guard puts the old current depth back on every return.
        if (depth + c.basedepth_ > calculatormaxdepth)
            return ce_syntax;
        struct Tdepthguard {
            int& slot;
            int saved;
            ~Tdepthguard() { slot = saved; }
        } guard{c.currentdepth_, c.currentdepth_};
        c.currentdepth_ = depth;

        if (const uint8_t err = bracketsfirst(c, first, last, removed, [&](int innerfirst, int& innerlast, int& inner) {
                return evaluaterange(c, operators, innerfirst, innerlast, inner, depth + 1);
            }))
            return err;

        struct Tlook {
            bool identifier;
            bool current;
            bool any;
            int32_t lowest;
        };
        // One scan finds whether an identifier is left, whether a non-inert operator of priority
        // current is left, and the lowest priority at or above floor among the non-inert
        // operators.
        auto look = [&](int32_t current, int32_t floor) {
            Tlook l{false, false, false, std::numeric_limits<int32_t>::max()};
            for (int i = first; i <= last; ++i) {
                const Ttoken* t = at(c, i);
                if (t->kind() == tk_identifier) {
                    l.identifier = true;
                } else if (t->kind() == tk_operator && t->getoperator() && !t->getoperator()->inert()) {
                    const int32_t priority = t->getoperator()->priority;
                    l.current |= priority == current;
                    if (priority >= floor) {
                        l.lowest = std::min(l.lowest, priority);
                        l.any = true;
                    }
                }
            }
            return l;
        };
        bool known = false;
        Tlook seen{};
        for (size_t p = 0; p < operators.priorities().size(); ++p) {
            const std::vector<int32_t>& priorities = operators.priorities();
            // Unless consumed tokens are pending or an identifier handler has work, the loop stops
            // when no operator is left. Otherwise p skips the priorities below the lowest one
            // still present.
            if (!c.consumed_) {
                // known means the scan made after the last priority's final sweep, with this
                // priority as its floor, still holds.
                if (!known)
                    seen = look(std::numeric_limits<int32_t>::min(), priorities[p]);
                if (!seen.identifier || !c.OnIdentifier) {
                    if (!seen.any)
                        break;
                    while (p < priorities.size() && priorities[p] < seen.lowest)
                        ++p;
                    if (p == priorities.size())
                        break;
                }
            }
            known = false;
            const int32_t priority = priorities[p];
            // Sweeps at one priority are capped at 1000 plus 4 per token, so 10 tokens give 1040.
            // Passing the cap gives ce_evaluation.
            const int limit = 1000 + 4 * (last - first + 1);
            int sweeps = 0;
            bool changed;
            do {
                changed = false;
                if (const uint8_t err = sweep(c, operators, priority, first, last, removed, changed))
                    return err;
                if (++sweeps > limit)
                    return ce_evaluation;
                // After a sweep that changed something, this priority stops as soon as none of its
                // operators are left, with no identifier work pending. The scan counts toward the
                // cap, and at the last priority known stays false.
                if (changed && first <= last && !c.consumed_) {
                    const std::vector<int32_t>& now = operators.priorities();
                    const bool more = p + 1 < now.size();
                    seen = look(priority, more ? now[p + 1] : std::numeric_limits<int32_t>::max());
                    if ((!seen.identifier || !c.OnIdentifier) && !seen.current) {
                        if (++sweeps > limit)
                            return ce_evaluation;
                        known = more;
                        break;
                    }
                }
            } while (changed && first <= last);
        }
        return ce_ok;
    }
};
