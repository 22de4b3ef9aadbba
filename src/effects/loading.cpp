// Section type `loading`: the screen shown while the demo is prepared (a background picture, a
// second picture fading in with the progress, a progress bar); also drawable as a section.
#include <GL/gl.h>
#include <stdlib.h>

#include "gfx/glstate.h"
#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"
#include "toolkit/rect.h"

struct LoadingVars {
    int frontTexture;
    int backTexture;
    Rect2d quad;
    float barLeft, barBottom, barRight, barTop;
    float barWidth;
    float barColor[4];
    int loaded;             // its pictures are decoded
};

SECTION_VARS(loading, LoadingVars);

void preload_loading() {}
void init_loading() {}
void end_loading() {}

void load_loading() {
    Section *s = mySection;
    LoadingVars *v = (LoadingVars *)s->vars;
    // start-up loads the loading section before the others, and again with the sections of its
    // window: its pictures are decoded once
    if (v->loaded) return;
    v->loaded = 1;
    v->backTexture = tex_picture(s->strings[0], TEX_LINEAR | TEX_CLAMP);
    v->frontTexture = tex_picture(s->strings[1], TEX_LINEAR | TEX_CLAMP);

    rect2d_unitSquare(&v->quad, 0);     // drawn with either picture bound
    v->barLeft = 0.15f;
    v->barBottom = 0.18f;
    v->barRight = 0.85f;
    v->barTop = 0.2f;
    v->barWidth = v->barRight - v->barLeft;
    const int bar[4] = {LOADING_BAR_RED, LOADING_BAR_GREEN, LOADING_BAR_BLUE, LOADING_BAR_ALPHA};
    for (int i = 0; i < 4; i++) v->barColor[i] = s->params[bar[i]];
}

static void loading_drawQuad(const Rect2d &q) {
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glTexCoord2fv(q.texCoords[i]);
        glVertex2fv(q.vertices[i]);
    }
    glEnd();
}

void render_loading() {
    const LoadingVars *v = (const LoadingVars *)mySection->vars;
    int total = demoSystem.typesToLoad + demoSystem.sectionsToLoad;
    float p = total > 0 ? (float)demoSystem.loadedCount / total : 0.0f;

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera_begin2d(GLS_BLEND_ALPHA);

    // fully loaded, the front picture covers the back one exactly: a fill spared each frame
    if (p < 1.0f) {
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
        tex_bind(v->backTexture);
        loading_drawQuad(v->quad);
    }
    glColor4f(1.0f, 1.0f, 1.0f, p);
    tex_bind(v->frontTexture);
    // and, opaque, it is itself whatever lies under it: no blending, no read of the frame
    if (p >= 1.0f) gl_stateChange(GLS_BLEND_BITS, 0);
    loading_drawQuad(v->quad);
    gl_stateChange(GLS_BLEND_BITS | GLS_TEXTURE, GLS_BLEND_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, v->barColor[3]);
    glBegin(GL_LINE_LOOP);
    glVertex2f(v->barLeft, v->barBottom);
    glVertex2f(v->barLeft, v->barTop);
    glVertex2f(v->barRight, v->barTop);
    glVertex2f(v->barRight, v->barBottom);
    glEnd();
    float right = v->barLeft + v->barWidth * p;
    glColor4fv(v->barColor);
    glBegin(GL_QUADS);
    glVertex2f(v->barLeft, v->barBottom);
    glVertex2f(v->barLeft, v->barTop);
    glVertex2f(right, v->barTop);
    glVertex2f(right, v->barBottom);
    glEnd();
    gl_stateChange(0, GLS_TEXTURE);
    camera_end2d();
}
