// Frame time of the particle sections as the bundled production uses them: whole frames (clear,
// cameras, the sections drawn with them, render target to the window, swap) in an 800 x 600
// window with a 512 x 512 render target at the start, middle and end of each section's window;
// and particle_update with particle_render alone for 10,000 and 100,000 particles. Wall-clock
// time: most of a frame is spent in the GL's own threads, not in this one.
// Run it from a folder made by zelbar_assets (it reads data/meditation/, data/redsun/,
// data/title/, data/particletitle/, data/textures/ and data/splines/), with a display, e.g.:
//   bench_sections_particles --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <stdlib.h>
#include <string.h>

#include "base/arena.h"
#include "benchutil.h"
#include "gfx/texture.h"
#include "kernel/sections.h"
#include "toolkit/particles.h"
#include "toolkit/random.h"
#include "toolkit/spline.h"

// The production's times, in seconds (two a bar): the orbit camera runs through all 41 bars.
static const float ORBIT_LENGTH = 82.0f;
static const float TEX_START = 24.0f, TEX_LENGTH = 8.0f;        // genParticletex, bars 12-16
static const float TITLE_START = 40.0f, TITLE_LENGTH = 8.0f;    // particletitle, bars 20-24
static const float TITLE_SYNC = 5.0f;                           // its gathering ends at bar 2.5
static const float PATH_START = 72.0f, PATH_LENGTH = 10.0f;     // genPathway, bars 36-41

static Section *texOrbit, *sun, *front, *texParticles;
static Section *titleOrbit, *title;
static Section *pathOrbit, *pathway;

// The orbit camera as it stands from production time `start` on: its keys moved back by start,
// so that the section time t of a frame reads the orbit at start + t.
static Section *bench_orbitFrom(float start) {
    Section *orbit = bench_section(SECTION_GENCAMERA, {}, {60, 0.1f, 100}, "data/splines/orbit_camera.spl",
                                   ORBIT_LENGTH);
    Spline *spline = orbit->splines[0];
    for (int j = 0; j < spline->keyCount; j++) spline->keys[j].time -= start;
    return orbit;
}

// particletitle takes two splines and a sync, which bench_section does not set.
static Section *bench_title() {
    sectionFunction[SECTION_PARTICLETITLE].preload();
    Section *s = (Section *)calloc(1, sizeof(Section));
    s->type = SECTION_PARTICLETITLE;
    s->endTime = s->duration = TITLE_LENGTH;
    s->syncs[s->syncCount++] = TITLE_SYNC;
    s->params[s->paramCount++] = 1.5f;
    s->strings[s->stringCount++] = strdup("data/title/title.jpg");
    s->splines[s->splineCount++] = bench_spline("data/splines/title_gather.spl", TITLE_LENGTH);
    s->splines[s->splineCount++] = bench_spline("data/splines/title_show.spl", TITLE_LENGTH);
    mySection = s;
    section_allocVars(s);
    sectionFunction[SECTION_PARTICLETITLE].load();
    sectionFunction[SECTION_PARTICLETITLE].init();
    return s;
}

static void bench_openSections() {
    if (texParticles) return;
    bench_openWindow();
    // the corona of sprites round the red sun, facing a camera of its own above the sun
    texOrbit = bench_orbitFrom(TEX_START);
    sectionFunction[SECTION_REDSUN].preload();
    sun = bench_section(SECTION_REDSUN, {},
                        {0, 1.0f, 0.15f, 1.1f, 0.34f, 0.1f, 0.8f, 0.08f, 0.04f, 0.6f, 0.5f, 0.15f},
                        "data/splines/redsun_camera.spl", TEX_LENGTH);
    front = bench_section(SECTION_GENCAMERA, {}, {60, 0.1f, 100}, "data/splines/front_camera.spl", TEX_LENGTH);
    texParticles = bench_section(SECTION_GENPARTICLETEX,
                                 {"data/meditation/textures/circle.jpg", "data/textures/sprite.jpg"},
                                 {0.012f, 0.015f, 3, 0, 0, 0, 0.4f, 1}, nullptr, TEX_LENGTH);
    // the title sets its own camera over the orbit's
    titleOrbit = bench_orbitFrom(TITLE_START);
    title = bench_title();
    // the trail, seen from the orbit
    pathOrbit = bench_orbitFrom(PATH_START);
    pathway = bench_section(SECTION_GENPATHWAY, {"data/textures/sprite.jpg"}, {150, 0.08f, 1.0f, 0.45f, 0.9f},
                            "data/splines/pathway.spl", PATH_LENGTH);
}

