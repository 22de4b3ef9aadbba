// Debug overlays drawn with the debug font at the top-left of the picture, after the frame has
// been copied to the window: the frame rate alone, or the timing block.
#include "gfx/overlay.h"

#include <stdio.h>

#include "gfx/font.h"
#include "kernel/dkernel.h"
#include "sound/sound.h"
#include "toolkit/camera.h"

void overlay_timingText(char *text, size_t size) {
    const DemoSystem &d = demoSystem;
    const Camera *cam = d.activeCamera;
    if (cam) {
        snprintf(text, size,
                 "fps %.0f\nframe %d second %.1f/%.1f\nsound %0.1f\n\ncamera position\n"
                 "loc x: %5.1f tgt x: %.1f\nloc y: %5.1f tgt y: %.1f\nloc z: %5.1f tgt z: %.1f\n",
                 d.fps, d.frameCount, d.demoTime, d.demoEnd, sound_cpu(), cam->location.x,
                 cam->target.x, cam->location.y, cam->target.y, cam->location.z, cam->target.z);
    } else {
        snprintf(text, size, "fps %.0f\nframe %d second %.1f/%.1f\nsound %0.1f", d.fps,
                 d.frameCount, d.demoTime, d.demoEnd, sound_cpu());
    }
}

void drawFps() {
    glPrintf(debugFont, "fps %.0f", demoSystem.fps);
}

void drawTiming() {
    char text[256];
    overlay_timingText(text, sizeof text);
    glPrintf(debugFont, "%s", text);
}
