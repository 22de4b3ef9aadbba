// What samples a pixel cost a frame: the camera and the chrome knot, alone and under a two-pass
// blur hit (whose copies of the frame each resolve it first), in the 800 x 600 window with its
// 512 x 512 render target, at gl_multisample 0 and 4. Wall-clock time, as the drawing happens in
// the GL's own threads. Run it from a folder made by zelbar_assets, with a display, e.g.:
//   bench_multisample --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include "benchutil.h"
#include "gfx/gldriver.h"
#include "kernel/sections.h"

static const float DURATION = 16.0f;

static Section *camera, *environment, *blur;

// False when the GL cannot give that many samples.
static bool bench_openSamples(int samples) {
    bench_openWindow();
    if (!camera) {
        sectionFunction[SECTION_EFXRADIALBLUR].preload();
        camera = bench_orbitCamera(DURATION);
        environment = bench_chromeKnot(DURATION);
        blur = bench_section(SECTION_EFXRADIALBLUR, {}, {2, 0.5f, 0.035f, 0, 0.01f, 0.5f, 0.5f, 0.5f, 0.5f},
                             nullptr, DURATION);
    }
    glDriver.multisample = samples;
    gldrv_initRTT();
    return glDriver.multisample == samples;
}

static void BM_frameSamples(benchmark::State &state) {
    if (!bench_openSamples((int)state.range(0))) return state.SkipWithError("not that many samples here");
    bench_run(state, {camera, environment}, DURATION);
}

static void BM_frameSamplesBlurHit(benchmark::State &state) {
    if (!bench_openSamples((int)state.range(0))) return state.SkipWithError("not that many samples here");
    bench_run(state, {camera, environment, blur}, DURATION);
}

BENCHMARK(BM_frameSamples)->ArgName("samples")->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)
    ->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameSamplesBlurHit)->ArgName("samples")->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)
    ->MinTime(bench_minTime(2.0))->UseRealTime();

BENCHMARK_MAIN();
