// A test host for the list assembler: rows held in memory, the results the
// assembler writes back, and the messages and display lines it sends.
#pragma once

#include "asmerrorprint.h"
#include "asmrun.h"
#include "referenceevaluator.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "assembler/sourcelexing.h"
#include "assembler/z80calculator.h"
#include "common/cp1252.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Ttestrow {
    std::string label;
    std::string commands;
    std::string bytes;       // stored bytes (block editing)
    Tlengtharray lengths;    // stored lengths
    // Written back:
    int32_t address = -2;
    std::string out;
    std::string outcommands;
    Ttstatepair tstates;
    Tlengtharray outlengths;
    std::string fullname; // of the label the row defines, as the table holds it
    std::vector<std::string> fullnames; // every label the row's label became in the last pass
};

// A row's results as asmrun.h keeps them.
inline Tasmrowresult rowresult(const Ttestrow& row)
{
    return {row.address, row.out, row.outcommands, row.tstates, row.outlengths, row.fullname, row.fullnames};
}

class Ttesthost {
public:
    std::vector<Ttestrow> rows;
    std::vector<std::string> messages;
    std::vector<std::string> display;
    int clears = 0;
    TLabelList labels;
    TProgress* progress = nullptr; // handed to the assembler
    Tprogresspacer::Tclock progressclock = nullptr; // the pacing of its display; none: the steady clock
    int64_t steplimit = maxpasssteps;
    int64_t expansionlimit = maxpassexpansion;
    int64_t expansionshare = expansionperstatement;
    size_t passbytelimit = maxrunbytes;
    size_t collectlimit = maxcollectedbytes;
    bool reusebytes = true;
    bool reuseexpanded = true; // with reusebytes: statements a DEFINE changed too
    bool reuseshifted = true;  // with reusebytes: relative jumps moved with their target
    bool reuseforeseen = true; // with reusebytes: the source's DEFINE names known from the first DEFINE on
    bool reuseexpansions = true; // with reusebytes: pass 0's expansions taken while the DEFINEs change alike
    bool reusebodies = true; // with reusebytes: macro body texts naming no parameter and no DEFINE scanned once
    bool quickway = true; // the calculator's quick way
    // The calculator evaluates the way it did before it kept queues
    // (referenceevaluator.h), to compare with.
    bool referenceevaluation = false;
    std::string romlabelsfile; // assembled into the table before each run; none when empty
    size_t takenover = 0; // statements the last run took over from an earlier pass
    size_t definescans = 0; // statement texts the last run scanned for DEFINEs
    size_t quicktaken = 0; // calculations the last run took the quick way
    size_t warnings = 0;   // warnings the last run told
    bool stopped = false;  // the user stopped the last run

    // Every shortcut on or off, as Tz80listassembler::setshortcuts; off,
    // the calculator evaluates the reference way too.
    void setshortcuts(bool on)
    {
        reusebytes = reuseexpanded = reuseshifted = reuseforeseen = reuseexpansions = reusebodies = quickway = on;
        referenceevaluation = !on;
    }

    // Rows of "label: commands" (a row without ":" before a blank is commands only).
    void setsource(const std::vector<std::pair<std::string, std::string>>& source)
    {
        rows.clear();
        for (const auto& [label, commands] : source) {
            Ttestrow row;
            row.label = label;
            row.commands = commands;
            rows.push_back(row);
        }
    }

    // The rows of a source text, cut as the editor cuts a file it opens.
    void settext(const std::string& text)
    {
        rows.clear();
        TStringList lines;
        decodetext(text, lines);
        Tlinestate state;
        for (const std::string& line : lines) {
            Ttestrow row;
            std::string comment;
            splitsourceline(line, row.label, row.commands, state, comment);
            rows.push_back(row);
        }
    }

