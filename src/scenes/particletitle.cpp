// Section type `particletitle`: a title picture gathered out of one glowing particle per pixel,
// then shown as one flat quad growing by 40 % until the section ends.
#include "scenes/particletitle.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>

#include "gfx/texture.h"
#include "kernel/arena.h"
#include "kernel/dkernel.h"
#include "kernel/error.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"
#include "toolkit/particles.h"
#include "toolkit/random.h"
#include "toolkit/rect.h"
#include "toolkit/spline.h"

// Each section's own title.
struct ParticleTitleVars {
    ParticleSystem *particles;  // particle i = row * width + column of the title
    Rect3d quad;                // 256 x 128 in the plane z = 0, the title picture on it
    int width, height;          // of the title picture
};

static Camera *camera;          // shared: every frame sets it from the section's spline
static ParticleTitleVars *local;    // the section being loaded or drawn
ParticleSystem *part_title;     // its particles

void preload_particletitle() {
    camera = camera_fixed(100.0f, 0.01f, 3000.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
}

// One scatter coordinate: a sign draw, then a magnitude draw below 200.
static float particletitle_scatter() {
    uint32_t s = myRand();
    uint32_t m = myRand();
    return (s % 2 ? -1.0f : 1.0f) * (float)(m % 200);
}

void load_particletitle() {
    Section *s = mySection;
    local = (ParticleTitleVars *)arena_calloc(1, sizeof(ParticleTitleVars));
    s->vars = local;
    const int title = tex_load(s->strings[0]);
    tex_properties(title, TEX_LINEAR);
    const Texture *tex = tex_array[title];
    local->width = tex->width;
    local->height = tex->height;

    const int flare = tex_load("data/particletitle/flares/grayflare.jpg");
    tex_properties(flare, TEX_MODULATE);
    part_title = local->particles =
        particlesystem_textured(particle_count((float)tex->width * (float)tex->height), s->params[0], flare);

    // read as decoded, before upload frees the pixels
    const TexLayout picture = tex_layout(title);
    const float scale = 0.003921569f;
    unsigned char rgb[3];
    for (int r = 0; r < picture.height; r++) {
        for (int k = 0; k < picture.width; k++) {
            int i = r * picture.width + k;
            if (i >= part_title->count) break;
            float x = particletitle_scatter();
            float y = particletitle_scatter();
            float z = particletitle_scatter();
            particle_position(part_title, i, x, y, z);
            tex_pixelRGB(picture, k, r, rgb);
            float cr = rgb[0] * scale, cg = rgb[1] * scale, cb = rgb[2] * scale;
            particle_color(part_title, i, cr, cg, cb, 1.0f);
            // dark pixels make no particle
            part_title->particles[i].active = (cr + cg + cb < 0.1f) ? 0 : 1;
            // the scatter offset is kept in the speed: the system never moves these particles
            particle_speed(part_title, i, x, y, z);
            particle_acceleration(part_title, i, 0.0f, 0.0f, 0.0f);
            part_title->particles[i].textureSlot = 0;
        }
    }

    particlesystem_load(part_title);
    // the pixels were needed above; upload frees the decoded copy
    tex_upload(title);
    rect3d_init(&local->quad, title, 256.0f, 128.0f);
}

void init_particletitle() {}
void end_particletitle() {}

static void particletitle_camera(const Spline *spline, float time) {
    camera_followSpline(camera, spline, time);
    camera_glprojection(camera);
    camera_glmatrix(camera);
}

// The gathering at section time t of a flight that ends at section time sync: every active
// particle from home plus its whole scatter at 0 to home at sync.
static void sequence001(float t, float sync) {
    particletitle_camera(mySection->splines[0], t);

    const double theta = t * 3.1415926543 / sync;
    const float f = (float)(0.5 * (cos(theta) + 1.0));
    const int titleWidth = local->width;
    // real division: a title of any size spans the 256 x 128 of the quad
    const float rowStep = 256.0f / titleWidth, columnStep = 128.0f / local->height;
    for (int i = 0; i < part_title->count; i++) {
        Particle *p = &part_title->particles[i];
        if (!p->active) continue;
        int r = i / titleWidth, k = i % titleWidth;
        p->position.x = p->speed.x * f + rowStep * r - 64.0f;
        p->position.y = p->speed.y * f + columnStep * k - 128.0f;
        p->position.z = p->speed.z * f;
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // rows lie along x: the turn stands the picture upright
    glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
    particle_render(part_title);
    glPopMatrix();
    glDisable(GL_BLEND);
}

void render_particletitle() {
    const Section *s = mySection;
    local = (ParticleTitleVars *)s->vars;
    part_title = local->particles;
    const float t = demoSystem.demoTime - s->startTime;
    // a section without its sync reads it as 0: no gathering, the quad from the first frame
    const float sync = s->syncs[0];
    if (t < sync) {
        sequence001(t, sync);
        return;
    }

    const float u = t - sync, length = s->duration - sync;
    particletitle_camera(s->splines[1], u);
    // a title phase of no length has nothing to grow over
    const float g = length > 0.0f ? 1.0f + 0.4f * u / length : 1.0f;

    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glScalef(g, g, 1.0f);
    rect3d_render(&local->quad);
    glPopMatrix();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}
