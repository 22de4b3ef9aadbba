// Section type `particletitle`: a title picture gathered out of one glowing particle per pixel,
// then shown as one flat quad growing by 40 % until the section ends: the same picture, or a
// second one that holds the title at the size the quad is shown.
#include "scenes/particletitle.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>

#include "base/error.h"
#include "gfx/glstate.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"
#include "toolkit/particles.h"
#include "toolkit/random.h"
#include "toolkit/rect.h"
#include "toolkit/spline.h"

SECTION_VARS(particletitle, ParticleTitleVars);

void preload_particletitle() {}

// One scatter coordinate: a sign draw, then a magnitude draw below 200.
static float particletitle_scatter() {
    uint32_t s = myRand();
    uint32_t m = myRand();
    return (s % 2 ? -1.0f : 1.0f) * (float)(m % 200);
}

void load_particletitle() {
    Section *s = mySection;
    ParticleTitleVars *v = (ParticleTitleVars *)s->vars;
    v->camera = camera_fixed(100.0f, 0.01f, 3000.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    const int title = tex_load(s->strings[0]);
    tex_properties(title, TEX_LINEAR);
    const Texture *tex = tex_array[title];
    v->width = tex->width;
    v->height = tex->height;

    const int flare = tex_load("data/particletitle/flares/grayflare.jpg");
    tex_properties(flare, TEX_MODULATE);
    const int count = particle_count((float)tex->width * (float)tex->height);
    ParticleSystem *ps = v->particles = particlesystem_textured(count, s->params[TITLE_SPRITE_SIZE], flare);

    // read as decoded, before upload frees the pixels
    const TexLayout picture = tex_layout(title);
    const float scale = 0.003921569f;
    unsigned char rgb[3];
    for (int r = 0; r < picture.height; r++) {
        for (int k = 0; k < picture.width; k++) {
            int i = r * picture.width + k;
            if (i >= ps->count) break;
            float x = particletitle_scatter();
            float y = particletitle_scatter();
            float z = particletitle_scatter();
            particle_position(ps, i, x, y, z);
            tex_pixelRGB(picture, k, r, rgb);
            float cr = rgb[0] * scale, cg = rgb[1] * scale, cb = rgb[2] * scale;
            particle_color(ps, i, cr, cg, cb, 1.0f);
            // dark pixels make no particle
            ps->particles[i].active = (cr + cg + cb < 0.1f) ? 0 : 1;
            // the scatter offset is kept in the speed: the system never moves these particles
            particle_speed(ps, i, x, y, z);
            particle_acceleration(ps, i, 0.0f, 0.0f, 0.0f);
            ps->particles[i].textureSlot = 0;
        }
    }

    particlesystem_load(ps);
    // the pixels were needed above; upload frees the decoded copy
    tex_upload(title);
    // A particle a pixel keeps the particle picture small, and the quad grows to a good part of
    // the frame: a picture of its own keeps the shown title sharp. Mipmapped, as it is drawn at
    // whatever size the render target gives it.
    int shown = title;
    if (s->stringCount > 1) shown = tex_picture(s->strings[1], TEX_EDGE);
    rect3d_init(&v->quad, shown, 256.0f, 128.0f);
}

void init_particletitle() {}
void end_particletitle() {}

static void particletitle_camera(Camera *camera, const Spline *spline, float time) {
    camera_followSpline(camera, spline, time);
    camera_glprojection(camera);
    camera_glmatrix(camera);
}

// The gathering at section time t of a flight that ends at section time sync: every active
// particle from home plus its whole scatter at 0 to home at sync.
static void sequence001(const ParticleTitleVars *v, float t, float sync) {
    particletitle_camera(v->camera, mySection->splines[0], t);
    ParticleSystem *ps = v->particles;

    const double theta = t * 3.1415926543 / sync;
    const float f = (float)(0.5 * (cos(theta) + 1.0));
    const int titleWidth = v->width;
    // real division: a title of any size spans the 256 x 128 of the quad
    const float rowStep = 256.0f / titleWidth, columnStep = 128.0f / v->height;
    for (int i = 0; i < ps->count; i++) {
        Particle *p = &ps->particles[i];
        if (!p->active) continue;
        int r = i / titleWidth, k = i % titleWidth;
        p->position.x = p->speed.x * f + rowStep * r - 64.0f;
        p->position.y = p->speed.y * f + columnStep * k - 128.0f;
        p->position.z = p->speed.z * f;
    }

    gl_state(GLS_DEFAULT | GLS_BLEND_ONE_ONE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // rows lie along x: the turn stands the picture upright
    glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
    particle_render(ps);
    glPopMatrix();
    gl_state(GLS_DEFAULT);
}

void render_particletitle() {
    const Section *s = mySection;
    const ParticleTitleVars *v = (const ParticleTitleVars *)s->vars;
    const float t = demoSystem.demoTime - s->startTime;
    // a section without its sync reads it as 0: no gathering, the quad from the first frame
    const float sync = s->syncs[0];
    if (t < sync) {
        sequence001(v, t, sync);
        return;
    }

    const float u = t - sync, length = s->duration - sync;
    particletitle_camera(v->camera, s->splines[1], u);
    // a title phase of no length has nothing to grow over
    const float g = length > 0.0f ? 1.0f + 0.4f * u / length : 1.0f;

    gl_state(GLS_DEPTH_WRITE | GLS_TEXTURE | GLS_BLEND_ONE_ONE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glScalef(g, g, 1.0f);
    rect3d_render(&v->quad);
    glPopMatrix();
    gl_state(GLS_DEFAULT);
}
