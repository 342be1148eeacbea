// IF and its ELSE family, WHILE, REPEAT, the line repeaters, BREAK and
// CONTINUE. Nothing is copied: each moves the statement list's cursor and
// keeps its state on the context stack, and loop bodies hand their bytes to
// the loop entry, which gives them all to the closing statement.
#include "assembler/calculator.h"
#include "assembler/directivearguments.h"
#include "assembler/directives.h"
#include "assembler/filedropbox.h"
#include "assembler/listassembler.h"
#include "assembler/sourcelexing.h"
#include "assembler/structurelist.h"
#include "assembler/z80calculator.h"
#include "assembler/z80encoder.h"
#include "common/utility.h"

namespace {

// The loop is stopped once it has run this often (all open loops multiplied),
// so that a condition that never turns false cannot hang a headless run.
constexpr int64_t maxloopsteps = 65536;

} // namespace

// ---------------------------------------------------------------- tests

namespace {
// The opposite test of a pair: the same result code, the condition turned round on success.
Tasmerror negated(Tasmerror error, bool& condition)
{
    if (error == 0)
        condition = !condition;
    return error;
}
} // namespace

Tasmerror Tz80listassembler::evaluatestring(const std::string& text, std::string& value, bool rawallowed)
{
    if (calculator->calculate(*operators, text) != 0) {
        if (!rawallowed)
            return ae_calculation;
        value = trim(text);
        return ae_ok;
    }
    if (calculator->count() != 1 || calculator->gettoken(0)->kind() != tk_string)
        return ae_syntax;
    value = calculator->gettoken(0)->gettext();
    return ae_ok;
}

Tasmerror Tz80listassembler::testvalue(const std::string& text, bool& condition)
{
    int32_t value = 0;
    if (const Tasmerror error = evaluateinteger(text, value))
        return error;
    condition = value != 0;
    return ae_ok;
}

Tasmerror Tz80listassembler::testdefined(const std::string& text, bool& condition)
{
    const std::string t = trim(text);
    if (t.empty() || !isidentifierstart(t[0]))
        return ae_missingidentifier;
    condition = structures->finddefinition(leadingidentifier(t), -1) != nullptr;
    return ae_ok;
}

Tasmerror Tz80listassembler::testnotdefined(const std::string& text, bool& condition)
{
    return negated(testdefined(text, condition), condition);
}

namespace {

// The texts of the macro arguments a test refers to.
Tasmerror resolvearguments(Tcommonmacroentry* entry, const std::string& text, int wanted, bool beyond,
                           std::vector<std::string>& values)
{
    if (!entry || entry->kind() != sk_macro)
        return ae_parameterwithoutmacro;
    const Targumentlist arguments(text);
    if (arguments.count() != wanted)
        return ae_syntax;
    const auto* macro = static_cast<const Tmacroentry*>(entry);
    values.clear();
    for (int k = 1; k <= wanted; ++k) {
        std::string value;
        if (!macro->findargument(arguments.text(k), value, beyond))
            return ae_syntax;
        values.push_back(value);
    }
    return ae_ok;
}

} // namespace

Tasmerror Tz80listassembler::testblank(const std::string& text, bool& condition)
{
    std::vector<std::string> values;
    if (const Tasmerror error = resolvearguments(recordingentry, text, 1, true, values))
        return error;
    condition = trim(values[0]).empty();
    return ae_ok;
}

Tasmerror Tz80listassembler::testnotblank(const std::string& text, bool& condition)
{
    return negated(testblank(text, condition), condition);
}

Tasmerror Tz80listassembler::testdifferent(const std::string& text, bool& condition)
{
    std::vector<std::string> values;
    if (const Tasmerror error = resolvearguments(recordingentry, text, 2, false, values))
        return error;
    condition = values[0] != values[1];
    return ae_ok;
}

Tasmerror Tz80listassembler::testdifferenti(const std::string& text, bool& condition)
{
    std::vector<std::string> values;
    if (const Tasmerror error = resolvearguments(recordingentry, text, 2, false, values))
        return error;
    condition = !sametext(values[0], values[1]);
    return ae_ok;
}

Tasmerror Tz80listassembler::testidentical(const std::string& text, bool& condition)
{
    return negated(testdifferent(text, condition), condition);
}

Tasmerror Tz80listassembler::testidenticali(const std::string& text, bool& condition)
{
    return negated(testdifferenti(text, condition), condition);
}

// Whether the macro argument the text names reads as one value of a kind.
Tasmerror Tz80listassembler::testmacroargument(const std::string& text, Ttokenkind kind, bool& condition)
{
    std::vector<std::string> values;
    if (const Tasmerror error = resolvearguments(recordingentry, text, 1, false, values))
        return error;
    condition = calculator->calculate(*operators, values[0]) == 0 && calculator->count() == 1 &&
                calculator->gettoken(0)->kind() == kind;
    return ae_ok;
}

