// Frame time of the post effects over a scene of the bundled production: a whole frame (clear,
// camera, the chrome knot, the effect, render target to the window, swap) in an 800 x 600 window
// with a 512 x 512 render target, against the same frame without the effect. The blur is timed
// at several pass counts, so the cost of one pass and the count that still fits a 60 Hz frame
// can be read off. The drawing happens in the GL's own threads, so iterations are counted in
// wall-clock time.
// Run it from a folder made by zelbar_assets (it reads data/models/, data/textures/ and
// data/splines/), with a display, e.g.:
//   bench_sections_post --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include "benchutil.h"
#include "kernel/sections.h"

static const float DURATION = 16.0f;   // seconds the splines and the effects are spread over

static Section *camera, *environment, *fader, *blur;

static void bench_openSections() {
    if (camera) return;
    bench_openWindow();
    sectionFunction[SECTION_EFXFADER].preload();
    sectionFunction[SECTION_EFXRADIALBLUR].preload();
    camera = bench_orbitCamera(DURATION);
    environment = bench_chromeKnot(DURATION);
    // a fade to white over the whole window; a blur decaying from alpha 0.5 and step 0.02
    fader = bench_section(SECTION_EFXFADER, {}, {1, 1, 1, 0, 1, 1, 1, 1}, nullptr, DURATION);
    blur = bench_section(SECTION_EFXRADIALBLUR, {}, {1, 0.5f, 0.02f, 0.1f, 0.005f, 0.5f, 0.5f, 0.5f, 0.5f}, nullptr,
                         DURATION);
}

// Frames of the camera and the knot, the section given (if any) drawn last.
static void bench_runScene(benchmark::State &state, Section **section) {
    bench_openSections();
    bench_run(state, {camera, environment, section ? *section : nullptr}, DURATION);
}

static void BM_frameSceneOnly(benchmark::State &state) { bench_runScene(state, nullptr); }
static void BM_frameFader(benchmark::State &state) { bench_runScene(state, &fader); }

static void BM_frameRadialBlur(benchmark::State &state) {
    bench_openSections();
    blur->params[0] = (float)state.range(0);
    bench_runScene(state, &blur);
}

BENCHMARK(BM_frameSceneOnly)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameFader)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameRadialBlur)->ArgName("passes")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();

BENCHMARK_MAIN();
