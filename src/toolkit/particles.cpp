// Particle systems: creation, setters, the Euler step with life countdown and fade, and the
// billboard drawing that batches runs of one texture into one glBegin/glEnd pair.
#include "toolkit/particles.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>

#include "base/arena.h"
#include "gfx/glstate.h"
#include "gfx/texture.h"

int particle_count(float value) {
    // infinity and NaN fail here too: an endless or undefined rate means no particles
    if (!(value > 0.0f) || !isfinite(value)) return 0;
    if (value >= (float)PARTICLE_MAX) return PARTICLE_MAX;
    return (int)value;
}

ParticleSystem *particlesystem_init(int count, float size) {
    ParticleSystem *system = (ParticleSystem *)arena_calloc(1, sizeof(ParticleSystem));
    if (!system) return nullptr;
    if (count > 0) system->particles = (Particle *)arena_calloc((size_t)count, sizeof(Particle));
    system->count = system->particles ? count : 0;
    system->size = size;
    return system;
}

ParticleSystem *particlesystem_textured(int count, float size, int texture) {
    ParticleSystem *system = particlesystem_init(count, size);
    system->textures = (int *)arena_malloc(sizeof(int));
    system->textures[0] = texture;
    system->textureCount = 1;
    return system;
}

void particlesystem_load(ParticleSystem *system) {
    for (int i = 0; i < system->textureCount; i++) tex_upload(system->textures[i]);
}

void particlesystem_end(ParticleSystem *system) {
    for (int i = 0; i < system->textureCount; i++) tex_free(system->textures[i]);
    arena_free(system->textures);
    arena_free(system->particles);
    system->textures = nullptr;
    system->textureCount = 0;
    system->particles = nullptr;
    system->count = 0;
}

void particle_position(ParticleSystem *system, int index, float x, float y, float z) {
    system->particles[index].position = {x, y, z};
}

void particle_speed(ParticleSystem *system, int index, float x, float y, float z) {
    system->particles[index].speed = {x, y, z};
}

void particle_acceleration(ParticleSystem *system, int index, float x, float y, float z) {
    system->particles[index].acceleration = {x, y, z};
}

void particle_duration(ParticleSystem *system, int index, float seconds) {
    system->particles[index].duration = seconds;
}

void particle_color(ParticleSystem *system, int index, float red, float green, float blue, float alpha) {
    float *c = system->particles[index].color;
    c[0] = red;
    c[1] = green;
    c[2] = blue;
    c[3] = alpha;
}

void particle_update(float dt, ParticleSystem *system) {
    for (int i = 0; i < system->count; i++) {
        Particle *p = &system->particles[i];
        if (!p->active) continue;
        // position moves with the speed from before this step
        p->position.x += p->speed.x * dt;
        p->position.y += p->speed.y * dt;
        p->position.z += p->speed.z * dt;
        p->speed.x += p->acceleration.x * dt;
        p->speed.y += p->acceleration.y * dt;
        p->speed.z += p->acceleration.z * dt;
        p->duration -= dt;
        if (p->duration < 0.0f) p->active = 0;
        // the fade speeds up as the life runs out; a spent life is simply transparent
        if (p->duration > 0.0f) p->color[3] -= dt / p->duration;
        else p->color[3] = 0.0f;
    }
}

void particle_viewAxes(float size, Vector *right, Vector *up) {
    GLfloat g[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, g);
    // rows of the modelview's rotation: the screen axes seen from the particles' coordinates
    *right = {g[0] * size, g[4] * size, g[8] * size};
    *up = {g[1] * size, g[5] * size, g[9] * size};
}

void particle_render(ParticleSystem *system) {
    // the viewer's axes once per call, not per particle
    Vector r, u;
    particle_viewAxes(system->size, &r, &u);

    gl_stateChange(GLS_DEPTH_WRITE, 0);
    glBegin(GL_QUADS);
    bool bound = false;
    int last = 0;
    for (int i = 0; i < system->count; i++) {
        const Particle *p = &system->particles[i];
        if (!p->active) continue;
        int id = system->textures[p->textureSlot];
        if (!bound || id != last) {
            // binding is not allowed inside glBegin/glEnd
            glEnd();
            tex_bind(id);
            glBegin(GL_QUADS);
            bound = true;
            last = id;
        }
        glColor4f(p->color[0], p->color[1], p->color[2], p->color[3]);
        particle_billboard(p->position, r, u);
    }
    glEnd();
    gl_stateChange(0, GLS_DEPTH_WRITE);
}
