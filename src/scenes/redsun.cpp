// Section type `redsun`: six copies of one glow quad turning about the origin, added onto the
// frame without depth in a colour of three sine waves and a flickering alpha; the camera follows
// one spline.
#include <GL/gl.h>
#include <math.h>

#include "base/error.h"
#include "gfx/glstate.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/freecam.h"
#include "kernel/sections.h"
#include "scenes/halo.h"
#include "toolkit/camera.h"
#include "toolkit/random.h"
#include "toolkit/rect.h"
#include "toolkit/spline.h"

// Made once for the type, shared by every redsun section.
static int tex_halo;            // the glow picture, tinted and faded by the current colour
static Rect3d rect3d_halo;      // 3 x 3 in the plane z = 0

struct RedsunVars {
    Camera *camera;             // set from the spline every frame, then the free camera's moves
};

SECTION_VARS(redsun, RedsunVars);

void preload_redsun() {
    tex_halo = tex_picture("data/redsun/textures/electronicflare.jpg", TEX_LINEAR | TEX_MODULATE);
    rect3d_init(&rect3d_halo, tex_halo, 3.0f, 3.0f);
}

void load_redsun() {
    RedsunVars *v = (RedsunVars *)mySection->vars;
    v->camera = camera_fixed(60.0f, 0.01f, 100.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
}

void init_redsun() {}
void end_redsun() {}

// base + amplitude * sin(speed * t): the product in single precision, the sine in double.
static float redsun_wave(float base, float amplitude, float speed, float t) {
    return (float)(base + amplitude * sin((double)(speed * t)));
}

void render_redsun() {
    Section *s = mySection;
    Camera *cam = ((RedsunVars *)s->vars)->camera;
    const float t = s->runTime;
    const float *p = s->params;

    camera_followSpline(cam, s->splines[0], t);
    interactive_mov(cam, demoSystem.cameraStep);

    // exactly one draw a frame: every later draw of the demo depends on the count
    const unsigned flicker = myRand() % 100;
    const float alpha = (float)(p[REDSUN_ALPHA_BASE] + (p[REDSUN_ALPHA_FLICKER] * 0.01) * flicker);
    glColor4f(redsun_wave(p[REDSUN_RED_BASE], p[REDSUN_RED_AMPLITUDE], p[REDSUN_RED_SPEED], t),
              redsun_wave(p[REDSUN_GREEN_BASE], p[REDSUN_GREEN_AMPLITUDE], p[REDSUN_GREEN_SPEED], t),
              redsun_wave(p[REDSUN_BLUE_BASE], p[REDSUN_BLUE_AMPLITUDE], p[REDSUN_BLUE_SPEED], t), alpha);

    camera_glprojection(cam);
    camera_glmatrix(cam);

    // the copies cross each other: each adds in full, none hides the ones drawn after it
    gl_state(GLS_DEPTH_TEST | GLS_TEXTURE | GLS_BLEND_ADD);
    for (const float *turn : haloTurn) {
        // each copy turns from the camera's frame alone
        glPushMatrix();
        glRotatef(turn[0] * t, turn[1], turn[2], turn[3]);
        rect3d_render(&rect3d_halo);
        glPopMatrix();
    }
    gl_state(GLS_DEFAULT);
}
