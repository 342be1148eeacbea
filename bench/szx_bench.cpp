// Reading SZX snapshots as a batch does: 1,000 files, three in four of them
// 128K machines with eight zlib pages and the usual sound, keyboard and
// joystick chunks, the rest 48K; page contents shaped like a game's (screen,
// code, tables, empty stretches), so the pages deflate as real ones do. Each
// file is read into a document of its own. Reports the time per batch and,
// as counters, the bytes read, the process's peak memory (inputs included)
// and what one 128K document holds once read.
#include "common/memorystream.h"
#include "formats/snapshots/szxfile.h"
#include "model/spectrumfile.h"
#include "../tests/formats/snapshots/snapshotfixtures.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <random>
#include <vector>

using namespace snapshotfixtures;

namespace {

// A 16K page: stretches of zeros, repeated table rows, and code-like bytes.
std::string gamepage(std::mt19937& random)
{
    std::string page;
    page.reserve(16384);
    while (page.size() < 16384) {
        const size_t length = std::min<size_t>(16384 - page.size(), 64 + random() % 1024);
        switch (random() % 4) {
        case 0:
            page.append(length, '\0');
            break;
        case 1: {
            std::string row;
            for (int i = 0; i < 8; ++i)
                row += char(random());
            for (size_t i = 0; i < length; ++i)
                page += row[i % row.size()];
            break;
        }
        default:
            for (size_t i = 0; i < length; ++i)
                page += char(random() % 3 == 0 ? 0xC9 : random());
            break;
        }
    }
    page.resize(16384);
    return page;
}

std::vector<std::string> makesnapshots(int count)
{
    std::mt19937 random(2024);
    std::vector<std::string> files;
    for (int n = 0; n < count; ++n) {
        Tsnapshotregisters r = knownregisters();
        r.pc = int32_t(random() & 0xFFFF);
        r.sp = int32_t(0x8000 + (random() & 0x7FFE));
        const bool is128k = n % 4 != 0;
        std::string file = szxheader(is128k ? 2 : 1, 1, 4) + szxcreator("Benchmark", 1, 0) + szxregisters(r) +
                           szxspecregs(int(random() & 7), is128k ? int(0x10 | (random() & 7)) : 0, 0, 0) +
                           szxchunk("JOY", le32(0) + bytes({0, 8})) + szxchunk("KEYB", le32(0) + char(8));
        if (is128k)
            file += szxchunk("AY", std::string(18, '\x0F'));
        for (int bank = 0; bank < 8; ++bank)
            if (is128k || bank == 0 || bank == 2 || bank == 5)
                file += szxrampage(bank, gamepage(random), true);
        files.push_back(std::move(file));
    }
    return files;
}

int64_t peakmemorykb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

static void BM_ReadSzxSnapshots(benchmark::State& state)
{
    const std::vector<std::string> files = makesnapshots(int(state.range(0)));
    int64_t bytes = 0;
    for (const std::string& file : files)
        bytes += int64_t(file.size());
    for (auto _ : state) {
        for (const std::string& bytesoffile : files) {
            TSpectrumFile file;
            TMemoryStream stream(bytesoffile);
            if (!readszxfile(file, stream, "", nullptr, int64_t(bytesoffile.size())))
                state.SkipWithError("a snapshot did not read");
            benchmark::DoNotOptimize(file.getblockcount());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["file_MB"] = double(bytes) / (1 << 20);
    state.counters["peak_RSS_MB"] = double(peakmemorykb()) / 1024;
    // What one 128K snapshot holds once read: its record texts and data.
    TSpectrumFile last;
    TMemoryStream stream(files.back());
    readszxfile(last, stream, "", nullptr, int64_t(files.back().size()));
    int64_t held = 0;
    for (int i = 0; i < last.getblockcount(); ++i) {
        const std::string* data = last.getblockdata(i);
        held += int64_t(last.getblockrecord(i).size()) + (data ? int64_t(data->size()) : 0);
    }
    state.counters["document_KB"] = double(held) / 1024;
}
BENCHMARK(BM_ReadSzxSnapshots)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