// Frames at one section time (the benchmark's argument, in milliseconds), the section started
// afresh first as the scheduler starts it: the trail keeps what it emitted until then.
static void bench_runAt(benchmark::State &state, Section **camera, Section **below, Section **section,
                        Section **between = nullptr) {
    bench_openSections();
    mySection = *section;
    sectionFunction[(*section)->type].init();
    Section *frame[4] = {*camera, below ? *below : nullptr, between ? *between : nullptr, *section};
    const float t = (float)state.range(0) / 1000.0f;
    for (auto _ : state) bench_frame(frame, 4, t);
}

// What the frames cost without particles: the orbit camera alone, and with the red sun the corona
// is drawn over.
static void BM_frameOrbitOnly(benchmark::State &state) {
    bench_openSections();
    for (auto _ : state) bench_frame(&texOrbit, 1, 0.0f);
}
static void BM_frameRedSunOnly(benchmark::State &state) { bench_runAt(state, &texOrbit, nullptr, &sun); }

static void BM_frameGenParticletex(benchmark::State &state) {
    bench_runAt(state, &texOrbit, &sun, &texParticles, &front);
}
static void BM_frameParticletitle(benchmark::State &state) { bench_runAt(state, &titleOrbit, nullptr, &title); }
static void BM_frameGenPathway(benchmark::State &state) { bench_runAt(state, &pathOrbit, nullptr, &pathway); }

// ---------------------------------------------------------------------------------------------
// The toolkit alone: a cloud of live sprites round the origin, seen from the orbit
// ---------------------------------------------------------------------------------------------

static float bench_spread(float range) { return (float)(myRand() % 20001) / 10000.0f * range - range; }

static ParticleSystem *bench_cloud(int count) {
    ParticleSystem *system = particlesystem_init(count, 0.03f);
    system->textures = (int *)arena_malloc(sizeof(int));
    system->textures[0] = tex_load("data/textures/sprite.jpg");
    tex_properties(system->textures[0], TEX_MODULATE);
    system->textureCount = 1;
    particlesystem_load(system);
    for (int i = 0; i < count; i++) {
        system->particles[i].active = 1;
        particle_position(system, i, bench_spread(2), bench_spread(2), bench_spread(2));
        // slow enough to stay in view however many frames the benchmark runs
        particle_speed(system, i, bench_spread(0.001f), bench_spread(0.001f), bench_spread(0.001f));
        particle_duration(system, i, 1.0e6f);
        particle_color(system, i, 0.2f, 0.5f, 1.0f, 1.0f);
    }
    return system;
}

// One step and one drawing of count particles a frame, waited for (glFinish) so that the GL's
// drawing counts; the view is the orbit's at the production's start.
static void BM_particleUpdateRender(benchmark::State &state) {
    bench_openSections();
    const int count = (int)state.range(0);
    ParticleSystem *system = bench_cloud(count);
    Section *view[1] = {texOrbit};
    for (auto _ : state) {
        bench_draw(view, 1, 0.0f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        particle_update(1.0f / 60.0f, system);
        particle_render(system);
        glDisable(GL_BLEND);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * count);
    particlesystem_end(system);
    arena_free(system);
}

// The Euler step alone, without the GL.
static void BM_particleUpdate(benchmark::State &state) {
    bench_openSections();
    const int count = (int)state.range(0);
    ParticleSystem *system = bench_cloud(count);
    for (auto _ : state) {
        particle_update(1.0f / 60.0f, system);
        benchmark::DoNotOptimize(system->particles[0].position);
    }
    state.SetItemsProcessed(state.iterations() * count);
    particlesystem_end(system);
    arena_free(system);
}

// Section times in milliseconds: start, middle, end (the last frame before it); for the title
// also the last frame of the gathering, when every particle is home, and the grown quad after it.
BENCHMARK(BM_frameOrbitOnly)->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameRedSunOnly)->Arg(0)->Arg(4000)->Arg(7983)
    ->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameGenParticletex)->Arg(0)->Arg(4000)->Arg(7983)
    ->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameParticletitle)->Arg(0)->Arg(2500)->Arg(4983)->Arg(7983)
    ->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_frameGenPathway)->Arg(0)->Arg(5000)->Arg(9983)
    ->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_particleUpdateRender)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->MinTime(bench_minTime(2.0))->UseRealTime();
BENCHMARK(BM_particleUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(bench_minTime(1.0));

BENCHMARK_MAIN();
