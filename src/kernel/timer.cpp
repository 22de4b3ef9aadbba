// Demo clock: demo time follows the wall clock, or in record mode is exactly demoStart + k/recordFps
// at frame k; also measures the frame rate over windows of 0.2 demo seconds.
#include "kernel/dkernel.h"

#include <math.h>

// SDL's millisecond counter when the clock was started. Elapsed time is the unsigned difference
// of two counter values, so it stays right when the 32-bit counter wraps (after 49.7 days) and
// keeps whole milliseconds however long the player has been running.
static Uint32 timerBaseTicks;
static Uint32 lastTicks;        // counter at the previous step: the free camera's wall step

void timer_start(Uint32 ticks) {
    timerBaseTicks = ticks;
    lastTicks = ticks;
    demoSystem.timerBase = ticks * 0.001;
}

// The base that makes the running clock read demoTime now. Rounded up to the millisecond, so
// the next step is never negative.
static void timer_rebase(Uint32 ticks) {
    double held = ceil((double)(demoSystem.demoTime - demoSystem.demoStart) * 1000.0);
    timerBaseTicks = ticks - (Uint32)(Sint32)held;
    demoSystem.timerBase = timerBaseTicks * 0.001;
}

void timer_hold(int paused, Uint32 ticks) {
    demoSystem.paused = paused;
    if (!paused) timer_rebase(ticks);
}

void timer_moveTo(float target, Uint32 ticks) {
    demoSystem.demoTime = target;
    demoSystem.frameTime = 0.0f;
    if (!demoSystem.paused) timer_rebase(ticks);
}

void timer_step(Uint32 ticks) {
    DemoSystem &d = demoSystem;
    float wallStep = (Uint32)(ticks - lastTicks) * 0.001f;
    lastTicks = ticks;
    // counted and divided, not summed: a float sum of 1/30 reaches 8 s a frame late
    const float recorded = d.record ? (float)(d.demoStart + (double)(d.frameCount + 1) / d.recordFps) : 0.0f;
    if (d.record) {
        d.frameTime = recorded - d.demoTime;
    } else if (d.paused) {
        // the picture holds, frame counter included, while the free camera keeps flying at
        // wall-clock speed
        d.frameTime = 0.0f;
        d.cameraStep = wallStep;
        return;
    } else {
        // the step that brings demoTime to demoStart + (now - start), so it never drifts
        double elapsed = (Uint32)(ticks - timerBaseTicks) * 0.001;
        d.frameTime = (float)(d.demoStart + elapsed - d.demoTime);
    }
    d.fpsTime += d.frameTime;
    d.demoTime = d.record ? recorded : d.demoTime + d.frameTime;
    d.fpsFrames++;
    if (d.fpsTime > 0.2f) {
        d.fps = d.fpsFrames / d.fpsTime;
        d.fpsTime = 0.0f;
        d.fpsFrames = 0;
    }
    d.frameCount++;
    d.cameraStep = d.frameTime;
}

void init_timer() {
    timer_start(SDL_GetTicks());
}

void process_timer() {
    timer_step(SDL_GetTicks());
}
