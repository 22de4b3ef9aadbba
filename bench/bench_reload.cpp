// Time of one hot reload of the bundled production at a chosen second (parse, give the old demo
// back, preload and load everything again, run forward unseen to that second), in the production's
// own window. Run it from a folder made by zelbar_assets, with a display, e.g.:
//   bench_reload --benchmark_repetitions=5 --benchmark_report_aggregates_only 2>/dev/null
#include <benchmark/benchmark.h>

#include <stdio.h>

#include "kernel/dkernel.h"
#include "kernel/reload.h"
#include "kernel/sections.h"

static void bench_openProduction() {
    static bool open = false;
    if (open) return;
    open = true;
    dkernel_loadScript();
    demoSystem.debug = 1;       // reload only watches in debug mode
    demoSystem.record = 0;
    dkernel_openDemo();
}

static void bench_reloadAt(benchmark::State &state) {
    bench_openProduction();
    const float second = (float)state.range(0);
    section_advance(second);
    demoSystem.demoTime = second;
    for (auto _ : state) {
        if (!reload_demo()) state.SkipWithError("the production did not reload");
    }
}
// the title, the lake's breakdown, the chrome torus and the last slide
BENCHMARK(bench_reloadAt)->Arg(2)->Arg(18)->Arg(26)->Arg(38)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
