// How fast the label table takes and finds the labels of a large source:
// 200,000 labels added with the look-up an assembler makes before each
// addition, then every one found again by name and by value.
#include "assembler/labellist.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> makenames(int count)
{
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back("label_" + std::to_string(i * 7919 % count) + "_x");
    return names;
}

void BM_LabelsAddAndLookUp(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string> names = makenames(count);
    for (auto _ : state) {
        TLabelList list;
        for (int i = 0; i < count; ++i)
            if (list.indexofname(names[static_cast<size_t>(i)]) < 0)
                list.addlabel(lk_none, names[static_cast<size_t>(i)], i, false, false, "main.asm");
        int64_t sum = 0;
        for (int i = 0; i < count; ++i) {
            sum += list.indexofname(names[static_cast<size_t>(i)]);
            sum += list.indexofvalue(i);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_LabelsAddAndLookUp)->Arg(200000)->Unit(benchmark::kMillisecond);

// A later pass: every label gets a new value through its name.
void BM_LabelsSetValues(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string> names = makenames(count);
    TLabelList list;
    for (int i = 0; i < count; ++i)
        list.addlabel(lk_none, names[static_cast<size_t>(i)], 0, false, false, "main.asm");
    int32_t shift = 0;
    for (auto _ : state) {
        ++shift;
        for (int i = 0; i < count; ++i)
            list.setlabelvalue(names[static_cast<size_t>(i)], i + shift, true, "main.asm");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_LabelsSetValues)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
