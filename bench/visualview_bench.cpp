// The visual blocks view on 2,000 screens: the time from binding the view to
// a document (or opening a tape of 2,000 screens into the file window) to its
// first painted screenful, the memory that costs, and a scroll through the
// whole list, which renders every thumbnail once.
#include "blockwindows/filewindow/filelistform.h"
#include "blockwindows/filewindow/visualblocksview.h"
#include "common/memorystream.h"
#include "model/spectrumfile.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <QTabBar>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include "qtbenchmain.h"
#include "tapgenerator.h"

#include <random>

namespace {

constexpr int screens = 2000;

std::string randomscreen(std::mt19937& random)
{
    std::string bytes(6912, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

const TSpectrumFile& document()
{
    static TSpectrumFile file;
    if (file.getblockcount() == 0) {
        std::mt19937 random(1982);
        file.beginupdate();
        for (int i = 0; i < screens; ++i)
            file.addblock(screensblock, randomscreen(random), 6912, -1, false);
        file.endupdate();
    }
    return file;
}

// 2,000 screens as a compilation tape holds them: a bytes header at 16384
// and its 6912 bytes each.
const std::string& screenstape()
{
    static const std::string tape = [] {
        std::mt19937 random(1982);
        std::string bytes;
        for (int i = 0; i < screens; ++i) {
            const std::string header = tapheaderbytes(3, "screen" + std::to_string(i), 6912, 16384, 32768);
            bytes += tapblock(0, header) + tapblock(255, randomscreen(random));
        }
        return bytes;
    }();
    return tape;
}

// A first window of the process pays for fonts, style and backing store:
// shown once before memory is measured.
void warmup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TVisualBlocksView view;
    view.resize(900, 500);
    view.show();
    QApplication::processEvents();
    view.viewport()->grab();
}

// The view shows the document's screens, laid out and painted once.
void showscreens(TVisualBlocksView& view, const TSpectrumFile& file)
{
    view.resize(900, 500);
    view.setblocktypes({screensblock});
    view.setSpectrumFile(&file);
    view.show();
    QApplication::processEvents();
}

void BM_VisualViewFirstPaint(benchmark::State& state)
{
    const TSpectrumFile& file = document();
    warmup();
    static int64_t grown = -1;
    int64_t rendered = 0;
    for (auto _ : state) {
        const int64_t before = residentbytes();
        TVisualBlocksView view;
        showscreens(view, file);
        benchmark::DoNotOptimize(view.viewport()->grab());
        state.PauseTiming();
        if (grown < 0)
            grown = residentbytes() - before;
        rendered = view.visualmodel()->renderedcount();
        state.ResumeTiming();
    }
    state.counters["items"] = screens;
    state.counters["thumbnails_rendered"] = double(rendered);
    state.counters["resident_growth_MB"] = double(grown) / (1024 * 1024);
}
BENCHMARK(BM_VisualViewFirstPaint)->Unit(benchmark::kMillisecond);

// The tape opened into the window on its visual page (tab 1) or, for
// comparison, on its report page (tab 0).
void BM_OpenScreensTape(benchmark::State& state)
{
    const int tab = int(state.range(0));
    Tfilelistform form;
    form.OnCanUseBlock = [](int, Teditorblockinfo&) { return true; };
    form.OnCanEditBlock = [](int type, const std::string*, Teditorblockinfo&, int32_t) {
        return type == screensblock || type == standardblock;
    };
    form.OnSetEditorContent = [](int, TMemoryStream&, Teditorblockinfo&) { return true; };
    form.OnGetEditorContent = [](int, TMemoryStream&, Teditorblockinfo&) { return true; };
    form.setvisualblocktypes({screensblock});
    form.setvisualtabs(true);
    form.resize(900, 500);
    form.show();
    form.tabset()->setCurrentIndex(tab);
    int64_t grown = -1;
    for (auto _ : state) {
        state.PauseTiming();
        form.clearfile();
        QApplication::processEvents();
        TMemoryStream stream{std::string(screenstape())};
        const int64_t before = residentbytes();
        state.ResumeTiming();
        if (!form.loadfromstream(stream, "screens.tap", int64_t(screenstape().size()), false, false))
            state.SkipWithError("the tape did not open");
        QApplication::processEvents();
        benchmark::DoNotOptimize(tab == 1 ? form.visualview()->viewport()->grab()
                                          : form.listview()->viewport()->grab());
        state.PauseTiming();
        if (grown < 0)
            grown = residentbytes() - before;
        state.ResumeTiming();
    }
    state.counters["items"] = form.visualview()->getvisualcount();
    state.counters["thumbnails_rendered"] = double(form.visualview()->visualmodel()->renderedcount());
    state.counters["tape_MB"] = double(screenstape().size()) / (1024 * 1024);
    state.counters["resident_growth_MB"] = double(grown) / (1024 * 1024);
}
BENCHMARK(BM_OpenScreensTape)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ScrollThroughAllThumbnails(benchmark::State& state)
{
    const TSpectrumFile& file = document();
    int64_t grown = 0;
    for (auto _ : state) {
        const int64_t before = residentbytes();
        TVisualBlocksView view;
        showscreens(view, file);
        QScrollBar* bar = view.verticalScrollBar();
        for (int at = 0; at <= bar->maximum(); at += bar->pageStep()) {
            bar->setValue(at);
            benchmark::DoNotOptimize(view.viewport()->grab());
        }
        state.PauseTiming();
        grown = residentbytes() - before;
        state.ResumeTiming();
    }
    state.counters["items"] = screens;
    state.counters["resident_growth_MB"] = double(grown) / (1024 * 1024);
}
BENCHMARK(BM_ScrollThroughAllThumbnails)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return runqtbenchmarks(argc, argv);
}
