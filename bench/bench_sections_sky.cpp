// Frame time of the sky and picture sections as the bundled production would use them: a whole
// frame (clear, orbit camera, section, render target to the window, swap) in an 800 x 600 window
// with a 512 x 512 render target, genMacroBox with the space picture at 1, 3 and 6 copies and
// gen3Dimage with the title picture, against the same frame with the camera alone. Wall-clock
// time: most of a frame is spent in the GL's own threads, not in this one.
// Run it from a folder made by zelbar_assets (it reads data/textures/, data/title/ and
// data/splines/), with a display, e.g.:
//   bench_sections_sky --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include "benchutil.h"
#include "kernel/sections.h"

static const float DURATION = 16.0f;   // seconds the camera spline and the sections are spread over

static Section *camera, *sky1, *sky3, *sky6, *title;

static void bench_openSections() {
    if (camera) return;
    bench_openWindow();
    camera = bench_orbitCamera(DURATION);
    sky1 = bench_section(SECTION_GENMACROBOX, {"data/textures/space.jpg"}, {1, 0.3f}, nullptr, DURATION);
    sky3 = bench_section(SECTION_GENMACROBOX, {"data/textures/space.jpg"}, {3, 0.3f}, nullptr, DURATION);
    sky6 = bench_section(SECTION_GENMACROBOX, {"data/textures/space.jpg"}, {6, 0.3f}, nullptr, DURATION);
    // the 256 x 128 title, 2.56 x 1.28 units at the orbit's centre, fading in
    title = bench_section(SECTION_GEN3DIMAGE, {"data/title/title.jpg"}, {0.01f, 0.01f, 0, 0, 0, 0, 1}, nullptr,
                          DURATION);
}

// Frames of the orbit camera, the section given (if any) drawn last.
static void bench_runScene(benchmark::State &state, Section **section) {
    bench_openSections();
    bench_run(state, {camera, section ? *section : nullptr}, DURATION);
}

static void BM_frameCameraOnly(benchmark::State &state) { bench_runScene(state, nullptr); }
static void BM_frameGenMacroBox1Copy(benchmark::State &state) { bench_runScene(state, &sky1); }
static void BM_frameGenMacroBox3Copies(benchmark::State &state) { bench_runScene(state, &sky3); }
static void BM_frameGenMacroBox6Copies(benchmark::State &state) { bench_runScene(state, &sky6); }
static void BM_frameGen3DimageTitle(benchmark::State &state) { bench_runScene(state, &title); }

BENCHMARK(BM_frameCameraOnly)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameGenMacroBox1Copy)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameGenMacroBox3Copies)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameGenMacroBox6Copies)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameGen3DimageTitle)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();

BENCHMARK_MAIN();
