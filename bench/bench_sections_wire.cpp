// Drawing time of one genWireframe and one gears frame in an 800 x 600 window with a 512 x 512
// render target: clear, the section's render, glFinish. Run it from a generated demo folder
// (zelbar_assets <dir>; cd <dir>) with a display, e.g. scripts/with-display bench_sections_wire.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <stdlib.h>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/spline.h"

static void bench_openWindow() {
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
}

// A section as the loader makes it, prepared by its type's preload and load.
static Section *bench_section(int type, float duration, const char *spline) {
    Section *s = (Section *)calloc(1, sizeof(Section));
    s->type = type;
    s->endTime = duration;
    s->duration = duration;
    if (spline) {
        Spline *p = motion_load(spline);
        p->duration = duration;
        for (int j = 0; j < p->keyCount; j++) p->keys[j].time = p->keyCount > 1 ? duration / (p->keyCount - 1) * j : 0;
        s->splineCount = 1;
        s->splines[0] = p;
    }
    mySection = s;
    sectionFunction[type].preload();
    sectionFunction[type].load();
    return s;
}

static void bench_frames(benchmark::State &state, Section *s) {
    float t = 0.0f;
    for (auto _ : state) {
        demoSystem.demoTime = t;
        s->runTime = t;
        gldrv_initRender();
        mySection = s;
        sectionFunction[s->type].render();
        glFinish();
        t += 0.04f;
        if (t > s->duration) t = 0.0f;
    }
}

static void BM_genWireframe(benchmark::State &state) {
    bench_openWindow();
    static char dir[] = "data/models/", file[] = "icosphere.3ds";
    static Section *s = nullptr;
    if (!s) {
        s = (Section *)calloc(1, sizeof(Section));
        s->type = SECTION_GENWIREFRAME;
        s->duration = s->endTime = 20.0f;
        s->stringCount = 2;
        s->strings[0] = dir;
        s->strings[1] = file;
        const float params[13] = {2, 0.5f, 0.4f, 1.3f, 0.7f, 0.3f, 0.9f, 1.0f, 0, 0, 0.6f, 0.4f, 0};
        s->paramCount = 13;
        for (int i = 0; i < 13; i++) s->params[i] = params[i];
        mySection = s;
        sectionFunction[SECTION_GENWIREFRAME].preload();
        sectionFunction[SECTION_GENWIREFRAME].load();
    }
    bench_frames(state, s);
}

static void BM_gears(benchmark::State &state) {
    bench_openWindow();
    static Section *s = bench_section(SECTION_GEARS, 24.0f, "data/splines/gears_camera.spl");
    bench_frames(state, s);
}

BENCHMARK(BM_genWireframe)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_gears)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
