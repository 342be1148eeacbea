// Reading big tape files the way the file window opens them: a TZX of
// standard-speed blocks (a tape of many programs and code blocks) and an
// hour-long CSW recording of the same kind of signal, each read through the
// load dispatch into a document, then the TZX written back. Prints the time
// of each step and the peak memory of the process.
//
//   bench_tapefile --generate-tzx MEGABYTES FILE [BLOCKBYTES]
//                                  write the benchmark's TZX (blocks of 1-48 KB,
//                                  or all of BLOCKBYTES)
//   bench_tapefile --generate-csw MINUTES FILE [KIND [ZEROS]]
//                                  write the benchmark's CSW: KIND zrle (2.00
//                                  Z-RLE, the default), rle (2.00 RLE) or 1.01;
//                                  ZEROS the percentage of data bytes that are
//                                  0, in runs of 64 (default 0: more pack smaller)
//   bench_tapefile --recode-csw IN OUT KIND        write the pulses of the CSW IN
//                                  to OUT as KIND
//   bench_tapefile --composer FILE                 read the CSW FILE as the composer's
//                                  READ row does: the file at once and under a
//                                  display (a piece at a time), the pulses
//                                  unpacked at once and under a display
//   bench_tapefile --selfcalls [CALLS...]          read TZX files of one call
//                                  sequence of CALLS calls of its own block (and,
//                                  beside each, of the block after it), as the
//                                  file window reads them (default 4096 16000
//                                  16384 65535: growth 1x, 4x, 16x)
//   bench_tapefile --pzxloops [ROUNDS]             save tapes of long loops, calls
//                                  and jumps as PZX: the time (the fastest of
//                                  ROUNDS, default 3) with each record's text
//                                  parsed once and at every use, the size, or
//                                  the refusal
//   bench_tapefile FILE                            read FILE (and write a TZX back)
#include "common/memorystream.h"
#include "common/progress.h"
#include "formats/tape/cswfile.h"
#include "formats/tape/pzxfile.h"
#include "formats/tape/tzxfile.h"
#include "model/spectrumfile.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Tclock = std::chrono::steady_clock;

double seconds(Tclock::time_point start)
{
    return std::chrono::duration<double>(Tclock::now() - start).count();
}

double peakmebibytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A pseudo-random byte stream, so that blocks do not pack away.
struct Tnoise {
    uint32_t state = 12345;
    char next()
    {
        state = state * 1103515245u + 12345u;
        return char(state >> 16);
    }
};

std::string header(uint8_t type, int n, unsigned length, unsigned p1)
{
    std::string name = "block" + std::to_string(n);
    name.resize(10, ' ');
    return char(type) + name + le16(length) + le16(p1) + le16(0);
}

// Pairs of a header and a data block of 1..48 KB (or of the given size) up
// to the size asked for.
bool generatetzx(int64_t megabytes, const char* path, unsigned blockbytes)
{
    TSpectrumFile file;
    Tnoise noise;
    int64_t total = 0;
    file.beginupdate();
    for (int n = 0; total < megabytes * 1024 * 1024; ++n) {
        const unsigned length =
            blockbytes ? blockbytes : 1024 + unsigned(noise.next() & 0x7F) * 376;
        std::string data(length, '\0');
        for (char& c : data)
            c = noise.next();
        file.addblockparams(tapebyteheader, {"block" + std::to_string(n), int64_t(32768), int64_t(length)},
                            header(3, n, length, 32768), 17, 1000, false);
        file.addblock(standardblock, std::move(data), int32_t(length), 1000, false);
        total += 17 + length + 12;
    }
    file.endupdate();
    TMemoryStream stream;
    bool skipped, pzxpause;
    return writetzxfile(file, stream, skipped, nullptr, pzxpause) == tzx_ok &&
           stream.savetofile(path);
}

// A CSW file of the kind asked for ("zrle", "rle" or "1.01") holding RLE
// pulse data at the given rate; false for an unknown kind.
bool writecsw(const std::string& kind, uint32_t rate, std::string_view rle, const char* path)
{
    int compression;
    int64_t pulses;
    std::string packed;
    if (packcswdata(rle, compression, pulses, packed) != csw_ok)
        return false;
    const std::string signature("Compressed Square Wave\x1A");
    std::string csw;
    if (kind == "1.01") {
        if (rate > 0xFFFF)
            return false;
        csw = signature + char(1) + char(1) + le16(rate) + char(cswrle) + char(0) + std::string(3, '\0');
        csw += rle;
    } else if (kind == "rle" || kind == "zrle") {
        std::string app = "bench_tapefile";
        app.resize(16, '\0');
        const bool zipped = kind == "zrle" && compression == cswzrle;
        csw = signature + char(2) + char(0) + le32(rate) + le32(uint32_t(pulses)) +
              char(zipped ? cswzrle : cswrle) + char(0) + char(0) + app;
        csw += zipped ? std::string_view(packed) : rle;
    } else {
        std::fprintf(stderr, "unknown CSW kind %s (zrle, rle or 1.01)\n", kind.c_str());
        return false;
    }
    std::printf("%s: CSW %s, %lld pulses, %zu bytes of RLE, %zu bytes\n", path, kind.c_str(),
                (long long)pulses, rle.size(), csw.size());
    return writewholefile(path, csw);
}

