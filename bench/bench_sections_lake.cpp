// Frame time of the lake scene as the production plays it (8 s, rate 60, the generated sky, water,
// sprite and both trails): whole frames in an 800 x 600 window with a 512 x 512 render target, held
// at one section time each (early, trails full, late), against the same frame with nothing drawn.
// Run it from a folder made by zelbar_assets (it reads data/thelake/, data/textures/ and
// data/splines/), with a display, e.g.:
//   bench_sections_lake --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include "benchutil.h"
#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"

static const float START = 32.0f, DURATION = 8.0f;

static Section *lakeSection;

static void bench_openLake() {
    if (lakeSection) return;
    bench_openWindow();
    sectionFunction[SECTION_THELAKE].preload();
    Section *s = (Section *)calloc(1, sizeof(Section));
    s->type = SECTION_THELAKE;
    s->startTime = START;
    s->endTime = START + DURATION;
    s->duration = DURATION;
    s->layer = 1;
    s->strings[s->stringCount++] = strdup("data/textures/sprite.jpg");
    for (float p : {60.0f, 2.5f, 1.0f, 0.55f, 0.25f, 0.35f, 0.65f, 1.0f}) s->params[s->paramCount++] = p;
    s->splines[s->splineCount++] = bench_spline("data/splines/lake_trail0.spl", DURATION);
    s->splines[s->splineCount++] = bench_spline("data/splines/lake_trail1.spl", DURATION);
    mySection = s;
    section_allocVars(s);
    sectionFunction[SECTION_THELAKE].load();
    sectionFunction[SECTION_THELAKE].init();
    lakeSection = s;
}

// One whole frame at section time runTime, 1/60 s after the previous one.
static void bench_lakeFrame(bool drawn, float runTime) {
    gldrv_initRender();
    demoSystem.demoTime = START + runTime;
    demoSystem.frameTime = 1.0f / 60.0f;
    if (drawn) {
        lakeSection->runTime = runTime;
        mySection = lakeSection;
        sectionFunction[SECTION_THELAKE].render();
    }
    gldrv_endRender();
    gldrv_swap();
}

// Frames held at one section time: the trails are as grown as they are then, their particles
// falling, going out at the water and coming back.
static void bench_lakeAt(benchmark::State &state, bool drawn) {
    bench_openLake();
    const float runTime = state.range(0) / 10.0f;
    // a second of frames first: the falling particles reach their steady cycle
    for (int k = 0; k < 60; k++) bench_lakeFrame(drawn, runTime);
    for (auto _ : state) bench_lakeFrame(drawn, runTime);
}

static void BM_frameEmpty(benchmark::State &state) { bench_lakeAt(state, false); }
static void BM_frameLake(benchmark::State &state) { bench_lakeAt(state, true); }

// section times in tenths of a second; the drawing runs in the GL driver's threads, so count
// the wall clock, not this thread's time
BENCHMARK(BM_frameEmpty)->Arg(40)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameLake)->Arg(5)->Arg(40)->Arg(78)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();

BENCHMARK_MAIN();
