// Section type `thelake`: a rippling lake that mirrors two falling particle trails under its sky.
// Each frame draws the trails flat, copies that picture into a texture, then draws sky, lake and trails;
// the lake's reflection and water picture in one pass with two texture units.
#include "scenes/thelake.h"

#include <GL/gl.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "base/error.h"
#include "gfx/gldriver.h"
#include "gfx/glstate.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"
#include "toolkit/particles.h"
#include "toolkit/random.h"
#include "toolkit/spline.h"

// Shared by every thelake section.
static int widthPoints, heightPoints, widthRes, heightRes, width, height;
LakeVertex *lake;               // row i, column j at i * widthPoints + j; tests read it
static int mirrorTex, cieloTex, screenTex;
static int lakeReady;           // mesh and textures made since the last preload
static Camera *cam;              // never moved

SECTION_VARS(thelake, LakeVars);

// The wave terms of moveLake depend on the column or on the row alone.
static double waveColumn[LAKE_COLUMNS][3], waveRow[LAKE_ROWS][3];
static GLushort lakeStrips[LAKE_ROWS - 1][2 * LAKE_COLUMNS];    // vertex numbers of each quad strip

void preload_thelake() {
    cam = camera_fixed(40.0f, 0.01f, 300.0f, {0.0f, 80.0f, -150.0f}, {0.0f, 30.0f, 0.0f});
    // a new start-up may bring a new GL context: the shared textures are made again
    lakeReady = 0;
}

static void buildLake() {
    if (!lake) lake = (LakeVertex *)malloc(sizeof(LakeVertex) * widthPoints * heightPoints);
    const float stepX = (float)width / widthRes, stepZ = (float)height / heightRes;
    const float stepU = 1.0f / widthRes, stepV = 1.0f / heightRes;
    for (int i = 0; i < heightPoints; i++) {
        for (int j = 0; j < widthPoints; j++) {
            LakeVertex *p = &lake[i * widthPoints + j];
            p->x = j * stepX - (width / 2);
            p->y = 0.0f;
            p->z = i * stepZ - (height / 2);
            p->nx = 0.0f;
            p->ny = 1.0f;
            p->nz = 0.0f;
            p->u = j * stepU;
            p->v = 1.0f - i * stepV;
            p->tileU = p->u * (widthRes / 5);
            p->tileV = p->v * (heightRes / 5);
            p->rippleU = p->u;
            p->rippleV = p->v;
        }
    }
    for (int i = 0; i + 1 < heightPoints; i++)
        for (int j = 0; j < widthPoints; j++)
            for (int k = 0; k < 2; k++) lakeStrips[i][2 * j + k] = (GLushort)((i + k) * widthPoints + j);
}

static void moveLake(float t) {
    const double T = t, H = heightPoints;
    for (int j = 0; j < widthPoints; j++) {
        waveColumn[j][0] = cos(2.9 * T + j / M_PI);
        waveColumn[j][1] = 0.0006 * cos(10.9 * T + j / (2.0 * M_PI));
        waveColumn[j][2] = 0.0016 * cos(16.9 * T + j / (2.0 * M_PI));
    }
    for (int i = 0; i < heightPoints; i++) {
        waveRow[i][0] = sin(2.5 * T - i / M_PI);
        waveRow[i][1] = 0.0007 * sin(10.5 * T + i / M_PI);
        waveRow[i][2] = 0.0013 * sin(16.5 * T + i / M_PI);
    }
    for (int i = 0; i < heightPoints; i++) {
        const double height = (float)(H - i);
        for (int j = 0; j < widthPoints; j++) {
            LakeVertex *p = &lake[i * widthPoints + j];
            p->y = (float)(0.01 * height * waveColumn[j][0] + 0.02 * height * waveRow[i][0]);
            p->rippleU = (float)(p->u + waveColumn[j][1] + waveRow[i][1]);
            p->rippleV = (float)(p->v + waveColumn[j][2] + waveRow[i][2]);
        }
    }
}

// The mesh once, from the vertex records: positions, the rippled coordinates on unit 0 and the
// plain ones on unit 1. One quad strip per row pair, row i + 1 after row i at every column, drawn
// as quad strips: triangle strips would cut the quads along the other diagonal.
static void drawLakeWater() {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(LakeVertex), &lake[0].x);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(LakeVertex), &lake[0].rippleU);
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(LakeVertex), &lake[0].u);
    for (int i = 0; i + 1 < heightPoints; i++)
        glDrawRangeElements(GL_QUAD_STRIP, i * widthPoints, (i + 2) * widthPoints - 1, 2 * widthPoints,
                            GL_UNSIGNED_SHORT, lakeStrips[i]);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void load_thelake() {
    Section *s = mySection;

    heightRes = LAKE_ROWS - 1;
    widthRes = LAKE_COLUMNS - 1;
    heightPoints = LAKE_ROWS;
    widthPoints = LAKE_COLUMNS;
    width = 290;
    height = 110;
    if (!lakeReady) {
        // every section draws the same water: one mesh, one set of textures
        lakeReady = 1;
        buildLake();
        mirrorTex = tex_picture("data/thelake/mirror.jpg", TEX_LINEAR);
        cieloTex = tex_picture("data/thelake/cielo.jpg", TEX_LINEAR);
        screenTex = tex_target(TEX_LINEAR);
    }

    LakeVars *v = (LakeVars *)s->vars;
    v->texture = tex_picture(s->strings[0], TEX_MODULATE);

    // unusable rates or windows give empty trails
    const int count = particle_count(s->params[LAKE_RATE] * s->duration);
    ParticleSystem **trails[2] = {&v->trail0, &v->trail1};
    for (ParticleSystem **trail : trails) {
        *trail = particlesystem_textured(count, s->params[LAKE_SPRITE_SIZE], v->texture);
    }
}

