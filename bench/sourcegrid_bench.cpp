// The source grid with 100,000 rows: what one idle run, one screen of cells,
// one assembly's write-back and one paint of the view cost.
#include "shell/sourcegridmodel.h"
#include "shell/sourcegridview.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "qtbenchmain.h"

namespace {

constexpr int rowcount = 100000;

void fill(TSourceGridModel& model)
{
    Tdecodelist list;
    for (int i = 0; i < rowcount; ++i)
        list.addentry(i, std::string("\x3E\x01", 2), 2, 7, 7, i % 10 == 0 ? "comment" : "", "ld a,1",
                      i % 100 == 0 ? "label" + std::to_string(i) : "");
    model.loadlines(list);
}

void BM_LoadRows(benchmark::State& state)
{
    for (auto _ : state) {
        TSourceGridModel model;
        fill(model);
        benchmark::DoNotOptimize(model.getlinecount());
    }
}
BENCHMARK(BM_LoadRows)->Unit(benchmark::kMillisecond);

void BM_IdleRowCount(benchmark::State& state)
{
    TSourceGridModel model;
    fill(model);
    model.setcurrent(rowcount / 2, sc_commands);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.adjustrowcount());
}
BENCHMARK(BM_IdleRowCount);

void BM_ScreenOfCells(benchmark::State& state)
{
    TSourceGridModel model;
    fill(model);
    model.setselection(50000, 50010);
    for (auto _ : state)
        for (int row = 50000; row < 50040; ++row)
            for (int column = 0; column < sc_count; ++column)
                for (int role : {int(Qt::DisplayRole), int(Qt::ForegroundRole), int(Qt::BackgroundRole),
                                 int(Qt::FontRole)})
                    benchmark::DoNotOptimize(model.data(model.index(row, column), role));
}
BENCHMARK(BM_ScreenOfCells)->Unit(benchmark::kMicrosecond);

void BM_WriteBackEveryRow(benchmark::State& state)
{
    TSourceGridModel model;
    fill(model);
    TSourceGridView view;
    view.setsourcemodel(&model);
    view.resize(900, 700);
    view.show();
    for (auto _ : state)
        for (int line = 1; line <= rowcount; ++line)
            model.putsourceline(line, 0x8000 + line, "\x3E\x01", "ld a,1", 7, 0, {2});
}
BENCHMARK(BM_WriteBackEveryRow)->Unit(benchmark::kMillisecond);

void BM_PaintView(benchmark::State& state)
{
    TSourceGridModel model;
    fill(model);
    TSourceGridView view;
    view.setsourcemodel(&model);
    view.resize(900, 700);
    view.show();
    view.scrollTo(model.index(rowcount / 2, sc_commands));
    for (auto _ : state)
        benchmark::DoNotOptimize(view.grab());
}
BENCHMARK(BM_PaintView)->Unit(benchmark::kMillisecond);

// A second of the event loop with the cell editor open, focused, on a row
// of 1,048,575 characters (the longest the assembler takes) while nothing
// happens: the processor time it costs. A blinking caret repainted the
// whole line twice a second.
void BM_IdleSecondOfALongOpenRow(benchmark::State& state)
{
    std::string row = "defb 10";
    while (row.size() < 1048575)
        row += ",1";
    TSourceGridModel model;
    model.setlinecount(3);
    model.setcell(2, sc_commands, row);
    TSourceGridView view;
    view.setsourcemodel(&model);
    view.resize(900, 700);
    view.show();
    view.activateWindow();
    view.setFocus();
    view.gotocell(2, sc_commands);
    view.startediting();
    if (!view.celleditor() || view.celleditor()->text().size() != 1048575) {
        state.SkipWithError("no cell editor on the long row");
        return;
    }
    // A second to show the editor and lay its line out, then seconds of nothing.
    auto second = [] {
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
    };
    second();
    for (auto _ : state)
        second();
}
BENCHMARK(BM_IdleSecondOfALongOpenRow)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return runqtbenchmarks(argc, argv);
}
