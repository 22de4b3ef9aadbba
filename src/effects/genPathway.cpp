// Section type `genPathway`: a glowing particle trail growing along a spline, one particle per
// emission interval dropped one interval ahead on the path, each drifting under its own pull.
#include "effects/genPathway.h"

#include <GL/gl.h>
#include <stdint.h>
#include <stdlib.h>

#include "gfx/glstate.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/freecam.h"
#include "kernel/sections.h"
#include "toolkit/particles.h"
#include "toolkit/random.h"
#include "toolkit/spline.h"

SECTION_VARS(genPathway, PathwayVars);

void preload_genPathway() {}
void end_genPathway() {}

void load_genPathway() {
    Section *s = mySection;
    PathwayVars *v = (PathwayVars *)s->vars;
    v->texture = tex_picture(s->strings[0], TEX_MODULATE);

    // one particle per emission interval of the window; unusable rates or windows give none
    int count = particle_count(s->params[PATHWAY_RATE] * (s->endTime - s->startTime));
    v->system = particlesystem_textured(count, s->params[PATHWAY_SPRITE_SIZE], v->texture);
}

// A slow drift component: random sign, magnitude in steps of 0.002 below 0.2.
static float pathway_drift() {
    uint32_t sign = myRand();
    uint32_t m = myRand();
    return ((sign & 1) ? -1.0f : 1.0f) * 0.002f * (float)(m % 100);
}

void init_genPathway() {
    const Section *s = mySection;
    PathwayVars *v = (PathwayVars *)s->vars;
    ParticleSystem *ps = v->system;
    v->lastTime = 0.0f;
    for (int i = 0; i < ps->count; i++) {
        particle_color(ps, i, s->params[PATHWAY_RED], s->params[PATHWAY_GREEN], s->params[PATHWAY_BLUE], 1.0f);
        particle_position(ps, i, 0.0f, 0.0f, 0.0f);
        particle_speed(ps, i, 0.0f, 0.0f, 0.0f);
        float x = pathway_drift();
        float y = pathway_drift();
        float z = pathway_drift();
        particle_acceleration(ps, i, x, y, z);
        Particle *p = &ps->particles[i];
        p->active = 0;
        p->duration = 1000.0f;
        p->textureSlot = 0;
    }
}

// Emission up to section time t. Runs from the first particle every frame, so a particle whose
// life ran out comes back at its own point; live ones are left where they drifted.
static void pathway(PathwayVars *v, const Section *s, float t) {
    ParticleSystem *ps = v->system;
    float interval = 1.0f / s->params[PATHWAY_RATE];
    float time = 0.0f;
    v->emitted = 0;
    while (time <= t && v->emitted < ps->count) {
        // only x, y, z: a path with more channels must not spill past the position
        spline_read(s->splines[0], time + interval, v->position, 3);
        Particle *p = &ps->particles[v->emitted];
        if (!p->active) {
            p->active = 1;
            particle_position(ps, v->emitted, v->position[0], v->position[1], v->position[2]);
        }
        v->emitted++;
        time += interval;
    }
}

void render_genPathway() {
    const Section *s = mySection;
    PathwayVars *v = (PathwayVars *)s->vars;
    pathway(v, s, s->runTime);
    AxisDrawing();

    glPushMatrix();
    gl_state(GLS_DEFAULT | GLS_BLEND_ADD);
    particle_update(s->runTime - v->lastTime, v->system);
    particle_render(v->system);
    v->lastTime = s->runTime;
    gl_state(GLS_DEFAULT);
    glPopMatrix();
}
