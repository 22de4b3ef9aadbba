// Demo clock: demo time follows the wall clock, or steps by exactly 1/recordFps per frame in
// record mode; also measures the frame rate over windows of 0.2 demo seconds.
#include "kernel/dkernel.h"

void init_timer() {
    demoSystem.timerBase = SDL_GetTicks() * 0.001;
}

void process_timer() {
    DemoSystem &d = demoSystem;
    if (d.record) {
        d.frameTime = 1.0f / d.recordFps;
    } else {
        // the step that brings demoTime to demoStart + (now - timerBase), so it never drifts
        float now = SDL_GetTicks() * 0.001;
        d.frameTime = (now - d.demoTime) + d.demoStart - d.timerBase;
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
