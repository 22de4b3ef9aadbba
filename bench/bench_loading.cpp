// Start-up of a demo of many sections that load nothing: parse the script and prepare its
// sections behind the loading screen, as the player does before its first frame (100, 1,000 and
// 10,000 short fader sections). Needs a display, e.g.:
//   scripts/with-display build/bench/bench_loading
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "base/arena.h"
#include "benchutil.h"
#include "gfx/texture.h"
#include "gfx/tga.h"
#include "kernel/dkernel.h"
#include "kernel/reload.h"
#include "kernel/sections.h"

// A scratch folder with the loading screen's two pictures, made current.
static void bench_enterFolder() {
    static bool made = false;
    if (made) return;
    made = true;
    std::string dir = "/tmp/zelbar-bench-loading-" + std::to_string(getpid());
    if (system(("mkdir -p '" + dir + "/data'").c_str()) != 0 || chdir(dir.c_str()) != 0) abort();
    unsigned char pixels[8 * 8 * 3] = {0};
    tga_save("data/back.tga", pixels, 8, 8, 0);
    tga_save("data/front.tga", pixels, 8, 8, 0);
}

static std::string bench_faderScript(int count) {
    std::string text = "[loading]\nstart 0\nend 0.01\nparam 1\nparam 0.5\nparam 0\nparam 1\n"
                       "string data/back.tga\nstring data/front.tga\n";
    char section[160];
    for (int i = 0; i < count; i++) {
        snprintf(section, sizeof section,
                 "[efxFader]\nstart %g\nend %g\nlayer 1\nparam 0\nparam 0\nparam 0\nparam 1\n"
                 "param 0\nparam 0\nparam 0\nparam 0\n",
                 i * 0.01, i * 0.01 + 0.01);
        text += section;
    }
    return text;
}

static void bench_loadSections(benchmark::State &state) {
    bench_openWindow();
    bench_enterFolder();
    const std::string text = bench_faderScript((int)state.range(0));
    for (auto _ : state) {
        const int kept = arena_current();
        const int demo = arena_open();
        dkernel_parseScript(text.data(), text.size());
        init_control_vars();
        init_sectionQueues();
        state.PauseTiming();
        tex_releaseGeneration(demo);
        arena_release(demo);
        arena_switch(kept);
        free(demoSystem.demoName);
        state.ResumeTiming();
    }
    state.counters["per section"] = benchmark::Counter((double)state.iterations() * state.range(0),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// the wall clock: most of a loading picture's cost is waiting for the display
BENCHMARK(bench_loadSections)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
