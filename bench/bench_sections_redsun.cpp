// Frame time of the red sun scene with the bundled production's glow picture and camera path: a
// whole frame (clear, scene, render target to the window, swap) in an 800 x 600 window with a
// 512 x 512 render target, against the same frame with nothing drawn.
// Run it from a folder made by zelbar_assets (it reads data/redsun/ and data/splines/), with a
// display, e.g.:  bench_sections_redsun --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include "benchutil.h"
#include "kernel/sections.h"

static const float DURATION = 8.0f;    // the production's four bars

static Section *sun;

static void bench_openSections() {
    if (sun) return;
    bench_openWindow();
    sectionFunction[SECTION_REDSUN].preload();
    sun = bench_section(SECTION_REDSUN, {}, {0, 1.0f, 0.1f, 1.3f, 0.45f, 0.1f, 0.9f, 0.1f, 0.05f, 0.7f, 0.3f, 0.1f},
                        "data/splines/redsun_camera.spl", DURATION);
}

// Frames of the section given, or empty frames.
static void bench_runScene(benchmark::State &state, Section **section) {
    bench_openSections();
    bench_run(state, {section ? *section : nullptr}, DURATION);
}

static void BM_frameEmpty(benchmark::State &state) { bench_runScene(state, nullptr); }
static void BM_frameRedSun(benchmark::State &state) { bench_runScene(state, &sun); }

// the drawing runs in the GL driver's threads: count the wall clock, not this thread's time
BENCHMARK(BM_frameEmpty)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameRedSun)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();

BENCHMARK_MAIN();
