// The floods of small records a damaged or hostile file can hold
// (tests/support/floodfiles.h), opened at 1x, 2x and 4x their size: how long
// the open takes and how much memory it needs at its peak, against the goal
// of 4 times the file's size plus 64 MB. Each run is a process of its own
// (this program started again), so that its peak is its own.
//
//   bench_floods               every flood at every scale, one line each
//   bench_floods FLOOD SCALE   one run, as the table runs it
//
// The floods, at 1x:
//   vrm         a meta file of 250,000 records, opened in the file window
//   vrm-reader  the same read through the load dispatch with no record
//               limit, so that every scale reads whole
//   vrm-meta    a meta file of one meta block that holds 250,000 records,
//               opened in the file window: read as one record, its records
//               refused at the limit when they are exploded
//   calls       a TZX file of one call sequence of 65,535 calls and a data
//               block, opened in the file window (read, exploded, the
//               first block the host edits found and made current)
//   calls-reader  the same through the load dispatch with no record limit,
//               then what the file window asks of every record
//   szx         an SZX snapshot of 60 MB of empty unknown chunks, opened in
//               the file window
//   warajevo    a Warajevo tape of 60 MB of one-byte blocks, opened in the
//               file window
//   pzx         a PZX file of 60 MB of pause chunks, opened in the file
//               window
// and the floods of packed records, small in the file and big unpacked,
// opened in the file window (what they unpack is bounded by the load's
// budget, not by the record limit):
//   szx-ramp    an SZX snapshot of 2 MB of compressed RAM pages of zeros
//               (16 KiB each unpacked, the eight pages over and over)
//   szx-dock    an SZX snapshot of 2 MB of compressed 1 MiB DOCK banks
//   warajevo-packed  a Warajevo tape of 2 MB of packed 64 KiB data blocks
//   tzx-csw     a TZX file of 2 MB of CSW recordings of 1 MiB of Z-RLE pulses
// and the floods of BASIC text, whose lines make no record each but were
// all held before the first line was looked at:
//   bas-lines   80 MB of statement lines going on with one program line
//   bas-rem     60 MB of "1 REM" lines
//   bas-labels  60 MB of label definitions, each of another name
// The file window keeps the program's record limit (250,000): the floods
// beyond it are refused, and what they cost is the cost of the refusal.
// Standard output: flood, scale, file size, records kept, what the open
// did, time on the clock and of the processor, peak resident memory, the goal.
#include "blockwindows/filewindow/filelistform.h"
#include "common/memorystream.h"
#include "common/messages.h"
#include "model/spectrumfile.h"
#include "support/floodfiles.h"

#include "filewindowhost.h"

#include <QApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Tclock = std::chrono::steady_clock;

constexpr const char* floods[] = {"vrm",       "vrm-reader", "vrm-meta", "calls",           "calls-reader",
                                  "szx",       "warajevo",   "pzx",      "szx-ramp",        "szx-dock",
                                  "warajevo-packed", "tzx-csw", "bas-lines", "bas-rem", "bas-labels"};
constexpr int scales[] = {1, 2, 4};

struct Tflood {
    std::string name;  // the file name the dispatch types it by
    std::string bytes;
};

Tflood makeflood(const std::string& flood, int scale)
{
    const uint32_t n = uint32_t(scale);
    if (flood == "vrm-meta")
        return {"flood.vrm", floodfiles::metablockflood(250000 * n)};
    if (flood.starts_with("vrm"))
        return {"flood.vrm", floodfiles::metaflood(250000 * n, true)};
    if (flood.starts_with("calls"))
        return {"flood.tzx", floodfiles::callflood(65535 * n)};
    if (flood == "szx")
        return {"flood.szx", floodfiles::szxflood(60 * 1024 * 1024 / 8 * n)};
    if (flood == "warajevo")
        return {"flood.tap", floodfiles::warajevoflood(60 * 1024 * 1024 / 12 * n)};
    if (flood == "pzx")
        return {"flood.pzx", floodfiles::pzxpauseflood(60 * 1024 * 1024 / 12 * n)};
    // The packed floods: about 2 MB at 1x.
    if (flood == "szx-ramp")
        return {"flood.szx", floodfiles::szxrampflood(2 * 1024 * 1024 / 48 * n)};
    if (flood == "szx-dock")
        return {"flood.szx", floodfiles::szxdockflood(2 * 1024 * 1024 / 1050 * n)};
    if (flood == "warajevo-packed")
        return {"flood.tap", floodfiles::warajevopackedflood(2 * 1024 * 1024 / 690 * n)};
    if (flood == "tzx-csw")
        return {"flood.tzx", floodfiles::tzxcswflood(2 * 1024 * 1024 / 1050 * n)};
    if (flood == "bas-lines")
        return {"flood.bas", floodfiles::baslinesflood(size_t(80) * 1024 * 1024 * n)};
    if (flood == "bas-rem")
        return {"flood.bas", floodfiles::basremflood(size_t(60) * 1024 * 1024 * n)};
    if (flood == "bas-labels")
        return {"flood.bas", floodfiles::baslabelsflood(size_t(60) * 1024 * 1024 * n)};
    return {};
}

