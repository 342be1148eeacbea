// Argument texts of macro calls, structure calls and the macro-argument
// tests: splitting at commas that stand outside quotes, parentheses,
// brackets and braces, and the outer pair of braces or parentheses that an
// argument may wear to carry commas of its own.
#pragma once

#include "assembler/asmerrors.h"
#include "assembler/structurelist.h"

#include <string>
#include <vector>

// The arguments of one text, its top-level commas found once.
class Targumentlist {
public:
    explicit Targumentlist(const std::string& text);
    // Number of arguments; 0 for an empty text.
    int count() const { return count_; }
    // Argument n (from 1), trimmed and unwrapped; empty when there is none.
    std::string text(int n) const;
    // The text from argument n to the end, trimmed and unwrapped.
    std::string rest(int n) const;

private:
    const std::string& text_;
    std::vector<size_t> commas_;
    int count_ = 0;
};

// The number alone.
int countarguments(const std::string& text);
// The leading identifier (a letter or "_", then letters, digits, "_").
std::string leadingidentifier(const std::string& text);
// True when the whole text is one identifier.
bool isidentifiertext(const std::string& text);
// A text longer than one character wholly inside one pair of braces or
// parentheses loses that pair and is trimmed again.
std::string unwrapargument(const std::string& text);
// Macro header: the parameter list ("name" #1 "default"), the accepted
// argument counts and the greedy index; ae_greedynotlast, ae_missingdefault,
// ae_invalidmacroparameters or 0.
Tasmerror parsemacroheader(const std::string& header, std::vector<std::string>& parameters, Tacceptedcounts& counts,
                          int32_t& greedy);
