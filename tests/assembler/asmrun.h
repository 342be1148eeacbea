// What one run of the list assembler over a source left, kept so that two
// runs of the same source that differ only in the shortcuts can be compared:
// the result, the first error line, the messages and DISPLAY lines in order,
// every label with its value and kind, and every row's address, bytes,
// command text, T-states, statement lengths and the full names of the labels
// it defines (what the grid colours it by and the found-labels window looks
// for). Plain C++: the unit tests and
// the assembler's fuzz target share it.
#pragma once

#include "assembler/labellist.h"
#include "assembler/listassembler.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Tasmrowresult {
    int32_t address = -2;
    std::string out;
    std::string outcommands;
    Ttstatepair tstates;
    Tlengtharray outlengths;
    std::string label;
    std::vector<std::string> labels; // every label the row's label became
};

struct Tasmlabel {
    std::string name;
    int32_t value = 0;
    labelkind kind = lk_none;
    bool operator==(const Tasmlabel&) const = default;
};

struct Tasmrun {
    bool result = false;
    int32_t firsterror = -1;
    std::vector<Tasmrowresult> rows;
    std::vector<std::string> messages;
    std::vector<std::string> display; // a clearing of the display as "<clear>"
    std::vector<Tasmlabel> labels;
    size_t takenover = 0;  // statements taken over from an earlier pass
    size_t quicktaken = 0; // calculations that took the quick way
};

// The run's rows (by line, from 1), messages and display lines are kept in run.
inline void recordinto(Tz80listassembler& assembler, Tasmrun& run)
{
    auto rowof = [&run](int32_t line) -> Tasmrowresult* {
        if (line < 1)
            return nullptr;
        if (run.rows.size() < static_cast<size_t>(line))
            run.rows.resize(static_cast<size_t>(line));
        return &run.rows[static_cast<size_t>(line - 1)];
    };
    assembler.OnPutLabel = [rowof](int32_t line, std::string_view name, const std::vector<std::string_view>& names) {
        if (Tasmrowresult* row = rowof(line)) {
            row->label = name;
            row->labels.assign(names.begin(), names.end());
        }
    };
    assembler.OnPutLine = [rowof](int32_t line, int32_t address, const std::string& bytes,
                                  const std::string& commands, const Ttstatepair& tstates,
                                  const Tlengtharray& lengths) {
        Tasmrowresult* found = rowof(line);
        if (!found)
            return;
        Tasmrowresult& row = *found;
        row.address = address;
        row.out = bytes;
        row.outcommands = commands;
        row.tstates = tstates;
        row.outlengths = lengths;
    };
    assembler.OnMessage = [&run](Tz80listassembler&, const std::string& text) { run.messages.push_back(text); };
    assembler.OnDisplay = [&run](const std::string& text) { run.display.push_back(text); };
    assembler.OnDisplayClear = [&run] { run.display.push_back("<clear>"); };
}

inline void recordlabels(const TLabelList& labels, Tasmrun& run)
{
    run.labels.clear();
    for (int32_t i = 0; i < labels.count(); ++i) {
        const Tlabelentry* entry = labels.getentry(i);
        run.labels.push_back({std::string(entry->name()), entry->value(), entry->kind});
    }
}

// The first way in which two runs differ, in words; empty when they agree
// in everything but the counts of shortcuts taken.
inline std::string firstdifference(const Tasmrun& one, const Tasmrun& other)
{
    auto hex = [](const std::string& bytes) {
        static const char digits[] = "0123456789ABCDEF";
        std::string text;
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            text += text.empty() ? "" : " ";
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        return text;
    };
    auto numbers = [](const Tlengtharray& lengths) {
        std::string text;
        for (const uint16_t n : lengths)
            text += (text.empty() ? "" : ",") + std::to_string(n);
        return text;
    };
    auto texts = [](const char* what, const std::vector<std::string>& a,
                    const std::vector<std::string>& b) -> std::string {
        for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
            const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
            if (i >= a.size() || i >= b.size() || x != y)
                return std::string(what) + " " + std::to_string(i + 1) + ": \"" + x + "\" / \"" + y + "\"";
        }
        return {};
    };
    if (one.result != other.result)
        return std::string("result: ") + (one.result ? "success" : "failure") + " / " +
               (other.result ? "success" : "failure");
    if (one.firsterror != other.firsterror)
        return "first error line: " + std::to_string(one.firsterror) + " / " + std::to_string(other.firsterror);
    if (std::string d = texts("message", one.messages, other.messages); !d.empty())
        return d;
    if (std::string d = texts("display line", one.display, other.display); !d.empty())
        return d;
    for (size_t i = 0; i < one.labels.size() || i < other.labels.size(); ++i) {
        if (i < one.labels.size() && i < other.labels.size() && one.labels[i] == other.labels[i])
            continue;
        auto label = [&](const std::vector<Tasmlabel>& labels) {
            if (i >= labels.size())
                return std::string("(none)");
            return labels[i].name + " = " + std::to_string(labels[i].value) + " (" + labelkindtext(labels[i].kind) +
                   ")";
        };
        return "label " + std::to_string(i + 1) + ": " + label(one.labels) + " / " + label(other.labels);
    }
    if (one.rows.size() != other.rows.size())
        return "rows: " + std::to_string(one.rows.size()) + " / " + std::to_string(other.rows.size());
    for (size_t i = 0; i < one.rows.size(); ++i) {
        const Tasmrowresult &a = one.rows[i], &b = other.rows[i];
        const std::string row = "row " + std::to_string(i + 1) + " ";
        if (a.address != b.address)
            return row + "address: " + std::to_string(a.address) + " / " + std::to_string(b.address);
        if (a.out != b.out)
            return row + "bytes: " + hex(a.out) + " / " + hex(b.out);
        if (a.outcommands != b.outcommands)
            return row + "commands: \"" + a.outcommands + "\" / \"" + b.outcommands + "\"";
        if (a.tstates != b.tstates)
            return row + "T-states: " + std::to_string(a.tstates.normal) + "/" + std::to_string(a.tstates.alternative) +
                   " / " + std::to_string(b.tstates.normal) + "/" + std::to_string(b.tstates.alternative);
        if (a.outlengths != b.outlengths)
            return row + "lengths: " + numbers(a.outlengths) + " / " + numbers(b.outlengths);
        if (a.label != b.label)
            return row + "label: \"" + a.label + "\" / \"" + b.label + "\"";
        if (std::string d = texts((row + "label").c_str(), a.labels, b.labels); !d.empty())
            return d;
    }
    return {};
}
