// The frame end at the party's size: the 1920 x 1080 render target into a 1920 x 1080 window,
// as one framebuffer blit or as a textured quad (what a GL without the blit gets). Wall-clock
// time, as the copy happens in the GL's own threads. With a display, e.g.:
//   bench_present --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "benchutil.h"
#include "gfx/gldriver.h"
#include "kernel/dkernel.h"

static bool bench_openParty(int blit) {
    static bool open = false;
    if (!open) {
        open = true;
        gldrv_create();
        static char name[] = "zelbar bench";
        demoSystem.demoName = name;
        glDriver.fullscreen = 0;
        glDriver.width = 1920;
        glDriver.height = 1080;
        glDriver.rttWidth = 1920;
        glDriver.rttHeight = 1080;
        gldrv_init();
    }
    gldrv_useBlit(blit);
    gldrv_initRTT();
    return gldrv_framebuffer() && gldrv_blits() == blit;
}

static void BM_present(benchmark::State &state) {
    if (!bench_openParty((int)state.range(0))) return state.SkipWithError("no framebuffer blit here");
    gldrv_initRender();
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gldrv_keepTarget();
    for (auto _ : state) {
        gldrv_showTarget();
        glFinish();
    }
}

BENCHMARK(BM_present)->ArgName("blit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();

BENCHMARK_MAIN();
