// Section type `gen3Dimage`: a picture as a flat quad in the current view (its pixels scaled, about
// a centre), added onto the frame with an alpha moving from the start's to the end's.
#include <GL/gl.h>
#include <stdlib.h>

#include "gfx/glstate.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/rect.h"

struct ImageVars {
    int texture;
    Rect3d quad;
};

SECTION_VARS(gen3Dimage, ImageVars);

void preload_gen3Dimage() {}
void init_gen3Dimage() {}
void end_gen3Dimage() {}

void load_gen3Dimage() {
    Section *s = mySection;
    ImageVars *v = (ImageVars *)s->vars;
    v->texture = tex_picture(s->strings[0], TEX_LINEAR | TEX_CLAMP);
    const Texture *t = tex_array[v->texture];
    rect3d_init(&v->quad, v->texture, (float)t->width, (float)t->height);
}

void render_gen3Dimage() {
    const Section *s = mySection;
    const ImageVars *v = (const ImageVars *)s->vars;
    const float *p = s->params;

    float alpha = section_ramp(s, s->runTime, p[IMAGE_ALPHA_START], p[IMAGE_ALPHA_END]);

    // replace mode: the picture's colour, weighted by the vertex alpha, added onto the frame
    glColor4f(0.0f, 0.0f, 0.0f, alpha);
    gl_state(GLS_DEPTH_WRITE | GLS_TEXTURE | GLS_BLEND_ADD);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(p[IMAGE_CENTRE_X], p[IMAGE_CENTRE_Y], p[IMAGE_CENTRE_Z]);
    glScalef(p[IMAGE_SCALE_X], p[IMAGE_SCALE_Y], 1.0f);
    rect3d_render(&v->quad);
    glPopMatrix();
    gl_state(GLS_DEFAULT);
}
