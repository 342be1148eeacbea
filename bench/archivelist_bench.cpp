// How long listing an archive of many small members takes (a cpio archive
// made here with libarchive's writer, each member with its own time: its
// times are counts of seconds, so that libarchive makes no time-zone look-up
// of its own, as it does for a ZIP's local times), read from memory with the
// entry limit raised above the member count; and of as many entries that
// are all left out (names that lead out of their folder), whose notes keep
// the first few names and a count.
#include "platform/archives.h"

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

static std::string manymembercpio(int count, const std::string& prefix = "")
{
    std::vector<char> buffer(size_t(count) * 160 + 65536);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_cpio_newc(a);
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (int i = 0; i < count; ++i) {
        archive_entry* entry = archive_entry_new();
        const std::string name = prefix + "m" + std::to_string(i) + ".tap";
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_mtime(entry, time_t(1700000000) + time_t(i) * 3600, 0);
        archive_entry_set_size(entry, 1);
        archive_write_header(a, entry);
        archive_write_data(a, "x", 1);
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

// The members' names begin with prefix: "" lists them all, "../" leaves
// them all out.
static void BM_ListMany(benchmark::State& state, const std::string& prefix)
{
    const int count = int(state.range(0));
    const std::string cpio = manymembercpio(count, prefix);
    Tcompressedfile archive;
    Tarchivelimits limits;
    limits.entries = count + 1;
    archive.setlimits(limits);
    for (auto _ : state) {
        archive.readdirectorybytes(cpio, "many.cpio", true, "", false);
        benchmark::DoNotOptimize(archive.count());
        benchmark::DoNotOptimize(archive.lasterror().size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK_CAPTURE(BM_ListMany, Members, std::string())->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ListMany, LeftOutEntries, std::string("../"))
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A collection of tapes as people keep them: a tar of count tape files of
// 48 KiB (bytes of a program's shape, not all alike), as it stands and
// gzipped; the listing reads every member, and a gzipped one reads the
// gzip stream once more to check each member's CRC-32 and length.
static std::string tapecollection(int count, bool gzipped)
{
    std::string tape(49152, '\0');
    uint32_t seed = 1;
    for (size_t i = 0; i < tape.size(); ++i)
        tape[i] = char(i % 7 == 0 ? (seed = seed * 1103515245u + 12345u) >> 24 : i & 0x3F);
    std::vector<char> buffer(size_t(count) * (tape.size() + 1024) + 65536);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    if (gzipped)
        archive_write_add_filter_gzip(a);
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (int i = 0; i < count; ++i) {
        archive_entry* entry = archive_entry_new();
        const std::string name = "games/g" + std::to_string(i) + ".tap";
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, la_int64_t(tape.size()));
        archive_write_header(a, entry);
        tape[0] = char(i);
        archive_write_data(a, tape.data(), tape.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

static void BM_ListTapeCollection(benchmark::State& state, bool gzipped)
{
    const int count = int(state.range(0));
    const std::string bytes = tapecollection(count, gzipped);
    Tcompressedfile archive;
    for (auto _ : state) {
        archive.readdirectorybytes(bytes, gzipped ? "games.tar.gz" : "games.tar", true, "", false);
        benchmark::DoNotOptimize(archive.count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count * 49152);
}
BENCHMARK_CAPTURE(BM_ListTapeCollection, Tar, false)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListTapeCollection, TarGz, true)->Arg(400)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
