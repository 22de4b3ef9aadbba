// What the whole-frame benches share: the 800 x 600 window with its 512 x 512 render target,
// sections made as the scheduler makes them, and frames drawn as the scheduler draws them.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>

struct Section;
struct Spline;

// With ZELBAR_BENCH_BRIEF set (a check that every benchmark still runs, as CI does), a time or a
// repetition count a benchmark asks for is cut to the least; otherwise it is the one given.
double bench_minTime(double seconds);
int bench_repetitions(int count);

void bench_openWindow();                                          // once per program; later calls do nothing
Spline *bench_spline(const char *path, float duration);           // keys spread evenly over duration
Section *bench_section(int type, std::initializer_list<const char *> strings, std::initializer_list<float> params,
                       const char *splinePath, float duration);   // loaded and started; no spline when null
Section *bench_orbitCamera(float duration);                       // genCamera round the origin, 60 degrees
Section *bench_chromeKnot(float duration);                        // genEnvironment: the chrome knot, moving
void bench_draw(Section *const *sections, int count, float t);    // clear, render each at t; nulls skipped
void bench_frame(Section *const *sections, int count, float t);   // bench_draw, target to window, swap
void bench_run(benchmark::State &state, std::initializer_list<Section *> sections,
               float duration);                                   // frames 1/60 s apart, back to 0 after duration