// The processor time of this process so far: on a busy machine it says
// more than the time on the clock.
double cpuseconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Keeps the first words of the message a refused open shows.
class TRecordingSink final : public TMessageSink {
public:
    void showmessage(const std::string& text, Tmessagekind, const std::string&) override
    {
        shown = text.substr(0, text.find(':'));
    }
    Tquestionanswer askquestion(const std::string&, Tquestionbuttons, Tquestionanswer defaultanswer,
                                const std::string&) override
    {
        return defaultanswer;
    }
    std::string shown;
};

int runone(int argc, char** argv, const std::string& flood, int scale)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TRecordingSink messages;
    installmessagesink(&messages);
    Tflood file = makeflood(flood, scale);
    if (file.bytes.empty())
        return 2;
    const int64_t size = int64_t(file.bytes.size());
    TMemoryStream stream(std::move(file.bytes));
    int records = 0;
    std::string result;
    Tfilelistform form;
    TSpectrumFile document;
    const auto start = Tclock::now();
    const double cpustart = cpuseconds();
    if (flood.ends_with("-reader")) {
        document.setloadrecordlimit(INT_MAX);
        const int type = document.loadfromstream(stream, file.name, int32_t(size), 0, nullptr, false, true, false,
                                                 nullptr);
        result = type ? "read" : "not read";
        if (flood == "calls-reader") {
            document.explodeall(true);
            // What finding the block to edit asks of every record.
            int64_t addresses = 0;
            for (int i = 0; i < document.getblockcount(); ++i)
                addresses += document.getblocktype(i) + document.getblockaddress(i, true);
            result += addresses == INT64_MIN ? "" : ", analysed";
        }
        records = document.getblockcount();
    } else {
        wirebenchhost(form);
        const bool opened = form.loadfromstream(stream, file.name, size, false, false);
        records = form.spectrumfile().getblockcount();
        result = opened ? "opened" : messages.shown.empty() ? "no block to edit" : "refused: " + messages.shown;
    }
    const double seconds = std::chrono::duration<double>(Tclock::now() - start).count();
    const double cpu = cpuseconds() - cpustart;
    std::printf("%-15s %dx %6.1f MB %8d records %-37s %6.3f s (cpu %6.3f s)", flood.c_str(), scale,
                double(size) / 1048576.0, records, result.c_str(), seconds, cpu);
    std::fflush(stdout);
    installmessagesink(nullptr);
    return 0;
}

// Runs one flood in a new process of this program; its peak memory from wait4.
bool runchild(const std::string& flood, int scale, int64_t& peakkb)
{
    const std::string scaletext = std::to_string(scale);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        execl("/proc/self/exe", "bench_floods", flood.c_str(), scaletext.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    peakkb = usage.ru_maxrss;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3)
        return runone(argc, argv, argv[1], std::atoi(argv[2]));
    if (argc != 1) {
        std::fprintf(stderr, "usage: bench_floods [FLOOD SCALE]\n");
        return 2;
    }
    for (const char* flood : floods)
        for (int scale : scales) {
            const int64_t size = int64_t(makeflood(flood, scale).bytes.size());
            int64_t peakkb = 0;
            if (!runchild(flood, scale, peakkb)) {
                std::printf("%-15s %dx failed\n", flood, scale);
                continue;
            }
            const double goal = 4.0 * double(size) / 1048576.0 + 64.0;
            std::printf("  peak %7.1f MB  goal %7.1f MB%s\n", double(peakkb) / 1024.0, goal,
                        double(peakkb) / 1024.0 <= goal ? "" : "  OVER");
            std::fflush(stdout);
        }
    return 0;
}
