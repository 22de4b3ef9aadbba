// Section type `redsun`: six copies of one glow quad turning about the origin, added onto the
// frame without depth in a colour of three sine waves and a flickering alpha; the camera follows
// one spline.
#include <GL/gl.h>
#include <math.h>

#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/error.h"
#include "kernel/sections.h"
#include "scenes/halo.h"
#include "toolkit/camera.h"
#include "toolkit/freecam.h"
#include "toolkit/random.h"
#include "toolkit/rect.h"
#include "toolkit/spline.h"

// Made once for the type, shared by every redsun section.
static int tex_halo;            // the glow picture, tinted and faded by the current colour
static Rect3d rect3d_halo;      // 3 x 3 in the plane z = 0
static Camera *cam;

void preload_redsun() {
    tex_halo = tex_picture("data/redsun/textures/electronicflare.jpg", TEX_LINEAR | TEX_MODULATE);
    cam = camera_fixed(60.0f, 0.01f, 100.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    rect3d_init(&rect3d_halo, tex_halo, 3.0f, 3.0f);
}

void load_redsun() {
}

void init_redsun() {}
void end_redsun() {}

// base + amplitude * sin(speed * t): the product in single precision, the sine in double.
static float redsun_wave(const float *p, float t) {
    return (float)(p[0] + p[1] * sin((double)(p[2] * t)));
}

void render_redsun() {
    Section *s = mySection;
    const float t = s->runTime;
    const float *p = s->params;

    camera_followSpline(cam, s->splines[0], t);
    interactive_mov(cam, demoSystem.cameraStep);

    // exactly one draw a frame: every later draw of the demo depends on the count
    const unsigned flicker = myRand() % 100;
    const float alpha = (float)(p[10] + (p[11] * 0.01) * flicker);
    glColor4f(redsun_wave(p + 1, t), redsun_wave(p + 4, t), redsun_wave(p + 7, t), alpha);

    camera_glprojection(cam);
    camera_glmatrix(cam);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // the copies cross each other: each adds in full, none hides the ones drawn after it
    glDepthMask(GL_FALSE);
    for (const float *turn : haloTurn) {
        // each copy turns from the camera's frame alone
        glPushMatrix();
        glRotatef(turn[0] * t, turn[1], turn[2], turn[3]);
        rect3d_render(&rect3d_halo);
        glPopMatrix();
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}
