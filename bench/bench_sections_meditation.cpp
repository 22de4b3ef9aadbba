// Frame time of the meditation scene with the generator's sculpture, pictures and camera path: a
// whole frame (clear, scene, render target to the window, swap) in an 800 x 600 window with a
// 512 x 512 render target, against the same frame with nothing drawn, and at a few fixed moments.
// Run it from a folder made by zelbar_assets (it reads data/meditation/ and data/splines/), with a
// display, e.g.:  bench_sections_meditation --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include "benchutil.h"
#include "kernel/sections.h"

static const float DURATION = 8.0f;    // the production's four bars

static Section *scene;

static void bench_openSections() {
    if (scene) return;
    bench_openWindow();
    sectionFunction[SECTION_MEDITATION].preload();
    scene = bench_section(SECTION_MEDITATION, {}, {}, "data/splines/meditation_camera.spl", DURATION);
}

// Frames of the section given, or empty frames, over the whole camera path.
static void bench_runScene(benchmark::State &state, Section **section) {
    bench_openSections();
    bench_run(state, {section ? *section : nullptr}, DURATION);
}

// Frames at one moment (the argument, in tenths of a second): the points turn faster later on.
static void BM_frameMeditationAt(benchmark::State &state) {
    bench_openSections();
    const float t = state.range(0) * 0.1f;
    for (auto _ : state) bench_frame(&scene, 1, t);
}

static void BM_frameEmpty(benchmark::State &state) { bench_runScene(state, nullptr); }
static void BM_frameMeditation(benchmark::State &state) { bench_runScene(state, &scene); }

// the drawing runs in the GL driver's threads: count the wall clock, and as CPU time the work of
// every thread of the process (steadier than the wall clock on a machine shared with others)
BENCHMARK(BM_frameEmpty)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_frameMeditation)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_frameMeditationAt)
    ->Arg(0)
    ->Arg(20)
    ->Arg(55)
    ->Arg(79)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench_minTime(1.0))
    ->UseRealTime()
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
