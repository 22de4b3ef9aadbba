// Section type `efxFader`: a flat colour over the frame drawn so far, its red, green, blue and
// opacity moving linearly from params 0-3 at the section's start to params 4-7 at its end.
#include <GL/gl.h>

#include "kernel/dkernel.h"
#include "kernel/error.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"
#include "toolkit/rect.h"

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

    glDisable(GL_TEXTURE_2D);
    camera_begin2d(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(p[0] + (p[4] - p[0]) * f, p[1] + (p[5] - p[1]) * f, p[2] + (p[6] - p[2]) * f,
              p[3] + (p[7] - p[3]) * f);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) glVertex2fv(rect_fadeQUAD.vertices[i]);
    glEnd();
    camera_end2d();
    glEnable(GL_TEXTURE_2D);
}
