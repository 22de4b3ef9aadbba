// Demo clock: demo time follows the wall clock, or steps by exactly 1/recordFps per frame in
// record mode; also measures the frame rate over windows of 0.2 demo seconds.
#include "kernel/dkernel.h"

// SDL's millisecond counter when the clock was started. Elapsed time is the unsigned difference
// of two counter values, so it stays right when the 32-bit counter wraps (after 49.7 days) and
// keeps whole milliseconds however long the player has been running.
static Uint32 timerBaseTicks;

void timer_start(Uint32 ticks) {
    timerBaseTicks = ticks;
    demoSystem.timerBase = ticks * 0.001;
}

void timer_step(Uint32 ticks) {
    DemoSystem &d = demoSystem;
    if (d.record) {
        d.frameTime = 1.0f / d.recordFps;
    } else {
        // the step that brings demoTime to demoStart + (now - start), so it never drifts
        double elapsed = (Uint32)(ticks - timerBaseTicks) * 0.001;
        d.frameTime = (float)(d.demoStart + elapsed - d.demoTime);
    }
    d.fpsTime += d.frameTime;
    d.demoTime += d.frameTime;   // single-precision accumulation, as recorded frames expect
    d.fpsFrames++;
    if (d.fpsTime > 0.2f) {
        d.fps = d.fpsFrames / d.fpsTime;
        d.fpsTime = 0.0f;
        d.fpsFrames = 0;
    }
    d.frameCount++;
}

void init_timer() {
    timer_start(SDL_GetTicks());
}

void process_timer() {
    timer_step(SDL_GetTicks());
}
