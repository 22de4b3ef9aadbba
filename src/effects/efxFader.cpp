// Section type `efxFader`: a flat colour over the frame drawn so far, its red, green, blue and
// opacity moving linearly from the start's params to the end's.
#include <GL/gl.h>

#include "base/error.h"
#include "gfx/glstate.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"
#include "toolkit/rect.h"

SECTION_NO_VARS(efxFader);

static Rect2d rect_fadeQUAD;    // the unit square of camera_set2d: the whole viewport

void preload_efxFader() {
    rect2d_unitSquare(&rect_fadeQUAD, 0);
}

void load_efxFader() {
}

void init_efxFader() {}
void end_efxFader() {}

void render_efxFader() {
    const Section *s = mySection;
    const float *p = s->params;
    // the position follows the demo clock, not runTime
    const float f = section_progress(s, demoSystem.demoTime - s->startTime);

    const float alpha = p[FADER_ALPHA_START] + (p[FADER_ALPHA_END] - p[FADER_ALPHA_START]) * f;
    // no opacity leaves every pixel as it is: a fader that follows a flash track costs nothing
    // between its flashes
    if (!(alpha > 0.0f)) return;
    gl_state(GLS_DEPTH_TEST | GLS_DEPTH_WRITE);
    camera_begin2d(GLS_BLEND_ALPHA);
    glColor4f(p[FADER_RED_START] + (p[FADER_RED_END] - p[FADER_RED_START]) * f,
              p[FADER_GREEN_START] + (p[FADER_GREEN_END] - p[FADER_GREEN_START]) * f,
              p[FADER_BLUE_START] + (p[FADER_BLUE_END] - p[FADER_BLUE_START]) * f, alpha);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) glVertex2fv(rect_fadeQUAD.vertices[i]);
    glEnd();
    camera_end2d();
    gl_state(GLS_DEFAULT);
}
