// Frame time of the sphere-mapped model sections with the bundled production's models: a whole
// frame (clear, camera, section, render target to the window, swap) in an 800 x 600 window with a
// 512 x 512 render target, against the same frame with the camera alone.
// Run it from a folder made by zelbar_assets (it reads data/models/ and data/splines/), with a
// display, e.g.:  bench_sections_env --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "gfx/gldriver.h"
#include "gfx/texture.h"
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
    s->splines[0] = bench_spline(spline);
    s->splineCount = 1;
    mySection = s;
    sectionFunction[type].load();
    return s;
}

static Section *camera, *environment, *models;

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
    models = bench_section(SECTION_GEN3DS, {"data/models/", "torus.3ds", "icosphere.3ds", "knot.3ds", "star.3ds"},
                           {}, "data/splines/models_place.spl");
}

// One frame as the scheduler draws it, at section time t.
static void bench_frame(Section *section, float t) {
    gldrv_initRender();
    camera->runTime = t;
    mySection = camera;
    sectionFunction[SECTION_GENCAMERA].render();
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

static void BM_frameCameraOnly(benchmark::State &state) {
    bench_run(state, nullptr);
}

static void BM_frameGenEnvironmentKnot(benchmark::State &state) {
    bench_run(state, &environment);
}

static void BM_frameGen3DSFourModels(benchmark::State &state) {
    bench_run(state, &models);
}

BENCHMARK(BM_frameCameraOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_frameGenEnvironmentKnot)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_frameGen3DSFourModels)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
