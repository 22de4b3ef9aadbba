// Section type `gen3DS`: four sphere-mapped models from one folder, added over each other; the last
// three turn about tilted axes and mirror the previous frame. An optional spline places the group.
#include <GL/gl.h>
#include <stdlib.h>

#include "gfx/glstate.h"
#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/model.h"
#include "toolkit/spline.h"

#define GEN3DS_MODELS 4

struct Gen3DSVars {
    Scene3ds *models[GEN3DS_MODELS];    // script order
};

SECTION_VARS(gen3DS, Gen3DSVars);

void preload_gen3DS() {}
void init_gen3DS() {}
void end_gen3DS() {}

void load_gen3DS() {
    Section *s = mySection;
    Gen3DSVars *v = (Gen3DSVars *)s->vars;
    // a file named twice is read twice: every model is its own
    for (int i = 0; i < GEN3DS_MODELS; i++) v->models[i] = model_load(s->strings[0], s->strings[i + 1]);
}

void render_gen3DS() {
    Section *s = mySection;
    const Gen3DSVars *v = (const Gen3DSVars *)s->vars;
    float t = s->runTime;

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glScalef(0.1f, 0.1f, 0.1f);
    if (s->splineCount == 1) {
        float value[9];
        spline_read(s->splines[0], t, value, 9);
        glScalef(value[0], value[1], value[2]);
        glRotatef(value[3], 1.0f, 0.0f, 0.0f);
        glRotatef(value[4], 0.0f, 1.0f, 0.0f);
        glRotatef(value[5], 0.0f, 0.0f, 1.0f);
        glTranslatef(value[6], value[7], value[8]);
    }

    gl_state(GLS_DEFAULT | GLS_BLEND_ONE_ONE);

    // the first model takes whatever texture the sections below left bound
    render_env3ds(v->models[0]);
    // the rotations accumulate: each model turns with the ones before it
    glRotatef(t * 80.0f, -0.5f, 1.25f, 0.3f);
    tex_bind(rtTexID);      // the previous frame
    render_env3ds(v->models[1]);
    glRotatef(t * 45.0f + 60.0f, -0.5f, 1.25f, 0.38f);
    render_env3ds(v->models[2]);
    glRotatef(t * 30.0f + 220.0f, -0.5f, 1.25f, 0.3f);
    render_env3ds(v->models[3]);

    gl_state(GLS_DEFAULT);
    glPopMatrix();
}
