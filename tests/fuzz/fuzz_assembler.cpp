// The assembler on a source: the input is a source file's bytes, decoded and
// cut into rows as the editor opens a file, assembled by the list assembler
// through all passes with an empty dropbox and no ROM labels. Every pass must
// end, with or without errors. The disk is closed (fuzzsupport.cpp), so
// INCLUDE, INCBIN and OUTPUT of a folder name fail as on an empty machine.
// The dropbox holds a short input itself as "self.asm", so that INCLUDE
// SELF.ASM nests it in itself, as often on each level as the input names
// it: every input must end however it branches (a copy of itself at most
// once a level; twenty copies of a long input would only repeat its work).
//
// Each input is assembled twice, with every shortcut on (bytes taken over
// from an earlier pass, texts a DEFINE changed among them while they
// expand alike and relative jumps moved with their target, constant
// instructions kept, DEFINE scans skipped, the calculator's quick way) and
// with all of them off, the calculator evaluating the way it did before it
// kept queues (referenceevaluator.h): the two runs must agree in result, first error
// line, messages, display lines, labels and every row's address, bytes,
// command text, T-states, lengths and the full name of its label. A
// difference stops the fuzzer with the input and the first difference. The
// run with the shortcuts keeps its statements and labels in large-page
// regions from the first block on, the other on the heap, so the regions'
// handing out and taking back is checked on every input too.
//
// An input that starts with the byte 01h is no source but the choices of a
// generator of wide things: macro headers of hundreds or thousands of named
// parameters (around 255 and 256 most often), with defaults, counts and a
// greedy one, their bodies reading parameters and extra arguments, calls
// of any number of arguments (braces, strings with commas, empty ones),
// long DEFB, DEFW and DEFINE rows and loops over them, and long expressions
// of the shapes that once cost the square of their terms. Its source goes
// through the same two runs; and a header of n plain parameters, called
// with n arguments, must give the bytes its body names.
#include "fuzzsupport.h"

#include "assembler/asmrun.h"
#include "assembler/filedropbox.h"
#include "common/memorystream.h"
#include "common/largepages.h"

#include <cstdio>
#include <cstdlib>

