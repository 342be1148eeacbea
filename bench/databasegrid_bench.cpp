// The table grid at the sizes its hosts give it: a pulse sequence of 10,000
// entries added one by one (each add first looks for an empty record to
// fill), the same loaded by count and cells, a lookup list of 200 entries
// filled for the drop-down, and the format table of the execution options.
#include "controls/databasegrid.h"
#include "platform/saferegistry.h"
#include "shell/executionoptions.h"

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_AddRecords(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TDatabaseGrid grid;
        grid.setdatabasecolumns("Entry|Duration|Repeats");
        grid.setprimarykeycolumn("Entry");
        for (int i = 0; i < count; ++i)
            grid.addrecord(std::to_string(i + 1) + "|855|1");
        benchmark::DoNotOptimize(grid.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddRecords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadByCount(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TDatabaseGrid grid;
        grid.setdatabasecolumns("Entry|Duration|Repeats");
        grid.setrecordcount(count);
        for (int i = 0; i < count; ++i) {
            grid.setcell(0, i + 1, std::to_string(i + 1));
            grid.setcell(1, i + 1, "855");
            grid.setcell(2, i + 1, "1");
        }
        benchmark::DoNotOptimize(grid.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LoadByCount)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FillLookupList(benchmark::State& state)
{
    TDatabaseGrid lookup;
    lookup.setdatabasecolumns("ID|Value");
    lookup.setprimarykeycolumn("ID");
    for (int i = 0; i < 200; ++i)
        lookup.addrecord(std::to_string(i) + "|value " + std::to_string(i));
    TDatabaseGrid grid;
    grid.setdatabasecolumns("Parameter|Value");
    grid.setlookupcolumns("Value");
    auto* combobox = new QComboBox;
    grid.setlookupcombobox(combobox);
    grid.OnLookUpColumnChange = [&](TDatabaseGrid&, const std::string&, int, int, TDatabaseGrid*& g, std::string& c) {
        g = &lookup;
        c = "Value";
    };
    for (auto _ : state) {
        grid.filllookupitems(1, 1);
        benchmark::DoNotOptimize(combobox->count());
    }
}
BENCHMARK(BM_FillLookupList)->Unit(benchmark::kMillisecond);

void BM_ExecutionOptionsForm(benchmark::State& state)
{
    for (auto _ : state) {
        TExecutionOptionsForm form;
        benchmark::DoNotOptimize(form.formatstable()->RecordCount());
    }
}
BENCHMARK(BM_ExecutionOptionsForm)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The form saves its table when it goes: into a folder of its own.
    QTemporaryDir settings;
    TSafeRegistry::setstorefolders(settings.path().toStdString(), settings.path().toStdString() + "/system");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