Tasmerror Tz80listassembler::testnumeric(const std::string& text, bool& condition)
{
    return testmacroargument(text, tk_integer, condition);
}

Tasmerror Tz80listassembler::testnotnumeric(const std::string& text, bool& condition)
{
    return negated(testnumeric(text, condition), condition);
}

Tasmerror Tz80listassembler::teststring(const std::string& text, bool& condition)
{
    return testmacroargument(text, tk_string, condition);
}

Tasmerror Tz80listassembler::testnotstring(const std::string& text, bool& condition)
{
    return negated(teststring(text, condition), condition);
}

Tasmerror Tz80listassembler::testexists(const std::string& text, bool& condition)
{
    std::string name;
    if (const Tasmerror error = evaluatestring(text, name, true))
        return error;
    evaluatefilename(name);
    if (holdslostcharacter(name))
        return ae_unheldname;
    std::unique_ptr<TFileItem> owned;
    condition = dropbox && openfileitem(name, true, owned) != nullptr;
    return ae_ok;
}

Tasmerror Tz80listassembler::testnotexists(const std::string& text, bool& condition)
{
    return negated(testexists(text, condition), condition);
}

Tz80listassembler::Ttest Tz80listassembler::testofdirective(uint8_t id)
{
    static const Ttest tests[15] = {
        &Tz80listassembler::testvalue,      &Tz80listassembler::testdefined,    &Tz80listassembler::testnotdefined,
        &Tz80listassembler::testblank,      &Tz80listassembler::testnotblank,   &Tz80listassembler::testdifferent,
        &Tz80listassembler::testdifferenti, &Tz80listassembler::testidentical,  &Tz80listassembler::testidenticali,
        &Tz80listassembler::testnumeric,    &Tz80listassembler::testnotnumeric, &Tz80listassembler::teststring,
        &Tz80listassembler::testnotstring,  &Tz80listassembler::testexists,     &Tz80listassembler::testnotexists,
    };
    static_assert(di_ifnexists - di_if == 14 && di_elseifnexists - di_elseif == 14);
    if (id >= di_if && id <= di_ifnexists)
        return tests[id - di_if];
    if (id >= di_elseif && id <= di_elseifnexists)
        return tests[id - di_elseif];
    return nullptr;
}

// ---------------------------------------------------------------- IF

// Opens the branch that follows the current statement: an IF entry on the
// stack, and when the condition is false a jump to the next ELSE form or the
// ENDIF, the skipped statements emptied.
Tasmerror Tz80listassembler::openbranch(bool condition)
{
    Tstatement* s = statements ? statements->currentstatement() : nullptr;
    Tstatement* first = s ? statements->getstatement(statements->indexof(s) + 1) : nullptr;
    if (!first)
        return ae_internal;
    Tstatement* endif = statements->findblockend(first, bf_if);
    if (!endif)
        return ae_missingendif;
    Tstatement* branch = statements->findbranch(first, endif);
    if (!structures->pushif(first, branch, condition, endif))
        return ae_toomanyopen;
    if (!condition) {
        Tstatement* target = branch ? branch : endif;
        statements->restart = target;
        statements->clearresults(first, target);
    }
    return ae_ok;
}

Tasmerror Tz80listassembler::doif(const Tdirectivecall& call)
{
    const Ttest test = testofdirective(call.row.id);
    bool condition = false;
    if (!test)
        return ae_internal;
    if (const Tasmerror error = (this->*test)(call.operands, condition))
        return error;
    return openbranch(condition);
}

Tasmerror Tz80listassembler::doelse(const Tdirectivecall& call)
{
    Tifentry* entry = structures->findif();
    if (!entry)
        return ae_missingif;
    if (entry->taken) {
        Tstatement* s = statements ? statements->currentstatement() : nullptr;
        statements->restart = entry->endifstatement;
        statements->clearresults(entry->nextbranch ? entry->nextbranch : s, entry->endifstatement);
        return ae_ok;
    }
    // ELSE itself has no test: its branch is simply taken.
    const Ttest test = testofdirective(call.row.id);
    if (!test)
        return ae_ok;
    bool condition = false;
    if (const Tasmerror error = (this->*test)(call.operands, condition))
        return error;
    structures->removeentry(entry);
    return openbranch(condition);
}

Tasmerror Tz80listassembler::doendif(const Tdirectivecall&)
{
    Tifentry* entry = structures->findif();
    if (!entry)
        return ae_missingif;
    structures->removeentry(entry);
    return ae_ok;
}

// ---------------------------------------------------------------- loops

namespace {

} // namespace

