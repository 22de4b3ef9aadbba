// Debug overlays drawn with the debug font at the top-left of the picture, after the frame has
// been copied to the window: the frame rate alone, or the timing block.
#include "kernel/overlay.h"

#include <math.h>
#include <stdio.h>

#include "gfx/font.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "kernel/sync.h"
#include "sound/sound.h"
#include "toolkit/camera.h"

// " bar B.b": the bar and the beat in it, both counted from 0 as the script's bar:N and beat:N
// count, so bar 8.2 is bar:8 and two beats; empty without bpm.
void overlay_barText(char *text, size_t size, float seconds) {
    text[0] = '\0';
    const DemoSystem &d = demoSystem;
    if (!(d.bpm > 0.0f) || !(seconds >= 0.0f)) return;
    // a time written as bar:N reads back as bar N, not as the beat before it
    double beats = floor((double)seconds * d.bpm / 60.0 + 1e-4);
    long bar = (long)(beats / d.beatsPerBar);
    long beat = (long)beats - bar * d.beatsPerBar;
    snprintf(text, size, " bar %ld.%ld", bar, beat);
}

float overlay_endSecond() {
    return dkernel_lastMoment();
}

// The music's second, "off" without music.
static void overlay_soundText(char *text, size_t size) {
    double at = sound_position();
    if (at < 0.0) snprintf(text, size, "off");
    else snprintf(text, size, "%.1f", at);
}

void overlay_timingText(char *text, size_t size) {
    const DemoSystem &d = demoSystem;
    float end = overlay_endSecond();
    char sound[32];
    overlay_soundText(sound, sizeof sound);
    const Camera *cam = d.activeCamera;
    char bar[48];
    overlay_barText(bar, sizeof bar, d.demoTime);
    // with sync tracks, their row and the editor's link
    const char *sync = sync_overlayText();
    const char *syncBreak = sync ? "\n" : "";
    if (!sync) sync = "";
    if (cam) {
        snprintf(text, size,
                 "fps %.0f\nframe %d second %.1f/%.1f%s\nsound %s%s%s\n\ncamera position\n"
                 "loc x: %5.1f tgt x: %.1f\nloc y: %5.1f tgt y: %.1f\nloc z: %5.1f tgt z: %.1f\n",
                 d.fps, d.frameCount, d.demoTime, end, bar, sound, syncBreak, sync, cam->location.x,
                 cam->target.x, cam->location.y, cam->target.y, cam->location.z, cam->target.z);
    } else {
        snprintf(text, size, "fps %.0f\nframe %d second %.1f/%.1f%s\nsound %s%s%s", d.fps,
                 d.frameCount, d.demoTime, end, bar, sound, syncBreak, sync);
    }
}

void drawFps() {
    glPrintf(debugFont, "fps %.0f", demoSystem.fps);
}

void drawTiming() {
    char text[320];
    overlay_timingText(text, sizeof text);
    glPrintf(debugFont, "%s", text);
}
