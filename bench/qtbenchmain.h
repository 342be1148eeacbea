// The main() of a benchmark program that needs windows: the offscreen
// platform unless another is set, one application object, then the
// benchmarks.
#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

inline int runqtbenchmarks(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
