// Section type `efxRadialBlur`: a zoom blur of the frame drawn so far. Each pass copies the frame
// into a texture and adds it back over itself a little more enlarged about a moving centre; the
// strength (alpha) and enlargement (step) follow keyframes placed at the section's syncs.
#include <GL/gl.h>
#include <limits.h>
#include <math.h>

#include "base/error.h"
#include "gfx/gldriver.h"
#include "gfx/glstate.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"

SECTION_NO_VARS(efxRadialBlur);

static int rtTexture;   // the blur's copy of the frame, render-target sized, shared by every blur

// A param of the section; those beyond the list read as 0 like the ones not given (keyframes
// of a section with many syncs run past the end).
static float blur_param(const Section *s, int i) {
    return i < SECTION_ITEMS_MAX ? s->params[i] : 0.0f;
}

// Passes p = 0, 1, 2, ... run while p < value; counted with an int so that a large value ends.
static int blur_passes(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= (float)INT_MAX) return INT_MAX;
    return (int)ceilf(value);
}

// Alpha and step at section time t: keyframe 0 at 0, keyframe k at syncs[k - 1], the last at
// the section's end.
static void blur_keyframe(const Section *s, float t, float *alpha, float *step) {
    const int n = s->syncCount;
    int from;
    float t0, t1;
    if (n == 0) {
        from = 0;
        t0 = 0.0f;
        t1 = s->duration;
    } else if (t < s->syncs[0]) {
        from = 0;
        t0 = 0.0f;
        t1 = s->syncs[0];
    } else {
        int i = 0;
        while (i < n - 1 && !(s->syncs[i] <= t && t < s->syncs[i + 1])) i++;
        if (i < n - 1) {
            from = i + 1;
            t0 = s->syncs[i];
            t1 = s->syncs[i + 1];
        } else if (s->syncs[n - 1] <= t && t <= s->duration) {
            // the frame at the very end belongs to the last interval
            from = n;
            t0 = s->syncs[n - 1];
            t1 = s->duration;
        } else {
            *alpha = 1.0f;
            *step = 0.05f;
            return;
        }
    }
    const int to = from + 1;
    const float a0 = blur_param(s, BLUR_ALPHA_0 + 2 * from), b0 = blur_param(s, BLUR_STEP_0 + 2 * from);
    const float a1 = blur_param(s, BLUR_ALPHA_0 + 2 * to), b1 = blur_param(s, BLUR_STEP_0 + 2 * to);
    if (!(t1 - t0 > 0.0f)) {
        // an interval of no length is already at its later keyframe
        *alpha = a1;
        *step = b1;
        return;
    }
    const float f = (t - t0) / (t1 - t0);
    *alpha = a0 + (a1 - a0) * f;
    *step = b0 + (b1 - b0) * f;
}

// One enlarged copy over the unit square; s is this pass's enlargement.
static void draw_blur(float s) {
    const Section *sec = mySection;
    const float u = section_progress(sec, sec->runTime);
    const float *p = sec->params;
    const float cx = p[BLUR_CENTRE_X_START] * (1.0f - u) + p[BLUR_CENTRE_X_END] * u;
    const float cy = p[BLUR_CENTRE_Y_START] * (1.0f - u) + p[BLUR_CENTRE_Y_END] * u;
    glBegin(GL_QUADS);
    glTexCoord2f(2.0f * s * cx, 1.0f - 2.0f * s * cy);
    glVertex2f(0.0f, 1.0f);
    glTexCoord2f(2.0f * s * cx, s);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(1.0f - s, s);
    glVertex2f(1.0f, 0.0f);
    glTexCoord2f(1.0f - s, 1.0f - 2.0f * s * cy);
    glVertex2f(1.0f, 1.0f);
    glEnd();
}

void preload_efxRadialBlur() {
    rtTexture = tex_target(TEX_LINEAR | TEX_CLAMP | TEX_MODULATE);
}

void load_efxRadialBlur() {
    if (!isfinite(mySection->params[BLUR_PASSES]))
        dkernel_error("Script: invalid number of passes in radial blur effect");
}

void init_efxRadialBlur() {}
void end_efxRadialBlur() {}

void render_efxRadialBlur() {
    const Section *s = mySection;
    float alpha, step;
    blur_keyframe(s, s->runTime, &alpha, &step);
    const int passes = blur_passes(s->params[BLUR_PASSES]);
    // no opacity (or one the GL clamps to none) adds nothing to any pixel: a blur that follows a
    // track costs nothing while the track rests
    if (passes <= 0 || !(alpha > 0.0f)) return;

    camera_begin2d(GLS_BLEND_ADD);
    tex_bind(rtTexture);
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    // pass 0 lays the frame exactly over itself: the frame times 1 + alpha, drawn as the
    // destination colour scaled by alpha, which spares a copy and a textured fill
    gl_stateChange(GLS_TEXTURE | GLS_BLEND_BITS, GLS_SRC_DST_COLOR | GLS_DST_ONE);
    glColor4f(alpha, alpha, alpha, 1.0f);
    glBegin(GL_QUADS);
    glVertex2f(0.0f, 1.0f);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(1.0f, 0.0f);
    glVertex2f(1.0f, 1.0f);
    glEnd();
    gl_stateChange(GLS_BLEND_BITS, GLS_TEXTURE | GLS_BLEND_ADD);
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    for (int p = 1; p < passes; p++) {
        // each pass takes the frame with the earlier passes already added
        gldrv_targetDrawn();
        gldrv_resolve();
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, glDriver.rttWidth, glDriver.rttHeight);
        draw_blur((float)p * step);
    }
    camera_end2d();
}
