// Drawing time of one genWireframe and one gears frame in an 800 x 600 window with a 512 x 512
// render target: clear, the section's render, glFinish. Run it from a generated demo folder
// (zelbar_assets <dir>; cd <dir>) with a display, e.g. scripts/with-display bench_sections_wire.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "benchutil.h"
#include "kernel/sections.h"

static void bench_frames(benchmark::State &state, Section *s) {
    float t = 0.0f;
    for (auto _ : state) {
        bench_draw(&s, 1, t);
        glFinish();
        t += 0.04f;
        if (t > s->duration) t = 0.0f;
    }
}

static void BM_genWireframe(benchmark::State &state) {
    static Section *s = nullptr;
    if (!s) {
        bench_openWindow();
        sectionFunction[SECTION_GENWIREFRAME].preload();
        s = bench_section(SECTION_GENWIREFRAME, {"data/models/", "icosphere.3ds"},
                          {2, 0.5f, 0.4f, 1.3f, 0.7f, 0.3f, 0.9f, 1.0f, 0, 0, 0.6f, 0.4f, 0}, nullptr, 20.0f);
    }
    bench_frames(state, s);
}

static void BM_gears(benchmark::State &state) {
    static Section *s = nullptr;
    if (!s) {
        bench_openWindow();
        sectionFunction[SECTION_GEARS].preload();
        s = bench_section(SECTION_GEARS, {}, {}, "data/splines/gears_camera.spl", 24.0f);
    }
    bench_frames(state, s);
}

BENCHMARK(BM_genWireframe)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench_repetitions(7))->ReportAggregatesOnly(true);
BENCHMARK(BM_gears)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench_repetitions(7))->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