// The pulses of standard-speed blocks at 44.1 kHz: pilot, sync, data bits,
// a pause, over and over for the minutes asked for; the given percentage of
// the data bytes are 0, in runs of 64, the others random.
bool generatecsw(int64_t minutes, const char* path, const std::string& kind, int zeros)
{
    const double rate = 44100, clock = 3500000;
    std::string rle;
    int64_t pulses = 0, total = 0;
    double carry = 0;  // the part of a sample not yet given to a pulse
    auto pulse = [&](double tstates) {
        const double exact = tstates * rate / clock + carry;
        const int64_t samples = std::max<int64_t>(1, int64_t(exact));
        carry = exact - double(samples);
        if (samples < 256) {
            rle += char(samples);
        } else {
            rle += '\0';
            rle += le32(uint32_t(samples));
        }
        ++pulses;
        total += samples;
    };
    Tnoise noise;
    const int64_t totalsamples = minutes * 60 * int64_t(rate);
    while (total < totalsamples) {
        const int bytes = 2048 + (noise.next() & 0x7F) * 64;
        for (int i = 0; i < 3223; ++i)
            pulse(2168);
        pulse(667);
        pulse(735);
        for (int i = 0; i < bytes; ++i) {
            const uint8_t b = (i / 64) % 100 < zeros ? 0 : uint8_t(noise.next());
            for (int bit = 7; bit >= 0; --bit) {
                const double length = (b >> bit) & 1 ? 1710 : 855;
                pulse(length);
                pulse(length);
            }
        }
        pulse(clock);  // a second of silence
    }
    return writecsw(kind, uint32_t(rate), rle, path);
}

bool recodecsw(const char* in, const char* out, const std::string& kind)
{
    TMemoryStream stream;
    if (!stream.loadfromfile(in)) {
        std::fprintf(stderr, "cannot read %s\n", in);
        return false;
    }
    int64_t rate = 0;
    std::string rle;
    const int64_t size = int64_t(stream.size());
    if (readcswfile(nullptr, stream, "", false, rate, &rle, size) != csw_ok || rate <= 0 ||
        rate > UINT32_MAX) {
        std::fprintf(stderr, "%s: not a CSW file that reads\n", in);
        return false;
    }
    return writecsw(kind, uint32_t(rate), rle, out);
}

// A display that never stops the run; counts how often it was set, and the
// longest time between two sets (from the start on): the longest a window
// would wait for its bar or its stop (and after the last set, to the end).
struct Tcountingdisplay final : TProgress {
    void start(const std::string&, int64_t, bool) override { last = Tclock::now(); }
    void set(int64_t) override
    {
        ++sets;
        longest = std::max(longest, seconds(last));
        last = Tclock::now();
    }
    void stop() override {}
    bool userbreak() const override { return false; }
    int sets = 0;
    double longest = 0;
    Tclock::time_point last = Tclock::now();
};

// The composer's read of a CSW recording, each step at once and under a
// display: the file's bytes, then its pulses unpacked.
int composerread(const char* path)
{
    for (const bool shown : {false, true}) {
        Tcountingdisplay display;
        TProgress* progress = shown ? &display : nullptr;
        auto start = Tclock::now();
        std::string bytes;
        if (readwholefile(path, bytes, progress, TSpectrumFile::maxloadfilesize) != frr_ok) {
            std::fprintf(stderr, "cannot read %s\n", path);
            return 1;
        }
        const double reading = seconds(start);
        start = Tclock::now();
        TMemoryStream stream(std::move(bytes));
        int64_t rate = 0;
        std::string pulses;
        const Tcswresult code =
            readcswfile(nullptr, stream, "", false, rate, &pulses, int64_t(stream.size()), false, progress);
        const double tail = seconds(display.last);
        std::printf("%s: file read in %.3f s, %zu pulse bytes unpacked in %.3f s (code %d), %d sets of the "
                    "display, at most %.3f s apart and %.3f s after the last, peak memory %.1f MiB\n",
                    shown ? "under a display" : "at once", reading, pulses.size(), seconds(start), int(code),
                    display.sets, display.longest, shown ? tail : 0.0, peakmebibytes());
    }
    return 0;
}

