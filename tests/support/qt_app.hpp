#pragma once
// The program's one QGuiApplication, for tests and benchmarks that draw, measure text or run
// an event loop. It is made on first use and renders offscreen unless QT_QPA_PLATFORM names
// another platform. It is never destroyed: it lives until the process ends, so no test has to
// finish with it before Qt's own globals go.

#include <QGuiApplication>

#include <cstdlib>

namespace test_support {

inline QGuiApplication& ensure_qt_app() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
    }
    return *qGuiApp;
}

// Derive a fixture from this (before members that need Qt) to have the application exist
// when the members are built.
struct WithQtApp {
    WithQtApp() { ensure_qt_app(); }
};

}  // namespace test_support

// The main of a Google Benchmark program that draws: the application exists before the first
// benchmark runs (the program includes <benchmark/benchmark.h>).
#define QT_BENCHMARK_MAIN()                                         \
    int main(int argc, char** argv) {                               \
        test_support::ensure_qt_app();                              \
        ::benchmark::Initialize(&argc, argv);                       \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv)) { \
            return 1;                                               \
        }                                                           \
        ::benchmark::RunSpecifiedBenchmarks();                      \
        ::benchmark::Shutdown();                                    \
        return 0;                                                   \
    }
