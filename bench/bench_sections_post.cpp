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
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/spline.h"

static const float DURATION = 16.0f;   // seconds the splines and the effects are spread over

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
    return s;
}

static Section *camera, *environment, *fader, *blur;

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
    sectionFunction[SECTION_EFXFADER].preload();
    sectionFunction[SECTION_EFXRADIALBLUR].preload();
    camera = bench_section(SECTION_GENCAMERA, {}, {60, 0.1f, 100}, "data/splines/orbit_camera.spl");
    environment = bench_section(SECTION_GENENVIRONMENT, {"data/models/", "knot.3ds", "data/textures/chrome.jpg"}, {},
                                "data/splines/environment_place.spl");
    // a fade to white over the whole window; a blur decaying from alpha 0.5 and step 0.02
    fader = bench_section(SECTION_EFXFADER, {}, {1, 1, 1, 0, 1, 1, 1, 1}, nullptr);
    blur = bench_section(SECTION_EFXRADIALBLUR, {}, {1, 0.5f, 0.02f, 0.1f, 0.005f, 0.5f, 0.5f, 0.5f, 0.5f}, nullptr);
}

// One frame as the scheduler draws it, at section time t.
static void bench_frame(Section *effect, float t) {
    gldrv_initRender();
    demoSystem.demoTime = t;
    camera->runTime = t;
    mySection = camera;
    sectionFunction[SECTION_GENCAMERA].render();
    environment->runTime = t;
    mySection = environment;
    sectionFunction[SECTION_GENENVIRONMENT].render();
    if (effect) {
        effect->runTime = t;
        mySection = effect;
        sectionFunction[effect->type].render();
    }
    gldrv_endRender();
    gldrv_swap();
}

static void bench_run(benchmark::State &state, Section *effect) {
    float t = 0.0f;
    for (auto _ : state) {
        bench_frame(effect, t);
        t += 1.0f / 60.0f;
        if (t > DURATION) t = 0.0f;
    }
}

static void BM_frameSceneOnly(benchmark::State &state) {
    bench_open();
    bench_run(state, nullptr);
}

static void BM_frameFader(benchmark::State &state) {
    bench_open();
    bench_run(state, fader);
}

static void BM_frameRadialBlur(benchmark::State &state) {
    bench_open();
    blur->params[0] = (float)state.range(0);
    bench_run(state, blur);
}

BENCHMARK(BM_frameSceneOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_frameFader)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_frameRadialBlur)->ArgName("passes")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
