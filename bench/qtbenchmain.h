// The main() of a benchmark program that needs windows: the offscreen
// platform unless another is set, one application object, then the
// benchmarks; and the resident memory the window benchmarks report.
#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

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

// Resident memory of the process in bytes.
inline int64_t residentbytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return int64_t(resident) * 4096;
}
