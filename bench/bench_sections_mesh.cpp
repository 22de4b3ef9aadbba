// Frame time of the mesh feedback effect over a scene as the production uses it: a whole frame
// (clear, camera, chrome knot, mesh effect, render target to the window, swap) in an 800 x 600
// window with a 512 x 512 render target, replacing (one frame copy) and adding (two copies),
// against the same frame without the effect.
// Run it from a folder made by zelbar_assets (it reads data/models/, data/textures/ and
// data/splines/), with a display, e.g.:
//   bench_sections_mesh --benchmark_repetitions=9 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include "benchutil.h"
#include "kernel/sections.h"

static const float DURATION = 16.0f;   // seconds the placement and camera splines are spread over

static Section *camera, *environment, *replacing, *adding;

static void bench_openSections() {
    if (camera) return;
    bench_openWindow();
    camera = bench_orbitCamera(DURATION);
    environment = bench_chromeKnot(DURATION);
    // swirl replacing the picture; zoom trails added over it
    replacing = bench_section(SECTION_EFXRENDERMESH, {}, {3, 0.9f, 0.6f, 0}, nullptr, DURATION);
    adding = bench_section(SECTION_EFXRENDERMESH, {}, {1, 0.9f, 0.6f, 1}, nullptr, DURATION);
}

// Frames of the camera and the knot, the section given (if any) drawn last.
static void bench_runScene(benchmark::State &state, Section **section) {
    bench_openSections();
    bench_run(state, {camera, environment, section ? *section : nullptr}, DURATION);
}

static void BM_frameKnotOnly(benchmark::State &state) { bench_runScene(state, nullptr); }
static void BM_frameKnotMeshReplacing(benchmark::State &state) { bench_runScene(state, &replacing); }
static void BM_frameKnotMeshAdding(benchmark::State &state) { bench_runScene(state, &adding); }

// The GL draws on threads of its own: the main thread's CPU time says little, so the runs are
// sized by wall-clock time.
BENCHMARK(BM_frameKnotOnly)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameKnotMeshReplacing)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameKnotMeshAdding)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();

BENCHMARK_MAIN();
