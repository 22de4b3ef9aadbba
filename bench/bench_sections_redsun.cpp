// Frame time of the red sun scene with the bundled production's glow picture and camera path: a
// whole frame (clear, scene, render target to the window, swap) in an 800 x 600 window with a
// 512 x 512 render target, against the same frame with nothing drawn.
// Run it from a folder made by zelbar_assets (it reads data/redsun/ and data/splines/), with a
// display, e.g.:  bench_sections_redsun --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/spline.h"

static const float DURATION = 8.0f;    // the production's four bars

static Section *sun;

static void bench_open() {
    static bool open = false;
    if (open) return;
    open = true;
    gldrv_create();
    static char name[] = "zelbar bench";
    demoSystem.demoName = name;
    glDriver.fullscreen = 0;
    glDriver.width = 800;
    glDriver.height = 600;
    glDriver.rttWidth = 512;
    glDriver.rttHeight = 512;
    gldrv_init();

    // a section as the scheduler prepares it: the camera keys spread evenly over the section
    sun = (Section *)calloc(1, sizeof(Section));
    sun->type = SECTION_REDSUN;
    sun->endTime = sun->duration = DURATION;
    const float params[12] = {0, 1.0f, 0.1f, 1.3f, 0.45f, 0.1f, 0.9f, 0.1f, 0.05f, 0.7f, 0.3f, 0.1f};
    for (float p : params) sun->params[sun->paramCount++] = p;
    Spline *camera = motion_load("data/splines/redsun_camera.spl");
    camera->duration = DURATION;
    for (int j = 0; j < camera->keyCount; j++)
        camera->keys[j].time = camera->keyCount > 1 ? DURATION / (camera->keyCount - 1) * j : 0.0f;
    sun->splines[0] = camera;
    sun->splineCount = 1;
    mySection = sun;
    sectionFunction[SECTION_REDSUN].preload();
    sectionFunction[SECTION_REDSUN].load();
}

// One frame as the scheduler draws it, at section time t.
static void bench_frame(Section *section, float t) {
    gldrv_initRender();
    if (section) {
        section->runTime = t;
        mySection = section;
        sectionFunction[section->type].render();
    }
    gldrv_endRender();
    gldrv_swap();
}

static void bench_run(benchmark::State &state, Section **section) {
    bench_open();
    float t = 0.0f;
    for (auto _ : state) {
        bench_frame(section ? *section : nullptr, t);
        t += 1.0f / 60.0f;
        if (t > DURATION) t = 0.0f;
    }
}

static void BM_frameEmpty(benchmark::State &state) {
    bench_run(state, nullptr);
}

static void BM_frameRedSun(benchmark::State &state) {
    bench_run(state, &sun);
}

// the drawing runs in the GL driver's threads: count the wall clock, not this thread's time
BENCHMARK(BM_frameEmpty)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_frameRedSun)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