// ---------------------------------------------------------------- targets

const std::string tzxhead = std::string("ZXTape!\x1A\x01\x14", 10);

// A standard-speed block of the given data bytes (flag 255, its parity), with
// a pause.
std::string tzxdata(const std::string& bytes, unsigned pause)
{
    std::string body = "\xFF" + bytes;
    char parity = 0;
    for (char c : body)
        parity ^= c;
    body += parity;
    return "\x10" + le16(pause) + le16(unsigned(body.size())) + body;
}

std::string tzxtone(unsigned length, unsigned pulses)
{
    return "\x12" + le16(length) + le16(pulses);
}

double readtape(const std::string& tape, int& records, int& type)
{
    TMemoryStream stream(tape);
    TSpectrumFile file;
    const auto start = Tclock::now();
    type = file.loadfromstream(stream, "t.tzx", int32_t(stream.size()), 0, nullptr, false, true, false, nullptr);
    const double taken = seconds(start);
    records = file.getblockcount();
    return taken;
}

int selfcalls(std::vector<unsigned> counts)
{
    if (counts.empty())
        counts = {4096, 16000, 16384, 65535};
    const std::string data = tzxdata("\x01\x02\x03", 1000);
    double first[2] = {0, 0};
    for (unsigned calls : counts) {
        if (calls < 1 || calls > 0xFFFF) {
            std::fprintf(stderr, "a call sequence holds 1 to 65535 calls\n");
            return 2;
        }
        // Calls of their own block (distance 0), and of the data block after
        // it (distance 1).
        for (const int distance : {0, 1}) {
            std::string tape = tzxhead + "\x26" + le16(calls);
            for (unsigned k = 0; k < calls; ++k)
                tape += le16(unsigned(distance));
            tape += data + "\x27";
            int records = 0, type = 0;
            const double taken = readtape(tape, records, type);
            if (first[distance] == 0)
                first[distance] = taken;
            std::printf("%5u calls of %-14s %7zu bytes, type %d, %6d records, read in %.3f s (%.1fx the first)\n",
                        calls, distance == 0 ? "their block," : "the next block,", tape.size(), type, records,
                        taken, taken / first[distance]);
        }
    }
    std::printf("peak memory %.1f MiB\n", peakmebibytes());
    return 0;
}

struct Tloopshape {
    std::string what;
    std::string tape;
};

std::string loopof(unsigned repetitions, const std::string& body)
{
    return "\x24" + le16(repetitions) + body + "\x25";
}

std::vector<Tloopshape> loopshapes()
{
    std::vector<Tloopshape> shapes;
    // Tones of their own lengths (each a run of the PULS chunk), 1, 4 and
    // 16 of them: the growth of the replayed part.
    for (const unsigned tones : {1u, 4u, 15u, 16u}) {
        std::string body;
        for (unsigned k = 0; k < tones; ++k)
            body += tzxtone(1000 + 10 * k, 100);
        shapes.push_back({"65535 x " + std::to_string(tones) + " tones", tzxhead + loopof(0xFFFF, body)});
    }
    std::string same;
    for (unsigned k = 0; k < 16; ++k)
        same += tzxtone(1000, 101);
    shapes.push_back({"65535 x 16 equal tones", tzxhead + loopof(0xFFFF, same)});
    // A real-shaped loop: 16 small data blocks with pilots and pauses.
    for (const unsigned bytes : {1u, 8u}) {
        std::string blocks;
        for (unsigned k = 0; k < 16; ++k)
            blocks += tzxdata(std::string(bytes, char(k * 17 + 1)), 1);
        shapes.push_back({"65535 x 16 data blocks of " + std::to_string(bytes) + " bytes",
                          tzxhead + loopof(0xFFFF, blocks)});
    }
    // Refused: more than 64 MiB; a call sequence calling its own block;
    // loops in loops of equal tones (a few runs of the file, played for
    // ever).
    std::string big;
    for (unsigned k = 0; k < 16; ++k)
        big += tzxdata(std::string(64, char(k)), 1);
    shapes.push_back({"65535 x 16 data blocks of 64 bytes", tzxhead + loopof(0xFFFF, big)});
    std::string self = tzxdata("\x01", 1000) + "\x26" + le16(1000);
    for (unsigned k = 0; k < 1000; ++k)
        self += le16(0);
    shapes.push_back({"1000 calls of their own block", tzxhead + self + "\x27" + tzxdata("\x02", 1000)});
    shapes.push_back({"65535 x 65535 x a tone", tzxhead + loopof(0xFFFF, loopof(0xFFFF, tzxtone(1000, 1)))});
    return shapes;
}