Tasmerror Tz80listassembler::dowhile(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    int32_t value = 0;
    if (const Tasmerror error = evaluateinteger(text, value))
        return error;
    Tstatement* s = statements ? statements->currentstatement() : nullptr;
    Tstatement* first = s ? statements->getstatement(statements->indexof(s) + 1) : nullptr;
    if (!first)
        return ae_internal;
    Tstatement* end = statements->findblockend(first, bf_while);
    if (!end)
        return ae_missingloopend;
    if (!structures->checkloopsteps(1))
        return ae_toomanyloopsteps;
    // The condition is kept as written, so that each test sees the DEFINEs
    // (an ASSIGN counter) as they stand at that moment.
    std::string condition = text;
    const std::string raw = trim(s->text);
    const size_t blank = raw.find_first_of(" \t");
    if (blank != std::string::npos && sametext(raw.substr(0, blank), "WHILE"))
        condition = trim(std::string_view(raw).substr(blank));
    Twhileentry* entry = structures->pushwhile(first, end, condition);
    if (!entry)
        return ae_toomanyopen;
    entry->startaddress = address;
    // A loop that ran into the step limit in an earlier pass meeting the
    // same state would do so again: its body runs once, so its errors are
    // told, and the loop stops with the limit's error.
    entry->capped = whilecapped(end);
    if (value == 0) {
        entry->breakflag = true;
        statements->restart = end;
    }
    return ae_ok;
}

Tasmerror Tz80listassembler::doendwhile(const Tdirectivecall&)
{
    Twhileentry* entry = structures->findwhile();
    if (!entry || !entry->startstatement)
        return ae_missingloopstart;
    Tasmerror error = ae_ok;
    if (!entry->breakflag) {
        ++entry->counter;
        int32_t value = 0;
        std::string condition = entry->condition;
        bool changed = false;
        Tmacroentry* macro = runningmacro();
        error = expandtext(*structures, condition, changed, macro) ? evaluateinteger(condition, value)
                                                                    : ae_recursion;
        if (error == 0 && value != 0) {
            // A condition that never turns false, or a body that collects
            // without end, is stopped here instead of running until memory
            // or patience runs out.
            if (entry->capped) {
                error = ae_toomanyloopsteps;
            } else if (!structures->checkloopsteps(1) || entry->counter >= maxloopsteps ||
                       entry->collectedbytes.size() > collectlimit) {
                error = ae_toomanyloopsteps;
                if (entry->counter >= maxloopsteps)
                    notewhilecapped(entry->endstatement);
            } else {
                statements->restart = entry->startstatement;
                return ae_ok;
            }
        }
    }
    return endloop(entry, error);
}

Tasmerror Tz80listassembler::endloop(Tloopentry* entry, Tasmerror error)
{
    if (entry->collectedbytes.size() > collectlimit)
        error = ae_toomanyloopsteps;
    else
        codebytes = entry->collectedbytes;
    tstates = entry->tstates;
    structures->removeentry(entry);
    return error;
}

Tasmerror Tz80listassembler::dorepeat(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    int32_t count = 0;
    if (const Tasmerror error = evaluateinteger(text, count))
        return error;
    Tstatement* s = statements ? statements->currentstatement() : nullptr;
    Tstatement* first = s ? statements->getstatement(statements->indexof(s) + 1) : nullptr;
    if (!first)
        return ae_internal;
    Tstatement* end = statements->findblockend(first, bf_repeat);
    if (!end)
        return ae_missingloopend;
    if (count >= maxloopsteps || !structures->checkloopsteps(count))
        return ae_toomanyloopsteps;
    Trepeaterentry* entry = structures->pushrepeater(count, first, call.row.id, end);
    if (!entry)
        return ae_toomanyopen;
    entry->startaddress = address;
    if (count <= 0)
        statements->restart = end;
    return ae_ok;
}

Tasmerror Tz80listassembler::doendrepeat(const Tdirectivecall&)
{
    Trepeaterentry* entry = structures->findrepeater();
    if (!entry || !entry->startstatement)
        return ae_missingloopstart;
    Tasmerror error = ae_ok;
    if (!entry->breakflag) {
        ++entry->counter;
        if (entry->counter <= entry->repeatcount) {
            // A body such as BLOCK 65535 repeated 65535 times would collect
            // 4 GiB; the loop stops at the size of the largest file instead.
            if (entry->collectedbytes.size() <= collectlimit) {
                statements->restart = entry->startstatement;
                return ae_ok;
            }
            error = ae_toomanyloopsteps;
        }
    }
    return endloop(entry, error);
}

Tasmerror Tz80listassembler::dobreak(const Tdirectivecall& call)
{
    Tloopentry* entry = structures->findloop();
    if (!entry)
        return ae_missingloopstart;
    if (!entry->endstatement)
        return ae_internal;
    if (call.row.flags & df_break)
        entry->breakflag = true;
    // A BREAK or CONTINUE inside an IF leaves its ENDIF behind: the IFs
    // above the loop must not outlive the jump.
    structures->removeabove(sk_if, entry);
    statements->restart = entry->endstatement;
    return ae_ok;
}
