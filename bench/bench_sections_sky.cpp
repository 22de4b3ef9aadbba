// Frame time of the sky and picture sections as the bundled production would use them: a whole
// frame (clear, orbit camera, section, render target to the window, swap) in an 800 x 600 window
// with a 512 x 512 render target, genMacroBox with the space picture at 1, 3 and 6 copies and
// gen3Dimage with the title picture, against the same frame with the camera alone. Wall-clock
// time: most of a frame is spent in the GL's own threads, not in this one.
// Run it from a folder made by zelbar_assets (it reads data/textures/, data/title/ and
// data/splines/), with a display, e.g.:
//   bench_sections_sky --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/spline.h"

static const float DURATION = 16.0f;   // seconds the camera spline and the sections are spread over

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

static Section *camera, *sky1, *sky3, *sky6, *title;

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
    sky1 = bench_section(SECTION_GENMACROBOX, {"data/textures/space.jpg"}, {1, 0.3f}, nullptr);
    sky3 = bench_section(SECTION_GENMACROBOX, {"data/textures/space.jpg"}, {3, 0.3f}, nullptr);
    sky6 = bench_section(SECTION_GENMACROBOX, {"data/textures/space.jpg"}, {6, 0.3f}, nullptr);
    // the 256 x 128 title, 2.56 x 1.28 units at the orbit's centre, fading in
    title = bench_section(SECTION_GEN3DIMAGE, {"data/title/title.jpg"}, {0.01f, 0.01f, 0, 0, 0, 0, 1}, nullptr);
}

// One frame as the scheduler draws it, at section time t.
static void bench_frame(Section *section, float t) {
    gldrv_initRender();
    demoSystem.activeCamera = nullptr;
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

static void BM_frameGenMacroBox1Copy(benchmark::State &state) {
    bench_run(state, &sky1);
}

static void BM_frameGenMacroBox3Copies(benchmark::State &state) {
    bench_run(state, &sky3);
}

static void BM_frameGenMacroBox6Copies(benchmark::State &state) {
    bench_run(state, &sky6);
}

static void BM_frameGen3DimageTitle(benchmark::State &state) {
    bench_run(state, &title);
}

BENCHMARK(BM_frameCameraOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_frameGenMacroBox1Copy)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_frameGenMacroBox3Copies)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_frameGenMacroBox6Copies)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_frameGen3DimageTitle)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
