// Section type `genEnvironment`: one model sphere-mapped with a picture of its own, optionally
// placed, turned and scaled by a spline.
#include <GL/gl.h>
#include <stdlib.h>

#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/model.h"
#include "toolkit/spline.h"

struct GenEnvironmentVars {
    Scene3ds *model;
    int texture;            // the environment picture
};

SECTION_VARS(genEnvironment, GenEnvironmentVars);

void preload_genEnvironment() {}
void init_genEnvironment() {}
void end_genEnvironment() {}

void load_genEnvironment() {
    Section *s = mySection;
    GenEnvironmentVars *v = (GenEnvironmentVars *)s->vars;
    v->model = model_load(s->strings[0], s->strings[1]);
    v->texture = tex_picture(s->strings[2], TEX_LINEAR);
}

void render_genEnvironment() {
    Section *s = mySection;
    const GenEnvironmentVars *v = (const GenEnvironmentVars *)s->vars;

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (s->splineCount == 1) {
        float value[9];
        spline_read(s->splines[0], s->runTime, value, 9);
        glScalef(value[0], value[1], value[2]);
        glRotatef(value[3], 1.0f, 0.0f, 0.0f);
        glRotatef(value[4], 0.0f, 1.0f, 0.0f);
        glRotatef(value[5], 0.0f, 0.0f, 1.0f);
        glTranslatef(value[6], value[7], value[8]);
    }
    // replace mode: the current colour does not tint the picture
    tex_bind(v->texture);
    render_env3ds(v->model);
    glPopMatrix();
}
