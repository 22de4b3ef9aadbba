// Section type `genParticletex`: the bright pixels of a picture scattered as sprites and gathered back
// over the section's window, the whole cloud fading from the start's alpha to the end's.
#include "effects/genParticletex.h"

#include <GL/gl.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "base/arena.h"
#include "gfx/glstate.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/particles.h"
#include "toolkit/random.h"
#include "toolkit/vecmath.h"

SECTION_VARS(genParticletex, ParticleTexVars);

void preload_genParticletex() {}
void init_genParticletex() {}
void end_genParticletex() {}

// An alpha in 0..1 as a byte; out-of-range script values saturate instead of wrapping.
static unsigned char particletex_alphaByte(float alpha) {
    float a = alpha * 255.0f;
    if (!(a > 0.0f)) return 0;
    if (a >= 255.0f) return 255;
    return (unsigned char)(int)a;
}

// One scatter coordinate: a random sign and a whole magnitude below range.
static float particletex_scatter(unsigned range) {
    uint32_t s = myRand();
    uint32_t m = myRand();
    float sign = (s & 1) ? -1.0f : 1.0f;
    return sign * (float)(m % range);
}

static bool particletex_bright(const unsigned char *rgb) {
    return (rgb[0] + rgb[1] + rgb[2]) / 3 > 50;
}

// The picture is read as decoded, before upload frees its pixels.
static void init_particles(ParticleTexVars *v, unsigned range) {
    const Section *s = mySection;
    const TexLayout picture = tex_layout(v->picture);
    unsigned char rgb[3];

    int count = 0;
    for (int row = 0; row < picture.height; row++) {
        for (int col = 0; col < picture.width; col++) {
            tex_pixelRGB(picture, col, row, rgb);
            if (particletex_bright(rgb)) count++;
        }
    }
    v->count = count;
    v->particles = count > 0 ? (TexParticle *)arena_calloc((size_t)count, sizeof(TexParticle)) : nullptr;

    unsigned char alpha = particletex_alphaByte(s->params[PARTICLETEX_ALPHA_START]);
    TexParticle *q = v->particles;
    for (int row = 0; row < picture.height; row++) {
        for (int col = 0; col < picture.width; col++) {
            tex_pixelRGB(picture, col, row, rgb);
            if (!particletex_bright(rgb)) continue;
            q->scatter.x = particletex_scatter(range);
            q->scatter.y = particletex_scatter(range);
            q->scatter.z = particletex_scatter(range);
            q->position = q->scatter;
            q->column = (uint16_t)col;
            q->row = (uint16_t)row;
            q->rgba[0] = rgb[0];
            q->rgba[1] = rgb[1];
            q->rgba[2] = rgb[2];
            q->rgba[3] = alpha;
            q++;
        }
    }

    v->sprite = tex_picture(s->strings[1], TEX_MODULATE);
}

void load_genParticletex() {
    Section *s = mySection;
    ParticleTexVars *v = (ParticleTexVars *)s->vars;
    const float *p = s->params;
    v->picture = tex_load(s->strings[0]);
    tex_properties(v->picture, TEX_LINEAR);
    v->size = p[PARTICLETEX_SPRITE_SIZE];

    // a range below 1 would be a remainder by zero: no scatter then
    float r = p[PARTICLETEX_SCATTER];
    unsigned range = 1;
    if (r >= 1.0f) range = r < 4294967295.0f ? (unsigned)r : 4294967295u;
    init_particles(v, range);

    // the pixels were needed above; upload frees the decoded copy
    tex_upload(v->picture);
    const Texture *t = tex_array[v->picture];
    v->halfWidth = t->width * p[PARTICLETEX_SPACING] * 0.5f;
    v->halfHeight = t->height * p[PARTICLETEX_SPACING] * 0.5f;
    v->rowStep = p[PARTICLETEX_SPACING];
    v->columnStep = p[PARTICLETEX_SPACING];
}

// Sprites facing the viewer, each in its pixel's colour and the cloud's alpha.
static void particletex_render(const ParticleTexVars *v) {
    Vector R, U;
    particle_viewAxes(v->size, &R, &U);

    gl_stateChange(GLS_DEPTH_WRITE, 0);
    tex_bind(v->sprite);
    glBegin(GL_QUADS);
    for (int i = 0; i < v->count; i++) {
        const TexParticle *q = &v->particles[i];
        glColor4ubv(q->rgba);
        particle_billboard(q->position, R, U);
    }
    glEnd();
    gl_stateChange(0, GLS_DEPTH_WRITE);
}

void render_genParticletex() {
    const Section *s = mySection;
    ParticleTexVars *v = (ParticleTexVars *)s->vars;
    const float *p = s->params;

    // the gathering eases by the window in double precision; a window not above 0 has it formed
    const double window = s->endTime - s->startTime;
    const float f = section_hasMiddle(s) ? (float)(0.5 * cos(M_PI * s->runTime / window) + 0.5) : 0.0f;
    const float alpha = section_ramp(s, s->runTime, p[PARTICLETEX_ALPHA_START], p[PARTICLETEX_ALPHA_END]);
    unsigned char a = particletex_alphaByte(alpha);

    for (int i = 0; i < v->count; i++) {
        TexParticle *q = &v->particles[i];
        q->position.x = q->scatter.x * f + v->rowStep * q->row - v->halfHeight;
        q->position.y = q->scatter.y * f + v->columnStep * q->column - v->halfWidth;
        q->position.z = q->scatter.z * f;
        q->rgba[3] = a;
    }

    gl_state(GLS_DEFAULT | GLS_BLEND_ADD);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(p[PARTICLETEX_CENTRE_X], p[PARTICLETEX_CENTRE_Y], p[PARTICLETEX_CENTRE_Z]);
    glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
    particletex_render(v);
    glPopMatrix();
    gl_state(GLS_DEFAULT);
}