static void lake_resetTrail(ParticleSystem *ps, const float *rgb) {
    for (int i = 0; i < ps->count; i++) {
        particle_color(ps, i, rgb[0], rgb[1], rgb[2], 1.0f);
        particle_position(ps, i, 0.0f, 0.0f, 0.0f);
        particle_speed(ps, i, 0.0f, 0.0f, 0.0f);
        const uint32_t r = myRand();
        particle_acceleration(ps, i, 0.0f, -0.2f * (float)(r % 100), 0.0f);
        Particle *p = &ps->particles[i];
        p->active = 0;
        p->duration = 20.0f;
        p->textureSlot = 0;
    }
}

void init_thelake() {
    const LakeVars *v = (const LakeVars *)mySection->vars;
    lake_resetTrail(v->trail0, &mySection->params[LAKE_FIRST_RED]);
    lake_resetTrail(v->trail1, &mySection->params[LAKE_SECOND_RED]);
}

void end_thelake() {}

// Emission up to section time `until`: particle i belongs one step ahead on the path, at
// (i + 1) / rate. Bounded by the system's count whatever the rate; the single-precision sum
// of the steps is kept on purpose, it decides which step a frame reaches.
static void pathway(LakeVars *v, ParticleSystem *ps, int k, float until) {
    const Section *s = mySection;
    float time = 0.0f;
    for (int i = 0; time <= until && i < ps->count; i++) {
        const float rate = s->params[LAKE_RATE];
        // x, y, z only: a wider path never reaches past the position
        spline_read(s->splines[k], time + 1.0f / rate, v->position, 3);
        Particle *p = &ps->particles[i];
        if (!p->active) {
            p->active = 1;
            particle_position(ps, i, v->position[0], v->position[1], v->position[2]);
            particle_speed(ps, i, 0.0f, 0.0f, 0.0f);
            const uint32_t r = myRand();
            particle_acceleration(ps, i, 0.0f, -0.02f * (float)(r % 100), 0.0f);
        }
        time += 1.0f / rate;
    }
}

// Below the water line a particle goes out; the next frame puts it back on its path point.
static void lake_waterLine(ParticleSystem *ps) {
    for (int i = 0; i < ps->count; i++)
        if (ps->particles[i].position.y < 1.0f) ps->particles[i].active = 0;
}

static void update_stuff(LakeVars *v) {
    const float runTime = mySection->runTime, dt = demoSystem.frameTime;
    pathway(v, v->trail0, 0, runTime);
    particle_update(dt, v->trail0);
    lake_waterLine(v->trail0);
    pathway(v, v->trail1, 1, runTime);
    particle_update(dt, v->trail1);
    lake_waterLine(v->trail1);
}

static void render_stuff(const LakeVars *v) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    particle_render(v->trail0);
    particle_render(v->trail1);
    glPopMatrix();
}

// The lower half of the sky picture over the upper 57.5 % of the frame.
static void render_cielo() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 1, 1, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    tex_bind(cieloTex);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.5f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, 0.575f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 0.575f);
    glTexCoord2f(1.0f, 0.5f);
    glVertex2f(1.0f, 0.0f);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void render_thelake() {
    LakeVars *v = (LakeVars *)mySection->vars;
    const float t = demoSystem.demoTime;

    // the trails seen flat from the front, only those within z -10..10
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(150, -150, 100, -100, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);

    update_stuff(v);
    gl_state(GLS_DEFAULT | GLS_BLEND_ADD);
    render_stuff(v);
    gl_state(GLS_DEFAULT);

    // taken before the clear: what lower layers drew is mirrored too. Into the storage made at
    // load (rttWidth x rttHeight RGB): the same pixels as redefining it, without the reallocation.
    tex_bind(screenTex);
    gldrv_resolve();
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, glDriver.rttWidth, glDriver.rttHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    camera_glprojection(cam);
    camera_glmatrix(cam);
    moveLake(t);

    // the sky replaces what is under it: blending stays off
    gl_state(GLS_DEPTH_WRITE | GLS_TEXTURE);
    render_cielo();

    // Reflection and water picture in one pass, blending off: unit 0 gives the mirrored view
    // (replace: the current colour's alpha 0.6 comes with it), unit 1 lays the water over it at
    // the constant's 0.6. Colour 0.6 x water + 0.4 x reflection and alpha 0.6 x 0.6 + 0.4, as the
    // mirror replacing the frame and the water blended over it at 0.6 gave. Unit 1's texturing
    // and combine are set here and put back after.
    glColor4f(1.0f, 1.0f, 1.0f, 0.6f);
    tex_bind(screenTex);
    const float mix[4] = {0.0f, 0.0f, 0.0f, 0.6f};
    tex_bindUnit(1, mirrorTex);
    glEnable(GL_TEXTURE_2D);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, mix);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);      // texture, previous, constant
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_INTERPOLATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_TEXTURE);         // an RGB picture: alpha 1
    glActiveTexture(GL_TEXTURE0);
    drawLakeWater();
    // unit 1 back to the GL defaults
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glActiveTexture(GL_TEXTURE1);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, none);
    tex_bindUnit(1, -1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);

    gl_state(GLS_DEPTH_WRITE | GLS_TEXTURE | GLS_BLEND_ADD);
    render_stuff(v);
    gl_state(GLS_DEFAULT);
}
