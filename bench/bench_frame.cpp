// A frame's own steps, with frames drawn into a framebuffer object or into the back buffer and
// copied out: an empty frame (clear, the render target to the window, swap), and the chrome knot
// under a two-pass blur hit, whose copy of the frame is the step the two ways differ in most.
// 800 x 600 window, 512 x 512 render target; wall-clock time, as the drawing happens in the GL's
// own threads. Run it from a folder made by zelbar_assets, with a display, e.g.:
//   bench_frame --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include "benchutil.h"
#include "gfx/gldriver.h"
#include "kernel/sections.h"

static const float DURATION = 16.0f;

static Section *camera, *environment, *blur;

// False when the GL cannot draw frames the way asked.
static bool bench_openSections(int framebuffer) {
    bench_openWindow();
    if (!camera) {
        sectionFunction[SECTION_EFXRADIALBLUR].preload();
        camera = bench_orbitCamera(DURATION);
        environment = bench_chromeKnot(DURATION);
        // the production's hits: two passes, alpha 0.5 and step 0.035 decaying to nothing
        blur = bench_section(SECTION_EFXRADIALBLUR, {}, {2, 0.5f, 0.035f, 0, 0.01f, 0.5f, 0.5f, 0.5f, 0.5f},
                             nullptr, DURATION);
    }
    if (gldrv_framebuffer() != framebuffer) {
        gldrv_useFramebuffer(framebuffer);
        gldrv_initRTT();
    }
    return gldrv_framebuffer() == framebuffer;
}

static void BM_frameEmpty(benchmark::State &state) {
    if (!bench_openSections((int)state.range(0))) return state.SkipWithError("no framebuffer objects here");
    bench_run(state, {camera}, DURATION);
}

static void BM_frameBlurHit(benchmark::State &state) {
    if (!bench_openSections((int)state.range(0))) return state.SkipWithError("no framebuffer objects here");
    bench_run(state, {camera, environment, blur}, DURATION);
}

BENCHMARK(BM_frameEmpty)->ArgName("framebuffer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameBlurHit)->ArgName("framebuffer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();

BENCHMARK_MAIN();
