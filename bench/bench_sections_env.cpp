// Frame time of the sphere-mapped model sections with the bundled production's models: a whole
// frame (clear, camera, section, render target to the window, swap) in an 800 x 600 window with a
// 512 x 512 render target, against the same frame with the camera alone.
// Run it from a folder made by zelbar_assets (it reads data/models/ and data/splines/), with a
// display, e.g.:  bench_sections_env --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include "benchutil.h"
#include "kernel/sections.h"

static const float DURATION = 16.0f;   // seconds the placement and camera splines are spread over

static Section *camera, *environment, *models;

static void bench_openSections() {
    if (camera) return;
    bench_openWindow();
    camera = bench_orbitCamera(DURATION);
    environment = bench_chromeKnot(DURATION);
    models = bench_section(SECTION_GEN3DS, {"data/models/", "torus.3ds", "icosphere.3ds", "knot.3ds", "star.3ds"},
                           {}, "data/splines/models_place.spl", DURATION);
}

// Frames of the orbit camera, the section given (if any) drawn last.
static void bench_runScene(benchmark::State &state, Section **section) {
    bench_openSections();
    bench_run(state, {camera, section ? *section : nullptr}, DURATION);
}

static void BM_frameCameraOnly(benchmark::State &state) { bench_runScene(state, nullptr); }
static void BM_frameGenEnvironmentKnot(benchmark::State &state) { bench_runScene(state, &environment); }
static void BM_frameGen3DSFourModels(benchmark::State &state) { bench_runScene(state, &models); }

BENCHMARK(BM_frameCameraOnly)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameGenEnvironmentKnot)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameGen3DSFourModels)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();

BENCHMARK_MAIN();