namespace {

// How many parameters or values: mostly near 255 and 256 or a few, now and
// then up to a few thousand (each costs the fuzzer time).
unsigned widecount(Tfuzzchoices& c)
{
    switch (c.byte() % 8) {
    case 0: case 1: case 2: return 250 + c.below(12);
    case 3: case 4: return c.below(8);
    case 5: case 6: return c.below(600);
    default: return c.below(4000);
    }
}

std::string argument(Tfuzzchoices& c, unsigned k)
{
    switch (c.byte() % 8) {
    case 0: return "";
    case 1: return "{" + std::to_string(k % 256) + "," + std::to_string(c.byte()) + "}";
    case 2: return "\"a,b\"";
    case 3: return "(" + std::to_string(c.byte()) + ")+1";
    default: return std::to_string((k * 7 + c.byte()) % 256);
    }
}

std::string generatedsource(Tfuzzchoices& c)
{
    std::string text;
    const unsigned macros = 1 + c.byte() % 3;
    for (unsigned m = 0; m < macros; ++m) {
        const unsigned n = widecount(c);
        text += " macro w";
        for (unsigned k = 0; k < n; ++k) {
            text += (k ? ",p" : " p") + std::to_string(k);
            if (c.byte() % 16 == 0)
                text += "=" + std::to_string(c.byte());
        }
        switch (c.byte() % 8) {
        case 0: text += n ? "+" : ""; break;
        case 1: text += n ? ", *" : " *"; break;
        case 2: text += std::string(n ? ", " : " ") + std::to_string(c.below(300)) + ".." + (c.byte() % 2 ? "*" : std::to_string(300 + c.below(300))); break;
        case 3: text += std::string(n ? ", " : " ") + std::to_string(c.below(400)) + (c.byte() % 2 ? "+" : ""); break;
        default: break;
        }
        text += "\n";
        const unsigned body = 1 + c.byte() % 4;
        for (unsigned b = 0; b < body; ++b) {
            const unsigned k = n ? c.below(n) : 0;
            switch (c.byte() % 6) {
            case 0: text += " db @0, @" + std::to_string(c.below(n + 300)) + "\n"; break;
            case 1: text += " rotate " + std::to_string(static_cast<int>(c.byte()) - 128) + "\n"; break;
            case 2: text += " if p" + std::to_string(k) + " > 5\n db 1\n endif\n"; break;
            case 3: text += " dup 2\n dw p" + std::to_string(k) + "\n edup\n"; break;
            default: text += " db p" + std::to_string(k) + "\n"; break;
            }
        }
        text += " endm\n";
        const unsigned calls = c.byte() % 4;
        for (unsigned call = 0; call < calls; ++call) {
            const unsigned count = c.byte() % 2 ? n : widecount(c);
            text += " w";
            for (unsigned k = 0; k < count; ++k)
                text += (k ? "," : " ") + argument(c, k);
            text += "\n";
        }
    }
    // Long rows, alone and in loops.
    const unsigned rows = c.byte() % 4;
    for (unsigned r = 0; r < rows; ++r) {
        const unsigned values = 1 + c.below(c.byte() % 8 ? 500 : 20000);
        std::string list;
        for (unsigned k = 0; k < values; ++k)
            list += (k ? "," : "") + std::string(c.byte() % 32 ? "1" : "-2");
        switch (c.byte() % 4) {
        case 0: text += " db " + list + "\n"; break;
        case 1: text += " dup " + std::to_string(c.byte() % 4) + "\n dw " + list + "\n edup\n"; break;
        case 2: text += " define LIST " + list + "\n db LIST\n"; break;
        default: text += " [" + std::to_string(c.byte() % 3) + "] db " + list + "\n"; break;
        }
    }
    // Long expressions of one shape, alone and in loops (where "@#" and
    // "@@#" count the rounds): sums, "@name" terms, runs of "~", bracketed
    // terms.
    const unsigned expressions = c.byte() % 3;
    if (expressions)
        text += "g equ " + std::to_string(c.byte()) + "\n";
    for (unsigned e = 0; e < expressions; ++e) {
        static const char* const shapes[] = {"1", "@g", "@#", "(g & 255)", "~", "@@#"};
        const unsigned shape = c.byte() % 6;
        const unsigned terms = 1 + c.below(c.byte() % 8 ? 200 : 1500);
        std::string expression;
        if (shape == 4) {
            expression = std::string(terms, '~') + "g";
        } else {
            for (unsigned k = 0; k < terms; ++k)
                expression += (k ? (c.byte() % 2 ? "+" : "-") : "") + std::string(shapes[shape]);
        }
        switch (c.byte() % 3) {
        case 0: text += " dw " + expression + "\n"; break;
        case 1: text += " rept " + std::to_string(1 + c.byte() % 3) + "\n dw " + expression + "\n endr\n"; break;
        default:
            text += " rept 2\n rept " + std::to_string(1 + c.byte() % 3) + "\n dd " + expression + "\n endr\n endr\n";
            break;
        }
    }
    return text;
}

// A header of n plain parameters called with n arguments: the body's
// bytes are the arguments it names.
void checkwidecall(Tfuzzchoices& c)
{
    const unsigned n = 1 + widecount(c);
    const unsigned a = c.below(n), b = c.below(n);
    std::string text = " macro w";
    for (unsigned k = 0; k < n; ++k)
        text += (k ? ",p" : " p") + std::to_string(k);
    text += "\n db p" + std::to_string(a) + ", p" + std::to_string(b) + "\n endm\n w";
    for (unsigned k = 0; k < n; ++k)
        text += (k ? "," : " ") + std::to_string(k * 7 % 256);
    text += "\n";
    Tfiledropbox dropbox;
    // The program's own bounds: a call of thousands of arguments is a long
    // row, which the fuzzing bounds would stop.
    const Tasmrun run = assemblerun(text, &dropbox, true, false);
    std::string bytes;
    for (const Tasmrowresult& row : run.rows)
        bytes += row.out;
    const std::string expected{static_cast<char>(a * 7 % 256), static_cast<char>(b * 7 % 256)};
    if (!run.result || bytes != expected) {
        std::fprintf(stderr, "a macro of %u parameters called with as many arguments: %s\n", n,
                     run.messages.empty() ? "wrong bytes" : run.messages.front().c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Sources beyond this only repeat what shorter ones reach, slower.
    if (size > 64 * 1024)
        return 0;
    quietmessages();
    std::string text(fuzzbytes(data, size));
    const bool generated = size > 0 && data[0] == 1;
    if (generated) {
        Tfuzzchoices choices(std::string_view(text).substr(1));
        checkwidecall(choices);
        text = generatedsource(choices);
    }
    // Each run gets its own dropbox: OUTPUT writes into it and INCBIN reads it.
    Tfiledropbox on, off;
    if (!generated && size <= 4096) {
        const TMemoryStream self{std::string(reinterpret_cast<const char*>(data), size)};
        on.addstream("self.asm", self, false);
        off.addstream("self.asm", self, false);
    }
    largepages::setthreshold(0);
    const Tasmrun fast = assemblerun(text, &on, true);
    largepages::setthreshold(largepages::defaultthreshold);
    const Tasmrun slow = assemblerun(text, &off, false);
    if (const std::string difference = firstdifference(fast, slow); !difference.empty()) {
        std::fprintf(stderr, "shortcuts on / off differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