int pzxloops(int rounds)
{
    for (const Tloopshape& shape : loopshapes()) {
        TMemoryStream in(shape.tape);
        TSpectrumFile file;
        if (readtzxfile(file, in, "", nullptr, nullptr, false, false, int64_t(shape.tape.size())) != tzx_ok) {
            std::fprintf(stderr, "%s: does not read\n", shape.what.c_str());
            return 1;
        }
        double fastest[2] = {1e30, 1e30};
        size_t size = 0;
        int code = 0;
        for (int round = 0; round < rounds; ++round)
            for (const bool once : {true, false}) {
                TMemoryStream out;
                bool skipped = false;
                const auto start = Tclock::now();
                code = writepzxfile(file, out, skipped, false, nullptr, nullptr, nullptr, once);
                fastest[once ? 0 : 1] = std::min(fastest[once ? 0 : 1], seconds(start));
                size = out.size();
            }
        std::printf("%-38s %-12s %10zu bytes, saved in %.3f s (each text parsed at every use: %.3f s)\n",
                    shape.what.c_str(), code == pzx_ok ? "PZX" : ("refused " + std::to_string(code)).c_str(), size,
                    fastest[0], fastest[1]);
        if (code != pzx_ok)
            std::printf("    %s\n", std::string(pzxresultmessages[code]).c_str());
    }
    std::printf("peak memory %.1f MiB\n", peakmebibytes());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--selfcalls") {
        std::vector<unsigned> counts;
        for (int k = 2; k < argc; ++k)
            counts.push_back(unsigned(std::atoi(argv[k])));
        return selfcalls(counts);
    }
    if ((argc == 2 || argc == 3) && std::string(argv[1]) == "--pzxloops")
        return pzxloops(argc == 3 ? std::max(1, std::atoi(argv[2])) : 3);
    if (argc == 3 && std::string(argv[1]) == "--composer")
        return composerread(argv[2]);
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--generate-tzx")
        return generatetzx(std::atoll(argv[2]), argv[3], argc == 5 ? unsigned(std::atoi(argv[4])) : 0)
                   ? 0
                   : 1;
    if (argc >= 4 && argc <= 6 && std::string(argv[1]) == "--generate-csw") {
        const int zeros = argc == 6 ? std::atoi(argv[5]) : 0;
        if (zeros < 0 || zeros > 100) {
            std::fprintf(stderr, "ZEROS is 0 to 100\n");
            return 2;
        }
        return generatecsw(std::atoll(argv[2]), argv[3], argc >= 5 ? argv[4] : "zrle", zeros) ? 0 : 1;
    }
    if (argc == 5 && std::string(argv[1]) == "--recode-csw")
        return recodecsw(argv[2], argv[3], argv[4]) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_tapefile --generate-tzx MB FILE [BLOCKBYTES]\n"
                             "       bench_tapefile --generate-csw MINUTES FILE [KIND [ZEROS]]\n"
                             "       bench_tapefile --recode-csw IN OUT KIND\n"
                             "       bench_tapefile --composer FILE\n"
                             "       bench_tapefile --selfcalls [CALLS...]\n"
                             "       bench_tapefile --pzxloops [ROUNDS]\n"
                             "       bench_tapefile FILE\n");
        return 2;
    }
    TMemoryStream stream;
    if (!stream.loadfromfile(argv[1])) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    TSpectrumFile file;
    auto start = Tclock::now();
    const int type = file.loadfromstream(stream, argv[1], int32_t(stream.size()), 0, nullptr, false,
                                         true, false, nullptr);
    const double reading = seconds(start);
    std::printf("%s: %zu bytes, type %d, %d records, read in %.3f s, peak memory %.1f MiB\n",
                argv[1], stream.size(), type, file.getblockcount(), reading, peakmebibytes());
    if (type == 0)
        return 1;
    start = Tclock::now();
    TMemoryStream out;
    bool skipped, pzxpause;
    const int code = writetzxfile(file, out, skipped, nullptr, pzxpause);
    std::printf("written as TZX: %zu bytes, code %d, in %.3f s, peak memory %.1f MiB\n", out.size(),
                code, seconds(start), peakmebibytes());
    return code == tzx_ok ? 0 : 1;
}
