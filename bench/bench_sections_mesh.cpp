// Frame time of the mesh feedback effect over a scene as the production uses it: a whole frame
// (clear, camera, chrome knot, mesh effect, render target to the window, swap) in an 800 x 600
// window with a 512 x 512 render target, replacing (one frame copy) and adding (two copies),
// against the same frame without the effect.
// Run it from a folder made by zelbar_assets (it reads data/models/, data/textures/ and
// data/splines/), with a display, e.g.:
//   bench_sections_mesh --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/spline.h"

static const float DURATION = 16.0f;   // seconds the placement and camera splines are spread over

// A spline as the scheduler prepares it: keys spread evenly over the section.
static Spline *bench_spline(const char *path) {
    Spline *s = motion_load(path);
    s->duration = DURATION;
    for (int j = 0; j < s->keyCount; j++)
        s->keys[j].time = s->keyCount > 1 ? DURATION / (s->keyCount - 1) * j : 0.0f;
    return s;
}

static Section *bench_section(int type, std::initializer_list<const char *> strings,
                              std::initializer_list<float> params, const char *spline) {
    Section *s = (Section *)calloc(1, sizeof(Section));
    s->type = type;
    s->endTime = s->duration = DURATION;
    for (const char *str : strings) s->strings[s->stringCount++] = strdup(str);
    for (float p : params) s->params[s->paramCount++] = p;
    if (spline) {
        s->splines[0] = bench_spline(spline);
        s->splineCount = 1;
    }
    mySection = s;
    sectionFunction[type].load();
    sectionFunction[type].init();
    return s;
}

static Section *camera, *environment, *replacing, *adding;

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
    camera = bench_section(SECTION_GENCAMERA, {}, {60, 0.1f, 100}, "data/splines/orbit_camera.spl");
    environment = bench_section(SECTION_GENENVIRONMENT, {"data/models/", "knot.3ds", "data/textures/chrome.jpg"}, {},
                                "data/splines/environment_place.spl");
    // swirl replacing the picture; zoom trails added over it
    replacing = bench_section(SECTION_EFXRENDERMESH, {}, {3, 0.9f, 0.6f, 0}, nullptr);
    adding = bench_section(SECTION_EFXRENDERMESH, {}, {1, 0.9f, 0.6f, 1}, nullptr);
}

// One frame as the scheduler draws it, at section time t.
static void bench_frame(Section *effect, float t) {
    gldrv_initRender();
    for (Section *s : {camera, environment, effect}) {
        if (!s) continue;
        s->runTime = t;
        mySection = s;
        sectionFunction[s->type].render();
    }
    gldrv_endRender();
    gldrv_swap();
}

static void bench_run(benchmark::State &state, Section **effect) {
    bench_open();
    float t = 0.0f;
    for (auto _ : state) {
        bench_frame(effect ? *effect : nullptr, t);
        t += 1.0f / 60.0f;
        if (t > DURATION) t = 0.0f;
    }
}

static void BM_frameKnotOnly(benchmark::State &state) {
    bench_run(state, nullptr);
}

static void BM_frameKnotMeshReplacing(benchmark::State &state) {
    bench_run(state, &replacing);
}

static void BM_frameKnotMeshAdding(benchmark::State &state) {
    bench_run(state, &adding);
}

// The GL draws on threads of its own: the main thread's CPU time says little, so the runs are
// sized by wall-clock time.
BENCHMARK(BM_frameKnotOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_frameKnotMeshReplacing)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_frameKnotMeshAdding)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
