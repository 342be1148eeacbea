// Tape signals through TZX and PZX, differential: the input's bytes are the
// choices of the tape generator of signalcheck.h (the first byte picks a TZX
// or a PZX tape), and the tape must play the same signal, by the tests' own
// players, before and after it is saved in the other format and read back,
// but for the conventions the check counts (the whole signal turned over, a
// lead-in before a pause, the first stretch after a pause joined to it). A
// TZX is read, saved as PZX, that PZX read and saved as TZX and as PZX
// again; a PZX is read and saved as TZX and as PZX again. Tapes that play
// more than a limit of pieces are passed over (the fuzzer, led by what the
// core does, keeps to tapes it can check many of a second). The tapes
// checked and the conventions counted are printed now and then and at the end.
#include "fuzzsupport.h"

#include "formats/tape/signalcheck.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The pieces of signal a tape checked plays at most.
constexpr uint64_t maxpieces = 60000;

struct Ttally {
    uint64_t tapes[2] = {};             // TZX, PZX
    uint64_t longer = 0;                // passed over
    signalcheck::Tconventions used[2];  // the tape against its save in the other format
    signalcheck::Tconventions back;     // a TZX's PZX saved as TZX in turn

    static void print(const char* what, const signalcheck::Tconventions& c)
    {
        std::fprintf(stderr,
                     "  %s: tails before a pause %llu, milliseconds before a pause %llu, first stretch after a pause "
                     "joined to it in the PZX %llu, in the TZX %llu\n",
                     what, static_cast<unsigned long long>(c.tails), static_cast<unsigned long long>(c.milliseconds),
                     static_cast<unsigned long long>(c.joinedpzx), static_cast<unsigned long long>(c.joinedtzx));
    }
    void print() const
    {
        std::fprintf(stderr, "tape signals: %llu TZX and %llu PZX tapes checked, %llu longer ones passed over\n",
                     static_cast<unsigned long long>(tapes[0]), static_cast<unsigned long long>(tapes[1]),
                     static_cast<unsigned long long>(longer));
        print("TZX saved as PZX", used[0]);
        print("that PZX saved as TZX", back);
        print("PZX saved as TZX", used[1]);
    }
};

Ttally& tally()
{
    static Ttally t;
    static const bool printed = [] {
        std::atexit([] { tally().print(); });
        return true;
    }();
    (void)printed;
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietmessages();
    if (size == 0)
        return 0;
    const bool pzx = (data[0] & 1) != 0;
    signalcheck::Tchoices choices(data + 1, size - 1);
    const std::string tape = pzx ? signalcheck::randompzx(choices) : signalcheck::randomtzx(choices);
    const signalcheck::Tcheck check =
        pzx ? signalcheck::checkpzx(tape, maxpieces) : signalcheck::checktzx(tape, maxpieces);
    if (!check.failure.empty()) {
        std::fprintf(stderr, "%s\n", check.failure.c_str());
        std::abort();  // the saved tape plays another signal
    }
    Ttally& t = tally();
    if (!check.checked)
        ++t.longer;
    if (check.checked) {
        ++t.tapes[pzx];
        t.used[pzx] += check.used;
        t.back += check.back;
        if ((t.tapes[0] + t.tapes[1]) % 25000 == 0)
            t.print();
    }
    return 0;
}
