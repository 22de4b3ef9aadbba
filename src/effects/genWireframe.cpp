// Section type `genWireframe`: a 3DS model as a turning wire frame in a pulsing colour, seen from
// the type's own fixed camera at the origin looking along +z, which it loads itself every frame;
// an optional distance param sets the model that far ahead, so it is seen from outside.
#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>

#include "gfx/glstate.h"
#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"
#include "toolkit/model.h"
#include "toolkit/random.h"

struct GenWireframeVars {
    Scene3ds *object;       // each section draws its own model
};

SECTION_VARS(genWireframe, GenWireframeVars);

static Camera *cam;         // shared by every section of the type, never moved

void preload_genWireframe() {
    cam = camera_fixed(60.0f, 0.01f, 100.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f});
}

void init_genWireframe() {}
void end_genWireframe() {}

void load_genWireframe() {
    Section *s = mySection;
    GenWireframeVars *v = (GenWireframeVars *)s->vars;
    v->object = model_load(s->strings[0], s->strings[1]);
}

void render_genWireframe() {
    Section *s = mySection;
    const GenWireframeVars *v = (const GenWireframeVars *)s->vars;
    const float *p = s->params;
    const double t = demoSystem.demoTime;

    camera_glprojection(cam);
    camera_glmatrix(cam);

    float red = (float)(p[WIREFRAME_RED_BASE] + p[WIREFRAME_RED_AMPLITUDE] * sin(p[WIREFRAME_RED_SPEED] * t));
    float green = (float)(p[WIREFRAME_GREEN_BASE] + p[WIREFRAME_GREEN_AMPLITUDE] * sin(p[WIREFRAME_GREEN_SPEED] * t));
    float blue = (float)(p[WIREFRAME_BLUE_BASE] + p[WIREFRAME_BLUE_AMPLITUDE] * sin(p[WIREFRAME_BLUE_SPEED] * t));
    // blending is off, so alpha shows nothing; its draw still advances the shared generator
    float alpha = (float)(p[WIREFRAME_ALPHA_BASE] + p[WIREFRAME_ALPHA_RANDOM] * 0.01 * (myRand() % 100));
    glColor4f(red, green, blue, alpha);

    // a width that is not above 0 (or not a number) is no line at all
    float width = p[WIREFRAME_LINE_WIDTH];
    if (!(width > 0.0f) || !isfinite(width)) return;

    const bool cull = p[WIREFRAME_CULL] == 1.0f;
    gl_state(GLS_DEPTH_TEST | GLS_DEPTH_WRITE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (cull) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }
    // widths are pixels of a 512-row render target: the lines keep their look at any size
    glLineWidth(width * glDriver.rttHeight / 512.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // ahead of the camera, still turning about its own centre
    if (s->paramCount > WIREFRAME_DISTANCE && isfinite(p[WIREFRAME_DISTANCE]))
        glTranslatef(0.0f, 0.0f, p[WIREFRAME_DISTANCE]);
    glRotatef((float)(10.0 * t), 0.0f, 1.0f, 0.0f);
    render_flat3ds(v->object);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);
    if (cull) glDisable(GL_CULL_FACE);
    glPopMatrix();
    gl_state(GLS_DEFAULT);
}