    void connect(Tz80listassembler& a)
    {
        a.OnLineCount = [this] { return static_cast<int32_t>(rows.size()); };
        a.OnGetLine = [this](int32_t line, std::string& label, int32_t& address, std::string& bytes,
                             std::string& commands, Tlengtharray& lengths) {
            if (line < 1 || line > static_cast<int32_t>(rows.size()))
                return false;
            const Ttestrow& r = rows[line - 1];
            label = r.label;
            address = -1;
            bytes = r.bytes;
            commands = r.commands;
            lengths = r.lengths;
            return true;
        };
        a.OnPutLine = [this](int32_t line, int32_t address, const std::string& bytes, const std::string& commands,
                             const Ttstatepair& tstates, const Tlengtharray& lengths) {
            Ttestrow& r = rows.at(line - 1);
            r.address = address;
            r.out = bytes;
            r.outcommands = commands;
            r.tstates = tstates;
            r.outlengths = lengths;
        };
        a.OnPutLabel = [this](int32_t line, std::string_view name, const std::vector<std::string_view>& names) {
            rows.at(line - 1).fullname = name;
            rows.at(line - 1).fullnames.assign(names.begin(), names.end());
        };
        a.OnMessage = [this](Tz80listassembler&, const std::string& text) { messages.push_back(text); };
        a.OnDisplay = [this](const std::string& text) { display.push_back(text); };
        a.OnDisplayClear = [this] { ++clears; };
    }

    // Assembles the rows; the result of the run.
    // A run with every shortcut on, out of reach of files and on a fresh
    // label table, is made a second time with none (another host with the
    // same rows): both must leave the same result, messages, labels and
    // rows, so every source a test assembles checks the shortcuts too. A
    // run that asks a question is not compared (the test may answer it
    // otherwise than the other host's default).
    bool assemble(bool blockediting = false, Tfiledropbox* dropbox = nullptr, const std::string& sourcefile = "",
                  int32_t* firsterror = nullptr)
    {
        Tasmrun plain;
        bool compare = false;
        if (reusebytes && reuseexpanded && reuseshifted && reuseforeseen && reuseexpansions && reusebodies &&
            quickway && !referenceevaluation && !dropbox && !progress && romlabelsfile.empty() &&
            labels.count() == 0) {
            TRecordingSink sink;
            TScopedMessageSink scope(&sink);
            Ttesthost other;
            other.rows = rows;
            other.steplimit = steplimit;
            other.expansionlimit = expansionlimit;
            other.expansionshare = expansionshare;
            other.passbytelimit = passbytelimit;
            other.collectlimit = collectlimit;
            other.setshortcuts(false);
            plain.result = other.assemble(blockediting, nullptr, sourcefile, &plain.firsterror);
            other.recordresults(plain);
            compare = sink.questions.empty();
        }
        const int clearsbefore = clears;
        int32_t first = -1;
        const bool result = run(blockediting, dropbox, sourcefile, first);
        if (firsterror)
            *firsterror = first;
        if (compare) {
            Tasmrun fast;
            fast.result = result;
            fast.firsterror = first;
            recordresults(fast, clearsbefore);
            const std::string difference = firstdifference(fast, plain);
            EXPECT_EQ(difference, "") << "shortcuts on / off differ";
        }
        return result;
    }

    // What the last run left, but its result, as asmrun.h keeps it (the
    // display cleared how often since clearsbefore).
    void recordresults(Tasmrun& run, int clearsbefore = 0) const
    {
        for (const Ttestrow& row : rows)
            run.rows.push_back(rowresult(row));
        run.messages = messages;
        run.display = display;
        run.display.push_back("<clears " + std::to_string(clears - clearsbefore) + ">");
        recordlabels(labels, run);
    }

private:
    bool run(bool blockediting, Tfiledropbox* dropbox, const std::string& sourcefile, int32_t& first)
    {
        messages.clear();
        display.clear();
        Tz80listassembler a(&labels, true, 0, dropbox);
        a.sourcefile = sourcefile;
        a.progress = progress;
        a.progressclock = progressclock;
        a.steplimit = steplimit;
        a.expansionlimit = expansionlimit;
        a.expansionshare = expansionshare;
        a.passbytelimit = passbytelimit;
        a.collectlimit = collectlimit;
        a.reusebytes = reusebytes;
        a.reuseexpanded = reuseexpanded;
        a.reuseshifted = reuseshifted;
        a.reuseforeseen = reuseforeseen;
        a.reuseexpansions = reuseexpansions;
        a.reusebodies = reusebodies;
        a.calculator->quickway = quickway;
        if (referenceevaluation)
            a.calculator->evaluator = &Treferenceevaluator::instance();
        a.calculator->seedrandom(1);
        connect(a);
        const bool result = a.assemble(blockediting, first, romlabelsfile);
        takenover = a.takenover();
        definescans = a.definescans();
        warnings = a.warningcount();
        stopped = a.stopped();
        quicktaken = a.calculator->quicktaken;
        return result;
    }

public:

    // The bytes of all rows joined, for sources whose layout is not the point.
    std::string allbytes() const
    {
        std::string bytes;
        for (const Ttestrow& row : rows)
            bytes += row.out;
        return bytes;
    }

    int32_t label(const std::string& name) const
    {
        const int32_t n = labels.indexofname(name);
        return n < 0 ? -1 : labels.getentry(n)->value();
    }
};

inline std::string asmbytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

// What a run of the host's rows left (asmrun.h), to compare two runs of one
// source that differ only in a shortcut.
inline Tasmrun recordrun(Ttesthost& host)
{
    Tasmrun run;
    run.result = host.assemble(false, nullptr, "", &run.firsterror);
    for (const Ttestrow& row : host.rows)
        run.rows.push_back(rowresult(row));
    run.messages = host.messages;
    run.display = host.display;
    recordlabels(host.labels, run);
    run.takenover = host.takenover;
    run.quicktaken = host.quicktaken;
    return run;
}

// The two runs of the source gave the same result, messages and labels,
// and each row the same address, bytes, commands, T-states and lengths.
inline void expectsameruns(const std::vector<std::pair<std::string, std::string>>& source, const Tasmrun& one,
                           const Tasmrun& other)
{
    const std::string difference = firstdifference(one, other);
    std::string row;
    if (difference.starts_with("row ")) {
        const size_t n = static_cast<size_t>(std::stoul(difference.substr(4)));
        if (n >= 1 && n <= source.size())
            row = " (" + source[n - 1].first + " " + source[n - 1].second + ")";
    }
    EXPECT_EQ(difference, "") << row;
}

// A whole source, the bytes its rows must hold together and the warnings
// it gives (none unless named).
struct Tsourcecase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> source;
    std::string bytes;
    std::vector<std::string> warnings = {};
};

// Assembles each source on its own and checks it succeeds with those bytes
// and no message but its warnings.
inline void expectsourcebytes(const std::vector<Tsourcecase>& cases)
{
    for (const Tsourcecase& c : cases) {
        SCOPED_TRACE(c.what);
        TRecordedMessages recorded;
        Ttesthost host;
        host.setsource(c.source);
        EXPECT_TRUE(host.assemble());
        EXPECT_EQ(host.allbytes(), c.bytes);
        EXPECT_EQ(host.messages, c.warnings);
        EXPECT_EQ(host.warnings, c.warnings.size());
    }
}

// The first message that is no warning (a source that wraps the address
// past FFFFh is warned before its errors are told); empty when none.
inline std::string firsterrormessage(const std::vector<std::string>& messages)
{
    for (const std::string& text : messages)
        if (!text.starts_with("Warning"))
            return text;
    return {};
}

// A whole source and the error its first message names.
struct Tfaultysource {
    const char* what;
    std::vector<std::pair<std::string, std::string>> source;
    Tasmerror error;
};

// Assembles each source on its own and checks that the run fails and that
// its first error message tells the error's text.
inline void expectfirsterror(const std::vector<Tfaultysource>& cases)
{
    for (const Tfaultysource& c : cases) {
        SCOPED_TRACE(c.what);
        TRecordedMessages recorded;
        Ttesthost host;
        host.setsource(c.source);
        EXPECT_FALSE(host.assemble());
        const std::string first = firsterrormessage(host.messages);
        EXPECT_NE(first.find(assemblermessage(c.error)), std::string::npos) << first;
    }
}
